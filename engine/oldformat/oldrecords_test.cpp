// The object records of an old layout: control points, time points and templates, display columns,
// closing-date objects, data items and alarm rules. Records of an independent encoder
// (tests/data/qde/qdearch.py) are read, the writer's bytes compared with the encoder's, the old
// versions' defaults and the refusals checked, and the conversions to and from the current classes
// carried through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "answer_rules.h"
#include "mfc_archive.h"
#include "objects/adminpoint.h"
#include "objects/alarmobject.h"
#include "objects/closeobject.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "oldcontrolpoint.h"
#include "olddataitem.h"
#include "olddisplaycol.h"
#include "records_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "testing/fixture_document.h"
#include "testing/peer_session.h"

namespace {

// All bits set in a 32-bit field, which the tests expect where no width or no sort key is given. A
// 16-bit index or word uses 0xFFFF in the same way.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

using lum_oldformat::testing::Read;
using lum_oldformat::testing::Rec;
using lum_oldformat::testing::Write;

// The braces zero whatever is not passed in, so a date built here can be compared byte for byte
// with a date read from a record. The default day 0 serves the dates that give only a month.
DICDateInfo Date(std::uint16_t form, std::uint16_t unit, std::uint16_t year, std::uint16_t month,
                 std::uint16_t day = 0) {
    DICDateInfo d{};
    d.form = form;
    d.unit = unit;
    d.year = year;
    d.month = month;
    d.day = day;
    return d;
}

// Compares the whole structure, so a stray value in a word that Date() leaves at zero also counts
// as a difference.
bool Same(const DICDateInfo& a, const DICDateInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The objects the encoder's golden records describe, built here field by field.
void FillArea(CQDELAdminPointObject& p) {
    // The save catalog version decides which record version the writer produces. With 10 the point
    // comes out as version 13, the one in rec_lapo13; FillYear's 9 gives version 12, which has no
    // display total.
    p.m_saveCatalogVersion = 10;
    p.m_viewPointId = 70000;
    p.m_heading = "Area";
    p.m_type = 3;
    p.m_dataType = 5;
    p.m_displayIndex = 1;
    // These three stored sort fields are what gets written while the point has no session. With a
    // session the live choice in m_sortIndex takes their place, as the sort test further down
    // shows.
    p.m_storedSortUnset = 0;
    p.m_storedSortKey1 = 11;
    p.m_storedSortKey2 = 21;
    p.m_sortAuto = 0;
    p.m_condPositions = {1, 0};
    p.m_categoryWords = {7, 8};
    p.m_categoryPositions = {0, 0xFFFFFFFE};
    p.m_categoryIds = {100, 200};
    // The column is handed over by AddDispray and is not deleted here. It also gets the point's
    // address, so it must not be used once the point is gone.
    auto* column = new CQDELDisprayColObject;
    column->SetData(30, "Code", 1, &p);
    column->m_width = 80;
    column->m_labels = {"a", "b"};
    p.AddDispray(column);
    // The key list and the three value lists run in parallel: entry i of each belongs to route i,
    // so they must keep the same length.
    p.m_routeKeys = {"T1"};
    p.m_routeValues1 = {"R1"};
    p.m_routeValues2 = {"H1"};
    p.m_routeValues3 = {"C1"};
    p.m_path = "/p";
    p.m_recordDate = 1;
    p.m_fixedItem = 1;
    p.m_displayTotal = 0;
}

// One year in two record versions. With save10 the time part is version 4, with a closing-date
// object and relative dates; without it, version 3, where some fields get values that version
// cannot hold, so that the reading test can see them dropped or replaced.
void FillYear(CQDELTimePointObject& p, bool save10) {
    p.m_saveCatalogVersion = save10 ? 10 : 9;
    p.m_viewPointId = 7;
    p.m_heading = "Year";
    p.m_type = 9;
    p.m_dataType = 2;
    p.m_displayIndex = 0;
    // Unset 1 with both keys at kNone is the stored form of "no sort chosen", the same three
    // values the writer produces for a session whose sort index is 0xFFFF.
    p.m_storedSortUnset = 1;
    p.m_storedSortKey1 = kNone;
    p.m_storedSortKey2 = kNone;
    p.m_sortAuto = 1;
    // A time display column rather than a plain one, so that the tests can tell whether its class
    // survives. Its width is left alone and has to read back as kNone.
    auto* column = new CQDELDisplayTimeObject;
    column->SetData(40, "Year", 2, &p);
    p.AddDispray(column);
    p.m_routeKeys = {"T1"};
    p.m_routeValues1 = {"R1"};
    p.m_routeValues2 = {"H"};
    p.m_routeValues3 = {"C"};
    if (save10) {
        // Only the aggregation range is set, from 1 April 2024 to 31 March 2025. The condition
        // range stays unset, and the reading test expects m_condSet to be 0.
        p.SetDateAgg(Date(1, 1, 2024, 4, 1), Date(1, 1, 2025, 3, 31));
        p.m_aggAll = 1;
        p.m_condAll = 2;
        p.m_useIndex = 0;
        // The closing-date object points back to its time point through SetTimeObject and is
        // handed to the point by AddCloseObject. The use index 0 set above refers to this first
        // and only entry.
        auto* close = new CQDELCloseObject;
        close->m_parentTable = "T1";
        close->m_relation = "REL";
        close->SetTimeObject(&p);
        close->m_routeHeading = "Head";
        close->m_routeComment = "Comment";
        close->m_use = 1;
        p.AddCloseObject(close);
        p.m_calendar1 = 3;
        p.m_calendar2 = 4;
        // The four relative dates differ only in the month word, 1 to 4, so two fields written in
        // the wrong order would change the bytes.
        p.m_relAggFrom = Date(2, 4, 0, 1);
        p.m_relAggTo = Date(2, 4, 0, 2);
        p.m_relCondFrom = Date(2, 4, 0, 3);
        p.m_relCondTo = Date(2, 4, 0, 4);
    } else {
        // Here only the condition range is set, the reverse of the other branch, so that between
        // them both ranges pass through the writer.
        p.SetDateCond(Date(1, 1, 2023, 1), Date(1, 1, 2023, 12));
        p.m_aggAll = 2; // unknown to version 3: written as 0
        p.m_condAll = 1;
        // No closing-date object is added in this branch, so there is none to be in use and the
        // index is -1.
        p.m_useIndex = -1;
        p.m_relAggFrom = Date(2, 4, 0, 9); // not written in version 3
    }
}

// One data item for two record versions: save 10 writes version 10, save 9 writes version 8. The
// condition kind, the having fields and the alarms below are filled in both cases, though version
// 8 brings back defaults for them.
void FillAmount(CQDELDataDetailObject& d, std::uint16_t save) {
    d.m_saveCatalogVersion = save;
    d.m_id = "AMOUNT";
    d.m_tableId = "S1.T1";
    d.m_parentTableId = "S1.T0";
    d.m_fourthId = "REL";
    d.m_heading = "Amount";
    d.m_form = 0x11C; // written as 0x103 below catalog version 17
    d.m_accuracy[0] = 4;
    d.m_accuracy[1] = 18;
    d.m_accuracy[2] = 2;
    d.m_value1 = "10";
    d.m_operator1 = 3;
    d.m_value2 = "20";
    d.m_operator2 = 4;
    d.m_width = 12;
    // Kind 9 is unknown to version 8. An item saved at catalog version 9 therefore reads back with
    // kind 0, and its condition type comes back as 1 instead of the 6 set below.
    d.m_conditionKind = 9;
    d.m_conditionStrings = {"a", "b"};
    d.m_conditionType = 6;
    d.m_recordDate = 1;
    d.SetSortInformation(4, 1, 2);
    d.m_intoMode = 1;
    // The having fields depend on the original type as well as on the version: version 10 clears
    // them for types 6 to 9 and keeps them for type 5.
    d.m_having = 1;
    d.m_havingValue1 = "5";
    d.m_havingOperator1 = 1;
    d.m_havingValue2 = "6";
    d.m_havingOperator2 = 2;
    d.m_havingKind = 3;
    d.m_havingStrings = {"h"};
    d.m_havingType = 2;
    // Deliberately different from 1, the value a version 8 record reads back with, so that a
    // stored flag can be told from a default.
    d.m_alarmNormal = 0;
    d.m_alarmTotals = 1;
    d.m_alarmWord3 = 7;
    auto* alarm = new CQDEOAlarmObject;
    alarm->m_condition1 = "100";
    alarm->m_kind1 = 2;
    alarm->m_condition2 = "200";
    alarm->m_kind2 = 3;
    alarm->m_textColour = 10;
    alarm->m_backgroundColour = 20;
    alarm->m_image = 1;
    d.m_alarms.push_back(alarm);
    d.m_originalType = 3;
}

// Shared fixture for tests that compare with records made by the Python encoder. A skip raised in
// SetUp keeps the test body from running, so without the encoder these tests, and those of the
// derived peer fixture, are reported as skipped rather than failed.
class OldRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lum_oldformat::testing::Encoded().empty())
            GTEST_SKIP() << "python3 did not run the encoder";
    }
};

// ---- The writer against the encoder, and back --------------------------------------------------

TEST_F(OldRecordsTest, TheWritersBytesEqualTheEncodersAndReadBackWhole) {
    CQDELAdminPointObject area;
    FillArea(area);
    CQDELTimePointObject year;
    FillYear(year, true);
    CQDELTimeTemplateObject yearTemplate;
    FillYear(yearTemplate, true);
    CQDELTimePointObject year9;
    FillYear(year9, false);
    CQDELDisprayColObject column;
    column.SetData(5, "Col", 2, nullptr);
    column.m_width = 12;
    column.m_labels = {"x"};
    CQDELCloseObject close;
    close.m_parentTable = "P";
    close.m_relation = "R";
    close.m_routeHeading = "H";
    close.m_routeComment = "C";
    CQDELDataDetailObject amount;
    FillAmount(amount, 10);
    // The name gives the record version, the argument the catalog version: saving at catalog
    // version 9 produces the version 8 record. Likewise year9 is saved at 9 and holds a version 3
    // time part.
    CQDELDataDetailObject amount8;
    FillAmount(amount8, 9);

    // The objects are borrowed from the locals above, which must outlive the loop. The column and
    // the closing-date object take no save catalog version, so their 0 is not used.
    struct Case {
        const char* record;
        const CObject* object;
        std::uint16_t rewriteAt; // the save catalog version the read object is written back with
    } const cases[] = {{"rec_lapo13", &area, 10},       {"rec_ltpo4", &year, 10},  {"rec_ltmpo1", &yearTemplate, 10},
                       {"rec_lapo12_ltpo3", &year9, 9}, {"rec_ldco2", &column, 0}, {"rec_lclo3", &close, 0},
                       {"rec_lddo10", &amount, 10},     {"rec_lddo8", &amount8, 9}};
    for (const Case& c : cases) {
        const std::string golden = Rec(c.record);
        // Stops on a missing record here, so that a wrong record name is reported as such and not
        // as a difference in bytes.
        ASSERT_FALSE(golden.empty()) << c.record;
        EXPECT_EQ(Write(*c.object), golden) << c.record;
        // Read back and written again: every stored field came back.
        int cause = 0;
        // Read through the base class, so the record itself decides which object is made. The
        // runtime class is compared next because a time template read as a plain time point would
        // otherwise pass as a CObject.
        auto read = Read<CObject>(golden, &cause);
        ASSERT_NE(read, nullptr) << c.record << " cause " << cause;
        EXPECT_EQ(read->GetRuntimeClass(), c.object->GetRuntimeClass()) << c.record;
        // The rewrite must use the version the golden record was made with. If year9 were written
        // back at 10 it would come out in the newer layout and differ from its record, although
        // every field had been read correctly.
        if (auto* p = dynamic_cast<CQDELAdminPointObject*>(read.get()))
            p->SetSaveCatalogVersion(c.rewriteAt);
        if (auto* d = dynamic_cast<CQDELDataDetailObject*>(read.get()))
            d->SetSaveCatalogVersion(c.rewriteAt);
        EXPECT_EQ(Write(*read), golden) << c.record;
    }
}

// Equal bytes say nothing about pointers between objects or about values the writer changed on the
// way out. This test looks at the loaded objects directly and compares them with what FillYear and
// FillAmount put in.
TEST_F(OldRecordsTest, ReadRecordsLinkTheirOwnersAndKeepTheValuesAsWritten) {
    auto year = Read<CQDELTimePointObject>(Rec("rec_ltpo4"));
    ASSERT_NE(year, nullptr);
    ASSERT_EQ(year->m_columns.size(), 1u);
    EXPECT_TRUE(year->m_columns[0]->IsKindOf(QV_RUNTIME_CLASS(CQDELDisplayTimeObject)))
        << "a time display column keeps its class";
    EXPECT_EQ(year->m_columns[0]->m_owner, year.get());
    EXPECT_EQ(year->m_columns[0]->m_width, kNone);
    ASSERT_EQ(year->m_closeObjects.size(), 1u);
    EXPECT_EQ(year->m_closeObjects[0]->m_timePoint, year.get());
    EXPECT_EQ(year->m_versionRead, 4u);
    EXPECT_EQ(year->m_aggAll, 1u);
    EXPECT_EQ(year->m_condAll, 2u);
    EXPECT_EQ(year->GetUseIndex(), 0);
    EXPECT_TRUE(Same(year->m_aggTo, Date(1, 1, 2025, 3, 31)));
    EXPECT_EQ(year->m_condSet, 0u);

    auto year9 = Read<CQDELTimePointObject>(Rec("rec_lapo12_ltpo3"));
    ASSERT_NE(year9, nullptr);
    // FillYear set 2 here. The writer replaces a value version 3 does not know with 0, so the
    // original choice is lost for good in such a record.
    EXPECT_EQ(year9->m_aggAll, 0u) << "written as 0 by version 3";
    EXPECT_EQ(year9->GetUseIndex(), -1);
    EXPECT_EQ(year9->m_displayTotal, 1u) << "not in version 12";
    // FillYear gave the first of these dates month 9. It comes back with month 0 like the other
    // three, which shows that the value was left out of the record and the default put in its
    // place.
    for (const DICDateInfo* d : {&year9->m_relAggFrom, &year9->m_relAggTo, &year9->m_relCondFrom, &year9->m_relCondTo})
        EXPECT_TRUE(Same(*d, Date(2, 4, 0, 0))) << "version 3 has no relative dates";

    auto amount = Read<CQDELDataDetailObject>(Rec("rec_lddo10"));
    ASSERT_NE(amount, nullptr);
    // The filled item has form 0x11C. Its save catalog version 10 is below 17, so the record holds
    // 0x103 and the load cannot restore the original form.
    EXPECT_EQ(amount->m_form, 0x103);
    EXPECT_EQ(amount->m_state, 4) << "every load";
    EXPECT_EQ(amount->m_conditionKind, 9);
    ASSERT_EQ(amount->m_alarms.size(), 1u);
    EXPECT_EQ(amount->m_alarms[0]->m_image, 1u);
    auto amount8 = Read<CQDELDataDetailObject>(Rec("rec_lddo8"));
    ASSERT_NE(amount8, nullptr);
    EXPECT_EQ(amount8->m_conditionKind, 0) << "kind 9 is not known to version 8";
    EXPECT_EQ(amount8->m_conditionType, 1);
    EXPECT_EQ(amount8->m_having, 0u);
    EXPECT_TRUE(amount8->m_havingStrings.empty());
    EXPECT_TRUE(amount8->m_alarms.empty());
    EXPECT_EQ(amount8->m_alarmNormal, 1u);
}

// ---- Older versions ----------------------------------------------------------------------------

TEST_F(OldRecordsTest, OlderControlPointVersionsReadWithTheirDefaults) {
    // The lambda returns a value, and a fatal ASSERT needs a void function, so it only notes a
    // failed read. Each caller must assert the pointer again before using it.
    const auto read = [](const char* name) {
        auto p = Read<CQDELAdminPointObject>(Rec(name));
        EXPECT_NE(p, nullptr) << name;
        return p;
    };
    {
        auto p = read("rec_lapo_v04_wordid");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetViewPointId(), 65535u) << "a WORD id, zero-extended";
        // The two 16-bit values widen differently. The id 0xFFFF is unsigned and becomes 65535,
        // while the place 0x8000 is signed and becomes 0xFFFF8000; the place 5 is the same either
        // way.
        EXPECT_EQ(p->m_categoryPositions, (lum_oldformat::DWords{0xFFFF8000, 5})) << "16-bit places widened";
        EXPECT_EQ(p->m_sortAuto, 0u) << "read from version 4";
        EXPECT_EQ(p->m_storedSortKey2, 21u);
    }
    // Version 3 does not store the automatic-sort flag, so the reader has to derive it. The record
    // without places gives 1, the one with places gives 0.
    struct SortAuto {
        const char* name;
        std::uint32_t sortAuto;
    } const sortAutos[] = {{"rec_lapo_v03_nopos", 1}, {"rec_lapo_v03_pos", 0}};
    for (const SortAuto& c : sortAutos) {
        auto p = read(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_sortAuto, c.sortAuto) << c.name;
    }
    {
        // Version 1 has no sort choice, routes or display total. The object must still end up in a
        // state that can be written: sort unset with both keys at kNone, no routes, and display
        // total 1.
        auto p = read("rec_lapo_v01");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_storedSortUnset, 1);
        EXPECT_EQ(p->m_storedSortKey1, kNone);
        EXPECT_EQ(p->m_storedSortKey2, kNone);
        EXPECT_EQ(p->m_sortIndex, CQDELAdminPointObject::kNoSortIndex);
        EXPECT_TRUE(p->m_routeKeys.empty());
        EXPECT_EQ(p->m_displayTotal, 1u);
    }
    {
        auto p = read("rec_lapo_v07_routes");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_routeValues2, (lum_oldformat::Strings{"", ""})) << "one empty value per key";
        EXPECT_EQ(p->m_routeValues3, (lum_oldformat::Strings{"", ""}));
        EXPECT_EQ(p->m_parent, nullptr);
        EXPECT_EQ(p->m_path, "");
    }
    {
        // Version 8 has two plain DWORDs where version 9 has object references. They must be read
        // to keep the following fields in step, but not followed as links.
        auto p = read("rec_lapo_v08_dwords");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_parent, nullptr) << "the two DWORDs are no links";
        EXPECT_EQ(p->m_child, nullptr);
        EXPECT_EQ(p->m_routeValues3, (lum_oldformat::Strings{"y"}));
    }
    {
        auto p = read("rec_lapo_v09_links");
        ASSERT_NE(p, nullptr);
        // The record refers to itself as its parent. This works only if the archive knows an
        // object before that object's own fields have been read.
        EXPECT_EQ(p->m_parent, p.get()) << "a reference read from version 9";
        EXPECT_EQ(p->m_child, nullptr);
    }
    {
        auto t = Read<CQDELTimePointObject>(Rec("rec_ltpo_v1"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_aggSet, 1u);
        EXPECT_TRUE(Same(t->m_aggFrom, Date(1, 1, 2024, 4, 1)));
        EXPECT_EQ(t->GetUseIndex(), -1);
        EXPECT_TRUE(t->m_closeObjects.empty());
        EXPECT_TRUE(Same(t->m_relCondTo, Date(2, 4, 0, 0)));
    }
}

TEST_F(OldRecordsTest, OlderColumnAndClosingDateVersionsReadWithTheirDefaults) {
    auto column = Read<CQDELDisprayColObject>(Rec("rec_ldco_v1"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->m_width, kNone);
    EXPECT_EQ(column->m_labels, (lum_oldformat::Strings{"x"}));
    // Version 1 has no route heading and version 2 has one. Both must report the object as in use,
    // since neither supplies a different value.
    struct Case {
        const char* name;
        const char* heading;
    } const cases[] = {{"rec_lclo_v1", ""}, {"rec_lclo_v2", "H"}};
    for (const Case& c : cases) {
        auto close = Read<CQDELCloseObject>(Rec(c.name));
        ASSERT_NE(close, nullptr) << c.name;
        int use = 0;
        close->GetUse(&use);
        EXPECT_EQ(use, 1) << c.name;
        EXPECT_EQ(close->m_routeHeading, c.heading) << c.name;
        EXPECT_EQ(close->m_relation, "R") << c.name << ": the date blocks of version 1 are consumed";
    }
}

TEST_F(OldRecordsTest, OlderDataItemVersionsReadWithTheirDefaultsAndRepairs) {
    // Each row is one input and the values it must be repaired to. In the version 1 rows with l10,
    // a5 ends up as the third accuracy word in {4, 18, 5}, while a12, which is larger than 10,
    // gives 0xFFFF three times, as does l19. With l0 the result is {5, 0, 0} and the 3 is dropped.
    // Width is kNone in version 1 and read as 12 in the later rows.
    struct Case {
        const char* name;
        std::uint16_t accuracy[3];
        std::uint32_t width;
        std::uint16_t conditionType;
        std::uint16_t form;
        std::uint16_t sort[3];
    } const cases[] = {
        {"rec_lddo_v01_l0_a3", {5, 0, 0}, kNone, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v01_l10_a12", {0xFFFF, 0xFFFF, 0xFFFF}, kNone, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v01_l10_a5", {4, 18, 5}, kNone, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v01_l19_a0", {0xFFFF, 0xFFFF, 0xFFFF}, kNone, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v05_m0", {4, 18, 0}, 12, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v05_m1", {4, 18, 7}, 12, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v05_m2", {5, 0, 0}, 12, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v05_m3", {0xFFFF, 0xFFFF, 0xFFFF}, 12, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v03_nostr", {5, 0, 0}, 12, 2, 0x101, {1, 0, 0}},
        {"rec_lddo_v03_str", {5, 0, 0}, 12, 4, 0x101, {1, 0, 0}},
        {"rec_lddo_v06_abc", {5, 0, 0}, 12, 2, 0x0803, {2, 0, 0}},
        {"rec_lddo_v07_form0", {4, 18, 2}, 12, 2, 0x103, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        auto d = Read<CQDELDataDetailObject>(Rec(c.name));
        ASSERT_NE(d, nullptr) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d->m_accuracy[i], c.accuracy[i]) << c.name << " accuracy " << i;
            EXPECT_EQ(d->m_sort[i], c.sort[i]) << c.name << " sort " << i;
        }
        EXPECT_EQ(d->m_width, c.width) << c.name;
        EXPECT_EQ(d->m_conditionType, c.conditionType) << c.name;
        EXPECT_EQ(d->m_form, c.form) << c.name;
    }
    auto v2 = Read<CQDELDataDetailObject>(Rec("rec_lddo_v02"));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->m_parentTableId, "S1.T1") << "PTID = TID";
    EXPECT_EQ(v2->m_fourthId, "PUMX");
    EXPECT_EQ(v2->m_conditionKind, 1);
    // Version 1 takes its parent table from the table id just as version 2 does, but starts with
    // condition kind 0 where the version 2 record gives 1.
    auto v1 = Read<CQDELDataDetailObject>(Rec("rec_lddo_v01_l0_a3"));
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->m_conditionKind, 0);
    EXPECT_EQ(v1->m_parentTableId, "S1.T1");
}

// ---- Writer rules ------------------------------------------------------------------------------

TEST_F(OldRecordsTest, WritingFollowsTheSessionsSortChoiceAndTheItemsType) {
    // With a session the live sort choice is written: none chosen gives 1, -1, -1; an index beyond
    // the sort-key lists is refused (an invalid argument) before anything is written.
    CQDELAdminPointObject area(reinterpret_cast<CZovEdizSession*>(&area)); // only tested against null
    FillArea(area);
    // One index selects from both lists, so index 1 means the pair 12 and 22. An index is valid
    // only if it lies within both.
    area.m_sortKeyIds1 = {11, 12};
    area.m_sortKeyIds2 = {21, 22};
    // 2 is the first index past the end, and 0xFFFE is the last value before 0xFFFF, which stands
    // for "none chosen" and must not be refused.
    for (std::uint16_t beyond : {2, 5, 0xFFFE}) {
        area.m_sortIndex = beyond;
        // The archive is built by hand instead of through Write() because the file has to be
        // inspected after the exception.
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        EXPECT_THROW(area.Serialize(ar), std::invalid_argument) << beyond;
        // Bytes may still sit in the archive's buffer. Without the flush an empty file would not
        // prove that nothing had been written.
        ar.Flush();
        EXPECT_TRUE(file.bytes().empty()) << beyond;
    }
    // Index 1 is now valid for the first list but past the end of the second, which has one entry.
    // The list is restored afterwards because the next cases need both pairs.
    area.m_sortKeyIds2 = {21};
    area.m_sortIndex = 1;
    EXPECT_THROW(Write(area), std::invalid_argument) << "beyond one of the two id lists";
    area.m_sortKeyIds2 = {21, 22};
    // FillArea stored unset 0 with keys 11 and 21. The first two rows expect something else, which
    // shows that the writer takes the live index and not the stored fields: none chosen gives 1
    // and two kNone, index 1 gives 0, 12 and 22.
    struct Sort {
        std::uint16_t index;
        std::uint16_t unset;
        std::uint32_t key1, key2;
    } const sorts[] = {{0xFFFF, 1, kNone, kNone}, {1, 0, 12, 22}, {0, 0, 11, 21}};
    for (const Sort& s : sorts) {
        area.m_sortIndex = s.index;
        const std::string bytes = Write(area);
        area.m_session = nullptr;
        auto back = Read<CQDELAdminPointObject>(bytes);
        area.m_session = reinterpret_cast<CZovEdizSession*>(&area);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_storedSortUnset, s.unset) << s.index;
        EXPECT_EQ(back->m_storedSortKey1, s.key1) << s.index;
        EXPECT_EQ(back->m_storedSortKey2, s.key2) << s.index;
    }
    // The session pointer is really the point's own address and must not be followed. It is
    // cleared before the point is destroyed.
    area.m_session = nullptr;

    // Version 10 clears the having condition of a date item; the form 0x11C stays below 17 only
    // in the object.
    for (std::uint16_t type : {6, 7, 8, 9, 5}) {
        CQDELDataDetailObject item;
        FillAmount(item, 10);
        // Set after FillAmount, which would otherwise put the type back to 3. Types 6 to 9 lose
        // the having condition in the record and type 5, tried last, keeps it.
        item.m_originalType = type;
        auto back = Read<CQDELDataDetailObject>(Write(item));
        ASSERT_NE(back, nullptr);
        const bool cleared = type != 5;
        EXPECT_EQ(back->m_having, cleared ? 0u : 1u) << type;
        EXPECT_EQ(back->m_havingStrings.empty(), cleared) << type;
        EXPECT_EQ(back->m_havingValue1, cleared ? "" : "5") << type;
        EXPECT_EQ(back->m_havingType, cleared ? 0 : 2) << type;
        EXPECT_EQ(back->m_form, 0x103) << type;
        EXPECT_EQ(item.m_form, 0x11C) << "the item keeps its form";
    }
}

// ---- Refusals ----------------------------------------------------------------------------------

TEST_F(OldRecordsTest, CutRecordsAndWrongReferencesFailWithTheBadIndexCauseAndLeakNothing) {
    for (const char* name : {"rec_lapo13", "rec_ltpo4", "rec_ltmpo1", "rec_ldco2", "rec_lclo3", "rec_lddo10",
                             "rec_lclo_v1", "rec_lddo_v01_l0_a3"}) {
        const std::string golden = Rec(name);
        // Tries every length from an empty record up to one byte short of the whole. Each must
        // fail with the same cause, so no prefix of these records may pass as a complete one.
        for (std::size_t cut = 0; cut < golden.size(); ++cut) {
            int cause = 0;
            EXPECT_EQ(Read<CObject>(golden.substr(0, cut), &cause), nullptr) << name << " cut at " << cut;
            EXPECT_EQ(cause, CArchiveException::badIndex) << name << " cut at " << cut;
        }
    }
    // Records of full length with one wrong element each. A closing-date object listed twice or a
    // null entry has to be refused because the owning array would delete it, and the record cut
    // after its child has to fail with one object already read.
    for (const char* name : {"rec_broken_parent_class", "rec_broken_time_class", "rec_broken_date_size",
                             "rec_broken_block_size", "rec_broken_close_twice", "rec_broken_close_null",
                             "rec_broken_lapo_v14", "rec_broken_routes", "rec_broken_child_then_cut"}) {
        int cause = 0;
        EXPECT_EQ(Read<CObject>(Rec(name), &cause), nullptr) << name;
        EXPECT_EQ(cause, CArchiveException::badIndex) << name;
    }
}

// ---- Operations --------------------------------------------------------------------------------

TEST_F(OldRecordsTest, DeletingTheRouteInUseMovesTheUseIndexToAMatchingObject) {
    // Only three words are set and the rest stay zero, so two settings match exactly when month,
    // day and the tenth word agree.
    const auto setting = [](std::uint16_t month, std::uint16_t day, std::uint16_t tenth) {
        DICCloseDateInfo s{};
        s.startMonth = month;
        s.startDay = day;
        s.effectiveStartMonth = tenth;
        return s;
    };
    // The objects stand in the order A, B, D, C, at indexes 0 to 3. Deleting B while it is in use
    // leaves A, D, C; D differs from B, so the index moves to C at 2. Deleting A while C is in use
    // at 3 leaves C at 2, so the index follows the object.
    struct Case {
        const char* what;
        int use;
        const char* deleted;
        int expected;
    } const cases[] = {
        // D differs from B in the tenth word only, C matches B.
        {"the one in use, a later one matches", 1, "B", 2}, {"the one in use, none matches", 0, "A", -1},
        {"one before the one in use", 3, "A", 2},           {"one after the one in use", 0, "C", 0},
        {"a key with no closing-date object", 1, "Z", 1},
    };
    for (const Case& c : cases) {
        CQDELTimePointObject point;
        const DICCloseDateInfo settings[] = {setting(1, 1, 1), setting(4, 1, 4), setting(4, 1, 5), setting(4, 1, 4)};
        const char* keys[] = {"A", "B", "D", "C"};
        for (int i = 0; i < 4; ++i) {
            auto* close = new CQDELCloseObject;
            close->m_parentTable = keys[i];
            close->m_setting = settings[i];
            point.AddCloseObject(close);
            point.SetRoute(keys[i], "r", "h", "c");
        }
        point.m_useIndex = c.use;
        // The result is 1 in every row, even for Z, which has neither a route nor a closing-date
        // object, so it does not tell whether anything was removed.
        EXPECT_EQ(point.DeleteRoute(c.deleted), 1) << c.what;
        EXPECT_EQ(point.GetUseIndex(), c.expected) << c.what;
        std::string first, second, third;
        EXPECT_EQ(point.GetRoute(c.deleted, first, second, third), 0) << c.what;
    }
    // Deleting the route in use when another with the same setting comes first.
    CQDELTimePointObject point;
    // Here the match stands before the deleted entry, so the search for a replacement must start
    // at the beginning and not at the deleted place. No routes are set, which shows that the
    // closing-date object goes even without one.
    for (const char* key : {"A", "B"}) {
        auto* close = new CQDELCloseObject;
        close->m_parentTable = key;
        close->m_setting = setting(4, 1, 4);
        point.AddCloseObject(close);
    }
    point.m_useIndex = 1;
    point.DeleteRoute("B");
    EXPECT_EQ(point.GetUseIndex(), 0);
    DICCloseDateInfo out{};
    // The setting is fetched through the use index, so this also confirms that the new index 0
    // leads to the remaining object.
    EXPECT_EQ(point.GetCloseDate(&out), 1);
    EXPECT_EQ(out.startMonth, 4);
}

TEST_F(OldRecordsTest, GetDataDetailHandsOutTheConditionStringsLastFirst) {
    CQDELDataDetailObject item;
    item.m_conditionKind = 5;
    item.m_conditionStrings = {"a", "b", "c"};
    std::uint16_t kind = 0;
    CPtrArray strings;
    strings.Add(nullptr); // emptied first
    // The result is the number of strings. The null entry added before must be gone; otherwise the
    // strings would not start at index 0.
    ASSERT_EQ(item.GetDataDetail(&kind, &strings), 3);
    EXPECT_EQ(kind, 5);
    const char* expected[] = {"c", "b", "a"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*static_cast<std::string*>(strings[i]), expected[i]) << i;
}

// ---- Conversions -------------------------------------------------------------------------------

// The current objects' stored forms, as the current document writes them: equal forms, equal objects.
// Written at catalog version 16, the last before a data item's record needs its document (the old
// versions are below what the current records take).
template <class T> std::string Stored(T& object) {
    // The save catalog version is changed only for this write and put back afterwards, so that
    // comparing an object does not alter what later steps do with it.
    const unsigned short version = object.GetSaveCatalogVersion();
    object.SetSaveCatalogVersion(16);
    qv::testing::TempDir dir;
    const std::string path = dir.Path("object.txt");
    {
        // The inner block closes the stream before the file is read back; otherwise the last bytes
        // could still be in its buffer.
        std::fstream out(path, std::ios::out | std::ios::binary);
        object.Serialize2(&out, 1);
    }
    object.SetSaveCatalogVersion(version);
    return qv::testing::ReadFile(path);
}

TEST_F(OldRecordsTest, ControlPointsConvertToTheCurrentClassesAndBack) {
    // old -> current -> old gives the old record again; current -> old -> current the current form.
    CQDELAdminPointObject area;
    FillArea(area);
    // Neither the maximum cell length nor the state would show up as a difference in the written
    // bytes if the conversion lost it, so both get unusual values here and are checked field by
    // field below.
    area.m_columns[0]->m_maxCellLength = 17;
    area.m_state = 0x10;
    CQDELAdminPointObjectNew current;
    area.CopyToCQDELAdminPointObject(&current);
    CQDELAdminPointObject back;
    back.CopyFromCQDELAdminPointObject(&current);
    // Equal bytes also require the save catalog version to agree on both sides, since it selects
    // the layout that is written.
    EXPECT_EQ(Write(back), Write(area));
    ASSERT_EQ(back.m_columns.size(), 1u);
    // The owner must be the new point. A column still pointing to area would be left with a
    // dangling owner once area is gone.
    EXPECT_EQ(back.m_columns[0]->m_owner, &back);
    EXPECT_EQ(back.m_columns[0]->m_maxCellLength, 17) << "the conversion carries what the record drops";
    EXPECT_EQ(back.m_state, 0x10);
    CQDELAdminPointObjectNew again;
    back.CopyToCQDELAdminPointObject(&again);
    EXPECT_EQ(Stored(again), Stored(current));

    // Templates and plain time points go through the same calls by way of the base pointer, so the
    // conversion must work from the object's real class and not from the pointer's type.
    for (bool isTemplate : {false, true}) {
        std::unique_ptr<CQDELTimePointObject> year(isTemplate ? new CQDELTimeTemplateObject : new CQDELTimePointObject);
        FillYear(*year, true);
        year->m_closeObjects[0]->m_setting.startMonth = 4;
        std::unique_ptr<CQDELTimePointObjectNew> now(isTemplate ? new CQDELTimeTemplateObjectNew
                                                                : new CQDELTimePointObjectNew);
        year->CopyToCQDELTimePointObject(now.get());
        CQDELAdminPointObjectNew::PtrList columns;
        ASSERT_EQ(now->GetDispray(&columns, 0), 1);
        EXPECT_TRUE(static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(0))->IsKindOf("CQDELDisplayTimeObjectNew"))
            << "a time display column becomes a current time display column";
        std::unique_ptr<CQDELTimePointObject> yearBack(isTemplate ? new CQDELTimeTemplateObject
                                                                  : new CQDELTimePointObject);
        yearBack->CopyFromCQDELTimePointObject(now.get());
        EXPECT_EQ(Write(*yearBack), Write(*year)) << isTemplate;
        ASSERT_EQ(yearBack->m_closeObjects.size(), 1u);
        // The converted closing-date object must refer to the new time point and not to the one it
        // was copied from.
        EXPECT_EQ(yearBack->m_closeObjects[0]->m_timePoint, yearBack.get());
        DICCloseDateInfo setting{};
        yearBack->m_closeObjects[0]->GetCloseDate(&setting);
        EXPECT_EQ(setting.startMonth, 4) << "the setting is carried";
        std::unique_ptr<CQDELTimePointObjectNew> nowAgain(isTemplate ? new CQDELTimeTemplateObjectNew
                                                                     : new CQDELTimePointObjectNew);
        yearBack->CopyToCQDELTimePointObject(nowAgain.get());
        EXPECT_EQ(Stored(*nowAgain), Stored(*now)) << isTemplate;
    }
}

TEST_F(OldRecordsTest, DataItemsWithAlarmsConvertToTheCurrentClassAndBack) {
    CQDELDataDetailObject amount;
    FillAmount(amount, 10);
    // FillAmount leaves these four fields alone. They get distinct values here so that the checks
    // below show each one travelling through the current class and back.
    amount.m_state = 4;
    amount.m_versionRead = 10;
    amount.m_place = 3;
    amount.m_position = 8;
    CQDELDataDetailObjectNew current;
    amount.CopyToCQDELDataDetailObject(&current);
    CPtrArray* alarms = current.mfc_GetAlarmList();
    ASSERT_EQ(alarms->GetSize(), 1);
    EXPECT_EQ(static_cast<CQDEOAlarmObjectNew*>((*alarms)[0])->GetImageIndex(), 1);
    CQDELDataDetailObject back;
    back.CopyFromCQDELDataDetailObject(&current);
    EXPECT_EQ(Write(back), Write(amount));
    EXPECT_EQ(back.m_state, 4);
    EXPECT_EQ(back.m_versionRead, 10u);
    EXPECT_EQ(back.m_place, 3);
    EXPECT_EQ(back.m_position, 8);
    // The conversion keeps 0x11C. Replacing it with 0x103 is a matter for the record writer alone,
    // which is why the byte comparison above cannot detect a change here.
    EXPECT_EQ(back.m_form, 0x11C);
    CQDELDataDetailObjectNew again;
    back.CopyToCQDELDataDetailObject(&again);
    EXPECT_EQ(Stored(again), Stored(current));
}

TEST_F(OldRecordsTest, DisplayColumnsAndClosingDatesConvertOneToOne) {
    CQDELDisprayColObject column;
    column.SetData(30, "Code", 1, nullptr);
    column.m_width = 80;
    column.m_maxCellLength = 9;
    column.m_labels = {"a", "b"};
    // The target is a current time display column, filled through the conversion of the plain
    // column class, so both directions cross from one column class to the other.
    CQDELDisplayTimeObjectNew current;
    column.CopyToCQDELDisprayColObject(&current);
    EXPECT_EQ(current.GetMaxCellLength(), 9);
    EXPECT_EQ(current.GetWidth(), 80u);
    CQDELDisplayTimeObject back;
    back.CopyFromCQDELDisplayTimeObject(&current);
    EXPECT_EQ(back.m_maxCellLength, 9);
    EXPECT_EQ(back.m_labels, column.m_labels);
    // The two objects are of different classes, so their records begin with different class data.
    // The comparison starts at the column's own tag, from which point both must be identical.
    EXPECT_EQ(Write(back).substr(Write(back).find("LDCO")), Write(column).substr(Write(column).find("LDCO")));
    // The maximum cell length is not stored.
    auto read = Read<CQDELDisprayColObject>(Write(column));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_maxCellLength, 0);

    CQDELCloseObject close;
    close.m_parentTable = "T1";
    close.m_relation = "REL";
    close.m_routeHeading = "H";
    close.m_routeComment = "C";
    close.m_use = 5;
    close.m_setting.startMonth = 4;
    CQDELCloseObjectNew closeNow;
    close.CopyToCQDELCloseObject(&closeNow);
    CQDELCloseObject closeBack;
    closeBack.CopyFromCQDELCloseObject(&closeNow);
    EXPECT_EQ(closeBack.m_use, 1u) << "1 when set";
    // The conversion turned the 5 into 1, so the source is brought to the same value before the
    // bytes are compared.
    close.m_use = 1;
    EXPECT_EQ(Write(closeBack), Write(close));
    EXPECT_EQ(closeBack.m_setting.startMonth, 4);
}

// ---- Completing a data item from the server ----------------------------------------------------

constexpr std::uint16_t kColumnTypeOp = 1202;

class OldDataItemPeerTest : public OldRecordsTest {
protected:
    // Counts the column queries the server has received since the logon. The number is cumulative,
    // so the tests compare it before and after a call.
    int Asked() {
        int count = 0;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
            count += r.op == kColumnTypeOp;
        return count;
    }
    // Declared before the logon so that it is set up first and removed last; members are destroyed
    // in reverse order.
    qv::testing::ScopedMachineRoot root_; // the logon writes the engine's profile below it
    lumd::testing::PeerSession logon_;
};

TEST_F(OldDataItemPeerTest, AnItemOfFormZeroAsksOnceForItsColumnAndAnUnknownOneIsMarkedNotFound) {
    // The answers are used up in order: the first query gets the column's description, the second
    // the server error. An extra query for the first item would take the error meant for the
    // unknown one.
    lumvw::testing::AnswerRule rule("type", kColumnTypeOp);
    // type code 21 (data type 1), position 8, place 2, form code 2 (0x105); then an unknown item.
    rule.Answer(460).U32(444, 21).U32(448, 8).U32(452, 2).U32(456, 2).Then();
    rule.Answer(400).ServerError(16, "LUM00016E", "no such item");
    CZovEdizSession* session = logon_.Open(80000000, rule.str());
    ASSERT_NE(session, nullptr);

    CQDELDataDetailObject item;
    item.SetSession(session);
    item.m_id = "AMOUNT";
    item.m_tableId = "SALES.ORDERS";
    item.m_value1 = "1";
    std::uint16_t form = 0, op1 = 0, op2 = 0;
    std::string v1, v2;
    // The form is still 0, so the call first completes the item from the server and then hands out
    // its values. Form code 2 arrives as 0x105, and the value set by the caller is kept.
    ASSERT_EQ(item.GetDataDetail(form, v1, op1, v2, op2), 1);
    EXPECT_EQ(form, 0x105);
    EXPECT_EQ(v1, "1");
    EXPECT_EQ(item.m_position, 8);
    EXPECT_EQ(item.m_place, 2);
    EXPECT_EQ(item.m_originalType, 1);
    EXPECT_EQ(item.m_conditionType, 2);
    EXPECT_EQ(Asked(), 1);
    ASSERT_EQ(item.GetDataDetail(form, v1, op1, v2, op2), 1);
    EXPECT_EQ(Asked(), 1) << "a known form is not asked for again";

    CQDELDataDetailObject unknown;
    unknown.SetSession(session);
    unknown.m_id = "GONE";
    unknown.m_tableId = "SALES.ORDERS";
    // A real place is set so that the later 0xFFFF can only come from the item being marked as not
    // found.
    unknown.m_place = 1;
    EXPECT_EQ(unknown.GetDataDetail(form, v1, op1, v2, op2), 0);
    EXPECT_EQ(Asked(), 2);
    EXPECT_EQ(form, 0);
    EXPECT_EQ(unknown.m_state, 0);
    EXPECT_EQ(unknown.m_id, "");
    EXPECT_EQ(unknown.m_tableId, "");
    EXPECT_EQ(unknown.m_place, 0xFFFF);
    EXPECT_EQ(unknown.m_position, 0xFFFF);
}

TEST_F(OldRecordsTest, WithoutASessionTheCompletingQueriesMarkTheItemNotFound) {
    CQDELDataDetailObject item;
    item.m_id = "AMOUNT";
    item.m_tableId = "S.T";
    // Type 0 means the type is not yet known, so the query has to complete the item first. Without
    // a session it cannot, and the item is marked as not found by emptying its id.
    item.m_conditionType = 0;
    // Starting from 9 shows that the four results are set to zero even when the call fails.
    int bits[4] = {9, 9, 9, 9};
    EXPECT_EQ(item.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]), 0);
    EXPECT_EQ(bits[0] + bits[1] + bits[2] + bits[3], 0);
    EXPECT_EQ(item.m_id, "");
    CQDELDataDetailObject typed;
    // 0xD is 1 + 4 + 8, so the bit with value 2 is the one reported as 0. This item has no session
    // either, but its type is known and nothing has to be asked.
    typed.m_conditionType = 0xD; // not-null, list and null
    EXPECT_EQ(typed.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]), 1);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[1], 0);
    EXPECT_EQ(bits[2], 4) << "the masked bit, not 0/1";
    EXPECT_EQ(bits[3], 8);
}

} // namespace
