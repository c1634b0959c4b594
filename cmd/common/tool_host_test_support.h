// Test support of the administration commands: a host with the tool set installed in a temporary
// folder (registry stand-in on a fresh machine root, an operation management server, the audit
// stand-in on the library path, traces off), and runs of a command as its own process with a given
// standard input, its standard output, standard error, exit code and audit results.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "al_path.h"
#include "ar_fmt.h"
#include "cmdframe.h"
#include "library_path.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "standin_files.h"
#include "thread_locale.h"

extern char** environ;

namespace qv::testing {

struct CommandResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

class ToolHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace platform = qv::platform;
        auto set = [](const char* name, const platform::RegValue& value) {
            ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, AL_HOST_KEY, name, value), 0);
        };
        set("XQ FullPathName", platform::RegValue::Sz(install_.path()));
        set("Common PathName", platform::RegValue::Sz(install_.Path("common")));
        set("XQ InstallType", platform::RegValue::Dword(CMD_INSTALLTYPE_MANAGER));
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        for (const char* folder : {"bin", "etc/rule", "var/etc", "var/tmp", "var/log", "data/etc", "data/rule"}) {
            std::filesystem::create_directories(Tool(folder));
        }
        Write(Tool("data/etc/ezrconfl.ini"), "[Trace]\r\nCTraceLevel=0\r\nFTraceLevel=0\r\nMTraceLevel=0\r\n");
    }
    // The tool set's message file (of the build) as the event source's, and Japanese as the
    // system's language: messages are then printed with the file's Japanese texts.
    static void UseJapaneseMessageFile() {
        namespace platform = qv::platform;
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, std::string(AR_EVENTLOG_KEY) + "\\qvezr",
                                        AR_EVENTMESSAGEFILE,
                                        platform::RegValue::ExpandSz(std::string(QV_BUILD_DIR) + "/lib/qvezrmsg.msg")),
                  0);
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kLanguageKey,
                                        platform::kLanguageValue, platform::RegValue::Sz("0411")),
                  0);
    }
    // A path below the tool-set folder.
    std::string Tool(const std::string& relative) const { return install_.Path("qvezr/" + relative); }
    static void Write(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // Runs `program` with argv[0] = words[0]; standard input from `input`, closed without one.
    CommandResult Run(const std::string& program, std::vector<std::string> words,
                      const std::optional<std::string>& input = std::nullopt) {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::string in = install_.Path("stdin.txt"), out = install_.Path("stdout.txt"),
                    err = install_.Path("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input) {
            Write(in, *input);
            posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        } else {
            posix_spawn_file_actions_addclose(&actions, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::filesystem::remove(root_.Path("qvaudit/records.log"));
        CommandResult result;
        pid_t pid = 0;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }
    // The result field ("S" or "F") of every audit record of the last run.
    std::vector<std::string> AuditResults() const {
        std::vector<std::string> results;
        for (const std::string& line : qv::platform::StandinLines("qvaudit", "records.log")) {
            std::vector<std::string> fields;
            for (size_t start = 0, tab;; start = tab + 1) {
                tab = line.find('\t', start);
                fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
                if (tab == std::string::npos)
                    break;
            }
            results.push_back(fields.size() >= 4 ? fields[fields.size() - 4] : "");
        }
        return results;
    }

    ScopedMachineRoot root_;
    TempDir install_;
};

} // namespace qv::testing
