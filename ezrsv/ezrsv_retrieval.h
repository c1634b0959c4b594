// The search thread's parts: which normalized logs are searched, the header-prefixed copies, the
// flow control, and running the search command as a child process.
//
// A normalized log is `<host>_<log type>_<code letter>_<yyyymmdd><NNN>.csv`; candidates are
// searched in the order of `<yyyymmdd><NNN>` (the 11 characters that begin 15 before the end),
// then of the name. Each is copied to head/<n>.<last 15 characters> behind the header line of
// csv.head, searched by `<bin>/morvSelect.dll/morvSelect -s -i -q -o` into
// result/<copy>.result, and renamed to result/<k>_<copy>.result.csv.
//
// The child is started with an argument vector (no shell, no command line to quote), its standard
// error the write end of a pipe and every other descriptor of the server closed. Its pid is the
// child record of the search entry: set at the start and cleared when reaped, both under the
// entry's lock, so a cancel never signals a pid that may already belong to another process.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "ezrsv_search.h"

namespace qv::ezrsv {

inline constexpr size_t kCandidateNameMax = 511;
inline constexpr size_t kHeaderLineMax = 1023; // bytes of the csv.head line with its line end
inline constexpr size_t kSortKeyFromEnd = 15;
inline constexpr size_t kSortKeyLength = 11;
inline constexpr size_t kCopyBlock = 512;
inline constexpr const char* kSelectFolder = "morvSelect.dll";
inline constexpr const char* kSelectProgram = "morvSelect";

// Builds the environment in which the search command runs: the server's own, with
// <bin>/morvSelect.dll in front of PATH. Called when the search thread starts. The process
// environment itself is never changed: other threads start children while the search runs.
void Setenv();
// That environment for posix_spawn (built first when Setenv has not run); valid until the next
// Setenv. Both belong to the search thread.
char* const* SelectEnvironment();

// 0 when the log is to be searched under the settings, 1 when not. Names holding "/", a
// backslash, a double quote or a control byte are never searched: the name becomes part of
// paths and definition files.
int CheckFile(std::string_view name, const SearchSettings& settings);

// The sort key of a candidate name (empty for a name shorter than 15 characters).
std::string_view SortKey(std::string_view name);
// The candidate order: by sort key, then by name; true when a comes first.
bool compare(const std::string& a, const std::string& b);

// Writes head/<n>.<last 15 characters of name>: the header line, then the log, which is opened
// below the held search folder without following a link. 0; 1 when the name is no longer a plain
// file of the folder (a link, or gone): it is passed over; -1 after message 1003 or 1004. The copy
// name in *copy.
int insert(const std::string& header, const std::string& name, int n, std::string* copy);

// Flow control: 0 when send/ holds at most the limit, 1 when the search was cancelled, -1 on a
// failure (message 1009) or when the server ends. Waits while send/ is over the limit.
int CheckSend();

// What the child wrote to standard error up to its first line feed; never blocks (one-byte
// reads, 1 ms without a byte ends it, as does the pipe's end).
std::string read_stdo(int fd);

} // namespace qv::ezrsv
