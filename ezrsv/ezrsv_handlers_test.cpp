// The retrieval server answering whole console sessions: connect with the rights check, item
// definitions, folder lists, search start, result fetches and cancel, driven by the test client
// against a scratch host tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "al_apkind.h"
#include "ar_bigendian.h"
#include "ezrsv_record.h"
#include "library_path.h"
#include "sc_file.h"
#include "search_request.h"
#include "server_harness.h"

namespace {

using namespace qv::ezrsv::testing;
using qv::testing::ReadFile;

// Limits in milliseconds for a started server to set up its work directory, for one whole answer,
// and for the process to end. They bound failures only: a test that reaches one fails, so they can
// be generous without changing what is checked.
constexpr int kStartMs = 10000;
constexpr int kHandlerAnswerMs = 60000;
constexpr int kExitMs = 10000;
// The six columns match the fields of the logs the tests write. Its bytes count in the result size
// a fetch reports, but it is not counted or sent as a result line, which FetchArithmetic relies
// on.
const std::string kHeader = "\"Date\",\"Host\",\"Key\",\"User\",\"Msg\",\"Extra\"\r\n";
// With the two rules that SetUp registers beyond these lines (MyLog and Custom), the server sends
// 30 + 2 = 32 item entries, split 20 and 12 over two records.
constexpr int kItemLines = 30;
constexpr int kLogTypeLine = 5;
// Must stay equal to the number in every Cond{4, "User", ...} below: the searches give both the
// number 4 and the name, and ItemFile writes the name "User" on this line.
constexpr int kUserLine = 4;

// How long a fetch loop waits for a search to finish (a loaded machine runs it slowly).
std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(60);
}

// The parent folder is made first, so a test can write into a folder that does not exist yet. The
// path needs a slash: without one rfind gives npos and the whole path would be made as a folder.
// chmod comes after the write so that the umask cannot change the mode; RolesFileWritableByOthers
// depends on the exact bits.
void Write(const std::string& path, const std::string& content, mode_t mode = 0600) {
    SCmkdir(path.substr(0, path.rfind('/')).c_str());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    chmod(path.c_str(), mode);
}

// A result code of 0 is a valid value, so an absent item gives -999 instead. Tests use this to
// check that an item was left out, as the OS type is in a refused connect.
int32_t IntItem(APRLIST* list, uint16_t tag, int32_t missing = -999) {
    const void* p = ALgetextlist(list, tag);
    int32_t v = missing;
    if (p != nullptr)
        memcpy(&v, p, sizeof v);
    // The value is copied out of the record with memcpy because an item need not be aligned for an
    // int32_t.
    return v;
}

// Every item of the tag in the answer, in order.
std::vector<std::string> Texts(APRLIST* list, uint16_t tag) {
    std::vector<std::string> texts;
    // The items are read as NUL-terminated text, so a tag holding binary numbers belongs to
    // IntItem and not here. An empty text is kept as an empty element, which keeps the indexes the
    // tests use in step with the entries.
    APRLISTITER it{};
    ALallgetextlist_init(list, tag, &it);
    while (const char* p = static_cast<const char*>(ALallsearchextlist(list, tag, &it)))
        texts.emplace_back(p);
    return texts;
}

// An answer is a linked list with one node per record received, so its length shows how the server
// split the answer. A null list counts 0.
int Records(APRLIST* list) {
    int n = 0;
    for (APRLIST* node = list; node != nullptr; node = node->next)
        ++n;
    return n;
}

// One answer, freed when it goes.
struct Answer {
    APRLIST* list = nullptr;
    int rc = kClosed;
    // Copying an Answer would copy the pointer and free the list twice, so the helpers hand
    // answers out in a unique_ptr and callers keep that alive while they read texts from the list.
    ~Answer() { ALdelaprlist(list); }
    // The kind is the 16-bit number at byte 4 of the first record. Without an answer it is 0, so a
    // closed connection shows as a failed comparison instead of a read through null.
    uint16_t Kind() const { return list != nullptr ? qv::ezr::LoadHost16(list->record + 4) : 0; }
    int32_t Int(uint16_t tag, int32_t missing = -999) const { return IntItem(list, tag, missing); }
};

// The item definition file: lines of 21 fields, the log-type line 5th, its template after it.
// With `wide` the texts of fields 2, 8, 13 and 16 are that long.
std::string ItemFile(int lines = kItemLines, size_t wide = 0) {
    std::string file;
    for (int i = 1; i <= lines; ++i) {
        // For i = 5 without wide the line is
        // 5,Name5,1,2,0,3,0,Exp5,9,0,1,50,EName5,1,0,F,7,18,19,20,LogType. A file of fewer than
        // five lines therefore has no log-type line, and one of exactly five has no template after
        // it.
        std::string n = std::to_string(i);
        std::string w = wide > 0 ? std::string(wide, 'w') : "";
        std::string last = i == kLogTypeLine ? "LogType" : "Var" + n;
        std::string name = i == kUserLine ? "User" : "Name" + n; // the item the searches name
        file += n + "," + name + w + ",1,2,0,3,0,Exp" + n + w + ",9,0,1,50,EName" + n + w + ",1,0,F" + w +
                ",7,18,19,20," + last + "\n";
    }
    return file;
}

class SessionTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        // The settings, rules and roles are in place before a test starts a server. A test that
        // wants other settings writes the file again before Start or Connected; SetUp itself
        // starts nothing.
        install_ = root_.Path("install/qvezr");
        normalized_ = root_.Path("normalized");
        SCmkdir(normalized_.c_str());
        // The rights check goes through the access-control stand-in that outside-lib holds.
        UseLibrary("outside-lib");
        // Only alice holds both roles that a connect needs. bob and carol have one each, so that
        // either role missing can be shown to refuse the connect.
        Roles("# roles\nalice qvsvcntl_secadmin,qvopmgr\nbob qvsvcntl_secadmin\ncarol qvopmgr\n");
        Write(install_ + "/data/etc/qvezrconf.ini", "[Directory]\nNormalizeDir=" + normalized_ + "\n");
        // MyLog and Custom become item entries of their own. IIS adds no entry, and other.bin
        // lacks the name prefix; the total of 32 in FullSession would change if either were
        // counted.
        for (const char* rule : {"qvezrrule_IIS.bin", "qvezrrule_MyLog.bin", "qvezrrule_Custom.bin", "other.bin"})
            Write(install_ + "/data/rule/" + rule, "");
        Write(install_ + "/var/etc/qvezritem.csv", ItemFile());
        Write(install_ + "/var/etc/csv.head", kHeader);
        Write(install_ + "/var/etc/ezrselect.cfg",
              ReadFile(std::string(QV_SOURCE_DIR) + "/ezrsv/var/etc/ezrselect.cfg"));
        InstallStub();
    }
    void TearDown() override {
        // A server the test did not see end (0: still a running child of ours).
        for (pid_t pid : started_) {
            int status = 0;
            // A pid that a test has already waited for gives -1 here and is left alone, so a
            // number the system has since given to another process is not killed. The second
            // waitpid blocks until the killed child is reaped.
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    }

    // The folder of the build tree the server finds its access-control library in.
    void UseLibrary(const std::string& folder) {
        qv::platform::SetLibrarySearchFolders({std::string(QV_BUILD_DIR) + "/" + folder});
    }
    // The mode is part of the test data: written 0602, so that other users may change it, the same
    // kind of file makes the rights check fail instead of granting.
    void Roles(const std::string& content, mode_t mode = 0600) { Write(root_.Path("qvfwsecapi/roles"), content, mode); }
    // Despite its ending this is a folder; the command the server runs is the file morvSelect
    // within it. The stub and the real command go to the same place, so installing one after the
    // other replaces it.
    std::string SelectFolder() const { return install_ + "/bin/morvSelect.dll"; }
    void InstallStub() {
        std::string target = SelectFolder() + "/morvSelect";
        SCmkdir(SelectFolder().c_str());
        ASSERT_GE(SCfilecopy((std::string(QV_BUILD_DIR) + "/test-bin/morvsel_stub").c_str(), target.c_str()), 0);
        // The copy needs the execute bits before the server can start it.
        // AnAbandonedSearchEndsWithResultTwo takes them away again to make the command fail to
        // start in the middle of a search.
        chmod(target.c_str(), 0755);
    }
    void InstallRealCommand() { ASSERT_TRUE(InstallSearchCommand(SelectFolder())); }
    // A control line names what it applies to, then the action: "* sleep 30000" holds up every
    // call, "20070802 sleep 2500" only the log of that day, "* fail 1 boom" makes the call fail
    // with a text. The file stays until it is written again, also for a second server in the same
    // test.
    void Stub(const std::string& control) { Write(root_.Path("morvsel_stub"), control); }
    void Log(const std::string& name, const std::string& lines) { Write(normalized_ + "/" + name, lines); }

    // The pid is noted before the wait, so TearDown ends the server even when it never gets ready.
    // The head file in the work directory is taken as the sign that it is. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    RetrievalMachine::Started Start() {
        auto s = machine_.StartDirect("/opt/any/qvezrretrieval");
        EXPECT_GT(s.pid, 0);
        started_.push_back(s.pid);
        EXPECT_TRUE(WaitFor([&] { return Exists(machine_.WorkDir(s.pid) + "/head"); }, kStartMs));
        return s;
    }
    static void Send(AprClient& client, const APRDATA& record) { ASSERT_TRUE(client.Send(record)); }
    // The records of an answer are collected into one list, however many there are. When none
    // arrives, rc tells why and the accessors give their missing values, so the calling test fails
    // on its own checks.
    static std::unique_ptr<Answer> Receive(AprClient& client) {
        auto a = std::make_unique<Answer>();
        a->rc = client.ReceiveAnswer(&a->list, kHandlerAnswerMs);
        return a;
    }
    static std::unique_ptr<Answer> Ask(AprClient& client, const APRDATA& record) {
        Send(client, record);
        return Receive(client);
    }
    static std::unique_ptr<Answer> Connect(AprClient& client, const char* user) {
        auto r = AprClient::Request(AP_KIND_ANCONREQ);
        // A null user leaves the item out altogether, while an empty one is sent as an item of one
        // NUL byte. The server answers the two differently: AP_RESULT_FAILED for the first,
        // AP_RESULT_NORIGHTS for the second.
        if (user != nullptr)
            ALsetextdata(r.get(), AP_TAG_USERNAME, user, static_cast<uint32_t>(strlen(user) + 1));
        return Ask(client, *r);
    }
    // A started server with a connected user.
    RetrievalMachine::Started Connected(const char* user = "alice") {
        auto s = Start();
        auto a = Connect(*s.client, user);
        EXPECT_EQ(a->Int(AP_TAG_RESULT), AP_RESULT_OK);
        return s;
    }
    // An empty path is still an item, of one byte, and asks for the reachable folders themselves.
    // A null path sends no item, which asgetdir treats as an error that ends the server without an
    // answer, so Ask would then receive nothing.
    static std::unique_ptr<Answer> GetDir(AprClient& client, const char* path) {
        auto r = AprClient::Request(AP_KIND_SEDRGETREQ);
        if (path != nullptr)
            ALsetextdata(r.get(), AP_TAG_DIRNAME, path, static_cast<uint32_t>(strlen(path) + 1));
        return Ask(client, *r);
    }
    // A request may take several records but gets a single answer, so they are sent in full before
    // anything is read. The result 0 means only that the search was started; how it ends shows in
    // the fetches after it.
    static int32_t Search(AprClient& client, const SearchRequest& request) {
        for (const auto& record : SearchRecords(request))
            EXPECT_TRUE(client.Send(*record));
        auto a = Receive(client);
        EXPECT_EQ(a->Kind(), AP_KIND_SESTRRSP);
        return a->Int(AP_TAG_RESULT);
    }
    // A search for the user "u" over every date.
    static int32_t SearchUser(AprClient& client) {
        return Search(client, SearchRequest({Cond{4, "User", 2, 1, {{1, "u", ""}}}}).From("").To(""));
    }
    struct Fetched {
        // The -1 values last until an answer is read; after that a missing item shows as -999. A
        // fetch that was answered without an item can so be told from one that never ran.
        int32_t result = -1, size = -1, more = -1;
        std::string text; // what the relay writes into the console's file
        int lines = 0;
        int records = 0;
    };
    static Fetched Fetch(AprClient& client, int32_t lines) {
        auto r = AprClient::Request(AP_KIND_SERESREQ);
        ALsetextdata(r.get(), AP_TAG_LINECOUNT, &lines, sizeof lines);
        auto a = Ask(client, *r);
        Fetched f;
        EXPECT_EQ(a->Kind(), AP_KIND_SERESRSP);
        f.result = a->Int(AP_TAG_RESULT);
        f.size = a->Int(AP_TAG_RESULTSIZE);
        f.more = a->Int(AP_TAG_MORERESULTS);
        f.records = Records(a->list);
        for (const std::string& piece : Texts(a->list, AP_TAG_RESULTTEXT)) {
            f.text += piece;
            // The server sends the line feed that ends a line as an item of its own. Counting the
            // items that are exactly a line feed therefore counts whole lines, and the fields and
            // separators before it do not matter.
            f.lines += piece == "\n";
        }
        return f;
    }
    static int32_t Cancel(AprClient& client) {
        auto a = Ask(client, *AprClient::Request(AP_KIND_SESUSREQ));
        EXPECT_EQ(a->Kind(), AP_KIND_SESUSRSP);
        return a->Int(AP_TAG_RESULT);
    }
    // ANSTPREQ: its result code.
    static int32_t Stop(AprClient& client) {
        auto a = Ask(client, *AprClient::Request(AP_KIND_ANSTPREQ));
        EXPECT_EQ(a->Kind(), AP_KIND_ANSTPRSP);
        return a->Int(AP_TAG_RESULT);
    }
    // The folder that fetches read from, with its trailing slash so that a file name can be
    // appended. It shares its name with the Send that takes a client; the argument types keep them
    // apart.
    std::string Send(pid_t pid) const { return machine_.WorkDir(pid) + "/send/"; }
    std::string EventLog() const { return machine_.EventLog(); }

    // Built from root_, a member of the base class, which exists before any member here and
    // outlives them.
    RetrievalMachine machine_{root_};
    std::string install_, normalized_;
    std::vector<pid_t> started_;
};

// A console line: every field followed by 0x1E, then a line feed.
std::string Console(std::initializer_list<const char*> fields) {
    // Console({"a", "", "b"}) gives a, 0x1E, 0x1E, b, 0x1E and a line feed: an empty field still
    // has its separator, and so does the last field. A dropped empty column therefore shows as a
    // difference.
    std::string line;
    for (const char* f : fields)
        line.append(f).push_back('\x1e');
    return line + "\n";
}

TEST_F(SessionTest, FullSession) {
    InstallRealCommand();
    // The logs are built so that each rule of the search shows. The user adm is filtered out and 3
    // August lies past the end date. Within a day the lines come in the order of the third column,
    // a2, b, c, although their times are 10:00:02, 09:00:00 and 10:00:00. The quoted "q,q" must
    // arrive as one field without its quotes.
    Log("h1_syslog_S_20070801001.csv", "2007/08/01 10:00:01,h1,a,adm,m1,x\r\n"
                                       "2007/08/01 10:00:02,h1,a2,root,,x\r\n"
                                       "2007/08/01 10:00:00,h1,c,root,m3,\r\n");
    Log("h2_syslog_S_20070801002.csv", "2007/08/01 09:00:00,h2,b,root,\"q,q\",y\r\n");
    Log("h1_syslog_S_20070802001.csv", "2007/08/02 10:00:00,h1,z,root,m,\r\n");
    Log("h1_syslog_S_20070803001.csv", "2007/08/03 10:00:00,h1,a,root,m,\r\n");
    // The console's way in: the shared-server listener on loopback starts the server.
    Listener listener(root_.Path("qvshrsv.log"));
    ASSERT_NE(listener.port(), 0);
    auto client = listener.Connect();
    ASSERT_EQ(client->Start("qvezrretrieval"), 0);
    // The listener starts this server, not Start, so its pid is not in started_ and TearDown does
    // not look after it. The exit is awaited through the listener at the end of the test.
    pid_t pid = listener.StartedPid(1, kStartMs);
    ASSERT_GT(pid, 0);
    AprClient& c = *client;

    auto connect = Connect(c, "alice");
    EXPECT_EQ(connect->Int(AP_TAG_RESULT), AP_RESULT_OK);
    EXPECT_EQ(connect->Int(AP_TAG_PID), pid);
    // The missing value is set to 0 here, so that an absent OS type fails this check just as a
    // zero one does.
    EXPECT_NE(connect->Int(AP_TAG_OSTYPE, 0), 0);

    auto items = Ask(c, *AprClient::Request(AP_KIND_ANFILREQ));
    // This must stop the test on failure: entries below has room for two records and is filled
    // without a check of its own.
    ASSERT_EQ(Records(items->list), 2);
    int entries[2] = {};
    int at = 0;
    for (APRLIST* node = items->list; node != nullptr; node = node->next) {
        // A list of one node that borrows the record confines the lookups to it; on the whole list
        // the item of the first record would be found each time. It sits on the stack and must not
        // be passed to ALdelaprlist, since the answer still owns the record. The call with a null
        // iterator only counts the items.
        APRLIST one{nullptr, node->size, node->record};
        entries[at++] = ALallgetextlist_init(&one, 0x6202, nullptr);
        EXPECT_EQ(IntItem(&one, AP_TAG_ITEMCOUNT), 32);
        EXPECT_EQ(IntItem(&one, AP_TAG_RESULT), 0);
    }
    EXPECT_EQ(entries[0], 20);
    EXPECT_EQ(entries[1], 12);
    std::vector<std::string> choices = Texts(items->list, 0x6213);
    ASSERT_EQ(choices.size(), 32u);
    EXPECT_EQ(choices[kLogTypeLine - 1], "26");
    std::vector<std::string> names = Texts(items->list, 0x8203);
    EXPECT_EQ(std::count(names.begin(), names.end(), "MyLog"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Custom"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "IIS"), 0);
    std::vector<std::string> numbers = Texts(items->list, 0x6202);
    EXPECT_EQ(numbers[30], "31");
    EXPECT_EQ(numbers[31], "32");

    auto roots = GetDir(c, "");
    EXPECT_EQ(roots->Int(AP_TAG_RESULT), 0);
    EXPECT_EQ(Texts(roots->list, AP_TAG_DIRNAME), std::vector<std::string>{ResolvedPath(normalized_)});
    std::string scratch = normalized_ + "/scratch";
    // One entry of each sort the listing has to tell apart: a real folder, a hidden one, a plain
    // file and a link to nothing. asgetdir looks at the link itself and not at its target, so the
    // dangling one is skipped as no folder and does not turn the answer into an error.
    SCmkdir((scratch + "/a").c_str());
    SCmkdir((scratch + "/.hidden").c_str());
    Write(scratch + "/file", "");
    ASSERT_EQ(symlink((scratch + "/gone").c_str(), (scratch + "/dangling").c_str()), 0);
    auto listed = GetDir(c, scratch.c_str());
    EXPECT_EQ(listed->Int(AP_TAG_RESULT), 0);
    EXPECT_EQ(listed->Int(AP_TAG_DIRCOUNT), 1);
    EXPECT_EQ(Texts(listed->list, AP_TAG_DIRNAME), std::vector<std::string>{"a"});

    Cond user{4, "User", 2, 1, {{1, "root", ""}}};
    ASSERT_EQ(Search(c, SearchRequest({user}).From("20070801000000").To("20070802235959")), 0);
    std::string text;
    Fetched f;
    // The search runs while the console fetches, so a fetch may bring no line and still say that
    // more follows; only more == 0 ends the loop. The texts are joined because the days may arrive
    // over several fetches. If the deadline passes, more is still 1 and the check after the loop
    // fails.
    for (auto end = Deadline(); std::chrono::steady_clock::now() < end;) {
        f = Fetch(c, 100);
        ASSERT_EQ(f.result, 0);
        text += f.text;
        if (f.more == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(f.more, 0);
    EXPECT_EQ(text, Console({"2007/08/01 10:00:02", "h1", "a2", "root", "", "x"}) +
                        Console({"2007/08/01 09:00:00", "h2", "b", "root", "q,q", "y"}) +
                        Console({"2007/08/01 10:00:00", "h1", "c", "root", "m3", ""}) +
                        Console({"2007/08/02 10:00:00", "h1", "z", "root", "m", ""}));
    // The search is over by now, so the stop has no worker to wait for and gives 0. The exit code
    // is 0 too, and the work directory is gone with the process.
    EXPECT_EQ(Stop(c), 0);
    EXPECT_EQ(listener.ExitStatus(pid, kExitMs), 0);
    EXPECT_FALSE(Exists(machine_.WorkDir(pid)));
}

// Checks how a result file is handed out in portions, once while a search is running and once when
// it is over. The test places the file in send/ itself, so the line counts do not depend on the
// timing of the workers.
TEST_F(SessionTest, FetchArithmetic) {
    std::string day;
    for (int i = 0; i < 250; ++i)
        day += "2007/08/01 10:00:00,h," + std::to_string(1000 + i) + ",u,m,x\r\n";
    for (bool merging : {true, false}) {
        // The logs of the first turn must go. Its sleep order for the stub is still in place in
        // the second turn, so a log left behind would keep that search running when it has to be
        // over.
        SCrmdir(normalized_.c_str(), 0);
        if (merging) {
            Stub("* sleep 30000\n");
            Log("h_t_S_20070801001.csv", "2007/08/01 10:00:00,h,k,u,m,x\r\n");
        }
        auto s = Connected();
        AprClient& c = *s.client;
        ASSERT_EQ(SearchUser(c), 0);
        if (merging) {
            // Nothing is in send/ yet, so the answer is a single record that carries no text: size
            // 0, and more 1 because the search has not ended.
            Fetched status = Fetch(c, 100);
            EXPECT_EQ(status.records, 1);
            EXPECT_EQ(status.more, 1) << "the search is running";
            EXPECT_EQ(status.size, 0);
        } else {
            ASSERT_TRUE(WaitFor([&] { return Fetch(c, 100).more == 0; }, kHandlerAnswerMs)) << "the search is over";
        }
        std::string file = Send(s.pid) + "20070801001.csv";
        Write(file, kHeader + day);
        // 250 lines asked for by 100 give 100, 100 and 50. The size is that of the whole file,
        // header included, and the same in all three answers. After the last portion more depends
        // on the search: 1 while it could still add a day, 0 when it is over.
        for (int expected : {100, 100, 50}) {
            Fetched f = Fetch(c, 100);
            EXPECT_EQ(f.result, 0);
            EXPECT_EQ(f.lines, expected);
            EXPECT_EQ(f.size, static_cast<int32_t>(kHeader.size() + day.size()));
            EXPECT_EQ(f.more, expected == 50 && !merging ? 0 : 1) << expected << " merging " << merging;
        }
        EXPECT_FALSE(Exists(file));
        if (merging) {
            // After a cancel a file placed in send/ must not be handed out. The test writes it
            // again to show that the closing answer has no lines and leaves it there, then removes
            // it so that the later fetches do not meet it.
            EXPECT_EQ(Cancel(c), 0);
            Write(file, kHeader + day);
            Fetched closing = Fetch(c, 100);
            EXPECT_EQ(closing.result, 0);
            EXPECT_EQ(closing.more, 0);
            EXPECT_EQ(closing.lines, 0);
            EXPECT_TRUE(Exists(file)) << "a closing answer reads nothing";
            unlink(file.c_str());
            ASSERT_TRUE(WaitFor([&] { return Fetch(c, 100).more == 0; }, kHandlerAnswerMs));
        }
        EXPECT_EQ(Stop(c), 0);
        EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
    }
}

struct ConnectCase {
    // The rows are filled by position and result has no default, so each row has to spell out the
    // fields before it. Only message and the two switch fields after it may be left off.
    const char* name;
    const char* user;
    std::string library = "outside-lib";
    std::string roles = ""; // "" keeps the fixture's file
    mode_t roles_mode = 0600;
    std::string ini = "keep"; // "keep": the fixture's; "none": unreadable; else the content
    int32_t result;
    std::string message = "";     // event-log text expected
    std::string switch_file = ""; // a switch of the access-control stand-in and the number it holds
    std::string switch_value = "";
};

class ConnectTable : public SessionTest, public ::testing::WithParamInterface<ConnectCase> {};

// Each row must get an answer with its result and the server's pid, and only then see the server
// end with exit code 1. The refusals differ in their result code and in what the event log names.
TEST_P(ConnectTable, RefusedConnectsAreAnsweredThenTheServerEnds) {
    const ConnectCase& c = GetParam();
    // The row's changes are made before Start, since they describe the machine the server finds
    // when it runs. Roles, switches and settings go over what SetUp has written.
    UseLibrary(c.library);
    if (!c.roles.empty())
        Roles(c.roles, c.roles_mode);
    if (!c.switch_file.empty())
        Write(root_.Path("qvfwsecapi/" + c.switch_file), c.switch_value);
    if (c.ini == "none")
        chmod((install_ + "/data/etc/qvezrconf.ini").c_str(), 0);
    else if (c.ini != "keep")
        Write(install_ + "/data/etc/qvezrconf.ini", c.ini);
    if (c.ini == "none" && geteuid() == 0)
        unlink((install_ + "/data/etc/qvezrconf.ini").c_str()); // root reads any mode
    auto s = Start();
    auto a = Connect(*s.client, c.user);
    EXPECT_EQ(a->Kind(), AP_KIND_ANCONRSP);
    EXPECT_EQ(a->Int(AP_TAG_RESULT), c.result);
    EXPECT_EQ(a->Int(AP_TAG_PID), s.pid);
    EXPECT_EQ(a->Int(AP_TAG_OSTYPE), -999) << "only a successful connect carries the OS type";
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 1);
    // The text is looked for anywhere in the log, with tabs between the message number and its
    // inserts. A row without a message makes no claim about the log.
    if (!c.message.empty()) {
        EXPECT_NE(EventLog().find(c.message), std::string::npos) << EventLog();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ConnectTable,
    ::testing::Values(
        ConnectCase{"OneRoleOnly", "bob", "outside-lib", "", 0600, "keep", AP_RESULT_NORIGHTS},
        ConnectCase{"OtherRoleOnly", "carol", "outside-lib", "", 0600, "keep", AP_RESULT_NORIGHTS},
        ConnectCase{"NoRolesEntry", "dave", "outside-lib", "", 0600, "keep", AP_RESULT_NORIGHTS},
        ConnectCase{"EmptyUser", "", "outside-lib", "", 0600, "keep", AP_RESULT_NORIGHTS},
        ConnectCase{"UserMatchedExactly", "Alice", "outside-lib", "", 0600, "keep", AP_RESULT_NORIGHTS},
        ConnectCase{"RoleWithoutTheAccessKind", "alice", "outside-lib", "alice qvsvcntl_secadmin,qvopmgr=7\n", 0600,
                    "keep", AP_RESULT_NORIGHTS},
        ConnectCase{"RolesFileWritableByOthers", "alice", "outside-lib", "alice qvsvcntl_secadmin,qvopmgr\n", 0602,
                    "keep", AP_RESULT_FAILED, "0x800003E8\tFWSEC-0002\tthe roles file may be changed by other users"},
        ConnectCase{"LibraryAbsent", "alice", "test-lib/none", "", 0600, "keep", AP_RESULT_FAILED,
                    "0x80000427\tqvfwsecapi"},
        ConnectCase{"CheckAccessAbsent", "alice", "test-lib/fwsec-nocheck", "", 0600, "keep", AP_RESULT_FAILED,
                    "0x80000428\tQvFwsec_CheckAccess"},
        ConnectCase{"GrantedTwo", "alice", "outside-lib", "", 0600, "keep", AP_RESULT_FAILED, "0x800003E8",
                    "checkaccess-granted", "2"},
        ConnectCase{"CheckAccessFails", "alice", "outside-lib", "", 0600, "keep", AP_RESULT_FAILED,
                    "0x800003E8\tFWSEC-0008\tthe access cannot be checked", "checkaccess-result", "5"},
        ConnectCase{"CreatePacFails", "alice", "outside-lib", "", 0600, "keep", AP_RESULT_FAILED,
                    "0x800003E8\tFWSEC-0003", "createpac-result", "5"},
        ConnectCase{"NoUserItem", nullptr, "outside-lib", "", 0600, "keep", AP_RESULT_FAILED,
                    "0x800003EA\tascnctreq_func"},
        ConnectCase{"NormalizeDirMissing", "alice", "outside-lib", "", 0600, "[Directory]\nOther=1\n",
                    AP_RESULT_NONORMALIZEDIR},
        ConnectCase{"NormalizeDirRelative", "alice", "outside-lib", "", 0600, "[Directory]\nNormalizeDir=normalized\n",
                    AP_RESULT_NONORMALIZEDIR, "0x800003E8\tNormalizeDir\tnormalized: not an absolute folder, left out"},
        ConnectCase{"SettingsUnreadable", "alice", "outside-lib", "", 0600, "none", AP_RESULT_READERROR, "0x8000040D"}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return info.param.name; });

// The lock file has 33 bytes, and the test holds bytes 1 to 32 as if 32 servers were running. A
// further server must be refused without changing the file.
TEST_F(SessionTest, The33rdServer) {
    std::string lock = machine_.LockPath();
    Write(lock, std::string(33, '\0'), 0660);
    ByteLock others(lock);
    for (off_t slot = 1; slot <= 32; ++slot)
        ASSERT_TRUE(others.Take(slot));
    // The missing user gives AP_RESULT_FAILED although no slot is free, so that check comes before
    // the slot is asked for; alice passes the rights check and meets AP_RESULT_NOSLOT. The cast
    // gives both elements of the list the same type, without which it would not compile.
    for (const char* user : {static_cast<const char*>(nullptr), "alice"}) {
        auto s = Start();
        auto a = Connect(*s.client, user);
        EXPECT_EQ(a->Int(AP_TAG_RESULT), user == nullptr ? AP_RESULT_FAILED : AP_RESULT_NOSLOT);
        EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 1);
        EXPECT_EQ(ReadFile(lock), std::string(33, '\0'));
    }
}

TEST_F(SessionTest, ItemFileWithABlankLineAnswersSix) {
    // The blank line comes after 30 good ones. By then a full record of 20 entries has gone out
    // with result 0 and cannot be taken back, so the error can stand only in the last record. The
    // session goes on, as the stop with result 0 shows.
    Write(install_ + "/var/etc/qvezritem.csv", ItemFile() + "\n" + ItemFile());
    auto s = Connected();
    auto a = Ask(*s.client, *AprClient::Request(AP_KIND_ANFILREQ));
    EXPECT_EQ(a->rc, kReceived);
    EXPECT_EQ(IntItem(a->list, AP_TAG_RESULT), 0) << "the records sent before the line stand";
    APRLIST* last = a->list;
    while (last->next != nullptr)
        last = last->next;
    APRLIST one{nullptr, last->size, last->record};
    EXPECT_EQ(IntItem(&one, AP_TAG_RESULT), AP_RESULT_READERROR);
    EXPECT_EQ(Stop(*s.client), 0);
}

TEST_F(SessionTest, LongestEntriesTwentyToARecord) {
    // Lines are read 1000 characters at a time: lines just below it make entries of about 1 KB.
    // The rule entries' template is kept to 500 characters, so the 6th line stays short.
    std::string wide = ItemFile(25, 225);
    size_t sixth = 0;
    for (int i = 0; i < 5; ++i)
        sixth = wide.find('\n', sixth) + 1;
    std::string narrow = ItemFile(6);
    size_t narrow_sixth = narrow.rfind('\n', narrow.size() - 2) + 1;
    wide.replace(sixth, wide.find('\n', sixth) + 1 - sixth, narrow.substr(narrow_sixth));
    Write(install_ + "/var/etc/qvezritem.csv", wide);
    auto s = Connected();
    auto a = Ask(*s.client, *AprClient::Request(AP_KIND_ANFILREQ));
    // 25 lines and the two rules make 27 entries: 20 in the first record and 7 in the second. Both
    // records carry the total 27, not their own share.
    EXPECT_EQ(ALallgetextlist_init(a->list, 0x6202, nullptr), 25 + 2);
    EXPECT_EQ(Records(a->list), 2);
    EXPECT_EQ(Texts(a->list, 0x8203)[24], "Name25" + std::string(225, 'w'));
    for (APRLIST* node = a->list; node != nullptr; node = node->next) {
        APRLIST one{nullptr, node->size, node->record};
        EXPECT_EQ(IntItem(&one, AP_TAG_ITEMCOUNT), 27);
    }
    EXPECT_EQ(Stop(*s.client), 0);
}

// A connected server is needed for each kind, because the missing item ends it. The event log is
// read after both turns, since the two servers write to the same one.
TEST_F(SessionTest, RequestsWithoutTheirItemEndTheServerUnanswered) {
    for (uint16_t kind : {AP_KIND_SERESREQ, AP_KIND_SEDRGETREQ}) {
        auto s = Connected();
        Send(*s.client, *AprClient::Request(kind));
        EXPECT_TRUE(s.client->WaitClosed(kExitMs));
        EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 1);
    }
    EXPECT_NE(EventLog().find("0x800003EA\tresultreq"), std::string::npos);
    EXPECT_NE(EventLog().find("0x800003EA\tasgetdir_func"), std::string::npos);
}

TEST_F(SessionTest, HostileRequests) {
    auto s = Connected();
    AprClient& c = *s.client;
    Cond user{4, "User", 2, 1, {{1, "root", ""}}};
    // The request holds two conditions but claims INT32_MAX of them. It has to be refused on that
    // number alone, and the session has to go on to the next request.
    EXPECT_EQ(Search(c, SearchRequest({user, user}).Count(INT32_MAX)), AP_RESULT_FAILED);
    // 200 records of one request: far over the largest request set, read to its end.
    auto filler = AprClient::Request(AP_KIND_SESTRREQ);
    // Each record carries 24001 bytes of text, so the 28th already passes the limit of 655008. The
    // continuation flag on the first 199 keeps the request open, and the answer may come only
    // after the last one; otherwise the unread records would be taken for new requests.
    std::string big(24000, 'x');
    ALsetextdata(filler.get(), AP_TAG_SEARCHDIR, big.c_str(), static_cast<uint32_t>(big.size() + 1));
    qv::ezrsv::SetRecordContflg(filler.get(), AP_CONT_CONT);
    for (int i = 0; i < 199; ++i)
        Send(c, *filler);
    qv::ezrsv::SetRecordContflg(filler.get(), AP_CONT_SINGLE);
    auto a = Ask(c, *filler);
    EXPECT_EQ(a->Kind(), AP_KIND_SESTRRSP);
    EXPECT_EQ(a->Int(AP_TAG_RESULT), AP_RESULT_NOMEMORY);
    // The last path has 512 bytes, one more than kDirPathMax allows. The first two are short but
    // relative.
    for (const std::string& path : {std::string("relative/path"), std::string("x"), "/" + std::string(511, 'p')}) {
        auto d = GetDir(c, path.c_str());
        EXPECT_EQ(d->Int(AP_TAG_RESULT), AP_RESULT_FAILED) << path;
    }
    EXPECT_EQ(Stop(c), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
}

TEST_F(SessionTest, ASecondSearchWhileTheFirstRunsIsBusy) {
    Stub("* sleep 30000\n");
    Log("h_t_S_20070801001.csv", "2007/08/01 10:00:00,h,k,u,m,x\r\n");
    auto s = Connected();
    ASSERT_EQ(SearchUser(*s.client), 0);
    EXPECT_EQ(SearchUser(*s.client), AP_RESULT_BUSY);
    // The end during a running search: the workers do not stop within the wait, so the answer
    // says 2; the child is killed and the work directory goes.
    pid_t child = 0;
    // The stub writes its pid at the start of its log. atoi gives 0 until a number is there, so
    // the wait ends only when the search command is really running and there is a child to be
    // killed.
    ASSERT_TRUE(WaitFor([&] { return (child = atoi(ReadFile(root_.Path("morvsel_stub.log")).c_str())) > 0; },
                        kHandlerAnswerMs));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Stop(*s.client), AP_RESULT_FAILED);
    // The stub would sleep far longer than this, so an answer within three seconds shows that the
    // stop does not wait for the command to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3000));
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
    EXPECT_FALSE(Exists(machine_.WorkDir(s.pid)));
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
    // has waited for would still exist, so this also shows that it was reaped.
    EXPECT_NE(kill(child, 0), 0) << "no search command is left";
}

TEST_F(SessionTest, AnAbandonedSearchEndsWithResultTwo) {
    // The sleep on the second day opens a window in which the test can take the command away
    // between two starts: the first log is done, the second is being searched, the third is still
    // to come.
    Stub("20070802 sleep 2500\n");
    Log("h_t_S_20070801001.csv", "2007/08/01 10:00:00,h,k,u,m,x\r\n");
    Log("h_t_S_20070802001.csv", "2007/08/02 10:00:00,h,k,u,m,x\r\n");
    Log("h_t_S_20070803001.csv", "2007/08/03 10:00:00,h,k,u,m,x\r\n");
    auto s = Connected();
    ASSERT_EQ(SearchUser(*s.client), 0);
    // While the second log is searched the command becomes unusable: the third cannot start.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(root_.Path("morvsel_stub.log")).find("20070802") != std::string::npos; },
                        kHandlerAnswerMs));
    // The running command is not affected by this; only the next start fails, for root as well,
    // because a file without any execute bit cannot be run.
    chmod((SelectFolder() + "/morvSelect").c_str(), 0644);
    std::string text;
    Fetched f;
    for (auto end = Deadline(); std::chrono::steady_clock::now() < end;) {
        f = Fetch(*s.client, 100);
        text += f.text;
        // An abandoned search is reported through the result of a fetch, so a result other than 0
        // ends the loop as well as more == 0 does.
        if (f.result != 0 || f.more == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Day 1 was merged before the search was abandoned; day 2 only when the merge took it in time.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), Console({"2007/08/01 10:00:00", "h", "k", "u", "m", "x"}));
    EXPECT_EQ(text.find("2007/08/03"), std::string::npos);
    EXPECT_EQ(f.result, AP_RESULT_FAILED);
    EXPECT_EQ(f.more, 0);
    EXPECT_EQ(Stop(*s.client), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
}

// A command that runs and fails is treated more severely than one that cannot be started. The
// search request was answered with 0, and then the server ends by itself with exit code 1 without
// a stop. The command's own text goes to the trace.
TEST_F(SessionTest, AFailingSearchCommandEndsTheServer) {
    Stub("* fail 1 boom\n");
    Log("h_t_S_20070801001.csv", "2007/08/01 10:00:00,h,k,u,m,x\r\n");
    auto s = Connected();
    ASSERT_EQ(SearchUser(*s.client), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 1);
    EXPECT_NE(EventLog().find("0x800003EA\tretrieval"), std::string::npos);
    EXPECT_NE(machine_.TraceBytes("qvezrretrieval").find("boom"), std::string::npos);
}

// What a console can reach: NormalizeDir and the folders of [Retrieval] SearchDirs, with the folder
// outside them that holds a log the user must never see, and links into it.
class ReachTest : public SessionTest {
protected:
    // The base SetUp has to run first: it writes the settings file that is replaced at the end
    // here, and installs the stub that the real command then takes the place of.
    void SetUp() override {
        SessionTest::SetUp();
        InstallRealCommand();
        outside_ = root_.Path("outside");
        extra_ = root_.Path("extra");
        user_ = root_.Path("userdir");
        for (const std::string& folder : {outside_ + "/outsub", extra_ + "/extrasub", user_,
                                          normalized_ + "/sub/deeper", normalized_ + "/.hidden"}) {
            ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        }
        // Of these two lines only the one of root matches, so it is the whole result of a normal
        // search. The log in sub matches as well but lies a folder deeper, and a normal search
        // does not go down to it.
        Log("h1_syslog_S_20070801001.csv", "2007/08/01 10:00:01,h1,a,adm,m1,x\r\n"
                                           "2007/08/01 10:00:02,h1,b,root,m2,x\r\n");
        Write(normalized_ + "/sub/h2_syslog_S_20070801002.csv", "2007/08/01 10:00:04,h2,s,root,ms,x\r\n");
        Write(extra_ + "/h5_syslog_S_20070801005.csv", "2007/08/01 10:00:05,h5,e,root,m5,x\r\n");
        // Named like a normalized log and matching every search below: a line of it in an answer is
        // a read outside the roots.
        Write(outside_ + "/h9_syslog_S_20070801009.csv", "2007/08/01 10:00:03,h9,k,root," + kSecret + ",x\r\n");
        auto link = [](const std::string& target, const std::string& at) {
            ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
        };
        // Neither linked log may be read. h8 would bring the secret line from outside, and h7,
        // which points to a log that is searched anyway, would bring the line of root a second
        // time.
        link(outside_ + "/h9_syslog_S_20070801009.csv", normalized_ + "/h8_syslog_S_20070801008.csv");
        link(normalized_ + "/h1_syslog_S_20070801001.csv", normalized_ + "/h7_syslog_S_20070801007.csv");
        // The folder links cover the cases apart: one from within NormalizeDir to outside, one to
        // a reachable folder, one from a folder that is not reachable, and one to the machine's
        // root, through which a path can lead out or back in.
        link(outside_, normalized_ + "/linkout");
        link(normalized_ + "/sub", normalized_ + "/linkin");
        link(outside_, user_ + "/logs");
        link("/", normalized_ + "/toroot");
        // Of the three entries only extra_ becomes reachable: the second does not exist and the
        // third is relative. The blanks around the entries are there to show that they are no part
        // of the path.
        Write(install_ + "/data/etc/qvezrconf.ini", "[Directory]\nNormalizeDir=" + normalized_ +
                                                        "\n[Retrieval]\nSearchDirs= " + extra_ +
                                                        " ; /nowhere/at/all ;relative\n");
    }

    // Fetches until nothing more follows; every fetch must succeed.
    static std::string FetchAll(AprClient& c) {
        std::string text;
        // Returns true from the wait both at the end of the search and on a failed fetch, so a
        // failure does not use up the full time. The text collected so far is returned in either
        // case, and the caller's comparison shows what is missing.
        bool over = WaitFor(
            [&] {
                Fetched f = Fetch(c, 100);
                EXPECT_EQ(f.result, 0);
                text += f.text;
                return f.result != 0 || f.more == 0;
            },
            kHandlerAnswerMs);
        EXPECT_TRUE(over) << "the search did not end";
        return text;
    }
    // The normal search of NormalizeDir gives its one line whole, nothing else.
    static void NormalSearchServedWhole(AprClient& c, const std::string& after) {
        // Run after each refusal, this shows two things: the session still serves, and nothing of
        // the refused search, neither its folder nor its expression, carries over into the next
        // one.
        ASSERT_EQ(Search(c, SearchRequest({kRootUser}).From("").To("")), 0) << after;
        EXPECT_EQ(FetchAll(c), Console({"2007/08/01 10:00:02", "h1", "b", "root", "m2", "x"})) << after;
    }

    // Stands as the message field of the log outside. It must not contain a comma, or it would be
    // split into several fields and the search of the trace for the whole text would prove
    // nothing.
    inline static const std::string kSecret = "root:x:0:0:root:/root:/bin/bash";
    inline static const Cond kRootUser{4, "User", 2, 1, {{1, "root", ""}}};
    std::string outside_, extra_, user_;
};

struct SearchRefusal {
    const char* name;
    // A function and not a finished request, because the folders are known only in the running
    // test. Rows without a folder ignore the three arguments.
    std::function<SearchRequest(const std::string& normalized, const std::string& outside, const std::string& user)>
        request;
    const char* event = nullptr; // in the event log after it
};

// With no dates and a condition that every prepared log meets, the folder alone decides the
// outcome: a line from it comes back if the folder is let through.
SearchRequest RootUserIn(const std::string& dir) {
    return SearchRequest({Cond{4, "User", 2, 1, {{1, "root", ""}}}}).From("").To("").Dir(dir);
}
// The values are alternatives within one condition: {"root", "vvv..."} still finds the line of
// root, which the last search of the refusal test relies on.
SearchRequest UserValues(std::vector<std::string> values) {
    Cond user{4, "User", 2, 1, {}};
    for (std::string& v : values)
        user.values.push_back({1, std::move(v), ""});
    return SearchRequest({user}).From("").To("");
}

TEST_F(ReachTest, HostileSearchesAreRefusedAndTheSessionServesOn) {
    // Three groups: folders that resolve outside the reachable ones or cannot be opened, values
    // that are not valid UTF-8, and values that are too long. The byte 0xC3, for example,
    // announces one more byte of 0x80 to 0xBF, but here a bar, quote or backslash follows. The way
    // back into NormalizeDir through a link outside is refused too, although it would end in a
    // reachable folder.
    const SearchRefusal refusals[] = {
        {"AbsoluteOutside", [](auto&, auto& outside, auto&) { return RootUserIn(outside); }},
        {"DotDotOutOfNormalizeDir", [](auto& n, auto&, auto&) { return RootUserIn(n + "/../outside"); }},
        {"RelativeDot", [](auto&, auto&, auto&) { return RootUserIn("."); }},
        {"RelativeDotDot", [](auto&, auto&, auto&) { return RootUserIn(".."); }},
        {"Relative", [](auto&, auto&, auto&) { return RootUserIn("outside"); }},
        {"LinkInNormalizeDirToAFolderOutside", [](auto& n, auto&, auto&) { return RootUserIn(n + "/linkout"); }},
        {"LinkInAUserFolderToAFolderOutside", [](auto&, auto&, auto& user) { return RootUserIn(user + "/logs"); }},
        {"AFolderPastALinkOutside", [](auto& n, auto&, auto&) { return RootUserIn(n + "/linkout/outsub"); }},
        {"AMissingNamePastALinkOutside", [](auto& n, auto&, auto&) { return RootUserIn(n + "/linkout/missing"); }},
        {"BackIntoNormalizeDirPastALinkOutside",
         [](auto& n, auto&, auto&) { return RootUserIn(n + "/linkout/outsub/../../normalized/sub"); }},
        {"TheMachineRoot", [](auto&, auto&, auto&) { return RootUserIn("/"); }},
        {"FolderThatCannotBeOpened", [](auto& n, auto&, auto&) { return RootUserIn(n + "/missing"); }, "0x800003F1\t"},
        {"LeadByteBeforeBar", [](auto&, auto&, auto&) { return UserValues({"\xC3|/"}); }, "0x800003EA\tquerycfg"},
        {"LeadByteBeforeQuote", [](auto&, auto&, auto&) { return UserValues({"\xC3\""}); }},
        {"LeadByteBeforeBackslash", [](auto&, auto&, auto&) { return UserValues({"\xC3\\\" OR $User = \""}); }},
        {"LeadByteBeforeParenthesis", [](auto&, auto&, auto&) { return UserValues({"\xE3\x82)"}); }},
        {"TrailByteAlone", [](auto&, auto&, auto&) { return UserValues({"\x80|e"}); }},
        {"LeadByteAtTheEnd", [](auto&, auto&, auto&) { return UserValues({"r\xF0\x9F"}); }},
        {"ExpressionOverTheEngineLimit",
         [](auto&, auto&, auto&) {
             // Each value of 22000 bytes is below the 30000 that are accepted further down;
             // together they make 66000, so it is the sum that is refused. The next row does the
             // same with one value of 60000.
             return UserValues({std::string(22000, 'v'), std::string(22000, 'w'), std::string(22000, 'y')});
         }},
        {"SplitOverLongValue", [](auto&, auto&, auto&) { return UserValues({std::string(60000, 'v')}); }},
    };
    auto s = Connected();
    AprClient& c = *s.client;
    NormalSearchServedWhole(c, "the first search");
    for (const SearchRefusal& r : refusals) {
        SearchRequest request = r.request(normalized_, outside_, user_);
        EXPECT_EQ(Search(c, request), AP_RESULT_FAILED) << r.name;
        // A refused search leaves nothing to fetch: the answer is a success with no text and no
        // more to follow, not an error and not the lines of the search before it.
        Fetched f = Fetch(c, 100);
        EXPECT_EQ(f.result, 0) << r.name;
        EXPECT_EQ(f.more, 0) << r.name;
        EXPECT_EQ(f.text, "") << r.name;
        if (r.event != nullptr) {
            EXPECT_NE(EventLog().find(r.event), std::string::npos) << r.name << "\n" << EventLog();
        }
        NormalSearchServedWhole(c, r.name);
    }
    // The reachable folders: a configured one, a subfolder and a link to it within NormalizeDir, and
    // a split value of a size that is taken.
    ASSERT_EQ(Search(c, RootUserIn(extra_)), 0);
    EXPECT_EQ(FetchAll(c), Console({"2007/08/01 10:00:05", "h5", "e", "root", "m5", "x"}));
    // Three ways to name the same folder: directly, through a link that stays inside, and by going
    // down and up again. What counts is where the path leads, not how it is written.
    for (const std::string& dir : {normalized_ + "/sub", normalized_ + "/linkin", normalized_ + "/sub/deeper/.."}) {
        ASSERT_EQ(Search(c, RootUserIn(dir)), 0) << dir;
        EXPECT_EQ(FetchAll(c), Console({"2007/08/01 10:00:04", "h2", "s", "root", "ms", "x"})) << dir;
    }
    ASSERT_EQ(Search(c, UserValues({"root", std::string(30000, 'v')})), 0);
    EXPECT_EQ(FetchAll(c), Console({"2007/08/01 10:00:02", "h1", "b", "root", "m2", "x"}));
    EXPECT_EQ(Stop(c), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
    // Read after the server has ended, so that its trace is complete. It names the refused folder
    // by the path the console sent, and holds no text from the log outside.
    std::string trace = machine_.TraceBytes("qvezrretrieval");
    EXPECT_NE(trace.find("folder outside the reachable folders: " + normalized_ + "/linkout"), std::string::npos);
    EXPECT_EQ(trace.find(kSecret), std::string::npos);
}

// Two results are kept apart: AP_RESULT_READERROR for a name missing within reach,
// AP_RESULT_FAILED for whatever lies outside. The second must not depend on whether the place
// exists, or the answers would tell a console what is there.
TEST_F(ReachTest, ListingsStayWithinTheReachableFolders) {
    auto s = Connected();
    AprClient& c = *s.client;
    struct Row {
        std::string path;
        int32_t result;
        std::vector<std::string> names;
    };
    // The names are compared in order. That is sound because no folder here has more than one
    // visible subfolder, so the order of reading a directory does not matter; the two roots come
    // with NormalizeDir first.
    const Row rows[] = {
        {"", AP_RESULT_OK, {ResolvedPath(normalized_), ResolvedPath(extra_)}},
        {"/", AP_RESULT_FAILED, {}},
        {machine_.Retrieval(), AP_RESULT_FAILED, {}},
        {outside_, AP_RESULT_FAILED, {}},
        {normalized_ + "/../outside", AP_RESULT_FAILED, {}},
        {outside_ + "/..", AP_RESULT_FAILED, {}},
        {normalized_ + "/linkout", AP_RESULT_FAILED, {}},
        {user_ + "/logs", AP_RESULT_FAILED, {}},
        {"..", AP_RESULT_FAILED, {}},
        {normalized_ + "/missing", AP_RESULT_READERROR, {}},
        {normalized_ + "/missing/../../outside", AP_RESULT_FAILED, {}},
        // Past a link to a place outside, what exists and what does not are answered alike, and so
        // is a way back into NormalizeDir through it.
        {normalized_ + "/linkout/outsub", AP_RESULT_FAILED, {}},
        {normalized_ + "/linkout/missing", AP_RESULT_FAILED, {}},
        {normalized_ + "/linkout/outsub/../../normalized/sub", AP_RESULT_FAILED, {}},
        {normalized_ + "/linkout/missing/../../normalized/sub", AP_RESULT_FAILED, {}},
        {normalized_ + "/toroot" + outside_ + "/outsub", AP_RESULT_FAILED, {}},
        {normalized_ + "/toroot" + outside_ + "/missing", AP_RESULT_FAILED, {}},
        {normalized_ + "/toroot" + normalized_ + "/sub", AP_RESULT_OK, {"deeper"}},
        // Real subfolders only: no link, hidden name or file.
        {normalized_, AP_RESULT_OK, {"sub"}},
        {normalized_ + "/linkin", AP_RESULT_OK, {"deeper"}},
        {extra_, AP_RESULT_OK, {"extrasub"}},
    };
    for (const Row& r : rows) {
        auto a = GetDir(c, r.path.c_str());
        EXPECT_EQ(a->Kind(), AP_KIND_SEDRGETRSP) << r.path;
        EXPECT_EQ(a->Int(AP_TAG_RESULT), r.result) << r.path;
        std::vector<std::string> names = Texts(a->list, AP_TAG_DIRNAME);
        EXPECT_EQ(names, r.names) << r.path;
        // The count has to be sent with a refusal too, as 0; a missing item would show as -999 and
        // fail.
        EXPECT_EQ(a->Int(AP_TAG_DIRCOUNT), static_cast<int32_t>(r.names.size())) << r.path;
    }
    NormalSearchServedWhole(c, "the listings");
    EXPECT_EQ(Stop(c), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
}

// SearchDirs entries that would make reachable what NormalizeDir keeps apart are left out, each
// named in the event log; the others serve.
TEST_F(ReachTest, SearchDirsOfTheRootOrAboveNormalizeDirAreRefused) {
    // Kept with its ".." and its final slash, because the event log is expected to name the entry
    // as it was written and not as it resolves.
    const std::string above = normalized_ + "/../";
    Write(install_ + "/data/etc/qvezrconf.ini", "[Directory]\nNormalizeDir=" + normalized_ +
                                                    "\n[Retrieval]\nSearchDirs=/;" + above + ";" + extra_ +
                                                    ";/srv/../..;" + normalized_ + "/toroot;relative\n");
    // The connect succeeds although five of the six entries are left out: a bad SearchDirs entry
    // costs only itself, while a bad NormalizeDir refuses the connect. The log is read afterwards,
    // when the entries have been judged.
    auto s = Connected();
    AprClient& c = *s.client;
    std::string events = EventLog();
    for (const std::string& refused : {std::string("/"), above, std::string("/srv/../.."), normalized_ + "/toroot"}) {
        const std::string text = ": the machine's root or a folder above NormalizeDir, left out";
        EXPECT_NE(events.find("0x800003E8\tSearchDirs\t" + refused + text), std::string::npos) << refused << "\n"
                                                                                               << events;
    }
    EXPECT_NE(events.find("0x800003E8\tSearchDirs\trelative: not an absolute folder, left out"), std::string::npos)
        << events;
    // In the messages a refused entry is followed by a colon, so the folder's name with a colon
    // would mean that the one good entry was refused as well.
    EXPECT_EQ(events.find(extra_ + ":"), std::string::npos) << events;
    // The answer lives until the end of this statement, which is long enough because Texts copies
    // the strings out of it.
    EXPECT_EQ(Texts(GetDir(c, "")->list, AP_TAG_DIRNAME),
              (std::vector<std::string>{ResolvedPath(normalized_), ResolvedPath(extra_)}));
    // The refused entries must have no effect: had the root or the folder above been accepted,
    // these paths would lie within reach and be listed.
    for (const std::string& path : {std::string("/"), outside_, root_.Path(""), user_})
        EXPECT_EQ(GetDir(c, path.c_str())->Int(AP_TAG_RESULT), AP_RESULT_FAILED) << path;
    EXPECT_EQ(Search(c, RootUserIn(outside_)), AP_RESULT_FAILED);
    ASSERT_EQ(Search(c, RootUserIn(extra_)), 0);
    EXPECT_EQ(FetchAll(c), Console({"2007/08/01 10:00:05", "h5", "e", "root", "m5", "x"}));
    EXPECT_EQ(Stop(c), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
}

// Without SearchDirs the one reachable folder is NormalizeDir.
TEST_F(ReachTest, WithoutSearchDirsOnlyNormalizeDir) {
    // Takes away the SearchDirs line before the server starts. extra_ still exists and holds a
    // matching log, so its refusal below comes from the setting and not from a missing folder.
    Write(install_ + "/data/etc/qvezrconf.ini", "[Directory]\nNormalizeDir=" + normalized_ + "\n");
    auto s = Connected();
    AprClient& c = *s.client;
    auto roots = GetDir(c, "");
    EXPECT_EQ(Texts(roots->list, AP_TAG_DIRNAME), std::vector<std::string>{ResolvedPath(normalized_)});
    EXPECT_EQ(GetDir(c, extra_.c_str())->Int(AP_TAG_RESULT), AP_RESULT_FAILED);
    EXPECT_EQ(Search(c, RootUserIn(extra_)), AP_RESULT_FAILED);
    // The refused search must not stop the one folder that is left from being searched.
    NormalSearchServedWhole(c, "a refused configured folder");
    EXPECT_EQ(Stop(c), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kExitMs), 0);
}

} // namespace
