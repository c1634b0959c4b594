// The page record "DOCPAGE": its version gates, the objects written once each and numbered by their
// position, the classes and links a load restores, the closing dates pruned both ways, ids that name
// nothing, and loads that fail without leaking or keeping anything (the sanitizer build checks leaks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "docpage_test_support.h"
#include "document/andorconditionlist.h"
#include "document/document.h"
#include "objects/andorobjectdata.h"
#include "objects/closeobject.h"
#include "objects/displaytime.h"
#include "objects/docpage.h"
#include "objects/timetemplate.h"
#include "timepoint_test_support.h"

namespace lumo::testing {
namespace {

using Layout = CQDEPLayoutNew;

// The lines of a page record in front of its object count, for version `version` (time 0, span 0).
std::string RecordHead(int version) {
    std::string head =
        std::string("\0DOCPAGE\0\n", 10) + std::to_string(version) + "\n" + std::string("0\0\n", 3) + "0\n";
    if (version >= 22)
        head += std::string("\0\0\n\0\0\n\0\0\n\0\0\n\0\0\n", 15) + "0\n0\n0\n0\n0\n";
    return head;
}

std::string Replace(std::string bytes, const std::string& from, const std::string& to, bool last = false) {
    const std::size_t at = last ? bytes.rfind(from) : bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    return bytes;
}

class PageRecordTest : public TracedTest {
protected:
    CZovEdizDocPageNew& Page() { return *doc_.GetActiveDocument(); }
    CZovEdizDocPageNew& Second() { return *second_.GetActiveDocument(); }
    Layout& L(CZovEdizDocPageNew& page) { return *page.GetLayoutObject(); }
    std::string Path() const { return dir_.Path("page.rec"); }

    CQDELDataDetailObjectNew* MakeItem(const char* id, const char* parent) {
        auto* item = new CQDELDataDetailObjectNew(nullptr, &doc_);
        item->SetData(LUMCString(id), LUMCString(parent), LUMCString(std::string(id) + " head"), 0, 3, 1);
        item->SetPTID(LUMCString(parent));
        item->SetForm(0x101);
        return item;
    }
    std::string Save() { return SavedRecord(Page(), Path()); }
    void Load(const std::string& bytes) { LoadRecord(Second(), Path(), bytes); }
    int TableSize(CZovEdizDocPageNew& page) { return static_cast<TablePage&>(page).ObjectTable().GetSize(); }

    CZovEdizDoc doc_;
    CZovEdizDoc second_;
};

// A text line: NUL, the bytes, NUL, line end.
std::string T(const std::string& text) {
    return std::string(1, '\0') + text + std::string("\0\n", 2);
}

// Lines 5 to 14 stand only from version 22; 11 is still read, 24 is refused; an unset version is 23.
TEST_F(PageRecordTest, VersionsGateTheReservedLinesAndBoundTheReader) {
    CQDEPLayoutNew emptyLayout;
    const std::string layoutBlock = SavedRecord(emptyLayout, Path() + ".lad");
    const std::string v22 = T("DOCPAGE") + "22\n" + std::string("77\0\n", 4) + "5\n" + T("R1") + T("R2") + T("") +
                            T("") + T("R5") + "1\n2\n3\n4\n-5\n" + "0\n";
    CZovEdizDocPageNew source;
    LoadRecord(source, Path(), v22 + layoutBlock);
    EXPECT_EQ(source.GetTime().GetTime(), 77);
    EXPECT_EQ(source.GetTimeSpan(), 5);
    source.SetSaveCatalogVersion(22);
    EXPECT_EQ(SavedRecord(source, Path()).substr(0, v22.size()), v22) << "the reserves come back as read";

    // A version-21 record has no reserves: a new page reading it keeps its empty texts and zeros.
    source.SetSaveCatalogVersion(21);
    const std::string v21 = SavedRecord(source, Path());
    const std::string v21Head = T("DOCPAGE") + "21\n" + std::string("77\0\n", 4) + "5\n" + "0\n";
    EXPECT_EQ(v21.substr(0, v21Head.size()), v21Head);
    CZovEdizDocPageNew fresh;
    LoadRecord(fresh, Path(), v21);
    fresh.SetSaveCatalogVersion(22);
    const std::string emptyReserves = T("DOCPAGE") + "22\n" + std::string("77\0\n", 4) + "5\n" + T("") + T("") + T("") +
                                      T("") + T("") + "0\n0\n0\n0\n0\n" + "0\n";
    EXPECT_EQ(SavedRecord(fresh, Path()).substr(0, emptyReserves.size()), emptyReserves);

    for (const auto& [version, code] : std::vector<std::pair<int, int>>{{24, 76}, {23, 0}, {11, 0}, {0, 0}}) {
        CZovEdizDocPageNew page;
        const std::string head = Replace(version >= 22 ? RecordHead(22) : RecordHead(21),
                                         version >= 22 ? "\n22\n" : "\n21\n", "\n" + std::to_string(version) + "\n");
        const std::string record = head + "0\n" + layoutBlock;
        if (code == 0)
            EXPECT_NO_THROW(LoadRecord(page, Path(), record)) << version;
        else
            EXPECT_EQ(RaisedBy([&] { LoadRecord(page, Path(), record); }).code, code) << version;
    }

    CZovEdizDocPageNew unset;
    EXPECT_EQ(unset.GetSaveCatalogVersion(), 0xFFFF);
    const std::string current = SavedRecord(unset, Path());
    EXPECT_EQ(current.substr(0, RecordHead(23).size() + 2), RecordHead(23) + "0\n") << "an empty page has no objects";
    EXPECT_EQ(unset.GetSaveCatalogVersion(), 23);
    EXPECT_EQ(unset.GetLayoutObject()->GetSaveCatalogVersion(), 23);

    unset.SetSaveCatalogVersion(11);
    EXPECT_EQ(RaisedBy([&] { SavedRecord(unset, Path()); }).code, 79);
    EXPECT_EQ(qv::testing::ReadFile(Path()), "") << "nothing is written below 12";
}

// Every class comes back as itself, every display column in its control point, every parent with its
// child, every AND/OR leaf on its target; the objects are numbered by position, each written once.
TEST_F(PageRecordTest, ALayoutReadsBackWithItsClassesAndLinks) {
    PageLayout layout(Page());
    TypedPoint* region = layout.Row(Point(3, {{"Region code", 1}, {"Region name", 2}}));
    TypedPoint* shop = layout.Row(Point(1, {{"Shop", 1}}));
    shop->SetParentViewPoint(region);
    region->SetChildViewPoint(shop);
    auto* month = new TimeProbe<CQDELTimeTemplateObjectNew>;
    auto* monthColumn = new CQDELDisplayTimeObjectNew;
    monthColumn->SetData(7, LUMCString("Month"), 2, month);
    month->AddDispray(monthColumn);
    monthColumn->SetAdmitOb(month);
    month->AddCloseObject("S.T1");
    L(Page()).GetColumnList()->GetAdminPointArray()->Add(month);
    L(Page()).GetColumnList()->GetDisplayPointArray()->Add(monthColumn);
    layout.Data(MakeItem("AMOUNT", "S.T1"));
    CQDELDataDetailObjectNew* quantity = layout.ConditionItem(MakeItem("QTY", "S.T1"));
    TypedPoint* city = layout.ConditionPoint(Point(1, {{"City", 1}}));
    L(Page()).GetCondList()->GetAndOrListObject()->AddObject(quantity);
    L(Page()).GetCondList()->GetAndOrListObject()->AddObject(city->Column(0));
    // Two OR entries of one control point: the point and its columns are written once.
    TypedPoint* branch = Point(1, {{"Branch A", 1}, {"Branch B", 1}});
    L(Page()).GetOrCondList()->GetDisplayPointArray()->Add(branch->Column(0));
    L(Page()).GetOrCondList()->GetDisplayPointArray()->Add(branch->Column(1));

    const std::string bytes = Save();
    EXPECT_EQ(TableSize(Page()), 0) << "the table exists only while the record is written";
    // region, its 2 columns, shop and column, month and column (columns first), 2 items, city and
    // column, branch and 2 columns.
    EXPECT_NE(bytes.find(RecordHead(23) + "14\n"), std::string::npos);
    EXPECT_EQ(month->GetUID(), 0u);
    EXPECT_EQ(monthColumn->GetUID(), 1u);
    EXPECT_EQ(region->GetUID(), 2u);
    EXPECT_EQ(branch->Column(1)->GetUID(), 13u);

    Load(bytes);
    EXPECT_EQ(TableSize(Second()), 0);
    Layout& read = L(Second());
    ASSERT_EQ(read.GetRowList()->GetCount(), 3);
    ASSERT_EQ(read.GetColumnList()->GetCount(), 1);
    CQDELDisprayColObjectNew* column = nullptr;
    read.GetColumnList()->GetObjectA(0, &column);
    EXPECT_TRUE(column->IsKindOf(LUMCString("CQDELDisplayTimeObjectNew")));
    CQDELAdminPointObjectNew* template_ = column->GetAdmitOb();
    ASSERT_NE(template_, nullptr);
    EXPECT_TRUE(template_->IsKindOf(LUMCString("CQDELTimeTemplateObjectNew"))) << "never a plain time point";
    for (int i = 0; i < read.GetRowList()->GetCount(); ++i) {
        CQDELDisprayColObjectNew* entry = nullptr;
        read.GetRowList()->GetObjectA(i, &entry);
        LUMCArray<void*, void*> columns;
        entry->GetAdmitOb()->GetDispray(&columns, 0);
        EXPECT_NE(std::find(columns.begin(), columns.end(), entry), columns.end()) << i;
    }
    CQDELAdminPointObjectNew *readRegion = nullptr, *readShop = nullptr;
    read.GetRowList()->GetObjectA(0, &readRegion);
    read.GetRowList()->GetObjectA(1, &readShop);
    EXPECT_EQ(readShop->GetParentViewPoint(), readRegion);
    EXPECT_EQ(readRegion->GetChildViewPoint(), readShop);
    EXPECT_EQ(readRegion->GetParentViewPoint(), nullptr);

    LUMCArray<void*, void*> leaves;
    read.GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&leaves);
    ASSERT_EQ(leaves.GetSize(), 2);
    LUMCArray<void*, void*> entries = *read.GetCondList()->GetDetailArray();
    for (int i = 0; i < 2; ++i) {
        CZovedizObject* target = nullptr;
        static_cast<CQDEOANDORObjectDataNew*>(leaves[i])->GetTargetObject(&target);
        EXPECT_EQ(target, entries[i]) << i;
    }
    ASSERT_EQ(read.GetOrCondList()->GetCount(), 2);
    LUMCArray<void*, void*> orPoints;
    read.GetOrCondList()->GetAdminPointArray(&orPoints);
    EXPECT_EQ(orPoints[0], orPoints[1]) << "both entries keep their one control point";
    EXPECT_EQ(read.GetDataList()->GetCount(), 1);
}

// A time point keeps the closing dates of the tables its page's data items use, on save and on load.
TEST_F(PageRecordTest, ClosingDatesOfUnusedTablesArePrunedBothWays) {
    PageLayout layout(Page());
    auto* month = new TimeProbe<CQDELTimePointObjectNew>;
    auto* monthColumn = new CQDELDisplayTimeObjectNew;
    monthColumn->SetData(7, LUMCString("Month"), 2, month);
    month->AddDispray(monthColumn);
    monthColumn->SetAdmitOb(month);
    month->AddCloseObject("S.T1");
    month->AddCloseObject("S.T2");
    month->AddCloseObject("S.T3");
    L(Page()).GetRowList()->GetAdminPointArray()->Add(month);
    L(Page()).GetRowList()->GetDisplayPointArray()->Add(monthColumn);
    layout.Data(MakeItem("A", "S.T1"));
    layout.Data(MakeItem("B", "S.T2"));
    const std::string bytes = Save();
    EXPECT_EQ(month->CloseKeys(), "S.T1,S.T2") << "the save removed the unused table's closing date";
    EXPECT_EQ(bytes.find("S.T3"), std::string::npos);

    // The file says item B belongs to S.T1 as well: its closing date of S.T2 goes on load.
    Load(Replace(bytes, std::string("\0S.T2\0", 6), std::string("\0S.T1\0", 6), true));
    CQDELAdminPointObjectNew* point = nullptr;
    L(Second()).GetRowList()->GetObjectA(0, &point);
    ASSERT_TRUE(point->IsKindOf(LUMCString("CQDELTimePointObjectNew")));
    int status = 0;
    LUMCArray<void*, void*> closing;
    static_cast<CQDELTimePointObjectNew*>(point)->GetCloseObject(&status, &closing);
    ASSERT_EQ(closing.GetSize(), 1);
    LUMCString table;
    static_cast<CQDELCloseObjectNew*>(closing[0])->GetPtblid(&table);
    EXPECT_EQ(table.bytes(), "S.T1");
}

// Ids that name nothing, or an object the list cannot hold, give empty entries the page lives with;
// the objects no list came to own are destroyed (the sanitizer build reports any leak).
TEST_F(PageRecordTest, ListIdsThatNameNoFittingObjectGiveEmptyEntries) {
    PageLayout layout(Page());
    layout.Row(Point(1, {{"Shop", 1}}));
    layout.Data(MakeItem("A", "S.T1"));
    const std::string bytes = Save();
    const std::string dataIds = std::string("\0LDT\0\n23\n1\0"
                                            "2\0",
                                            13);
    struct Case {
        const char* what;
        std::string ids;
    } cases[] = {
        {"an id no object has", std::string("\0LDT\0\n23\n1\0"
                                            "9\0",
                                            13)},
        {"a control point where a data item belongs", std::string("\0LDT\0\n23\n1\0"
                                                                  "0\0",
                                                                  13)},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        CZovEdizDocPageNew& page = *doc.GetActiveDocument();
        LoadRecord(page, Path(), Replace(bytes, dataIds, c.ids));
        Layout& read = *page.GetLayoutObject();
        ASSERT_EQ(read.GetDataList()->GetCount(), 1) << c.what;
        EXPECT_EQ(read.GetDataList()->GetDataArray()->GetAt(0), nullptr) << c.what;
        EXPECT_EQ(read.GetRowList()->GetCount(), 1) << c.what;
        EXPECT_EQ(read.GetDataList()->GetCount(), 1) << c.what;
        CQDELDataDetailObjectNew* item = nullptr;
        read.GetDataList()->GetObjectA(0, &item);
        EXPECT_EQ(item, nullptr);
    }
}

// A failed load destroys what it made, leaves no list entry and an empty table; what failed passes on.
TEST_F(PageRecordTest, AFailedLoadLeavesNothingBehind) {
    PageLayout layout(Page());
    layout.Row(Point(1, {{"Shop", 1}, {"Shop name", 2}}));
    layout.Data(MakeItem("A", "S.T1"));
    layout.ConditionItem(MakeItem("Q", "S.T1"));
    const std::string bytes = Save();
    const std::string columnChain = "CZovedizObject::CQDELDisprayColObjectNew::";
    const std::size_t lad = bytes.find(std::string("\0LAD\0", 5));
    ASSERT_NE(lad, std::string::npos);
    // The first display column's control-point id, its fourth line after the version line (id,
    // heading, type), made "none".
    std::string noPoint = bytes;
    {
        const std::string head = T(columnChain) + "1\n" + T("LDCO") + "23\n";
        std::size_t line = noPoint.find(head);
        ASSERT_NE(line, std::string::npos);
        line += head.size();
        for (int i = 0; i < 3; ++i)
            line = noPoint.find('\n', line) + 1;
        noPoint.replace(line, noPoint.find('\n', line) - line, "4294967295");
    }
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"a chain of no known class", Replace(bytes, columnChain, "CZovedizObject::CQDELSomethingElse::"), 76},
        {"a display column of no control point", noPoint, 76},
        {"a wrong tag in the layout block", Replace(bytes, std::string("\0LAD\0", 5), std::string("\0LAX\0", 5)), 76},
        {"a cut layout block", bytes.substr(0, lad + 20), 76},
        {"a cut object", bytes.substr(0, lad / 2), 76},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        CZovEdizDocPageNew& page = *doc.GetActiveDocument();
        EXPECT_EQ(RaisedBy([&] { LoadRecord(page, Path(), c.bytes); }).code, c.code) << c.what;
        EXPECT_EQ(TableSize(page), 0) << c.what;
        Layout& read = *page.GetLayoutObject();
        EXPECT_EQ(read.GetRowList()->GetCount() + read.GetDataList()->GetCount() + read.GetCondList()->GetCount(), 0)
            << c.what;
    }
}

} // namespace
} // namespace lumo::testing
