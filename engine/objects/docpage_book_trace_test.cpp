// What the page's conversions leave in the API trace file and the dump log: the steps of a book with
// its sheets, the refusals of a sheet and of a missing result, and the faults of an XML document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "api_trace_lines.h"
#include "docpage_output_test_support.h"
#include "global_memory.h"
#include "lumcsysc_testing.h"
#include "scripted_writer.h"
#include "session/apitrace.h"

namespace {

using lumo::testing::PageShape;
using lumo::testing::ReadFile;
using TextLines = std::vector<std::string>;

// The trace and the dump log read their settings once per process; the fixture points both at its
// folder and has them read again, and turns them off again for the cases after it.
class DocPageTraceTest : public lumo::testing::PageOutputTest {
protected:
    DocPageTraceTest() {
        ::setenv("QD_KESTAPITRACE_DUMP", "YES", 1);
        ::setenv("QD_KESTAPITRACE_FILE", Path("api.tsv").c_str(), 1);
        ::unsetenv("QD_KESTAPITRACE_TYPE");
        ::setenv("QD_LOG_DUMP", "YES", 1);
        ::setenv("QD_LOG_DIRECTORY", Path("").c_str(), 1);
        ::unsetenv("QD_LOG_INVALID");
        KestApiTraceRereadSettingsForTesting();
        LumcErrorLog_ResetForTesting();
    }
    ~DocPageTraceTest() override {
        for (const char* name : {"QD_KESTAPITRACE_DUMP", "QD_KESTAPITRACE_FILE", "QD_LOG_DUMP", "QD_LOG_DIRECTORY"})
            ::unsetenv(name);
        KestApiTraceRereadSettingsForTesting();
        LumcErrorLog_ResetForTesting();
    }

    // The trace records ("FUNCTION TEXT") of the page's conversions written since the last call.
    TextLines Traces() {
        TextLines out;
        const TextLines all = lumc_output::testing::TraceLines(Path("api.tsv"));
        for (size_t i = seen_; i < all.size(); ++i)
            for (const char* id : {"14020 ", "15010 ", "15020 ", "15050 ", "20028 "})
                if (all[i].rfind(id, 0) == 0)
                    out.push_back(all[i]);
        seen_ = all.size();
        return out;
    }
    // The records of the XML document since the last call (the front end traces its own steps too).
    TextLines XmlTraces() {
        TextLines out;
        for (const std::string& line : Traces())
            if (line.rfind("20028 ", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The dump log's lines.
    TextLines Dumps() {
        TextLines out;
        std::istringstream in(ReadFile(Path("LumcD_.log")));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    size_t seen_ = 0;
};

PageShape TwoCategories() {
    PageShape shape;
    shape.rowHeads = 1;
    shape.columnHead = false;
    shape.items = 1;
    shape.records = {R"(1, 11, "A", 1)", R"(2, 12, "B", 2)"};
    return shape;
}

// Whether `lines` hold `expected` in that order, other lines between them.
bool InOrder(const TextLines& lines, const TextLines& expected) {
    size_t at = 0;
    for (const std::string& line : lines)
        if (at < expected.size() && line == expected[at])
            ++at;
    return at == expected.size();
}

// A book of two sheets, at a path and in memory: the call with its type and split, the book's rows,
// columns and sheets, each sheet's rows, the end; the dump log has the call with its arguments.
TEST_F(DocPageTraceTest, ABookLeavesItsStepsInTheTraceAndTheDumpLog) {
    ASSERT_TRUE(Run(TwoCategories()));
    const std::string path = Path("book.sdf");
    struct Case {
        const char* file;
        int levels;
        TextLines traces;
        std::string dump;
    } const cases[] = {
        {path.c_str(),
         1,
         {"14020 (type=6,iCateNum=1)", "15010 (nRow=3,nCol=2,nofsheet=2)", "15010 (rc=1)",
          "15020 (nRow=2,nCol=2,sheetno=0)", "15020 (nRow=2,nCol=2,sheetno=1)", "14020 ", "15050 "},
         "type = 6, fileName = " + path + ", iCateNum = 1 "},
        {nullptr,
         0,
         {"14020 (type=6,iCateNum=0)", "15010 (nRow=3,nCol=2,nofsheet=1)", "15010 (rc=1)",
          "15020 (nRow=3,nCol=2,sheetno=0)", "14020 ", "15050 "},
         "type = 6, fileName = , iCateNum = 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dump);
        void* memory = nullptr;
        EXPECT_NE(Page()->ConvertToBiff(6, c.file, c.file == nullptr ? &memory : nullptr, c.levels, 1), 0);
        if (memory != nullptr)
            GlobalFree(memory);
        const TextLines traces = Traces();
        EXPECT_TRUE(InOrder(traces, c.traces)) << ::testing::PrintToString(traces);
        EXPECT_EQ(std::count(traces.begin(), traces.end(), "15020 (nRow=2,nCol=2,sheetno=1)"), c.levels);
        const TextLines dumps = Dumps();
        EXPECT_TRUE(InOrder(dumps, {"LUM_O - CZovEdizDocPageNew::ConvertToBiff Start", c.dump,
                                    "LUM_O - CZovEdizDocPageNew::ConvertToBiff End"}));
    }
    const TextLines dumps = Dumps();
    const auto start = std::find(dumps.begin(), dumps.end(), "LUM_O - CZovEdizDocPageNew::ConvertToBiff Start");
    ASSERT_NE(start, dumps.end());
    EXPECT_EQ(*(start + 1), cases[0].dump) << "the arguments follow the start";
}

// A book the writer refuses at its opening, a sheet it refuses (too many columns or rows, or another
// reason), and a page without a result: each refusal is traced as an error of its step, and a
// refused sheet also records the closing of the book it leaves.
TEST_F(DocPageTraceTest, RefusalsAreTracedAtTheirStep) {
    ASSERT_TRUE(Run(TwoCategories()));
    const std::string path = Path("refused.xls");
    struct Case {
        const char* operation;
        int writerCode;
        TextLines traces;
    } const cases[] = {
        {"OpenBook", 1, {"14020 (type=9,iCateNum=0)", "15010 err2"}},
        {"OpenSheet", 110, {"15020 err3", "14020 (is_fopen=1,fileName=" + path + ")", "14020 (is_fopen=0)"}},
        {"OpenSheet", 111, {"15020 err4", "14020 (is_fopen=1,fileName=" + path + ")", "14020 (is_fopen=0)"}},
        {"OpenSheet", 1, {"15020 err5", "14020 (is_fopen=1,fileName=" + path + ")", "14020 (is_fopen=0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.writerCode));
        lumc_output::testing::Script script;
        script.codes[c.operation] = c.writerCode;
        const lumc_output::testing::ScriptedWriters writers(script);
        EXPECT_EQ(Page()->ConvertToBiff(9, path.c_str(), nullptr, 0, 1), 0);
        const TextLines traces = Traces();
        EXPECT_TRUE(InOrder(traces, c.traces)) << ::testing::PrintToString(traces);
        EXPECT_EQ(std::count(traces.begin(), traces.end(), "15050 "), 0) << "no regular end";
    }

    // Without a result: the command object's address (with the result table closed under it) and
    // whether the result table is open.
    char closed[64];
    std::snprintf(closed, sizeof closed, "14020 err1(command=%" PRIxPTR ",isTblOpen=0)",
                  KestTracePointer(Page()->GetAggCommandObject()));
    Page()->GetTableObject()->CloseTBL();
    EXPECT_EQ(Page()->ConvertToBiff(7, path.c_str(), nullptr, 0, 1), 0);
    CZovEdizDocPageNew fresh;
    EXPECT_EQ(fresh.ConvertToBiff(7, path.c_str(), nullptr, 0, 1), 0);
    EXPECT_EQ(Traces(), (TextLines{"14020 (type=7,iCateNum=0)", closed, "14020 (type=7,iCateNum=0)",
                               "14020 err1(command=0,isTblOpen=0)"}));
}

// The XML document's faults: a book the writer refuses at its path and a step it refuses, each with
// the step's name and the writer's code; the dump log ends the call as an error.
TEST_F(DocPageTraceTest, XmlFaultsAreTracedWithTheirStep) {
    ASSERT_TRUE(Run(TwoCategories()));
    const std::string refused = Path("no such folder/page.xml");
    EXPECT_EQ(Page()->ConvertToXml(10, refused.c_str()), 0);
    TextLines traces = XmlTraces();
    ASSERT_EQ(traces.size(), 1u) << ::testing::PrintToString(traces);
    const std::string open = "20028 CZovEdizDocPageNew::ConvertToXml OpenBook fault. rc=7,fileName=" + refused + ",";
    EXPECT_EQ(traces[0].substr(0, open.size()), open);

    lumc_output::testing::Script script;
    script.codes["CloseSheet"] = 5;
    const lumc_output::testing::ScriptedWriters writers(script);
    EXPECT_EQ(Page()->ConvertToXml(10, Path("page.xml").c_str()), 0);
    traces = XmlTraces();
    ASSERT_EQ(traces.size(), 1u) << ::testing::PrintToString(traces);
    const std::string step = "20028 CZovEdizDocPageNew::ConvertToXml CloseSheet fault. rc=";
    EXPECT_EQ(traces[0].substr(0, step.size()), step);
    const TextLines dumps = Dumps();
    EXPECT_EQ(std::count(dumps.begin(), dumps.end(), "LUM_O - CZovEdizDocPageNew::ConvertToXml Error End"), 2);
}

} // namespace
