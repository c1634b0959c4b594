// The document's drill operations without a server: the session and page checks of each public
// form and their codes, what the operations do without an active page, the refusal of a bound
// session whose context is gone, the drill-detail switch, and the trace records of the drill-detail
// bodies. The forwarding of an executed page's drills is in docmart_peer_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "docdrill.h"
#include "docframe.h"
#include "document/document.h"
#include "document_test_support.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "testing/raised_by.h"

namespace lum_document::testing {
namespace {

using lumd::testing::Raised;
using lumd::testing::RaisedBy;
using lumo::testing::TracePointer;

struct DrillCall {
    const char* name;
    std::function<void(CZovEdizDoc&)> call;
};

// Every drill operation with arguments a page refuses or ignores.
std::vector<DrillCall> DrillCalls() {
    return {
        {"CreateDrillStepDoc", [](CZovEdizDoc& d) { d.CreateDrillStepDoc(1, 0, 0); }},
        {"StartDrillJump",
         [](CZovEdizDoc& d) {
             CControlPoint* source = nullptr;
             std::vector<CControlPoint*> targets;
             d.StartDrillJump(1, 0, 0, &source, &targets);
         }},
        {"CreateDrillJumpDoc", [](CZovEdizDoc& d) { d.CreateDrillJumpDoc(nullptr); }},
        {"EndDrillJump", [](CZovEdizDoc& d) { d.EndDrillJump(); }},
        {"StartDrillDetail",
         [](CZovEdizDoc& d) {
             std::vector<CGroupObject*> groups;
             d.StartDrillDetail({0}, {0}, &groups);
         }},
        {"CreateDrillDetailDoc", [](CZovEdizDoc& d) { d.CreateDrillDetailDoc(nullptr); }},
        {"EndDrillDetail", [](CZovEdizDoc& d) { d.EndDrillDetail(); }},
        {"CanUseDrillDetail",
         [](CZovEdizDoc& d) {
             int result = 0;
             d.CanUseDrillDetail(&result);
         }},
        {"SetDrillDetail", [](CZovEdizDoc& d) { d.SetDrillDetail(1); }},
    };
}

// The codes of the calls in DrillCalls order (-1: nothing raised); every refusal of the document's
// own carries no text and is not on server.
std::vector<int> Codes(CZovEdizDoc& doc) {
    std::vector<int> codes;
    for (const DrillCall& c : DrillCalls()) {
        const Raised raised = RaisedBy([&] { c.call(doc); });
        EXPECT_EQ(raised.message, "") << c.name;
        EXPECT_FALSE(raised.onServer) << c.name;
        codes.push_back(raised.code);
    }
    return codes;
}

class DocDrillTest : public lumo::testing::TracedTest {
protected:
    CZovEdizSession session_;
};

TEST_F(DocDrillTest, EachOperationChecksTheSessionWithItsOwnCode) {
    CZovEdizDoc doc;
    EXPECT_EQ(Codes(doc), (std::vector<int>{13, 13, 102, -1, 13, 102, 13, -1, 1}));
}

// With a session: 97 for a start on a document that has not exactly one page, 102 for a missing
// active page, and the page's own refusals otherwise (13: no result; 99: no drill started).
TEST_F(DocDrillTest, ThePageChecks) {
    struct Case {
        const char* what;
        int pages;
        int activeIndex;
        std::vector<int> codes;
    } const cases[] = {
        {"one page, not executed", 1, 0, {13, 13, 99, -1, 13, 99, -1, -1, -1}},
        {"two pages", 2, 0, {97, 97, 99, -1, 97, 99, -1, -1, -1}},
        {"one page, none active", 1, 3, {102, 102, 102, -1, 102, 102, -1, -1, -1}},
        {"no page", 0, 0, {97, 97, 102, -1, 97, 102, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZovEdizDoc doc;
        for (int i = 1; i < c.pages; ++i)
            doc.AddDocument();
        if (c.pages == 0)
            DocumentProbe(doc).DeleteAllPages();
        DocumentProbe(doc).SetActiveIndex(c.activeIndex);
        doc.SetSession(&session_);
        EXPECT_EQ(Codes(doc), c.codes);
        doc.SetSession(nullptr);
    }
}

TEST_F(DocDrillTest, WithoutAnActivePageTheDrillDetailIsNotUsable) {
    CZovEdizDoc doc;
    DocumentProbe(doc).SetActiveIndex(3);
    int result = 0;
    doc.CanUseDrillDetail(&result);
    EXPECT_EQ(result, kDrillDetailNotUsable);
    DocumentProbe(doc).SetActiveIndex(0);
    doc.CanUseDrillDetail(&result);
    EXPECT_EQ(result, 101) << "the page's answer: its OR-condition list is empty";
}

// An empty OR-condition list leaves the page's drill-detail state whatever the mode.
TEST_F(DocDrillTest, SetDrillDetailOnAnEmptyListChangesNothing) {
    CZovEdizDoc doc;
    doc.SetSession(&session_);
    int before = 0;
    doc.GetDrillDetail(&before);
    for (int mode : {1, 2, 7}) {
        EXPECT_EQ(RaisedBy([&] { doc.SetDrillDetail(mode); }).code, -1) << mode;
        int state = 0;
        doc.GetDrillDetail(&state);
        EXPECT_EQ(state, before) << mode;
    }
    doc.SetSession(nullptr);
}

// The drill-detail bodies refuse a session whose context is gone as the call frame does, with its
// record; the other operations do not look at the context.
TEST_F(DocDrillTest, ADeadSessionIsRefusedByTheDrillDetailBodies) {
    CZovEdizDoc doc;
    doc.SetSession(&session_);
    void* const context = session_.GetCVT();
    session_.SetCVT(nullptr);
    const std::vector<int> codes = Codes(doc);
    session_.SetCVT(context);
    doc.SetSession(nullptr);
    EXPECT_EQ(codes, (std::vector<int>{13, 13, 99, -1, 1, 99, 1, -1, -1}));
    int refusals = 0;
    for (const auto& r : Records({kDocStartDrillDetail, kDocEndDrillDetail}))
        refusals += r.kind == 4 && r.text == "INVALID CALL" ? 1 : 0;
    EXPECT_EQ(refusals, 2);
}

// StartDrillDetail, CreateDrillDetailDoc and EndDrillDetail record their start (the create with the
// group's address) and their normal end; a refusal of the page leaves the end record out.
TEST_F(DocDrillTest, TheDrillDetailBodiesTrace) {
    CZovEdizDoc doc;
    doc.SetSession(&session_);
    std::vector<CGroupObject*> groups;
    EXPECT_EQ(RaisedBy([&] { doc.StartDrillDetail({0}, {0}, &groups); }).code, 13);
    auto* const group = reinterpret_cast<CGroupObject*>(0x1234);
    EXPECT_EQ(RaisedBy([&] { doc.CreateDrillDetailDoc(group); }).code, 99);
    doc.EndDrillDetail();
    doc.SetSession(nullptr);

    std::vector<std::string> seen;
    for (const auto& r : Records({kDocStartDrillDetail, kDocCreateDrillDetailDoc, kDocEndDrillDetail})) {
        EXPECT_EQ(r.session, TracePointer(&session_));
        EXPECT_EQ(r.object, TracePointer(&doc));
        seen.push_back(std::to_string(r.function) + ":" + std::to_string(r.kind) + ":" + r.text);
    }
    const std::vector<std::string> expected = {"2090:1:", "2091:1:(" + TracePointer(group) + ")", "2092:1:", "2092:2:"};
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace lum_document::testing
