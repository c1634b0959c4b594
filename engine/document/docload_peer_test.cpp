// Checked loads against the analysis-server peer: the registration, one check per page and the item
// check's two outcomes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "objects_test_support.h"
#include "oldlayout.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/session.h"
#include "testing/answer_records.h"
#include "testing/fixture_document.h"
#include "testing/peer_session.h"
#include "testing/raised_by.h"

namespace lum_document::testing {
namespace {

// Saves fixture documents to a temporary folder, loads them into separate documents through a
// scripted peer, and checks error codes, messages, page counts and trace records. A test usually
// builds the page in f_, saves it, opens logon_ with the answers for the existence checks, and
// binds a new document to session_ before the load. RaisedBy turns an exception into a code and
// message, with code -1 when nothing was raised. Documents are unbound before they go out of
// scope, since the session outlives them.
class DocLoadPeerTest : public lumo::testing::TracedTest {
protected:
    DocLoadPeerTest() : folder_(dir_.path()) {
        // Tests recognise these texts in raised messages: 98 explains a file that is not there, 90
        // stands in where the client has to supply its own words. Both catalogues hold the same
        // texts, so the results do not depend on which one is picked.
        const std::vector<lumc::testing::CatalogueMessage> messages = {{98, 'I', "file not found"},
                                                                       {90, 'I', "the client's own text"}};
        // The client context's language picks one of the two files.
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), messages));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), messages));
    }
    std::string Path() const { return dir_.Path("doc.qde"); }
    // The count grows over the life of the peer, so a test compares it before and after a load.
    int Checks() { return static_cast<int>(CheckOps(logon_).size()); }
    // A document whose row point no longer exists on the server (control-point answer 0).
    void SaveWithMissingPoint() {
        FixturePoint* region = f_.Row(11, "REGION", {{1, "Region code", 1}});
        region->AddRoute("S1.T1", "T1->REGION");
        // The item exists on the server according to ItemAnswer({1}), so the row point is the only
        // thing found to be gone.
        f_.Data("AMOUNT", "S1.T1", "S1.T1");
        f_.Save(Path(), 23);
        session_ = logon_.Open(80000000, PointAnswer("t1", "T1", {0}) + ItemAnswer({1}));
    }

    // Takes its path from dir_, which belongs to the base class and is therefore constructed
    // before this member.
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    FixtureDocument f_;
    // Borrowed from logon_, which opens it; the fixture does not delete it.
    CZovEdizSession* session_ = nullptr;
};

// The last argument decides only whether a vanished item raises: 1 gives code 26, 2 gives nothing.
// Both values send the same two checks and both keep the loaded page.
TEST_F(DocLoadPeerTest, AMissingItemFailsOnlyWhenTheItemCheckAsksForIt) {
    SaveWithMissingPoint();
    struct Case {
        int itemCheck;
        int code;
    } const cases[] = {{1, 26}, {2, -1}}; // -1: nothing raised
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        doc.SetSession(session_);
        // Both cases share one session, so the second starts with the checks of the first already
        // counted.
        const int before = Checks();
        const auto raised =
            lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), 1, 1, c.itemCheck); });
        EXPECT_EQ(raised.code, c.code) << c.itemCheck;
        EXPECT_EQ(raised.message, "") << c.itemCheck;
        EXPECT_EQ(doc.GetDocumentPageNumber(), 1) << "the pages stay";
        EXPECT_EQ(Checks() - before, 2) << "one control-point and one data-item check";
        doc.SetSession(nullptr);
    }
}

// The saved file is a valid one, so code 1 can only come from the document having no session. The
// count of 1 is the page a new document starts with; failures during reading or checking leave 0
// instead.
TEST_F(DocLoadPeerTest, ANotUsableSessionFailsBeforeTheFileIsRead) {
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    f_.Save(Path(), 23);
    CZovEdizDoc doc;
    const auto raised = lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), 1, 1, 1); });
    EXPECT_EQ(raised.code, 1);
    EXPECT_EQ(doc.GetDocumentPageNumber(), 1) << "the document as it was";
}

// The session's kind selects the text: kind 3 reports message 98, kind 5 message 90. The code is
// 10 either way.
TEST_F(DocLoadPeerTest, AMissingFileCarriesTheCataloguedCauseAndKindFiveItsOwnText) {
    for (int kind : {3, 5}) {
        session_ = logon_.Open(80000000, {}, kind);
        CZovEdizDoc doc;
        doc.SetSession(session_);
        const std::string missing = dir_.Path("missing.qde");
        const auto raised = lumd::testing::RaisedBy([&] { doc.LoadDocument(missing.c_str(), 1, true); });
        EXPECT_EQ(raised.code, 10) << kind;
        // Searches for the text instead of comparing, as the message may hold more than the
        // catalogue entry.
        EXPECT_NE(raised.message.find(kind == 5 ? "the client's own text" : "file not found"), std::string::npos)
            << kind << ": " << raised.message;
        EXPECT_EQ(doc.GetKestKind(), kind) << "recorded even when the load fails";
        // A path that exists but names a folder fails with the same code as one that does not
        // exist.
        const auto folder = lumd::testing::RaisedBy([&] { doc.LoadDocument(dir_.path().c_str(), 1, true); });
        EXPECT_EQ(folder.code, 10) << "a folder given as the file";
        doc.SetSession(nullptr);
    }
}

// The check argument also decides about registration: with 1 the session's document count rises by
// one, with 0 it stays, which is why the expected value is before + check.
TEST_F(DocLoadPeerTest, ACheckedLoadRegistersTheDocumentOnceLoggedOn) {
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    f_.Save(Path(), 23);
    session_ = logon_.Open(80000000, ItemAnswer({1}));
    for (int check : {1, 0}) {
        CZovEdizDoc doc;
        doc.SetSession(session_);
        // Binding registers too: dropped so that only the load can register it again.
        session_->RemoveDocument(&doc);
        const int before = session_->GetDocumentCount();
        ASSERT_EQ(lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), check, 1, 1); }).code, -1);
        EXPECT_EQ(session_->GetDocumentCount(), before + check) << check;
        doc.SetSession(nullptr);
    }
    // The session object is still there but no longer logged on, which gives code 9 instead of the
    // 1 for no session at all. The load stops before it registers the document or touches its
    // page.
    session_->Logoff();
    CZovEdizDoc doc;
    doc.SetSession(session_);
    session_->RemoveDocument(&doc);
    const int before = session_->GetDocumentCount();
    const auto raised = lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), 1, 1, 1); });
    EXPECT_EQ(raised.code, 9);
    EXPECT_EQ(session_->GetDocumentCount(), before) << "not registered";
    EXPECT_EQ(doc.GetDocumentPageNumber(), 1) << "the document as it was";
    doc.SetSession(nullptr);
}

// An existence check the server refuses ends the load with code 10 and its reason: the server's
// message, or the client's own text when the server gave none. No page stays.
TEST_F(DocLoadPeerTest, ARefusedExistenceCheckGives10WithItsReason) {
    using lumvw::testing::AnswerRule;
    // The page needs both a row point and a data item, so that each of the two existence checks
    // has something to ask about.
    FixturePoint* region = f_.Row(11, "REGION", {{1, "Region code", 1}});
    region->AddRoute("S1.T1", "T1->REGION");
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    f_.Save(Path(), 23);
    // The message is what the raised text has to contain. In the third case the point check
    // succeeds, so that the load gets as far as the refused item check.
    struct Case {
        const char* what;
        std::string rules;
        const char* message;
    } const cases[] = {
        {"the point check refused with a text",
         AnswerRule("points", kPointCheckOp).Answer(312).ServerError(16, "LUM1234E", "dictionary busy").str(),
         "dictionary busy"},
        {"the point check refused without a word",
         AnswerRule("points", kPointCheckOp).Answer(312).ServerError(16).str(), "the client's own text"},
        {"the item check refused without a word",
         PointAnswer("t1", "T1", {1}) + AnswerRule("items", kItemCheckOp).Answer(312).ServerError(16).str(),
         "the client's own text"},
    };
    for (const Case& c : cases) {
        session_ = logon_.Open(80000000, c.rules);
        CZovEdizDoc doc;
        doc.SetSession(session_);
        const auto raised = lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), 1, 1, 1); });
        EXPECT_EQ(raised.code, 10) << c.what;
        EXPECT_NE(raised.message.find(c.message), std::string::npos) << c.what << ": " << raised.message;
        // A refused check discards the pages, unlike a check that was answered and found an item
        // gone, where the page stays.
        EXPECT_EQ(doc.GetDocumentPageNumber(), 0) << c.what;
        doc.SetSession(nullptr);
    }
}

// A stream that is no document: code 10, the client's own text (the request document could not be
// read), no page.
TEST_F(DocLoadPeerTest, ABrokenStreamGives10WithTheUnreadableTextAndNoPage) {
    session_ = logon_.Open(80000000, ItemAnswer({1}));
    // Each file breaks the stream in a different way, yet the caller sees the same code and text
    // for all of them.
    for (const char* name :
         {"broken_truncated.qde", "broken_wrong_tag.qde", "broken_unknown_class.qde", "broken_oversized_count.qde"}) {
        CZovEdizDoc doc;
        doc.SetSession(session_);
        const std::string file = QdeFixture(name);
        const auto raised = lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(file.c_str()), 1, 1, 1); });
        EXPECT_EQ(raised.code, 10) << name;
        EXPECT_EQ(raised.message, "the client's own text") << name;
        // A new document has one page, so 0 shows that the load had already dropped it when
        // reading failed.
        EXPECT_EQ(doc.GetDocumentPageNumber(), 0) << name;
        doc.SetSession(nullptr);
    }
}

TEST_F(DocLoadPeerTest, ARefusedAggregationMethodMarksTheItemAsNoLongerExisting) {
    // No answers are scripted: the verdict rests on the item's database type and method.
    session_ = logon_.Open(80000000);
    // A text database computes COUNT and FREQ(*) only on its own; 262 is none of its number methods.
    struct Case {
        bool condition;
        // Only the low 16 bits of the type matter here: 0x10008 has the low word 8 and is refused
        // for method 262 just like plain 8. Type 0 accepts 262, and type 8 accepts 257.
        unsigned long dbType;
        unsigned short method;
        bool supported;
    } const cases[] = {
        {false, 8, 262, false}, {true, 8, 262, false}, {false, 0x10008, 262, false},
        {false, 8, 257, true},  {true, 0, 262, true},
    };
    for (const Case& c : cases) {
        FixtureDocument f;
        // This item keeps its default method, so the page always has a data item besides the one
        // under test, even when that one is a condition.
        f.Data("AMOUNT", "S1.T1", "S1.T1");
        CQDELDataDetailObjectNew* item =
            c.condition ? f.ConditionItem("QTY", "S1.T1", "S1.T1") : f.Data("PRICE", "S1.T1", "S1.T1");
        item->SetDBType(c.dbType);
        item->SetForm(c.method);
        f.Document().SetSession(session_);
        // Nothing is marked yet, so a 0 after the call can only come from the method check.
        ASSERT_EQ(f.Layout().IsExistAll(), 1);
        // Starts as the opposite of the expected result, so a call that returns nothing usable
        // cannot pass.
        bool supported = !c.supported;
        // An unsupported method does not raise. It is reported through the return value and
        // through the item's exist flag, which in turn makes IsExistAll of the layout 0.
        EXPECT_EQ(lumd::testing::RaisedBy([&] { supported = f.Document().CheckDesupportItem(); }).code, -1);
        EXPECT_EQ(supported, c.supported) << c.condition << " " << c.dbType << " " << c.method;
        EXPECT_EQ(item->GetExistFlag(), c.supported ? 1 : 0) << c.condition << " " << c.method;
        EXPECT_EQ(f.Layout().IsExistAll(), c.supported ? 1 : 0) << c.condition << " " << c.method;
        f.Document().SetSession(nullptr);
    }
}

TEST_F(DocLoadPeerTest, SavingByModeWritesBackToTheLoadedFile) {
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    // Saved as 21 on purpose: when the header reads 23 afterwards, the file really was written
    // again by the save by mode.
    f_.Save(Path(), 21);
    session_ = logon_.Open(80000000, ItemAnswer({1}));
    CZovEdizDoc doc;
    doc.SetSession(session_);
    ASSERT_EQ(lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), 1, 1, 1); }).code, -1);
    ASSERT_EQ(lumd::testing::RaisedBy([&] { doc.SaveDocument(1); }).code, -1);
    // The length 10 is given explicitly because the header begins with a zero byte, where a plain
    // C string would end.
    EXPECT_EQ(qv::testing::ReadFile(Path()).substr(0, 10), std::string("\0KEST>\0\n23", 10));
    // Mode 12 is refused with code 31 and no text.
    const auto refused = lumd::testing::RaisedBy([&] { doc.SaveDocument(12); });
    EXPECT_EQ(refused.code, 31);
    EXPECT_EQ(refused.message, "");
    doc.SetSession(nullptr);
}

// Below catalog version 12 the older format is written, with the session's server and user in its
// header; a checked load reads it back through the older format (its layout record here the empty one).
TEST_F(DocLoadPeerTest, AnOlderVersionCarriesTheSessionsNamesAndLoadsBackChecked) {
    // Stays on for both the save and the load, since both pass through the older format's layout
    // record.
    lum_oldformat::UseEmptyLayoutRecordsForTesting(true);
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    session_ = logon_.Open(80000000, ItemAnswer({1}));
    const std::string server = session_->GetServerName();
    const std::string user = session_->GetUserNameA();
    // With an empty name the expected header would show only a zero length and prove little about
    // where the name came from.
    ASSERT_FALSE(server.empty());
    f_.Document().SetSession(session_);
    ASSERT_EQ(lumd::testing::RaisedBy([&] { f_.Document().SaveDocument(LUMCString(Path().c_str()), 7, 1); }).code, -1);
    // The header is seven fixed bytes, then server and user, each preceded by one length byte; a
    // name of three letters thus takes four bytes. The 7 is needed because the last fixed byte is
    // zero. Version 7 in the save call becomes stream version 5, the value the reload reports
    // below.
    const std::string expected = std::string("\x04QDE>\x05\x00", 7) + static_cast<char>(server.size()) + server +
                                 static_cast<char>(user.size()) + user;
    EXPECT_EQ(qv::testing::ReadFile(Path()).substr(0, expected.size()), expected);

    CZovEdizDoc doc;
    doc.SetSession(session_);
    ASSERT_EQ(lumd::testing::RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), 1, 1, 1); }).code, -1);
    EXPECT_EQ(doc.GetDocumentPageNumber(), 1);
    EXPECT_EQ(DocumentProbe(doc).StreamVersion(), 5);
    EXPECT_EQ(DocumentProbe(doc).Path(), Path());
    doc.SetSession(nullptr);
    f_.Document().SetSession(nullptr);
    lum_oldformat::UseEmptyLayoutRecordsForTesting(false);
}

// The frames of loading, saving and the aggregation-method check: the start records, the session
// check only where the call checks, the end record only on success.
TEST_F(DocLoadPeerTest, TheFramesOfLoadSaveAndTheMethodCheckWriteTheirRecords) {
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    f_.Save(Path(), 23);
    session_ = logon_.Open(80000000, ItemAnswer({1}));
    const std::string path = Path();
    const std::string saved = dir_.Path("saved.qde");
    const std::string missing = dir_.Path("missing.qde");
    // Trace records are told apart by the address of their document, so each scenario has its own
    // object, and all four live until the end so that no address is used twice.
    CZovEdizDoc checked, unchecked, sessionless, failed;
    checked.SetSession(session_);
    failed.SetSession(session_);
    const auto ok = [](auto&& call) { return lumd::testing::RaisedBy(call).code; };
    ASSERT_EQ(ok([&] { checked.LoadDocument(LUMCString(path.c_str()), 1, 1, 2); }), -1);
    ASSERT_EQ(ok([&] { checked.SaveDocument(LUMCString(saved.c_str()), 1, 1); }), -1);
    ASSERT_EQ(ok([&] { checked.CheckDesupportItem(); }), -1);
    // With the check argument 0 neither load nor save needs a session, so this document is never
    // bound.
    ASSERT_EQ(ok([&] { unchecked.LoadDocument(path.c_str(), 0, 1); }), -1);
    ASSERT_EQ(ok([&] { unchecked.SaveDocument(LUMCString(saved.c_str()), 0x10017, 0); }), -1);
    ASSERT_EQ(ok([&] { sessionless.LoadDocument(LUMCString(path.c_str()), 1, 1, 1); }), 1);
    ASSERT_EQ(ok([&] { sessionless.SaveDocument(LUMCString(saved.c_str()), 1, 1); }), 1);
    ASSERT_EQ(ok([&] { sessionless.CheckDesupportItem(); }), 1);
    // This document has a session, so its load gets past the session check and fails on the file;
    // its trace then has a start but no end record.
    ASSERT_EQ(ok([&] { failed.LoadDocument(LUMCString(missing.c_str()), 1, 1, 1); }), 10);
    ASSERT_EQ(ok([&] { failed.SaveDocument(LUMCString(dir_.Path("no/such/folder.qde").c_str()), 1, 1); }), 11)
        << "a page without data items";

    const std::string none = lumo::testing::TracePointer(nullptr);
    const std::string with = lumo::testing::TracePointer(session_);
    // "kind session text", one line per record of `id` on `doc`.
    const auto of = [&](unsigned id, const CZovEdizDoc& doc) {
        // A session that is neither null nor the expected one becomes a question mark, which
        // matches none of the expected strings. An empty text leaves a trailing space, as in "1 -
        // ".
        std::string out;
        for (const auto& r : Records({id}))
            if (r.object == lumo::testing::TracePointer(&doc))
                out += std::to_string(r.kind) + " " +
                       (r.session == none   ? "-"
                        : r.session == with ? "S"
                                            : "?") +
                       " " + r.text + "\n";
        return out;
    };
    // In a checked load the first record carries no session, the second names the session and the
    // arguments, and kind 2 closes the call; the method check adds its result 1 there. Without a
    // session, load and method check end in a kind 4 record, while the save leaves just its first
    // one.
    struct Case {
        const char* name;
        unsigned id;
        // A reference, because the filter compares addresses and a copied document would match no
        // record.
        const CZovEdizDoc& doc;
        std::string records;
    } const cases[] = {
        {"checked load", 2011, checked, "1 - \n1 S (" + path + ",1,1,2)\n2 S \n"},
        {"checked save", 2060, checked, "1 - \n1 S (" + saved + ",1,1)\n2 S \n"},
        {"method check", 2138, checked, "1 - \n1 S \n2 S 1\n"},
        {"unchecked load", 2011, unchecked, "1 - \n2 - \n"},
        {"unchecked save", 2060, unchecked, "1 - \n2 - \n"},
        {"load without a session", 2011, sessionless, "1 - \n1 - (" + path + ",1,1,1)\n4 - INVALID CALL\n"},
        {"save without a session", 2060, sessionless, "1 - \n"},
        {"method check without a session", 2138, sessionless, "1 - \n1 - \n4 - INVALID CALL\n"},
        {"failed load", 2011, failed, "1 - \n1 S (" + missing + ",1,1,1)\n"},
        {"failed save", 2060, failed, "1 - \n1 S (" + dir_.Path("no/such/folder.qde") + ",1,1)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(of(c.id, c.doc), c.records) << c.name;
    // Only these two were bound; the other documents never had a session.
    checked.SetSession(nullptr);
    failed.SetSession(nullptr);
}

} // namespace
} // namespace lum_document::testing
