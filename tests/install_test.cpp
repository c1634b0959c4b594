// The installation medium as `cmake --install` writes it, installed by its own setup into a fresh
// stand-in machine and used from the installed tree only: the sample rule registered with the
// installed rule control command, the installed normalizer over the sample logs (its outputs equal
// the goldens of samples/expected), one retrieval search through the shared-server listener with
// the installed server and search command, the removal with unsetup, and a new installation with
// the backup restored, after which the same commands run as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "al_apkind.h"
#include "al_aprdata.h"
#include "event_log.h"
#include "library_path.h"
#include "registry.h"
#include "search_request.h"
#include "server_harness.h"
#include "setup_harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using namespace qv::ezrsv::testing;
using qv::setup::testing::RunOptions;
using qv::setup::testing::RunSetup;
using qv::testing::ReadFile;

constexpr platform::RegHive kMachine = platform::RegHive::LocalMachine;
const char* const kHostKey = "SOFTWARE\\Talvern\\QvFennel\\CurrentVersion";
const char* const kOwnKey = "SOFTWARE\\Talvern\\QvEzr\\CurrentVersion";
const char* const kPlugins[] = {"com.talvern.bfqx.bfvexl.audittrail.retrieval_1.0.0",
                                "com.talvern.bfqx.bfvexl.audittrail.retrieval.doc_1.0.0"};
constexpr int kItems = 59;
constexpr int kSearchItem = 20; // the normalized logs' "login" column
constexpr int kAnswerMs = 60000;
constexpr int kStartMs = 10000;

struct Ran {
    int exit_code = -1;
    std::string output; // standard output and error
};

// Runs a program (no shell) in `cwd` and waits for it.
Ran RunProgram(const std::vector<std::string>& args, const std::string& cwd, const std::string& scratch) {
    std::string out = scratch + "/run.out";
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    Ran ran;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.output = ReadFile(out);
    return ran;
}

void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// The fields of one normalized CSV line (every field quoted, "" a quote inside).
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r' || quoted) {
            fields.back() += c;
        }
    }
    return fields;
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1)
        lines.push_back(text.substr(at, lf - at));
    if (at < text.size())
        lines.push_back(text.substr(at));
    return lines;
}

// The item definitions as the console reads them (every field filled), and the header line the
// server puts in front of each log: items named Item1 .. Item59.
std::string ConsoleItemFile() {
    std::string file;
    for (int i = 1; i <= kItems; ++i) {
        std::string n = std::to_string(i);
        file +=
            n + ",Item" + n + ",1,2,0,3,0,Exp" + n + ",9,0,1,50,EItem" + n + ",1,0,F,7," + n + ",0,1,Item" + n + "\r\n";
    }
    return file;
}
std::string HeaderLine() {
    std::string line;
    for (int i = 1; i <= kItems; ++i)
        line += std::string(i > 1 ? "," : "") + "\"Item" + std::to_string(i) + "\"";
    return line + "\r\n";
}

class InstalledToolSet : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        medium_ = root_.Path("medium");
        host_ = root_.Path("host");
        tool_ = host_ + "/qvezr";
        store_ = root_.Path("storage");
        normalized_ = root_.Path("normalized");
        scratch_ = root_.Path("scratch");
        for (const std::string& dir : {host_, store_, normalized_, scratch_, root_.Path("tmp")})
            fs::create_directories(dir);
        // A management server of the host product, with the suite's outside libraries (the stand-ins).
        platform::RegSetValue(kMachine, kHostKey, "XQ FullPathName", platform::RegValue::Sz(host_));
        platform::RegSetValue(kMachine, kHostKey, "Common PathName", platform::RegValue::Sz(host_ + "/common"));
        platform::RegSetValue(kMachine, kHostKey, "Code", platform::RegValue::Sz("SJIS"));
        const std::pair<const char*, uint32_t> numbers[] = {
            {"XQ InstallType", 0x8000}, {"XQ MajorVersion", 13}, {"XQ MinorVersion", 2}, {"XQ MajorLevel", 30}};
        for (const auto& [name, value] : numbers)
            platform::RegSetValue(kMachine, kHostKey, name, platform::RegValue::Dword(value));
        platform::SetLibrarySearchFolders({std::string(QV_BUILD_DIR) + "/outside-lib"});
    }

    Ran Tool(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> all = {tool_ + "/bin/" + program};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram(all, scratch_, scratch_);
    }

    RunOptions Setup(const std::string& name, const std::string& program, const std::string& cwd) {
        RunOptions options;
        options.argv0 = name;
        options.program = program;
        options.cwd = cwd;
        options.input = "y\n";
        options.tmpdir = root_.Path("tmp");
        return options;
    }

    std::string medium_, host_, tool_, store_, normalized_, scratch_;
};

TEST_F(InstalledToolSet, InstallNormalizeSearchAndRemove) {
    // The medium.
    Ran installed = RunProgram({QV_CMAKE, "--install", QV_BUILD_DIR, "--prefix", medium_}, scratch_, scratch_);
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    std::vector<std::string> files = {"setup",
                                      "qvezr/bin/unsetup",
                                      "qvezr/bin/qvezrmsg.msg",
                                      "qvezr/var/etc/ezrselect.cfg",
                                      "qvezr/bin/morvSelect.dll/morvSelect",
                                      "qvezr/bin/morvSelect.dll/libq7mzQeva.so",
                                      "qvezr/lib/libQvEzr.so",
                                      "qvezr/bin/qvezrlogcnvt",
                                      "qvezr/bin/qvezrrulectl",
                                      "qvezr/bin/qvezrbkrsclsetunset",
                                      "qvezr/bin/qvezrcnvtdef",
                                      "qvezr/bin/ezrrtrc",
                                      "qvezr/bin/qvezrretrieval",
                                      "qvezr/bin/qvezrreportcomment"};
#ifdef QV_MEDIUM_ENGINE_LIBRARIES
    // The summary-report command, the engine libraries it runs on and their message catalogue.
    const std::vector<std::string> engine = CsvFields(QV_MEDIUM_ENGINE_LIBRARIES);
    EXPECT_GT(engine.size(), 1u) << QV_MEDIUM_ENGINE_LIBRARIES;
    for (const std::string& library : engine)
        files.push_back("qvezr/lib/" + library);
    for (const char* file : {"qvezr/bin/qvezrreportput", "qvezr/bin/LUM45.msg", "qvezr/bin/LUM45.msg.english"})
        files.push_back(file);
#endif
    for (const std::string& file : files)
        EXPECT_TRUE(fs::is_regular_file(medium_ + "/" + file)) << file;
    for (const char* name : {"qvezrtotal", "qvezrbackup", "qvezrrestore", "qvezrcsset", "qvezrcsunset"})
        EXPECT_TRUE(fs::is_symlink(medium_ + "/qvezr/bin/" + name)) << name;
    EXPECT_EQ(ReadFile(medium_ + "/qvezr/var/etc/ezrselect.cfg"),
              ReadFile(std::string(QV_SOURCE_DIR) + "/ezrsv/var/etc/ezrselect.cfg"));

    // Installed by its own installer.
    auto install = RunSetup(Setup("setup", medium_ + "/setup", medium_));
    ASSERT_EQ(install.exit_code, 0) << install.output;
    for (const char* plugin : kPlugins)
        EXPECT_TRUE(fs::is_directory(host_ + "/vzqconsole/plugins/" + plugin)) << plugin;
    EXPECT_EQ(platform::RegQueryString(kMachine, "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\qvezr",
                                       "EventMessageFile")
                  .value_or(""),
              tool_ + "/bin/qvezrmsg.msg");
    // Nothing of the medium is needed any more (until the new installation below).
    fs::rename(medium_, medium_ + ".away");

    // The host's part: raw logs in the audit-log store, the item definitions, the output folder.
    fs::create_directories(root_.Path("qvatmapi"));
    root_.WriteFile("qvatmapi/savedir", store_ + "\n");
    fs::create_directories(host_ + "/iconv");
    fs::copy_file(std::string(QV_BUILD_DIR) + "/outside-lib/libb2wricnv.so", host_ + "/iconv/libb2wricnv.so");
    for (const auto& raw : fs::directory_iterator(std::string(QV_SOURCE_DIR) + "/samples/raw"))
        fs::copy_file(raw.path(), store_ + "/" + raw.path().filename().string());
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/samples/etc/qvezritem.csv", tool_ + "/var/etc/qvezritem.csv");
    Write(tool_ + "/data/etc/qvezrconf.ini", "[Directory]\r\nNormalizeDir=" + normalized_ + "\r\n");
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/samples/etc/qvezrrule_app.ini", tool_ + "/etc/rule/qvezrrule_app.ini");

    Ran rule = Tool("qvezrrulectl", {"-A", "qvezrrule_app.ini"});
    ASSERT_EQ(rule.exit_code, 0) << rule.output;
    EXPECT_EQ(ReadFile(tool_ + "/data/rule/qvezrrule_app.bin"),
              ReadFile(std::string(QV_SOURCE_DIR) + "/samples/etc/qvezrrule_app.bin"));
    Ran normalize = Tool("qvezrlogcnvt", {"-B", "20080101"});
    ASSERT_EQ(normalize.exit_code, 0) << normalize.output;
    std::string golden = std::string(QV_SOURCE_DIR) + "/samples/expected/normal";
    for (const auto& expected : fs::directory_iterator(golden)) {
        std::string name = expected.path().filename().string();
        EXPECT_EQ(ReadFile(normalized_ + "/" + name), ReadFile(expected.path().string())) << name;
    }

    // One search over two of the normalized logs for the lines whose item 20 is "login", by the
    // installed server (started by the listener from the installed bin folder) and search command.
    // The shared-server library is the machine's: found where the machine keeps it.
    // A folder within NormalizeDir: the server searches no other unless the settings name it.
    std::string searched = normalized_ + "/searched";
    fs::create_directories(searched);
    std::vector<std::string> expected;
    for (const char* name : {"srv1_app_s_20080101001.csv", "srv1_app_u_20080101001.csv"}) {
        fs::copy_file(normalized_ + "/" + name, searched + "/" + name);
        for (const std::string& line : Lines(ReadFile(normalized_ + "/" + name))) {
            std::vector<std::string> fields = CsvFields(line);
            if (fields.size() >= kSearchItem && fields[kSearchItem - 1] == "login") {
                std::string console;
                for (const std::string& f : fields)
                    console += f + "\x1e";
                expected.push_back(console);
            }
        }
    }
    ASSERT_GE(expected.size(), 2u);
    Write(tool_ + "/var/etc/qvezritem.csv", ConsoleItemFile());
    Write(tool_ + "/var/etc/csv.head", HeaderLine());
    root_.WriteFile("qvfwsecapi/roles", "alice qvsvcntl_secadmin,qvopmgr\n");
    auto search = [&](std::vector<std::string>* found) {
        setenv("LD_LIBRARY_PATH", (std::string(QV_BUILD_DIR) + "/outside-lib").c_str(), 1);
        std::vector<std::string>& got = *found;
        {
            Listener listener(root_.Path("qvshrsv.log"), tool_ + "/bin");
            ASSERT_NE(listener.port(), 0);
            auto client = listener.Connect();
            ASSERT_EQ(client->Start("qvezrretrieval"), 0);
            pid_t server = listener.StartedPid(1, kStartMs);
            ASSERT_GT(server, 0);
            auto ask = [&](const APRDATA& request, APRLIST** answer) {
                ASSERT_TRUE(client->Send(request));
                ASSERT_EQ(client->ReceiveAnswer(answer, kAnswerMs), kReceived);
            };
            auto result = [](APRLIST* list, uint16_t tag) {
                int32_t v = -999;
                if (const void* p = ALgetextlist(list, tag))
                    memcpy(&v, p, sizeof v);
                return v;
            };
            APRLIST* answer = nullptr;
            auto connect = AprClient::Request(AP_KIND_ANCONREQ);
            ALsetextdata(connect.get(), AP_TAG_USERNAME, "alice", 6);
            ask(*connect, &answer);
            ASSERT_EQ(result(answer, AP_TAG_RESULT), AP_RESULT_OK);
            ALdelaprlist(answer);
            answer = nullptr;

            Cond login{kSearchItem, "Item" + std::to_string(kSearchItem), 2, 1, {{1, "login", ""}}};
            SearchRequest request = SearchRequest({login}).From("20080101000000").To("20080101235959").Dir(searched);
            for (const auto& record : SearchRecords(request))
                ASSERT_TRUE(client->Send(*record));
            ASSERT_EQ(client->ReceiveAnswer(&answer, kAnswerMs), kReceived);
            ASSERT_EQ(result(answer, AP_TAG_RESULT), AP_RESULT_OK);
            ALdelaprlist(answer);

            std::string text;
            int32_t more = 1;
            for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
                 more != 0 && std::chrono::steady_clock::now() < end;) {
                auto fetch = AprClient::Request(AP_KIND_SERESREQ);
                int32_t lines = 100;
                ALsetextdata(fetch.get(), AP_TAG_LINECOUNT, &lines, sizeof lines);
                answer = nullptr;
                ask(*fetch, &answer);
                ASSERT_EQ(result(answer, AP_TAG_RESULT), 0);
                more = result(answer, AP_TAG_MORERESULTS);
                APRLISTITER it{};
                ALallgetextlist_init(answer, AP_TAG_RESULTTEXT, &it);
                while (const char* p = static_cast<const char*>(ALallsearchextlist(answer, AP_TAG_RESULTTEXT, &it)))
                    text += p;
                ALdelaprlist(answer);
                if (more != 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_EQ(more, 0);
            // Header lines, where the result files carry them, are no hits.
            for (const std::string& line : Lines(text)) {
                if (line.rfind("Item1\x1e", 0) != 0)
                    got.push_back(line);
            }
            answer = nullptr;
            ask(*AprClient::Request(AP_KIND_ANSTPREQ), &answer);
            EXPECT_EQ(result(answer, AP_TAG_RESULT), 0);
            ALdelaprlist(answer);
            // Ended, so its slot of the lock file is free for the removal's check.
            EXPECT_EQ(listener.ExitStatus(server, kAnswerMs), 0);
        }
        unsetenv("LD_LIBRARY_PATH");
        std::sort(got.begin(), got.end());
    };
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got;
    search(&got);
    EXPECT_EQ(got, expected) << "event log: " << ReadFile(platform::EventLogPath("qvezr"));

    // The rules and settings saved by the installed backup command.
    std::string backup = root_.Path("backup");
    fs::create_directories(backup);
    Ran saved = Tool("qvezrbackup", {backup});
    ASSERT_EQ(saved.exit_code, 0) << saved.output;

    // Removed again: unsetup (from the installed tree) and the removal copy it starts, which ends
    // before unsetup does. The machine's item definitions and header line stay.
    const std::string items = ReadFile(tool_ + "/var/etc/qvezritem.csv");
    const std::string header = ReadFile(tool_ + "/var/etc/csv.head");
    auto removal = RunSetup(Setup("unsetup", tool_ + "/bin/unsetup", scratch_));
    ASSERT_EQ(removal.exit_code, 0) << removal.output;
    EXPECT_FALSE(fs::exists(tool_ + "/bin")) << removal.output;
    EXPECT_FALSE(fs::exists(tool_ + "/data")) << removal.output;
    for (const char* plugin : kPlugins)
        EXPECT_FALSE(fs::exists(host_ + "/vzqconsole/plugins/" + plugin)) << plugin;
    EXPECT_FALSE(platform::RegKeyExists(kMachine, kOwnKey));
    EXPECT_EQ(ReadFile(tool_ + "/var/etc/qvezritem.csv"), items);
    EXPECT_EQ(ReadFile(tool_ + "/var/etc/csv.head"), header);

    // A new installation from the same medium, the backup put back: the rule control, the normalizer
    // and the retrieval server run as before. The normalizer goes on where the progress file says.
    fs::rename(medium_ + ".away", medium_);
    auto again = RunSetup(Setup("setup", medium_ + "/setup", medium_));
    ASSERT_EQ(again.exit_code, 0) << again.output;
    Ran restored = Tool("qvezrrestore", {backup});
    ASSERT_EQ(restored.exit_code, 0) << restored.output;
    Ran listed = Tool("qvezrrulectl", {});
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_NE(listed.output.find("qvezrrule_app"), std::string::npos) << listed.output;
    const std::string first = ReadFile(normalized_ + "/srv1_app_u_20080101001.csv");
    std::ofstream(store_ + "/srv1_app_U_20080101.log", std::ios::binary | std::ios::app)
        << "2008/01/01 23:00:00 login user=erin late\n";
    Ran renormalized = Tool("qvezrlogcnvt", {"-B", "20080101"});
    ASSERT_EQ(renormalized.exit_code, 0) << renormalized.output;
    EXPECT_EQ(ReadFile(normalized_ + "/srv1_app_u_20080101001.csv"), first);
    std::vector<std::string> added = Lines(ReadFile(normalized_ + "/srv1_app_u_20080101002.csv"));
    ASSERT_EQ(added.size(), 1u);
    std::vector<std::string> fields = CsvFields(added[0]);
    ASSERT_EQ(fields.size(), static_cast<size_t>(kItems));
    EXPECT_EQ(fields[kSearchItem - 1], "login"); // the restored rule's item
    got.clear();
    search(&got);
    EXPECT_EQ(got, expected) << "event log: " << ReadFile(platform::EventLogPath("qvezr"));
}

} // namespace
