// Test support: runs the built installer as a process in a scratch host tree, and holds what makes
// it refuse. Every run gets a session of its own, so the installer has no controlling terminal and
// its key wait goes on at once, unless the run is on a pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "scoped_machine_root.h"

namespace qv::setup::testing {

// How long a run may take before the test gives up on it (a fault, never a wait that passes).
inline constexpr int kRunLimitMs = 60000;

std::string SetupProgram();  // the built installer
std::string HolderProgram(); // the helper that holds the console name or a lock byte

struct RunOptions {
    std::string argv0;                    // the name it runs under
    std::string program = SetupProgram(); // the file run under that name
    std::string cwd;
    std::string input;         // standard input, closed after it
    std::string tmpdir;        // TMPDIR of the run, when not empty
    bool unprivileged = false; // runs as the nobody user
};

struct RunResult {
    int exit_code = -1; // -1 when it did not exit normally
    std::string output; // standard output and error until every holder of them has closed them
};

// Runs and waits for the program and for whatever it started that shares its output.
RunResult RunSetup(const RunOptions& options);

// A process on a pseudo-terminal that is its controlling terminal.
class PtyRun {
public:
    explicit PtyRun(const RunOptions& options);
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads the terminal until the text has been seen; false when the run ended or time ran out.
    bool ReadUntil(const std::string& text);
    bool Exited(); // without waiting
    void Type(const std::string& keys);
    int Wait(); // the exit code; what it prints meanwhile is kept
    const std::string& output() const { return output_; }
    int terminal() const { return slave_; } // the terminal, kept open by the test

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int status_ = -1;
    bool exited_ = false;
    std::string output_;
};

// Runs the holder with `args` until it goes; Ready() once it holds.
class Holder {
public:
    explicit Holder(const std::vector<std::string>& args);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
};

// A scratch machine: a stand-in root with the host product registered, a host install folder, and
// an installation medium holding the tool set and the two plug-in folders.
class ScratchHost {
public:
    explicit ScratchHost(const std::string& host_name = "host", const std::string& medium_name = "medium");

    // The host's registry values (a value is left out when its argument is negative).
    void Register(int64_t install_type, int64_t major, int64_t minor, int64_t level) const;
    std::string Host() const { return host_; }
    std::string ToolSet() const { return host_ + "/qvezr"; }
    std::string Plugin(int i) const;
    std::string Medium() const { return medium_; }
    std::string Tmp() const { return tmp_; }
    std::string Path(const std::string& relative) const { return scratch_.Path(relative); }
    // A run under `name` from the medium with this input.
    RunOptions Options(const std::string& name, const std::string& input) const;
    // Installs with answer "y"; true when it exited 0.
    bool Install() const;

private:
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir scratch_;
    std::string host_;
    std::string medium_;
    std::string tmp_;
};

// Polls the condition until it holds or kRunLimitMs have passed; its last value.
bool WaitUntil(const std::function<bool()>& condition);

// Writes the file, creating the folders leading to it.
void WriteFile(const std::string& path, const std::string& content);

// Entries of a folder (none when it cannot be read).
std::vector<std::string> FolderEntries(const std::string& folder);

} // namespace qv::setup::testing
