// The search and merge threads driven through their thread-table entries, with the search
// settings set directly, a scratch work folder and the search command's stand-in.
#include "ezrsv_worker.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "al_trace.h"
#include "ar_fmt.h"
#include "ar_waitevent.h"
#include "event_log.h"
#include "ezr_msgdb.h"
#include "ezrsv_merge.h"
#include "ezrsv_query.h"
#include "ezrsv_retrieval.h"
#include "ezrsv_server.h"
#include "sc_file.h"
#include "server_harness.h"

extern char** environ;

namespace {

using namespace qv::ezrsv;
using qv::ezr::SectionGuard;
using qv::ezrsv::testing::InstallSearchCommand;
using qv::ezrsv::testing::RetrievalMachine;
using qv::ezrsv::testing::WaitFor;
using qv::ezrsv::testing::WriteFile;
using qv::testing::ReadFile;

// The longest wait for the workers to fall idle: a case that runs the real search command a few
// times has taken over 30 s on a machine loaded to five times its cores.
constexpr int kIdleMs = 120000;
const std::string kCsvHeader = "\"Date\",\"Host\",\"Key\",\"Text\"\r\n";

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Sorted, because readdir promises no order. Names starting with a dot are left out, "." and ".."
// among them, and a folder that cannot be opened looks the same as an empty one.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A normalized log line: date-time, host, the merge key, a text.
std::string Line(const std::string& day, const std::string& key, const std::string& text = "t") {
    // The day must be eight digits: "20070801" with key "a" gives "2007/08/01 10:00:00,h,a,t" and
    // a CRLF, 27 bytes in all. The key is the third field, the one the merge sorts by.
    return day.substr(0, 4) + "/" + day.substr(4, 2) + "/" + day.substr(6, 2) + " 10:00:00,h," + key + "," + text +
           "\r\n";
}

// Whether the process has stopped running: reaped, or a zombie.
bool Gone(pid_t pid) {
    // Signal 0 sends nothing and only asks whether the pid exists; a zombie still does, hence the
    // look at its state below.
    if (kill(pid, 0) != 0)
        return true;
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may contain some itself, so the last one counts.
    // In "12 (sleep) Z 1" the state letter is two places after it.
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// A timeout of 0 makes this a poll. The event is manual-reset, so looking at it does not take the
// wake-up away from the worker.
bool EventSet(ARHANDLE* event) {
    ARHANDLE* events[1] = {event};
    AR_FDSET ready{};
    return AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, events, &ready, 0) > 0;
}

class WorkerTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setcat(kEventSource);
        AR_setdb(ezr_msgdb);
        g_server.var = machine_.Var();
        g_server.bin = root_.Path("install/qvezr/bin");
        g_server.dirs = MakeWorkDirNames(machine_.Retrieval(), 4343);
        std::string failed;
        ASSERT_EQ(CreateWorkDirs(g_server.dirs, &failed), 0) << failed;
        // g_server and g_worker_limits are globals that outlive a case. They are set back before
        // the threads start at the end of SetUp, because the workers read them from then on.
        g_server.request_state = 0;
        g_server.search_state = 0;
        g_server.merge_state = 0;
        g_server.search_failed = false;
        g_worker_limits = WorkerLimits{};
        g_worker_limits.poll_ms = 100;
        g_search = SearchSettings{};
        logs_ = root_.Path("logs");
        ASSERT_EQ(SCmkdir(logs_.c_str()), 0);
        // As an accepted request leaves it: resolved, and held open.
        g_search.search_dir = qv::ezrsv::testing::ResolvedPath(logs_);
        ASSERT_NE(g_search.search_dir, "");
        g_search.search_folder = OpenFolderNoLinks(g_search.search_dir);
        ASSERT_TRUE(g_search.search_folder.valid());
        ASSERT_EQ(SCmkdir((g_server.var + "/etc").c_str()), 0);
        // The second line is there to be ignored: the expected outputs begin with kCsvHeader and
        // go straight on to log lines.
        WriteFile(g_server.var + "/etc/csv.head", kCsvHeader + "second line\r\n");
        // Despite its ending this is a folder; the search command lies inside it under the name
        // morvSelect.
        std::string folder = g_server.bin + "/morvSelect.dll";
        ASSERT_EQ(SCmkdir(folder.c_str()), 0);
        ASSERT_EQ(SCfilecopy((std::string(QV_BUILD_DIR) + "/test-bin/morvsel_stub").c_str(),
                             (folder + "/morvSelect").c_str()),
                  0);
        // The copy must be executable whatever mode the file copy gave it, or the search thread
        // could not start it.
        chmod((folder + "/morvSelect").c_str(), 0755);
        g_server.trace = ALopentrace("qvezrretrieval");
        search_ = strthread(&g_server.threads, kThreadSearch);
        merge_ = strthread(&g_server.threads, kThreadMerge);
        ASSERT_NE(search_, nullptr);
        ASSERT_NE(merge_, nullptr);
    }

    void TearDown() override {
        // The order matters. Leaving request state 1 first keeps a search cut short here from
        // being marked as failed; killing its command next lets the search thread get to its stop
        // request within the second that stpthrread waits.
        g_server.request_state = 2;
        TermSelcmd();
        for (ThreadEntry* e = g_server.threads.head; e != nullptr; e = e->next)
            stpthrreq(e);
        stpthrread(&g_server.threads);
        // Finds no entry when the search thread ended in time. It matters when that thread was
        // given up and its entry, perhaps with a running child, is still in the table.
        KillSearchChild();
        ALclosetrace(g_server.trace);
        g_server.trace = nullptr;
        g_search = SearchSettings{};
        g_worker_limits = WorkerLimits{};
    }

    void Log(const std::string& name, const std::string& lines) { WriteFile(logs_ + "/" + name, lines); }
    void Stub(const std::string& control) { WriteFile(root_.Path("morvsel_stub"), control); }
    // An expression, so that the search command runs (the stand-in does not read it).
    void WithExpression() {
        g_search.query_path = g_server.dirs.cfg + kQueryFileName;
        WriteFile(g_search.query_path, "1 $Key = \"x\"");
    }

    static void Wake(ThreadEntry* e) {
        // State and event change in one locked stretch. WaitForWork reads the state and resets the
        // event under the same lock, so it cannot use up the event without seeing the work.
        SectionGuard guard(&e->lock);
        e->state = kStateStartRequested;
        AR_SetEvent(e->request_event);
    }
    // Whether the thread has taken its last wake-up and finished with it.
    static bool Idle(ThreadEntry* e, const std::atomic<int>& state) {
        // WaitForWork resets the event and stores state 1 under this lock, so the gap between
        // taking work and starting it is never seen as idle. A failed worker stays at -1 and never
        // becomes idle; cases that expect a failure wait on the entry state instead.
        SectionGuard guard(&e->lock);
        return !EventSet(e->request_event) && state.load() == 0;
    }
    static bool Taken(ThreadEntry* e) {
        SectionGuard guard(&e->lock);
        return !EventSet(e->request_event);
    }
    // As the search start does: the search first, the merge once the search has begun.
    void Start(bool with_merge = true) {
        // Set before the wake-up: SetWorkState marks a search as failed only while the request
        // state is 1.
        g_server.request_state = 1;
        g_server.search_failed = false;
        Wake(search_);
        // Once the wake-up is taken the search state is already 1, so the merge is not woken
        // beside a search that still looks as if it had not begun.
        ASSERT_TRUE(WaitFor([&] { return Taken(search_); }, kIdleMs));
        if (with_merge)
            Wake(merge_);
    }
    bool AllIdle() const {
        return WaitFor([&] { return Idle(search_, g_server.search_state) && Idle(merge_, g_server.merge_state); },
                       kIdleMs);
    }
    static pid_t Child(ThreadEntry* e) {
        SectionGuard guard(&e->lock);
        return e->child;
    }
    static int EntryState(ThreadEntry* e) {
        SectionGuard guard(&e->lock);
        return e->state;
    }
    static std::string EventLog() { return ReadFile(qv::platform::EventLogPath(kEventSource)); }
    std::string Send(const std::string& name) const { return ReadFile(g_server.dirs.send + name); }

    RetrievalMachine machine_{root_};
    std::string logs_;
    ThreadEntry* search_ = nullptr;
    ThreadEntry* merge_ = nullptr;
};

// Both logs hold valid lines, so their names alone keep them out: the first lacks the parts after
// the second field, the other does not end in .csv.
TEST_F(WorkerTest, NoMatchingLogLeavesSendEmpty) {
    Log("a_b.csv", Line("20070801", "a"));
    Log("h_t_S_20070801001.txt", Line("20070801", "a"));
    Start();
    ASSERT_TRUE(AllIdle());
    EXPECT_TRUE(Names(g_server.dirs.send).empty());
    EXPECT_EQ(g_server.merge_state.load(), 0);
    EXPECT_FALSE(g_server.search_failed.load());
    EXPECT_EQ(EventLog(), "");
}

TEST_F(WorkerTest, WithoutExpressionEachDayArrivesWholeSortedByTheThirdField) {
    Log("h1_sys_S_20070801001.csv", Line("20070801", "a") + Line("20070801", "c"));
    Log("h2_sys_S_20070801002.csv", Line("20070801", "b") + Line("20070801", "d"));
    Log("h1_sys_S_20070802001.csv", Line("20070802", "x"));
    Start();
    ASSERT_TRUE(AllIdle());
    // One file per day, named by the date and a number of its own: logs 001 and 002 of the first
    // day both end up in 20070801001.csv, their lines a, c and b, d interleaved.
    EXPECT_EQ(Names(g_server.dirs.send), (std::vector<std::string>{"20070801001.csv", "20070802001.csv"}));
    EXPECT_EQ(Send("20070801001.csv"), kCsvHeader + Line("20070801", "a") + Line("20070801", "b") +
                                           Line("20070801", "c") + Line("20070801", "d"));
    EXPECT_EQ(Send("20070802001.csv"), kCsvHeader + Line("20070802", "x"));
    EXPECT_TRUE(Names(g_server.dirs.result).empty());
    EXPECT_TRUE(Names(g_server.dirs.tmp).empty());
    // Still as SetUp left it, so the run above went without an expression.
    EXPECT_EQ(g_search.query_path, "");
}

// Links of the search folder, to a file outside it or within it, are passed over like files of
// another name; so is a file that became a link after the listing. The search reads the folder it
// holds, also when another folder was put in its place by name.
TEST_F(WorkerTest, LinksArePassedOverAndTheHeldFolderIsSearched) {
    WriteFile(root_.Path("secret"), Line("20070801", "SECRET"));
    Log("h1_sys_S_20070801001.csv", Line("20070801", "a"));
    ASSERT_EQ(symlink(root_.Path("secret").c_str(), (logs_ + "/h2_sys_S_20070801002.csv").c_str()), 0);
    ASSERT_EQ(symlink((logs_ + "/h1_sys_S_20070801001.csv").c_str(), (logs_ + "/h3_sys_S_20070801003.csv").c_str()), 0);
    std::string copy;
    // insert is called directly because a swap between listing and opening could not be timed from
    // here. The result 1 goes with an untouched head/, checked below: a file passed over leaves no
    // copy behind.
    EXPECT_EQ(insert(kCsvHeader, "h2_sys_S_20070801002.csv", 7, &copy), 1) << "a link swapped in after the listing";
    EXPECT_EQ(insert(kCsvHeader, "h9_sys_S_20070801009.csv", 8, &copy), 1) << "a file gone after the listing";
    EXPECT_TRUE(Names(g_server.dirs.head).empty());
    // The folder's name now leads elsewhere; the search still reads the folder it was given.
    ASSERT_EQ(rename(logs_.c_str(), root_.Path("moved").c_str()), 0);
    ASSERT_EQ(SCmkdir(logs_.c_str()), 0);
    // A decoy at the old path. A search that opened the folder by name again would read this log,
    // and SECRET would turn up in send/.
    WriteFile(logs_ + "/h4_sys_S_20070801004.csv", Line("20070801", "SECRET"));
    Start();
    ASSERT_TRUE(AllIdle());
    EXPECT_EQ(Names(g_server.dirs.send), std::vector<std::string>{"20070801001.csv"});
    EXPECT_EQ(Send("20070801001.csv"), kCsvHeader + Line("20070801", "a"));
    EXPECT_EQ(EventLog(), "");
}

// Only plain files are candidates: entries of another kind named like logs take no place in the
// numbering of the copies, and the held folder lists whole each time it is searched.
TEST_F(WorkerTest, CandidatesAreThePlainFilesOfEachSearch) {
    WriteFile(root_.Path("secret"), Line("20070801", "SECRET"));
    // The link, the folder and the pipe carry July dates, so they would sort before the August
    // log. Were they counted, its copy would be number 4 instead of 1. Opening the pipe for plain
    // reading could also block, as nothing writes to it.
    ASSERT_EQ(symlink(root_.Path("secret").c_str(), (logs_ + "/h0_sys_S_20070701001.csv").c_str()), 0);
    ASSERT_EQ(SCmkdir((logs_ + "/h0_sys_S_20070702001.csv").c_str()), 0);
    ASSERT_EQ(mkfifo((logs_ + "/h0_sys_S_20070703001.csv").c_str(), 0600), 0);
    Log("h1_sys_S_20070801001.csv", Line("20070801", "a"));
    // The second round is the point: a directory read to its end gives nothing more until it is
    // rewound, so the held folder must be listed from the start again. The folders are emptied in
    // between because copies of a finished search stay in head/.
    for (int round = 1; round <= 2; ++round) {
        for (const std::string* folder : {&g_server.dirs.head, &g_server.dirs.result, &g_server.dirs.send})
            EmptyFolder(*folder);
        Start();
        ASSERT_TRUE(AllIdle()) << round;
        EXPECT_EQ(Names(g_server.dirs.head), std::vector<std::string>{"1.20070801001.csv"}) << round;
        EXPECT_EQ(Names(g_server.dirs.send), std::vector<std::string>{"20070801001.csv"}) << round;
        EXPECT_EQ(Send("20070801001.csv"), kCsvHeader + Line("20070801", "a")) << round;
    }
    EXPECT_EQ(EventLog(), "");
}

TEST_F(WorkerTest, EachDayMovesToSendWhenTheNextDayBegins) {
    WithExpression();
    // Slows each command down so that the states in between can be seen. With three logs, day 1
    // can leave when the result of day 2 arrives, while the command for day 3 still has about 400
    // ms to run.
    Stub("* sleep 400\n");
    const char* days[] = {"20070801", "20070802", "20070803"};
    for (const char* day : days)
        Log(std::string("h_sys_S_") + day + "001.csv", Line(day, "k"));
    Start();
    std::map<std::string, int> state_at_arrival;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& name : Names(g_server.dirs.send))
                state_at_arrival.emplace(name, g_server.search_state.load());
            return state_at_arrival.size() == 3 && Idle(merge_, g_server.merge_state);
        },
        kIdleMs));
    // Day 1 arrives while day 3 is still searched; day 3 only once the search is over.
    EXPECT_EQ(state_at_arrival["20070801001.csv"], 1);
    // No later day pushes day 3 out, so it can move only when the merge finds the search over.
    EXPECT_EQ(state_at_arrival["20070803001.csv"], 0);
    for (const char* day : days)
        EXPECT_EQ(Send(std::string(day) + "001.csv"), kCsvHeader + Line(day, "k"));
}

TEST_F(WorkerTest, MergeOrdersByTheThirdFieldEarlierLineFirst) {
    const std::string day = "20070801";
    // In the second row the keys are equal and the line already in the day file stays first. In
    // the last row key 0 sorts before a, so the unterminated line is written first and gets a bare
    // "\n", not a CRLF.
    struct Row {
        std::string existing, added, merged;
    } rows[] = {
        {Line(day, "a") + Line(day, "c"), Line(day, "b") + Line(day, "d"),
         Line(day, "a") + Line(day, "b") + Line(day, "c") + Line(day, "d")},
        {Line(day, "k", "old"), Line(day, "k", "new"), Line(day, "k", "old") + Line(day, "k", "new")},
        {Line(day, "b"), Line(day, "a") + Line(day, "c"), Line(day, "a") + Line(day, "b") + Line(day, "c")},
        {Line(day, "a"), "", Line(day, "a")},
        // A last line without its line end is not run into the next one.
        {Line(day, "a"), "2007/08/01 10:00:00,h,0,t", "2007/08/01 10:00:00,h,0,t\n" + Line(day, "a")},
    };
    for (const Row& r : rows) {
        // The first line of the day file is dropped whatever it says: "old header" is gone from
        // the merged file, and the line from csv.head stands in its place.
        WriteFile(g_server.dirs.tmp + day + "001.csv", "old header\r\n" + r.existing);
        std::string result = g_server.dirs.result + "2_1." + day + "001.csv.result.csv";
        WriteFile(result, kCsvHeader + r.added);
        MergeData data;
        ASSERT_EQ(Mergefile(&data, day, result), 0);
        EXPECT_EQ(ReadFile(g_server.dirs.tmp + day + "001.csv"), kCsvHeader + r.merged);
        EXPECT_FALSE(FileExists(result));
        // The result file is used up, and no intermediate file of the merge is left beside the day
        // file.
        EXPECT_EQ(Names(g_server.dirs.tmp), std::vector<std::string>{day + "001.csv"});
    }
}

TEST_F(WorkerTest, MergeKeepsLongLinesWholeAndCutsDayFilesAtTheLimit) {
    const std::string day = "20070801";
    // 3 MiB in the fourth field. A reader with a fixed line buffer would cut it and take the rest
    // for a new line with a wrong key; the length limit applies to the sort field, not to the
    // line.
    std::string long_line = "2007/08/01 10:00:00,h,b," + std::string(3 << 20, 'x') + "\r\n";
    WriteFile(g_server.dirs.tmp + day + "001.csv", kCsvHeader + Line(day, "a") + long_line);
    std::string result = g_server.dirs.result + "2_1." + day + "001.csv.result.csv";
    WriteFile(result, kCsvHeader + Line(day, "c"));
    MergeData data;
    ASSERT_EQ(Mergefile(&data, day, result), 0);
    EXPECT_EQ(ReadFile(g_server.dirs.tmp + day + "001.csv"), kCsvHeader + Line(day, "a") + long_line + Line(day, "c"));

    // A line that would make the file reach the limit starts the next file, with the header.
    g_worker_limits.day_file_max = kCsvHeader.size() + 2 * Line(day, "a").size() + 1;
    WriteFile(g_server.dirs.tmp + day + "001.csv", kCsvHeader + Line(day, "a") + Line(day, "c"));
    WriteFile(result, kCsvHeader + Line(day, "b"));
    ASSERT_EQ(Mergefile(&data, day, result), 0);
    EXPECT_EQ(Names(g_server.dirs.tmp), (std::vector<std::string>{day + "001.csv", day + "002.csv"}));
    EXPECT_EQ(ReadFile(g_server.dirs.tmp + day + "001.csv"), kCsvHeader + Line(day, "a") + Line(day, "b"));
    EXPECT_EQ(ReadFile(g_server.dirs.tmp + day + "002.csv"), kCsvHeader + Line(day, "c"));
}

TEST_F(WorkerTest, SortFieldsOfOneToThirtyBytes) {
    const std::string day = "20070801";
    // Refused are a third field of 31 bytes, an empty second field and a line without a third
    // field. The 30-byte field further down is the longest that passes.
    for (const std::string& bad : {"2007/08/01 10:00:00,h," + std::string(31, 'k') + ",t\r\n",
                                   std::string("2007/08/01 10:00:00,,k,t\r\n"), std::string("a,b\r\n")}) {
        EmptyFolder(g_server.dirs.tmp); // a failed merge leaves its outputs
        WriteFile(g_server.dirs.tmp + day + "001.csv", kCsvHeader + Line(day, "a"));
        std::string result = g_server.dirs.result + "2_1." + day + "001.csv.result.csv";
        WriteFile(result, kCsvHeader + bad);
        MergeData data;
        EXPECT_EQ(Mergefile(&data, day, result), -1) << bad;
        EXPECT_NE(EventLog().find("0x800003EB\t" + result), std::string::npos);
    }
    std::string ok = "2007/08/01 10:00:00,h," + std::string(30, 'k') + ",t\r\n";
    EmptyFolder(g_server.dirs.tmp);
    WriteFile(g_server.dirs.tmp + day + "001.csv", kCsvHeader + Line(day, "a"));
    std::string result = g_server.dirs.result + "2_1." + day + "001.csv.result.csv";
    WriteFile(result, kCsvHeader + ok);
    MergeData data;
    EXPECT_EQ(Mergefile(&data, day, result), 0);
}

TEST_F(WorkerTest, ABadSortFieldFailsTheMergeThread) {
    Log("h_sys_S_20070801001.csv", Line("20070801", "a"));
    Log("h_sys_S_20070801002.csv", "2007/08/01 10:00:00,h," + std::string(31, 'k') + ",t\r\n");
    Start();
    // The wait is on the entry state, because a merge that failed never returns to state 0 and
    // AllIdle would run into its timeout.
    ASSERT_TRUE(WaitFor([&] { return EntryState(merge_) == kStateFailed; }, kIdleMs));
    EXPECT_EQ(g_server.merge_state.load(), -1);
    EXPECT_NE(EventLog().find("0x800003EB\t"), std::string::npos);
    // Although the search itself did nothing wrong: SetWorkState sets the flag for either worker
    // that gives up while the request state is still 1.
    EXPECT_TRUE(g_server.search_failed.load());
}

TEST_F(WorkerTest, ResultNumbersWrapAfter999AndTheMergeFollows) {
    // The three logs get the result numbers 998, 999 and 1. A merge that simply counted on to 1000
    // would wait for a file that never comes.
    g_worker_limits.first_sequence = 998;
    Log("h_sys_S_20070801001.csv", Line("20070801", "c"));
    Log("h_sys_S_20070801002.csv", Line("20070801", "a"));
    Log("h_sys_S_20070801003.csv", Line("20070801", "b"));
    Start();
    ASSERT_TRUE(AllIdle());
    EXPECT_EQ(Send("20070801001.csv"),
              kCsvHeader + Line("20070801", "a") + Line("20070801", "b") + Line("20070801", "c"));
    EXPECT_EQ(NextSequence(999), 1);
    EXPECT_EQ(NextSequence(1), 2);
}

TEST(CheckFile, NamesThatAreNotSearched) {
    SearchSettings s;
    // In turn: too few parts, a letter O in the date, a wrong ending, a backslash, a quote, a
    // control character, seven digits, and a minus sign. The last has the right length of 11, so
    // only a check of every character finds it.
    for (const char* name :
         {"a_b.csv", "a_b_S_2007O801001.csv", "a_b_S_20070801001.txt", "a\\x_b_S_20070801001.csv",
          "a\"x_b_S_20070801001.csv", "a\x01x_b_S_20070801001.csv", "a_b_S_2007080.csv", "a_b_S_-2007080101.csv"}) {
        EXPECT_EQ(CheckFile(name, s), 1) << name;
    }
    EXPECT_EQ(CheckFile("a_b_S_20070801001.csv", s), 0);
    // The ending is compared without regard to case; just below, 128 bytes is the longest host
    // name that is still searched.
    EXPECT_EQ(CheckFile("a_b_S_20070801001.CSV", s), 0);
    EXPECT_EQ(CheckFile(std::string(128, 'h') + "_b_S_20070801001.csv", s), 0);
    EXPECT_EQ(CheckFile(std::string(129, 'h') + "_b_S_20070801001.csv", s), 1);
}

TEST(CheckFile, HostLogTypeAndDateFilters) {
    // Expected 0 means searched, 1 passed over. Value x matches in part (kind 2), y only as a
    // whole (kind 1), both without regard to case: "hostx1" and "Y" match, "z" does not. Logic 1
    // keeps the hosts that match, logic 2 those that do not.
    struct Row {
        int32_t logic;
        std::string host;
        int expected;
    } rows[] = {{1, "hostx1", 0}, {1, "Y", 0}, {1, "z", 1}, {2, "hostx1", 1}, {2, "Y", 1}, {2, "z", 0}};
    for (const Row& r : rows) {
        SearchSettings s;
        s.host_values = {"x", "y"};
        s.host_kinds = {2, 1};
        s.host_count = 2;
        s.host_logic = r.logic;
        EXPECT_EQ(CheckFile(r.host + "_sys_S_20070801001.csv", s), r.expected) << r.logic << " " << r.host;
    }
    SearchSettings s;
    s.logtype_values = {"Syslog"};
    s.logtype_count = 1;
    // Log types are compared without regard to case as well.
    EXPECT_EQ(CheckFile("h_sYSLOG_S_20070801001.csv", s), 0);
    EXPECT_EQ(CheckFile("h_iis_S_20070801001.csv", s), 1);
    s = SearchSettings{};
    // Both bounds belong to the range and concern the date alone: number 999 of the end date is
    // still searched.
    s.start_date = "20070801";
    s.end_date = "20070802";
    EXPECT_EQ(CheckFile("h_t_S_20070731001.csv", s), 1);
    EXPECT_EQ(CheckFile("h_t_S_20070801001.csv", s), 0);
    EXPECT_EQ(CheckFile("h_t_S_20070802999.csv", s), 0);
    EXPECT_EQ(CheckFile("h_t_S_20070803001.csv", s), 1);
}

// A value of a match kind other than exact (1) or partial (2) takes no part, wherever it stands: in
// the last place it must not let through a host that no other value matched.
TEST(CheckFile, HostValuesOfOtherKindsDecideNothing) {
    struct Row {
        std::vector<int32_t> kinds;
        int32_t logic;
        std::string host;
        int expected;
    } rows[] = {
        {{1, 0}, 1, "other", 1}, {{1, 3}, 1, "other", 1}, {{1, 0}, 1, "X", 0}, {{0, 1}, 1, "other", 1},
        {{0, 1}, 1, "y", 0},     {{0, 0}, 1, "x", 1},     {{1, 0}, 2, "x", 1}, {{1, 0}, 2, "y", 0},
        {{1, 0}, 2, "other", 0}, {{0, 2}, 2, "hy", 1},
    };
    // The values are x and y throughout. With kinds 1 and 0 under logic 2, host "y" is searched,
    // since its only equal value takes no part. With kinds 0 and 0 under logic 1 nothing can
    // match, so even "x" is passed over.
    for (const Row& r : rows) {
        SearchSettings s;
        s.host_values = {"x", "y"};
        s.host_kinds = r.kinds;
        s.host_count = 2;
        s.host_logic = r.logic;
        EXPECT_EQ(CheckFile(r.host + "_sys_S_20070801001.csv", s), r.expected)
            << r.kinds[0] << "," << r.kinds[1] << " logic " << r.logic << " " << r.host;
    }
}

TEST(SortOrder, ByDateAndSequenceThenName) {
    std::vector<std::string> names = {"b_t_S_20070802001.csv", "a_t_S_20070802001.csv", "z_t_S_20070801002.csv",
                                      "z_t_S_20070801001.csv", "short.csv"};
    // The date and number decide before the host: z of August 1 comes ahead of a of August 2, and
    // the host orders only equal stamps. A name too short to hold a stamp goes first.
    std::sort(names.begin(), names.end(), compare);
    EXPECT_EQ(names, (std::vector<std::string>{"short.csv", "z_t_S_20070801001.csv", "z_t_S_20070801002.csv",
                                               "a_t_S_20070802001.csv", "b_t_S_20070802001.csv"}));
}

TEST_F(WorkerTest, CancelKillsTheChildAndMovesTheCurrentDay) {
    WithExpression();
    // Only the second day is held up, so the first is merged into tmp/ while the command for the
    // second still runs.
    Stub("20070802 sleep 20000\n");
    Log("h_sys_S_20070801001.csv", Line("20070801", "a"));
    Log("h_sys_S_20070802001.csv", Line("20070802", "b"));
    Start();
    pid_t child = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            // A child alone could belong to day 1. Together with the merged day-1 file and two
            // copies in head/ it must be the slow one of day 2.
            child = Child(search_);
            return child > 0 && FileExists(g_server.dirs.tmp + "20070801001.csv") &&
                   Names(g_server.dirs.head).size() == 2;
        },
        kIdleMs));
    // Changed before the signal: the search thread may notice the dead child at once, and with
    // request state 1 still in place SetWorkState would mark the search as failed.
    g_server.request_state = 2;
    TermSelcmd();
    auto killed = std::chrono::steady_clock::now();
    // Gone: no longer running (a zombie until the search thread reaps it, which follows at once).
    while (!Gone(child) && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Killed, not left to its twenty seconds (the bound leaves room for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5));
    // A zombie still answers signal 0, so this passes only once the search thread has both reaped
    // the child and cleared its record.
    ASSERT_TRUE(WaitFor([&] { return Child(search_) == 0 && kill(child, 0) != 0; }, kIdleMs));
    ASSERT_TRUE(AllIdle());
    EXPECT_TRUE(Names(g_server.dirs.result).empty());
    EXPECT_TRUE(Names(g_server.dirs.head).empty());
    // What was merged before the cancel is still delivered; the interrupted day leaves no file.
    EXPECT_EQ(Names(g_server.dirs.send), std::vector<std::string>{"20070801001.csv"});
    EXPECT_EQ(EventLog(), "");
    EXPECT_FALSE(g_server.search_failed.load());
}

TEST_F(WorkerTest, CancelsAtRandomMomentsSignalOnlyTheChild) {
    WithExpression();
    Stub("* sleep 3\n");
    for (int i = 1; i <= 3; ++i)
        Log("h_sys_S_2007080100" + std::to_string(i) + ".csv", Line("20070801", "a"));
    // A process that must outlive every cancel: a stale child record would be its pid sooner or
    // later only by chance, but any signal sent astray would reach nothing the test can see else.
    pid_t sentinel = -1;
    char sleep_arg0[] = "sleep";
    char sleep_arg1[] = "600";
    char* argv[] = {sleep_arg0, sleep_arg1, nullptr};
    ASSERT_EQ(posix_spawnp(&sentinel, "sleep", nullptr, nullptr, argv, environ), 0);
    // A fixed seed gives the same pauses in each run. They reach 8 ms, while three commands of 3
    // ms take at least 9 ms, so cancels fall before, during and between commands.
    std::mt19937 random(20071215);
    std::uniform_int_distribution<int> pause(0, 8000);
    for (int round = 0; round < 200; ++round) {
        // No merge runs in this case, so nothing else would take the results of the previous round
        // away.
        EmptyFolder(g_server.dirs.result);
        EmptyFolder(g_server.dirs.head);
        Start(false);
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        g_server.request_state = 2;
        TermSelcmd();
        ASSERT_TRUE(WaitFor([&] { return Idle(search_, g_server.search_state); }, kIdleMs)) << round;
        ASSERT_EQ(Child(search_), 0);
    }
    // With WNOHANG, 0 means the child exists and has not changed state; a killed one would give
    // its pid.
    EXPECT_EQ(waitpid(sentinel, nullptr, WNOHANG), 0) << "the sentinel was signalled";
    kill(sentinel, SIGKILL);
    waitpid(sentinel, nullptr, 0);
    // WaitForWork resets the event but leaves the entry state alone. Still 4 after all rounds, it
    // shows that the thread neither ended nor failed.
    EXPECT_EQ(EntryState(search_), kStateStartRequested);
}

TEST_F(WorkerTest, TheEndSequenceKillsAndReapsARunningChild) {
    WithExpression();
    Stub("* sleep 20000\n");
    Log("h_sys_S_20070801001.csv", Line("20070801", "a"));
    Start(false);
    pid_t child = 0;
    ASSERT_TRUE(WaitFor([&] { return (child = Child(search_)) > 0; }, kIdleMs));
    KillSearchChild();
    // Can be read at once, without a wait: KillSearchChild reaps the child and clears the record
    // in one locked stretch.
    EXPECT_EQ(Child(search_), 0);
    EXPECT_NE(kill(child, 0), 0) << "reaped, so not even a zombie is left";
}

TEST_F(WorkerTest, AFailingCommandEndsTheSearchThread) {
    WithExpression();
    Stub("* fail 1 boom\n");
    Log("h_sys_S_20070801001.csv", Line("20070801", "a"));
    Start();
    ASSERT_TRUE(WaitFor([&] { return EntryState(search_) == kStateFailed; }, kIdleMs));
    EXPECT_EQ(g_server.search_state.load(), -1);
    EXPECT_NE(EventLog().find("0x800003EA\tretrieval"), std::string::npos) << EventLog();
    EXPECT_TRUE(g_server.search_failed.load());
    ALclosetrace(g_server.trace);
    // Cleared because TearDown closes g_server.trace too.
    g_server.trace = nullptr;
    EXPECT_NE(machine_.TraceBytes("qvezrretrieval").find("boom"), std::string::npos);
}

// The search command finds its folder first on its PATH, and the server's own environment stays
// as it was: other threads start children while the search runs.
TEST_F(WorkerTest, TheSearchCommandGetsItsOwnEnvironment) {
    const char* before = getenv("PATH");
    // Copied, since the pointer from getenv need not stay valid if the environment is changed.
    std::string own = before != nullptr ? before : "";
    WithExpression();
    Stub("* copy\n");
    Log("h_sys_S_20070801001.csv", Line("20070801", "a"));
    Start();
    ASSERT_TRUE(AllIdle());
    EXPECT_EQ(ReadFile(root_.Path("morvsel_stub.path")),
              g_server.bin + "/morvSelect.dll" + (own.empty() ? "" : ":" + own));
    const char* after = getenv("PATH");
    EXPECT_EQ(after != nullptr ? std::string(after) : "", own);
    // Every other variable reaches the child unchanged, PATH once.
    Setenv();
    size_t vars = 0, paths = 0;
    for (char* const* e = SelectEnvironment(); *e != nullptr; ++e) {
        ++vars;
        paths += strncmp(*e, "PATH=", 5) == 0;
    }
    size_t own_vars = 0;
    for (char** e = environ; *e != nullptr; ++e)
        own_vars += strncmp(*e, "PATH=", 5) != 0;
    EXPECT_EQ(paths, 1u);
    // The one more is PATH, which own_vars leaves out; the sum therefore holds whether or not the
    // server had a PATH itself.
    EXPECT_EQ(vars, own_vars + 1);
}

// The installed environment template with the real search command: every result file begins with
// the label line, which the merge takes as the header; so each hit arrives once, the header once.
TEST_F(WorkerTest, RealSearchCommandHitsOnceAndTheHeaderOnce) {
    ASSERT_TRUE(InstallSearchCommand(g_server.bin + "/morvSelect.dll"));
    WriteFile(g_server.var + "/etc/ezrselect.cfg",
              ReadFile(std::string(QV_SOURCE_DIR) + "/ezrsv/var/etc/ezrselect.cfg"));
    ASSERT_EQ(selectcfg(), 0);
    g_search.query_path = g_server.dirs.cfg + kQueryFileName;
    // The expression hits keys that contain x: x1, x2, x3 and x9 are found, a and b are not.
    WriteFile(g_search.query_path, "1 $Key = \"x\"");
    // The first line of every log is a hit: taken for a label line it would be lost.
    Log("h1_sys_S_20070801001.csv", Line("20070801", "x1") + Line("20070801", "a") + Line("20070801", "x3"));
    Log("h2_sys_S_20070801002.csv", Line("20070801", "x2"));
    Log("h1_sys_S_20070802001.csv", Line("20070802", "x9") + Line("20070802", "b"));
    Start();
    ASSERT_TRUE(AllIdle());
    EXPECT_FALSE(g_server.search_failed.load()) << EventLog();
    EXPECT_EQ(Names(g_server.dirs.send), (std::vector<std::string>{"20070801001.csv", "20070802001.csv"}));
    EXPECT_EQ(Send("20070801001.csv"),
              kCsvHeader + Line("20070801", "x1") + Line("20070801", "x2") + Line("20070801", "x3"));
    EXPECT_EQ(Send("20070802001.csv"), kCsvHeader + Line("20070802", "x9"));
}

TEST_F(WorkerTest, FlowControlHoldsTheSearchWhileSendIsOverTenGiB) {
    WithExpression();
    std::string big = g_server.dirs.send + "big";
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One byte over send_max, which SetUp leaves at its default; only the pause between looks is
    // shortened, to 100 ms.
    ASSERT_EQ(ftruncate(fd, 10737418240LL + 1), 0); // sparse: no disk used
    close(fd);
    Log("h_sys_S_20070801001.csv", Line("20070801", "a"));
    Start(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(Names(g_server.dirs.result).empty());
    // A search held back counts as working, so its state stays 1 for the whole wait. The 500 ms
    // above allow for about five looks at send/.
    EXPECT_EQ(g_server.search_state.load(), 1);
    EXPECT_EQ(ReadFile(root_.Path("morvsel_stub.log")), "") << "no search command started";
    unlink(big.c_str());
    // It goes on at the next look at send/ (every 100 ms here); the bound only allows for a
    // loaded machine.
    auto removed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(root_.Path("morvsel_stub.log")) != ""; }, kIdleMs));
    EXPECT_LT(std::chrono::steady_clock::now() - removed, std::chrono::milliseconds(5000));
    ASSERT_TRUE(WaitFor([&] { return Idle(search_, g_server.search_state); }, kIdleMs));
    // The result stays because no merge was woken to take it.
    EXPECT_EQ(Names(g_server.dirs.result).size(), 1u);

    // A cancel ends the wait too.
    fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(ftruncate(fd, 10737418240LL + 1), 0);
    close(fd);
    Start(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // No command is running, so there is nothing to signal: the waiting search has to notice the
    // changed request state by itself.
    g_server.request_state = 2;
    auto cancelled = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return Idle(search_, g_server.search_state); }, kIdleMs));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(5000));
    EXPECT_FALSE(g_server.search_failed.load());
}

TEST(GetLine, DropsTheHeaderAndStopsAfterTheEndBound) {
    qv::testing::TempDir dir;
    std::string path = dir.Path("day.csv");
    WriteFile(path, "\"Date\"\r\n2007/08/01 10:00:00,a\r\n,empty first\r\n2007/08/01 11:00:00,b\r\n"
                    "2007/08/01 11:00:01,c\r\n2007/08/01 09:00:00,d\r\n");
    // Opened as binary so that the CRLF line ends reach the comparison unchanged.
    FILE* f = fopen(path.c_str(), "rb");
    std::string line;
    std::vector<std::string> lines;
    while (GetLine(f, "2007/08/01 11:00:00", &line))
        lines.push_back(line);
    // The line at 11:00:00 equals the bound and is still given; the one a second later ends the
    // reading. A line with an empty first field passes, as it has no time beyond the bound.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"2007/08/01 10:00:00,a\r\n", ",empty first\r\n", "2007/08/01 11:00:00,b\r\n"}));
    // The d line at 09:00:00 would lie within the bound, but it stands after c: once a line has
    // gone past the bound, later ones are not given either.
    EXPECT_FALSE(GetLine(f, "2007/08/01 11:00:00", &line)) << "at the end of the file";
    rewind(f);
    lines.clear();
    // An empty bound means no end. After the rewind the header is dropped again, so five of the
    // six lines come back, d included.
    while (GetLine(f, "", &line))
        lines.push_back(line);
    EXPECT_EQ(lines.size(), 5u);
    fclose(f);
}

} // namespace
