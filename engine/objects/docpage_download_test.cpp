// A page run and fetched within the data limits the analysis-server peer answers through its
// environment, fetched in pieces, and saved by file type.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "docpage_output_test_support.h"
#include "objects/docpage.h"
#include "request_log.h"
#include "select_page.h"
#include "server_peer.h"
#include "session/apitrace.h"

namespace {

using lumo::testing::PageShape;

// The peer's answer to one environment value.
std::string Env(const std::string& name, const std::string& value) {
    std::string rule =
        "[answer env_" + name + "]\nfunc = 0x99999999\nop = 3299\nmatch = 324 \"" + name + "\\0\"\nblock = 584\n";
    if (!value.empty())
        rule += "text = 324 " + value + "\n";
    return rule;
}

// One row head, one item, `records` records: a record of 4 fields and 20 bytes, 28 with the null
// indicators.
PageShape Records(int records) {
    PageShape shape;
    shape.rowHeads = 1;
    shape.columnHead = false;
    shape.items = 1;
    for (int i = 1; i <= records; ++i) {
        const std::string n = std::to_string(i);
        shape.records.push_back(n + ", " + n + ", \"R" + n + "\", " + std::to_string(i * 10));
    }
    return shape;
}

// The catalogue texts of the limit messages, one insert marker per insert.
std::vector<lumc::testing::CatalogueMessage> LimitTexts() {
    return {{40, 'I', "Over the limit."},
            {41, 'I', "Narrow the report."},
            {42, 'I', "Record %1 bytes"},
            {43, 'I', "Result %1 KB"},
            {44, 'I', " (%1 x %2)"},
            {45, 'I', "Result %1 records"},
            {46, 'I', "Size limit %1 KB"},
            {47, 'I', "Record limit %1"},
            {94, 'I', "Cut %1 to %2"},
            {95, 'I', "Cut at %1"},
            {2, 'I', "Total"}};
}

class DocPageDownloadTest : public lumo::testing::PageOutputTest {
protected:
    DocPageDownloadTest() {
        const std::vector<lumc::testing::CatalogueMessage> texts = LimitTexts();
        EXPECT_TRUE(lumc::testing::WriteCatalogue(Path("LUM45.msg"), texts));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(Path("LUM45.msg.english"), texts));
    }

    // The page of `records` records laid out on a session of `kind` whose server has the limits.
    bool Lay(int records, const std::string& function, const std::string& kbytes, const std::string& number,
             int kind = 3) {
        return Prepare(Records(records), 40200000, kind,
                       Env("QD_MAX_DATA_FUNC", function) + Env("QD_MAX_DATA_KBYTE", kbytes) +
                           Env("QD_MAX_DATA_NUMBER", number));
    }
};

// Execute in its main mode: what is fetched, and the code and text of a refusal or a cut.
TEST_F(DocPageDownloadTest, ExecuteWithinTheLimits) {
    struct Case {
        const char* name;
        int records;
        const char* function;
        const char* kbytes;
        const char* number;
        int kind;
        int code;         // 0 none
        const char* text; // of the exception
        int fetched;      // -1: the page is closed
    } const cases[] = {
        {"over the record limit", 101, "PROHIBIT", "", "100", 3, 14,
         "Over the limit.\n\n  Record limit 100\n  Result 101 records\n\nNarrow the report.", -1},
        {"at the record limit", 100, "PROHIBIT", "", "100", 3, 0, "", 100},
        {"cut for drill-through", 25, "LIMIT_DRILLTHROUGH", "", "10", 5, 128, "Cut 25 to 10", 10},
        {"cut at exactly the limit", 10, "LIMIT_DRILLTHROUGH", "", "10", 5, 0, "", 10},
        {"drill-through on another client", 25, "LIMIT_DRILLTHROUGH", "", "10", 3, 0, "", 25},
        {"refusal for drill-through only", 25, "PROHIBIT_DRILLTHROUGH", "", "10", 3, 0, "", 25},
        {"record limit too large", 30, "PROHIBIT", "", "1000001", 3, 0, "", 30},
        {"record limit negative", 30, "PROHIBIT", "", "-5", 3, 0, "", 30},
        {"unknown function", 30, "STOP", "", "10", 3, 0, "", 30},
        // 1 KB holds 35 records of 28 bytes.
        {"over the size limit", 40, "PROHIBIT", "1", "", 3, 14,
         "Over the limit.\n\n  Size limit 1 KB\n  Result 2 KB (40 x 28)\n\nNarrow the report.", -1},
        {"smaller record limit", 40, "PROHIBIT", "1", "20", 3, 14,
         "Over the limit.\n\n  Record limit 20\n  Result 40 records\n\nNarrow the report.", -1},
        {"smaller size limit", 40, "PROHIBIT", "1", "50", 3, 14,
         "Over the limit.\n\n  Size limit 1 KB\n  Result 2 KB (40 x 28)\n\nNarrow the report.", -1},
        {"equal limits", 40, "PROHIBIT", "1", "35", 3, 14,
         "Over the limit.\n\n  Size limit 1 KB\n  Result 2 KB (40 x 28)\n\nNarrow the report.", -1},
        {"size limit at its largest", 40, "PROHIBIT", "2000000", "", 3, 0, "", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Lay(c.records, c.function, c.kbytes, c.number, c.kind));
        int count = -1;
        int code = 0;
        std::string text;
        try {
            Page()->Execute(&count, 0);
        } catch (const CZovEdizException& e) {
            code = e.GetReturnCode();
            e.GetErrorMessage(&text);
            EXPECT_FALSE(e.IsOnServer());
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.text);
        if (c.fetched < 0) {
            EXPECT_EQ(Page()->GetTableObject()->IsTBLOpened(), 0);
            EXPECT_EQ(count, -1) << "refused before any fetch";
            continue;
        }
        EXPECT_EQ(count, c.fetched);
        EXPECT_EQ(Page()->GetNumRec(), c.fetched);
        // The last record stays readable.
        const char* side = nullptr;
        ASSERT_EQ(Page()->GetTableObject()->SetTBLPtr(QDET_POS_ABSOLUTE, c.fetched - 1), 0u);
        unsigned rc = 0;
        ASSERT_NE(Page()->GetTableObject()->ReadTBL(&rc), nullptr);
        EXPECT_GT(Page()->GetTextSide(0, &side), 0);
        EXPECT_EQ(std::string(side, 1 + std::to_string(c.fetched).size()), "R" + std::to_string(c.fetched));
    }
}

// Mode 2 runs and opens; the records come in pieces, and the piece that reaches the end ends the
// download.
TEST_F(DocPageDownloadTest, DownloadInPieces) {
    ASSERT_TRUE(Lay(12, "", "", ""));
    int count = -1;
    Page()->Execute(&count, 2);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(Page()->GetTableObject()->GetDownLoadNumber(), 0);
    EXPECT_EQ(Page()->DownLoadData(5), 5);
    EXPECT_EQ(Page()->DownLoadData(5), 5);
    EXPECT_EQ(Page()->DownLoadData(5), 2);
    EXPECT_EQ(Page()->GetNumRec(), 12);
    EXPECT_EQ(Page()->DownLoadData(0), 0);
}

// Pieces meet the limits as they fetch: a refusal closes the page, a drill-through cut returns
// without counting the record that reached it.
TEST_F(DocPageDownloadTest, DownloadInPiecesAtTheLimit) {
    ASSERT_TRUE(Lay(12, "PROHIBIT", "", "10"));
    Page()->Execute(nullptr, 2);
    EXPECT_EQ(Page()->DownLoadData(5), 5);
    int code = 0;
    std::string text;
    try {
        Page()->DownLoadData(10);
    } catch (const CZovEdizException& e) {
        code = e.GetReturnCode();
        e.GetErrorMessage(&text);
    }
    EXPECT_EQ(code, 14);
    EXPECT_EQ(text, "Over the limit.\n\n  Record limit 10\n  Result 12 records\n\nNarrow the report.");
    EXPECT_EQ(Page()->GetTableObject()->IsTBLOpened(), 0);

    ASSERT_TRUE(Lay(12, "LIMIT_DRILLTHROUGH", "", "10", 5));
    Page()->Execute(nullptr, 2);
    EXPECT_EQ(Page()->DownLoadData(20), 9);
    Page()->TerminateDownLoading();
    EXPECT_EQ(Page()->GetNumRec(), 10);
}

// A cancel of another thread stops the fetch at the next record: code 14, the records fetched so far
// kept with the fetch ended.
TEST_F(DocPageDownloadTest, CancelStopsTheFetch) {
    ASSERT_TRUE(Lay(20, "", "", ""));
    std::thread([this] { session_->GetExecStatePtr()->compulsoryEnd.store(1); }).join();
    int code = 0;
    try {
        Page()->Execute(nullptr, 0);
    } catch (const CZovEdizException& e) {
        code = e.GetReturnCode();
    }
    EXPECT_EQ(code, 14);
    EXPECT_EQ(Page()->GetNumRec(), 1);
    // Pieces ignore the flags.
    ASSERT_TRUE(Lay(6, "", "", ""));
    try {
        Page()->Execute(nullptr, 2);
        session_->GetExecStatePtr()->attention.store(1);
        EXPECT_EQ(Page()->DownLoadData(10), 6);
    } catch (const CZovEdizException& e) {
        ADD_FAILURE() << "code " << e.GetReturnCode();
    }
}

// A cancel while the fetch waits for the server's second batch: the page reads the record that
// comes, stops at it with code 14 and keeps the six records. The cancel only sets the session's
// flags; no attention key goes to the server.
TEST_F(DocPageDownloadTest, CancelDuringTheFetch) {
    PageShape shape = Records(20);
    shape.resultSettings = "batch = 5\nhold_batch = 2\nhold_timeout_ms = 20000\n";
    ASSERT_TRUE(Prepare(shape, 40200000, 3,
                        Env("QD_MAX_DATA_FUNC", "") + Env("QD_MAX_DATA_KBYTE", "") + Env("QD_MAX_DATA_NUMBER", "")));
    serverpeer::ServerPeer& peer = logon_.Peer();
    std::thread cancel([&] {
        const bool held = peer.log().WaitFor(
            [](const serverpeer::LogRecord& r) {
                return r.kind == serverpeer::RecordKind::kNote && r.text.find(" batch 2 ") != std::string::npos &&
                       r.text.find(": held") != std::string::npos;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(held);
        session_->DoAttention();
        peer.Release("aggresult");
    });
    int code = 0;
    try {
        Page()->Execute(nullptr, 0);
    } catch (const CZovEdizException& e) {
        code = e.GetReturnCode();
    }
    cancel.join();
    EXPECT_EQ(code, 14);
    EXPECT_EQ(Page()->GetNumRec(), 6) << "the first batch and the record read after the cancel";
    EXPECT_EQ(Page()->GetTableObject()->IsTBLOpened(), 1) << "the fetch ended, the records kept";
    EXPECT_EQ(peer.log().Count(serverpeer::RecordKind::kAttention), 0u);
}

// The checks of the download operations come in order: data items first, then the open result.
TEST_F(DocPageDownloadTest, RefusalsBeforeAnyResult) {
    ASSERT_TRUE(Lay(3, "", "", ""));
    const LUMCString path(Path("never.txt").c_str());
    auto code = [](auto call) {
        try {
            call();
        } catch (const CZovEdizException& e) {
            return e.GetReturnCode();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { Page()->TerminateDownLoading(); }), 13);
    EXPECT_EQ(code([&] { Page()->DownLoadData(1); }), 13);
    EXPECT_EQ(code([&] { Page()->SaveData(path, 1, 0, 0, 0, 0, 0, 0, 0); }), 13);
    Layout().GetDataList()->DeleteContents();
    EXPECT_EQ(code([&] { Page()->TerminateDownLoading(); }), 11);
    EXPECT_EQ(code([&] { Page()->Execute(nullptr, 0); }), 11);
}

// SaveData by file type: the HTML type takes the output limits; the category choice 3 leaves the
// layout's options.
TEST_F(DocPageDownloadTest, SaveDataByFileType) {
    ASSERT_TRUE(Lay(3, "", "", ""));
    Page()->Execute(nullptr, 0);
    const int row = Layout().GetOptionRowCategory(), column = Layout().GetOptionColCategory();
    const LUMCString html(Path("page.html").c_str());
    Page()->SaveData(html, 0x27, 3, 0, 0, 0, 1, 2, 0);
    EXPECT_EQ(Page()->GetOutputLimit(), 1);
    EXPECT_EQ(Page()->GetOutputRecordNumber(), 2);
    const std::string text = lumo::testing::ReadFile(Path("page.html"));
    EXPECT_NE(text.find(">R2<"), std::string::npos) << text;
    EXPECT_EQ(text.find(">R3<"), std::string::npos) << "the output limit of 2 records";
    EXPECT_EQ(Layout().GetOptionRowCategory(), row);
    EXPECT_EQ(Layout().GetOptionColCategory(), column);

    const LUMCString csv(Path("page.csv").c_str());
    Page()->SaveData(csv, 0x12, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_NE(lumo::testing::ReadFile(Path("page.csv")).find("R3"), std::string::npos);
    EXPECT_EQ(Layout().GetOptionRowCategory(), row);
    EXPECT_EQ(Layout().GetOptionColCategory(), column);

    // A conversion that fails is code 16, with its API trace record.
    ::setenv("QD_KESTAPITRACE_DUMP", "YES", 1);
    ::setenv("QD_KESTAPITRACE_FILE", Path("api.tsv").c_str(), 1);
    ::unsetenv("QD_KESTAPITRACE_TYPE");
    KestApiTraceRereadSettingsForTesting();
    const LUMCString bad((Path("page.csv") + "/below").c_str());
    try {
        Page()->SaveData(bad, 1, 0, 0, 0, 0, 0, 0, 3);
        ADD_FAILURE() << "no exception";
    } catch (const CZovEdizException& e) {
        EXPECT_EQ(e.GetReturnCode(), 16);
    }
    ::unsetenv("QD_KESTAPITRACE_DUMP");
    ::unsetenv("QD_KESTAPITRACE_FILE");
    KestApiTraceRereadSettingsForTesting();
    const std::string trace = lumo::testing::ReadFile(Path("api.tsv"));
    const size_t record = trace.find("(filetype=1,style=3)");
    ASSERT_NE(record, std::string::npos) << trace;
    const std::string line = trace.substr(trace.rfind('\n', record) + 1, record - trace.rfind('\n', record));
    EXPECT_NE(line.find("2024"), std::string::npos) << line;
}

// A detail list: the limit is met while fetching. A record of two fields and 14 bytes, 18 with the
// null indicators.
class DocPageDetailLimitTest : public lumz::testing::SelectPageTest {
protected:
    DocPageDetailLimitTest() {
        // The base wrote its catalogue into the working folder, the test's folder.
        EXPECT_TRUE(lumc::testing::WriteCatalogue("LUM45.msg", LimitTexts()));
        EXPECT_TRUE(lumc::testing::WriteCatalogue("LUM45.msg.english", LimitTexts()));
    }
    bool Lay(int records, const std::string& function, const std::string& kbytes, const std::string& number, int kind) {
        // The page of the previous case goes with its session.
        Page()->Close();
        Layout()->GetRowList()->DeleteContents();
        Layout()->GetDataList()->DeleteContents();
        auto* point = new lumz::testing::Point(101, 1);
        point->Column(5, 2);
        point->Route("S.P1", "R");
        Row(point);
        Data(lumz::testing::Item("D1", "S.T1", "S.P1"));
        std::string rules = Env("QD_MAX_DATA_FUNC", function) + Env("QD_MAX_DATA_KBYTE", kbytes) +
                            Env("QD_MAX_DATA_NUMBER", number) + lumz::testing::Expressions({"O.AMOUNT"}) +
                            "[dbtable pageresult]\ndatabase = DREXWDB\nselect = FROM DREXWDB.ORDERS\n"
                            "column = 81, 10, 0, 0\ncolumn = 22, 4, 10, 0\n";
        for (int i = 1; i <= records; ++i)
            rules += "values = \"S" + std::to_string(i) + "\", " + std::to_string(i) + "\n";
        CZovEdizSession* session = Session(80000000, rules);
        if (session == nullptr)
            return false;
        session->SetKestKind(kind);
        return true;
    }
};

TEST_F(DocPageDetailLimitTest, ExecuteWithinTheLimits) {
    struct Case {
        const char* name;
        int records;
        const char* function;
        const char* kbytes;
        const char* number;
        int kind;
        int code;
        const char* text;
        int fetched; // -1: the page is closed
    } const cases[] = {
        {"over the record limit", 150, "PROHIBIT", "", "100", 3, 14,
         "Over the limit.\n\n  Record limit 100\n  \n\nNarrow the report.", -1},
        {"at the record limit", 100, "PROHIBIT", "", "100", 3, 0, "", 100},
        // 1 KB holds 55 records of 18 bytes.
        {"over the size limit", 60, "PROHIBIT", "1", "", 3, 14,
         "Over the limit.\n\n  Size limit 1 KB\n  Record 18 bytes\n\nNarrow the report.", -1},
        {"cut for drill-through", 25, "LIMIT_DRILLTHROUGH", "", "10", 5, 128, "Cut at 10", 10},
        {"cut at exactly the limit", 10, "LIMIT_DRILLTHROUGH", "", "10", 5, 128, "Cut at 10", 10},
        {"drill-through on another client", 25, "LIMIT_DRILLTHROUGH", "", "10", 3, 0, "", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Lay(c.records, c.function, c.kbytes, c.number, c.kind));
        int count = -1;
        int code = 0;
        std::string text;
        try {
            Page()->Execute(&count, 0);
        } catch (const CZovEdizException& e) {
            code = e.GetReturnCode();
            e.GetErrorMessage(&text);
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.text);
        if (c.fetched < 0) {
            EXPECT_EQ(Page()->GetTableObject()->IsTBLOpened(), 0);
            continue;
        }
        EXPECT_EQ(count, c.fetched);
        EXPECT_EQ(Page()->GetNumRec(), c.fetched);
        EXPECT_EQ(Page()->GetTableObject()->IsTBLOpened(), 1);
    }
}

} // namespace
