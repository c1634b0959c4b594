// The call frame on a probe interface object: its trace records read back from the API trace file,
// the refusal of destroyed objects, server and internal failures, the thread gate and the translation
// of caught exceptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "callframe.h"
#include "objects_test_support.h"
#include "session/session.h"

namespace lumo {
namespace {

using testing::Raised;
using testing::RaisedBy;
using testing::TracePointer;
using testing::TraceRecord;

int g_work = 0; // bodies that ran

// An interface object as CControlPoint, CDataItem and CGroupObject are: registered while it lives,
// marked and unregistered by its destructor.
class Probe : public CZovedizObject {
public:
    explicit Probe(CZovEdizSession* session) : session_(session) {
        m_strClassName += "CProbe::";
        RegisterLiveObject(this);
    }
    ~Probe() override {
        MarkDestroyed();
        UnregisterLiveObject(this);
    }
    void MarkDestroyed() { m_strClassName += "DELETED::"; }
    CZovEdizSession* GetSession() { return session_; }

    int Run(unsigned id, int argument) {
        ApiFrame frame(this, id);
        frame.Enter("arg:%d", argument);
        ++g_work;
        frame.Exit("return value:%d", argument * 2);
        return argument * 2;
    }
    // A step that asks the server, which refuses with `message` (null: no message).
    void Request(int code, const char* message) {
        ApiFrame frame(this, kCpGetControlPointInformation);
        frame.EnterOnce("ControlPoint:%s", "probe");
        frame.ClearServerMessage();
        if (message != nullptr)
            session_->GetRegMegPtr()->RegisterMessage(nullptr, nullptr, message,
                                                      static_cast<int>(std::strlen(message)));
        throw frame.ServerFailure(code);
    }
    void Step(int status) {
        ApiFrame frame(this, kCpGetControlPointInformation);
        frame.EnterOnce("%s", "");
        throw frame.InternalError(status);
    }

private:
    CZovEdizSession* session_;
};

// A call through the stale pointer of a deleted object, as a caller holding one makes it. The
// sanitizer's own type check of a call reads the object's type first; it is off for this call, so
// that what is checked is that the frame itself reads nothing of the freed object.
__attribute__((no_sanitize("vptr"))) void RunStale(std::uintptr_t address, unsigned id) {
    reinterpret_cast<Probe*>(address)->Run(id, 1);
}

class CallFrameTest : public testing::TracedTest {};

TEST_F(CallFrameTest, EnterTwiceThenExit) {
    CZovEdizSession session;
    Probe probe(&session);
    EXPECT_EQ(probe.Run(kCpGetCategoryNumber, 3), 6);
    const auto records = Records({kCpGetCategoryNumber});
    ASSERT_EQ(records.size(), 3u);
    const std::string none = TracePointer(nullptr), with = TracePointer(&session), self = TracePointer(&probe);
    const TraceRecord expected[] = {
        {1, kCpGetCategoryNumber, none, self, "arg:3"},
        {1, kCpGetCategoryNumber, with, self, "arg:3"},
        {2, kCpGetCategoryNumber, with, self, "return value:6"},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].session, expected[i].session) << i;
        EXPECT_EQ(records[i].object, expected[i].object) << i;
        EXPECT_EQ(records[i].text, expected[i].text) << i;
    }
}

// A deleted object is never read: its records go without a session and nothing of the method runs.
TEST_F(CallFrameTest, DeletedObjectIsRefusedWithOneErrorRecord) {
    CZovEdizSession session;
    struct Case {
        unsigned id;
        const char* text;
    } const cases[] = {
        {kCpGetCategoryNumber, "INVALID CALL"},
        {kCpCheckExist, "INAVLID CALL"},
        {kCpGetWebData, ""},
        {kDiGetAggMethod, "INAVLID CALL"},
        {kGroupGetControlPointEntryInformation, "INVALID CALL"},
    };
    for (const Case& c : cases) {
        auto* probe = new Probe(&session);
        const std::uintptr_t address = testing::StaleAddress(probe);
        delete probe;
        const int work = g_work;
        const Raised refused = RaisedBy([&] { RunStale(address, c.id); });
        EXPECT_EQ(refused.code, kCodeInvalidCall) << c.id;
        EXPECT_EQ(refused.message, "") << c.id;
        EXPECT_FALSE(refused.onServer) << c.id;
        EXPECT_EQ(g_work, work) << c.id;
        const auto records = Records({c.id});
        ASSERT_EQ(records.size(), 3u) << c.id << ": two ENTER, one ERROR, no EXIT";
        EXPECT_EQ(records[2].kind, 4u) << c.id;
        EXPECT_EQ(records[2].text, c.text) << c.id;
        for (const TraceRecord& r : records)
            EXPECT_EQ(r.session, TracePointer(nullptr)) << c.id << ": the session of a freed object is not read";
    }
}

// An object being destroyed is still registered: its record carries its session.
TEST_F(CallFrameTest, MarkedLiveObjectIsRefusedWithItsSession) {
    CZovEdizSession session;
    Probe probe(&session);
    probe.MarkDestroyed();
    const int work = g_work;
    EXPECT_EQ(RaisedBy([&] { probe.Run(kCpSetCondition, 1); }).code, kCodeInvalidCall);
    EXPECT_EQ(g_work, work);
    const auto records = Records({kCpSetCondition});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].kind, 4u);
    EXPECT_EQ(records[2].session, TracePointer(&session));
    EXPECT_EQ(records[2].text, "INAVLID CALL");

    // Methods without a check run on; the GetName kind refuses an object without a session instead.
    EXPECT_EQ(probe.Run(kCpGetRouteHeading, 2), 4);
    Probe alone(nullptr);
    EXPECT_EQ(RaisedBy([&] { alone.Run(kCpGetName, 1); }).code, kCodeInvalidCall);
    const auto named = Records({kCpGetName});
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[2].text, "INVALID CALL");
    EXPECT_EQ(Probe(&session).Run(kCpGetName, 5), 10);
}

TEST_F(CallFrameTest, ServerFailureCarriesTheSessionsMessage) {
    CZovEdizSession session;
    Probe probe(&session);
    session.GetRegMegPtr()->RegisterMessage(nullptr, nullptr, "stale", 5); // cleared by the call
    const Raised withMessage = RaisedBy([&] { probe.Request(89, "x"); });
    EXPECT_EQ(withMessage.code, 89);
    EXPECT_EQ(withMessage.message, "x");
    EXPECT_TRUE(withMessage.onServer);
    const Raised without = RaisedBy([&] { probe.Request(89, nullptr); });
    EXPECT_EQ(without.code, 89);
    EXPECT_EQ(without.message, "");
    EXPECT_FALSE(without.onServer);
    EXPECT_EQ(Records({kCpGetControlPointInformation}).size(), 2u) << "one ENTER each, no EXIT";
}

TEST_F(CallFrameTest, InternalErrorTextComesFromTheSession) {
    CZovEdizSession session;
    session.SetInternalErrorInfo(0x3B000000, "no room");
    struct Case {
        CZovEdizSession* session;
        const char* message;
    } const cases[] = {
        {&session, "Internal Error (5:989855744) - no room"},
        {nullptr, "Internal Error (5:0) - "},
    };
    for (const Case& c : cases) {
        Probe probe(c.session);
        const Raised raised = RaisedBy([&] { probe.Step(5); });
        EXPECT_EQ(raised.code, kCodeInternalError);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_FALSE(raised.onServer);
    }
}

TEST_F(CallFrameTest, GateRefusesASecondCallAndIsReleasedOnEveryExit) {
    CZovEdizSession session;
    std::promise<void> entered, release;
    std::thread holder([&] {
        Gated(&session, OnServer::kWhenMessage, [&] {
            entered.set_value();
            release.get_future().wait();
        });
    });
    entered.get_future().wait();
    bool ran = false;
    const Raised busy = RaisedBy([&] { Gated(&session, OnServer::kWhenMessage, [&] { ran = true; }); });
    EXPECT_EQ(busy.code, kCodeBusy);
    EXPECT_EQ(busy.message, "");
    EXPECT_FALSE(busy.onServer);
    EXPECT_FALSE(ran);
    release.set_value();
    holder.join();

    EXPECT_EQ(Gated(&session, OnServer::kNever, [] { return 7; }), 7) << "released after a normal end";
    EXPECT_THROW(Gated(&session, OnServer::kNever, [] { throw std::runtime_error("x"); }), std::runtime_error);
    const Raised translated =
        RaisedBy([&] { Gated(&session, OnServer::kWhenMessage, [] { throw CZovEdizException("x", false, 20); }); });
    EXPECT_EQ(translated.code, 20);
    EXPECT_TRUE(translated.onServer);
    ASSERT_EQ(session.EnterThread(), 1) << "released after every throw";
    session.ExitThread();
    EXPECT_EQ(RaisedBy([] { Gated(nullptr, OnServer::kNever, [] {}); }).code, kCodeInvalidCall);
}

TEST(TranslationTest, CaughtMessageAndCodeWithTheRulesFlag) {
    struct Case {
        const char* message;
        bool caughtOnServer;
        OnServer rule;
        bool onServer;
    } const cases[] = {
        {"x", false, OnServer::kWhenMessage, true}, {"", true, OnServer::kWhenMessage, false},
        {"x", false, OnServer::kAsCaught, false},   {"x", true, OnServer::kAsCaught, true},
        {"x", true, OnServer::kNever, false},
    };
    for (const Case& c : cases) {
        const Raised raised =
            RaisedBy([&] { Translating(c.rule, [&] { throw CZovEdizException(c.message, c.caughtOnServer, 20); }); });
        EXPECT_EQ(raised.code, 20);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_EQ(raised.onServer, c.onServer) << c.message << " " << c.caughtOnServer;
    }
    EXPECT_THROW(Translating(OnServer::kNever, [] { throw std::logic_error("other"); }), std::logic_error);
    EXPECT_EQ(Translating(OnServer::kNever, [] { return 3; }), 3);
}

// With the trace file limited to types up to TRACE, only the records of types 2 and 3 reach it: the
// table's types 5 and 6 stay out.
class CallFrameTypesTest : public testing::TracedTest {
protected:
    CallFrameTypesTest() : TracedTest("TRACE") {}
};

TEST_F(CallFrameTypesTest, RecordTypesComeFromTheTable) {
    CZovEdizSession session;
    Probe probe(&session);
    probe.Run(kCpGetCategoryNumber, 1); // 2 and 3
    probe.Run(kCpGetName, 1);           // 5 and 6
    probe.Run(kCpIsNumType, 1);         // 5 and 3
    probe.Run(kDiGetDefaultDataFormat, 1);
    EXPECT_EQ(Records({kCpGetCategoryNumber}).size(), 3u);
    EXPECT_EQ(Records({kCpGetName}).size(), 0u);
    const auto numType = Records({kCpIsNumType});
    ASSERT_EQ(numType.size(), 1u);
    EXPECT_EQ(numType[0].kind, 2u);
    EXPECT_EQ(Records({kDiGetDefaultDataFormat}).size(), 0u);
}

} // namespace
} // namespace lumo
