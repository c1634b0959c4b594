// The temporary folder and uniquely named temporary files (the GetTempPath / GetTempFileName pair).
//
// The folder is TMPDIR when it is set and not empty, else /tmp. Callers that must fail on a folder
// name too long for their buffers (the system's limit is 260 bytes) get no folder; a caller that would
// rather fall back uses "/tmp" itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr size_t kMaxTempFolder = 260;
inline constexpr const char* kTempFolderVariable = "TMPDIR";
inline constexpr const char* kDefaultTempFolder = "/tmp";

// The temporary folder, without a trailing "/" added; empty when it is longer than max_length bytes.
std::optional<std::string> TempFolder(size_t max_length = kMaxTempFolder);

// Creates a new, empty file in `folder` whose name is `prefix` and six unique characters, exclusively
// (mkstemp: no existing file or link is ever opened), and returns its full name. Empty with errno set
// when it cannot be made.
std::optional<std::string> CreateTempFile(std::string_view folder, std::string_view prefix);

} // namespace qv::platform
