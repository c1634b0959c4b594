// Test support: a fresh stand-in machine root per test.
//
// ScopedMachineRoot makes a new temporary folder, points QV_MACHINE_ROOT at it for its lifetime and
// removes the folder (and restores the previous value of the variable) when it goes. MachineRootTest
// is the GoogleTest fixture form: every test of a suite derived from it starts on an empty machine.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::testing {

class ScopedMachineRoot {
public:
    ScopedMachineRoot();
    ~ScopedMachineRoot();
    ScopedMachineRoot(const ScopedMachineRoot&) = delete;
    ScopedMachineRoot& operator=(const ScopedMachineRoot&) = delete;

    const std::string& path() const { return path_; }
    // A path below the root; the folders leading to it are not created.
    std::string Path(const std::string& relative) const;
    // Writes `content` to a file below the root, creating the folders leading to it.
    void WriteFile(const std::string& relative, const std::string& content) const;

private:
    std::string path_;
    std::optional<std::string> previous_;
};

class MachineRootTest : public ::testing::Test {
protected:
    ScopedMachineRoot root_;
};

// A fresh temporary folder removed with its contents at the end of its scope (for outputs of a test).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Whole content of a file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace qv::testing
