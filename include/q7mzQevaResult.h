// Where the query engine writes a result file before it is whole.
//
// A new result (a file that does not exist yet, or one that the run replaces) is written under a
// temporary name in the folder of its path and renamed onto the path when the run ends well; an
// appended result is written in place and cut back to its earlier length when the run fails. The
// temporary's name is fixed here because two programs must agree on it: the engine, which writes
// it, and the search command, whose signal handler removes it when the command is interrupted
// half-way through a run (nothing of the engine may run inside a signal handler).
//
//   temporary = path + "." + decimal process id + ".tmp"
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
#include <string>
#include <string_view>

// The temporary of a new result at `path`, for the process `pid`.
inline std::string qevaResultTempPath(std::string_view path, pid_t pid) {
    std::string temp(path);
    temp += '.';
    temp += std::to_string(static_cast<long long>(pid));
    temp += ".tmp";
    return temp;
}
#endif
