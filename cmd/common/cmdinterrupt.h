// SIGINT and SIGTERM for a command that ends, at a point of its own choosing (between records or
// pieces, never inside a write), as a failure ends: its message, its audit record, its temporaries
// removed.
#pragma once

// Installs the handlers; interrupted system calls go on (SA_RESTART), so that no read or write
// stops half-way.
void CmdCatchInterrupts();
// True once SIGINT or SIGTERM has arrived since the handlers were installed.
bool CmdInterrupted();
