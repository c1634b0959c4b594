// The front end over the plain text writer and over a scripted writer: the paths, the temporary book
// handed back in global memory, the type word, the writer codes as return codes, the feeding of a
// result record's columns and a stream that goes bad.
#include "output/conv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comm_test_support.h"
#include "global_memory.h"
#include "scripted_writer.h"
#include "session/apitrace.h"
#include "tblserver_test_access.h"
#include "testing/api_trace_lines.h"
#include "testing/scoped_machine_root.h"
#include "testing/size_limit.h"

namespace lumc_output::testing {
namespace {

namespace fs = std::filesystem;
using Col = CQDETBLServerTestAccess::Column;

// Builds a column's raw bytes, lowest byte first, so that the records placed in a test do not
// depend on the host's byte order. The cast to unsigned makes the shift of a negative value plain:
// Le(-2, 2) gives FE FF and Le(-70000, 4) gives 90 EE FE FF. Bytes above the width are dropped
// without a check, and a width over 8 would shift by 64 bits or more, which C++ leaves undefined.
std::string Le(int64_t v, size_t bytes) {
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        s[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
    }
    return s;
}

// Copies the double as it lies in memory, in the host's own byte order, unlike Le, which fixes the
// order.
std::string F8(double v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// Gives each case a folder of its own, a temporary folder inside it named by TMPDIR, and a trace
// file, so that leftovers and trace records can be checked without traces of another case. The
// helpers read the disk anew at each call, so their results depend on when they are called.
class ConvTest : public ::testing::Test {
protected:
    ConvTest() {
        // The folder has to exist before a book without a path is opened: a TMPDIR that names a
        // missing folder makes OpenBook fail with rc 12.
        fs::create_directories(tmp_);
        env_.Set("TMPDIR", tmp_);
        // Every case traces to a file of its own; the settings are read again at its first record.
        env_.Set("QD_KESTAPITRACE_DUMP", "YES");
        env_.Set("QD_KESTAPITRACE_FILE", dir_.Path("api.tsv"));
        env_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
        KestApiTraceRereadSettingsForTesting();
    }
    // This body runs before the members are destroyed, so env_ is still in force here. That does
    // no harm, as the settings are read at the next record and not by this call.
    ~ConvTest() override { KestApiTraceRereadSettingsForTesting(); }

    // "FUNCTION MESSAGE" of every trace record.
    std::vector<std::string> Traces() const { return lumc_output::testing::TraceLines(dir_.Path("api.tsv")); }
    // Compares whole records, including the line= number inside the message, so a changed number
    // in a trace text fails the case just as a changed code does.
    bool Traced(const std::string& record) const {
        for (const std::string& t : Traces()) {
            if (t == record) {
                return true;
            }
        }
        return false;
    }
    // The writers' temporaries left in the test's folder.
    int Temporaries() const {
        int n = 0;
        // Looks only at the top level of dir_. The subfolder "tmp" is not counted, since its name
        // has no dot before "tmp"; temporaries inside it are seen through TempFiles instead.
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            n += entry.path().filename().string().ends_with(".tmp") ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    qv::testing::TempDir dir_;
    // Its initializer calls dir_.Path, so it must stay declared after dir_: members are
    // initialized in the order of their declaration.
    std::string tmp_ = dir_.Path("tmp");
    lumc::testing::ScopedEnv env_;
};

TEST_F(ConvTest, PlainTextBookHoldsEveryCellWithABlank) {
    const std::string path = dir_.Path("plain.txt");
    CQDEConv conv;
    int rc = 0;
    ASSERT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 1, 1, nullptr), 1);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(conv.OpenSheet(&rc, 1, 2, nullptr, 1, nullptr), 1);
    EXPECT_EQ(conv.WriteSheet(&rc, 0, 0, "a", 0), 1);
    EXPECT_EQ(conv.WriteSheet(&rc, 0, 1, "bc", 0), 1);
    // The failed sheet end does not spoil the book: CloseSheet gives 0 with rc 10, yet the
    // CloseBook after it still gives 1 and sets rc back to 1.
    EXPECT_EQ(conv.CloseSheet(&rc, 1, 2, nullptr), 0);
    EXPECT_EQ(rc, 10) << "the plain text writer has no sheet end";
    EXPECT_EQ(conv.CloseBook(&rc, nullptr), 1);
    EXPECT_EQ(rc, 1);
    // Each cell is followed by one blank, the last one too, and nothing marks the end of a row.
    EXPECT_EQ(qv::testing::ReadFile(path), "a bc ");
}

TEST_F(ConvTest, PathsUpTo259CharactersAreTaken) {
    struct Case {
        size_t length;
        int result, rc;
        bool writer;
    } const cases[] = {{259, 1, 1, true}, {260, 0, 6, false}, {300, 0, 6, false}};
    for (const Case& c : cases) {
        Script script;
        ScriptedWriters writers(script);
        // The leading slash counts towards the length: for 259 it is one slash and 258 letters.
        // The scripted writer takes the path, so no such file has to be creatable.
        const std::string path = "/" + std::string(c.length - 1, 'p');
        CQDEConv conv;
        int rc = 0;
        EXPECT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 7, 1, nullptr), c.result) << c.length;
        EXPECT_EQ(rc, c.rc) << c.length;
        // A writerType still at -1 shows that no writer was made, so a path that is too long is
        // refused before that step.
        EXPECT_EQ(script.writerType != -1, c.writer) << c.length;
        EXPECT_EQ(script.path, c.writer ? path : "");
        conv.CloseBook(&rc, nullptr);
    }
    EXPECT_TRUE(Traced("15010 CQDEConv::OpenBook line=113 fault.rc=6 pathlen=260"));
}

TEST_F(ConvTest, BookInAMissingFolderIsNotOpened) {
    const std::string path = dir_.Path("missing/book.txt");
    CQDEConv conv;
    int rc = 0;
    EXPECT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 1, 1, nullptr), 0);
    EXPECT_EQ(rc, 7);
    EXPECT_TRUE(Traced("15010 CQDEConv::OpenBook line=263 fault.ret=2,rc=7,pathname=" + path + ",sheetno=1"));
    // Closing a book that failed to open is allowed, but gives 0.
    EXPECT_EQ(conv.CloseBook(&rc, nullptr), 0);
    EXPECT_FALSE(fs::exists(dir_.Path("missing")));
}

TEST_F(ConvTest, BookWithoutPathComesBackAsGlobalMemory) {
    struct Case {
        std::vector<const char*> cells;
        std::string block; // the block's bytes: the whole file and a NUL behind it
    } const cases[] = {
        {{"ab", "cd"}, std::string("ab cd \0", 7)},
        {{"x"}, std::string("x \0", 3)},
        {{""}, std::string(" \0", 2)},
        {{}, std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        CQDEConv conv;
        int rc = 0;
        ASSERT_EQ(conv.OpenBook(&rc, nullptr, 0, 0, nullptr, 1, 1, nullptr), 1);
        // Taken while the book is open, as CloseBook removes the files that are looked for here.
        std::vector<std::string> made = TempFiles();
        // The writer's own temporary, which becomes the book at the close, stands beside it.
        std::erase_if(made, [](const std::string& name) { return name.ends_with(".tmp"); });
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].rfind("LUM", 0), 0u) << made[0];
        for (const char* cell : c.cells) {
            EXPECT_EQ(conv.WriteSheet(&rc, 0, 0, cell, 0), 1);
        }
        // Starts as an address that is not a block, so the checks below depend on CloseBook
        // storing a handle of its own.
        void* memory = &rc;
        ASSERT_EQ(conv.CloseBook(&rc, &memory), 1);
        EXPECT_EQ(rc, 1);
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(GlobalSize(memory), c.block.size());
        // The block is read by its size and not as a C string, so the comparison covers the
        // closing NUL as well.
        const auto* bytes = static_cast<const char*>(GlobalLock(memory));
        EXPECT_EQ(std::string(bytes, c.block.size()), c.block);
        GlobalUnlock(memory);
        EXPECT_EQ(GlobalFree(memory), nullptr);
        EXPECT_TRUE(TempFiles().empty()) << "the temporary file is removed";
    }
}

TEST_F(ConvTest, TemporaryFolderTooLongOrMissingGivesRc12) {
    // The first folder has 261 characters, which is too long by itself; the second has a usable
    // length but does not exist. Both end in the same rc 12, and in both no writer is made.
    for (const std::string& folder : {"/" + std::string(260, 't'), dir_.Path("absent")}) {
        env_.Set("TMPDIR", folder);
        Script script;
        ScriptedWriters writers(script);
        CQDEConv conv;
        int rc = 0;
        EXPECT_EQ(conv.OpenBook(&rc, nullptr, 0, 0, nullptr, 1, 1, nullptr), 0);
        EXPECT_EQ(rc, 12) << folder.size();
        EXPECT_EQ(script.writerType, -1);
    }
}

TEST_F(ConvTest, TypeWordChoosesTheWriterAndItsFrameMode) {
    struct Case {
        short type;
        int rc, writerType, frameMode;
    } const cases[] = {
        {0x17, 1, 7, 0},    {0x38, 1, 8, 1},    {0x28, 1, 8, 2},    {0x18, 1, 8, 0},   {0x48, 1, 8, -1},
        {0x0B, 11, -1, -1}, {0x00, 11, -1, -1}, {0x2001, 1, 1, -1}, {0x0F, 1, 15, -1}, {0x0A, 1, 10, -1},
    };
    for (const Case& c : cases) {
        Script script;
        ScriptedWriters writers(script);
        CQDEConv conv;
        int cvt = 0;
        conv.SetCvt(&cvt);
        // The settings are made before OpenBook, which hands them to the writer. A refused value
        // leaves the accepted one in place: after 504 and 3 are turned down, the writer still gets
        // 505 and 4.
        EXPECT_TRUE(conv.SetCharSet(505));
        EXPECT_FALSE(conv.SetCharSet(504));
        EXPECT_TRUE(conv.SetStyle(4));
        EXPECT_FALSE(conv.SetStyle(3));
        int rc = 0;
        conv.OpenBook(&rc, dir_.Path("book").c_str(), 0, 0, nullptr, c.type, 1, nullptr);
        EXPECT_EQ(rc, c.rc) << std::hex << c.type;
        EXPECT_EQ(script.writerType, c.writerType) << std::hex << c.type;
        EXPECT_EQ(script.frameMode, c.frameMode) << std::hex << c.type;
        conv.CloseBook(&rc, nullptr);
        if (c.writerType != -1) {
            // The pointer itself is compared, so the writer must receive the caller's own object.
            EXPECT_EQ(script.cvt, &cvt);
            EXPECT_EQ(script.charSet, 505);
            EXPECT_EQ(script.style, 4);
        }
    }
    EXPECT_TRUE(Traced("15010 CQDEConv::OpenBook line=226 fault. rc=11 m_type=11"));
}

TEST_F(ConvTest, TitlesAndTableFormsServeOnlyTheirTypes) {
    CQDETBLServer table;
    // One 32-bit column holding 7 is enough here, since only the choice by type is tested and not
    // the value.
    CQDETBLServerTestAccess::Place(table, {{22, 4, 10, 0, Le(7, 4)}});
    CQDEConv::TextList titles;
    struct Case {
        short type;
        int titleResult, commentResult, writeResult, writeRc;
    } const cases[] = {
        {7, 0, 0, 1, 1},   // HTML: titles are the writer's own business
        {10, 1, 1, 0, 11}, // XML: no table form
        {1, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        Script script;
        ScriptedWriters writers(script);
        CQDEConv conv;
        int rc = 0;
        ASSERT_EQ(conv.OpenBook(&rc, dir_.Path("book").c_str(), 0, 0, nullptr, c.type, 1, nullptr), 1);
        EXPECT_EQ(conv.OutputTitle(&rc, 0, 0, titles), c.titleResult) << c.type;
        // A result of 0 with rc 1 means that the type does not serve the call, not that it failed.
        // Callers must look at rc to tell the two apart; the table form on type 10 is a real
        // fault, with 0 and rc 11.
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(conv.OutputComment(&rc, 0, 0, &titles), c.commentResult) << c.type;
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(conv.WriteSheet(&rc, 0, 0, &table, 0, 0, 0, 0), c.writeResult) << c.type;
        EXPECT_EQ(rc, c.writeRc) << c.type;
        conv.CloseBook(&rc, nullptr);
    }
    EXPECT_TRUE(Traced("20017 CQDEConv::WriteSheet line=178 fault. rc=11,m_type=10"));
}

TEST_F(ConvTest, WriterCodesBecomeReturnCodes) {
    struct Case {
        const char* operation;
        int code, rc;
        std::string trace;
    } const cases[] = {
        {"WriteSheet", 110, 4, "20017 CQDEConv::WriteSheet line=117 fault. rc=4,ret=110"},
        {"WriteSheet", 111, 5, "20017 CQDEConv::WriteSheet line=123 fault. rc=5,ret=111"},
        {"WriteSheet", 5, 8, "20017 CQDEConv::WriteSheet line=130 fault. rc=8,ret=5"},
        {"WriteSheet", 10, 8, "20017 CQDEConv::WriteSheet line=130 fault. rc=8,ret=10"},
        {"WriteSheet", 42, 9999, "20017 CQDEConv::WriteSheet line=136 fault. rc=9999,ret=42"},
        {"OpenSheet", 110, 4, "20016 CQDEConv::OpenSheet line=66 fault. rc=4,ret=110"},
        {"OpenSheet", 111, 5, "20016 CQDEConv::OpenSheet line=66 fault. rc=5,ret=111"},
        {"OpenSheet", 7, 7, "20016 CQDEConv::OpenSheet line=66 fault. rc=7,ret=7"},
        {"CloseSheet", 5, 10, ""},
        {"WriteSideCell", 10, 8, "20018 CQDEConv::WriteSheetXml line=967 fault. rc=8,ret=10"},
        {"WriteSideCell", 3, 8, "20018 CQDEConv::WriteSheetXml line=975 fault. rc=8,ret=3"},
        {"CloseBook", 3, 10, "15050 CQDEConv::CloseBook line=64 fault.ret=3,rc=10"},
    };
    const std::string path = dir_.Path("book.xls");
    for (const Case& c : cases) {
        // The test puts the file there itself, and again for each case, so that the checks below
        // can tell a kept book from a removed one.
        std::ofstream(path) << "partly written";
        Script script;
        script.codes[c.operation] = c.code;
        ScriptedWriters writers(script);
        CQDEConv conv;
        int rc = 0;
        ASSERT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 9, 1, nullptr), 1);
        const std::string what = std::string(c.operation) + " " + std::to_string(c.code);
        // Starts at 1, so an operation name that matches no branch fails the check for 0 instead
        // of passing unnoticed.
        int result = 1;
        if (std::string(c.operation) == "WriteSheet") {
            result = conv.WriteSheet(&rc, 0, 0, "text", 0);
        } else if (std::string(c.operation) == "OpenSheet") {
            result = conv.OpenSheet(&rc, 1, 1, nullptr, 1, nullptr);
        } else if (std::string(c.operation) == "WriteSideCell") {
            result = conv.WriteSheetXml(&rc, "text", nullptr, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0);
        } else if (std::string(c.operation) == "CloseSheet") {
            result = conv.CloseSheet(&rc, 1, 1, nullptr);
        }
        if (std::string(c.operation) != "CloseBook") {
            EXPECT_EQ(result, 0) << what;
            EXPECT_EQ(rc, c.rc) << what;
            // A failed cell or sheet does not fail the book: the close still succeeds and the file
            // stays. Only the failed close in the other branch removes it.
            EXPECT_EQ(conv.CloseBook(&rc, nullptr), 1) << what;
            EXPECT_TRUE(fs::exists(path)) << what;
        } else {
            EXPECT_EQ(conv.CloseBook(&rc, nullptr), 0);
            EXPECT_EQ(rc, c.rc);
            EXPECT_FALSE(fs::exists(path)) << "a failed book is removed";
        }
        // Checked while conv is still alive, so it is CloseBook that destroys the writer, even
        // when it fails, and not the destructor of conv.
        EXPECT_TRUE(script.destroyed) << what;
        if (!c.trace.empty()) {
            EXPECT_TRUE(Traced(c.trace)) << c.trace;
        }
    }
}

TEST_F(ConvTest, RecordColumnsReachTheWriterByKind) {
    CQDETBLServer table;
    // The fields are type, length, digits, decimals and bytes, with an optional -1 that marks a
    // null. The decimals are packed, two digits to a byte with the sign in the last half byte: 12
    // 34 56 78 9D is -123456789, and 2 decimals make it -1234567.89. Column 5 holds an 8 behind
    // its null mark, which must not reach the writer.
    CQDETBLServerTestAccess::Place(table, {
                                              {21, 2, 0, 0, Le(-2, 2)},                              // 0: 16-bit
                                              {22, 4, 0, 0, Le(-70000, 4)},                          // 1: 32-bit
                                              {40, 4, 0, 0, std::string("\x00\x01\x23\x4C", 4)},     // 2: no digits
                                              {40, 5, 9, 2, std::string("\x12\x34\x56\x78\x9D", 5)}, // 3
                                              {52, 8, 0, 0, F8(2.5)},                                // 4: double
                                              {22, 4, 0, 0, Le(8, 4), -1},                           // 5: null
                                              {81, 4, 0, 0, "AB  "},                                 // 6: text
                                              {51, 4, 0, 0, std::string("\0\0\x20\x40", 4)},         // 7: float 2.5
                                          });
    Script script;
    ScriptedWriters writers(script);
    CQDEConv conv;
    int rc = 0;
    ASSERT_EQ(conv.OpenBook(&rc, dir_.Path("book").c_str(), 0, 0, nullptr, 0x2009, 1, nullptr), 1);
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(conv.WriteSheet(&rc, 0, 0, &table, column, 1, 0, 0), 1) << column;
    }
    // The masked form of column 6: the trailing blanks go first, so "AB  " gives two stars and not
    // four.
    EXPECT_EQ(conv.WriteSheetEx(&rc, 0, 0, &table, 6, 0, 0, 0, 1, 1, 1), 1);
    conv.CloseBook(&rc, nullptr);
    struct Expected {
        int kind;
        bool null;
        int64_t integer;
        double number;
        std::string text;
    } const expected[] = {
        {1, false, 0xFFFE, 0, ""},      {3, false, -70000, 0, ""}, {3, false, 1234, 0, ""},
        {4, false, 0, -1234567.89, ""}, {4, false, 0, 2.5, ""},    {3, true, 0, 0, ""},
        {5, false, 0, 0, "AB"},         {4, false, 0, 2.5, ""},    {5, false, 0, 0, "**"},
    };
    // Stops the case on a wrong count, as the loop below indexes the cells by the expected rows.
    ASSERT_EQ(script.cells.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ScriptedCell& cell = script.cells[i];
        const Expected& e = expected[i];
        EXPECT_EQ(cell.kind, e.kind) << i;
        EXPECT_EQ(cell.null, e.null) << i;
        EXPECT_EQ(cell.integer, e.integer) << i;
        EXPECT_DOUBLE_EQ(cell.number, e.number) << i;
        EXPECT_EQ(cell.text, e.text) << i;
        // The first eight calls pass 1 after the column number and the masked one passes 0, which
        // is the 0x100 between the two values.
        EXPECT_EQ(cell.options, i < 8 ? 0x1100u : 0x1000u) << i;
    }
}

TEST_F(ConvTest, RecordColumnsReachTheTextWritersAsText) {
    CQDETBLServer table;
    CQDETBLServerTestAccess::Place(table, {{22, 4, 0, 0, Le(1234, 4)}, {81, 4, 0, 0, "AB  "}});
    struct Case {
        short type;
        int style, heading, mask;
        bool ex;
        std::vector<std::pair<int, std::string>> cells; // kind and text of columns 0 and 1
    } const cases[] = {
        {6, 1, 0, 0, false, {{6, "1,234"}, {5, "AB"}}}, {8, 1, 0, 1, true, {{6, "*****"}, {5, "**"}}},
        {7, 1, 1, 0, false, {{7, "1,234"}, {7, "AB"}}}, {7, 2, 1, 0, true, {{7, "1,234"}, {8, "AB"}}},
        {7, 2, 0, 0, true, {{6, "1,234"}, {5, "AB"}}},
    };
    for (const Case& c : cases) {
        Script script;
        ScriptedWriters writers(script);
        CQDEConv conv;
        conv.SetStyle(c.style);
        int rc = 0;
        ASSERT_EQ(conv.OpenBook(&rc, dir_.Path("book").c_str(), 0, 0, nullptr, c.type, 1, nullptr), 1);
        for (int column = 0; column < 2; ++column) {
            const int result = c.ex ? conv.WriteSheetEx(&rc, 0, 0, &table, column, 1, 0, c.heading, c.mask, 1, 2)
                                    : conv.WriteSheet(&rc, 0, 0, &table, column, 1, 0, c.heading);
            EXPECT_EQ(result, 1);
        }
        conv.CloseBook(&rc, nullptr);
        ASSERT_EQ(script.cells.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(script.cells[i].kind, c.cells[i].first) << c.type << " " << i;
            EXPECT_EQ(script.cells[i].text, c.cells[i].second) << c.type << " " << i;
            // The same argument 1 that sets 0x100 for type 9 sets no option for these types.
            EXPECT_EQ(script.cells[i].options, 0u);
        }
    }
}

// The book is created beside its path and renamed over it: a link at the path is replaced, and the
// file it points to never written.
TEST_F(ConvTest, LinkAtThePathIsReplacedNotFollowed) {
    const std::string outside = dir_.Path("outside.txt");
    std::ofstream(outside) << "kept";
    const std::string path = dir_.Path("book.txt");
    fs::create_symlink(outside, path);
    CQDEConv conv;
    int rc = 0;
    ASSERT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 1, 1, nullptr), 1);
    EXPECT_EQ(conv.WriteSheet(&rc, 0, 0, "text", 0), 1);
    EXPECT_EQ(conv.CloseBook(&rc, nullptr), 1);
    // symlink_status looks at the link itself; fs::status would follow it and could not show that
    // the link is gone.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(qv::testing::ReadFile(path), "text ");
    EXPECT_EQ(qv::testing::ReadFile(outside), "kept");
    EXPECT_EQ(Temporaries(), 0) << "no temporary left";
}

// A write that fails (the disk full) turns the stream bad: the cell gives 8, the close 10, and the book
// is removed.
TEST_F(ConvTest, StreamThatGoesBadIsReportedAndTheBookRemoved) {
    const std::string path = dir_.Path("full.txt");
    // The cell of 40960 bytes is larger than the limit of 32768 bytes set below, so one write is
    // enough to run into it.
    const std::string big(40 * 1024, 'x'); // within the 16 bits of a text cell's length
    EXPECT_TRUE(RunUnderFileSizeLimit(32 * 1024, [&] {
        CQDEConv conv;
        int rc = 0;
        ASSERT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 1, 1, nullptr), 1);
        EXPECT_EQ(conv.WriteSheet(&rc, 0, 0, big.c_str(), 0), 0);
        // The writer's code 10 becomes rc 8 for the cell, as the trace record below shows; the rc
        // 10 after the close is the return code of the close itself.
        EXPECT_EQ(rc, 8);
        EXPECT_EQ(conv.CloseBook(&rc, nullptr), 0);
        EXPECT_EQ(rc, 10);
    }));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "the failed book is removed";
    EXPECT_EQ(Temporaries(), 0) << "no temporary left";
    bool traced = false;
    for (const std::string& t : Traces()) {
        // Only the start of the record is compared, because the error code at its end comes from
        // the run.
        traced = traced || t.rfind("20029 CK_OutputInterface::StreamError line=47 fault.error_code=", 0) == 0;
    }
    EXPECT_TRUE(traced);
    EXPECT_TRUE(Traced("20017 CQDEConv::WriteSheet line=130 fault. rc=8,ret=10"));
}

} // namespace
} // namespace lumc_output::testing
