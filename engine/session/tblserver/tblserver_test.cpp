// The result-table reader on an open session over loopback against the peer: the open with its checks
// and failures, the download into the local file and the reads by position, the memory window, the
// local file's creation, copies of an open reader, and the INTERNAL_ERROR records it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dbap_test_support.h"
#include "session/apitrace.h"
#include "session_test_support.h"
#include "tblserver_test_access.h"

namespace lumd::testing {
namespace {

using lumvw_dbap::testing::Containing;
using lumvw_dbap::testing::DbapRule;
using qv::testing::ReadFile;
using lumvw_dbap::testing::Table;
using Access = CQDETBLServerTestAccess;
using Names = LUMCArray<LUMCString, const LUMCString&>;

const char kRoadSelect[] = "SELECT * FROM DREXWDB.QDERESULT";

Names List(std::initializer_list<const char*> names) {
    Names out;
    for (const char* n : names)
        out.Add(LUMCString(n));
    return out;
}

// The MESSAGE column of the trace file's records of the reader's function ids.
std::vector<std::string> ReaderTraces(const std::string& path) {
    // Splits each line at its tabs. Only records of nine fields with one of the reader's ids in
    // field 4 are kept, as the id, a blank and the message from field 7.
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 9 && (fields[4] == "20008" || fields[4] == "20009" || fields[4] == "20013" ||
                                   fields[4] == "20026"))
            out.push_back(fields[4] + " " + fields[7].substr(fields[7].rfind('\t') + 1));
    }
    return out;
}

// A [dbtable] of `n` records: an int column holding the record number and a text of 324 bytes, so a
// record takes 332 bytes in the file and 32768 bytes hold 98 of them.
std::string WideTable(int n) {
    Table t("wide", "DB1");
    t.Set("select", "FROM WIDE").Column(22, 4, 10, 0).Column(81, 324, 0, 0);
    // The text repeats the record number, as in 7 and r7, so a test can tell that both columns
    // come from the same record.
    for (int i = 0; i < n; ++i)
        t.Set("values", std::to_string(i) + ", r" + std::to_string(i));
    return t.str();
}

// Gives each test its own trace file and temporary directory. A test calls OpenSession first,
// opens readers on session_, and then compares the function codes the peer logged, the trace
// records and the files left behind.
class TblServerTest : public SessionTest {
protected:
    TblServerTest() {
        traces_ = dir_.Path("traces");
        tmp_ = dir_.Path("tmp");
        std::filesystem::create_directories(traces_);
        std::filesystem::create_directories(tmp_);
        env_.Set("QD_KESTAPITRACE_DUMP", "YES");
        env_.Set("QD_KESTAPITRACE_FILE", traces_ + "/api.tsv");
        env_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
        env_.Set("TMPDIR", tmp_);
        // The reread has to follow the variables set above, or the trace would go on with the
        // settings of the test before.
        KestApiTraceRereadSettingsForTesting();
        // The counter belongs to the process, not to a reader; set to 0, the first cursor of each
        // test is PUM00001.
        TblSetCursorCounter(0);
    }
    ~TblServerTest() override {
        // Undone here too, because a test that stops at a failed assertion never reaches its own
        // reset.
        TblSetTempNameSource(nullptr);
        // The next case of the process reads its own settings, not this case's file.
        KestApiTraceRereadSettingsForTesting();
    }

    // Starts the peer with the given rules and logs on. The message is cleared and start_ is set
    // last, so that what the logon left behind is not taken for the reader's work.
    void OpenSession(const std::string& rules = {}) {
        StartRoad(80000000, rules);
        session_ = NewSession();
        session_->Open("alice", "secret", kHost, "");
        ASSERT_TRUE(session_->IsOpened());
        session_->ClearServerMessage();
        // Functions() leaves out the first start_ codes. Here start_ is still 0, so this is the
        // full number; later a test moves the mark with += because it then gets only the codes
        // since the last mark.
        start_ = Functions().size();
    }
    unsigned OpenRoad(CQDETBLServer& reader, int fileMode = 0) {
        Names databases = List({"DREXWDB"}), tables = List({"QDERESULT"});
        return reader.OpenTBL(session_.get(), databases, tables, kRoadSelect, fileMode);
    }
    unsigned Open(CQDETBLServer& reader, const char* database, const char* table, const char* select) {
        Names databases = List({database}), tables = List({table});
        return reader.OpenTBL(session_.get(), databases, tables, select, 0);
    }
    // The service's function codes since the session opened.
    std::vector<uint32_t> Functions() const {
        std::vector<uint32_t> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x77771111)
                out.push_back(r.op);
        // The smaller of the two keeps the start inside the vector should fewer codes be logged
        // than start_ says.
        return std::vector<uint32_t>(out.begin() + static_cast<long>(std::min(start_, out.size())), out.end());
    }
    std::vector<std::string> Traces() const { return ReaderTraces(traces_ + "/api.tsv"); }
    // A null column shows as <null>, which keeps it apart from an empty text.
    std::string Column(CQDETBLServer& reader, int column, int separators = 0) {
        const char* text = nullptr;
        const int length = reader.GetDataAsChar(column, separators, &text, 32);
        return text == nullptr ? "<null>" : std::string(text, static_cast<size_t>(length));
    }
    // The names left in the temporary directory; an empty list shows that no local file stayed
    // behind.
    std::vector<std::string> TmpFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tmp_))
            out.push_back(e.path().filename().string());
        return out;
    }

    std::string traces_, tmp_;
    std::unique_ptr<CZovEdizSession> session_;
    size_t start_ = 0;
};

// Follows one table from open to close. In the expected function codes 7 is the read request, 8
// the close of the cursor and 9 the end of the transaction; 1 to 6 belong to the open.
TEST_F(TblServerTest, OpensTheRoadTableDownloadsItAndServesItsRecords) {
    OpenSession();
    CQDETBLServer reader;
    ASSERT_EQ(OpenRoad(reader), 0u) << session_->GetServerMessage();
    EXPECT_EQ(Functions(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(reader.IsTBLOpened(), 1);
    EXPECT_EQ(reader.GetColNumber(), 3);
    EXPECT_EQ(reader.GetRecLength(), 20);
    EXPECT_EQ(reader.GetRecNumber(), 3);
    EXPECT_EQ(reader.GetTotalDegit(2), 10) << "a 4-byte integer counts 10 digits";
    EXPECT_EQ(Access::CursorName(reader), "PUM00001");

    const std::string path = Access::FilePath(reader);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), tmp_) << "TMPDIR without a reader directory";
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("QDE", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct {
        const char* region;
        const char* amount;
        const char* count;
    } const rows[] = {{"TOKYO", "1,234,567.89", "120"}, {"OSAKA", "<null>", "80"}, {"NAGOYA", "-250.50", "3"}};
    // The read position and the read count go up together, so each ReadTBL finds one record
    // missing and calls Fetch once.
    for (int i = 0; i < 3; ++i) {
        unsigned code = 99;
        EXPECT_EQ(reader.GetDownLoadNumber(), i);
        ASSERT_NE(reader.ReadTBL(&code), nullptr) << i;
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(reader.GetDownLoadNumber(), i + 1) << "a read at the read count downloads one record";
        EXPECT_EQ(Column(reader, 0), rows[i].region);
        EXPECT_EQ(Column(reader, 1, 1), rows[i].amount);
        EXPECT_EQ(Column(reader, 2), rows[i].count);
    }
    unsigned code = 99;
    // The fourth read asks for a record that does not exist: Fetch meets the end, closes the
    // cursor and ends the transaction, and ReadTBL reports 2. The single 7 in the list below shows
    // that one request brought the three records and the end.
    EXPECT_EQ(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(Functions(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "the end closes and ends";

    // The file: 3 * 2 + 20 = 26 bytes a record, each the null indicators and the data.
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 78u);
    // Record 1 starts at byte 26. Its six indicator bytes are two for each column, and the pair of
    // column 1, the amount, is set.
    EXPECT_EQ(bytes.substr(26, 6), std::string("\0\0\xFF\xFF\0\0", 6)) << "record 1 has a null amount";
    // Record 2 starts at byte 52 and its data six bytes later, behind the indicators. The region
    // is filled up with blanks to 10 bytes in the file, while GetDataAsChar gives it without them.
    EXPECT_EQ(bytes.substr(52 + 6, 10), "NAGOYA    ");

    // By now the file has been closed and opened again for reading, so this also covers reads
    // through the second handle.
    ASSERT_EQ(reader.SetTBLPtr(QDET_POS_ABSOLUTE, 1), 0u);
    ASSERT_NE(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(Column(reader, 0), "OSAKA") << "downloaded records are read back from the file";
    EXPECT_EQ(reader.CloseTBL(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(reader.IsTBLOpened(), 0);
    EXPECT_EQ(reader.GetRecNumber(), 0);
    // Closing the reader sends nothing more: 8 and 9 went out with the end of the data.
    EXPECT_EQ(Functions().size(), 9u) << "the transaction had ended with the download";
    // The end: the Fetch record with code 2, whose EndFetch finds the download ended already, the EOF of
    // the read; the close after a whole download writes the MergeEndFetch record once more.
    const std::vector<std::string> traces = Traces();
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], "20008 CQDETBLServer::Fetch line=457 fault. rc=2, m_read_num=3");
    EXPECT_EQ(traces[1].rfind("20013 CQDETBLServer::MergeEndFetch line=1113 fault.error_code=", 0), 0u) << traces[1];
    EXPECT_NE(traces[1].find(",IsTBLOpened=1,m_bFetching=0"), std::string::npos) << traces[1];
    EXPECT_EQ(traces[2], "20026 CQDETBLServer :: ReadTBLX line=62 EOF.rc=2,m_read_num=3,m_virt_pos=3");
    EXPECT_EQ(traces[3].substr(0, 20), "20013 CQDETBLServer:");
}

// Each case names the code of a refused open and the requests sent up to it. The lists stop at the
// step that failed and end with 9, so the transaction is ended each time. None has an 8, because
// no cursor was opened.
TEST_F(TblServerTest, OpenRefusals) {
    // Two 4-byte columns in a record of 4 bytes.
    AnswerRule describeTooLong = DbapRule("describe", 5, 360);
    describeTooLong.Bytes(312, std::string("\x02\x00\x10\x00\x10\x00\x00\x00\x02\x00\x00\x00\x04\x00\x00\x00", 16))
        .Bytes(330, std::string("\x16\x00\x04\x00\x00\x00", 6))
        .Bytes(346, std::string("\x16\x00\x04\x00\x00\x00", 6));
    OpenSession(Containing(DbapRule("nocursor", 6, 312, 16, "LUM40006E", "cannot open"), "FROM NOCURSOR") +
                Containing(describeTooLong, "FROM LONG") +
                Table("nocursor", "DB1").Set("select", "FROM NOCURSOR").Column(22, 4).str() +
                Table("long", "DB1").Set("select", "FROM LONG").Column(22, 4).Column(22, 4).str() +
                Table("neg", "DB1").Set("select", "FROM NEG").Column(22, 4).str());
    struct {
        const char* database;
        const char* table;
        const char* select;
        unsigned code;
        std::vector<uint32_t> functions;
        const char* message;
    } cases[] = {
        {"NODB", "QDERESULT", kRoadSelect, 12, {1, 2, 9}, ""},
        {"DREXWDB", "NOTABLE", kRoadSelect, 13, {1, 2, 3, 9}, ""},
        {"DREXWDB", "QDERESULT", "SELECT * FROM ELSEWHERE", 99, {1, 2, 3, 4, 9}, "no such table"},
        {"DB1", "T", "SELECT * FROM NOCURSOR", 99, {1, 2, 3, 4, 5, 6, 9}, "LUM40006E\ncannot open"},
        {"DB1", "T", "SELECT * FROM LONG", 99, {1, 2, 3, 4, 5, 9}, "cannot be read"},
    };
    for (const auto& c : cases) {
        CQDETBLServer reader;
        // Moves the mark behind the case before, so that the list compared below holds this open
        // alone.
        start_ += Functions().size();
        session_->ClearServerMessage();
        EXPECT_EQ(Open(reader, c.database, c.table, c.select), c.code) << c.select;
        EXPECT_EQ(Functions(), c.functions) << c.select;
        const std::string message = session_->GetServerMessage();
        if (*c.message == '\0') {
            EXPECT_EQ(message, "") << c.database << " " << c.table << ": the caller words a 4";
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.select << ": " << message;
        }
        // A refused open leaves the reader as if it had never been used: no table, no column
        // values and no local file.
        EXPECT_EQ(reader.IsTBLOpened(), 0);
        EXPECT_EQ(reader.GetValues(), nullptr);
        EXPECT_TRUE(TmpFiles().empty());
    }

    // A second open: 22, and the first table stays open in its transaction.
    CQDETBLServer reader;
    ASSERT_EQ(OpenRoad(reader), 0u);
    start_ += Functions().size();
    EXPECT_EQ(OpenRoad(reader), 22u);
    EXPECT_TRUE(Functions().empty()) << "nothing sent, no transaction ended";
    unsigned code = 99;
    EXPECT_NE(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(Column(reader, 0), "TOKYO");
}

// With a record count of -1 the reader can only go forward. SetTBLPtr refuses even position 0,
// since 0 is above -1, and WriteToMem succeeds without loading. ReadTBL still works because it
// goes by the records downloaded, not by the count.
TEST_F(TblServerTest, AnUncountedTableHasNoRecordCountButReads) {
    OpenSession(Table("t", "DB1").Set("state", "300").Column(22, 4).Set("values", "11").Set("values", "12").str());
    CQDETBLServer reader;
    ASSERT_EQ(Open(reader, "DB1", "T", "SELECT A FROM T"), 0u);
    EXPECT_EQ(reader.GetRecNumber(), -1);
    EXPECT_EQ(reader.SetTBLPtr(QDET_POS_ABSOLUTE, 0), 1u);
    EXPECT_EQ(reader.GetTBLPtr(), 0);
    EXPECT_EQ(reader.WriteToMem(0, 2), 0u);
    EXPECT_EQ(reader.GetNumMem(), 0) << "no window without a count";
    unsigned code = 99;
    ASSERT_NE(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(Column(reader, 0), "11");
    ASSERT_NE(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(Column(reader, 0), "12");
    EXPECT_EQ(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(code, 2u);
}

// The read request, code 7, is answered with an error. MergeFetch gives 99 and leaves the download
// open, so it is Fetch that closes the cursor and ends the transaction, and ReadTBL hands on the
// 99.
TEST_F(TblServerTest, AFailedServerReadEndsTheDownloadAndTheTransaction) {
    OpenSession(DbapRule("readfails", 7, 312, 16, "LUM40007E", "read failed").str() +
                Table("t", "DB1").Column(22, 4).Set("values", "1").str());
    CQDETBLServer reader;
    ASSERT_EQ(Open(reader, "DB1", "T", "SELECT A FROM T"), 0u);
    unsigned code = 0;
    EXPECT_EQ(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(code, 99u);
    EXPECT_EQ(Functions(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NE(std::string(session_->GetServerMessage()).find("read failed"), std::string::npos);
    // The failed read cleared fetching, so this call sends nothing, writes a trace record and
    // returns 2.
    EXPECT_EQ(reader.MergeFetch(), 2u) << "no longer downloading";
    const std::vector<std::string> traces = Traces();
    ASSERT_GE(traces.size(), 3u);
    // No 20013 record stands between these two, unlike at a normal end: the MergeEndFetch in Fetch
    // still had a download to close.
    EXPECT_EQ(traces[0], "20008 CQDETBLServer::Fetch line=457 fault. rc=99, m_read_num=0");
    EXPECT_EQ(traces[1], "20026 CQDETBLServer :: ReadTBLX line=52 fault.rc=99,i=0,iMax=0");
    EXPECT_EQ(traces[2].rfind("20009 CQDETBLServer::MergeFetch line=1038 fault.error_code=", 0), 0u) << traces[2];
}

// The download goes into a file that cannot be read at first. The first read still fetches and
// counts its record and fails only when it turns to the file, hence 27 with a read count of 1.
TEST_F(TblServerTest, AWriteOnlyFileIsReadAfterTheDownloadEnded) {
    OpenSession();
    CQDETBLServer reader;
    ASSERT_EQ(OpenRoad(reader, 1), 0u);
    unsigned code = 0;
    EXPECT_EQ(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(code, 27u) << "the file is not readable while downloading";
    EXPECT_EQ(reader.GetDownLoadNumber(), 1);
    // Fetch returns 2 after the third record; by then MergeEndFetch has opened the file again for
    // reading.
    while (reader.Fetch() == 0) {
    }
    EXPECT_EQ(reader.GetDownLoadNumber(), 3);
    ASSERT_EQ(reader.SetTBLPtr(QDET_POS_ABSOLUTE, 2), 0u);
    ASSERT_NE(reader.ReadTBL(&code), nullptr);
    EXPECT_EQ(Column(reader, 0), "NAGOYA");
    // No window was made before, so WriteToMem allocates one. The table has 3 records, which
    // limits the window to 3.
    EXPECT_EQ(reader.WriteToMem(0, 3), 0u);
    EXPECT_EQ(reader.GetNumMem(), 3);
}

// The name is taken from the counter plus one in 16 bits, with five digits: 41 gives 00042, and
// 65535 wraps round to 00000.
TEST_F(TblServerTest, CursorNamesCountAProcessWideSixteenBitCounter) {
    OpenSession();
    struct {
        uint16_t before;
        const char* name;
    } cases[] = {{0, "PUM00001"}, {41, "PUM00042"}, {65534, "PUM65535"}, {65535, "PUM00000"}};
    for (const auto& c : cases) {
        TblSetCursorCounter(c.before);
        CQDETBLServer reader;
        ASSERT_EQ(OpenRoad(reader), 0u);
        EXPECT_EQ(Access::CursorName(reader), c.name);
    }
}

// The cases build on each other: each starts where the one before left the position, and a refused
// move leaves it there. From 3, one further would be 4 and is refused; END with -3 goes back to 0;
// the last case has an origin that does not exist.
TEST_F(TblServerTest, ReadPositionMoves) {
    OpenSession();
    CQDETBLServer reader;
    ASSERT_EQ(OpenRoad(reader), 0u);
    struct {
        QDET_pos origin;
        long offset;
        unsigned result;
        long position;
    } cases[] = {
        {QDET_POS_CURRENT, -1, 1, 0}, {QDET_POS_END, 0, 0, 3},      {QDET_POS_CURRENT, 1, 1, 3},
        {QDET_POS_END, -3, 0, 0},     {QDET_POS_ABSOLUTE, 4, 1, 0}, {QDET_POS_CURRENT, 2, 0, 2},
        {static_cast<QDET_pos>(3), 0, 1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reader.SetTBLPtr(c.origin, c.offset), c.result) << c.origin << " " << c.offset;
        EXPECT_EQ(reader.GetTBLPtr(), c.position) << c.origin << " " << c.offset;
    }
    ASSERT_EQ(reader.SetTBLPtr(QDET_POS_END, 0), 0u);
    unsigned code = 99;
    // Nothing has been downloaded yet, so position 3 takes four calls of Fetch: three for the
    // records and one that meets the end.
    EXPECT_EQ(reader.ReadTBL(&code), nullptr) << "past the last record";
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(reader.GetDownLoadNumber(), 3) << "the whole table came down on the way";
    // The tests show 0, 1 and 2 accepted as query types, and the values on either side refused.
    EXPECT_FALSE(reader.SetQueryType(3));
    EXPECT_TRUE(reader.SetQueryType(1));
    EXPECT_FALSE(reader.SetQueryType(-1));
}

// Takes a table of 1000 records through placing, moving, growing and freeing the window. The int
// column holds the record number, so a record served from the wrong place shows at once.
TEST_F(TblServerTest, TheWindowIsCentredAndServesReadsWithoutTheFile) {
    OpenSession(WideTable(1000) + "batch = 250\n");
    CQDETBLServer reader;
    ASSERT_EQ(Open(reader, "DB1", "WIDE", "SELECT * FROM WIDE"), 0u);
    ASSERT_EQ(reader.GetRecNumber(), 1000);
    // 32768 bytes hold only 98 of these records, so the 100 asked for decide the size.
    EXPECT_EQ(reader.AllocMem(100), 0u);
    EXPECT_EQ(reader.WriteToMem(500, 10), 0u);
    // The ten records from 500 sit in the middle of 100: 500 + (10 - 100) / 2 = 455, which makes
    // 554 the last record held.
    EXPECT_EQ(reader.GetPosMem(), 455);
    EXPECT_EQ(reader.GetNumMem(), 100);
    EXPECT_EQ(reader.GetDownLoadNumber(), 555) << "downloaded up to the window's end";
    std::vector<uint32_t> reads;
    for (uint32_t f : Functions())
        reads.push_back(f);
    // The 555 records needed take batches up to 250, 500 and 750.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 7u), 3) << "one read request per batch of 250";

    // Taken after the window was loaded, so the reads in the loop must leave the number unchanged.
    const long fileReads = Access::FileReads(reader);
    ASSERT_EQ(reader.SetTBLPtr(QDET_POS_ABSOLUTE, 455), 0u);
    for (long i = 455; i < 555; ++i) {
        unsigned code = 99;
        ASSERT_NE(reader.ReadTBL(&code), nullptr) << i;
        long value = -1;
        ASSERT_EQ(reader.GetDataAsLong(0, &value), 1);
        ASSERT_EQ(value, i);
    }
    EXPECT_EQ(Access::FileReads(reader), fileReads) << "reads inside the window touch no file";

    // Moving down by half a window keeps the overlap and reads only the rest.
    EXPECT_EQ(reader.WriteToMem(600, 10), 0u);
    EXPECT_EQ(reader.GetPosMem(), 555);
    EXPECT_EQ(reader.WriteToMem(400, 10), 0u);
    EXPECT_EQ(reader.GetPosMem(), 355);
    // The first and the last record of the window and one between them; 355 + 99 is the last one
    // once more.
    for (long i : {355L, 454L, 400L, 355L + 99}) {
        ASSERT_EQ(reader.SetTBLPtr(QDET_POS_ABSOLUTE, i), 0u);
        unsigned code = 99;
        ASSERT_NE(reader.ReadTBL(&code), nullptr);
        long value = -1;
        reader.GetDataAsLong(0, &value);
        EXPECT_EQ(value, i);
        EXPECT_EQ(Column(reader, 1), "r" + std::to_string(i));
    }
    // The window before each case matters. A request for 10 and -5 means records 5 to 9 and is
    // held at 0; 990 and 50 are cut to ten records and the window to 900. A count of 300 makes the
    // window grow, after which 100 and 10 are already held and nothing moves. For 995 the centre
    // would give 848, but 300 records fit only from 700.
    struct {
        long first, count, windowFirst, windowCount;
    } cases[] = {
        {10, -5, 0, 100},    {990, 50, 900, 100}, {-20, 10, 0, 100}, {2000, 5, 900, 100},
        {0, 300, 0, 300},    {100, 10, 0, 300},   {995, 5, 700, 300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reader.WriteToMem(c.first, c.count), 0u) << c.first << " " << c.count;
        EXPECT_EQ(reader.GetPosMem(), c.windowFirst) << c.first << " " << c.count;
        EXPECT_EQ(reader.GetNumMem(), c.windowCount) << c.first << " " << c.count;
    }
    EXPECT_EQ(reader.FreeMem(), 0u);
    EXPECT_EQ(reader.GetNumMem(), 0);
    // Without a window the records asked for are all it loads.
    EXPECT_EQ(reader.WriteToMem(10, -5), 0u);
    EXPECT_EQ(reader.GetPosMem(), 5);
    EXPECT_EQ(reader.GetNumMem(), 5);
    // A reader that never opened a table gives 1.
    CQDETBLServer closed;
    EXPECT_EQ(closed.WriteToMem(0, 1), 1u);
}

// The reader must create its file itself and never take over one that exists. The second half
// checks which directory it uses and what happens when none can be used.
TEST_F(TblServerTest, TheLocalFileIsCreatedExclusivelyForItsOwner) {
    OpenSession();
    const std::string mine = dir_.Path("mine");
    std::filesystem::create_directories(mine);
    // A file and a link planted under the first names tried are passed over, never opened.
    { std::ofstream(mine + "/QDEplanted") << "planted"; }
    const std::string target = dir_.Path("target");
    { std::ofstream(target) << "target"; }
    // Opening through this link would write the records into target, so the test compares the
    // contents of target after the download.
    ASSERT_EQ(symlink(target.c_str(), (mine + "/QDElink").c_str()), 0);
    // Attempts 0 and 1 meet names that are taken and attempt 2 succeeds. The further names keep
    // the search going should the reader refuse QDEfresh.
    TblSetTempNameSource([](unsigned attempt) -> std::string {
        const char* names[] = {"QDEplanted", "QDElink", "QDEfresh"};
        return attempt < 3 ? names[attempt] : "QDEother" + std::to_string(attempt);
    });
    CQDETBLServer reader;
    reader.SetTempPath(LUMCString(mine.c_str()));
    ASSERT_EQ(OpenRoad(reader), 0u);
    EXPECT_EQ(Access::FilePath(reader), mine + "/QDEfresh");
    unsigned code = 99;
    // Runs the whole download, so that the records have been written before the planted file and
    // the link's target are compared.
    while (reader.ReadTBL(&code) != nullptr) {
    }
    EXPECT_EQ(ReadFile(mine + "/QDEplanted"), "planted");
    EXPECT_EQ(ReadFile(target), "target");
    reader.CloseTBL();
    EXPECT_FALSE(std::filesystem::exists(mine + "/QDEfresh"));
    // The cases below create their files under random names again.
    TblSetTempNameSource(nullptr);

    // An unusable reader directory falls back to TMPDIR; neither usable: 26, the cursor closed.
    struct {
        std::string readerDir, tmpDir;
        unsigned code;
        std::string where;
    } cases[] = {
        {dir_.Path("missing"), tmp_, 0, tmp_},
        {"", tmp_, 0, tmp_},
        {dir_.Path("missing"), dir_.Path("missing2"), 26, ""},
    };
    for (const auto& c : cases) {
        env_.Set("TMPDIR", c.tmpDir);
        CQDETBLServer other;
        other.SetTempPath(LUMCString(c.readerDir.c_str()));
        start_ += Functions().size();
        EXPECT_EQ(OpenRoad(other), c.code) << c.readerDir;
        if (c.code == 0) {
            EXPECT_EQ(std::filesystem::path(Access::FilePath(other)).parent_path(), c.where);
        } else {
            // The cursor was open, code 6, before the file could not be created, so this refusal
            // sends 8 as well as 9, unlike the refusals in OpenRefusals.
            EXPECT_EQ(Functions(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 8, 9}));
        }
        // The reader keeps the directory it was given, even when the file went to TMPDIR instead.
        LUMCString kept;
        other.GetTempPathA(&kept);
        EXPECT_EQ(std::string(static_cast<const char*>(kept)), c.readerDir);
    }
}

// Three readers hold one table. Closing two of them must send nothing and leave the file in place;
// the cursor, the transaction and the file depend on the last holder alone.
TEST_F(TblServerTest, ACopySharesTheTableUntilTheLastHolderCloses) {
    OpenSession();
    auto original = std::make_unique<CQDETBLServer>();
    ASSERT_EQ(OpenRoad(*original), 0u);
    unsigned code = 99;
    // This read moves the position to 1 before the copies are made, so the copy goes on with
    // OSAKA.
    ASSERT_NE(original->ReadTBL(&code), nullptr);
    CQDETBLServer copy(*original);
    CQDETBLServer assigned;
    assigned = copy;
    EXPECT_EQ(Access::UseCount(copy), 3);
    const std::string path = Access::FilePath(copy);
    start_ += Functions().size();
    original->CloseTBL();
    original.reset();
    assigned.CloseTBL();
    EXPECT_TRUE(Functions().empty()) << "the copy still holds the cursor";
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(copy.GetTBLPtr(), 1) << "each copy keeps its own read position";
    std::vector<std::string> regions;
    while (copy.ReadTBL(&code) != nullptr)
        regions.push_back(Column(copy, 0));
    EXPECT_EQ(regions, (std::vector<std::string>{"OSAKA", "NAGOYA"}));
    ASSERT_EQ(copy.SetTBLPtr(QDET_POS_ABSOLUTE, 0), 0u);
    ASSERT_NE(copy.ReadTBL(&code), nullptr);
    EXPECT_EQ(Column(copy, 0), "TOKYO");
    // No 7 appears: the request behind the first read, before the mark was moved, had brought the
    // remaining records already.
    EXPECT_EQ(Functions(), (std::vector<uint32_t>{8, 9})) << "the end of the download";
    copy.CloseTBL();
    EXPECT_FALSE(std::filesystem::exists(path)) << "removed when the last holder closed";

    // Closed by the last holder before the download ended: the cursor and the transaction end then.
    CQDETBLServer first;
    ASSERT_EQ(OpenRoad(first), 0u);
    start_ += Functions().size();
    {
        CQDETBLServer second(first);
        // No record was read, so the download is still open when first lets go. The 8 and 9 can
        // only come from second at the end of the block.
        first.CloseTBL();
        EXPECT_TRUE(Functions().empty());
    }
    EXPECT_EQ(Functions(), (std::vector<uint32_t>{8, 9})) << "the copy's destructor closed it";
    EXPECT_TRUE(TmpFiles().empty());
}

// The same select is read with query type 2 and with 0. Type 2 opens with the requests 10 and 11
// in place of 5 and 6, and only then is the wide space of three bytes at the end of the text, E3
// 80 80 in UTF-8, cut off as padding.
TEST_F(TblServerTest, AUtf8ResultOfAPlainSelectIsAskedAndTrimmedAsUtf8) {
    OpenSession(Table("u", "DB1")
                    .Column(82, 8)
                    .Set("values", "hex:41 42 E3 80 80")
                    .str());
    ASSERT_TRUE(session_->SetRawDataCharSet(505));
    for (int queryType : {2, 0}) {
        CQDETBLServer reader;
        ASSERT_TRUE(reader.SetQueryType(queryType));
        start_ += Functions().size();
        ASSERT_EQ(Open(reader, "DB1", "U", "SELECT * FROM U"), 0u);
        const std::vector<uint32_t> extended{1, 2, 3, 4, 10, 11}, plain{1, 2, 3, 4, 5, 6};
        EXPECT_EQ(Functions(), queryType == 2 ? extended : plain);
        unsigned code = 99;
        ASSERT_NE(reader.ReadTBL(&code), nullptr);
        EXPECT_EQ(Column(reader, 0), queryType == 2 ? "AB" : "AB\xE3\x80\x80") << queryType;
    }
}

} // namespace
} // namespace lumd::testing
