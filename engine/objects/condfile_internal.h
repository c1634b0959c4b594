// What the data item's condition-file sources share (internal to LUM_O_9000): the catalogue
// messages, the locale steps around an open and the open itself.
//
// A condition file is opened without blocking (a FIFO or device named as condition file must not
// hold the engine's thread) and only a regular file is taken. The locale steps change nothing: the
// user's default locale is read from the platform stand-in, and double-byte characters are told by
// the ANSI code page's lead bytes, so no other thread's conversions change meaning meanwhile.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "engine/fwd.h"
#include "session/exception.h"

namespace lumo::condfile {

// Function ids of the locale records of the reader and of the path check.
inline constexpr unsigned kReadLocaleFunction = 40000;
inline constexpr unsigned kCheckLocaleFunction = 40001;

// Every message of the condition files is a parameter error.
inline constexpr int kCodeParam = 38;

// Error numbers the open gives for what it refuses after opening: a folder reads as a missing file,
// anything else that is not a regular file as "any other open error".
inline constexpr int kFolderError = EISDIR;
inline constexpr int kNotRegularError = ENODEV;

// The catalogue text of `id` with its inserts, for the session's client (none without a session),
// as a parameter error with on-server 0.
CZovEdizException Message(CZovEdizSession* session, const char* id, const std::string& insert1 = {},
                          const std::string& insert2 = {});

// The locale steps before an open, with their TRACE records (or the ERROR record and code 38 with an
// empty message when the user's default locale cannot be set) under `function`.
void EnterUserLocale(CZovEdizSession* session, const void* object, unsigned function);

// Opens `path` with `flags` (O_RDONLY or O_RDWR; never blocking, closed on exec) and checks that it
// is a regular file: the descriptor, or -1 with *error set to the error number to report.
int OpenConditionFile(const std::string& path, int flags, int* error);

} // namespace lumo::condfile
