// Hints and the lists of hint editors against the analysis-server peer: the hint sentences of the active
// page, the hint text of a table from its schema's description, the data tables and joined tables of
// the active page, and the schema list of the usable resources with the document's cache of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_rules.h"
#include "comm_test_support.h"
#include "docpage_test_support.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "layout_test_support.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "scoped_machine_root.h"
#include "session/session.h"
#include "testing/peer_session.h"
#include "testing/raised_by.h"

namespace lum_document::testing {
namespace {

using lumd::testing::RaisedBy;
using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le32;
using Lines = std::vector<std::string>;

// Runs document calls against a scripted analysis-server peer and compares the lists, error codes
// and cached state they leave behind. The builders compose binary answer records, a test joins
// them into one rule string, and Open starts the peer with it and binds a fresh document to the
// session. AddData then puts items on the active page, and the tables of those items decide what
// the hint calls ask the server. Each Open replaces the document, so layout and schema cache start
// empty unless a test keeps the document and swaps the session itself.
constexpr std::uint32_t kServerVersion = 80000000;
constexpr std::uint16_t kSchemaDescExOp = 307;
constexpr std::uint16_t kResourceListOp = 2257;
constexpr std::uint16_t kSchemaListOp = 2258;

// The full description of schema `schema`: its name, second name and fourth text, database kind and
// the server's schema number (0 and 1 stand for the second kinds 1 and 2).
std::string SchemaRule(const std::string& schema, std::uint32_t kind, std::uint32_t number) {
    // The fields lie back to back: 324 + 40 = 364, 364 + 256 = 620, and so on to the schema number
    // at 1068, whose four bytes end at the answer size 1072. A changed width moves every offset
    // after it. Matching on the schema name lets one peer describe several schemas differently.
    return AnswerRule("schema_" + schema, kSchemaDescExOp)
        .Match(324, Field(schema, 40))
        .Answer(1072)
        .FText(324, 40, schema + "-A")
        .FText(364, 256, schema + "-B")
        .FText(620, 260, "third")
        .FText(880, 132, schema + "-D")
        .U32(1012, kind)
        .FText(1016, 52, "fifth")
        .U32(1068, number)
        .str();
}

// One record of the resource list: name, kind code and usage.
std::string Resource(const std::string& name, std::uint32_t kind, std::uint32_t usage) {
    // The sum of the widths must equal the record size given to Form1: 4 + 4 + 52 + 132 + 260 =
    // 452, and six more numbers of 4 bytes make 476.
    return Le32(1) + Le32(kind) + Field("KIND", 52) + Field(name, 132) + Field(name + " comment", 260) + Le32(0) +
           Le32(usage) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
}
// One record of a resource's schema list: alias, name, a text and the comment.
std::string Schema(const std::string& name) {
    // Each text gets its own suffix or value, so a reader that picks the wrong field shows up in
    // the comparison. This part takes 4 + 40 + 40 + 260 + 260 = 604 bytes.
    std::string r =
        Le32(1) + Field(name + "-alias", 40) + Field(name, 40) + Field("t", 260) + Field(name + " comment", 260);
    // Five numbers of 4 bytes bring the record from 604 to the 624 bytes that SchemasOf announces.
    for (int i = 0; i < 5; ++i)
        r += Le32(0);
    return r;
}
// Answers the schema list request of one resource only, so that a test can give each resource its
// own schemas.
std::string SchemasOf(const std::string& resource, const std::vector<std::string>& names) {
    std::vector<std::string> records;
    for (const std::string& name : names)
        records.push_back(Schema(name));
    // The closing zero belongs to the match, so RES1 does not also match a longer name that begins
    // with it.
    return AnswerRule("schemas_" + resource, kSchemaListOp).Match(332, resource + '\0').Form1({records}, 624).str();
}

class DocumentHintTest : public ::testing::Test {
protected:
    // The working folder is built from dir_, so dir_ has to be declared before folder_.
    DocumentHintTest() : folder_(dir_.path()) {}
    ~DocumentHintTest() override {
        // The document holds a pointer to a session that logon_ owns, so it goes before the peer
        // is stopped.
        doc_.reset();
        logon_.Stop();
    }

    // A document bound to a peer of `version` with `rules`.
    CZovEdizDoc& Open(const std::string& rules, std::uint32_t version = kServerVersion) {
        // The previous document is dropped before its session is replaced. A reference returned by
        // an earlier Open dangles from here on.
        doc_.reset();
        CZovEdizSession* session = logon_.Open(version, rules);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_NE(session, nullptr);
        doc_ = std::make_unique<CZovEdizDoc>();
        doc_->SetSession(session);
        return *doc_;
    }
    CQDEPLayoutNew& Layout() { return *doc_->GetActiveDocument()->GetLayoutObject(); }
    // An item whose table equals its parent lies in the data table itself; a different table, such
    // as M.N under S.T, makes it an item of a joined table.
    CQDELDataDetailObjectNew* AddData(const std::string& id, const std::string& table, const std::string& parent) {
        return lumo::testing::PageLayout(*doc_->GetActiveDocument()).Data(MakeItem(id, table, parent));
    }
    // Lets a test show that a call was refused on the client, with no request of that operation
    // sent.
    std::size_t Asked(std::uint16_t op) const { return logon_.BlocksAsked(0x99999999, op); }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    std::unique_ptr<CZovEdizDoc> doc_;
};

// The second name appears in the parentheses only for kind 1 with number 1; otherwise the fourth
// text does. The enabled flag follows the kind alone: kind 1 with number 0 gives S-D but stays
// enabled, kind 2 gives 0.
TEST_F(DocumentHintTest, HintTextNamesTheSchemaByItsDatabaseKind) {
    struct Case {
        const char* id;
        std::uint32_t kind, number;
        const char* hint;
        int enabled;
    } const cases[] = {
        {"S.T", 1, 1, "S-A(S-B).T", 1},
        {"S.T", 2, 1, "S-A(S-D).T", 0},
        {"S.T", 1, 0, "S-A(S-D).T", 1},
        {"WHOLE", 1, 1, "WHOLE-A(WHOLE-B).WHOLE", 1}, // the whole id is the schema
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Without a dot, find returns npos and substr yields the whole id, which is what the WHOLE
        // case needs.
        const std::string schema = std::string(c.id).substr(0, std::string(c.id).find('.'));
        CZovEdizDoc& doc = Open(SchemaRule(schema, c.kind, c.number));
        LUMCString hint("stale");
        int enabled = -1;
        EXPECT_EQ(doc.GetInfoOfTableForHint(LUMCString(c.id), &hint, &enabled), 1);
        EXPECT_EQ(hint.bytes(), c.hint);
        EXPECT_EQ(enabled, c.enabled);
    }
    // A server refusal is reported by the return value 0 and an emptied hint, not by an exception;
    // the reason stays readable in the session.
    CZovEdizDoc& doc = Open(AnswerRule("refused", kSchemaDescExOp).Answer(400).ServerError(16, "LUM0016E", "no").str());
    LUMCString hint("stale");
    int enabled = -1;
    EXPECT_EQ(doc.GetInfoOfTableForHint(LUMCString("S.T"), &hint, &enabled), 0);
    EXPECT_EQ(hint.bytes(), "");
    EXPECT_STRNE(doc.GetSession()->GetServerMessage(), "");
    // Without a session the same call raises code 1 instead of returning 0.
    CZovEdizDoc unbound;
    EXPECT_EQ(RaisedBy([&] { unbound.GetInfoOfTableForHint(LUMCString("S.T"), &hint, &enabled); }).code, 1);
}

// Items A and B share S.T and give a single entry, and the three lists run in parallel: index 1
// holds U.V, its hint and its flag. U has kind 2, hence the fourth text and false.
TEST_F(DocumentHintTest, TableListHasOneEntryPerDataTable) {
    CZovEdizDoc& doc = Open(SchemaRule("S", 1, 1) + SchemaRule("U", 2, 0));
    AddData("A", "S.T", "S.T");
    AddData("B", "S.T", "S.T");
    AddData("C", "U.V", "U.V");
    Lines tables{"stale"}, hints;
    std::vector<bool> enabled;
    doc.GetTableListForHint(&tables, &hints, &enabled);
    EXPECT_EQ(tables, (Lines{"S.T", "U.V"}));
    EXPECT_EQ(hints, (Lines{"S-A(S-B).T", "U-A(U-D).V"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false}));

    // A table the server cannot describe fails the call after the tables before it.
    CZovEdizDoc& failing = Open(SchemaRule("S", 1, 1) + AnswerRule("refused", kSchemaDescExOp)
                                                            .Match(324, Field("X", 40))
                                                            .Answer(400)
                                                            .ServerError(16, "LUM0016E", "no schema X")
                                                            .str());
    AddData("A", "S.T", "S.T");
    AddData("C", "X.V", "X.V");
    // Here the refusal does raise, unlike in GetInfoOfTableForHint. The hint list keeps the
    // finished entry of S.T and an empty one for X.V.
    const auto raised = RaisedBy([&] { failing.GetTableListForHint(&tables, &hints, &enabled); });
    EXPECT_EQ(raised.code, 1);
    EXPECT_TRUE(raised.onServer);
    EXPECT_EQ(hints, (Lines{"S-A(S-B).T", ""}));
}

// The page does have an item, but a calculated one contributes no data table. The call raises 112
// with its outputs already emptied and without asking the server for a schema.
TEST_F(DocumentHintTest, CalculatedItemsAloneHaveNoDataTables) {
    CZovEdizDoc& doc = Open("");
    AddData("A", "S.T", "S.T")->SetAsExpObject();
    Lines tables{"stale"}, hints{"stale"};
    std::vector<bool> enabled{true};
    EXPECT_EQ(RaisedBy([&] { doc.GetTableListForHint(&tables, &hints, &enabled); }).code, 112);
    EXPECT_TRUE(tables.empty());
    EXPECT_TRUE(hints.empty());
    EXPECT_TRUE(enabled.empty());
    EXPECT_EQ(Asked(kSchemaDescExOp), 0u);
}

// The list starts with the data table itself, followed by the table joined to it. M.N is no data
// table in its own right, so asking for it raises 24 and leaves the table list empty.
TEST_F(DocumentHintTest, JoinedTablesOfADataTable) {
    CZovEdizDoc& doc = Open(SchemaRule("S", 1, 1) + SchemaRule("M", 1, 0));
    AddData("A", "S.T", "S.T");
    CQDELDataDetailObjectNew* joined = AddData("B", "M.N", "S.T");
    joined->SetRelID(LUMCString("N1"));
    Lines tables, aliases;
    doc.GetJoinedTableListForHint("S.T", &tables, &aliases);
    EXPECT_EQ(tables, (Lines{"S-A(S-B).T", "M-A(M-D).N"}));
    EXPECT_EQ(aliases.size(), 2u);
    EXPECT_EQ(RaisedBy([&] { doc.GetJoinedTableListForHint("M.N", &tables, &aliases); }).code, 24);
    EXPECT_TRUE(tables.empty());
}

// The peer needs no rules, since the sentences are kept in the page's layout.
TEST_F(DocumentHintTest, HintSentencesOfDataTables) {
    CZovEdizDoc& doc = Open("");
    AddData("A", "S.T", "S.T");
    AddData("B", "S.U", "S.U");
    // Seeded the opposite way round: the call has to set the flag to false but must leave the text
    // alone when no sentence is stored.
    bool used = true;
    std::string hint = "kept";
    doc.GetHint("S.T", &used, &hint);
    EXPECT_FALSE(used);
    EXPECT_EQ(hint, "kept");

    // Switching off a hint that was never stored adds no entry, even with a text given.
    doc.SetHint("S.T", false, "ignored");
    CQDEPLayoutNew::StringArray ids, sentences;
    EXPECT_EQ(Layout().GetHintSentence(&ids, &sentences), 0) << "nothing stored";
    EXPECT_EQ(RaisedBy([&] { doc.SetHint("OTHER.T", true, "x"); }).code, 24);
    EXPECT_EQ(RaisedBy([&] { doc.GetHint("OTHER.T", &used, &hint); }).code, 24);

    doc.SetHint("S.T", true, "/*+ FULL */");
    doc.SetHint("S.U", true, "/*+ INDEX */");
    // A second sentence for the same table replaces the first.
    doc.SetHint("S.T", true, "/*+ HASH */");
    doc.GetHint("S.T", &used, &hint);
    EXPECT_TRUE(used);
    EXPECT_EQ(hint, "/*+ HASH */");
    // Switching off removes the entry of S.T, so only S.U remains.
    doc.SetHint("S.T", false, "");
    Layout().GetHintSentence(&ids, &sentences);
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids[0].bytes(), "S.U");
    EXPECT_EQ(sentences[0].bytes(), "/*+ INDEX */");
}

TEST_F(DocumentHintTest, SchemaListOfUsableResourcesFillsTheCache) {
    CZovEdizDoc::StringArray names, aliases, resources;
    names.Add(LUMCString("stale"));
    // Usage 1 makes a resource usable, whatever its kind here; RES2 has usage 2, so its schema
    // NEVER must not appear.
    CZovEdizDoc& doc = Open(AnswerRule("resources", kResourceListOp)
                                .Form1({{Resource("RES1", 3, 1), Resource("RES2", 3, 2), Resource("RES3", 4, 1)}}, 476)
                                .str() +
                            SchemasOf("RES1", {"SA", "SB"}) + SchemasOf("RES2", {"NEVER"}) + SchemasOf("RES3", {"SC"}));
    doc.GetSchemaListInfo(&names, &aliases, &resources);
    EXPECT_EQ(names.GetSize() + aliases.GetSize() + resources.GetSize(), 0) << "nothing listed yet";

    Lines schemaNames, resourceNames, comments;
    doc.GetSchemaList(&schemaNames, &resourceNames, &comments);
    EXPECT_EQ(schemaNames, (Lines{"SA", "SB", "SC"}));
    // The resource name is repeated for each of its schemas, which keeps the lists parallel.
    EXPECT_EQ(resourceNames, (Lines{"RES1", "RES1", "RES3"}));
    EXPECT_EQ(comments, (Lines{"SA comment", "SB comment", "SC comment"}));
    // The aliases come only from the cache; GetSchemaList itself does not return them.
    doc.GetSchemaListInfo(&names, &aliases, &resources);
    ASSERT_EQ(aliases.GetSize(), 3);
    EXPECT_EQ(names[2].bytes(), "SC");
    EXPECT_EQ(aliases[0].bytes(), "SA-alias");
    EXPECT_EQ(resources[1].bytes(), "RES1");
    EXPECT_EQ(RaisedBy([&] { doc.GetSchemaList(nullptr, &resourceNames, &comments); }).code, 38);
}

TEST_F(DocumentHintTest, SchemaListRefusals) {
    const std::string rules = AnswerRule("resources", kResourceListOp).Form1({{Resource("RES1", 3, 1)}}, 476).str() +
                              SchemasOf("RES1", {"SA"});
    Lines schemaNames, resourceNames, comments;
    CZovEdizDoc::StringArray names, aliases, resources;
    // The cache of a listing stays when an old server refuses the next one.
    CZovEdizDoc& doc = Open(rules);
    doc.GetSchemaList(&schemaNames, &resourceNames, &comments);
    // The session is swapped by hand because the fixture's Open would replace the document and
    // lose its cache.
    doc.SetSession(nullptr);
    CZovEdizSession* old = logon_.Open(30199999, rules);
    ASSERT_NE(old, nullptr);
    doc.SetSession(old);
    EXPECT_EQ(RaisedBy([&] { doc.GetSchemaList(&schemaNames, &resourceNames, &comments); }).code, 149);
    // The first listing did ask for resources, so this count covers the reopened peer only: the
    // version is refused before any request.
    EXPECT_EQ(Asked(kResourceListOp), 0u);
    doc.GetSchemaListInfo(&names, &aliases, &resources);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0].bytes(), "SA");

    const std::string refused = AnswerRule("refused", kSchemaListOp).Answer(324).ServerError(8, "LUM8E", "no").str();
    CZovEdizDoc& failing =
        Open(AnswerRule("resources", kResourceListOp).Form1({{Resource("RES1", 3, 1)}}, 476).str() + refused);
    // Resources are listed but the schema request is refused, so the call raises 151, and neither
    // the output nor the new document's cache holds a partial list.
    const auto raised = RaisedBy([&] { failing.GetSchemaList(&schemaNames, &resourceNames, &comments); });
    EXPECT_EQ(raised.code, 151);
    EXPECT_TRUE(raised.onServer);
    EXPECT_TRUE(schemaNames.empty());
    failing.GetSchemaListInfo(&names, &aliases, &resources);
    EXPECT_EQ(aliases.GetSize(), 0);
    CZovEdizDoc unbound;
    EXPECT_EQ(RaisedBy([&] { unbound.GetSchemaList(&schemaNames, &resourceNames, &comments); }).code, 1);
}

} // namespace
} // namespace lum_document::testing
