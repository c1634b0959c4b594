// The retrieval server's own settings in qvezrconf.ini ([Retrieval] RecordTimeout, SearchDirs):
// read through the common library's ini reader, key by key, so that each reader decides which of
// several keys of one name counts and what a value it cannot take leaves.
#pragma once

#include <functional>

namespace qv::ezrsv {

// Calls `take` with the value of every key of the name in every section of the name, in the file's
// order; nothing when the file cannot be read.
void ForEachSetting(const char* settings_path, const char* section, const char* key,
                    const std::function<void(const char* value)>& take);

} // namespace qv::ezrsv
