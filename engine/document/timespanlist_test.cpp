// The time-span list: its condition texts with the kinds' catalogue texts, the record "TCT" with the
// kind, and where its editing differs from the column list's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "lists_test_support.h"
#include "session/session.h"

namespace {

using namespace lum_document::testing;
using Strings = std::vector<std::string>;
using Texts = LUMCArray<LUMCString, LUMCString const&>;
using TimePoint = Point<CQDELTimePointObjectNew>;

// The catalogue texts of the five kinds.
const char* const kKindTexts[] = {"from-start", "start-to-end", "to-end", "start-only", "end-only"};

class TimeSpanListTest : public ::testing::Test {
protected:
    TimeSpanListTest() : folder_(dir_.path()) {
        std::vector<lumc::testing::CatalogueMessage> messages;
        for (int kind = 1; kind <= 5; ++kind) {
            messages.push_back({17 + kind, 'I', kKindTexts[kind - 1]});
        }
        // The client context's language picks one of the two files.
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), messages));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), messages));
        list_.SetSession(&session_);
    }

    // A time point with one time display column of the heading, handed to the list.
    CQDELAdminPointObjectNew* Add(const std::string& heading, std::uint32_t view) {
        auto* point = MakePoint<TimePoint, TimeColumn>({view, heading, {{"S.T1", "r"}}, {{1, heading}}}, &destroyed_);
        Place(list_, point);
        return point;
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    CZovEdizSession session_; // not opened: it lends the catalogue its client context
    int destroyed_ = 0;
    CQDEPTimeSpanListNew list_;
};

TEST_F(TimeSpanListTest, TheConditionStringJoinsTheEntriesWithTheKindsText) {
    Add("Year", 1);
    Add("Month", 2);
    const struct {
        int kind;
        std::string want;
    } cases[] = {
        {0, "Year() AND Month()"},
        {1, "Year(from-start) AND Month(from-start)"},
        {2, "Year(start-to-end) AND Month(start-to-end)"},
        {5, "Year(end-only) AND Month(end-only)"},
        {7, "Year() AND Month()"},
        {-1, "Year() AND Month()"},
    };
    for (const auto& c : cases) {
        list_.SetTimeSpanKind(c.kind);
        EXPECT_EQ(list_.GetTimeSpanKind(), c.kind);
        EXPECT_EQ(list_.GetConditionString().bytes(), c.want) << c.kind;
    }
}

TEST_F(TimeSpanListTest, AnEmptyListHasNoTexts) {
    list_.SetTimeSpanKind(2);
    EXPECT_EQ(list_.GetConditionString().bytes(), "");
    Texts lines;
    list_.GetConditionDetail(lines, 255);
    EXPECT_EQ(lines.GetSize(), 0);
}

// One line per entry is appended behind what the array holds; kind 0 appends nothing.
TEST_F(TimeSpanListTest, TheConditionDetailAppendsOneLinePerEntry) {
    Add("Year", 1);
    Add("Month", 2);
    Texts lines;
    lines.Add(LUMCString("earlier line"));
    list_.SetTimeSpanKind(0);
    list_.GetConditionDetail(lines, 255);
    ASSERT_EQ(lines.GetSize(), 1);

    for (int kind : {1, 7}) {
        lines.RemoveAll();
        lines.Add(LUMCString("earlier line"));
        list_.SetTimeSpanKind(kind);
        list_.GetConditionDetail(lines, 255);
        ASSERT_EQ(lines.GetSize(), 3) << kind;
        EXPECT_EQ(lines[0].bytes(), "earlier line");
        const std::string kindText = kind == 1 ? kKindTexts[0] : "";
        for (int i = 0; i < 2; ++i) {
            LUMCString period;
            static_cast<CQDELDisplayTimeObjectNew*>(EntryAt(list_, i))->GetFootStringSTARTEND(&period, 255, kind);
            EXPECT_EQ(lines[i + 1].bytes(),
                      Heads(list_)[static_cast<std::size_t>(i)] + "(" + kindText + "): " + period.bytes())
                << kind;
        }
    }
}

// Without a session the catalogue cannot be asked: the kind shows as no text.
TEST_F(TimeSpanListTest, WithoutASessionTheKindTextIsEmpty) {
    Add("Year", 1);
    list_.SetSession(nullptr);
    list_.SetTimeSpanKind(2);
    EXPECT_EQ(list_.GetConditionString().bytes(), "Year()");
}

TEST_F(TimeSpanListTest, WritingWithVersion13Writes14AndTheKind) {
    Add("Year", 1);
    PointAt(list_, 0)->SetUID(3);
    EntryAt(list_, 0)->SetUID(4);
    list_.SetTimeSpanKind(2);
    const struct {
        unsigned short version;
        std::string want;
        unsigned short kept;
    } cases[] = {
        {13, RECORD_BYTES("\0TCT\0\n14\n2\n1\0003\0\n1\0004\0\n"), 14},
        {0xFFFF, RECORD_BYTES("\0TCT\0\n23\n2\n1\0003\0\n1\0004\0\n"), 23},
        {17, RECORD_BYTES("\0TCT\0\n17\n2\n1\0003\0\n1\0004\0\n"), 17},
    };
    for (const auto& c : cases) {
        list_.SetSaveCatalogVersion(c.version);
        EXPECT_EQ(SavedRecord(list_, dir_.Path("t")), c.want) << c.version;
        EXPECT_EQ(list_.GetSaveCatalogVersion(), c.kept) << c.version;
        EXPECT_EQ(PointAt(list_, 0)->GetSaveCatalogVersion(), c.kept) << c.version;
    }
    list_.SetSaveCatalogVersion(12);
    EXPECT_EQ(RaisedBy([&] { SavedRecord(list_, dir_.Path("t")); }).code, 79);
}

// Records before version 14 have no kind line: the ids follow the version and the kind becomes 0.
TEST_F(TimeSpanListTest, ReadingTakesTheKindFromVersion14On) {
    const struct {
        std::string bytes;
        int code;
        int kind;
        std::vector<unsigned> points;
    } cases[] = {
        {RECORD_BYTES("\0TCT\0\n13\n1\0003\0\n1\0004\0\n"), -1, 0, {3}},
        {RECORD_BYTES("\0TCT\0\n12\n0\0\n0\0\n"), -1, 0, {}},
        {RECORD_BYTES("\0TCT\0\n14\n4\n1\0003\0\n1\0004\0\n"), -1, 4, {3}},
        {RECORD_BYTES("\0TCT\0\n11\n0\0\n0\0\n"), 76, 9, {}},
        {RECORD_BYTES("\0TCT\0\n24\n4\n0\0\n0\0\n"), 76, 9, {}},
        {RECORD_BYTES("\0LCT\0\n23\n4\n0\0\n0\0\n"), 76, 9, {}},
    };
    for (const auto& c : cases) {
        CQDEPTimeSpanListNew list;
        list.SetTimeSpanKind(9);
        EXPECT_EQ(RaisedBy([&] { LoadRecord(list, dir_.Path("t"), c.bytes); }).code, c.code) << c.bytes;
        EXPECT_EQ(list.GetTimeSpanKind(), c.kind) << c.bytes;
        EXPECT_EQ(Ids(*list.GetAdminUniqueID()), c.points) << c.bytes;
    }
}

// Insertion has no position: the entries come in call order.
TEST_F(TimeSpanListTest, InsertStringAppendsInCallOrder) {
    std::unique_ptr<CQDELAdminPointObjectNew> year(
        MakePoint<TimePoint, TimeColumn>({1, "Y", {}, {{1, "Year"}, {2, "Year name"}}}, &destroyed_));
    std::unique_ptr<CQDELAdminPointObjectNew> month(
        MakePoint<TimePoint, TimeColumn>({2, "M", {}, {{1, "Month"}}}, &destroyed_));
    Texts none;
    ASSERT_EQ(list_.InsertString(year.get(), none, none, nullptr, nullptr, ColumnsOf(year.get())[1]), 1);
    ASSERT_EQ(list_.InsertString(month.get(), none, none, nullptr, nullptr, ColumnsOf(month.get())[0]), 1);
    EXPECT_EQ(Heads(list_), (Strings{"Year name", "Month"}));
    EXPECT_EQ(PointAt(list_, 0)->IsKindOf("CQDELTimePointObjectNew"), 1);
    EXPECT_EQ(PointAt(list_, 0)->GetSession(), &session_);
    EXPECT_EQ(list_.InsertString(month.get(), none, none, nullptr, nullptr, nullptr), 0);
}

// Cutting the only entry of a middle admin point joins its parent and child; a cut that hands out a
// copy changes no link.
TEST_F(TimeSpanListTest, CutRewiresOnlyTheChainOfAnOwnerThatLeaves) {
    CQDELAdminPointObjectNew* a = Add("a", 1);
    CQDELAdminPointObjectNew* b = Add("b", 2);
    CQDELAdminPointObjectNew* c = Add("c", 3);
    auto* name = new TimeColumn(2, "c name", &destroyed_);
    static_cast<TimePoint*>(c)->AddColumn(name);
    ASSERT_EQ(list_.Paste(list_.GetCount(), name, c), name);
    Chain({a, b, c});

    CQDELDisprayColObjectNew* column = nullptr;
    CQDELAdminPointObjectNew* point = nullptr;
    ASSERT_EQ(list_.Cut(2, &column, &point), 1); // c's first column: c stays, a copy goes
    std::unique_ptr<CQDELAdminPointObjectNew> copy(point);
    EXPECT_NE(point, c);
    EXPECT_EQ(b->GetChildViewPoint(), c);
    EXPECT_EQ(c->GetParentViewPoint(), b);

    ASSERT_EQ(list_.Cut(1, &column, &point), 1);
    std::unique_ptr<CQDELAdminPointObjectNew> cut(point);
    EXPECT_EQ(point, b);
    EXPECT_EQ(a->GetChildViewPoint(), c);
    EXPECT_EQ(c->GetParentViewPoint(), a);
    EXPECT_EQ(Heads(list_), (Strings{"a", "c name"}));
    EXPECT_EQ(list_.DeleteObject(0), 1);
    EXPECT_EQ(list_.DeleteObject(5), 0);
}

// Assignment binds the copies to the list's own session and then takes the source's settings.
TEST_F(TimeSpanListTest, AssignmentBindsTheCopiesToTheListsOwnSession) {
    Add("Year", 1);
    list_.SetTimeSpanKind(3);
    auto source = std::make_unique<CQDEPTimeSpanListNew>();
    source->SetTimeSpanKind(2);
    source->SetSaveCatalogVersion(19);
    *source = list_;
    EXPECT_EQ(source->GetTimeSpanKind(), 3);
    EXPECT_EQ(source->GetSession(), &session_);

    CQDEPTimeSpanListNew other;
    other = *source;
    EXPECT_EQ(PointAt(other, 0)->GetSession(), nullptr) << "bound as the list was before";
    EXPECT_EQ(other.GetSession(), &session_);
    CQDEPTimeSpanListNew constructed(*source);
    source.reset();
    EXPECT_EQ(Heads(other), Strings{"Year"});
    EXPECT_EQ(Heads(constructed), Strings{"Year"});
    EXPECT_EQ(constructed.GetTimeSpanKind(), 3);
    EXPECT_EQ(PointAt(constructed, 0)->IsKindOf("CQDELTimePointObjectNew"), 1);
}

} // namespace
