// Small utilities of the engine base library: the environment lookup behind every setting, the
// search for a file through a list of directories (message catalogues, the branding file), and the
// millisecond tick of the stopwatch.
//
// Directory lists are ':'-separated as on Linux and joined with '/'. Empty list entries are
// skipped: they would otherwise name a file in the file-system root.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumc {

inline constexpr int32_t kSearchFound = 0;
inline constexpr int32_t kSearchNotFound = 4;

// Mode bit: the list is the value of the variable named by `listOrVariable`, and "./<name>" is
// tried first. Without it `listOrVariable` is the list itself.
inline constexpr int32_t kSearchFromVariable = 1;
// The mode the message catalogue and the branding readers use, with the variable PATH.
inline constexpr int32_t kSearchCurrentThenPath = 3;
inline constexpr const char* kPathVariable = "PATH";

// The environment value of `name`, or null when it is not set.
const char* EnvironmentValue(const char* name);

// Finds `fileName` along the list; on success *path is the path found. Returns kSearchFound or
// kSearchNotFound (also when the variable is not set).
int32_t SearchDirectories(int32_t mode, const char* listOrVariable, std::string_view fileName, std::string* path);

// The first "<directory>/<fileName>" of the ':'-separated list that `accept` takes; false when none.
bool FindInList(std::string_view list, std::string_view fileName, const std::function<bool(const std::string&)>& accept,
                std::string* path);

// Finds a file the engine installs beside its programs and libraries (the message catalogues, the
// branding file): along the absolute folders of PATH, then beside the running program, beside this
// library and in the bin/ next to its folder (lib/ and bin/ of a build or an install). The current
// folder is never searched, whatever PATH holds. On success *path is the path found.
bool FindInstalledFile(const std::string& fileName, std::string* path);

// `directory` + '/' (unless it already ends in '/' or '\') + `name`.
std::string JoinDirectory(std::string_view directory, std::string_view name);

// A 32-bit millisecond tick of the monotonic clock; differences are taken modulo 2^32.
uint32_t TickCountMs();

}  // namespace lumc
