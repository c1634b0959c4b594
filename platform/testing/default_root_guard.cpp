// Keeps every test program off the real machine state and off the locale of whoever runs it.
//
// A test that forgets its own root (ScopedMachineRoot) would otherwise read and write the fixed
// default below /var/lib, which is the state of the machine the suite runs on. This file is linked
// into every test program (qv_test): before main it points QV_MACHINE_ROOT at a fresh, empty guard
// folder, so such a test writes there instead. After each case the guard folder must still be empty
// and the variable must still name it; a case that leaves either otherwise fails with the files it
// wrote. Whatever a thread of an earlier case writes late is caught at the next check, and at the end
// of the run. The product's own programs are not linked with this file and keep the default.
//
// A test program that a test starts as a child (to run a helper mode of itself) inherits the parent's
// root and keeps it; only the process that made the guard folder removes it at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "machine_root.h"

namespace qv::testing {
namespace {

// The most paths named in one failure message; the rest are counted.
constexpr int kNamedPathsMost = 10;

std::string NormalisedRoot(std::string root) {
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

class DefaultRootGuard {
public:
    DefaultRootGuard() {
        const char* value = std::getenv(platform::kMachineRootVariable);
        if (value != nullptr && value[0] != '\0' && NormalisedRoot(value) != platform::kDefaultMachineRoot) {
            return; // a root chosen by whoever started this program (a parent test, a developer)
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/qv-default-root-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            // Without a guard folder no test may fall back on the real state: a root that cannot be
            // made makes every write below it fail instead.
            pattern = "/nonexistent/qv-default-root";
        } else {
            owner_ = getpid();
        }
        path_ = pattern;
        setenv(platform::kMachineRootVariable, path_.c_str(), 1);
    }

    ~DefaultRootGuard() {
        if (owner_ != 0 && owner_ == getpid()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }

    bool active() const { return !path_.empty(); }

    // Empty when the guard folder is empty and still the root; otherwise what went wrong. The guard
    // folder is emptied and made the root again, so the next case is judged on its own.
    std::string Check() {
        std::string problem;
        const char* value = std::getenv(platform::kMachineRootVariable);
        if (value == nullptr || path_ != value) {
            problem = std::string("QV_MACHINE_ROOT was left ") +
                      (value == nullptr ? "unset" : "as " + std::string(value)) + " instead of the guard root " +
                      path_ + "\n";
            setenv(platform::kMachineRootVariable, path_.c_str(), 1);
        }
        std::error_code error;
        int found = 0;
        std::string named;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (++found <= kNamedPathsMost) {
                named += "  " + it->path().string() + "\n";
            }
        }
        if (found > 0) {
            problem += "wrote below the default machine root (a case without a root of its own, or a thread or "
                       "process it left running): " +
                       std::to_string(found) + " paths\n" + named;
            for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
                std::error_code ignored;
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
        return problem;
    }

private:
    std::string path_;
    pid_t owner_ = 0;
};

DefaultRootGuard& Guard() {
    static DefaultRootGuard guard;
    return guard;
}

// Failures raised in OnTestEnd belong to the case that just ran, and are printed with it when this
// listener is told of the end before the result printer is; end events go to the listeners in the
// reverse order of their appending, so it is appended after the printers (DefaultRootEnvironment).
class DefaultRootListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (std::string problem = Guard().Check(); !problem.empty()) {
            ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " " << problem;
        }
    }
};

// Appends the listener once the test program has set its printers up, and catches what was written
// after the last case's check, by threads or processes left running.
class DefaultRootEnvironment : public ::testing::Environment {
    void SetUp() override {
        if (!listening_) {
            ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultRootListener);
            listening_ = true;
        }
    }
    void TearDown() override {
        if (std::string problem = Guard().Check(); !problem.empty()) {
            ADD_FAILURE() << "after the last case: " << problem;
        }
    }
    bool listening_ = false;
};

// The tool set writes its messages to standard output and error in the locale's codeset, so their
// bytes would follow the LANG of whoever runs the suite. Every test program starts with the C locale
// for LC_CTYPE (the engine's own locale name reads LC_ALL, LC_MESSAGES and LANG, not LC_CTYPE); a
// case that tests the conversion names its locale in LC_ALL or clears LC_CTYPE.
[[maybe_unused]] const bool kConsoleLocale = [] {
    if (std::getenv("LC_ALL") == nullptr) {
        setenv("LC_CTYPE", "C", 1);
    }
    return true;
}();

[[maybe_unused]] const bool kInstalled = [] {
    if (!Guard().active()) {
        return false;
    }
    ::testing::AddGlobalTestEnvironment(new DefaultRootEnvironment);
    return true;
}();

} // namespace
} // namespace qv::testing
