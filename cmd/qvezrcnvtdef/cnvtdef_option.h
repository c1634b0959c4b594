// The command line of qvezrcnvtdef:
//
//   qvezrcnvtdef [-N normalization_directory] [-U user_name]
//
// 0, 2 or 4 arguments as option and value pairs in any order. -N takes a full path ("/" first) of
// at most 160 bytes that names an existing directory; one trailing "/" is dropped unless the value
// is "/" itself. -U takes 1 to 80 bytes of 7-bit ASCII; an empty -U is accepted and changes nothing.
// -S and -R (the secondary and restore folders of other commands) are refused like unknown options.
#pragma once

#include <stddef.h>

namespace qv::cnvtdef {

inline constexpr size_t kDirectoryMax = 160;
inline constexpr size_t kUserMax = 80;
inline constexpr int kMaxArguments = 4;

enum class RunMode { kDisplay, kUpdate };

struct DefOption {
    bool dirflag = false;
    char dir[kDirectoryMax + 1] = {};
    bool userflag = false;
    char user[kUserMax + 1] = {};
};

// Results of CheckOption.
inline constexpr int kOptionOk = 0;
inline constexpr int kOptionUsage = 1;   // refused; the caller prints the usage line
inline constexpr int kOptionNoUsage = 2; // refused; no usage line
// Result of CheckDirectory when the directory is refused.
inline constexpr int kDirectoryRefused = 3;
// Results of StatDirectory.
inline constexpr int kStatDirectory = 0;
inline constexpr int kStatMissing = 5;
inline constexpr int kStatNotDirectory = 6;
inline constexpr int kStatFailed = 255;

// Checks the arguments and fills the run mode and the option values; prints the refusal message.
int CheckOption(int argc, char** argv, RunMode* mode, DefOption* option);
// Only with -N: the directory must be a full path and an existing directory (message 1027 / 1035).
int CheckDirectory(const DefOption& option);
int StatDirectory(const char* path);

} // namespace qv::cnvtdef
