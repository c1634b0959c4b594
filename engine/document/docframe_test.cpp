// The document's call frame, driven directly as a long-running method drives it: the session's gate
// held by one call and refused to a second, released on every way out, and the two re-wrap rules.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "docframe.h"
#include "objects_test_support.h"
#include "session/session.h"

namespace lum_document::testing {
namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;

// The frames made here share one session, and with it one gate. The int member only lends its
// address as the object pointer of the records.
class DocumentFrameTest : public lumo::testing::TracedTest {
protected:
    // Each call builds a fresh frame, so whatever carries over between calls lives in the session,
    // not in the frame.
    DocFrame Frame(unsigned id = kDocExecute) { return DocFrame(&object_, &session_, id, "Execute"); }

    int object_ = 0;
    CZovEdizSession session_;
};

TEST_F(DocumentFrameTest, ASecondGatedCallIsRefusedAtOnceWhileTheFirstRuns) {
    // Two promises fix the order of the threads: `entered` reports that the first body is running
    // with the gate held, and `proceed` keeps it there. Without the first wait, the second call
    // could take the gate before the first.
    std::promise<void> entered;
    std::promise<void> proceed;
    std::future<int> first = std::async(std::launch::async, [&] {
        return Frame().Gated(RewrapRule::kA, "LUM45091I", [&] {
            entered.set_value();
            proceed.get_future().wait();
            return 7;
        });
    });
    entered.get_future().wait();
    bool ran = false;
    // A different function id and rule are used on purpose: the refusal depends on the session
    // alone. Gated takes the gate outside the try block of Rewrapping, so this exception arrives
    // without being re-wrapped.
    const Raised busy = RaisedBy([&] { Frame(kDocDownLoadData).Gated(RewrapRule::kB, nullptr, [&] { ran = true; }); });
    EXPECT_EQ(busy.code, 81);
    EXPECT_EQ(busy.message, "");
    EXPECT_FALSE(busy.onServer);
    EXPECT_FALSE(ran);
    // Must come before first.get(), which would otherwise wait forever on a body that is still
    // blocked.
    proceed.set_value();
    EXPECT_EQ(first.get(), 7);
    EXPECT_EQ(Frame().Gated(RewrapRule::kB, nullptr, [] { return 3; }), 3) << "the gate is free again";
}

TEST_F(DocumentFrameTest, EveryWayOutOfTheBodyReleasesTheGate) {
    const Raised failed =
        RaisedBy([&] { Frame().Gated(RewrapRule::kB, nullptr, [] { throw CZovEdizException("no", false, 12); }); });
    EXPECT_EQ(failed.code, 12);
    // A result of 1 shows that the mark was free. The probe takes the mark itself, so ExitThread
    // has to follow or the next Gated call would fail with 81.
    EXPECT_EQ(session_.EnterThread(), 1);
    session_.ExitThread();
    // Rewrapping catches only CZovEdizException; this type passes it by, and unwinding still runs
    // the gate's destructor.
    EXPECT_THROW(Frame().Gated(RewrapRule::kB, nullptr, [] { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_EQ(session_.EnterThread(), 1);
    session_.ExitThread();
}

// The catalogue (of either language) is found in the working folder.
TEST_F(DocumentFrameTest, TheRulesSetTheOnServerFlag) {
    qv::testing::TempDir folder;
    lumc::testing::ScopedWorkingFolder inside(folder.path());
    for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
        ASSERT_TRUE(lumc::testing::WriteCatalogue(file, {{91, 'I', " (execution)"}}));
    CZovEdizSession session;
    ASSERT_NE(session.GetCVT(), nullptr);
    // Kind 5 adds nothing under rule B. In the last row the appended text makes the message
    // non-empty, yet the flag stays false because rule A copies it.
    struct Case {
        RewrapRule rule;
        int kind;
        const char* message;
        bool caughtOnServer;
        const char* expected;
        bool onServer;
    } const cases[] = {
        {RewrapRule::kB, 3, "server says", false, "server says", true},
        {RewrapRule::kB, 3, "", true, "", false},
        {RewrapRule::kB, 5, "", true, "", false},
        {RewrapRule::kA, 3, "server says", false, "server says", false},
        {RewrapRule::kA, 3, "", true, "", true},
        {RewrapRule::kA, 5, "server says", true, "server says (execution)", true},
        {RewrapRule::kA, 5, "", false, " (execution)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule == RewrapRule::kA ? "A " : "B ") + std::to_string(c.kind) + " " + c.message);
        session.SetKestKind(c.kind);
        const Raised r = RaisedBy([&] {
            DocFrame(&object_, &session, kDocExecute, "Execute").Gated(c.rule, "LUM45091I", [&] {
                throw CZovEdizException(c.message, c.caughtOnServer, 13);
            });
        });
        EXPECT_EQ(r.code, 13);
        EXPECT_EQ(r.message, c.expected);
        EXPECT_EQ(r.onServer, c.onServer);
    }
}

TEST_F(DocumentFrameTest, RecordsCarryTheArgumentsAndTheResult) {
    DocFrame frame = Frame();
    frame.Enter("(%d,%d)", 1, 2);
    frame.CheckSession();
    frame.Info("Query Type:%d", 0);
    frame.Exit("%s", "");
    const auto records = Records({kDocExecute});
    // Enter writes two records, a passing CheckSession none, Info and Exit one each: 2 + 0 + 1 + 1
    // = 4. The assertion also keeps the loop below within the four expected entries.
    ASSERT_EQ(records.size(), 4u);
    const std::string none = lumo::testing::TracePointer(nullptr);
    const std::string with = lumo::testing::TracePointer(&session_);
    const lumo::testing::TraceRecord expected[] = {
        {1, kDocExecute, none, "", ""},
        {1, kDocExecute, with, "", "(1,2)"},
        {3, kDocExecute, with, "", "Query Type:0"},
        {2, kDocExecute, with, "", ""},
    };
    // Only kind, session and text are compared; the index in the failure output tells which record
    // differs.
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].session, expected[i].session) << i;
        EXPECT_EQ(records[i].text, expected[i].text) << i;
    }
}

} // namespace
} // namespace lum_document::testing
