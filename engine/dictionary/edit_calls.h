// Shared step of the dictionary editing chains (sessions, schemas, tables and items).
#pragma once

#include <string>

#include "dic_list.h"

namespace lumvw {

// Appends one record to the count-driven chain under `anchor` (started with `announced` when the
// anchor is NULL), dumping every block at level 4 under `dumpTitle` before the chain goes out;
// `done` is the caller's flag of the wait.
void AppendEditRecord(Call& call, void** anchor, int32_t* done, int32_t announced, const std::string& record,
                      const char* dumpTitle);
// The same with the options of a chain that has a head or the caller's job id.
void AppendEditRecord(Call& call, void** anchor, int32_t announced, const std::string& record,
                      ChainOptions options);

// A text argument; NULL reads as an empty text.
inline std::string_view Str(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

} // namespace lumvw
