/*
 * Makes uniquely named temporary folders for tests and removes them with the object that owns
 * them. Both classes get their folder from one helper; ScopedMachineRoot also points the machine
 * root variable at its folder until it is destroyed. That variable is process-wide, so nested
 * roots must go in the reverse order of their making for the right value to come back.
 */
#include "scoped_machine_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine_root.h"

namespace qv::testing {
namespace {

std::string MakeTempFolder(const char* stem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    // mkdtemp replaces the X characters in the string's own buffer, so pattern then holds the real
    // folder name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    }
    return pattern;
}

}  // namespace

ScopedMachineRoot::ScopedMachineRoot() : path_(MakeTempFolder("qv-machine")) {
    // Copied before setenv, which may invalidate the pointer; previous_ stays empty for an unset
    // variable, so the destructor unsets it again.
    if (const char* old = std::getenv(platform::kMachineRootVariable); old != nullptr) {
        previous_ = old;
    }
    setenv(platform::kMachineRootVariable, path_.c_str(), 1);
}

ScopedMachineRoot::~ScopedMachineRoot() {
    if (previous_) {
        setenv(platform::kMachineRootVariable, previous_->c_str(), 1);
    } else {
        unsetenv(platform::kMachineRootVariable);
    }
    // With an error_code remove_all reports a failed removal instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScopedMachineRoot::Path(const std::string& relative) const { return path_ + "/" + relative; }

void ScopedMachineRoot::WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::path file = Path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

TempDir::TempDir() : path_(MakeTempFolder("qv-test")) {}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace qv::testing
