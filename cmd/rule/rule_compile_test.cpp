/*
 * Runs the rule compiler and the listing against a temporary folder tree and compares result
 * codes, exact messages and the files left behind. CompileRunTest adds helpers for building
 * expected structure messages and for reading folders; SampleRuleTest extends it with a real code
 * converter and compares a whole compile with a stored binary file. Sources are written first,
 * then compiled in a chosen mode, and the folder contents are checked as whole sets, so that a
 * leftover temporary file makes a test fail.
 */
#include "rule_compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "al_path.h"
#include "library_path.h"
#include "registry.h"
#include "rule_source.h"
#include "rule_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using qv::rule::testing::Outcome;
using qv::testing::ReadFile;

// The compiled form without blocks, 24 bytes. The length is given explicitly because the text
// contains NUL bytes; without it the string would end after the first byte.
const std::string kEmptyRule("\x18\0\0\0\x18\0\0\0BINRULE\0\0\0\0\0\0\0\0\0", 24);

// Shared helpers on top of the rule compiler fixture, which supplies the folder tree, the context
// info_ and the compile calls.
class CompileRunTest : public qv::rule::testing::RuleCompilerTest {
protected:
    // Expected text of a structure message. The numbers 1050, 1060 and 1061 have their own wording
    // and any other number gets that of the second pattern, so only 1062 should be passed besides
    // them.
    std::string Structure(uint32_t number, const std::string& line, const std::string& name) {
        const char* text = number == 1050   ? "[Filter] section missing."
                           : number == 1060 ? "This section does not contain a valid key."
                           : number == 1061 ? "Pattern key is missing."
                                            : "Pattern key is defined more than once.";
        return Error(number, "Line " + line + ": " + text +
                                 " Confirm the format of the normalization rule file. File=" + SourcePath(name));
    }
    // The folder must exist, since directory_iterator throws otherwise. A set makes the comparison
    // independent of the listing order.
    std::set<std::string> Files(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(tree_.Path(folder)))
            names.insert(e.path().filename().string());
        return names;
    }
    // Sorted because the folder's own order is not fixed; the listing function promises no other.
    // It also checks that freeing the chain resets the caller's pointer.
    std::vector<std::string> List(int which, int as_ini) {
        RULELIST* list = nullptr;
        EXPECT_EQ(get_rulelist(&info_, which, as_ini, &list), 0);
        std::vector<std::string> names;
        for (RULELIST* node = list; node != nullptr; node = node->next)
            names.push_back(node->name);
        free_rulelist(&list);
        EXPECT_EQ(list, nullptr);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A commented "[Filter]" opens no section, so both modes succeed with a header-only file. The
// mixed-case name shows the difference between them: the test compile keeps the case, while
// registering lower-cases the file name but prints the source name unchanged.
TEST_F(CompileRunTest, CommentsOnlyGiveTheEmptyRule) {
    Source("qvezrrule_Mixed.ini", {"; nothing but comments", "", "   ", ";[Filter]"});
    Outcome test = Compile({"qvezrrule_Mixed.ini"}, RULE_MODE_TEST);
    EXPECT_EQ(test.result, 0) << test.err;
    EXPECT_EQ(test.out, "");
    EXPECT_EQ(ReadFile(tree_.Path("var/tmp/qvezrrule_Mixed.bin")), kEmptyRule);
    Outcome registered = Compile({"qvezrrule_Mixed.ini"}, RULE_MODE_REGISTER);
    EXPECT_EQ(registered.result, 0) << registered.err;
    EXPECT_EQ(registered.out, "qvezrrule_Mixed.ini\n");
    EXPECT_EQ(ReadFile(tree_.Path("data/rule/qvezrrule_mixed.bin")), kEmptyRule);
    EXPECT_EQ(Files("data/rule"), std::set<std::string>{"qvezrrule_mixed.bin"});
    EXPECT_EQ(Files("var/tmp"), std::set<std::string>{"qvezrrule_Mixed.bin"});
}

TEST_F(CompileRunTest, StructureErrors) {
    struct Case {
        std::vector<std::string> lines;
        uint32_t number;
        std::string line;
        std::string echo;
    } cases[] = {
        {{"; c", "SetParam=x,Any"}, 1050, "2", "SetParam=x,Any"},
        {{"[Filter]", "", "[Filter]", "Pattern=a", "SetParam=x,Any"}, 1060, "1", "[Filter]"},
        {{"[Filter]", "SetParam=x,Any"}, 1061, "2", "SetParam=x,Any"},
        {{"[Filter]", "Pattern=a", "Pattern=b"}, 1062, "3", "Pattern=b"},
        {{"[Filter]", "Pattern=a", "SetParam=x,Any", "[Filter]", "; only a comment"}, 1060, "4", ""},
    };
    for (const Case& c : cases) {
        // Both modes must print the same single error. The empty folder means two things: check
        // mode created no file, and the test compile removed the one it had begun.
        for (int mode : {RULE_MODE_CHECK, RULE_MODE_TEST}) {
            Outcome run = Compile({Source("qvezrrule_s.ini", c.lines)}, mode);
            EXPECT_EQ(run.result, RULE_FORMAT_ERROR) << c.number << " mode " << mode;
            EXPECT_EQ(run.err, Structure(c.number, c.line, "qvezrrule_s.ini") + c.echo + "\n") << c.number;
            EXPECT_TRUE(Files("var/tmp").empty()) << c.number;
        }
    }
}

TEST_F(CompileRunTest, SectionWithoutEntriesLeavesNoBlock) {
    Source("qvezrrule_e.ini",
           {"[Filter]", "Pattern=a", "[Filter]", "Pattern=bcdefgh", "SetParam=x,Any", "[Filter]", "Pattern=c"});
    ASSERT_EQ(Compile({"qvezrrule_e.ini"}, RULE_MODE_TEST).result, 0);
    auto blocks = Decode(ReadFile(tree_.Path("var/tmp/qvezrrule_e.bin")));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].header.line_number, 3u);
    EXPECT_EQ(blocks[0].header.entry_offset, 32u); // a 7-byte pattern and its NUL: 8 bytes of area
    EXPECT_EQ(blocks[0].pattern, "bcdefgh");
}

TEST_F(CompileRunTest, CheckModeWritesNothingAndListsEveryLineError) {
    Source("qvezrrule_ok.ini", {"[Filter]", "Pattern=a", "SetParam=x,Any"});
    EXPECT_EQ(Compile({"qvezrrule_ok.ini"}, RULE_MODE_CHECK).result, 0);
    // An unknown mode has to act as check mode; the empty folders at the end confirm that it wrote
    // nothing either.
    EXPECT_EQ(Compile({"qvezrrule_ok.ini"}, 99).result, 0);
    Source("qvezrrule_bad.ini", {"NoKey", "[Filter]", "[Filter]", "Pattern=a(", "CsvParam=1,Nobody"});
    Outcome run = Compile({"qvezrrule_bad.ini"}, RULE_MODE_CHECK);
    EXPECT_EQ(run.result, RULE_FORMAT_ERROR);
    // After the first error the lines are still parsed, but the structure (1060 at line 3) is not checked.
    const std::string path = SourcePath("qvezrrule_bad.ini");
    EXPECT_EQ(
        run.err,
        Error(1052, "Line 1: Invalid key. Confirm the format of the normalization rule file. Key=NoKey, file=" + path) +
            "NoKey\n" +
            Error(1054, "Line 4: Invalid value. Confirm the format of the normalization rule file. Value=a(, "
                        "file=" +
                            path) +
            "Pattern=a(\n" +
            Error(1053, "Line 5: Variable not defined. Confirm the format of the normalization rule file. "
                        "Variable=Nobody, file=" +
                            path) +
            "CsvParam=1,Nobody\n");
    EXPECT_TRUE(Files("var/tmp").empty());
    EXPECT_TRUE(Files("data/rule").empty());
}

// Three sources: one with a line error, one that does not exist and one that compiles. The result
// is the format error of the first, not the read error of the second, and only the third is
// printed and replaced. The final folder set shows that no ".tmp" file remains.
TEST_F(CompileRunTest, RegisterGoesOnAfterABadFileAndKeepsItsOlderRule) {
    Write(tree_.Path("data/rule/qvezrrule_a.bin"), "older a");
    Write(tree_.Path("data/rule/qvezrrule_b.bin"), "older b");
    Source("qvezrrule_a.ini", {"[Filter]", "Pattern=a", "SetParam=x,Nobody"});
    Source("qvezrrule_b.ini", {"[Filter]", "Pattern=b", "SetParam=x,Any"});
    Outcome run = Compile({"qvezrrule_a.ini", "qvezrrule_missing.ini", "qvezrrule_b.ini"}, RULE_MODE_REGISTER);
    EXPECT_EQ(run.result, RULE_FORMAT_ERROR);
    EXPECT_EQ(run.out, "qvezrrule_b.ini\n");
    EXPECT_NE(run.err.find("1048:Failed to read the normalization rule file. File=" +
                           SourcePath("qvezrrule_missing.ini") + ", command line=qvezrrulectl -A ALL\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(tree_.Path("data/rule/qvezrrule_a.bin")), "older a");
    auto blocks = Decode(ReadFile(tree_.Path("data/rule/qvezrrule_b.bin")));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pattern, "b");
    EXPECT_EQ(Files("data/rule"), (std::set<std::string>{"qvezrrule_a.bin", "qvezrrule_b.bin"}));
    // Run alone, the missing source supplies the result itself.
    EXPECT_EQ(Compile({"qvezrrule_missing.ini"}, RULE_MODE_REGISTER).result, RULE_READ_FAILED);
}

// Without the item definitions a run with a file ends in a read error before any source is
// compiled. An empty file list still succeeds, because it returns before they are read, and a null
// context is refused before the list is looked at.
TEST_F(CompileRunTest, ItemDefinitionsAreNeeded) {
    fs::remove(tree_.Path("var/etc/qvezritem.csv"));
    Source("qvezrrule_b.ini", {"[Filter]", "Pattern=b", "SetParam=x,Any"});
    Outcome run = Compile({"qvezrrule_b.ini"}, RULE_MODE_REGISTER);
    EXPECT_EQ(run.result, RULE_READ_FAILED);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Compile({}, RULE_MODE_REGISTER).result, 0);
    EXPECT_EQ(conv_txtrule(nullptr, nullptr, RULE_MODE_CHECK), RULE_NO_ARGUMENT);
}

TEST_F(CompileRunTest, RuleListings) {
    // The longest middle part allowed; the same name with one more "x" has 81 bytes and must be
    // left out.
    const std::string longest(RULE_NAME_MAX, 'n');
    for (const std::string& name :
         {std::string("qvezrrule_a.bin"), std::string("QVEZRRULE_B.BIN"), std::string("qvezrrule_.bin"),
          "qvezrrule_" + longest + ".bin", "qvezrrule_" + longest + "x.bin", std::string("qvezrrule_\xe3\x81\x82.bin"),
          std::string("other_a.bin"), std::string("qvezrrule_c.ini"), std::string("qvezrrule_d.bin.old")}) {
        Write(tree_.Path("data/rule/" + name), "x");
    }
    Write(tree_.Path("etc/rule/qvezrrule_src.ini"), "x");
    Write(tree_.Path("etc/rule/qvezrrule_src.bin"), "x");
    // Of the nine names three remain. The others fail on an empty or too long middle part, bytes
    // outside ASCII, a foreign prefix or a wrong ending. Upper case sorts first in byte order, and
    // as_ini replaces the ending of either case with a lower-case one.
    EXPECT_EQ(List(2, 1),
              (std::vector<std::string>{"QVEZRRULE_B.ini", "qvezrrule_a.ini", "qvezrrule_" + longest + ".ini"}));
    EXPECT_EQ(List(2, 0),
              (std::vector<std::string>{"QVEZRRULE_B.BIN", "qvezrrule_a.bin", "qvezrrule_" + longest + ".bin"}));
    // The ".bin" file beside the source is ignored, as this listing accepts only the source
    // ending.
    EXPECT_EQ(List(RULE_LIST_SOURCES, 0), std::vector<std::string>{"qvezrrule_src.ini"});

    // A folder that is gone must give an error with its message, unlike an existing folder without
    // suitable names, and leave the list pointer null.
    fs::remove_all(tree_.Path("data/rule"));
    RULELIST* list = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(get_rulelist(&info_, 2, 1, &list), RULE_READ_FAILED);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              Error(3109, "Failed to read the directory. Directory=" + tree_.Path("data/rule")));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(get_rulelist(&info_, 2, 1, nullptr), RULE_NO_ARGUMENT);
}

// The sample rule of the normalizer's data, a Shift_JIS source under code type 2.
class SampleRuleTest : public CompileRunTest {
protected:
    // Order matters: the registry value and the copied library must be in place before
    // opljcode_open, and the assertion on the library handle stops the test early if loading
    // failed. Code type 2 then makes the compiler convert entry texts from Shift_JIS.
    void SetUp() override {
        CompileRunTest::SetUp();
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ FullPathName",
                                        platform::RegValue::Sz(tree_.path())),
                  0);
        fs::create_directories(tree_.Path("iconv"));
        fs::copy_file(std::string(QV_OUTSIDE_LIB_DIR) + "/libb2wricnv.so", tree_.Path("iconv/libb2wricnv.so"));
        opljcode_open(&info_.jcode);
        ASSERT_NE(info_.jcode.library, nullptr);
        info_.codetype = 2;
        fs::copy_file(QV_RULE_TESTDATA "/qvezritem.csv", tree_.Path("var/etc/qvezritem.csv"),
                      fs::copy_options::overwrite_existing);
    }
};

// The source is given with a "/" in its name and is therefore read where it lies, while the result
// still goes to the tree's rule folder. The comparison is byte for byte, so any change in layout,
// numbering or conversion shows up.
TEST_F(SampleRuleTest, CompilesToTheGoldenFile) {
    Outcome run = Compile({QV_RULE_TESTDATA "/qvezrrule_app.ini"}, RULE_MODE_REGISTER);
    ASSERT_EQ(run.result, 0) << run.err;
    EXPECT_EQ(run.out, "qvezrrule_app.ini\n");
    EXPECT_EQ(ReadFile(tree_.Path("data/rule/qvezrrule_app.bin")), ReadFile(QV_RULE_TESTDATA "/qvezrrule_app.bin"));
}

TEST_F(SampleRuleTest, TextThatDoesNotConvertCountsAsMemoryShortage) {
    // In Shift_JIS 0x81 begins a two-byte character, and 0x20 is no valid second byte, so the
    // conversion of the title fails.
    Source("qvezrrule_x.ini", {"[Filter]", "Pattern=a", "SetParam=\x81\x20,User"});
    Outcome run = Compile({"qvezrrule_x.ini"}, RULE_MODE_TEST);
    EXPECT_EQ(run.result, RULE_NO_MEMORY);
    // Only the message is expected, without an echoed line, because the failure arises while the
    // entry is built and not while the line is parsed.
    EXPECT_EQ(run.err,
              Error(1010, "Insufficient memory. End unnecessary applications. Command line=qvezrrulectl -A ALL"));
    EXPECT_TRUE(Files("var/tmp").empty());
}

} // namespace
