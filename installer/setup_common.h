// The installer's own copies of the few services of the tool set's common library it needs. The
// installer links nothing of the tool set, so that the removal copy keeps running while the tool
// set's folder, libraries included, is being deleted under it. Each function behaves as its
// namesake of the common library, in the smallest form the installer needs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::setup {

// Pointer just after the last "/"; without one, just after a drive colon; else the path itself.
const char* SCbasename(const char* path);

// Compares at most `n` bytes ignoring the case of single-byte letters; 0 when equal.
int SCstrStrnicmp(const char* a, const char* b, size_t n);

// 0 when the process holds administrator rights (as the platform counts them), else 1.
int ALisadmin();

// Starts `argv[0]` with the argument vector, the current standard handles and environment, without
// waiting: the child's process id, or -1 when it cannot be started. The argument vector is used as
// given, never through a command interpreter. With `own_session` the child leaves the caller's
// session and terminal: it outlives the caller's end, and no terminal signal reaches it.
pid_t StartProgram(const std::vector<std::string>& argv, bool own_session);

} // namespace qv::setup
