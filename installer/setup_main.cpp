/*
 * Chooses an install or removal sequence from the program's name and turns its outcome into a
 * text, a key wait and an exit code. SetupMain fixes the mode in a Run, and RunMode makes the
 * shared checks in order (answer, administrator rights, host registration, install type) before
 * handing over. Removal takes two processes: StartRemoval deletes the plug-ins and runs a copy,
 * which deletes the folder and the registry keys in removal mode. A sequence stops at its first
 * failure and does not undo the steps before it.
 */
#include "setup_main.h"

#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "setup_common.h"
#include "setup_console.h"
#include "setup_probe.h"
#include "setup_registry.h"
#include "setup_removal.h"
#include "setup_text.h"
#include "setup_tree.h"

namespace qv::setup {
namespace {

// Program names and the number of their characters compared, in the order they are tried.
struct ModeName {
    const char* prefix;
    size_t length;
    Mode mode;
};
// The three prefixes differ in their first character, so a name can match one entry at most.
constexpr ModeName kModeNames[] = {
    {"setup", 5, Mode::Install},
    {"unsetup", 7, Mode::StartRemoval},
    {"_unsetup", 8, Mode::Removal},
};

constexpr uint32_t kOldestMajorVersion = 13;
constexpr uint32_t kOldestMajorLevel = 30; // the level needed with the oldest major version

struct Run {
    Mode mode;
    std::FILE* out;

    void Say(const char* text) const {
        std::fprintf(out, "%s\n", text);
        std::fflush(out);
    }
    // The mode's failure text, when it has one, the key wait and the exit code.
    int Fail(int code, const char* install_text, const char* uninstall_text) const {
        // Removal mode prints neither text and goes straight to the key wait.
        if (mode == Mode::Removal)
            return End(code);
        return Stop(mode == Mode::Install ? install_text : uninstall_text, code);
    }
    int Stop(const char* text, int code) const {
        Say(text);
        return End(code);
    }
    int End(int code) const {
        WaitKey(out);
        return code;
    }
};

std::string CurrentFolder() {
    // With a null buffer getcwd allocates the result, which is why it is freed below. On failure
    // the folder is empty, and RunMode treats that as an error.
    char* cwd = getcwd(nullptr, 0);
    std::string folder = cwd != nullptr ? cwd : "";
    free(cwd);
    return folder;
}

std::string PluginTarget(const HostInfo& host, const char* plugin) {
    return host.path + "/" + kPluginParent + "/" + plugin;
}

// The console and retrieval servers block removal alike; -1 is a failed check.
int RefuseWhenBusy(const Run& run, int state) {
    if (state == 0)
        return 0;
    // A state other than 0 and 1 gets the general failure text, still with the busy exit code.
    return run.Stop(state == 1 ? kConsoleRunningUninstall : kUninstallFailed, kExitBusy);
}

int Install(const Run& run, const HostInfo& host, uint32_t install_type, const std::string& medium) {
    // Version 14 passes at any level, but 13 only at level 30: both 13/29 and 13/31 are refused.
    if (host.major_version < kOldestMajorVersion ||
        (host.major_version == kOldestMajorVersion && host.major_level != kOldestMajorLevel)) {
        return run.Stop(kHostTooOld, kExitHostTooOld);
    }
    if (IsInstalled() != 0)
        return run.Stop(kAlreadyInstalled, kExitAlreadyInstalled);
    if (int console = ConsoleRunning(); console != 0)
        return run.Stop(console == 1 ? kConsoleRunningInstall : kInstallFailed, kExitBusy);
    run.Say(kInstalling);
    std::string tool_set = host.path + "/" + kToolSetFolder;
    if (CopyTree(medium + "/" + kToolSetFolder, tool_set) != 0)
        return run.Stop(kInstallFailed, kExitCopyFailed);
    for (const char* plugin : kPlugins) {
        if (CopyTree(medium + "/" + plugin, PluginTarget(host, plugin)) != 0)
            return run.Stop(kInstallFailed, kExitCopyFailed);
    }
    // The registry comes last, so a failed copy leaves files behind but no keys written by this
    // run.
    if (WriteRegistry(install_type, tool_set + "/" + kMessageFile) != 0)
        return run.Stop(kInstallFailed, kExitRegistryWrite);
    return run.Stop(kInstalled, kExitOk);
}

int StartRemoval(const Run& run, const HostInfo& host) {
    std::string tool_set = host.path + "/" + kToolSetFolder;
    std::string lock = tool_set + "/" + kRetrievalFolder + "/" + kRetrievalLockFile;
    // Both checks come before the first deletion, so a refusal leaves the installation whole.
    if (int rc = RefuseWhenBusy(run, RetrievalInUse(lock)); rc != 0)
        return rc;
    if (int rc = RefuseWhenBusy(run, ConsoleRunning()); rc != 0)
        return rc;
    for (const char* plugin : kPlugins) {
        if (RemoveTree(PluginTarget(host, plugin)) != 0)
            return run.Stop(kUninstallFailed, kExitRemoveFailed);
    }
    // The program being copied lies inside the folder that the copy will delete, so it is
    // duplicated first.
    std::string copy = MakeRemovalCopy(tool_set + "/" + kRemovalProgram);
    if (copy.empty())
        return run.Stop(kUninstallFailed, kExitRemovalCopy);
    int removal_code = kExitOk;
    if (RunRemovalCopy(copy, &removal_code) != 0)
        return run.Stop(kUninstallFailed, kExitRemovalStart);
    // The copy's code is passed on without a second key wait or text.
    return removal_code;
}

int Removal(const Run& run, const HostInfo& host) {
    if (RemoveTreeKeeping(host.path + "/" + kToolSetFolder, {std::begin(kKeptFiles), std::end(kKeptFiles)}) != 0)
        return run.Stop(kUninstallFailed, kExitRemoveFailed);
    // Reached only when the folder removal succeeded; a failure there leaves the keys in place.
    if (DeleteRegistry() != 0)
        return run.Stop(kUninstallFailed, kExitRegistryDelete);
    return run.Stop(kUninstalled, kExitOk);
}

int RunMode(const Run& run, std::FILE* in) {
    std::string medium;
    // Removal mode asks nothing: when unsetup started it, the question was answered there.
    if (run.mode == Mode::Install || run.mode == Mode::StartRemoval) {
        if (Confirm(in, run.out, run.mode == Mode::Install ? kInstallQuestion : kUninstallQuestion) == 'N')
            return run.End(kExitOk);
        medium = CurrentFolder();
        if (medium.empty())
            return run.Fail(kExitStart, kInstallFailed, kUninstallFailed);
    }
    if (ALisadmin() != 0)
        return run.Stop(kNoAuthority, kExitNoAuthority);
    HostInfo host;
    if (ReadHostRegistry(&host) != 0)
        return run.Fail(kExitStart, kHostNotInstalled, kUninstallFailed);
    // 0 marks a host type that cannot be used; another value is what Install writes to the
    // registry.
    uint32_t install_type = InstallTypeValue(host.install_type);
    if (install_type == 0)
        return run.Fail(kExitNotManagementHost, kNotManagementHost, kUninstallFailed);
    switch (run.mode) {
    case Mode::Install:
        return Install(run, host, install_type, medium);
    case Mode::StartRemoval:
        return StartRemoval(run, host);
    default:
        return Removal(run, host);
    }
}

} // namespace

Mode ModeOfName(const char* program) {
    const char* name = SCbasename(program);
    for (const ModeName& entry : kModeNames) {
        if (SCstrStrnicmp(name, entry.prefix, entry.length) == 0)
            return entry.mode;
    }
    return Mode::Unknown;
}

int SetupMain(const char* program, std::FILE* in, std::FILE* out) {
    Run run{ModeOfName(program), out};
    if (run.mode == Mode::Unknown)
        return run.End(kExitStart);
    // The key wait is over when this returns, and the cleanup below follows a failed removal as
    // well as a successful one.
    int code = RunMode(run, in);
    // The removal copy's last act: nothing of the tool set stays behind, its own copy included.
    if (run.mode == Mode::Removal)
        RemoveOwnCopy();
    return code;
}

} // namespace qv::setup
