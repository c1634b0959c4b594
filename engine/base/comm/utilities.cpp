#include "utilities.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "lumcsysc.h"

namespace lumc {
namespace {

inline constexpr char kListSeparator = ':';

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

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
