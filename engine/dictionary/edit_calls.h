// Shared step of the dictionary editing chains (sessions, schemas, tables and items).
#pragma once

#include <string>

#include "dic_frame.h"

namespace lumvw {

// Appends one record to the count-driven chain under `anchor` (started with `announced` when the
// anchor is NULL), dumping every block at level 4 under `dumpTitle` before the chain goes out;
// `done` is the caller's flag of the wait.
void AppendEditRecord(Call& call, void** anchor, int32_t* done, int32_t announced, const std::string& record,
                      const char* dumpTitle);

} // namespace lumvw
