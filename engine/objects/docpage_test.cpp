// The page as an object: binding to a session and document, catalog versions passed to the layout,
// the category-label switches, the lookup by unique id, writable time fields, copies, dump records,
// and the work tables dropped on the peer when the page goes away.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docpage_test_support.h"
#include "document/document.h"
#include "objects/docpage.h"
#include "session/session.h"

namespace lumo::testing {
namespace {

using Lines = std::vector<std::string>;

// Checks a page through its public calls: each test builds pages as locals, changes them and reads
// the result back from the page, its layout or the dump log. Tests on this fixture open no peer
// session; at most they use a default-constructed one. The second fixture opens a session on a
// test peer of a chosen version, lets a page with a release list go out of scope, and compares the
// commands the peer logged. Because the destructor does work of its own, scope and declaration
// order matter throughout: a session has to outlive a page still bound to it.
class DocPageObjectTest : public TracedTest {
protected:
    // Keeps just the log lines that name the page class, in log order, so that output of other
    // classes can't disturb an exact comparison.
    Lines PageDumpLines() const {
        Lines out;
        for (const std::string& line : DumpLines())
            if (line.find("CZovEdizDocPageNew::") != std::string::npos)
                out.push_back(line);
        return out;
    }
};

TEST_F(DocPageObjectTest, APageWithoutDocumentIsUnboundUntilSetSessionBindsItAndItsLayout) {
    CZovEdizDocPageNew page;
    EXPECT_EQ(page.GetSession(), nullptr);
    EXPECT_EQ(page.GetDocumentPtr(), nullptr);
    EXPECT_EQ(page.GetLayoutObject()->GetSession(), nullptr);
    EXPECT_EQ(page.GetClassNameA(), LUMCString("CZovedizObject::CZovEdizDocPageNew::"));

    CZovEdizSession session;
    // Only the address of a document is passed on; nothing of it is read.
    alignas(CZovEdizDoc) unsigned char documentPlace[sizeof(CZovEdizDoc)];
    auto* document = reinterpret_cast<CZovEdizDoc*>(documentPlace);
    page.SetSession(&session, document);
    EXPECT_EQ(page.GetSession(), &session);
    EXPECT_EQ(page.GetDocumentPtr(), document);
    EXPECT_EQ(page.GetLayoutObject()->GetSession(), &session);
    EXPECT_EQ(page.GetLayoutObject()->GetDocument(), document);

    // The page is declared before the session and so is destroyed after it. Unbinding here keeps
    // the page's destructor from working with a session that is already gone.
    page.SetSession(nullptr, nullptr);
    EXPECT_EQ(page.GetLayoutObject()->GetSession(), nullptr);
    EXPECT_EQ(page.GetLayoutObject()->GetDocument(), nullptr);
}

TEST_F(DocPageObjectTest, TheSaveCatalogVersionReachesTheLayoutAndItsLists) {
    CZovEdizDocPageNew page;
    // The two versions differ, so a setter that wrote the other's field would show up.
    page.SetSaveCatalogVersion(22);
    page.SetLoadCatalogVersion(17);
    CQDEPLayoutNew* layout = page.GetLayoutObject();
    EXPECT_EQ(page.GetSaveCatalogVersion(), 22);
    EXPECT_EQ(page.GetLoadCatalogVersion(), 17);
    EXPECT_EQ(layout->GetSaveCatalogVersion(), 22);
    EXPECT_EQ(layout->GetDataList()->GetSaveCatalogVersion(), 22);
    EXPECT_EQ(layout->GetRowList()->GetSaveCatalogVersion(), 22);
}

TEST_F(DocPageObjectTest, CategoryLabelSwitchesAreZeroOrOneWhateverElseIsSet) {
    // Bit 0x8000 drives the column switch and 0x4000 the row switch. 0xFFFF3FFF sets every bit
    // except these two and must give 0 for both; 0xFFFFFFFF must give exactly 1, not the masked
    // bit value.
    struct Case {
        std::uint32_t word;
        int everyColumn;
        int everyRow;
    } const cases[] = {
        {0x0000, 0, 0}, {0x8000, 1, 0}, {0x4000, 0, 1}, {0xC000, 1, 1}, {0xFFFF3FFF, 0, 0}, {0xFFFFFFFF, 1, 1},
    };
    // One page serves all cases, so going from 0xC000 to 0xFFFF3FFF also shows that switches once
    // set are cleared again.
    CZovEdizDocPageNew page;
    for (const Case& c : cases) {
        page.GetLayoutObject()->SetOptionInf(c.word, 4);
        EXPECT_EQ(page.IsDrawCateEveryCol(), c.everyColumn) << std::hex << c.word;
        EXPECT_EQ(page.IsDrawCateEveryRow(), c.everyRow) << std::hex << c.word;
    }
}

TEST_F(DocPageObjectTest, LookupByUniqueIdFindsTheFirstOfTwoAndNothingOutsideARecordPass) {
    TablePage page;
    EXPECT_EQ(page.GetObjectForUniqueID(0), nullptr) << "the table is empty outside a record pass";
    CZovedizObject first, second, other;
    first.SetUID(5);
    second.SetUID(5);
    other.SetUID(6);
    // The object with id 6 goes in first, so a lookup that simply returned the first entry would
    // fail for id 5.
    page.ObjectTable().Add(&other);
    page.ObjectTable().Add(&first);
    page.ObjectTable().Add(&second);
    EXPECT_EQ(page.GetObjectForUniqueID(5), &first);
    EXPECT_EQ(page.GetObjectForUniqueID(6), &other);
    EXPECT_EQ(page.GetObjectForUniqueID(7), nullptr);
    // The three objects are locals declared after the page and are destroyed before it. Emptying
    // the table first leaves the page no pointers to dead objects.
    page.ObjectTable().RemoveAll();
}

TEST_F(DocPageObjectTest, TimeAndTimeSpanAreWritableThroughTheirReferences) {
    CZovEdizDocPageNew page;
    EXPECT_EQ(page.GetTime().GetTime(), 0);
    EXPECT_EQ(page.GetTimeSpan(), 0);
    // If GetTime returned a copy, this line would still compile but the value would be lost;
    // reading it back below rules that out.
    page.GetTime() = LUMCTime(1700000000);
    page.GetTimeSpan() = 42;
    EXPECT_EQ(page.GetTime().GetTime(), 1700000000);
    EXPECT_EQ(page.GetTimeSpan(), 42);
}

TEST_F(DocPageObjectTest, ANewPageStartsIdle) {
    CZovEdizDocPageNew page;
    EXPECT_EQ(page.GetAggCommandObject(), nullptr);
    EXPECT_EQ(page.GetWorkTableName(), LUMCString(""));
    EXPECT_EQ(page.GetTotalNumber(), 0);
    EXPECT_EQ(page.GetIsFlowInspector(), 0);
    EXPECT_EQ(page.CanSaveCatalog(), 0);
    CZovEdizDocPageNew::StringArray names;
    // With a name already in the array, a call that appended to it or left it untouched would be
    // noticed.
    names.Add("stale");
    page.GetReleaseTableList(&names);
    EXPECT_EQ(names.GetSize(), 0) << "the output becomes a copy of the empty list";
}

TEST_F(DocPageObjectTest, TheReleaseListKeepsOneOfEachNameComparedExactly) {
    CZovEdizDocPageNew page;
    page.AddReleaseTableList(LUMCString("LUMAGGA1"));
    CZovEdizDocPageNew::StringArray more;
    for (const char* name : {"T2", "LUMAGGA1", "lumagga1", "T2", "T3"})
        more.Add(name);
    // Added one by one to the list holding LUMAGGA1: T2 is new, LUMAGGA1 is a repeat, lumagga1
    // differs in case and stays, the second T2 is a repeat, T3 is new. Four names remain, in the
    // order first seen.
    page.AddReleaseTableList(more);
    CZovEdizDocPageNew::StringArray names;
    page.GetReleaseTableList(&names);
    Lines got;
    for (int i = 0; i < names.GetSize(); ++i)
        got.push_back(static_cast<const char*>(names.GetAt(i)));
    EXPECT_EQ(got, (Lines{"LUMAGGA1", "T2", "lumagga1", "T3"}));
}

TEST_F(DocPageObjectTest, ACopyTakesTheSettingsAndLayoutButOwnsNothingOfItsSource) {
    // Declared ahead of all the pages so that it is destroyed last, since each of them is bound to
    // it and carries a release list.
    CZovEdizSession session;
    auto source = std::make_unique<CZovEdizDocPageNew>();
    source->SetSession(&session, nullptr);
    source->SetTitleString(LUMCString("Monthly sales"));
    source->AddReleaseTableList(LUMCString("LUMAGGA7"));
    source->SetOutputLimit(9);
    source->GetTime() = LUMCTime(123);
    PageLayout(*source).Row(Point(1, {{"Region", 2}}));

    CZovEdizDocPageNew copy(*source);
    CZovEdizDocPageNew assigned;
    // Gives the target a data item of its own beforehand; the count of 0 expected below proves
    // that assignment replaces the old lists instead of adding to them.
    PageLayout(assigned).Data(Item("Sales"));
    assigned = *source;
    source.reset(); // the copies must not need anything their source owned
    for (CZovEdizDocPageNew* page : {&copy, &assigned}) {
        EXPECT_EQ(page->GetSession(), &session);
        EXPECT_EQ(page->GetTitleString(), LUMCString("Monthly sales"));
        EXPECT_EQ(page->GetOutputLimit(), 9);
        EXPECT_EQ(page->GetTime().GetTime(), 123);
        EXPECT_EQ(page->GetAggCommandObject(), nullptr);
        // The source's row point has one display column, Region, which makes one entry.
        EXPECT_EQ(page->GetLayoutObject()->GetRowList()->GetCount(), 1);
        EXPECT_EQ(page->GetLayoutObject()->GetDataList()->GetCount(), 0);
        CZovEdizDocPageNew::StringArray names;
        page->GetReleaseTableList(&names);
        ASSERT_EQ(names.GetSize(), 1);
        EXPECT_EQ(names.GetAt(0), LUMCString("LUMAGGA7"));
    }
}

TEST_F(DocPageObjectTest, PublicMethodsLeaveTheirStartAndEndInTheDumpLog) {
    {
        // The inner scope ends the page before the log is read, so the destructor's lines are
        // included.
        CZovEdizDocPageNew page;
        page.SetSaveCatalogVersion(22);
        (void)page.GetLayoutObject();
    }
    // Comparing the whole list also fixes the nesting, with DeleteContents running inside the
    // destructor, and fails on any extra page line.
    EXPECT_EQ(PageDumpLines(),
              (Lines{"LUM_O - CZovEdizDocPageNew::CZovEdizDocPageNew Start",
                     "LUM_O - CZovEdizDocPageNew::CZovEdizDocPageNew End",
                     "LUM_O - CZovEdizDocPageNew::SetSaveCatalogVersion Start",
                     "LUM_O - CZovEdizDocPageNew::SetSaveCatalogVersion End",
                     "LUM_O - CZovEdizDocPageNew::GetLayoutObject Start",
                     "LUM_O - CZovEdizDocPageNew::GetLayoutObject End",
                     "LUM_O - CZovEdizDocPageNew::~CZovEdizDocPageNew Start",
                     "LUM_O - CZovEdizDocPageNew::DeleteContents Start",
                     "LUM_O - CZovEdizDocPageNew::DeleteContents End",
                     "LUM_O - CZovEdizDocPageNew::~CZovEdizDocPageNew End"}));
}

// ---- Work tables dropped against the peer -------------------------------------------------------

class DocPageReleaseTest : public PagePeerTest {
protected:
    // A page with the release list "LUMAGGA1", "LUMAGGA1", "T2", bound to `session` (null: unbound),
    // destroyed at once.
    static void DestroyPageWithTables(CZovEdizSession* session) {
        CZovEdizDocPageNew page;
        page.SetSession(session, nullptr);
        page.AddReleaseTableList(LUMCString("LUMAGGA1"));
        // The repeated name must still lead to a single drop command.
        page.AddReleaseTableList(LUMCString("LUMAGGA1"));
        page.AddReleaseTableList(LUMCString("T2"));
    }
};

TEST_F(DocPageReleaseTest, DestructionDropsEachListedTableOnServersFrom30200000) {
    // 30199999 lies one below the limit and sends nothing. The last case has a sufficient version
    // but an unbound page, so the binding alone decides.
    struct Case {
        std::uint32_t version;
        bool bound;
        Lines commands;
    } const cases[] = {
        {30200000, true, {"LUMLHZ LUMAGGA1", "LUMLHZ T2"}},
        {80000000, true, {"LUMLHZ LUMAGGA1", "LUMLHZ T2"}},
        {30199999, true, {}},
        {30200000, false, {}},
    };
    for (const Case& c : cases) {
        CZovEdizSession* session = Session(c.version);
        // Commands() is also empty when no peer was started, so the cases expecting no commands
        // mean something only once the session is known to be open.
        ASSERT_NE(session, nullptr);
        DestroyPageWithTables(c.bound ? session : nullptr);
        EXPECT_EQ(Commands(), c.commands) << c.version << (c.bound ? " bound" : " unbound");
        // Stopped only after the commands are read, and before the next case opens a session at
        // its own version.
        StopPeer();
    }
}

TEST_F(DocPageReleaseTest, ARefusedDropDoesNotKeepTheNextFromBeingSent) {
    CZovEdizSession* session = Session(30200000, "[command refusedrop]\n"
                                                 "body = LUMLHZ LUMAGGA1\n"
                                                 "status = 12\n"
                                                 "msgid = LUM99001E\n"
                                                 "msgtext = no such table\n");
    ASSERT_NE(session, nullptr);
    DestroyPageWithTables(session);
    // The log holds what the peer received, so the refused drop is listed too; T2 after it shows
    // that the loop went on.
    EXPECT_EQ(Commands(), (Lines{"LUMLHZ LUMAGGA1", "LUMLHZ T2"}));
}

} // namespace
} // namespace lumo::testing
