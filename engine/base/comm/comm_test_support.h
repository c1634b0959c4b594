// Test helpers of the communication base: scoped environment variables and working folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace lumc::testing {

// Sets (or, with nullopt, unsets) variables for its lifetime and restores them afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const char* name, std::optional<std::string> value) { Set(name, std::move(value)); }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Changes the working folder for its lifetime, and puts it first on PATH: the engine never reads a
// catalogue from the current folder, so the catalogues a test writes there are found along PATH (in
// a test program the engine is linked into the program, whose folder holds no catalogue).
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr) {
            previous_ = buffer;
        }
        if (chdir(folder.c_str()) != 0) {
            previous_.clear();
        }
        const char* path = std::getenv("PATH");
        path_.Set("PATH", path == nullptr || *path == '\0' ? folder : folder + ":" + path);
    }
    ~ScopedWorkingFolder() {
        if (!previous_.empty()) {
            (void)chdir(previous_.c_str());
        }
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::string previous_;
    ScopedEnv path_;
};

}  // namespace lumc::testing
