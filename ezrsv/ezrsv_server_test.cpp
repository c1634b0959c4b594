// The retrieval server as a process: started through the shared-server listener or directly on
// a socketpair, driven by the test client, and checked from outside (exit status, lock file,
// work directory, event log, trace, descriptors).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "al_apkind.h"
#include "ar_bigendian.h"
#include "event_log.h"
#include "qvshrsv.h"
#include "server_harness.h"
#include "service_port.h"

namespace {

using namespace qv::ezrsv::testing;
using qv::testing::ReadFile;

constexpr int kServerStartMs = 10000;
constexpr int kServerExitMs = 10000;
// The two limits above are upper bounds, and a passing wait ends as soon as its condition holds.
// This one is spent in full, because a missing answer can only be shown by waiting: twelve silent
// kinds in a row cost about 2.4 seconds.
constexpr int kSilenceMs = 200;

// Uses lstat, so a symbolic link is not followed to its target. The mask keeps the setuid, setgid
// and sticky bits, so a comparison with 0700 fails if one of them is set. A path that cannot be
// read gives 0.
unsigned Mode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A record written byte by byte, so that malformed ones can be made.
struct RawRecord {
    // The total length claimed in the header. It is not derived from items or values, so a case
    // can make it disagree with them.
    uint32_t length = 32;
    // The default is one of the kinds resp_func ignores, so a well-formed record needs no connect,
    // gets no answer and leaves the session open.
    uint16_t kind = AP_KIND_ANEXSTRREQ;
    struct Item {
        uint16_t tag;
        // Counted from the end of the 32-byte header, where the directory starts: with two items
        // of 4 bytes each, the first value has offset 8 and lies at byte 40 of the record.
        uint16_t offset;
    };
    std::vector<Item> items;
    uint16_t count_override = 0xFFFF; // 0xFFFF: the number of items
    std::string values;               // bytes behind the directory
    // Builds the record in wire order: a zeroed 32-byte header with length at 0, kind at 4 and
    // item count at 16, then 4 bytes of directory for each item, then the values.
    std::string Bytes() const {
        std::string b(32, '\0');
        // Valid only until the first append below, which may reallocate b, so the header has to be
        // complete before the directory is added.
        auto* p = reinterpret_cast<unsigned char*>(b.data());
        qv::ezr::PutBigEndian32(p, length);
        qv::ezr::PutBigEndian16(p + 4, kind);
        // Byte 7 is the sender code, the same byte that EndSession compares in an answer.
        p[7] = 1;
        qv::ezr::PutBigEndian16(p + 16,
                                count_override != 0xFFFF ? count_override : static_cast<uint16_t>(items.size()));
        for (const Item& item : items) {
            unsigned char e[4];
            qv::ezr::PutBigEndian16(e, item.tag);
            qv::ezr::PutBigEndian16(e + 2, item.offset);
            b.append(reinterpret_cast<const char*>(e), 4);
        }
        b += values;
        // Pads or cuts the bytes to the claimed length, so the server receives a whole record and
        // has to judge its contents instead of waiting for more. Lengths outside 32 to 24576 are
        // left alone: 31, 24577 and 0xFFFFFFFF go out as the bare 32 bytes, and the last one is
        // never allocated.
        if (length >= 32 && length <= 24576)
            b.resize(length, '\0');
        return b;
    }
};

class RetrievalServerTest : public qv::testing::MachineRootTest {
protected:
    RetrievalMachine machine_{root_};

    // Looks for a subfolder, so a work directory that is still without it does not count as ready.
    // The server takes its slot before it makes these folders, so slot checks may follow at once.
    // Its receive loop may not be running yet; a record sent now waits in the socket.
    bool WorkDirReady(pid_t pid) const { return Exists(machine_.WorkDir(pid) + "/head"); }

    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves this helper and not the
    // calling test, which goes on to its next step.
    static void Send(AprClient& client, uint16_t kind) {
        auto r = AprClient::Request(kind);
        ASSERT_TRUE(client.Send(*r));
    }

    // ANSTPREQ and its one answer, checked.
    void EndSession(AprClient& client, uint8_t sender) {
        Send(client, AP_KIND_ANSTPREQ);
        APRLIST* list = nullptr;
        ASSERT_EQ(client.ReceiveAnswer(&list, kServerExitMs), kReceived);
        ASSERT_NE(list, nullptr);
        // The end of the session is answered with a single record, so the list must have no second
        // element.
        EXPECT_EQ(list->next, nullptr);
        EXPECT_EQ(qv::ezr::LoadHost16(list->record + 4), AP_KIND_ANSTPRSP);
        EXPECT_EQ(list->record[7], sender);
        EXPECT_EQ(list->record[18], AP_CONT_SINGLE);
        const void* result = ALgetextlist(list, AP_TAG_RESULT);
        ASSERT_NE(result, nullptr);
        int32_t code = -1;
        // Copied bytewise, since a value inside a received record need not be aligned for int32_t,
        // and before the list it was looked up in is released.
        memcpy(&code, result, 4);
        // exitfunc sends this result only when its first wait for the worker threads returned 0,
        // so the check also covers their orderly stop.
        EXPECT_EQ(code, AP_RESULT_OK);
        ALdelaprlist(list);
        EXPECT_TRUE(client.WaitClosed(kServerExitMs));
    }

    // Starts the server without the listener and returns once its folders exist. The folder in the
    // name is arbitrary, because the server picks its mode from the base name alone. The checks
    // are EXPECT and not ASSERT, as the function returns a value; after a failed start the test
    // therefore still runs on.
    RetrievalMachine::Started StartReady(const char* name = "qvezrretrieval") {
        auto s = machine_.StartDirect(std::string("/opt/any/") + name);
        EXPECT_GT(s.pid, 0);
        EXPECT_TRUE(WaitFor([&] { return WorkDirReady(s.pid); }, kServerStartMs));
        return s;
    }
};

// Reads the flags from /proc, because fcntl can only ask about descriptors of the calling process.
// The number there is octal: on x86-64, 02000002 contains O_CLOEXEC, which is 02000000. A
// descriptor that is not open gives false.
bool CloseOnExec(pid_t pid, int fd) {
    std::string info = ReadFile("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    size_t at = info.find("flags:");
    if (at == std::string::npos)
        return false;
    unsigned long flags = strtoul(info.c_str() + at + 6, nullptr, 8);
    return (flags & O_CLOEXEC) != 0;
}

// The descriptor of the process that names the path, -1 when none.
int FdOf(pid_t pid, const std::string& path) {
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return -1;
    int found = -1;
    while (struct dirent* e = readdir(d)) {
        char target[4096] = {};
        // readlink writes no terminating NUL; the zeroed buffer and the size reduced by one supply
        // it. The entries "." and ".." are no links, so they give -1 and are skipped.
        ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
        // The kernel reports an absolute, resolved path, so the path passed in must be in that
        // form to match. If several descriptors name it, the last one read is returned.
        if (n > 0 && path == target)
            found = atoi(e->d_name);
    }
    closedir(d);
    return found;
}

TEST_F(RetrievalServerTest, OneSessionThroughTheListener) {
    Listener listener(root_.Path("qvshrsv.log"));
    ASSERT_NE(listener.port(), 0);
    // The console finds the listener by its service name; the test's own services file has it.
    root_.WriteFile("services", "# test\nother 1/tcp\nqvshrsv " + std::to_string(listener.port()) + "/tcp\n");
    std::optional<uint16_t> port = qv::platform::ServicePort(QVSHRSV_SERVICE);
    ASSERT_TRUE(port.has_value());
    ASSERT_EQ(*port, listener.port());
    auto client = std::make_unique<AprClient>(AprClient::ConnectLoopback(*port));
    ASSERT_GE(client->fd(), 0);
    ASSERT_EQ(client->Start("qvezrretrieval"), 0);
    pid_t pid = listener.StartedPid(1, kServerStartMs);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return WorkDirReady(pid); }, kServerStartMs));

    // Byte 0 is the mutex of the slot search and bytes 1 to 32 are the slots. A slot is taken by
    // locking its byte, not by writing it, so the contents stay zero even while the server holds
    // slot 1.
    EXPECT_EQ(ReadFile(machine_.LockPath()), std::string(33, '\0'));
    EXPECT_TRUE(SlotHeld(machine_.LockPath(), 1));
    EXPECT_FALSE(SlotHeld(machine_.LockPath(), 2));
    std::string work = machine_.WorkDir(pid);
    EXPECT_EQ(Mode(work), 0700u);
    for (const char* sub : {"cfg", "result", "tmp", "send", "err", "head"})
        EXPECT_EQ(Mode(work + "/" + sub), 0700u) << sub;

    // A search child must never hold the connection or a slot.
    EXPECT_TRUE(CloseOnExec(pid, 3));
    // The lock file has no fixed descriptor number, so it is looked up by path.
    int lock_fd = FdOf(pid, machine_.LockPath());
    ASSERT_GE(lock_fd, 0);
    EXPECT_TRUE(CloseOnExec(pid, lock_fd));

    // These are wire numbers and not the AP_KIND names, so a constant that changes its value shows
    // up here as a refused kind.
    const uint16_t accepted[] = {0x1107, 0x1109, 0x1201, 0x1203, 0x1205, 0x1207,
                                 0x120f, 0x1211, 0x1301, 0x1303, 0x1305, 0x1307};
    for (uint16_t kind : accepted) {
        Send(*client, kind);
        auto answer = std::make_unique<APRDATA>();
        // The expected outcome is kTimedOut and not kClosed: nothing was answered and the
        // connection is still open. A kind that resp_func refuses would end the server instead.
        EXPECT_EQ(client->Receive(answer.get(), kSilenceMs), kTimedOut) << std::hex << kind;
    }
    EndSession(*client, AP_SENDER_RETRIEVAL);
    EXPECT_EQ(listener.ExitStatus(pid, kServerExitMs), 0);
    EXPECT_FALSE(Exists(work));
    EXPECT_FALSE(SlotHeld(machine_.LockPath(), 1));
    EXPECT_EQ(ReadFile(machine_.LockPath()), std::string(33, '\0'));
}

TEST_F(RetrievalServerTest, RunAsTotalAnswersAsTotal) {
    Listener listener(root_.Path("qvshrsv.log"));
    auto client = listener.Connect();
    ASSERT_EQ(client->Start("qvezrtotal"), 0);
    pid_t pid = listener.StartedPid(1, kServerStartMs);
    ASSERT_TRUE(WaitFor([&] { return WorkDirReady(pid); }, kServerStartMs));
    EndSession(*client, AP_SENDER_TOTAL);
    EXPECT_EQ(listener.ExitStatus(pid, kServerExitMs), 0);
    // The mode taken from the program name selects the trace name as well as the sender code, so a
    // run as total must leave the other trace empty.
    EXPECT_NE(machine_.TraceBytes("qvezrtotal"), "");
    EXPECT_EQ(machine_.TraceBytes("qvezrretrieval"), "");
}

TEST_F(RetrievalServerTest, ListenerStartsNoOtherProgram) {
    Listener listener(root_.Path("qvshrsv.log"));
    for (const char* name : {"qvezrfoo", "../bin/qvezrretrieval", "sh", ""}) {
        auto client = listener.Connect();
        EXPECT_LT(client->Start(name), 0) << name;
    }
    // Asked once after the loop, since one listener handled the four names; -1 means that it
    // reported no started process.
    EXPECT_EQ(listener.StartedPid(1, 100), -1);
}

TEST_F(RetrievalServerTest, OtherProgramNameExitsAtOnce) {
    // Shorter than the 33 bytes of a full lock file, so a server that opened and extended it would
    // be noticed. With an unknown name RetrievalMain returns 1 before it reaches the trace, the
    // event log or the lock.
    std::string before(5, '\0');
    root_.WriteFile("install/qvezr/var/retrieval/retrieval.loc", before);
    auto s = machine_.StartDirect("/opt/any/qvezrfoo");
    ASSERT_GT(s.pid, 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 1);
    EXPECT_FALSE(Exists(machine_.WorkDir(s.pid)));
    EXPECT_EQ(ReadFile(machine_.LockPath()), before);
    EXPECT_EQ(machine_.EventLog(), "");
}

TEST_F(RetrievalServerTest, ConnectionNotHandedOverEndsTheStart) {
    // With false no connection is handed over, so Qv_ShrInitAppInet fails. That step comes before
    // the lock file and the work directory, which is why neither may exist afterwards.
    auto s = machine_.StartDirect("/opt/any/qvezrretrieval", false);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 1);
    std::string log = machine_.EventLog();
    EXPECT_NE(log.find("Qv_ShrInitAppInet"), std::string::npos) << log;
    EXPECT_NE(log.find("0x800003F0"), std::string::npos) << log; // message 1008
    EXPECT_FALSE(Exists(machine_.WorkDir(s.pid)));
    EXPECT_FALSE(Exists(machine_.LockPath()));
}

// Each of these ends the server with exit 1 and no answer; the work directory and the slot go.
TEST_F(RetrievalServerTest, RecordsThatEndTheSession) {
    struct Case {
        const char* name;
        uint16_t kind;     // sent as a request of this kind, unless close is set
        bool close;        // the console closes the connection instead
        const char* event; // text the event log must hold, nullptr: the log stays empty
    } cases[] = {
        {"answer kind", AP_KIND_ANCONRSP, false, nullptr},
        {"unknown kind", 0x1400, false, nullptr},
        {"item definitions before connect", AP_KIND_ANFILREQ, false, "asitemreq"},
        {"directory list before connect", AP_KIND_SEDRGETREQ, false, "asgetdir"},
        {"console closes", 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because an entry left by an earlier one would satisfy or spoil
        // the check of the next.
        unlink(qv::platform::EventLogPath("qvezr").c_str());
        auto s = StartReady();
        if (c.close) {
            s.client->Close();
        } else {
            Send(*s.client, c.kind);
            auto answer = std::make_unique<APRDATA>();
            // exitfunc sends ANSTPRSP only when it ends with code 0, so a failing session shows
            // the client nothing but the closed connection.
            EXPECT_EQ(s.client->Receive(answer.get(), kServerExitMs), kClosed);
        }
        EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 1);
        EXPECT_FALSE(Exists(machine_.WorkDir(s.pid)));
        EXPECT_FALSE(SlotHeld(machine_.LockPath(), 1));
        std::string log = machine_.EventLog();
        // An unknown or answer kind is written to the trace alone. A kind refused for want of a
        // connect is logged with the name of its handler, which is the text searched for below.
        if (c.event == nullptr) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find("0x800003EA"), std::string::npos) << log; // message 1002
            EXPECT_NE(log.find(c.event), std::string::npos) << log;
        }
    }
}

TEST_F(RetrievalServerTest, MalformedRecordsEndTheSession) {
    struct Case {
        const char* name;
        RawRecord record;
        bool accepted; // a well-formed record of an ignored kind: the session goes on
    };
    auto with = [](uint32_t length, std::vector<RawRecord::Item> items, std::string values, uint16_t count = 0xFFFF) {
        RawRecord r;
        r.length = length;
        r.items = std::move(items);
        r.values = std::move(values);
        r.count_override = count;
        return r;
    };
    // Offsets count from byte 32. In the accepted record the text "abc" with its NUL fills bytes
    // 40 to 43 and the int32 bytes 44 to 47, which ends exactly at 48. The others break one rule
    // each: one claimed item needs 36 bytes where 32 are declared, offset 100 points to byte 132
    // of 40, "abcd" fills 36 to 39 with no room for a NUL, and the int32 at 36 has 2 bytes left of
    // 38. The string sizes are given explicitly, because a plain literal would stop at its first
    // NUL.
    const Case cases[] = {
        {"well formed", with(48, {{0x8007, 8}, {0x6101, 12}}, std::string("abc\0\0\0\0\x07", 8)), true},
        {"total length 31", with(31, {}, ""), false},
        {"total length 24577", with(24577, {}, ""), false},
        {"total length 0xFFFFFFFF", with(0xFFFFFFFFu, {}, ""), false},
        {"directory past the total length", with(32, {}, "", 1), false},
        {"value offset past the total length", with(40, {{0x6101, 100}}, std::string(4, '\0')), false},
        {"text without its NUL", with(40, {{0x8007, 4}}, "abcd"), false},
        {"int32 over the end", with(38, {{0x6101, 4}}, std::string(2, '\0')), false},
        {"tag of no valid class", with(40, {{0x1234, 4}}, std::string(4, '\0')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = StartReady();
        ASSERT_TRUE(s.client->SendRaw(c.record.Bytes()));
        if (c.accepted) {
            auto answer = std::make_unique<APRDATA>();
            EXPECT_EQ(s.client->Receive(answer.get(), kSilenceMs), kTimedOut);
            EndSession(*s.client, AP_SENDER_RETRIEVAL);
            EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 0);
        } else {
            EXPECT_TRUE(s.client->WaitClosed(kServerExitMs));
            EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 1);
        }
        EXPECT_FALSE(Exists(machine_.WorkDir(s.pid)));
    }
    // The log is not cleared between the cases, so one check at the end covers them together.
    EXPECT_EQ(machine_.EventLog(), "");
}

// A client that stops inside a record (its length, or its body) loses the connection after the
// record time-out of the settings, and with it the slot; a client idle between requests for longer
// than that keeps both.
TEST_F(RetrievalServerTest, ClientSilentInsideARecordLosesItsSlot) {
    // Has to be written before the first start, because a server reads its settings once, while
    // starting.
    root_.WriteFile("install/qvezr/data/etc/qvezrconf.ini", "[Retrieval]\nRecordTimeout=1\n");
    RawRecord whole;
    whole.length = 48;
    // Bytes pads the record to 48, so the cut at 2 falls inside the 4-byte length and the cut at
    // 40 leaves 8 bytes of the body outstanding.
    const std::string bytes = whole.Bytes();
    struct Case {
        const char* name;
        std::string sent;
    } cases[] = {{"inside the length", bytes.substr(0, 2)}, {"inside the body", bytes.substr(0, 40)}};
    // Started first, so it holds slot 1 and the servers in the loop get slot 2. It sits through
    // both time-outs without sending anything; the receive loop waits without limit between
    // records, so its session must still end normally.
    auto idle = StartReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = StartReady();
        EXPECT_TRUE(SlotHeld(machine_.LockPath(), 2));
        ASSERT_TRUE(s.client->SendRaw(c.sent));
        EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 1);
        EXPECT_TRUE(s.client->WaitClosed(kServerExitMs));
        EXPECT_FALSE(SlotHeld(machine_.LockPath(), 2));
        EXPECT_FALSE(Exists(machine_.WorkDir(s.pid)));
    }
    EndSession(*idle.client, AP_SENDER_RETRIEVAL);
    EXPECT_EQ(RetrievalMachine::WaitExit(idle.pid, kServerExitMs), 0);
}

TEST_F(RetrievalServerTest, SlotsAreSharedBetweenServers) {
    auto a = StartReady();
    auto b = StartReady();
    EXPECT_TRUE(SlotHeld(machine_.LockPath(), 1));
    EXPECT_TRUE(SlotHeld(machine_.LockPath(), 2));
    EXPECT_FALSE(SlotHeld(machine_.LockPath(), 3));
    // A killed server's slot is free for the next one.
    kill(a.pid, SIGKILL);
    // A process ended by a signal is reported as the negated signal number. Waiting for it here
    // also makes sure that its lock is gone before the next server searches.
    EXPECT_EQ(RetrievalMachine::WaitExit(a.pid, kServerExitMs), -SIGKILL);
    auto c = StartReady();
    // Slot 1 is the lowest free one while b still holds 2, so the new server reuses it and slot 3
    // stays free.
    EXPECT_TRUE(SlotHeld(machine_.LockPath(), 1));
    EXPECT_FALSE(SlotHeld(machine_.LockPath(), 3));
    EndSession(*b.client, AP_SENDER_RETRIEVAL);
    EndSession(*c.client, AP_SENDER_RETRIEVAL);
    EXPECT_EQ(RetrievalMachine::WaitExit(b.pid, kServerExitMs), 0);
    EXPECT_EQ(RetrievalMachine::WaitExit(c.pid, kServerExitMs), 0);
    EXPECT_FALSE(SlotHeld(machine_.LockPath(), 1));
    EXPECT_FALSE(SlotHeld(machine_.LockPath(), 2));
}

TEST_F(RetrievalServerTest, ServerBeyondTheLastSlotStartsWithoutOne) {
    std::string path = machine_.LockPath();
    root_.WriteFile("install/qvezr/var/retrieval/retrieval.loc", std::string(33, '\0'));
    std::vector<std::unique_ptr<ByteLock>> holders;
    // Takes the 32 slots but leaves byte 0 free, since the server needs that one to carry out its
    // search.
    for (int j = 1; j <= 32; ++j) {
        holders.push_back(std::make_unique<ByteLock>(path));
        ASSERT_TRUE(holders.back()->Take(j));
    }
    auto s = StartReady();
    // A full table is no error: SearchLock gives 0, the server notes that in its trace and serves
    // the session. At the end it has no slot to unlock.
    EXPECT_TRUE(
        WaitFor([&] { return machine_.TraceBytes("qvezrretrieval").find("noslot=1") != std::string::npos; }, kServerStartMs));
    EndSession(*s.client, AP_SENDER_RETRIEVAL);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 0);
    EXPECT_EQ(ReadFile(path), std::string(33, '\0'));
}

TEST_F(RetrievalServerTest, SlotSearchWaitsForTheMutexByte) {
    std::string path = machine_.LockPath();
    auto mutex = std::make_unique<ByteLock>(path);
    ASSERT_TRUE(mutex->Take(0));
    auto s = machine_.StartDirect("/opt/any/qvezrretrieval");
    // Gives the server time to reach the slot search, where it must stay without a slot as long as
    // byte 0 is held here.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(SlotHeld(path, 1));
    mutex->Release(0);
    auto released = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return SlotHeld(path, 1); }, kServerStartMs));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released);
    // One retry of at most 200 ms after the release; the bound leaves room for a loaded machine, where
    // the server may still be starting when the byte is released.
    EXPECT_LT(waited.count(), 5000);
    ASSERT_TRUE(WaitFor([&] { return WorkDirReady(s.pid); }, kServerStartMs));
    EndSession(*s.client, AP_SENDER_RETRIEVAL);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 0);
}

TEST_F(RetrievalServerTest, LockFileThatIsNotAFileIsRefused) {
    std::string scratch = root_.Path("scratch");
    root_.WriteFile("scratch", "scratch content");
    struct Case {
        const char* name;
        bool link;
    } cases[] = {{"symlink to a scratch file", true}, {"directory", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = machine_.LockPath();
        // The previous pass may have left either a link or a directory. rmdir fails on the one and
        // unlink on the other, so both are called and their results ignored.
        rmdir(path.c_str());
        unlink(path.c_str());
        unlink(qv::platform::EventLogPath("qvezr").c_str());
        ASSERT_EQ(c.link ? symlink(scratch.c_str(), path.c_str()) : mkdir(path.c_str(), 0700), 0);
        auto s = machine_.StartDirect("/opt/any/qvezrretrieval");
        EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 1);
        std::string log = machine_.EventLog();
        EXPECT_NE(log.find("0x800003EA"), std::string::npos) << log;
        EXPECT_NE(log.find("AS_OpenLockFile"), std::string::npos) << log;
        EXPECT_FALSE(Exists(machine_.WorkDir(s.pid)));
    }
    // Shows that the server did not write to or truncate the file behind the link.
    EXPECT_EQ(ReadFile(scratch), "scratch content");
}

TEST_F(RetrievalServerTest, LinkPlantedInTheWorkDirectoryLeavesItsTargetAlone) {
    root_.WriteFile("outside/keep.txt", "keep");
    auto s = StartReady();
    std::string work = machine_.WorkDir(s.pid);
    // One link leads to a folder and the other to a file. A removal that followed either of them
    // would delete keep.txt, while one that stopped at them would leave the work directory behind,
    // so both outcomes are checked.
    ASSERT_EQ(symlink(root_.Path("outside").c_str(), (work + "/send/escape").c_str()), 0);
    ASSERT_EQ(symlink(root_.Path("outside/keep.txt").c_str(), (work + "/tmp/file").c_str()), 0);
    EndSession(*s.client, AP_SENDER_RETRIEVAL);
    EXPECT_EQ(RetrievalMachine::WaitExit(s.pid, kServerExitMs), 0);
    EXPECT_FALSE(Exists(work));
    EXPECT_EQ(ReadFile(root_.Path("outside/keep.txt")), "keep");
}

} // namespace
