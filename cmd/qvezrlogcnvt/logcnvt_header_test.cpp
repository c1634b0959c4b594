/*
 * Runs the header step against real temporary folders and compares the bytes of "csv.head" and the
 * text on standard error with fixed expectations. Each test links a chain of items with Chain,
 * then calls PutCsvHeader, or MakeCsvHeaderLine where the line itself matters. The fixture holds
 * the chain and the conversion context and releases both after each test. Only the Shift_JIS test
 * loads a converter; the others run with no code type, on plain ASCII names.
 */
#include "logcnvt_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "al_path.h"
#include "ar_alloc.h"
#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "library_path.h"
#include "logcnvt_readlog.h"
#include "logcnvt_report.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;

// Shift_JIS and UTF-8 of the name of item 2.
const std::string kSjisName = "\x97\x98\x97\x70\x8e\xd2"; // 利用者
const std::string kUtf8Name = "\xe5\x88\xa9\xe7\x94\xa8\xe8\x80\x85";

class CsvHeaderTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setcat("qvezr");
        // The label set here opens the message text that the 1046 test compares whole, and
        // cmdline_ ends it.
        AR_setlabel("AP:qvezrlogcnvt");
        AR_setdb(ezr_msgdb);
        LogcnvtSetTestMode(1);
        info_.cmdline = cmdline_;
        info_.codetype = READLOG_CODE_NONE;
    }
    void TearDown() override {
        free_savevariable(&vars_);
        opljcode_close(&info_.jcode);
    }
    // The Shift_JIS converter of an installation under install_.
    void LoadConverter() {
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ FullPathName",
                                        platform::RegValue::Sz(install_.path())),
                  0);
        fs::create_directories(install_.Path("iconv"));
        fs::copy_file(std::string(QV_OUTSIDE_LIB_DIR) + "/libb2wricnv.so", install_.Path("iconv/libb2wricnv.so"));
        opljcode_open(&info_.jcode);
        ASSERT_NE(info_.jcode.library, nullptr);
        // Switched last, once the library is known to be loaded; a failed assertion above leaves
        // the code type at none.
        info_.codetype = READLOG_CODE_SJIS;
    }
    // A chain of the items in this order, named "Item <n>" except where names gives a name.
    void Chain(const std::vector<uint32_t>& order, const std::map<uint32_t, std::string>& names = {}) {
        // Lets a test build several chains in turn, as the loop over the bad orders does.
        free_savevariable(&vars_);
        SAVEVAR** tail = &vars_;
        for (uint32_t item : order) {
            *tail = static_cast<SAVEVAR*>(calloc(1, sizeof(SAVEVAR)));
            (*tail)->item = item;
            auto named = names.find(item);
            // The temporary string of an unnamed item lives until the call ends, so its c_str()
            // stays valid; a name over 80 bytes would be cut.
            std::snprintf((*tail)->name, sizeof(*tail)->name, "%s",
                          named != names.end() ? named->second.c_str() : ("Item " + std::to_string(item)).c_str());
            tail = &(*tail)->next;
        }
    }
    static std::vector<uint32_t> Items(uint32_t first, uint32_t last) {
        std::vector<uint32_t> items;
        for (uint32_t i = first; i <= last; ++i)
            items.push_back(i);
        return items;
    }
    char cmdline_[32] = "qvezrlogcnvt -B 20080101";
    CMDINFO info_{};
    SAVEVAR* vars_ = nullptr;
    qv::testing::TempDir install_;
    qv::testing::TempDir out_;
};

TEST_F(CsvHeaderTest, FiftyNineItemsUnderShiftJisGiveTheUtf8Line) {
    LoadConverter();
    std::vector<uint32_t> order = Items(1, 59);
    // Index 3 puts 999 between items 3 and 4, where the search for 4 must step over it; 60 lies
    // behind the last item searched for.
    order.insert(order.begin() + 3, 999); // other items between them do not matter
    order.push_back(60);
    // The comma needs only the surrounding quotes, while Say "hi" must come out as "Say ""hi""".
    Chain(order, {{2, kSjisName}, {7, "Host, name"}, {9, "Say \"hi\""}});
    ASSERT_EQ(PutCsvHeader(&info_, vars_, out_.path().c_str(), "items.csv"), 0);
    std::string golden = "\"Item 1\",\"" + kUtf8Name + "\"";
    for (uint32_t i = 3; i <= 59; ++i) {
        golden += i == 7 ? ",\"Host, name\"" : i == 9 ? ",\"Say \"\"hi\"\"\"" : ",\"Item " + std::to_string(i) + "\"";
    }
    // The line built in memory ends in LF alone; the CR comes from writing the file in text mode.
    golden += "\r\n";
    EXPECT_EQ(qv::testing::ReadFile(out_.Path("csv.head")), golden);
}

TEST_F(CsvHeaderTest, MissingOrOutOfOrderItemsGive1046) {
    std::vector<uint32_t> swapped = Items(1, 59);
    // The order becomes 1, 2, 5, 4, 3: the walk passes 5 and 4 to reach 3, then finds no 4 behind
    // it. The short chain fails at 59 instead.
    std::swap(swapped[2], swapped[4]); // 5 listed before 3
    std::vector<uint32_t> short_chain = Items(1, 58);
    for (const auto& order : {swapped, short_chain}) {
        Chain(order);
        char* line = nullptr;
        EXPECT_EQ(MakeCsvHeaderLine(vars_, &line), CSVHEAD_MISSING_ITEM);
        EXPECT_EQ(line, nullptr);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(PutCsvHeader(&info_, vars_, out_.path().c_str(), "items.csv"), 255);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "AP:qvezrlogcnvt: Error: 1046:Failed to read the temporary file. File=items.csv, command "
                  "line=qvezrlogcnvt -B 20080101\n");
        EXPECT_FALSE(fs::exists(out_.Path("csv.head")));
    }
}

TEST_F(CsvHeaderTest, ExistingHeaderIsLeftAndUnwritableFolderGives3215) {
    Chain(Items(1, 59));
    // Ends in CR LF, so it counts as whole although its content differs from the chain's names.
    std::ofstream(out_.Path("csv.head"), std::ios::binary) << "\"old\"\r\n";
    std::ofstream(out_.Path("csv.head.tmp"), std::ios::binary) << "\"It"; // left by a run that died
    ASSERT_EQ(PutCsvHeader(&info_, vars_, out_.path().c_str(), "items.csv"), 0);
    EXPECT_EQ(qv::testing::ReadFile(out_.Path("csv.head")), "\"old\"\r\n");
    EXPECT_FALSE(fs::exists(out_.Path("csv.head.tmp")));
    ::testing::internal::CaptureStderr();
    // The folder does not exist, so the header counts as missing and opening the temporary file
    // fails; the message still names the final path, without ".tmp".
    EXPECT_EQ(PutCsvHeader(&info_, vars_, out_.Path("missing").c_str(), "items.csv"), 255);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("3215:Failed to write the entry line file. File=" +
                                                            out_.Path("missing/csv.head")),
              std::string::npos);
}

// A header that a run cut while writing it (killed, or a full disk) is written again whole; the
// file is written under a temporary name, so nothing cut is left by this code.
TEST_F(CsvHeaderTest, CutHeaderIsWrittenAgain) {
    Chain(Items(1, 59));
    char* line = nullptr;
    ASSERT_EQ(MakeCsvHeaderLine(vars_, &line), 0);
    std::string whole = std::string(line, std::strlen(line) - 1) + "\r\n";
    AR_opfree(line);
    // The three cuts are an empty file, 13 bytes ending inside a name, and all but the final LF,
    // where the last two bytes are a quote and CR.
    for (const std::string& cut : {std::string(), std::string("\"Item 1\",\"Ite"), whole.substr(0, whole.size() - 1)}) {
        std::ofstream(out_.Path("csv.head"), std::ios::binary | std::ios::trunc) << cut;
        ASSERT_EQ(PutCsvHeader(&info_, vars_, out_.path().c_str(), "items.csv"), 0);
        EXPECT_EQ(qv::testing::ReadFile(out_.Path("csv.head")), whole) << cut.size();
        EXPECT_FALSE(fs::exists(out_.Path("csv.head.tmp")));
    }
}

} // namespace
