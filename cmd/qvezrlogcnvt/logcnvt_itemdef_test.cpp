/*
 * Tests how get_savevariable turns etc/qvezritem.csv into a linked list of SAVEVAR entries, and
 * what it reports when it cannot. A test builds CSV lines with ItemLine and hands them to Read,
 * which writes the file, runs the call with standard error captured and keeps the text in err_.
 * Chain then flattens the list in vars_ into one string to compare. TearDown frees that list.
 */
#include "logcnvt_itemdef.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "scoped_machine_root.h"

namespace {

// A line whose columns 2, 18, 19, 20 and 21 hold the given texts.
std::string ItemLine(const std::string& name, const std::string& number, const std::string& maxuse,
                     const std::string& enable, const std::string& var) {
    std::string line = "x," + name;
    // Columns 3 to 17 stay empty: these 15 commas open them, and the next comma opens column 18.
    for (int column = 3; column <= 17; ++column)
        line += ",";
    return line + "," + number + "," + maxuse + "," + enable + "," + var + "\r\n";
}

class ItemDefinitionTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setcat("qvezr");
        AR_setlabel("AP:qvezrlogcnvt");
        AR_setdb(ezr_msgdb);
        std::snprintf(info_.varpath, sizeof info_.varpath, "%s", dir_.path().c_str());
        info_.cmdline = cmdline_;
        // An ofstream creates no folders, so etc must exist before Read writes into it.
        std::filesystem::create_directories(dir_.Path("etc"));
    }
    void TearDown() override { free_savevariable(&vars_); }
    int Read(const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the call reads it.
        std::ofstream(dir_.Path("etc/qvezritem.csv"), std::ios::binary) << content;
        std::string path = dir_.Path("stderr.txt");
        std::fflush(stderr);
        // Descriptor 2 itself is redirected, and flushed before each switch, so text lands on the
        // side where it was written.
        int saved = dup(2);
        FILE* capture = std::fopen(path.c_str(), "wb");
        dup2(fileno(capture), 2);
        int result = get_savevariable(&info_, &vars_);
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(capture);
        err_ = qv::testing::ReadFile(path);
        return result;
    }
    std::string Chain() const {
        std::string out;
        for (const SAVEVAR* v = vars_; v != nullptr; v = v->next) {
            out += std::to_string(v->item) + "/" + v->name + "/" + std::to_string(v->maxuse) + "/" +
                   std::to_string(v->enable) + "/" + v->varname + ";";
        }
        return out;
    }
    char cmdline_[32] = "qvezrrulectl -C x";
    CMDINFO info_{};
    SAVEVAR* vars_ = nullptr;
    qv::testing::TempDir dir_;
    std::string err_;
};

TEST_F(ItemDefinitionTest, SkipsLinesWithoutItemNumberAndEndsWithTemporary) {
    // Numbers that are empty, 0, negative or not numeric give no entry, nor does a line too short
    // to reach column 18.
    std::string content = ItemLine("\"Host, \"\"name\"\"\"", "7", "1", "0", "Host") +
                          ItemLine("Comment", "", "0", "1", "Empty") + ItemLine("Zero", "0", "0", "1", "Zero") +
                          ItemLine("Minus", "-3", "0", "1", "Minus") + ItemLine("Text", "abc", "0", "1", "Text") +
                          ItemLine(std::string(80, 'n'), "12", "-1", "-2", std::string(20, 'v')) + "short\r\n";
    ASSERT_EQ(Read(content), 0) << err_;
    // The 80-byte name survives whole, while the 20-byte variable name is cut to 17.
    EXPECT_EQ(Chain(), "7/Host, \"name\"/1/0/Host;12/" + std::string(80, 'n') + "/-1/-2/" + std::string(17, 'v') +
                           ";999//0/1/Temporary;");
    EXPECT_EQ(err_, "");
}

TEST_F(ItemDefinitionTest, FieldThatDoesNotFitFailsOnStandardErrorOnly) {
    const std::string message =
        "AP:qvezrlogcnvt: Error: 1046:Failed to read the temporary file. File=" + dir_.Path("etc/qvezritem.csv") +
        ", command line=qvezrrulectl -C x\n";
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"256-byte first field", std::string(256, 'a') + ItemLine("Name", "1", "0", "1", "Var")},
        {"81-byte name", ItemLine(std::string(81, 'n'), "1", "0", "1", "Var")},
    };
    // A valid line comes first, so a null vars_ shows that entries already read are not handed
    // back.
    for (const Case& c : cases) {
        EXPECT_EQ(Read(ItemLine("Good", "1", "0", "1", "Good") + c.content), ITEMDEF_READ_FAILED) << c.what;
        EXPECT_EQ(vars_, nullptr) << c.what;
        EXPECT_EQ(err_, message) << c.what;
    }
    std::filesystem::remove(dir_.Path("etc/qvezritem.csv"));
    std::fflush(stderr);
    // Called directly, since Read would create the file again.
    EXPECT_EQ(get_savevariable(&info_, &vars_), ITEMDEF_READ_FAILED);
    EXPECT_FALSE(std::filesystem::exists(root_.Path("eventlog/qvezr.log")));
}

} // namespace
