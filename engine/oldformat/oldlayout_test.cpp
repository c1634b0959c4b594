// The old layout record "LAD": the independent encoder's layouts (tests/data/qde/qdearch.py) read
// field by field and written back byte for byte, the version rules of the writer and the reader, the
// guards, the pruning of closing dates, the repair of records below version 4 against the
// analysis-server peer, and the footing and automatic comment texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "mfc_archive.h"
#include "oldlayout.h"
#include "records_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace {

using lum_oldformat::Strings;
using lum_oldformat::testing::Rec;

// These texts go into the test catalogue and are compared again in the expectations. The leading
// blank of some is part of the text, since phrases are joined without a separator: "7" + " days" +
// " ago" gives "7 days ago".
constexpr char kNullWord[] = "(null)";
constexpr char kToday[] = "today";
constexpr char kDays[] = " days";
constexpr char kAgo[] = " ago";
constexpr char kNextMonth[] = "next month";
constexpr char kMonths[] = " months";
constexpr char kAhead[] = " ahead";

// The cause of the failed read, -1 for none; what the failed read made and nobody owns is gone.
int ReadLayout(CQDEPLayout& layout, const std::string& bytes) {
    // Serialize reports through exceptions; a CArchiveException becomes its cause as the result,
    // while another exception type passes through to the test. The test of the bare time point
    // relies on this with std::invalid_argument.
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        layout.Serialize(ar);
    } catch (const CArchiveException& e) {
        ar.DeleteUnclaimed();
        return e.m_cause;
    }
    return -1;
}

// The layout is not const because storing changes it: an unset save version becomes 11, and
// closing dates of unused tables leave the object as well as the bytes.
std::string WriteLayout(CQDEPLayout& layout) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    layout.Serialize(ar);
    // Close flushes what the archive still buffers, so it has to come before the bytes are taken.
    ar.Close();
    return file.bytes();
}

// Puts the word together low byte first, so 0x7C 0x0E gives 0x0E7C. The casts to unsigned char
// keep a byte of 0x80 or more from being sign-extended into the high half. The caller must make
// sure that at + 1 lies inside the string.
std::uint16_t WordAt(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
}

// "LAD" behind its length byte, then the version.
constexpr std::size_t kVersionAt = 4;
// The version is a word at bytes 4 and 5, so the option word starts at 6.
constexpr std::size_t kOptionAt = 6;

// Members are built in declaration order and destroyed in reverse. dir_ must stay ahead of
// folder_, which takes its path, and folder_ lets go of the directory before dir_ ends.
class OldLayoutTest : public ::testing::Test {
protected:
    OldLayoutTest() : folder_(dir_.path()) {
        // Message 5 is the null text a record gets when it brings none and a session is set; 8 to
        // 17 are the words for relative periods. This body runs after session_ is built, so the
        // catalogue is there before a test first reads into a layout.
        const std::vector<lumc::testing::CatalogueMessage> messages{
            {5, 'I', kNullWord},    {8, 'I', kToday},        {9, 'I', "this month"}, {10, 'I', kDays},
            {11, 'I', kMonths},     {12, 'I', kAgo},         {13, 'I', kAhead},      {14, 'I', "tomorrow"},
            {15, 'I', "yesterday"}, {16, 'I', "last month"}, {17, 'I', kNextMonth}};
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), messages));
        // The same messages under the second name, so a lookup through either file gives the same
        // texts.
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), messages));
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    CZovEdizSession session_; // made, never opened: its client reads the catalogue
};

// Reads one record in which the fields hold telling values, then writes it back. The byte
// comparison at the end also covers what the single expectations leave out, such as the order and
// width of the fields.
TEST_F(OldLayoutTest, TheEncodersVersion11LayoutReadsWholeAndWritesBackItsOwnBytes) {
    const std::string encoded = Rec("lad_v11");
    CQDEPLayout layout;
    ASSERT_EQ(ReadLayout(layout, encoded), -1);
    EXPECT_EQ(layout.m_option, 0x0E7Cu);
    EXPECT_EQ(layout.m_layoutType, 0u) << "a cross table";
    EXPECT_EQ(layout.m_nullText, "-");
    EXPECT_EQ(layout.m_heading, "Sales");
    EXPECT_EQ(layout.m_comment, "Note");
    EXPECT_EQ(layout.m_autoComment, "AUTO1");
    EXPECT_EQ(layout.m_dataList.GetCount(), 2);
    EXPECT_EQ(layout.m_rowList.GetCount(), 1);
    EXPECT_EQ(layout.m_columnList.GetCount(), 1);
    // The size is asserted, not just expected, because the next statement indexes the list.
    ASSERT_EQ(layout.m_columnList.m_points.size(), 1u);
    const auto* year = dynamic_cast<CQDELTimePointObject*>(layout.m_columnList.m_points[0]);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->m_closeObjects.size(), 1u) << "a closing date of a used table stays";
    EXPECT_EQ(layout.m_condList.GetCount(), 2);
    // The condition list has two entries but this count is 1, so it must not be taken for the
    // number of entries.
    EXPECT_EQ(layout.ConditionDataItemCount(), 1);
    EXPECT_EQ(layout.m_timeDisplayType, 4);
    EXPECT_EQ(layout.m_orCondList.GetCount(), 1);
    EXPECT_EQ(layout.m_timeSpanList.GetCount(), 1);
    EXPECT_EQ(layout.m_timeSpanList.m_kind, 3);
    EXPECT_EQ(layout.m_analysisItems1, (Strings{"A", "B"}));
    EXPECT_EQ(layout.m_analysisItems2, (Strings{"10"}));
    EXPECT_EQ(layout.m_analysisKind, 1u);
    EXPECT_EQ(layout.m_analysisText1, "t1");
    EXPECT_EQ(layout.m_analysisText2, "t2");
    EXPECT_EQ(layout.m_analysisValue, 5u);
    EXPECT_EQ(layout.m_templateOption1, 3u);
    EXPECT_EQ(layout.m_templateOption2, 4u);
    EXPECT_EQ(layout.m_option2, 0x0011);
    EXPECT_EQ(layout.m_hugeMasterOption1, 2u);
    EXPECT_EQ(layout.m_hugeMasterOption2, 3u);
    EXPECT_EQ(layout.GetLoadCatalogVersion(), 11);

    // The save version is set to that of the record read, as the bytes can match only at the same
    // version.
    layout.SetSaveCatalogVersion(11);
    EXPECT_EQ(WriteLayout(layout), encoded) << "without a session the automatic comment stays as read";
}

TEST_F(OldLayoutTest, ALayoutNeverGivenASaveVersionWritesVersion11AndSoDoEveryList) {
    CQDEPLayout layout;
    ASSERT_EQ(ReadLayout(layout, Rec("lad_v11")), -1);
    // A layout that has read nothing, so its save version is still the unset value 0xFFFF.
    CQDEPLayout fresh;
    auto* item = new CQDELDataDetailObject;
    item->m_parentTableId = "S1.T0";
    fresh.m_dataList.m_items.push_back(item);
    ASSERT_EQ(fresh.GetSaveCatalogVersion(), 0xFFFF);
    // This write is what sets the versions checked below; it replaces 0xFFFF by 11 in the layout
    // and hands the 11 down to the lists and the data item.
    EXPECT_EQ(WordAt(WriteLayout(fresh), kVersionAt), 11);
    EXPECT_EQ(fresh.GetSaveCatalogVersion(), 11);
    EXPECT_EQ(item->GetSaveCatalogVersion(), 11);
    for (const std::uint16_t version :
         {fresh.m_dataList.GetSaveCatalogVersion(), fresh.m_rowList.GetSaveCatalogVersion(),
          fresh.m_columnList.GetSaveCatalogVersion(), fresh.m_condList.m_saveCatalogVersion,
          fresh.m_orCondList.m_saveCatalogVersion, fresh.m_timeSpanList.GetSaveCatalogVersion()})
        EXPECT_EQ(version, 11);
}

// The record has 16 bits for the option word, so bits above 0xFFFF can survive only by folding.
// For 0x00010E5C the low word 0x0E5C gains 0x0020 and 0x0E7C is written; a later read gives 0x0E7C
// and not the old value.
TEST_F(OldLayoutTest, TheOptionWordsHighBitsAreFoldedAtWriteAndNotRestoredByARead) {
    struct Case {
        std::uint32_t option;
        std::uint16_t written;
    } const cases[] = {
        {0x00010E5C, 0x0E7C}, // 0x10000 becomes 0x0020
        {0x00020E5C, 0x2E5C}, // 0x20000 alone becomes 0x2000
        {0x00030000, 0x0020}, // with both, only 0x10000 folds; 0x20000 is cut
        {0x0000FFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        CQDEPLayout layout;
        ASSERT_EQ(ReadLayout(layout, Rec("lad_v10_opt")), -1);
        layout.m_option = c.option;
        const std::string bytes = WriteLayout(layout);
        EXPECT_EQ(WordAt(bytes, kOptionAt), c.written);
        EXPECT_EQ(layout.m_option, c.option) << "the layout's own word is not changed";
        // A fresh layout does the reading, so its option can come only from the written bytes.
        CQDEPLayout back;
        ASSERT_EQ(ReadLayout(back, bytes), -1);
        EXPECT_EQ(back.m_option, c.written);
    }
}

TEST_F(OldLayoutTest, TheSecondOptionWordIsWrittenWithoutBits0x0002And0x0080) {
    const std::string encoded = Rec("lad_v10_opt");
    CQDEPLayout layout;
    ASSERT_EQ(ReadLayout(layout, encoded), -1);
    EXPECT_EQ(layout.m_option2, 0x007D);
    // Sets the two bits the writer drops on top of the value read: 0x00FF without 0x0002 and
    // 0x0080 is 0x007D, which is the word in the encoded record.
    layout.m_option2 = 0x00FF;
    layout.SetSaveCatalogVersion(10);
    EXPECT_EQ(WriteLayout(layout), encoded);
}

// Each older record is read into a layout that holds other values first, so a default shows.
TEST_F(OldLayoutTest, OlderRecordsReadTheirVersionsFieldsAndDefaultTheRest) {
    // One row per record and session state. A record without a null text keeps the layout's old
    // one unless a session supplies message 5. The defaults are not all zero: the time display
    // falls back to 2 and the second template option to 1. The first record's option gains 0x0900,
    // and 0x0E5C | 0x0900 is 0x0F5C. The load version is 7 for the first three records, so it does
    // not tell them apart.
    struct Case {
        const char* record;
        bool session;
        std::uint32_t option;
        std::uint32_t layoutType;
        const char* nullText;
        const char* heading;
        std::uint16_t timeDisplay;
        bool comments;
        bool analysis;
        std::uint32_t template2;
        std::uint16_t option2;
        std::uint16_t load;
    } const cases[] = {
        {"lad_v01", false, 0x0E5C | 0x0900, 0, "kept", "", 2, false, false, 1, 0, 7},
        {"lad_v01", true, 0x0E5C | 0x0900, 0, kNullWord, "", 2, false, false, 1, 0, 7},
        {"lad_v04", false, 0x0E5C, 1, "-", "Sales", 2, false, false, 1, 0, 7},
        {"lad_v07", false, 0x0E5C, 1, "-", "Sales", 4, false, true, 4, 0, 7},
        {"lad_v10_opt", false, 0x0E5C, 1, "-", "Sales", 4, true, true, 4, 0x007D, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record) + (c.session ? " with a session" : ""));
        CQDEPLayout layout;
        ASSERT_EQ(ReadLayout(layout, Rec("lad_v11")), -1);
        // These two values differ from what the first read leaves. It gives "-" and 0, which are
        // also expected values below, so a field that was not touched would otherwise look
        // correct.
        layout.m_nullText = "kept";
        layout.m_layoutType = 2;
        // The session is attached between the two reads, so it acts on the record under test
        // alone.
        if (c.session)
            layout.SetSession(&session_);
        ASSERT_EQ(ReadLayout(layout, Rec(c.record)), -1);
        EXPECT_EQ(layout.m_option, c.option);
        EXPECT_EQ(layout.m_layoutType, c.layoutType);
        EXPECT_EQ(layout.m_nullText, c.nullText);
        EXPECT_EQ(layout.m_heading, c.heading);
        EXPECT_EQ(layout.m_comment, c.comments ? "Note" : "");
        EXPECT_EQ(layout.m_autoComment, c.comments ? "AUTO1" : "");
        EXPECT_EQ(layout.m_dataList.GetCount(), 1);
        EXPECT_EQ(layout.m_timeDisplayType, c.timeDisplay);
        // The first read left one entry in each of these two lists; 0 shows that a read clears old
        // entries too.
        EXPECT_EQ(layout.m_orCondList.GetCount(), 0);
        EXPECT_EQ(layout.m_timeSpanList.GetCount(), 0);
        EXPECT_EQ(layout.m_analysisItems1, c.analysis ? Strings({"A", "B"}) : Strings());
        EXPECT_EQ(layout.m_analysisText1, c.analysis ? "t1" : "");
        EXPECT_EQ(layout.m_analysisKind, c.analysis ? 1u : 0u);
        EXPECT_EQ(layout.m_analysisValue, c.analysis ? 5u : 0u);
        EXPECT_EQ(layout.m_templateOption1, c.analysis ? 3u : 0u);
        EXPECT_EQ(layout.m_templateOption2, c.template2);
        EXPECT_EQ(layout.m_option2, c.option2);
        EXPECT_EQ(layout.m_hugeMasterOption1, 0u);
        EXPECT_EQ(layout.m_hugeMasterOption2, 0u);
        EXPECT_EQ(layout.GetLoadCatalogVersion(), c.load);
    }
}

// Three failures at growing depth: at the tag, inside the lists and inside the analysis arrays.
// The deeper the failure, the more of the old content is gone, so a caller may go on using the
// layout's old lists only after a wrong tag.
TEST_F(OldLayoutTest, AFailedReadLeavesWhatItMustNotTouch) {
    // Another tag: nothing of the layout changes.
    CQDEPLayout layout;
    ASSERT_EQ(ReadLayout(layout, Rec("lad_v11")), -1);
    EXPECT_EQ(ReadLayout(layout, Rec("lad_lax")), CArchiveException::badIndex);
    EXPECT_EQ(layout.m_dataList.GetCount(), 2);
    EXPECT_EQ(layout.m_condList.GetCount(), 2);
    EXPECT_EQ(layout.m_heading, "Sales");
    EXPECT_EQ(layout.GetLoadCatalogVersion(), 11);

    // A list that cannot be read: all six are emptied.
    EXPECT_EQ(ReadLayout(layout, Rec("lad_v11_bad_list")), CArchiveException::badIndex);
    EXPECT_EQ(layout.m_dataList.GetCount(), 0) << "read whole before the failure";
    EXPECT_EQ(layout.m_rowList.GetCount(), 0);
    EXPECT_EQ(layout.m_columnList.GetCount(), 0);
    EXPECT_EQ(layout.m_condList.GetCount(), 0);
    EXPECT_EQ(layout.m_orCondList.GetCount(), 0);
    EXPECT_EQ(layout.m_timeSpanList.GetCount(), 0);

    // The second analysis array cut: it is emptied, the first stays as read, the lists go too.
    ASSERT_EQ(ReadLayout(layout, Rec("lad_v11")), -1);
    EXPECT_EQ(ReadLayout(layout, Rec("lad_v07_bad_array")), CArchiveException::badIndex);
    EXPECT_EQ(layout.m_analysisItems1, (Strings{"A", "B"}));
    EXPECT_TRUE(layout.m_analysisItems2.empty());
    EXPECT_EQ(layout.m_dataList.GetCount(), 0);
    EXPECT_EQ(layout.m_condList.GetCount(), 0);
}

TEST_F(OldLayoutTest, ClosingDatesOfTablesNoDataItemUsesArePrunedOnReadAndOnWrite) {
    // Gives the tables of the closing dates at the first column point, in list order. The point
    // must be a time point, since the result of the cast is not checked.
    const auto tablesOf = [](const CQDEPLayout& layout) {
        Strings tables;
        const auto* point = dynamic_cast<const CQDELTimePointObject*>(layout.m_columnList.m_points.at(0));
        for (const CQDELCloseObject* object : point->m_closeObjects)
            tables.push_back(object->m_parentTable);
        return tables;
    };
    CQDEPLayout read;
    ASSERT_EQ(ReadLayout(read, Rec("lad_v11_unused_close")), -1);
    EXPECT_EQ(tablesOf(read), Strings{"S1.T0"});

    CQDEPLayout layout;
    ASSERT_EQ(ReadLayout(layout, Rec("lad_v11")), -1);
    auto* point = static_cast<CQDELTimePointObject*>(layout.m_columnList.m_points[0]);
    // The route for S9.T9 is added so that the write can be seen to remove it along with the
    // closing date.
    point->SetRoute("S9.T9", "R", "", "");
    auto* unused = new CQDELCloseObject;
    unused->m_parentTable = "S9.T9";
    // The closing date and its point refer to each other, so both directions are set: the point
    // here, the point's list in the next call.
    unused->SetTimeObject(point);
    point->AddCloseObject(unused);
    const std::string bytes = WriteLayout(layout);
    // Looks at the layout that was written, not at a copy read back: the write prunes the object
    // in memory.
    EXPECT_EQ(tablesOf(layout), Strings{"S1.T0"});
    std::string first, second, third;
    EXPECT_EQ(point->GetRoute("S9.T9", first, second, third), 0) << "its route goes with it";
    CQDEPLayout back;
    ASSERT_EQ(ReadLayout(back, bytes), -1);
    EXPECT_EQ(tablesOf(back), Strings{"S1.T0"});
}

TEST_F(OldLayoutTest, ALayoutRecordBelowVersion3IsNotWritten) {
    CQDEPLayout layout;
    ASSERT_EQ(ReadLayout(layout, Rec("lad_v10_opt")), -1);
    // Setting such a version is accepted; the refusal comes with the write, as a genericException.
    // ADD_FAILURE lets the loop go on, so one run names each version that was wrongly written.
    for (const std::uint16_t version : {0, 1, 2}) {
        layout.SetSaveCatalogVersion(version);
        try {
            (void)WriteLayout(layout);
            ADD_FAILURE() << "written at " << version;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::genericException);
        }
    }
}

// ---- The repair of records below version 4 ---------------------------------------------------------

class OldLayoutRepairTest : public OldLayoutTest {
protected:
    // As a member of the derived fixture it ends before the base's catalogue folder does.
    lumd::testing::PeerSession logon_;
};

TEST_F(OldLayoutRepairTest, RoutesTimeIdsAndRealDatesComeFromTheServer) {
    // The rule answers operation 3204 with blocks of 408 bytes: a found flag at 324 and the route
    // text at 328. Each Then() serves the next question, so the order of the answers must follow
    // the order in which the repair visits the points: two row points, then the time point.
    lumvw::testing::AnswerRule routes("routefromold", 3204);
    routes.Answer(408).U32(324, 1).FText(328, 80, "R/A");
    routes.Then().Answer(408).U32(324, 0); // no route for the second row point
    routes.Then().Answer(408).U32(324, 1).FText(328, 80, "R/TIME");
    CZovEdizSession* session = logon_.Open(80000000, routes.str());
    ASSERT_NE(session, nullptr);
    CQDEPLayout layout;
    // The session has to be set before the read, because the repair runs inside it and asks the
    // server through this session.
    layout.SetSession(session);
    ASSERT_EQ(ReadLayout(layout, Rec("lad_v03_repair")), -1);

    // Takes the asked view ids out of the peer's log. The id stands at byte 404 of the request,
    // and its low word is enough for the ids used here; the size test keeps the indexing inside
    // the block.
    std::vector<std::uint32_t> asked;
    for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock)) {
        if (r.op == 3204 && r.bytes.size() >= 408)
            asked.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(r.bytes[404]) |
                                                       static_cast<unsigned char>(r.bytes[405]) << 8));
    }
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{5, 6, 9})) << "the old view ids, in visiting order";

    std::string route, second, third;
    CQDELAdminPointObject* a = layout.m_rowList.m_points.at(0);
    CQDELAdminPointObject* b = layout.m_rowList.m_points.at(1);
    EXPECT_EQ(a->GetRoute("S1.T0", route, second, third), 1);
    EXPECT_EQ(route, "R/A");
    // The exist flag is what tells a route of the point's own from one carried over. The second
    // point returns 1 and "R/A" from GetRoute just like the first, but its flag is 0.
    EXPECT_EQ(a->GetExistFlag(), 1);
    EXPECT_EQ(b->GetRoute("S1.T0", route, second, third), 1);
    EXPECT_EQ(route, "R/A") << "a point without a route of its own keeps the one given before";
    EXPECT_EQ(b->GetExistFlag(), 0);

    auto* time = dynamic_cast<CQDELTimePointObject*>(layout.m_columnList.m_points.at(0));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetRoute("S1.T0", route, second, third), 1);
    EXPECT_EQ(route, "R/TIME");
    // The point was read with view id 9, as the layout without a session shows at the end of this
    // test.
    EXPECT_EQ(time->GetViewPointId(), 74u) << "old time code 4";
    EXPECT_EQ(time->m_columns.at(0)->m_id, 0u);
    // The record's dates, year 2024 with months 1 and 6. The expected values are made from them by
    // the same conversion with the session's settings, so the test need not know the fiscal
    // calendar.
    DICDateInfo fiscalFrom{1, 4, 2024, 1, 0, {0, 0, 0}};
    DICDateInfo fiscalTo{1, 4, 2024, 6, 0, {0, 0, 0}};
    // Cleared first, because the comparisons below go over the whole structure and not field by
    // field.
    DICDateInfo realFrom{}, realTo{};
    CQDEIGetInfo info;
    ASSERT_EQ(info.ConvDateToReal(session->GetCVT(), DICCloseDateInfo{}, fiscalFrom, &realFrom), 1);
    ASSERT_EQ(info.ConvDateToReal(session->GetCVT(), DICCloseDateInfo{}, fiscalTo, &realTo), 1);
    // Without this check a conversion that returned its input would let the comparisons below pass
    // even if the repair had left the dates alone.
    ASSERT_NE(std::memcmp(&realFrom, &fiscalFrom, sizeof realFrom), 0) << "the conversion changes the date";
    EXPECT_EQ(std::memcmp(&time->m_aggFrom, &realFrom, sizeof realFrom), 0);
    EXPECT_EQ(std::memcmp(&time->m_aggTo, &realTo, sizeof realTo), 0);
    EXPECT_EQ(std::memcmp(&time->m_condFrom, &realFrom, sizeof realFrom), 0);
    EXPECT_EQ(std::memcmp(&time->m_condTo, &realTo, sizeof realTo), 0);

    // Without a session nothing is asked and nothing repaired.
    CQDEPLayout alone;
    // The same record as above, so the differences come from the missing session alone: no route
    // is found and the view id stays 9.
    ASSERT_EQ(ReadLayout(alone, Rec("lad_v03_repair")), -1);
    EXPECT_EQ(alone.m_rowList.m_points.at(0)->GetRoute("S1.T0", route, second, third), 0);
    EXPECT_EQ(alone.m_columnList.m_points.at(0)->GetViewPointId(), 9u);
}

TEST_F(OldLayoutRepairTest, ARecordWithoutADataItemTableOrWithABareTimePointCannotBeRepaired) {
    CZovEdizSession* session = logon_.Open(80000000);
    ASSERT_NE(session, nullptr);
    CQDEPLayout layout;
    layout.SetSession(session);
    EXPECT_EQ(ReadLayout(layout, Rec("lad_v03_no_items")), CArchiveException::genericException);
    EXPECT_EQ(layout.m_rowList.GetCount(), 0);
    // The missing table is noticed before the server is asked, so no route question goes out.
    EXPECT_EQ(logon_.BlocksAsked(0x99999999, 3204), 0u);

    // This failure is an std::invalid_argument and not an archive exception, so ReadLayout does
    // not turn it into a cause. The lists are emptied on this path too.
    EXPECT_THROW(ReadLayout(layout, Rec("lad_v03_no_column")), std::invalid_argument);
    EXPECT_EQ(layout.m_rowList.m_points.size(), 0u) << "the lists are emptied";
    EXPECT_EQ(layout.m_dataList.GetCount(), 0);
}

// A time point without a closing date in use has no setting to turn its dates by: they stay as read
// and the record loads. A point that two condition entries name is repaired once: a second pass
// would ask for the old time id of the id the first pass gave.
TEST_F(OldLayoutRepairTest, APointWithoutAClosingDateInUseOrNamedTwiceIsRepairedOnce) {
    lumvw::testing::AnswerRule routes("routefromold", 3204);
    // The single answer is repeated because two records are read through the same session and each
    // asks for a route.
    routes.Answer(408).U32(324, 1).FText(328, 80, "R/TIME").Repeat("last");
    CZovEdizSession* session = logon_.Open(80000000, routes.str());
    ASSERT_NE(session, nullptr);
    // The date as it stands in the records: equal bytes below mean it was left alone, different
    // bytes mean it was converted.
    const DICDateInfo fiscalFrom{1, 4, 2024, 1, 0, {0, 0, 0}};
    {
        CQDEPLayout layout;
        layout.SetSession(session);
        ASSERT_EQ(ReadLayout(layout, Rec("lad_v03_no_close_in_use")), -1);
        auto* time = dynamic_cast<CQDELTimePointObject*>(layout.m_columnList.m_points.at(0));
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->GetViewPointId(), 74u) << "the time id is repaired";
        EXPECT_EQ(std::memcmp(&time->m_aggFrom, &fiscalFrom, sizeof fiscalFrom), 0) << "the dates stay as read";
        EXPECT_EQ(std::memcmp(&time->m_condFrom, &fiscalFrom, sizeof fiscalFrom), 0);
        EXPECT_EQ(layout.m_dataList.GetCount(), 1);
    }
    {
        CQDEPLayout layout;
        layout.SetSession(session);
        ASSERT_EQ(ReadLayout(layout, Rec("lad_v03_point_named_twice")), -1);
        // The point appears once in the list although two entries name it.
        ASSERT_EQ(layout.m_condList.m_points.size(), 1u);
        auto* time = dynamic_cast<CQDELTimePointObject*>(layout.m_condList.m_points.at(0));
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->GetViewPointId(), 74u);
        EXPECT_EQ(time->m_columns.at(0)->m_id, 0u);
        EXPECT_NE(std::memcmp(&time->m_aggFrom, &fiscalFrom, sizeof fiscalFrom), 0) << "converted once";
    }
    // One question for each of the two records; a second pass over the point named twice would
    // make it 3.
    EXPECT_EQ(logon_.BlocksAsked(0x99999999, 3204), 2u) << "one route question per point and record";
}

// ---- Footing and automatic comment ---------------------------------------------------------------

DICDateInfo Date(std::uint16_t form, std::uint16_t unit, int year, int month, int day) {
    // The casts are needed because braces do not allow narrowing from int. They also let a
    // relative date go back in time: a day of -7 is kept as the word 0xFFF9 and reads as "7 days
    // ago".
    return DICDateInfo{form,
                       unit,
                       static_cast<std::uint16_t>(year),
                       static_cast<std::uint16_t>(month),
                       static_cast<std::uint16_t>(day),
                       {0, 0, 0}};
}

// layout_ belongs to the derived fixture and is destroyed before the base's session_, so its
// session pointer does not outlive the session.
class OldFootingTest : public OldLayoutTest {
protected:
    OldFootingTest() { layout_.SetSession(&session_); }

    // A data-item entry: the condition bits, the range and the list (given in display order).
    CQDELDataDetailObject* AddItem(const std::string& heading, int notNull, int range, int list, int null) {
        // Goes straight into the entries of the condition list, not into the layout's data items,
        // so it shows up in the footing and not in the data line of the automatic comment.
        auto* item = new CQDELDataDetailObject;
        item->m_heading = heading;
        item->m_form = 1;
        item->SetConditionType(notNull, range, list, null);
        layout_.m_condList.m_entries.push_back(item);
        return item;
    }
    // A control point of `type` with one display column as a condition entry.
    template <class Point> Point* AddPoint(const std::string& heading, std::uint16_t type) {
        // The point goes into m_points and its column into m_entries. The column is one shared
        // object with the point as its owner, which is how an entry leads back to the point's
        // period or categories.
        auto* point = new Point;
        point->m_type = type;
        auto* column = new CQDELDisprayColObject;
        column->SetData(1, heading, 1, point);
        point->AddDispray(column);
        layout_.m_condList.m_points.push_back(point);
        layout_.m_condList.m_entries.push_back(column);
        return point;
    }
    Strings Footing(int maxLen = 1000) {
        // The old element shows that GetFoottingString empties the list it is given.
        Strings lines{"stale"};
        layout_.GetFoottingString(lines, maxLen, 0);
        return lines;
    }

    CQDEPLayout layout_;
};

TEST_F(OldFootingTest, DataItemConditionsReadAsRangesListsAndNulls) {
    // At the first value, operators 1 and 2 give "10 --> " and 3 and 4 give " <-- 10"; at the
    // second value it is the other way round, and other numbers give nothing. Two bounds that
    // point outward are joined by a comma, as in " <-- 10, 20 --> ". For lists, kinds 1 to 3 place
    // the asterisks, 7 and 8 put NOT in front, and 4 and 9 give the bare labels. Range, list and
    // NULL are joined by commas, but NOT NULL replaces them.
    struct Case {
        int notNull, range, list, null;
        std::uint16_t operator1, operator2;
        std::uint16_t kind;
        const char* line;
    } const cases[] = {
        {0, 1, 0, 0, 1, 1, 0, "Amount: 10 -->  <-- 20"},
        {0, 1, 0, 0, 2, 0, 0, "Amount: 10 --> "},
        {0, 1, 0, 0, 3, 4, 0, "Amount:  <-- 10, 20 --> "},
        {0, 1, 0, 0, 4, 9, 0, "Amount:  <-- 10"},
        {0, 1, 0, 0, 0, 2, 0, "Amount:  <-- 20"},
        {0, 1, 0, 0, 0, 3, 0, "Amount: 20 --> "},
        {0, 1, 0, 0, 0, 0, 0, "Amount:"},
        {0, 0, 1, 0, 0, 0, 2, "Amount: *( a, b )*"},
        {0, 0, 1, 1, 0, 0, 2, "Amount: *( a, b )*, NULL"},
        {0, 0, 1, 0, 0, 0, 1, "Amount: *( a, b )"},
        {0, 0, 1, 0, 0, 0, 3, "Amount: ( a, b )*"},
        {0, 0, 1, 0, 0, 0, 4, "Amount: a, b"},
        {0, 0, 1, 0, 0, 0, 7, "Amount: NOT ( a, b )*"},
        {0, 0, 1, 0, 0, 0, 9, "Amount: a, b"},
        {0, 1, 1, 0, 1, 0, 8, "Amount: 10 --> , NOT ( a, b )"},
        {1, 1, 1, 1, 1, 1, 2, "Amount: NOT NULL"},
        {0, 0, 0, 1, 0, 0, 0, "Amount: NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        layout_.m_condList.DeleteContents();
        CQDELDataDetailObject* item = AddItem("Amount", c.notNull, c.range, c.list, c.null);
        // Values, operators and list are filled in for each row, so a row with its range or list
        // flag at 0 also shows that unflagged parts stay out of the line.
        item->m_value1 = "10";
        item->m_operator1 = c.operator1;
        item->m_value2 = "20";
        item->m_operator2 = c.operator2;
        item->m_conditionKind = c.kind;
        item->m_conditionStrings = {"b", "a"}; // handed out from the last
        EXPECT_EQ(Footing(), Strings{c.line});
    }
}

TEST_F(OldFootingTest, ControlPointsReadAsPeriodsOrTheirSelectedCategories) {
    // Relative periods are joined by "-" without blanks, fixed ones by " - ". Day -7 to day 0
    // reads "7 days ago-today", month 1 to month 3 "next month-3 months ahead". The table below
    // keeps pointers into these two strings, so they must outlive it.
    const std::string days = std::string("7") + kDays + kAgo + "-" + kToday;
    const std::string months = std::string(kNextMonth) + "-3" + kMonths + kAhead;
    // `all` chooses the source: 0 gives "ALL", 1 the fixed dates, 2 the relative ones, and 3
    // leaves the text empty behind the heading. Unit 7 prints down to the day and unit 4 stops at
    // the month.
    struct Case {
        int all;
        DICDateInfo from, to;
        const char* text;
    } const periods[] = {
        {1, Date(1, 7, 2006, 4, 1), Date(1, 7, 2006, 4, 30), "Year: 2006/4/1 - 2006/4/30"},
        {1, Date(1, 4, 2006, 4, 0), Date(1, 4, 2006, 5, 0), "Year: 2006/4 - 2006/5"},
        {0, {}, {}, "Year: ALL"},
        {2, Date(2, 7, 0, 0, static_cast<std::uint16_t>(-7)), Date(2, 7, 0, 0, 0), days.c_str()},
        {2, Date(2, 4, 0, 1, 0), Date(2, 4, 0, 3, 0), months.c_str()},
        {3, {}, {}, "Year: "},
    };
    for (const Case& c : periods) {
        SCOPED_TRACE(c.text);
        layout_.m_condList.DeleteContents();
        auto* point = AddPoint<CQDELTimePointObject>("Year", 6);
        point->m_condAll = static_cast<std::uint32_t>(c.all);
        // Both pairs of dates get the same values, so the text depends on m_condAll alone.
        point->m_condFrom = c.from;
        point->m_condTo = c.to;
        point->m_relCondFrom = c.from;
        point->m_relCondTo = c.to;
        const std::string expected = c.all == 2 ? "Year: " + std::string(c.text) : c.text;
        EXPECT_EQ(Footing(), Strings{expected});
    }

    layout_.m_condList.DeleteContents();
    auto* shop = AddPoint<CQDELAdminPointObject>("Shop", 3);
    shop->m_categoryIds = {1, 2, 3};
    // One flag per category, in the order of the labels: {0, 1, 0} picks the second label. The
    // bytes and the blank behind "South" are trimmed in the line.
    shop->m_condPositions = {0, 1, 0};
    shop->m_columns[0]->m_labels = {"North", "South\x81\x40 ", "Mid"};
    auto* all = AddPoint<CQDELAdminPointObject>("Brand", 3);
    all->m_categoryIds = {1, 2};
    all->m_condPositions = {1, 1};
    all->m_columns[0]->m_labels = {"X", "Y"};
    auto* none = AddPoint<CQDELAdminPointObject>("Kind", 3);
    // The positions are left empty here. Building the footing fills them with a 0 per category, so
    // this call changes the point it reads.
    none->m_categoryIds = {1, 2};
    AddPoint<CQDELTimeTemplateObject>("Plan", 11);
    EXPECT_EQ(Footing(), (Strings{"Shop: South", "Brand: X, Y", "Kind:", "Plan: ..."}));
    EXPECT_EQ(none->m_condPositions, (lum_oldformat::Words{0, 0})) << "the empty positions are filled";
    // "Brand: X" has 8 bytes and ", Y" would make it 11, over the 10 allowed. The label is left
    // out whole, so the line needs no " ..." ending.
    EXPECT_EQ(Footing(10).at(1), "Brand: X") << "no label once the line reaches maxLen";
}

TEST_F(OldFootingTest, LongLinesAreCutAndEmptySlotsSkipped) {
    AddItem("ABCDEFGH", 1, 0, 0, 0); // "ABCDEFGH: NOT NULL", 18 bytes
    layout_.m_condList.m_entries.push_back(nullptr);
    EXPECT_EQ(Footing(18), Strings{"ABCDEFGH: NOT NULL"});
    // A line that is too long keeps maxLen - 6 bytes and gets " ..." behind them: 10 leaves
    // "ABCD". At 6 nothing is left of the text, and at 0 the count does not go below zero, so the
    // four bytes of " ..." come out even then.
    EXPECT_EQ(Footing(10), Strings{"ABCD ..."});
    EXPECT_EQ(Footing(6), Strings{" ..."});
    EXPECT_EQ(Footing(0), Strings{" ..."});
}

TEST_F(OldFootingTest, TheAutomaticCommentHasItsFourLinesThenTheFooting) {
    layout_.m_heading = "Sales";
    EXPECT_EQ(
        [&] {
            // The four lines for heading, data items, rows and columns are there even when empty,
            // so a caller can rely on their positions; the footing starts at index 4.
            Strings lines{"stale"};
            layout_.GetAutoCreateCommentString(&lines, 100);
            return lines;
        }(),
        (Strings{"Sales", "", "", ""}))
        << "an empty layout";

    for (const char* heading : {"Amount\x81\x40\x81\x40 ", "Qty"}) {
        auto* item = new CQDELDataDetailObject;
        item->m_heading = heading;
        layout_.m_dataList.m_items.push_back(item);
    }
    // The two lists have different types, so both are cast to their common base to stand in one
    // initializer list.
    for (auto* list : {static_cast<lum_oldformat::AxisList*>(&layout_.m_rowList),
                       static_cast<lum_oldformat::AxisList*>(&layout_.m_columnList)}) {
        auto* point = new CQDELAdminPointObject;
        for (const char* heading : {"Area ", "Code"}) {
            auto* column = new CQDELDisprayColObject;
            column->SetData(1, list == &layout_.m_rowList ? heading : "Col", 1, point);
            point->AddDispray(column);
            list->m_columns.push_back(column);
        }
        // An empty slot among the columns must add neither a heading nor a stray comma.
        list->m_columns.push_back(nullptr);
        list->m_points.push_back(point);
    }
    AddItem("Price", 0, 0, 0, 1);
    Strings lines;
    layout_.GetAutoCreateCommentString(&lines, 100);
    EXPECT_EQ(lines, (Strings{"Sales", "Amount, Qty", "Area, Code", "Col, Col", "Price: NULL"}));
    // "Amount, Qty" would be 11 bytes against a limit of 8. As with labels, the heading that does
    // not fit is dropped whole and no " ..." is added.
    layout_.GetAutoCreateCommentString(&lines, 8);
    EXPECT_EQ(lines[1], "Amount") << "the next heading would pass maxLen";
}

} // namespace
