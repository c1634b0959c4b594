// The page's layout check: one layout per result value, built in the test on a page bound to a peer
// session of the case's server version; the closing-date objects the check settles; the server's
// refusal of a previous-period comparison; the self-referring calculated items and their heading; the
// admin points a passing check relists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "docpage_test_support.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/closeobject.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "timepoint_test_support.h"

namespace lumo::testing {
namespace {

using lumvw::testing::AnswerRule;

// Two server versions are enough for the table: the older one is used where the check treats ABC
// items more strictly. There, ABC over two tables stops at 16 and ABC with columns at 128.
constexpr std::uint32_t kCurrent = 80000000;
constexpr std::uint32_t kBeforeAbcColumns = 40200000;
constexpr std::uint16_t kEvalDateAggOp = 3269;

// A time control point (type 6) with display columns and closing-date objects of the test's choice.
class TimePoint : public TimeProbe<CQDELTimePointObjectNew> {
public:
    // The default -1 stands for no closing-date object fixed, so the check looks for one. An index
    // of 0 or more counts as fixed and is kept, even if the point holds no closing-date object.
    explicit TimePoint(int useIndex = -1) {
        SetData(900, LUMCString("Month"), 0, 6, 0);
        SetUseIndex(useIndex);
        auto* column = new CQDELDisprayColObjectNew;
        column->SetData(1, LUMCString("Month"), 2, this);
        // The link back to the point is needed because the lists hold the column and its point in
        // separate arrays, and code that starts from a displayed column reaches the point through
        // GetAdmitOb.
        column->SetAdmitOb(this);
        m_arrDispray.Add(column);
    }
    CQDELDisprayColObjectNew* Column() { return static_cast<CQDELDisprayColObjectNew*>(m_arrDispray.GetAt(0)); }
    // A slot that holds no closing-date object, which the closing-date queries refuse.
    void AddEmptyCloseSlot() { m_arrCloseObject.Add(nullptr); }
};

// Places a time point's one column on an axis, as a load leaves it.
template <class List> TimePoint* PlaceTime(List* list, TimePoint* point) {
    // Both arrays must be filled: the admin array takes the point itself, the display array its
    // column. The point stays a raw pointer, so a test can go on using the one it gets back.
    list->GetAdminPointArray()->Add(point);
    list->GetDisplayPointArray()->Add(point->Column());
    return point;
}
TimePoint* PlaceTimeCondition(CQDEPCondListNew* list, TimePoint* point) {
    list->GetAdminPointArray()->Add(point);
    // The condition list keeps its columns in the detail array, where the row and column lists use
    // the display array; hence a helper of its own.
    list->GetDetailArray()->Add(point->Column());
    return point;
}

// A data item of parent table `parent`.
CQDELDataDetailObjectNew* TableItem(const char* heading, const char* parent, unsigned short sortWord = 1,
                                    unsigned short form = 0x101) {
    // The cases steer the check through two words: sort word 2 makes an item a descending sort,
    // and form 0x107 a FREQ item. The defaults 1 and 0x101 trigger neither, so an item with them
    // passes when nothing else is wrong.
    CQDELDataDetailObjectNew* item = Item(heading, sortWord, form);
    item->SetPTID(LUMCString(parent));
    return item;
}

// Runs one layout per call of Check. The page stays in page_ after the return, so a test may still
// read the points its build function placed; the next Check or TearDown destroys that page, and
// pointers kept from it must not be used afterwards.
class LayoutCheckTest : public PagePeerTest {
protected:
    struct Built {
        CZovEdizDocPageNew& page;
        CQDEPLayoutNew& layout;
        PageLayout lists;
    };
    using Build = std::function<void(Built&)>;

    // The check's result on a fresh page bound to a peer of `version` with `rules`.
    int Check(std::uint32_t version, const Build& build, std::string* text1 = nullptr, int* status = nullptr,
              const std::string& rules = {}) {
        page_.reset(); // a page goes before the session it is bound to
        CZovEdizSession* session = Session(version, rules);
        EXPECT_NE(session, nullptr);
        page_ = std::make_unique<CZovEdizDocPageNew>();
        page_->SetSession(session, nullptr);
        // The layout is a reference to the page's own, so what build changes is what CheckLayout
        // then reads. Build must therefore run after SetSession and before the check.
        Built b{*page_, *page_->GetLayoutObject(), PageLayout(*page_)};
        build(b);
        int localStatus = 1;
        // A value no check would leave there: the comparison with "" below shows that CheckLayout
        // cleared the second text, whatever its result.
        std::string second = "untouched";
        const int result = page_->CheckLayout(status != nullptr ? status : &localStatus, text1, &second);
        EXPECT_EQ(second, "");
        return result;
    }
    void TearDown() override { page_.reset(); }

    std::unique_ptr<CZovEdizDocPageNew> page_;
};

void ClearOption(CQDEPLayoutNew& layout, std::uint32_t bits) {
    // SetOptionInf takes the options and the time display type together, so the current type is
    // read and handed back to keep it. With options 0x1C and bits 0x14, 0x08 is left.
    layout.SetOptionInf(layout.GetOptionInf() & ~bits, layout.GetTimeDisplayType());
}
void SetOption(CQDEPLayoutNew& layout, std::uint32_t bits) {
    layout.SetOptionInf(layout.GetOptionInf() | bits, layout.GetTimeDisplayType());
}
void SetBorders(CQDEPLayoutNew& layout, std::vector<const char*> borders) {
    CQDEPLayoutNew::StringArray labels;
    CQDEPLayoutNew::StringArray values;
    // Labels and values must stay the same length, so one dummy label goes in per border: {"50",
    // "80"} gives the labels {"L", "L"}.
    for (const char* border : borders) {
        labels.Add(LUMCString("L"));
        values.Add(LUMCString(border));
    }
    layout.SetABCOption(labels, values, 0, LUMCString(), LUMCString(), 0);
}
CQDELDataDetailObjectNew* Abc(CQDELDataDetailObjectNew* item) {
    item->SetORFrom(0, 0, 1);
    return item;
}
CQDELDataDetailObjectNew* Ranked(CQDELDataDetailObjectNew* item) {
    item->SetLankType(1);
    return item;
}

// The first failing step gives its value; each layout passes every step before it.
TEST_F(LayoutCheckTest, EachStepGivesItsValue) {
    const std::uint32_t kRowPos = 0x10, kRowSubTotal = 0x4, kRowTotal = 0x8, kColumnTotal = 0x400;
    struct Case {
        const char* label;
        std::uint32_t version;
        Build build;
        // Results are compared as whole numbers, with 1 for a pass. They are not flags to be
        // tested bit by bit: 16385, 16386 and 16388 all contain 16384, yet each is a result of its
        // own. One value can also have several causes, as 32 and 64 do here.
        int expected;
    } const cases[] = {
        {"a placed item is gone", kCurrent, [](Built& b) { b.lists.Data(TableItem("A", "S.T"))->SetExistFlag(0); }, 2},
        {"no data item, points placed", kCurrent,
         [](Built& b) {
             b.lists.Row(Point(1, {{"Region", 2}}));
             b.lists.Column(Point(1, {{"Shop", 2}}));
         },
         4},
        {"detail list over two tables", kCurrent,
         [](Built& b) {
             b.layout.SetLayoutType(1);
             b.lists.Data(TableItem("A", "S.T"));
             b.lists.Data(TableItem("B", "S.U"));
         },
         8},
        {"descending sort over two tables", kCurrent,
         [](Built& b) {
             // The layout type stays as a fresh page has it. With type 1, the two tables would
             // already stop at 8 and the sort step would not be reached.
             b.lists.Data(TableItem("A", "S.T", 2));
             b.lists.Data(TableItem("B", "S.U"));
         },
         16},
        {"ABC over two tables on an older server", kBeforeAbcColumns,
         [](Built& b) {
             b.lists.Data(Abc(TableItem("A", "S.T")));
             b.lists.Data(TableItem("B", "S.U"));
         },
         16},
        {"descending sort, row options refuse", kCurrent,
         [=](Built& b) {
             ClearOption(b.layout, kRowPos);
             b.lists.Data(TableItem("A", "S.T", 2));
         },
         32},
        {"descending sort, row options allow", kCurrent, [](Built& b) { b.lists.Data(TableItem("A", "S.T", 2)); }, 1},
        {"descending sort, no subtotal or total", kCurrent,
         [=](Built& b) {
             // Clearing kRowPos alone gives 32 two cases above. Only with the subtotal, total and
             // 0x20 bits gone as well does the same sorted item pass.
             ClearOption(b.layout, kRowPos | kRowSubTotal | kRowTotal);
             // The mask is computed as int, so the result is cast back to the unsigned short that
             // SetOptionInf2 is given here.
             b.layout.SetOptionInf2(static_cast<unsigned short>(b.layout.GetOptionInf2() & ~0x20));
             b.lists.Data(TableItem("A", "S.T", 2));
         },
         1},
        {"column time point, kind query fails", kCurrent,
         [](Built& b) {
             b.lists.Data(TableItem("A", "S.T"));
             PlaceTime(b.layout.GetColumnList(), new TimePoint)->AddEmptyCloseSlot();
         },
         32},
        {"row time point, kind query fails", kCurrent,
         [](Built& b) {
             b.lists.Data(TableItem("A", "S.T"));
             PlaceTime(b.layout.GetRowList(), new TimePoint)->AddEmptyCloseSlot();
         },
         64},
        {"row time point without closing dates", kCurrent,
         [](Built& b) {
             b.lists.Data(TableItem("A", "S.T"));
             // No closing-date object at all gives the same 64 as the failing query above, because
             // the index is still -1 and there is nothing to choose.
             PlaceTime(b.layout.GetRowList(), new TimePoint);
         },
         64},
        {"condition time point without closing dates", kCurrent,
         [](Built& b) {
             b.lists.Data(TableItem("A", "S.T"));
             PlaceTimeCondition(b.layout.GetCondList(), new TimePoint);
         },
         64},
        {"ABC with columns on an older server", kBeforeAbcColumns,
         [](Built& b) {
             b.lists.Data(Abc(TableItem("A", "S.T")));
             b.lists.Column(Point(1, {{"Shop", 2}}));
         },
         128},
        {"ABC borders without 100", kCurrent,
         [](Built& b) {
             b.lists.Data(Abc(TableItem("A", "S.T")));
             b.lists.Row(Point(1, {{"Region", 2}}));
             // Neither border reaches 100, which makes the step fail. The passing cases below end
             // with "100.0" or hold just "100", so the borders are compared by number and not as
             // text.
             SetBorders(b.layout, {"50", "80"});
         },
         256},
        {"ABC alone skips the sort steps; 100.0 is 100", kCurrent,
         [=](Built& b) {
             // A cleared kRowPos stops a sorted item at 32, and a second table stops it at 16.
             // Both are set up here to show that an ABC item gets past them on the current
             // version.
             ClearOption(b.layout, kRowPos);
             b.lists.Data(Abc(TableItem("A", "S.T")));
             b.lists.Data(TableItem("B", "S.U"));
             b.lists.Row(Point(1, {{"Region", 2}}));
             SetBorders(b.layout, {"50", "100.0"});
         },
         1},
        {"ABC border 100", kCurrent,
         [](Built& b) {
             b.lists.Data(Abc(TableItem("A", "S.T")));
             b.lists.Row(Point(1, {{"Region", 2}}));
             SetBorders(b.layout, {"100"});
         },
         1},
        {"ranking without rows", kCurrent, [](Built& b) { b.lists.Data(Ranked(TableItem("A", "S.T"))); }, 512},
        {"sort with columns, no totals", kCurrent,
         [=](Built& b) {
             ClearOption(b.layout, kColumnTotal);
             b.layout.SetOptionInf2(static_cast<unsigned short>(b.layout.GetOptionInf2() & ~0x1));
             b.lists.Data(TableItem("A", "S.T", 2));
             b.lists.Column(Point(1, {{"Shop", 2}}));
         },
         1024},
        {"sort with columns, first column point shows its total", kCurrent,
         [=](Built& b) {
             ClearOption(b.layout, kColumnTotal);
             // kColumnTotal is still off, so the pass comes from bit 0x1 together with the total
             // flag of the column point itself. The case above clears 0x1 and gets 1024.
             b.layout.SetOptionInf2(static_cast<unsigned short>(b.layout.GetOptionInf2() | 0x1));
             b.lists.Data(TableItem("A", "S.T", 2));
             b.lists.Column(Point(1, {{"Shop", 2}}))->SetIsDispTotal(1);
         },
         1},
        {"ranking, row chain starts with a fixed item", kCurrent,
         [](Built& b) {
             b.lists.Data(Ranked(TableItem("A", "S.T")));
             TypedPoint* first = b.lists.Row(Point(1, {{"Region", 2}}));
             TypedPoint* second = b.lists.Row(Point(1, {{"Shop", 2}}));
             first->SetFixedItem(1);
             // The chain is linked in both directions, parent to child and child to parent. The
             // rows also carry the ranking past the 512 step, so that the fixed item at the head
             // decides.
             first->SetChildViewPoint(second);
             second->SetParentViewPoint(first);
         },
         2048},
        {"layout type 2 with subtotals", kCurrent,
         [=](Built& b) {
             b.layout.SetLayoutType(2);
             b.layout.SetOptionInf2(static_cast<unsigned short>(b.layout.GetOptionInf2() | 0x40));
             ClearOption(b.layout, kRowPos);
             SetOption(b.layout, kRowSubTotal);
             b.lists.Data(TableItem("A", "S.T"));
         },
         4096},
        {"layout type 2 with FREQ", kCurrent,
         [=](Built& b) {
             b.layout.SetLayoutType(2);
             b.layout.SetOptionInf2(static_cast<unsigned short>(b.layout.GetOptionInf2() | 0x40));
             // Subtotals and totals must be off here, or the layout could stop at 4096 before the
             // check looks at the FREQ item.
             ClearOption(b.layout, kRowSubTotal | kRowTotal);
             b.lists.Data(TableItem("A", "S.T", 1, 0x107));
         },
         8192},
        {"previous period without a time column", kCurrent,
         [](Built& b) {
             b.lists.Data(TableItem("A", "S.T"))->SetIsCompPrev(1);
             // A column point is present but it is not a time point, so the comparison has no
             // period to go back from and fails before the server is asked.
             b.lists.Column(Point(1, {{"Shop", 2}}));
         },
         16384},
        {"condition set to 2 under an all-AND tree", kCurrent,
         [](Built& b) {
             b.lists.Data(TableItem("A", "S.T"));
             CQDELDataDetailObjectNew* condition = b.lists.ConditionItem(TableItem("C", "S.T"));
             condition->SetSession(b.page.GetSession());
             condition->SetCondTrueFalse(2);
         },
         16388},
        {"DB type 8 of FREQ items without rows or columns", kCurrent,
         [](Built& b) {
             CQDELDataDetailObjectNew* item = b.lists.Data(TableItem("A", "S.T", 1, 0x107));
             // Type 8 is the one docpage_dataplace.cpp names kTextDatabase; its StartAddDataItem
             // gives the FREQ method to character columns of such items.
             item->SetDBType(8);
         },
         524288},
        {"condition read from a file", kCurrent,
         [](Built& b) {
             b.lists.Data(TableItem("A", "S.T"));
             b.lists.ConditionItem(TableItem("C", "S.T"))->SetUseReadCondFile(1);
         },
         1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Check(c.version, c.build), c.expected);
    }
}

// Steps 6 to 8 fix the closing-date object in use of a time point that has none; one that has one is
// left alone even without any closing-date object.
TEST_F(LayoutCheckTest, ClosingDateObjectsAreSettledOnlyWhereNoneIsFixed) {
    TimePoint* open = nullptr;
    TimePoint* fixed = nullptr;
    int status = 1;
    EXPECT_EQ(Check(
                  kCurrent,
                  [&](Built& b) {
                      b.lists.Data(TableItem("A", "S.T"));
                      open = PlaceTime(b.layout.GetRowList(), new TimePoint);
                      open->AddCloseObject("S.T", 0);
                      // The second argument marks the object in use. The first object has 0 and
                      // the second has 1, so the check must settle on index 1, not simply on the
                      // first entry.
                      open->AddCloseObject("S.U", 1);
                      fixed = PlaceTime(b.layout.GetColumnList(), new TimePoint(3));
                  },
                  nullptr, &status),
              1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(open->GetUseIndex(), 1) << "the first object in use";
    EXPECT_EQ(fixed->GetUseIndex(), 3);
}

// A calls B and B calls A: the first of them in the data list is named; a null text is allowed.
TEST_F(LayoutCheckTest, SelfReferringCalculatedItemsNameTheFirst) {
    const Build build = [](Built& b) {
        // An ordinary item stands first in the data list, so the expected "Ratio A" shows that the
        // check names the first item of the cycle and not the first entry of the list.
        b.lists.Data(TableItem("Base", "S.T"));
        CQDELDataDetailObjectNew* a = b.lists.Data(Item("Ratio A"));
        CQDELDataDetailObjectNew* c = b.lists.Data(Item("Ratio B"));
        a->SetAsExpObject();
        c->SetAsExpObject();
        a->AddUseDataObjects(c);
        c->AddUseDataObjects(a);
    };
    std::string text = "stale";
    EXPECT_EQ(Check(kCurrent, build, &text), 16386);
    EXPECT_EQ(text, "Ratio A");
    // The build function makes new items on a new page, so the second run does not depend on the
    // first.
    EXPECT_EQ(Check(kCurrent, build, nullptr), 16386);
}

// The previous-period comparison asks the server per parent table; its refusal is traced with the
// server's message.
TEST_F(LayoutCheckTest, RefusedPreviousPeriodIsTracedWithTheServerMessage) {
    const Build build = [](Built& b) {
        CQDELDataDetailObjectNew* item = b.lists.Data(TableItem("A", "S.T"));
        item->SetIsCompPrev(1);
        item->SetPrevAggInfo(1, 12, 0, 0);
        // Index 0 counts as fixed, so the closing-date steps leave this point alone although it
        // has no closing-date object, and the check gets as far as asking the server.
        PlaceTime(b.layout.GetColumnList(), new TimePoint(0));
    };
    const std::string refused =
        AnswerRule("eval", kEvalDateAggOp).Answer(400).ServerError(16, "LUM00016E", "no date aggregation").str();
    EXPECT_EQ(Check(kCurrent, build, nullptr, nullptr, refused), 16385);
    // The server's message (id and text on two lines) goes into the record as it stands.
    EXPECT_NE(qv::testing::ReadFile(dir_.Path("api.tsv")).find("SERVER ERROR msg=LUM00016E\nno date aggregation"),
              std::string::npos);
    // The server's verdict on the one column entry: 0 refuses, 1 accepts.
    const auto verdict = [](std::uint32_t v) {
        return AnswerRule("eval", kEvalDateAggOp)
            .Answer(324 + 88)
            .Bytes(324, lumvw::testing::Le32(900) + std::string(80, '\0') + lumvw::testing::Le32(v))
            .str();
    };
    EXPECT_EQ(Check(kCurrent, build, nullptr, nullptr, verdict(0)), 16385);
    // The layout is the same as in the refused runs; only the answer differs, so the 16385 above
    // came from the server's verdict.
    EXPECT_EQ(Check(kCurrent, build, nullptr, nullptr, verdict(1)), 1);
}

// A passing check lists each axis's admin points in the order of their first entry.
TEST_F(LayoutCheckTest, PassingCheckRelistsTheRowAdminPoints) {
    TypedPoint* region = nullptr;
    TypedPoint* shop = nullptr;
    EXPECT_EQ(Check(kCurrent,
                    [&](Built& b) {
                        b.lists.Data(TableItem("A", "S.T"));
                        region = Point(1, {{"Region", 2}});
                        shop = Point(1, {{"Shop", 2}});
                        CQDEPRowListNew* rows = b.layout.GetRowList();
                        // The arrays are filled by hand so that their orders disagree: shop before
                        // region as admin points, region before shop on display. The check must
                        // rebuild the admin array as region, shop.
                        rows->GetAdminPointArray()->Add(shop);
                        rows->GetAdminPointArray()->Add(region);
                        rows->GetDisplayPointArray()->Add(region->Column(0));
                        rows->GetDisplayPointArray()->Add(shop->Column(0));
                    }),
              1);
    LUMCArray<void*, void*>* admins = page_->GetLayoutObject()->GetRowList()->GetAdminPointArray();
    // An assertion that ends the test, so that the entries are not read from an array of the wrong
    // size. Comparing addresses afterwards shows that the array holds the same points and not
    // copies.
    ASSERT_EQ(admins->GetSize(), 2);
    EXPECT_EQ(admins->GetAt(0), region);
    EXPECT_EQ(admins->GetAt(1), shop);
}

} // namespace
} // namespace lumo::testing
