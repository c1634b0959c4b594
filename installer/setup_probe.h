// Whether the tool set is in use: the host's Java console, and retrieval servers.
//
// The console holds its named mutex "Global\bfqx.exe" for its whole life. On Linux the mutex is an
// abstract-namespace Unix socket bound to that name: it is machine-wide and vanishes with its
// holder, as the mutex does. A retrieval server holds one slot byte (1..32) of the retrieval lock
// file for its life, and byte 0 while it searches for a slot, with open-file-description locks.
#pragma once

#include <string>

namespace qv::setup {

inline constexpr const char* kConsoleMutexName = "Global\\bfqx.exe";
inline constexpr int kRetrievalLockBytes = 33; // the mutex byte and the 32 slots

// 0 not running, 1 running (the name is bound by another), -1 the check failed.
int ConsoleRunning();

// For the lock file `path` (created when missing): 0 free, 1 a byte of 0..32 is locked by another
// open, -1 the check failed. A missing folder of the file means that no server can run: 0.
int RetrievalInUse(const std::string& path);

} // namespace qv::setup
