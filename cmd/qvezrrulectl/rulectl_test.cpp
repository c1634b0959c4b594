/*
 * Runs the rule command as a program of its own inside a test installation and compares its exit
 * code, its two output streams, the compiled rule folder and the audit results with expected
 * values. The fixture writes the item table, and each test then places sources in etc/rule or
 * ready-made files in data/rule before it calls the command. State carries over from run to run
 * within a test, so the order of the steps matters: a rule registered by one run is a replacement
 * for the next. The last test needs no installation and calls count_rulelist directly on
 * hand-built lists.
 */
#include "rulectl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tool_host_test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::CommandResult;
using qv::testing::ReadFile;

const std::string kLabel = "AP:qvezrrulectl: ";
const std::string kUsage = "Usage: qvezrrulectl [-A {NormalizationRuleFile | ALL}]\n"
                           "       qvezrrulectl [-D {NormalizationRuleFile | ALL}]\n"
                           "       qvezrrulectl [-C NormalizationRuleFile]\n";
// Neither question ends in a line feed, so the text printed next follows on the same line.
// Expected outputs therefore join the question and that text directly, and counts of line feeds do
// not include the question.
const std::string kAskUpdate = "Update the registration information of the registered normalization rule? (y/n) [n] : ";
const std::string kAskDeleteAll = "Delete the registration information of all normalization rules? (y/n) [n] : ";

std::string Error(const std::string& text) {
    return kLabel + "Error: " + text + "\n";
}
std::string Info(const std::string& text) {
    return kLabel + "Information: " + text + "\n";
}
const std::string kSaved = Info("3100:Saved the normalization rules.");
const std::string kNotSaved = Error("3111:Unable to save the normalization rule.");

class RuleControlTest : public qv::testing::ToolHostTest {
protected:
    // The item line defines User, the name that the SetParam line of every Source refers to. Field
    // 1 is empty, field 2 is User, the loop adds the 15 empty fields 3 to 17, and 20, 0, 1 and
    // User fill fields 18 to 21.
    void SetUp() override {
        ToolHostTest::SetUp();
        std::string items = ",User";
        for (int column = 3; column <= 17; ++column)
            items += ",";
        Write(Tool("var/etc/qvezritem.csv"), items + ",20,0,1,User\r\n");
    }
    // The program name goes first as argv[0]; it shows up again in the "command line=" part of
    // message 1049. Leaving out the input stands for a run in which nobody answers.
    CommandResult Ctl(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
        std::vector<std::string> words{"qvezrrulectl"};
        words.insert(words.end(), args.begin(), args.end());
        return Run(QV_RULECTL_PROGRAM, words, input);
    }
    void Source(const std::string& name, const std::string& pattern = "a") {
        Write(Tool("etc/rule/" + name), "[Filter]\r\nPattern=" + pattern + "\r\nSetParam=x,User\r\n");
    }
    std::string Compiled(const std::string& name) { return ReadFile(Tool("data/rule/" + name)); }
    // Compiled rule names, and the content of each, to see that nothing changed.
    std::map<std::string, std::string> CompiledFolder() {
        // The map sorts by name, so two snapshots compare equal whatever order the directory is
        // read in.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(Tool("data/rule"))) {
            files[e.path().filename().string()] = ReadFile(e.path().string());
        }
        return files;
    }
};

TEST_F(RuleControlTest, UpdateOfARegisteredRuleAsksFirst) {
    Source("qvezrrule_a.ini");
    Write(Tool("data/rule/qvezrrule_a.bin"), "older");
    // "n", an empty line and no input at all must each count as a refusal, as the default [n] of
    // the question says. The content "older" is no compiled rule, so a write to the file would
    // show.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>("n\n"), std::optional<std::string>("\n"), std::optional<std::string>()}) {
        CommandResult r = Ctl({"-A", "qvezrrule_a.ini"}, answer);
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.out, kAskUpdate);
        EXPECT_EQ(r.err, kNotSaved);
        EXPECT_EQ(Compiled("qvezrrule_a.bin"), "older");
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    }
    CommandResult r = Ctl({"-A", "qvezrrule_a.ini"}, "y\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kAskUpdate + "qvezrrule_a.ini\n" + kSaved);
    // The mark stands at bytes 8 to 15. The explicit length 8 keeps its closing NUL in the
    // expected string; without it the string would end after 7 bytes and never match.
    EXPECT_EQ(Compiled("qvezrrule_a.bin").substr(8, 8), std::string("BINRULE\0", 8));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});
    // A new rule is registered without a question, its compiled name in lower case.
    Source("qvezrrule_New.ini");
    // No input is given, so success also proves that no question was asked.
    r = Ctl({"-A", "qvezrrule_New.ini"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "qvezrrule_New.ini\n" + kSaved);
    EXPECT_TRUE(fs::exists(Tool("data/rule/qvezrrule_new.bin")));
    // The sources New and NEW are two files, but both compile to qvezrrule_new.bin, which the run
    // before has created.
    Source("qvezrrule_NEW.ini");
    r = Ctl({"-A", "qvezrrule_NEW.ini"}, "\n"); // the same rule in another case: asked too
    EXPECT_EQ(r.out, kAskUpdate);
    EXPECT_EQ(r.exit_code, 255);
}

TEST_F(RuleControlTest, AtMostOneHundredRules) {
    for (int i = 0; i < 101; ++i)
        Source("qvezrrule_r" + std::to_string(i) + ".ini");
    CommandResult r = Ctl({"-A", "ALL"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, Error("3110:The number of the normalization rules exceeded the limit. Delete unnecessary "
                           "normalization rules.") +
                         kNotSaved);
    // The limit covers the whole set before anything is written: 101 sources leave no rule behind,
    // rather than the first 100.
    EXPECT_TRUE(CompiledFolder().empty());

    // Sources r0 to r99 remain, and each gets a registered rule, which puts the folder exactly at
    // the limit.
    fs::remove(Tool("etc/rule/qvezrrule_r100.ini"));
    for (int i = 0; i < 100; ++i)
        Write(Tool("data/rule/qvezrrule_r" + std::to_string(i) + ".bin"), "older");
    auto before = CompiledFolder();
    // Replacing at the limit is allowed: 1 source plus the 99 rules it does not replace makes 100.
    r = Ctl({"-A", "qvezrrule_r7.ini"}, "y\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(Compiled("qvezrrule_r7.bin"), "older");
    Source("qvezrrule_extra.ini");
    // Taken after r7 was replaced, so that the refused run below is compared with the current
    // folder. That run would make 1 + 100 = 101 rules.
    before = CompiledFolder();
    r = Ctl({"-A", "qvezrrule_extra.ini"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.err.find("3110:"), std::string::npos);
    EXPECT_EQ(CompiledFolder(), before);
    r = Ctl({"-A", "ALL"});      // the 100 sources replace the 100 rules
    EXPECT_EQ(r.exit_code, 255); // ... but qvezrrule_extra.ini makes 101
    fs::remove(Tool("etc/rule/qvezrrule_extra.ini"));
    // All 100 rules are replaced here with no input, so -A ALL goes on without the question that a
    // single file gets.
    r = Ctl({"-A", "ALL"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 101); // 100 names and 3100
}

TEST_F(RuleControlTest, ArgumentTable) {
    Source("qvezrrule_x.ini");
    Write(install_.Path("elsewhere/qvezrrule_x.ini"), "[Filter]\r\nPattern=a\r\nSetParam=x,User\r\n");
    // The prefix has 10 bytes and the suffix 4, so these names have 94 and 95 bytes, on either
    // side of the -A limit. For -C, with its limit of 256, the 95 bytes pass the length test and
    // the name is refused by its form instead (1027, not 1031).
    const std::string name80 = "qvezrrule_" + std::string(80, 'n') + ".ini";
    const std::string name81 = "qvezrrule_" + std::string(81, 'n') + ".ini";
    Source(name80);
    auto bad = [](const std::string& argument) {
        return Error("1027:Invalid character string is specified as optional argument. Argument=" + argument);
    };
    // Refused options end with the usage text, while a failed operation ends with its summary.
    // QVEZRRULE_x.INI shows the difference: its form is valid in any case, but the source is
    // looked up by its exact name, so it fails as a missing file.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string err; // the refusal's message (usage lines and summaries follow where they belong)
    } cases[] = {
        {{"-A", "sub/qvezrrule_x.ini"}, 255, bad("sub/qvezrrule_x.ini") + kUsage},
        {{"-A", "qvezrrule_/../x.ini"}, 255, bad("qvezrrule_/../x.ini") + kUsage},
        {{"-D", "qvezrrule_\\x.ini"}, 255, bad("qvezrrule_\\x.ini") + kUsage},
        {{"-C", install_.Path("elsewhere/qvezrrule_x.ini")}, 0, ""},
        {{"-C", "qvezrrule_x.ini"}, 0, ""},
        {{"-C", "rel/qvezrrule_x.ini"}, 255, bad("rel/qvezrrule_x.ini") + kUsage},
        {{"-C", "ALL"}, 255, bad("ALL") + kUsage},
        {{"-A", "all"}, 255, bad("all") + kUsage},
        {{"-A", "qvezrrule_.ini"}, 255, bad("qvezrrule_.ini") + kUsage},
        {{"-A", "QVEZRRULE_x.INI"},
         255,
         Error("1049:The specified normalization rule file does not exist. File=" + Tool("etc/rule/QVEZRRULE_x.INI") +
               ", command line=qvezrrulectl -A "
               "QVEZRRULE_x.INI") +
             kNotSaved},
        {{"-A", "qvezrrule_x.txt"}, 255, bad("qvezrrule_x.txt") + kUsage},
        {{"-A", "qvezrrule_\xe3\x81\x82.ini"}, 255, bad("qvezrrule_\xe3\x81\x82.ini") + kUsage},
        {{"-A", name80}, 0, ""},
        {{"-A", name81},
         255,
         Error("1031:The specified optional argument is too long. Argument=" + name81 + ", max length=94, length=95") +
             kUsage},
        {{"-C", name81}, 255, bad(name81) + kUsage},
        {{"-C", "/" + std::string(256, 'p')},
         255,
         Error("1031:The specified optional argument is too long. Argument=/" + std::string(256, 'p') +
               ", max length=256, length=257") +
             kUsage},
        {{"-A"}, 255, Error("1017:Invalid number of options.") + kUsage},
        {{"-A", "ALL", "x"}, 255, Error("1017:Invalid number of options.") + kUsage},
        {{"-X", "a"}, 255, Error("1015:Invalid option. Option=-X") + kUsage},
        {{"-a", "ALL"}, 255, Error("1015:Invalid option. Option=-a") + kUsage},
    };
    // The cases share one installation. The one case that registers a rule, name80, occurs once,
    // so no case meets the update question.
    for (const Case& c : cases) {
        CommandResult r = Ctl(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(AuditResults(), std::vector<std::string>{c.exit_code == 0 ? "S" : "F"}) << c.args.back();
    }
}

TEST_F(RuleControlTest, OutsideTheManagementServerNothingRuns) {
    Source("qvezrrule_x.ini");
    // ASSERT, because with the value not set the run below would test nothing. The source is valid
    // and in place, so that only this value can cause the refusal.
    ASSERT_EQ(qv::platform::RegSetValue(qv::platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType",
                                        qv::platform::RegValue::Dword(0)),
              0);
    CommandResult r = Ctl({"-A", "qvezrrule_x.ini"});
    EXPECT_EQ(r.exit_code, 255);
    // Message 1042 stands alone, with neither usage nor summary: the command stops before its
    // options and operation.
    EXPECT_EQ(r.err, Error("1042:The command must execute on the Operation Management Server."));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_FALSE(fs::exists(Tool("data/rule/qvezrrule_x.bin")));
}

TEST_F(RuleControlTest, CheckListsTheFormatErrorsAndCompletes) {
    Write(Tool("etc/rule/qvezrrule_bad.ini"), "Pattern=a\r\n[Filter]\r\nPattern=b(\r\n");
    CommandResult r = Ctl({"-C", "qvezrrule_bad.ini"});
    // Format errors are the result of a check, not its failure, so the exit code is 0 and the
    // audit result S. Only a file that cannot be checked, such as the missing one below, gives
    // 255.
    EXPECT_EQ(r.exit_code, 0);
    const std::string path = Tool("etc/rule/qvezrrule_bad.ini");
    EXPECT_EQ(r.err, Error("1050:Line 1: [Filter] section missing. Confirm the format of the normalization rule file. "
                           "File=" +
                           path) +
                         "Pattern=a\n" +
                         Error("1054:Line 3: Invalid value. Confirm the format of the normalization rule file. "
                               "Value=b(, file=" +
                               path) +
                         "Pattern=b(\n");
    EXPECT_EQ(r.out, Info("3102:Verified the format of the normalization rule file."));
    EXPECT_TRUE(CompiledFolder().empty());
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});
    r = Ctl({"-C", "qvezrrule_none.ini"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.err.find("3113:Failed to verify the normalization rule file."), std::string::npos);
}

TEST_F(RuleControlTest, DeletionAndListing) {
    CommandResult r = Ctl({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Deleting from an empty folder still asks, and then succeeds.
    r = Ctl({"-D", "ALL"}, "y\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kAskDeleteAll + Info("3101:Deleted the normalization rules."));

    Write(Tool("data/rule/qvezrrule_a.bin"), "x");
    Write(Tool("data/rule/qvezrrule_b.bin"), "x");
    // This name lacks the rule prefix, so it must be neither listed nor deleted by ALL.
    Write(Tool("data/rule/notarule.bin"), "x");
    Source("qvezrrule_a.ini");
    r = Ctl({});
    EXPECT_EQ(r.exit_code, 0);
    // Either order passes, since the listing promises none. Rule b has no source, which shows that
    // the names come from the compiled folder with .bin shown as .ini.
    EXPECT_TRUE(r.out == "qvezrrule_a.ini\nqvezrrule_b.ini\n" || r.out == "qvezrrule_b.ini\nqvezrrule_a.ini\n")
        << r.out;
    r = Ctl({"-D", "qvezrrule_A.ini"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(Tool("data/rule/qvezrrule_a.bin")));
    EXPECT_TRUE(fs::exists(Tool("etc/rule/qvezrrule_a.ini"))); // sources are never deleted
    r = Ctl({"-D", "qvezrrule_a.ini"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, Error("1049:The specified normalization rule file does not exist. File=" +
                           Tool("data/rule/qvezrrule_a.bin") + ", command line=qvezrrulectl -D qvezrrule_a.ini") +
                         Error("3112:Unable to delete the normalization rules."));
    r = Ctl({"-D", "ALL"}); // no answer
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(fs::exists(Tool("data/rule/qvezrrule_b.bin")));
    // A single "Y" without a line feed is enough.
    r = Ctl({"-D", "ALL"}, "Y");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(CompiledFolder(), (std::map<std::string, std::string>{{"notarule.bin", "x"}}));

    // A missing folder is an error, unlike the empty one at the start of this test.
    fs::remove_all(Tool("data/rule"));
    r = Ctl({});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, Error("3109:Failed to read the directory. Directory=" + Tool("data/rule")) +
                         Error("3114:Unable to display the list of the normalization rules."));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
}

TEST(CountRuleList, SourcesReplaceRulesOfTheSameName) {
    // Each list is built from its tail, as a node points to the next one. The sources are a and c,
    // the registered rules a and b.
    RULELIST b_bin{nullptr, "qvezrrule_B.bin"};
    RULELIST a_bin{&b_bin, "qvezrrule_a.bin"};
    RULELIST c_ini{nullptr, "qvezrrule_c.ini"};
    RULELIST a_ini{&c_ini, "QVEZRRULE_A.ini"};
    EXPECT_EQ(count_rulelist(&a_ini, &a_bin), 3); // a replaced, b kept, c new
    // A null list counts as empty, leaving the 2 registered rules.
    EXPECT_EQ(count_rulelist(nullptr, &a_bin), 2);
    RULELIST ab_ini{nullptr, "qvezrrule_ab.ini"};
    EXPECT_EQ(count_rulelist(&ab_ini, &a_bin), 3); // another length replaces nothing
}

} // namespace
