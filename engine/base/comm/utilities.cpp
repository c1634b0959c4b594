#include "utilities.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "lumcsysc.h"

namespace lumc {
namespace {

inline constexpr char kListSeparator = ':';

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Marks this library in memory, so the loader can tell which file it was loaded from.
const char kLibraryAnchor = 0;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// The folders where the engine's files are installed, whatever the caller's current folder: beside the
// running program (qvezr/bin, bin/ of a build), then, when this library is a file of its own, beside
// it and in the bin/ next to its folder (lib/ of a build or an install). Computed once: neither the
// program nor the libraries move while the process runs.
const std::vector<std::string>& InstalledFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> out;
        const auto add = [&out](const std::string& folder) {
            if (!folder.empty() && folder[0] == '/' && std::find(out.begin(), out.end(), folder) == out.end()) {
                out.push_back(folder);
            }
        };
        char buffer[PATH_MAX];
        std::string program;
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n > 0) {
            program.assign(buffer, static_cast<size_t>(n));
            add(FolderOf(program));
        }
        Dl_info info{};
        if (::dladdr(&kLibraryAnchor, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
            char resolved[PATH_MAX];
            const std::string library = ::realpath(info.dli_fname, resolved) != nullptr ? resolved : "";
            // Linked into the program itself, the library's folder is the program's.
            if (!library.empty() && library != program) {
                const std::string folder = FolderOf(library);
                add(folder);
                add(FolderOf(folder) + "/bin");
            }
        }
        return out;
    }();
    return folders;
}

bool IsReadableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool FoundIn(std::string_view folder, const std::string& fileName, std::string* path) {
    const std::string candidate = JoinDirectory(folder, fileName);
    if (!IsReadableFile(candidate)) {
        return false;
    }
    *path = candidate;
    return true;
}

}  // namespace

// Along PATH as the engine has always looked, then where the engine is installed, so that a caller run
// from any folder, with any PATH, finds its files. A relative or empty PATH entry names the current
// folder, where nothing is looked for: a file there could give any program run in that folder its texts.
bool FindInstalledFile(const std::string& fileName, std::string* path) {
    const char* list = EnvironmentValue(kPathVariable);
    std::string_view rest = list == nullptr ? std::string_view() : std::string_view(list);
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!entry.empty() && entry[0] == '/' && FoundIn(entry, fileName, path)) {
            return true;
        }
    }
    for (const std::string& folder : InstalledFolders()) {
        if (FoundIn(folder, fileName, path)) {
            return true;
        }
    }
    return false;
}

const char* EnvironmentValue(const char* name) { return name == nullptr ? nullptr : std::getenv(name); }

std::string JoinDirectory(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) {
        path += '/';
    }
    path += name;
    return path;
}

int32_t SearchDirectories(int32_t mode, const char* listOrVariable, std::string_view fileName, std::string* path) {
    std::string_view list;
    if ((mode & kSearchFromVariable) != 0) {
        std::string here = JoinDirectory(".", fileName);
        if (FileExists(here)) {
            *path = std::move(here);
            return kSearchFound;
        }
        const char* value = EnvironmentValue(listOrVariable);
        if (value == nullptr) {
            return kSearchNotFound;
        }
        list = value;
    } else {
        if (listOrVariable == nullptr) {
            return kSearchNotFound;
        }
        list = listOrVariable;
    }
    return FindInList(list, fileName, FileExists, path) ? kSearchFound : kSearchNotFound;
}

bool FindInList(std::string_view list, std::string_view fileName, const std::function<bool(const std::string&)>& accept,
                std::string* path) {
    while (!list.empty()) {
        const size_t end = list.find(kListSeparator);
        const std::string_view directory = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (directory.empty()) {
            continue;
        }
        std::string candidate = JoinDirectory(directory, fileName);
        if (accept(candidate)) {
            *path = std::move(candidate);
            return true;
        }
    }
    return false;
}

uint32_t TickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace lumc

extern "C" const char* PUMCJ001(const char* name) { return lumc::EnvironmentValue(name); }

extern "C" int32_t PUMCJ006(int32_t mode, uint32_t* start, uint32_t* elapsed) {
    constexpr int32_t kStartMode = 1;
    constexpr int32_t kIdleMode = 3;
    if (mode == kStartMode) {
        if (start != nullptr) {
            *start = lumc::TickCountMs();
        }
    } else if (mode != kIdleMode && start != nullptr && elapsed != nullptr) {
        *elapsed = lumc::TickCountMs() - *start;
    }
    return 0;
}
