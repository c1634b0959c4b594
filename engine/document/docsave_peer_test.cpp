// The document's one-page run and its saving against the analysis-server peer: the summary report's
// Execute and two saves, the refusals of SaveData and their texts, the spreadsheet pre-check, the
// conversions of the active page, SaveDataExtra and the refusals of the document file's save.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "doc_peer_test_support.h"
#include "docframe.h"
#include "docsave.h"
#include "document/document.h"
// The page outputs' fixture; its golden files are not used here.
#define LUM_O_TESTDATA_OUT ""
#include "docpage_output_test_support.h"
#include "objects/docpage.h"
#include "session/exception.h"
#include "session/session.h"
#include "testing/raised_by.h"

namespace {

using lumo::testing::FileExists;
using lumo::testing::PageShape;
using lumo::testing::ReadFile;
using Lines = std::vector<std::string>;

constexpr char kSaveText[] = " [save]";
constexpr char kExecutionText[] = " [execution]";

class DocResultSaveTest : public lumo::testing::PageOutputTest {
protected:
    DocResultSaveTest() {
        lum_document::testing::TraceTo(dir_.Path("api.tsv"));
        const std::vector<lumc::testing::CatalogueMessage> texts = {{0, 'I', "Too many columns (%1)"},
                                                                    {1, 'I', "Too many rows (%1)"},
                                                                    {2, 'I', "Total"},
                                                                    {3, 'I', "Subtotal"},
                                                                    {6, 'I', "Sub"},
                                                                    {7, 'I', "Tot"},
                                                                    {89, 'I', kSaveText},
                                                                    {91, 'I', kExecutionText}};
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
            EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path(file), texts));
    }
    CZovEdizDoc& Doc() { return *document_; }
    Lines TraceTexts(unsigned id) { return lum_document::testing::TraceTexts(dir_.Path("api.tsv"), id); }
    // The summary report's save of kind `kind` to `path`.
    void Save(const std::string& path, int kind) { Doc().SaveData(path.c_str(), kind, 16, 2, 2, 512, 0, 0, 1); }
    // What `write` leaves in the file `path`, the file removed again.
    static std::string Written(const std::string& path, const std::function<void()>& write) {
        std::remove(path.c_str());
        write();
        std::string bytes = ReadFile(path);
        std::remove(path.c_str());
        return bytes;
    }
};

// The summary report's road: a one-page document executes in full (mode 0), then saves its result as
// HTML and as comma-separated text with the options 16, 2, 2, 512, 0, 0, 1: the page's own output,
// without heading or footing lines, in style 1, the layout's category settings left as they were.
TEST_F(DocResultSaveTest, TheSummaryReportsRunAndSaves) {
    PageShape shape = lumo::testing::CrossShape();
    shape.heading = "Report heading";
    ASSERT_TRUE(Prepare(shape));
    const auto executed = lumd::testing::RaisedBy([&] { Doc().Execute(nullptr, 0); });
    ASSERT_EQ(executed.code, -1) << executed.message;
    EXPECT_EQ(Doc().GetNumRec(), 6);
    const Lines run = TraceTexts(lum_document::kDocExecute);
    EXPECT_EQ(run, Lines({"", "(0,0)", "LAYOUT type=0,page=1,data=2,cond1=0,side=2,head=1,cond2=0", "Internal",
                          "Internal(0,0)", "Query Type:0", "Single Sheet Query", "Internal", ""}));

    const unsigned short options = Layout().GetOptionInf();
    const std::string path = Path("report.out");
    const std::string html = Written(path, [&] { Save(path, 7); });
    EXPECT_EQ(html, Written(path, [&] { EXPECT_EQ(Page()->ConvertToBiff(7, path.c_str(), nullptr, 0, 1), 1); }));
    EXPECT_EQ(html.find("Report heading"), std::string::npos) << "no heading lines";
    const std::string csv = Written(path, [&] { Save(path, 1); });
    EXPECT_EQ(csv, Written(path, [&] { EXPECT_EQ(Page()->ConvertToIsv(1, path.c_str(), nullptr, 0, 1), 1); }));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "\"head21\",,\"c1\",,\"c2\",,\"c3\",,\"Total\",");
    EXPECT_EQ(Layout().GetOptionInf(), options);

    const Lines saved = TraceTexts(lum_document::kDocSaveData);
    EXPECT_EQ(saved, Lines({"", "(" + path + ",7,16,2,2,0,0)", "", "", "(" + path + ",1,16,2,2,0,0)", ""}));
}

// The path of SaveData's trace record: whole up to 125 bytes, else "..." and its last 125 bytes.
TEST_F(DocResultSaveTest, ALongPathIsTracedByItsLastBytes) {
    ASSERT_TRUE(Run(lumo::testing::CrossShape()));
    for (const size_t length : {125u, 126u}) {
        std::string path = Path("");
        path += std::string(length - path.size() - 4, 'p') + ".csv";
        ASSERT_EQ(path.size(), length);
        Save(path, 1);
        const std::string shown = length == 125 ? path : "..." + path.substr(1);
        const Lines texts = TraceTexts(lum_document::kDocSaveData);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], "(" + shown + ",1,16,2,2,0,0)") << length;
        EXPECT_TRUE(FileExists(path));
    }
}

// SaveData needs a session that is not busy, an active page and a result; a session of client kind 5
// gets the save's own text after the cause.
TEST_F(DocResultSaveTest, RefusalsOfSaveData) {
    struct Case {
        const char* name;
        int kind;
        bool run;
        std::function<void()> before;
        int code;
        std::string message;
    } const cases[] = {
        {"a busy session", 3, true, [this] { ASSERT_EQ(session_->EnterThread(), 1); }, 81, ""},
        {"no result", 3, false, nullptr, 13, ""},
        {"no result, client kind 5", 5, false, nullptr, 13, kSaveText},
        {"no data item", 3, false, [this] { Layout().GetDataList()->DeleteContents(); }, 11, ""},
        {"no page", 3, true, [this] { ASSERT_EQ(Doc().RemoveAllDocument(), 1); }, 13, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.run ? Run(lumo::testing::CrossShape()) : Prepare(lumo::testing::CrossShape(), 40200000, c.kind));
        if (c.before)
            c.before();
        const std::string path = Path("refused.csv");
        const auto raised = lumd::testing::RaisedBy([&] { Save(path, 1); });
        EXPECT_EQ(raised.code, c.code);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_FALSE(FileExists(path));
        if (c.code == 81)
            session_->ExitThread();
        EXPECT_EQ(session_->EnterThread(), 1) << "the gate is released";
        session_->ExitThread();
    }
    CZovEdizDoc unbound;
    EXPECT_EQ(lumd::testing::RaisedBy([&] { unbound.SaveData("x.csv", 1, 16, 2, 2, 512, 0, 0, 1); }).code, 1);
}

// A failed one-page run: client kind 5 gets the execution's own text after the cause; a second long
// call on the session while the first runs is refused at once.
TEST_F(DocResultSaveTest, TheOnePageRunsRefusals) {
    ASSERT_TRUE(Prepare(lumo::testing::CrossShape(), 40200000, 5));
    Layout().GetDataList()->DeleteContents();
    const auto empty = lumd::testing::RaisedBy([&] { Doc().Execute(nullptr, 0); });
    EXPECT_EQ(empty.code, 11);
    EXPECT_EQ(empty.message, kExecutionText);

    ASSERT_TRUE(Prepare(lumo::testing::CrossShape(), 40200000, 3,
                        "[command held]\nfunc = 0x302\nprefix = AGGREGATE\nhold = yes\nhold_timeout_ms = 10000\n"));
    session_->GetExecStatePtr()->asyncMode.store(1);
    const lum_document::testing::HeldRun held = lum_document::testing::ExecuteHeldThenCancel(logon_.Peer(), Doc());
    EXPECT_EQ(held.busy, 81);
    EXPECT_NE(held.run.code, -1) << "the first run ends cancelled";
    EXPECT_EQ(session_->EnterThread(), 1);
    session_->ExitThread();
}

// The spreadsheet pre-check counts the active page's columns and rows before the gate is taken (the
// session is held busy, which a save would meet with 81).
TEST_F(DocResultSaveTest, TheSpreadsheetPreCheckComesBeforeTheGate) {
    PageShape wide;
    wide.rowHeads = 1;
    wide.items = 1;
    wide.repeats.assign(256, 11);
    std::string values = "1, 11, \"A\"";
    for (int i = 0; i < 256; ++i)
        values += ", " + std::to_string(i);
    wide.records = {values};
    ASSERT_TRUE(Run(wide));
    ASSERT_EQ(Doc().GetNumCol(COLTYPE_ROW) + Doc().GetNumRepeat() * Doc().GetNumCol(COLTYPE_DATA), 257);
    ASSERT_EQ(session_->EnterThread(), 1);
    const std::string path = Path("wide.xls");
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().SaveDataForExcel(path.c_str(), 16, 2, 2, 512, 0, 0, 1); }).code, 154);
    session_->ExitThread();

    // 65536 records under one column-heading level and the field titles: 65538 rows.
    PageShape tall;
    tall.rowHeads = 1;
    tall.items = 1;
    tall.repeats = {11};
    tall.records = {"1, 11, \"A\", 5"};
    const std::string rules = Rules(tall);
    const std::string counted =
        "[dbtable counted]\nrecord_count = 65536\n" + rules.substr(rules.find("[dbtable aggresult]\n") + 20);
    ASSERT_TRUE(Prepare(tall, 40200000, 3, counted));
    int status = 1;
    ASSERT_EQ(Page()->Open(&status), 1) << session_->GetServerMessage();
    ASSERT_EQ(Doc().GetNumRec(), 65536);
    ASSERT_EQ(session_->EnterThread(), 1);
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().SaveDataForExcel(path.c_str(), 16, 2, 2, 512, 0, 0, 1); }).code, 155);
    session_->ExitThread();
    EXPECT_FALSE(FileExists(path));

    // Within both limits the book is saved as kind 9.
    ASSERT_TRUE(Run(lumo::testing::CrossShape()));
    Doc().SaveDataForExcel(path.c_str(), 16, 2, 2, 512, 0, 0, 1);
    EXPECT_EQ(ReadFile(path).substr(0, 4), "\xD0\xCF\x11\xE0") << "a compound file";
}

// The conversions of the active page: a book always in style 2; without an active page, nothing.
TEST_F(DocResultSaveTest, TheConversionsOfTheActivePage) {
    ASSERT_TRUE(Run(lumo::testing::CrossShape()));
    const std::string path = Path("page.html");
    const std::string capped =
        Written(path, [&] { EXPECT_EQ(Page()->ConvertToBiff(7, path.c_str(), nullptr, 0, 2), 1); });
    EXPECT_NE(capped, Written(path, [&] { Page()->ConvertToBiff(7, path.c_str(), nullptr, 0, 0); }));
    EXPECT_EQ(capped, Written(path, [&] { EXPECT_EQ(Doc().ConvertToBiff(7, path.c_str(), nullptr, 0, 0), 1); }));
    EXPECT_EQ(Written(path, [&] { EXPECT_EQ(Doc().ConvertToIsv(1, path.c_str(), nullptr, 0, 1), 1); }),
              Written(path, [&] { Page()->ConvertToIsv(1, path.c_str(), nullptr, 0, 1); }));

    ASSERT_EQ(Doc().RemoveAllDocument(), 1);
    void* memory = &memory;
    EXPECT_EQ(Doc().ConvertToIsv(1, path.c_str(), &memory, 0, 1), 0);
    EXPECT_EQ(Doc().ConvertToBiff(9, path.c_str(), &memory, 0, 1), 0);
    EXPECT_EQ(Doc().ConvertToXml(10, path.c_str()), 0);
    EXPECT_FALSE(FileExists(path));
}

// The pair of files a session names needs the session and a first page.
TEST_F(DocResultSaveTest, TheDocumentFileAndTheLabelFileNeedASessionAndAPage) {
    ASSERT_TRUE(Run(lumo::testing::CrossShape()));
    CZovEdizDoc unbound;
    EXPECT_EQ(lumd::testing::RaisedBy([&] { unbound.SaveQdeAndCsvFiles(); }).code, 1);
    ASSERT_EQ(Doc().RemoveAllDocument(), 1);
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().SaveQdeAndCsvFiles(); }).code, 13);
    EXPECT_EQ(TraceTexts(lum_document::kDocSaveQdeAndCsvFiles), Lines({"", ""})) << "the start records";
}

// The plain-text save of SaveDataExtra goes to the first path, which is deleted when the second
// kind's file is written.
TEST_F(DocResultSaveTest, SaveDataExtraKeepsOnlyTheSecondFile) {
    ASSERT_TRUE(Run(lumo::testing::CrossShape()));
    const std::string first = Path("extra.csv");
    const std::string second = Path("extra.html");
    Doc().SaveDataExtra(first.c_str(), 0, second.c_str(), 7, 16, 2, 2, 512, 0, 0, 2);
    EXPECT_FALSE(FileExists(first));
    const std::string saved = ReadFile(second);
    EXPECT_EQ(saved, Written(second, [&] { EXPECT_EQ(Page()->ConvertToBiff(7, second.c_str(), nullptr, 0, 1), 1); }))
        << "style 1";
}

} // namespace
