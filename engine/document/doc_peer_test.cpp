// The report document against the analysis-server peer: the drops of the release list when the
// document is destroyed, and the session's close emptying the documents bound to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "docframe.h"
#include "document/document.h"
#include "document_test_support.h"
#include "objects/docpage.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/session.h"
#include "testing/peer_session.h"
#include "testing/raised_by.h"

namespace lum_document::testing {
namespace {

using Lines = std::vector<std::string>;

// The upper-case drop is refused; the others succeed.
const char kDropRules[] = R"([command refused drop]
func = 0x302
body = LUMLHZ LUMAGGA7
status = 12
msgid = LUM99002E
msgtext = no such table
[command drop]
func = 0x302
prefix = LUMLHZ 
)";

class DocumentPeerTest : public ::testing::Test {
protected:
    CZovEdizSession* Open(std::uint32_t version, const std::string& rules = {}) {
        return logon_.Open(version, rules + kDropRules);
    }

    // The command blocks the peer received, in order, as "0x302 BODY".
    Lines Commands() {
        Lines out;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x301 || r.func == 0x302) {
                char func[8];
                std::snprintf(func, sizeof func, "0x%x", r.func);
                out.push_back(std::string(func) + " " + r.bytes.substr(32));
            }
        return out;
    }

    qv::testing::ScopedMachineRoot root_;
    lumd::testing::PeerSession logon_;
};

// The document's own tables go first, then the pages' own; a refused drop stops none of the others.
TEST_F(DocumentPeerTest, DestructionDropsTheReleaseListOnNewerServersOnly) {
    struct Case {
        std::uint32_t version;
        Lines commands;
    } const cases[] = {
        {30200000, {"0x302 LUMLHZ LUMAGGA7", "0x302 LUMLHZ lumagga7", "0x302 LUMLHZ PAGEWORK"}},
        {30199999, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CZovEdizSession* session = Open(c.version);
        ASSERT_NE(session, nullptr);
        auto* doc = new CZovEdizDoc;
        doc->SetSession(session);
        DocumentProbe(*doc).AddRelease("LUMAGGA7");
        DocumentProbe(*doc).AddRelease("lumagga7");
        doc->GetActiveDocument()->AddReleaseTableList(LUMCString("PAGEWORK"));
        const Lines before = Commands();
        delete doc;
        const Lines all = Commands();
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(before.size()), all.end()), c.commands);
        EXPECT_EQ(session->GetDocumentCount(), 0);
    }
}

TEST_F(DocumentPeerTest, TheSessionsCloseEmptiesItsDocuments) {
    CZovEdizSession* session = Open(80000000);
    ASSERT_NE(session, nullptr);
    CZovEdizDoc doc;
    doc.AddDocument();
    doc.SetSession(session);
    doc.SetActiveDocPage(2);
    session->Close();
    EXPECT_EQ(doc.GetDocumentPageNumber(), 2);
    EXPECT_EQ(doc.GetActiveDocPage(), 1);
    doc.SetSession(nullptr);
}

// A client that closes its session before it deletes its documents: the close drops their work
// tables while it is still logged on (a refused drop stops none of the others), and the deletion
// afterwards has nothing left to send over the closed connection.
TEST_F(DocumentPeerTest, TheSessionsCloseDropsTheWorkTablesOfItsDocumentsBeforeItLogsOff) {
    CZovEdizSession* session = Open(80000000);
    ASSERT_NE(session, nullptr);
    auto* doc = new CZovEdizDoc;
    doc->AddDocument();
    doc->SetSession(session);
    DocumentProbe(*doc).AddRelease("LUMAGGA7");
    DocumentProbe(*doc).AddRelease("merged");
    LUMCArray<void*, void*> pages;
    doc->GetDocumentPageArray(&pages);
    static_cast<CZovEdizDocPageNew*>(pages[0])->AddReleaseTableList(LUMCString("PAGEWORK1"));
    static_cast<CZovEdizDocPageNew*>(pages[1])->AddReleaseTableList(LUMCString("PAGEWORK2"));
    const Lines before = Commands();
    session->Close();
    const Lines closed = Commands();
    EXPECT_EQ(
        Lines(closed.begin() + static_cast<long>(before.size()), closed.end()),
        (Lines{"0x302 LUMLHZ LUMAGGA7", "0x302 LUMLHZ merged", "0x302 LUMLHZ PAGEWORK1", "0x302 LUMLHZ PAGEWORK2"}));
    delete doc;
    EXPECT_EQ(Commands().size(), closed.size());
}

// A client that deletes its session before its documents: the deletion drops their work tables while
// the session is still logged on and detaches them, also a document that a close left bound but no
// longer registered. Deleting the documents afterwards reaches no freed session (the sanitizer build
// sees any use after free) and sends nothing.
TEST_F(DocumentPeerTest, ASessionDeletedBeforeItsDocumentsDetachesThem) {
    for (bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst);
        CZovEdizSession* session = Open(80000000);
        ASSERT_NE(session, nullptr);
        auto* doc = new CZovEdizDoc;
        doc->AddDocument();
        doc->SetSession(session);
        if (closedFirst) {
            session->Close();
            session->Open("alice", "secret", "127.0.0.1", "");
            ASSERT_EQ(session->GetDocumentCount(), 0);
        }
        DocumentProbe(*doc).AddRelease("LUMAGGA7");
        doc->GetActiveDocument()->AddReleaseTableList(LUMCString("PAGEWORK"));
        const Lines before = Commands();
        logon_.DeleteSession();
        const Lines deleted = Commands();
        EXPECT_EQ(Lines(deleted.begin() + static_cast<long>(before.size()), deleted.end()),
                  (Lines{"0x302 LUMLHZ LUMAGGA7", "0x302 LUMLHZ PAGEWORK"}));
        EXPECT_EQ(doc->GetSession(), nullptr);
        LUMCArray<void*, void*> pages;
        doc->GetDocumentPageArray(&pages);
        for (void* page : pages)
            EXPECT_EQ(static_cast<CZovEdizDocPageNew*>(page)->GetSession(), nullptr);
        delete doc;
        EXPECT_EQ(Commands().size(), deleted.size());
    }
}

// The server's month, and its refusal as code 50 with the server's message.
TEST_F(DocumentPeerTest, TheDefaultCurrentMonthComesFromTheServer) {
    lumvw::testing::AnswerRule month("month", 4002);
    month.Answer(332).U32(324, 2007).U32(328, 4);
    month.Then().Answer(332).ServerError(4, "LUM1234E", "no month");
    CZovEdizSession* session = Open(80000000, month.str());
    ASSERT_NE(session, nullptr);
    CZovEdizDoc doc;
    doc.SetSession(session);
    int year = 0;
    int mon = 0;
    doc.GetDefaultCurrentMonth(&year, &mon);
    EXPECT_EQ(year * 100 + mon, 200704);
    year = mon = -1;
    const auto refused = lumd::testing::RaisedBy([&] { doc.GetDefaultCurrentMonth(&year, &mon); });
    EXPECT_EQ(refused.code, 50);
    EXPECT_TRUE(refused.onServer);
    EXPECT_NE(refused.message.find("no month"), std::string::npos) << refused.message;
    EXPECT_EQ(year, -1);
    doc.SetSession(nullptr);
}

} // namespace
} // namespace lum_document::testing
