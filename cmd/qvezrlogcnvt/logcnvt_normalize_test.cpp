/*
 * Runs the normalizer against real folders and checks the files it leaves. The fixture tests push
 * records through Put, which only hands a record to the writer, and Finish, which writes what is
 * pending and gives the files their final names, then compare names, bytes, rights and messages.
 * The output state and the paths are shared by the whole process, so the fixture clears them
 * around each test. The later tests need no folders: they check host names, the two ways of
 * writing a CSV line, and the spare buffers that pass from one record's values to the next. Those
 * spares are shared too, so the tests that depend on them empty them first.
 */
#include "logcnvt_normalize.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "al_path.h"
#include "ar_alloc.h"
#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "logcnvt_csvline.h"
#include "logcnvt_items.h"
#include "logcnvt_paths.h"
#include "logcnvt_readlog.h"
#include "logcnvt_report.h"
#include "logcnvt_setparam.h"
#include "logcnvt_test_support.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "user_account.h"

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using qv::testing::ReadFile;

constexpr gid_t kAdminGid = 4242; // the administrators group of the stand-in machine

// A record's item values as the run hands them over.
struct Values {
    // A slot left null means the record has no such item. WriteNormalizeBuffer takes the values
    // over and clears the slots, so the destructor frees only what was not handed on.
    char* v[ITEM_SLOTS] = {};
    char* converted[ITEM_SLOTS] = {};
    explicit Values(const std::map<int, std::string>& items) {
        for (const auto& [slot, text] : items) {
            // The values must come from AR_opmalloc because the code under test releases them
            // itself. The extra byte copies the terminator.
            v[slot] = static_cast<char*>(AR_opmalloc(text.size() + 1));
            std::memcpy(v[slot], text.c_str(), text.size() + 1);
        }
    }
    ~Values() {
        FreeTextArea(v);
        FreeTextArea(converted);
    }
};

// The smallest useful record: slot 8 carries the server or host, slot 18 the record text and slot
// 19 the log ID. Slots not listed stay null and are written as "_".
std::map<int, std::string> Builtin(std::string record, std::string server = "srv1") {
    return {{1, "2008/01/01 10:00:03"}, {2, "01/01"},           {3, "10:00:03"},         {4, "10"},
            {5, "\xE7\x81\xAB"},        {8, std::move(server)}, {18, std::move(record)}, {19, "app"}};
}

// On a slot present in both maps the text from more wins. The base map comes in by value, so the
// caller's copy is unchanged.
std::map<int, std::string> With(std::map<int, std::string> items, const std::map<int, std::string>& more) {
    for (const auto& [slot, text] : more)
        items[slot] = text;
    return items;
}

// Returns a set, so that comparisons do not depend on the order in which the folder is read.
// Subfolders are listed by name but not entered.
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Holds one raw log's worth of state. entry_ and info_ point into the character arrays below, so a
// test changes the server, log ID or date by writing into the array, without building entry_
// again.
class NormalizeTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setdb(ezr_msgdb);
        AR_setlabel("AP:qvezrlogcnvt");
        LogcnvtSetTestMode(1);
        // The group a finished file receives is read from this registry value; the golden file
        // test compares the file's group with the same number.
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kSecurityKey,
                                        platform::kAdministratorsGroupValue,
                                        platform::RegValue::Sz(std::to_string(kAdminGid))),
                  0);
        LOGCNVTPATHS* paths = LogcnvtPaths();
        *paths = LOGCNVTPATHS{};
        fs::create_directories(tmp_.Path("tmp"));
        fs::create_directories(tmp_.Path("out"));
        std::snprintf(paths->tmpdir, CMD_PATH_SIZE, "%s", tmp_.Path("tmp").c_str());
        std::snprintf(paths->outdir, CMD_PATH_SIZE, "%s", tmp_.Path("out").c_str());
        std::snprintf(paths->logpath, CMD_PATH_SIZE, "%s", "/raw/srv1_app_U_20080101.log");
        // The reset empties the buffers and the host cache but keeps the last output and last-line
        // position. The assignment after it clears those too, or a path from an earlier test could
        // make the writer continue an old file.
        ResetNormalizeOutput();
        *NormalizeOutput() = NORMALIZEOUT{};
        info_.codetype = READLOG_CODE_NONE;
        info_.cmdline = cmdline_;
        // The code letter is upper case here, while the expected file names show it in lower case.
        entry_ = {filename_, server_, logid_, letter_, READLOG_CODE_UTF8, date_, 0, 0};
    }
    void TearDown() override {
        // Release is 0 and the value arrays are null, since each Values object cleans up its own.
        // A test may already have called TermFunction, so it has to work a second time.
        TermFunction(0, &info_, &options_, nullptr, nullptr, nullptr);
        opljcode_close(&info_.jcode);
        *LogcnvtPaths() = LOGCNVTPATHS{};
    }
    // values lives until the call has returned; its destructor then finds cleared slots, or frees
    // what a failed call left behind.
    int Put(const std::map<int, std::string>& items, const FILTERINFO* filter = nullptr) {
        Values values(items);
        return WriteNormalizeBuffer(&info_, &options_, &entry_, filter, values.v, values.converted);
    }
    // The arguments 0 and 1 mean: do not start a next number, but give the files their final
    // names.
    int Finish() { return WriteNormalizeFile(&info_, &options_, &entry_, 0, 1); }
    std::string Out(const std::string& name) const { return tmp_.Path("out/" + name); }
    std::string Tmp() const { return tmp_.Path("tmp"); }
    // The default content is a marker: a test that still reads "keep" afterwards knows the file
    // was neither replaced nor extended.
    void Touch(const std::string& name, const std::string& content = "keep") const {
        std::ofstream(Out(name), std::ios::binary) << content;
    }

    qv::testing::TempDir tmp_;
    char cmdline_[32] = "qvezrlogcnvt -B 20080101";
    char filename_[32] = "srv1_app_U_20080101.log";
    char server_[8] = "srv1";
    char logid_[8] = "app";
    char letter_[2] = "U";
    // Exactly eight digits and the terminator; a replacement date must have the same length.
    char date_[9] = "20080101";
    CMDINFO info_{};
    OPTINFO options_{};
    LOGFILEINFO entry_{};
};

TEST_F(NormalizeTest, CsvLinesEqualTheGoldenFile) {
    // Covers a quote inside an item, at its start and at its end, plus a semicolon, which must
    // pass through unchanged.
    ASSERT_EQ(Put(With(Builtin("login user=\"bob\" from pc,1"), {{9, "a;b"}, {20, "bob"}, {21, "say \"hi\""}})), 0);
    ASSERT_EQ(Put(Builtin("no filter matches this")), 0);
    ASSERT_EQ(Put(With(Builtin("first\nsecond"), {{9, "a\r\nb"}})), 0); // one line, line ends as blanks
    // With final 0 the lines reach the disk but the file keeps its temporary name, which is the
    // only moment its mode can be looked at.
    ASSERT_EQ(WriteNormalizeFile(&info_, &options_, &entry_, 0, 0), 0);
    // The name is built from server, log ID, letter and date in lower case, then a three-digit
    // number: srv1, app, U, 20080101 and 1 give srv1_app_u_20080101001.
    const std::string tmp = Tmp() + "/srv1_app_u_20080101001.csv.tmp";
    struct stat st;
    ASSERT_EQ(stat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // never readable by others while written
    ASSERT_EQ(Finish(), 0);

    const std::string golden = ReadFile(LOGCNVT_TESTDATA "/srv1_app_u_20080101001.csv");
    const std::string final_path = Out("srv1_app_u_20080101001.csv");
    // Needed for the position check below as well: on an empty text rfind gives npos, and npos + 2
    // wraps round to 1.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadFile(final_path), golden);
    EXPECT_TRUE(Names(Tmp()).empty());
    ASSERT_EQ(stat(final_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, kAdminGid);
    EXPECT_STREQ(NormalizeOutput()->lastoutput, final_path.c_str());
    // Each line opens with a quote, so the last line end followed by a quote is the one before the
    // final line; the file's closing line end has none after it. Adding 2 steps over CR and LF to
    // the line's first byte.
    EXPECT_EQ(NormalizeOutput()->lastline, static_cast<int64_t>(golden.rfind("\r\n\"") + 2));
}

// Checks the number search alone on small folders, then once more through the writer.
TEST_F(NormalizeTest, SerialNumberIsTheFirstFreeOne) {
    // With 1, 2 and 4 present the answer is 3, not 5: gaps are filled. The base matches in either
    // case, but the suffix must be exactly .csv in lower case, with exactly three digits between
    // them and a number above 0.
    struct Case {
        const char* name;
        std::vector<std::string> present;
        int want;
    } cases[] = {
        {"none", {}, 1},
        {"gap at 3", {"b001.csv", "b002.csv", "b004.csv"}, 3},
        {"base in other case counts", {"B001.csv"}, 2},
        {"names that do not count",
         {"b001.CSV", "b000.csv", "b00x.csv", "b0001.csv", "xb001.csv", "b001.csv.tmp", "b001.txt"},
         1},
    };
    for (const Case& c : cases) {
        qv::testing::TempDir dir;
        for (const std::string& name : c.present)
            std::ofstream(dir.Path(name)) << "x";
        EXPECT_EQ(GetSerialNumber(&info_, dir.path().c_str(), "b"), c.want) << c.name;
    }
    testing::internal::CaptureStderr();
    // An unreadable folder must not look like an empty one, which would give number 1 and could
    // hit an existing file.
    EXPECT_EQ(GetSerialNumber(&info_, tmp_.Path("missing").c_str(), "b"), OUT_SERIAL_FAILED);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to read the temporary file"), std::string::npos);

    // The same gap as in the table, now found by the writer when it names its output.
    Touch("srv1_app_u_20080101001.csv");
    Touch("srv1_app_u_20080101002.csv");
    Touch("srv1_app_u_20080101004.csv");
    ASSERT_EQ(Put(Builtin("r")), 0);
    ASSERT_EQ(Finish(), 0);
    EXPECT_NE(ReadFile(Out("srv1_app_u_20080101003.csv")).find("\"r\""), std::string::npos);
}

// Three digits end at 999. With every number taken the run has to fail rather than reuse one.
TEST_F(NormalizeTest, OutOfSequenceNumbers) {
    for (int n = 1; n <= 999; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "srv1_app_u_20080101%03d.csv", n);
        Touch(name);
    }
    // Put still succeeds because it only buffers the line; the number is looked for when the file
    // is written, so the failure shows in Finish.
    ASSERT_EQ(Put(Builtin("r")), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Finish(), 255);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Out of sequence numbers"), std::string::npos);
    EXPECT_TRUE(Names(Tmp()).empty());
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101999.csv")), "keep");
}

TEST_F(NormalizeTest, FullFileMovesToTheNextFreeNumber) {
    Touch("srv1_app_u_20080101002.csv");
    ASSERT_EQ(Put(Builtin("first")), 0);
    // Just below the size limit (a stand-in for a file of 2 GiB): the next line no longer fits.
    NormalizeOutput()->csvsize = NORMALIZE_FILE_LIMIT - 100; // less than two lines
    // The pending line and this one no longer fit below the limit, so "first" is closed in number
    // 1 and "second" starts a new file. Number 2 is taken by the file made above, which leaves 3.
    ASSERT_EQ(Put(Builtin("second")), 0);
    ASSERT_EQ(Finish(), 0);
    EXPECT_NE(ReadFile(Out("srv1_app_u_20080101001.csv")).find("\"first\""), std::string::npos);
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101002.csv")), "keep"); // never replaced
    std::string third = ReadFile(Out("srv1_app_u_20080101003.csv"));
    EXPECT_NE(third.find("\"second\""), std::string::npos);
    // The line that filled the old file must not be carried over into the new one.
    EXPECT_EQ(third.find("\"first\""), std::string::npos);
    EXPECT_STREQ(NormalizeOutput()->lastoutput, Out("srv1_app_u_20080101003.csv").c_str());
}

TEST_F(NormalizeTest, LaterRawLogOfTheDayWritesOnIntoTheSameFile) {
    ASSERT_EQ(Put(Builtin("part one")), 0);
    ASSERT_EQ(Finish(), 0);
    const std::string first = ReadFile(Out("srv1_app_u_20080101001.csv"));
    // Only the size is zeroed. lastoutput still names the finished file, and that is what makes
    // the next write continue it instead of taking number 2.
    NormalizeOutput()->csvsize = 0; // as the run does before each raw log
    ASSERT_EQ(Put(Builtin("part two")), 0);
    ASSERT_EQ(Finish(), 0);
    std::string both = ReadFile(Out("srv1_app_u_20080101001.csv"));
    // The earlier content has to survive byte for byte as the start of the file, and the new line
    // is searched for only behind it.
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_NE(both.find("\"part two\"", first.size()), std::string::npos);
    // The position counts from the start of the file, not from what this raw log added. The second
    // line therefore begins where the first file ended.
    EXPECT_EQ(NormalizeOutput()->lastline, static_cast<int64_t>(first.size()));
    EXPECT_EQ(Names(tmp_.Path("out")).size(), 1u);

    // Cutting the last line leaves the file ending with the previous line end.
    ASSERT_EQ(DeleteNormalizeLastline(&info_, Out("srv1_app_u_20080101001.csv").c_str(), NormalizeOutput()->lastline),
              0);
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101001.csv")), first);
    testing::internal::CaptureStderr();
    // The file now holds a single line, far shorter than 100000 bytes, so this position lies
    // beyond its end and must be refused.
    EXPECT_EQ(DeleteNormalizeLastline(&info_, Out("srv1_app_u_20080101001.csv").c_str(), 100000), 255);
    EXPECT_EQ(DeleteNormalizeLastline(&info_, Out("missing.csv").c_str(), 0), 255);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write the normalization log file"),
              std::string::npos);
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101001.csv")), first); // a position past the end pads nothing
}

// Each host gets its own file and its own number search, and a host name with path characters must
// not lead out of the output folder.
TEST_F(NormalizeTest, ZmvHostsGetFilesOfTheirOwnInsideTheOutputFolder) {
    std::snprintf(logid_, sizeof logid_, "ZMV");
    std::snprintf(server_, sizeof server_, "srv3");
    entry_.zmv = 1;
    // Takes number 1 for hostB only, in the lower-case spelling used for file names. hostB must
    // then get 2 while the other hosts still start at 1.
    Touch("srv3+hostb_zmv_u_20080101001.csv");
    // hostA comes first and last with others between, so its two records must be brought together
    // from the cache. The slash in the third name would climb a folder if used as it stands.
    for (const char* host : {"srv3+hostA", "srv3+hostB", "srv3+../x", "srv3+hostA"})
        ASSERT_EQ(Put(Builtin(std::string("rec ") + host, host)), 0);
    ASSERT_EQ(Finish(), 0);
    EXPECT_EQ(Names(tmp_.Path("out")),
              (std::set<std::string>{"srv3+hosta_zmv_u_20080101001.csv", "srv3+hostb_zmv_u_20080101001.csv",
                                     "srv3+hostb_zmv_u_20080101002.csv", "srv3+..-x_zmv_u_20080101001.csv"}));
    // Looks one level up: a file written through ".." would appear beside out and tmp.
    EXPECT_EQ(Names(tmp_.path()), (std::set<std::string>{"out", "tmp"}));
    EXPECT_TRUE(Names(Tmp()).empty());
    std::string a = ReadFile(Out("srv3+hosta_zmv_u_20080101001.csv"));
    EXPECT_NE(a.find("rec srv3+hostA\""), a.rfind("rec srv3+hostA\"")); // both of its records
    // Only the file name is changed; the item inside the line keeps the host as it was recorded.
    EXPECT_NE(ReadFile(Out("srv3+..-x_zmv_u_20080101001.csv")).find("\"srv3+../x\""), std::string::npos);
    EXPECT_EQ(ReadFile(Out("srv3+hostb_zmv_u_20080101001.csv")), "keep");
}

// A test run starts at number 1 each time and writes a Shift-JIS text beside the CSV, with the
// record, the matching pattern and the normalized line.
TEST_F(NormalizeTest, TestRunWritesNumberOneWithItsText) {
    qv::testing::TempDir install;
    qv::testing::LoadSjisConverter(install, &info_);
    // A failed ASSERT inside the helper returns only from the helper, so the test has to stop
    // itself here.
    if (HasFatalFailure())
        return;
    options_.pflag = 1;
    // The labels at the start of the text's lines are expected in Shift-JIS, so they are converted
    // before the first record is put.
    ASSERT_EQ(ConvertNormalizeLabels(&info_), 0);
    // Old results are removed upwards from 1 until a number is missing: 001 and 002 go, 003 does
    // not exist, so 004 stays. The old text of number 1 is replaced.
    for (const char* old : {"srv1_app_u_20080101001.csv", "srv1_app_u_20080101002.csv", "srv1_app_u_20080101004.csv",
                            "srv1_app_u_20080101001.txt"})
        Touch(old, "old");
    FILTERINFO filter;
    filter.pattern = "login";
    filter.line = 7;
    // In Shift-JIS this character is 0x95 0x5c, and the second byte equals an ASCII backslash.
    // Code that treated the text byte by byte as ASCII would damage it.
    ASSERT_EQ(Put(With(Builtin("login \xE8\xA1\xA8"), {{20, "\xE8\xA1\xA8"}}), &filter), 0); // 表
    ASSERT_EQ(Put(Builtin("other")), 0);
    ASSERT_EQ(Finish(), 0);
    EXPECT_EQ(Names(tmp_.Path("out")),
              (std::set<std::string>{"srv1_app_u_20080101001.csv", "srv1_app_u_20080101001.txt",
                                     "srv1_app_u_20080101004.csv"}));
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101004.csv")), "old"); // beyond the first missing number
    // The expected line has 59 items: these 8, nine empty ones up to 17, the record, the log ID,
    // item 20, and 39 empty ones from 21 to 59.
    std::string items = "\"2008/01/01 10:00:03\",\"01/01\",\"10:00:03\",\"10\",\"\x89\xce\",\"_\",\"_\",\"srv1\"";
    for (int i = 9; i <= 17; ++i)
        items += ",\"_\"";
    std::string tail = ",\"app\"";
    std::string rest;
    for (int i = 21; i <= 59; ++i)
        rest += ",\"_\"";
    // The literals are joined with + where a digit follows an escape: a hex escape takes in every
    // hex digit after it, so \x46 directly followed by 7 would be read as one number.
    const std::string first = std::string("\x8A\xC4\x8D\xB8\x83\x8D\x83\x4F\x81\x46") + "login \x95\x5c\r\n" +
                              "\x88\xEA\x92\x76\x83\x70\x83\x5E\x81\x5B\x83\x93\x81\x46" + "7" +
                              "\x8D\x73\x96\xDA\x81\x46" + "login\r\n" +
                              "\x90\xB3\x8B\x4B\x89\xBB\x83\x8D\x83\x4F\x81\x46" + items + ",\"login \x95\x5c\"" +
                              tail + ",\"\x95\x5c\"" + rest + "\r\n\r\n";
    // This record was put without a filter, so a fixed text stands where the first one shows line
    // number and pattern.
    const std::string second = std::string("\x8A\xC4\x8D\xB8\x83\x8D\x83\x4F\x81\x46") + "other\r\n" +
                               "\x88\xEA\x92\x76\x83\x70\x83\x5E\x81\x5B\x83\x93\x81\x46" + "\x82\xC8\x82\xB5\r\n" +
                               "\x90\xB3\x8B\x4B\x89\xBB\x83\x8D\x83\x4F\x81\x46" + items + ",\"other\"" + tail +
                               ",\"_\"" + rest + "\r\n\r\n";
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101001.txt")), first + second);
    std::string csv = ReadFile(Out("srv1_app_u_20080101001.csv"));
    EXPECT_NE(csv.find("\"login \xE8\xA1\xA8\""), std::string::npos); // the CSV stays UTF-8
    struct stat st;
    ASSERT_EQ(stat(Out("srv1_app_u_20080101001.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(NormalizeTest, FailuresLeaveNoTemporaryFileAndTheFinalFileAsItWas) {
    ASSERT_EQ(Put(Builtin("done before")), 0);
    ASSERT_EQ(Finish(), 0);
    const std::string before = ReadFile(Out("srv1_app_u_20080101001.csv"));
    // The next raw log of the day writes a batch into the copied-back file, then the run fails.
    ASSERT_EQ(Put(Builtin("batch")), 0);
    // Copies the finished file back and appends the batch, but leaves it under the temporary name,
    // as when a run stops between two batches.
    ASSERT_EQ(WriteNormalizeFile(&info_, &options_, &entry_, 0, 0), 0);
    EXPECT_FALSE(Names(Tmp()).empty());
    // Plays the end of a failed run: nothing was finished, so the temporary file goes and the
    // batch with it.
    TermFunction(0, &info_, &options_, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Names(Tmp()).empty());
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101001.csv")), before);

    // A write that fails removes its temporary file at once.
    ResetNormalizeOutput();
    // entry_ points at this array, so the next record belongs to a new date and thus to a new file
    // name.
    std::snprintf(date_, sizeof date_, "20080102");
    // Writes to /dev/full fail with "no space left". A link to it under the name the writer will
    // use makes the write fail without filling a disk.
    fs::create_symlink("/dev/full", Tmp() + "/srv1_app_u_20080102001.csv.tmp");
    ASSERT_EQ(Put(Builtin("lost")), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Finish(), 255);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write the temporary file. File=" + Tmp()),
              std::string::npos);
    // The link itself must be gone too, since it stood in the place of the temporary file.
    EXPECT_TRUE(Names(Tmp()).empty());
    EXPECT_FALSE(fs::exists(Out("srv1_app_u_20080102001.csv")));
}

// Slash, backslash, colon, underscore and control bytes each become one "-", so the length stays
// the same. The underscore also separates the parts of an output name; dots and plus signs stay.
TEST(MakeSafeHostName, FileNameBytes) {
    struct {
        const char* host;
        const char* want;
    } cases[] = {{"srv+pc01.example", "srv+pc01.example"},
                 {"srv+../x", "srv+..-x"},
                 {"srv+a\\b:c_d", "srv+a-b-c-d"},
                 {"srv+\x01\t", "srv+--"}};
    for (const auto& c : cases) {
        char out[64];
        MakeSafeHostName(c.host, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.host;
    }
}

// The line of `values` written apart from its measure (GetWriteLength, then AddNormalizeLog); the
// line measured once (MeasureCsvLine, then PutCsvLine, whose measure `line` keeps) must be the same
// bytes.
std::string LineBothWays(char** values, CSVLINE* line, const std::string& label) {
    size_t csv_length = 0;
    GetWriteLength(nullptr, values, values, nullptr, &csv_length);
    // The buffer has exactly the measured size, with no room to spare, so both functions must
    // agree on the length to the byte.
    std::string apart(csv_length, '\0');
    size_t written = 0;
    AddNormalizeLog(nullptr, values, values, nullptr, apart.data(), nullptr, &written);
    EXPECT_EQ(written, csv_length) << label;
    // The values must stay unchanged between this call and PutCsvLine, which relies on what line
    // noted about them.
    const size_t measured = MeasureCsvLine(values, line);
    EXPECT_EQ(measured, csv_length) << label;
    std::string once(measured, '\0');
    EXPECT_EQ(PutCsvLine(once.data(), values, line), measured) << label;
    EXPECT_EQ(once, apart) << label;
    return apart;
}

TEST(CsvLine, QuotesInsideItemsAreDoubledAndTheLengthAgrees) {
    // The first or the last item carries the case; the others have no value ("_"); a NULL slot
    // writes "_" too. Both ways of writing a line: measured and written apart, and measured once.
    const struct {
        // Each quote is doubled and a pair is put around the item, so two quotes alone become six.
        // An empty text gives an empty pair and so differs from a null slot, which gives "_".
        const char* value;
        const char* item; // as written
    } cases[] = {
        {"", "\"\""}, {"a\"b", "\"a\"\"b\""}, {"\"\"", "\"\"\"\"\"\""}, {"x\"", "\"x\"\"\""}, {nullptr, "\"_\""}};
    // The ends of the line are tried because they differ from the middle: no comma comes before
    // the first item, and the line end follows the last.
    for (const int slot : {ITEM_FIRST, ITEM_LAST}) {
        for (const auto& c : cases) {
            char* values[ITEM_SLOTS] = {};
            for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i)
                values[i] = ITEM_NO_VALUE;
            values[slot] = const_cast<char*>(c.value);
            std::string want;
            for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i)
                want += std::string(i > ITEM_FIRST ? "," : "") + (i == slot ? c.item : "\"_\"");
            want += "\r\n";
            const std::string label = std::string(c.item) + " in item " + std::to_string(slot);
            CSVLINE line;
            EXPECT_EQ(LineBothWays(values, &line, label), want) << label;
        }
    }
}

// A heap text of `text`, as a record's value.
char* HeapText(const std::string& text) {
    // The block must come from AR_opmalloc, since recycling may keep it as a spare or free it, and
    // the tests free it with AR_opfree.
    char* out = static_cast<char*>(AR_opmalloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

TEST(CsvLine, AMeasuredLineWithSeveralValuesIsWrittenAsTheUnmeasuredOne) {
    // Values next to each other, apart, at both ends, in every item and in none; a quote in some;
    // the measured line visits only the items with a value and must still write every item.
    const std::vector<std::vector<int>> patterns = {
        {}, {1, 2, 3}, {1, ITEM_LAST}, {ITEM_RECORD, ITEM_LOGID, 20, 58, ITEM_LAST}, {30}, {2, 4, 6, 57}};
    std::vector<int> every;
    for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i)
        every.push_back(i);
    std::vector<std::vector<int>> all = patterns;
    all.push_back(every);
    // A spare left by an earlier test would occupy its slot, the value recycled here would then be
    // freed, and the pointer comparison below would fail.
    FreeValueSpares();
    for (const auto& filled : all) {
        char* values[ITEM_SLOTS] = {};
        for (int i : filled)
            values[i] = HeapText(i % 3 == 0 ? "q\"" + std::to_string(i) : "v" + std::to_string(i));
        values[0] = HeapText("temporary"); // slot 0 is no item of the line
        // The short patterns leave slot 10 free for the marker. The pattern with every item has a
        // heap text there, which would be lost if it were overwritten.
        if (filled.size() < 6)
            values[10] = ITEM_NO_VALUE;
        std::string label;
        for (int i : filled)
            label += std::to_string(i) + " ";

        CSVLINE line;
        LineBothWays(values, &line, label);

        // Every slot is emptied, and each value's buffer is its slot's spare (or freed).
        std::vector<char*> kept(values, values + ITEM_SLOTS);
        RecycleMeasuredLine(values, &line);
        for (int i = 0; i < ITEM_SLOTS; ++i)
            EXPECT_EQ(values[i], nullptr) << label << "slot " << i;
        for (int i : filled) {
            // The shortest text here, such as v1, takes 3 bytes with its terminator, so a request
            // for 2 always fits the spare. Taking it also empties the slot for the next pattern.
            char* again = TakeValueText(i, 2);
            EXPECT_EQ(again, kept[static_cast<size_t>(i)]) << label << "slot " << i;
            AR_opfree(again);
        }
        char* temporary = TakeValueText(0, 2);
        EXPECT_EQ(temporary, kept[0]) << label;
        AR_opfree(temporary);
    }
    FreeValueSpares();
}

// Follows one buffer from a recycled value to the next taker, then covers a slot already occupied,
// a request that is too large and a slot number outside the table.
TEST(ValueSpares, ASlotKeepsOneBufferForItsNextValue) {
    FreeValueSpares();
    char* values[ITEM_SLOTS] = {};
    char* kept = values[3] = HeapText("abc");
    // The marker is a shared constant, not a heap text; recycling must clear the slot without
    // keeping or freeing it.
    values[4] = ITEM_NO_VALUE;
    RecycleTextArea(values);
    for (char* v : values)
        EXPECT_EQ(v, nullptr);
    // Three letters and the terminator need 4 bytes, exactly what the block holds.
    EXPECT_EQ(TakeValueText(3, 4), kept); // fits: the same buffer
    char* fresh = TakeValueText(3, 4);    // the spare is handed out once
    EXPECT_NE(fresh, kept);
    AR_opfree(fresh);
    AR_opfree(kept);

    // A slot with a spare frees the next recycled value; a longer value grows the spare.
    char* first[ITEM_SLOTS] = {};
    char* second[ITEM_SLOTS] = {};
    first[7] = HeapText("x");
    second[7] = HeapText("y");
    RecycleTextArea(first);
    RecycleTextArea(second); // freed: the leak check sees one that is not
    // The spare has room for 2 bytes only, so it must be enlarged or replaced before it is handed
    // out.
    char* grown = TakeValueText(7, 5000);
    ASSERT_NE(grown, nullptr);
    std::memset(grown, 'g', 5000); // the whole room is writable
    AR_opfree(grown);
    // The first numbers outside 0 to ITEM_SLOTS - 1 on either side, which must not be used as an
    // index.
    for (int slot : {-1, ITEM_SLOTS}) { // no slot: a plain block
        char* plain = TakeValueText(slot, 8);
        ASSERT_NE(plain, nullptr);
        AR_opfree(plain);
    }
    FreeValueSpares();
}

TEST(ValueSpares, ASpareWithAnOldValueGivesOnlyTheNewText) {
    // The spares hold the longer texts of an earlier record; the values written into them must
    // not show any of it.
    FreeValueSpares();
    char* old[ITEM_SLOTS] = {};
    // Much longer than the 12 characters written into this slot next, so a missing terminator or a
    // wrong length would show as trailing R's.
    old[ITEM_RECORD] = HeapText(std::string(300, 'R'));
    old[20] = HeapText("XXXXXXXXXXXXXXXXXXXX");
    RecycleTextArea(old);

    OPLJCODE copy{};
    LOGFILEINFO entry{};
    entry.code = READLOG_CODE_NONE;
    // The line end is not part of the record item and has to be cut off.
    std::string raw = "short record\r\n";
    char* record = MakeRecordItem(&copy, &entry, raw.data(), raw.size(), nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record, "short record");
    AR_opfree(record);

    char* value = nullptr;
    size_t size = 0;
    ASSERT_EQ(AllocWriteBuffer(nullptr, &size, 4, 20, "abc", &value), 0);
    EXPECT_STREQ(value, "abc");
    // value and size carry over from the first call: the buffer has to grow from 4 bytes to 7 for
    // "abc;de" and its terminator. The pointer may change, so only the last one is freed.
    ASSERT_EQ(AllocWriteBuffer(nullptr, &size, 3, 21, "de", &value), 0); // a multi-valued item: appended after ';'
    EXPECT_STREQ(value, "abc;de");
    AR_opfree(value);
    FreeValueSpares();
}

} // namespace
