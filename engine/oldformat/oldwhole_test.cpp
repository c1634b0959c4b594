// Whole documents of the older format through the current document: the independent encoder's
// archives (tests/data/qde/qdearch.py) load into current pages and save back byte for byte, the
// automatic comment is rebuilt when a session is attached, a current document converts into an older
// version, and a save in a version whose layout record could not be read back is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "objects/docpage.h"
#include "oldformat/docold.h"
#include "oldformat_access.h"
#include "request_log.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/session.h"
#include "testing/fixture_document.h"
#include "testing/folder_checks.h"
#include "testing/peer_session.h"
#include "testing/raised_by.h"

namespace {

using lum_document::testing::FixtureDocument;
using lumd::testing::RaisedBy;

std::string WholeStr(const std::string& text) { // below 255 bytes
    return static_cast<char>(text.size()) + text;
}

CQDEPLayoutNew& LayoutOf(CZovEdizDoc& doc, int index) {
    LUMCArray<void*, void*> pages;
    doc.GetDocumentPageArray(&pages);
    return *static_cast<CZovEdizDocPageNew*>(pages.GetAt(index))->GetLayoutObject();
}

class OldWholeDocumentTest : public ::testing::Test {
protected:
    OldWholeDocumentTest() : folder_(dir_.path()) {
        const std::vector<lumc::testing::CatalogueMessage> messages{{5, 'I', "(null)"}, {8, 'I', "today"}};
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), messages));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), messages));
        const std::string command =
            "python3 " + lum_document::testing::QdeFixture("qdearch.py") + " " + encoded_.path();
        ran_ = std::system(command.c_str()) == 0;
    }
    std::string Encoded(const char* name) const { return encoded_.Path(name); }
    std::string Path(const char* name) const { return dir_.Path(name); }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    qv::testing::TempDir encoded_;
    lumc::testing::ScopedWorkingFolder folder_;
    bool ran_ = false;
};

TEST_F(OldWholeDocumentTest, TwoPagesOfVersion11LoadIntoCurrentPagesAndSaveBackAsEncoded) {
    if (!ran_)
        GTEST_SKIP() << "python3 did not run the encoder";
    const std::string encoded = qv::testing::ReadFile(Encoded("doc_v11_pages2.qde"));
    CZovEdizDoc doc;
    ASSERT_EQ(RaisedBy([&] { doc.LoadDocument(Encoded("doc_v11_pages2.qde").c_str(), 0, 1); }).code, -1);
    ASSERT_EQ(doc.GetDocumentPageNumber(), 2);
    CQDEPLayoutNew& first = LayoutOf(doc, 0);
    EXPECT_EQ(first.GetDataList()->GetCount(), 2);
    EXPECT_EQ(first.GetRowList()->GetCount(), 1);
    EXPECT_EQ(first.GetColumnList()->GetCount(), 1);
    EXPECT_EQ(first.GetCondList()->GetCount(), 2);
    EXPECT_EQ(first.GetOrCondList()->GetCount(), 1);
    EXPECT_EQ(first.GetTimeSpanList()->GetCount(), 1);
    const char* heading = nullptr;
    first.GetHeadingString(&heading);
    EXPECT_STREQ(heading, "Sales");
    EXPECT_EQ(first.GetOptionInf(), 0x0E7Cu);
    EXPECT_EQ(first.GetOptionInf2(), 0x0011);
    EXPECT_EQ(first.GetLoadCatalogVersion(), 11);
    EXPECT_EQ(LayoutOf(doc, 1).GetDataList()->GetCount(), 1);

    ASSERT_EQ(RaisedBy([&] { doc.SaveDocument(LUMCString(Path("again.qde").c_str()), 11, 0); }).code, -1);
    EXPECT_EQ(qv::testing::ReadFile(Path("again.qde")), encoded) << "without a session the comments stay";

    // With a session the automatic comments are built anew: heading, data items, row and column
    // headings, then one footing line per condition. (The session also changes what the header and
    // the control points write, so only the comments are compared.)
    CZovEdizSession session;
    doc.SetSession(&session);
    ASSERT_EQ(RaisedBy([&] { doc.SaveDocument(LUMCString(Path("commented.qde").c_str()), 11, 0); }).code, -1);
    doc.SetSession(nullptr);
    const std::string commented = qv::testing::ReadFile(Path("commented.qde"));
    const std::string firstComment = WholeStr("Note") + WholeStr("Sales"
                                                       "Amount, Quantity"
                                                       "Area"
                                                       "Year"
                                                       "Price:  <-- 10, 20 --> "
                                                       "Shop: South");
    const std::size_t at = commented.find(firstComment);
    EXPECT_NE(at, std::string::npos);
    EXPECT_NE(commented.find(WholeStr("Note") + WholeStr("SalesAmount"), at), std::string::npos) << "the second page";
    EXPECT_EQ(commented.find("AUTO1"), std::string::npos);
}

// A client may delete its session before the documents of it: emptying an old page on its way out
// reads nothing of the session that was gone (the null text of the catalogue is of no use then).
TEST_F(OldWholeDocumentTest, AnOldDocumentIsDeletedAfterItsSessionIsGone) {
    if (!ran_)
        GTEST_SKIP() << "python3 did not run the encoder";
    CZovEdizDoc doc;
    ASSERT_EQ(RaisedBy([&] { doc.LoadDocument(Encoded("doc_v11_pages2.qde").c_str(), 0, 1); }).code, -1);
    auto session = std::make_unique<CZovEdizSession>();
    doc.SetSession(session.get());
    auto old = std::make_unique<CZovEdizDocOld>();
    old->CopyFromCZovEdizDoc(&doc);
    doc.SetSession(nullptr);
    session.reset();
    old.reset();
}

// The fixture file of the old document's run, beside the road fixture.
std::string RoadFile(const std::string& name) {
    const std::string road = LUMVW_ROAD_FIXTURE;
    return road.substr(0, road.rfind('/') + 1) + name;
}

// The requests the peer received, one line each: commands by their body, database-I/O requests as
// "dbio" and their function code, dictionary requests as "dict" and their op code.
std::vector<std::string> Transcript(const serverpeer::ServerPeer& peer) {
    std::vector<std::string> out;
    for (const auto& r : peer.log().Of(serverpeer::RecordKind::kBlock)) {
        if ((r.func == 0x301 || r.func == 0x302) && r.bytes.size() > 32) {
            const std::string body = r.bytes.substr(32);
            out.push_back(body.substr(0, body.find('\0')));
        } else if (r.func == 0x77771111 || r.func == 0x99999999) {
            out.push_back((r.func == 0x77771111 ? "dbio " : "dict ") + std::to_string(r.op));
        }
    }
    return out;
}

// The first line of `lines` that begins with `prefix` (empty when none does).
std::string Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return {};
}

// Loaded with a session and checked, as a run loads it, the two pages run as one merged query on
// the peer: each aggregates into its own table, the server merges both, and each reads its share.
TEST_F(OldWholeDocumentTest, TheVersion11DocumentExecutesAsAMergedRun) {
    if (!ran_)
        GTEST_SKIP() << "python3 did not run the encoder";
    const std::vector<lumc::testing::CatalogueMessage> messages{
        {2, 'I', "Total"}, {3, 'I', "Subtotal"}, {5, 'I', "(null)"}, {8, 'I', "today"}};
    ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), messages));
    ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), messages));
    lumd::testing::PeerSession logon;
    CZovEdizSession* session = logon.Open(40200000, qv::testing::ReadFile(RoadFile("olddoc_exec.fixture")));
    ASSERT_NE(session, nullptr);
    session->GetExecStatePtr()->asyncMode.store(0);
    CZovEdizDoc doc;
    doc.SetSession(session);
    // The check of the load asks the server for the items' data types, which the conditions need.
    ASSERT_EQ(RaisedBy([&] { doc.LoadDocument(Encoded("doc_v11_pages2.qde").c_str(), 1, 1); }).code, -1);
    ASSERT_EQ(doc.GetDocumentPageNumber(), 2);
    EXPECT_EQ(LayoutOf(doc, 0).GetLayoutType(), 0) << "cross tables";
    EXPECT_EQ(LayoutOf(doc, 1).GetLayoutType(), 0);

    int count = -1;
    const auto run = RaisedBy([&] { doc.Execute(&count, 0); });
    const std::vector<std::string> transcript = Transcript(logon.Peer());
    std::string joined;
    for (const std::string& line : transcript)
        joined += line + "\n";
    ASSERT_EQ(run.code, -1) << run.message << "\n" << joined;
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "dict 912"), 1)
        << "the OR condition's point has its categories read for its display column";
    EXPECT_EQ(count, 2);
    EXPECT_EQ(doc.GetNumRec(), 2);

    // The first page's aggregation has its row head and both data items, the second its one item.
    const std::string first = Starting(transcript, "AGGREGATE ");
    EXPECT_NE(first.find(" INTO LUMAGGA2(ORD,RKD,NUM1 "), std::string::npos) << first;
    EXPECT_NE(first.find("DATA1A1A"), std::string::npos) << first;
    EXPECT_NE(first.find("DATA1A2A"), std::string::npos) << first;
    std::vector<std::string> order;
    for (const std::string& line : transcript)
        if (line.rfind("AGGREGATE ", 0) == 0 || line.rfind("MERGE ", 0) == 0 || line.rfind("LUMIMZ ", 0) == 0)
            order.push_back(line.rfind("AGGREGATE ", 0) == 0 ? line.substr(line.find(" INTO ") + 6, 9) : line);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "LUMIMZ BEGIN 1,1", "LUMAGGA2(", "LUMAGGA3(", "LUMIMZ CALC",
                         "MERGE * FROM LUMAGGA2,LUMAGGA3 INTO LUMAGGA1 WITH KEY(ORD,ORD) VALUE(MAX) TYPE 14 ",
                         "LUMIMZ PART LUMAGGA1", "LUMIMZ END"}))
        << joined;
    const auto end = std::find(transcript.begin(), transcript.end(), "LUMIMZ END");
    EXPECT_EQ(std::count(end, transcript.end(), "dbio 6"), 2) << "both pages open their share";
    EXPECT_EQ(std::count(end, transcript.end(), "dbio 1"), 1) << "in one transaction";
    // Each record: its row head and the two items under the one column-head pattern.
    EXPECT_STREQ(static_cast<const char*>(doc.GetRecordData(0, 0)), "East\t120\t7");
    EXPECT_STREQ(static_cast<const char*>(doc.GetRecordData(1, 0)), "West\t80\t5");
}

TEST_F(OldWholeDocumentTest, AVersion5DocumentLoadsAsOnePage) {
    if (!ran_)
        GTEST_SKIP() << "python3 did not run the encoder";
    CZovEdizDoc doc;
    ASSERT_EQ(RaisedBy([&] { doc.LoadDocument(Encoded("doc_v05.qde").c_str(), 0, 1); }).code, -1);
    ASSERT_EQ(doc.GetDocumentPageNumber(), 1);
    EXPECT_EQ(OldFormatAccess::Fields(doc).stream, 5);
    EXPECT_EQ(LayoutOf(doc, 0).GetDataList()->GetCount(), 1);
    EXPECT_EQ(LayoutOf(doc, 0).GetLoadCatalogVersion(), 7) << "every record below 8 counts as 7";
    EXPECT_EQ(LayoutOf(doc, 0).GetTimeDisplayType(), 4);
}

TEST_F(OldWholeDocumentTest, ACurrentDocumentConvertsIntoAnOlderVersionAndLoadsBack) {
    FixtureDocument f;
    f.Document().AddDocument();
    for (int page = 0; page < 2; ++page) {
        auto* item = new CQDELDataDetailObjectNew(nullptr, &f.Document());
        item->SetData(LUMCString("AMOUNT"), LUMCString("S1.T1"), LUMCString(page == 0 ? "First" : "Second"), 0, 3, 1);
        f.Layout(page).GetDataList()->GetDataArray()->Add(item);
    }
    f.Layout(0).SetHeadingString(LUMCString("Report"));
    f.Pin();
    f.Save(Path("current.qde"), 23);
    CZovEdizDoc doc;
    ASSERT_EQ(doc.ConvertQDEForVersion(Path("current.qde").c_str(), Path("older.qde").c_str(), 8), 1);
    const std::string older = qv::testing::ReadFile(Path("older.qde"));
    EXPECT_EQ(older.substr(0, 7), WholeStr("QDE>") + std::string("\x05\x00", 2)) << "the header below 11";
    CZovEdizDoc back;
    ASSERT_EQ(RaisedBy([&] { back.LoadDocument(Path("older.qde").c_str(), 0, 1); }).code, -1);
    ASSERT_EQ(back.GetDocumentPageNumber(), 1) << "only the first page";
    EXPECT_EQ(LayoutOf(back, 0).GetLoadCatalogVersion(), 8);
    ASSERT_EQ(LayoutOf(back, 0).GetDataList()->GetCount(), 1);
    const char* heading = nullptr;
    LayoutOf(back, 0).GetHeadingString(&heading);
    EXPECT_STREQ(heading, "Report");
}

// A layout record of version 2 would carry texts its reader does not read: the save is refused
// before any file is made, through the old document and through the current one.
TEST_F(OldWholeDocumentTest, ASaveInCatalogVersion2IsRefusedAndTouchesNoFile) {
    FixtureDocument f;
    auto* item = new CQDELDataDetailObjectNew(nullptr, &f.Document());
    item->SetData(LUMCString("AMOUNT"), LUMCString("S1.T1"), LUMCString("Amount"), 0, 3, 1);
    f.Layout().GetDataList()->GetDataArray()->Add(item);
    f.Pin();
    { std::ofstream(Path("old.qde"), std::ios::binary) << "previous"; }
    for (const std::uint16_t version : {2, 1}) {
        f.Document().SetSaveCatalogVersion(version);
        CZovEdizDocOld old;
        old.CopyFromCZovEdizDoc(&f.Document());
        EXPECT_EQ(RaisedBy([&] { old.SaveDocument(CString(Path("old.qde").c_str()), 1); }).code, 31) << version;
    }
    EXPECT_EQ(RaisedBy([&] { f.Document().SaveDocument(LUMCString(Path("old.qde").c_str()), 2 + 0x10000, 0); }).code,
              31);
    EXPECT_EQ(qv::testing::ReadFile(Path("old.qde")), "previous");
    EXPECT_EQ(lum_document::testing::CountStartingWith(dir_.path(), ".QDE"), 0);
    EXPECT_EQ(RaisedBy([&] { f.Document().SaveDocument(LUMCString(Path("new.qde").c_str()), 3, 0); }).code, -1)
        << "version 3 is written";
}

} // namespace
