/*
 * Exercises ReadRuleFile and the cache behind it: rule files are encoded in memory or copied from
 * test data, placed in a temporary directory and read back as a chain of filters. The fixture
 * points the process-wide paths at that directory and empties the cache after each test, as both
 * would otherwise carry over into the next. The chains belong to the cache, so the tests look at
 * them without freeing them. Damaged files are mostly made by changing single fields of a good
 * one.
 */
#include "logcnvt_readrule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ar_alloc.h"
#include "ar_fmt.h"
#include "binrule_format.h"
#include "ezr_msgdb.h"
#include "little_endian.h"
#include "logcnvt_paths.h"
#include "logcnvt_report.h"
#include "logcnvt_setparam.h"
#include "scoped_machine_root.h"

namespace {

namespace rule = qv::rule;
namespace fs = std::filesystem;

rule::FILTERENT SetEntry(uint32_t target, std::string text) {
    rule::FILTERENT e;
    e.key_kind = rule::kKeySetParam;
    e.target_item = target;
    e.set_text = std::move(text);
    return e;
}

// A rule file of blocks (line number, pattern), each with one SetParam entry for item 6.
std::string RuleBytes(const std::vector<std::pair<uint32_t, std::string>>& blocks) {
    std::string body;
    for (const auto& [line, pattern] : blocks)
        body += rule::EncodeFilterBlock(line, pattern, {SetEntry(6, pattern)});
    return rule::EncodeBinRuleHeader(static_cast<uint32_t>(24 + body.size()), static_cast<uint32_t>(blocks.size())) +
           body;
}

// Overwrites four bytes in place, so offset + 4 must lie inside the string. Lengths stored
// elsewhere are not adjusted, which lets a test make one field disagree with the rest.
void Put32(std::string* bytes, size_t offset, uint32_t value) {
    rule::PutLittleEndian32(reinterpret_cast<unsigned char*>(bytes->data() + offset), value);
}

std::vector<std::string> Patterns(const FILTERINFO* first) {
    std::vector<std::string> out;
    for (const FILTERINFO* f = first; f != nullptr; f = f->next)
        out.push_back(f->pattern);
    return out;
}

class ReadRuleFileTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setdb(ezr_msgdb);
        AR_setlabel("AP:qvezrlogcnvt");
        // In test mode PrintMessage writes to the stream only, so the failures provoked here leave
        // no event-log entries.
        LogcnvtSetTestMode(1);
        *LogcnvtPaths() = LOGCNVTPATHS{};
        std::snprintf(LogcnvtPaths()->ruledir, CMD_PATH_SIZE, "%s", dir_.path().c_str());
        // The message for a pattern that does not compile quotes this command line; it points into
        // the fixture's own buffer.
        info_.cmdline = cmdline_;
    }
    void TearDown() override {
        // Several tests use the log id "app" with different patterns; a cache kept between them
        // would serve one test the filters of another.
        FreeRuleCache();
        *LogcnvtPaths() = LOGCNVTPATHS{};
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next Read. An existing file is replaced.
    void Write(const std::string& logid, const std::string& bytes) {
        std::ofstream(dir_.Path("qvezrrule_" + logid + ".bin"), std::ios::binary) << bytes;
    }
    int Read(const char* logid, FILTERINFO** first) { return ReadRuleFile(&info_, &options_, logid, first); }
    qv::testing::TempDir dir_;
    char cmdline_[32] = "qvezrlogcnvt -B 20080101";
    CMDINFO info_{};
    OPTINFO options_{};
};

TEST_F(ReadRuleFileTest, ReadsTheGoldenRule) {
    fs::copy_file(LOGCNVT_TESTDATA "/qvezrrule_golden.bin", dir_.Path("qvezrrule_golden.bin"));
    FILTERINFO* first = nullptr;
    // The log id has a capital while the file name is lower case, so case must not matter for the
    // first read from disk either.
    ASSERT_EQ(Read("Golden", &first), 0);
    ASSERT_EQ(Patterns(first), (std::vector<std::string>{"abc", "abcdefgh"}));
    EXPECT_EQ(first->line, 3u);
    ASSERT_EQ(first->entries.size(), 2u);
    const PARAMINFO& position = first->entries[0];
    EXPECT_EQ(position.kind, rule::kKeyPositionParam);
    EXPECT_EQ(position.order, 3u);
    EXPECT_EQ(position.target, 5u);
    EXPECT_EQ(position.toend, 1);
    EXPECT_EQ(position.separator, ',');
    const PARAMINFO& title = first->entries[1];
    EXPECT_EQ(title.kind, rule::kKeyTitleParam);
    EXPECT_EQ(title.target, 999u);
    EXPECT_EQ(title.source, 7u);
    EXPECT_EQ(title.title, "ab");
    EXPECT_EQ(title.endtext, "cde");
    const FILTERINFO* second = first->next;
    EXPECT_EQ(second->line, 9u);
    ASSERT_EQ(second->entries.size(), 1u);
    EXPECT_EQ(second->entries[0].settext, "hello");
    EXPECT_EQ(second->entries[0].target, 12u);
    EXPECT_EQ(FindFilter(first, "xxabcdefghxx"), first); // both match: the earlier is taken
    EXPECT_EQ(FindFilter(first, "ab c"), nullptr);
}

// Damaged rules found by fuzzing: one filter "." whose one entry (CsvParam, or TitleParam with
// empty texts) has the order 0xFFFFFFFF, far above what the compiler writes. A field past the
// record's end is a field that is not there, so the item stays empty at once; before, the entry
// stepped over the record's end four thousand million times. The records run in a child that a
// watchdog ends, so a return of the fault fails the test instead of hanging it.
TEST_F(ReadRuleFileTest, OrderPastTheRecordEndsTheSearch) {
    constexpr unsigned kWatchdogSeconds = 15;
    constexpr int kTarget = 22;
    const char* const records[] = {"2008/01/01 00:00:01,srv1,login user=alice from 10.0.0.1,OK",
                                   "\"a,b\",c,\"d\"\"e\",f", "user=bob; user=carol; id=42 end", "x", ","};
    // The threadsafe style starts the test program anew for the child and runs this test there up
    // to EXPECT_EXIT, so the copying and reading below are repeated in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"csvparam-order-hang", "titleparam-order-hang"}) {
        SCOPED_TRACE(name);
        // Both files are read under the log id "b"; a cached first one would be served again for
        // the second.
        FreeRuleCache();
        fs::copy_file(LOGCNVT_TESTDATA "/qvezrrule_" + std::string(name) + ".bin", dir_.Path("qvezrrule_b.bin"),
                      fs::copy_options::overwrite_existing);
        FILTERINFO* first = nullptr;
        ASSERT_EQ(Read("b", &first), 0);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->entries.size(), 1u);
        // Checked before the child starts: with a small order in the test file, the search would
        // end early anyway and the test would prove nothing.
        ASSERT_EQ(first->entries[0].order, 0xFFFFFFFFu);
        ASSERT_EQ(first->entries[0].target, static_cast<uint32_t>(kTarget));
        // For the record "x", CsvParam reaches the end of the text with its first skip and gives
        // up at the second; TitleParam with empty texts takes the whole record as its first
        // occurrence and finds no second. Neither stores a value, so slot 22 stays null and all
        // five records count as empty. An alarm kills the child by a signal, which is not an exit
        // with code 0.
        EXPECT_EXIT(
            {
                alarm(kWatchdogSeconds);
                int empty = 0;
                for (const char* record : records) {
                    FILTERINFO* filter = FindFilter(first, record);
                    char* values[ITEM_SLOTS] = {};
                    if (filter != nullptr && SetParamData(&info_, nullptr, filter, record, values) == 0 &&
                        values[kTarget] == nullptr)
                        ++empty;
                    for (char*& v : values)
                        AR_opfree(v);
                }
                std::exit(empty == static_cast<int>(std::size(records)) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ReadRuleFileTest, MissingRemovedAndReplacedFiles) {
    // A non-null start value shows that a missing file sets the pointer to null. The result is
    // still 0: having no rule is not an error.
    FILTERINFO* first = reinterpret_cast<FILTERINFO*>(1);
    EXPECT_EQ(Read("none", &first), 0);
    EXPECT_EQ(first, nullptr);

    Write("app", RuleBytes({{3, "old"}}));
    ASSERT_EQ(Read("app", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"old"});
    Write("app", RuleBytes({{3, "new"}}));
    ASSERT_EQ(Read("APP", &first), 0); // the cache, without regard to case
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"old"});
    fs::remove(dir_.Path("qvezrrule_app.bin"));
    ASSERT_EQ(Read("app", &first), 0); // existence is looked at before the cache
    EXPECT_EQ(first, nullptr);

    // A rule without blocks is kept: it is read once per run.
    Write("empty", RuleBytes({}));
    ASSERT_EQ(Read("empty", &first), 0);
    EXPECT_EQ(first, nullptr);
    Write("empty", RuleBytes({{3, "late"}}));
    ASSERT_EQ(Read("empty", &first), 0);
    EXPECT_EQ(first, nullptr);
}

TEST_F(ReadRuleFileTest, LogIdsThatBeginAlikeHaveTheirOwnRules) {
    Write("app", RuleBytes({{3, "short"}}));
    Write("app2", RuleBytes({{5, "long"}}));
    FILTERINFO* first = nullptr;
    // The longer id is cached first: a lookup that compared only the three letters of "app" would
    // then find the filters of "app2". The last read asks for "app2" again with both ids cached.
    ASSERT_EQ(Read("app2", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"long"});
    ASSERT_EQ(Read("app", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"short"});
    ASSERT_EQ(Read("app2", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"long"});
}

TEST_F(ReadRuleFileTest, LeadingDotStarPairsAreNotCompiled) {
    Write("dots", RuleBytes({{3, ".*.*"}, {7, ".*"}}));
    FILTERINFO* first = nullptr;
    ASSERT_EQ(Read("dots", &first), 0);
    ASSERT_EQ(Patterns(first), (std::vector<std::string>{".*.*", ".*"})); // the stored text stays
    // A plain ".*" gives the program to compare with. Both patterns must compile to exactly its
    // bytes, so the extra pair in ".*.*" leaves no trace in the program.
    rule::regexp* one = rule::reg_compile(".*");
    for (const FILTERINFO* f = first; f != nullptr; f = f->next) {
        ASSERT_NE(f->program, nullptr);
        ASSERT_EQ(f->program->size, one->size) << f->pattern;
        EXPECT_EQ(std::memcmp(f->program->program.get(), one->program.get(), one->size), 0) << f->pattern;
    }
    rule::reg_free(one);
}

TEST_F(ReadRuleFileTest, TestCopyServesItsOwnLogId) {
    qv::testing::TempDir tmp;
    std::string copy = tmp.Path("qvezrrule_mine.bin");
    std::ofstream(copy, std::ios::binary) << RuleBytes({{3, "test"}});
    // The copy carries the log id in its file name. The rule directory holds a rule for the same
    // id with another pattern, so the pattern read back shows which file was used.
    std::snprintf(LogcnvtPaths()->testrule, CMD_PATH_SIZE, "%s", copy.c_str());
    Write("mine", RuleBytes({{3, "registered"}}));
    Write("other", RuleBytes({{3, "other"}}));
    options_.rflag = 1;
    FILTERINFO* first = nullptr;
    ASSERT_EQ(Read("MINE", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"test"});
    ASSERT_EQ(Read("other", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"other"});
}

TEST_F(ReadRuleFileTest, DamagedFilesAreUnreadable) {
    const std::string good = RuleBytes({{3, "abc"}}); // header 24, block at 24: header, area 8, entry at 56
    // The block header takes 24 bytes, so the pattern starts at 48 and its area ends at 56, where
    // the entry begins. The entry's texts follow 40 fixed bytes, at 96.
    const size_t block = 24, entry = 56, entry_texts = entry + 40;
    // With three empty texts an entry of 44 bytes still holds its texts: only the alignment is wrong.
    const std::string body = rule::EncodeFilterBlock(3, "abc", {SetEntry(6, "")});
    const std::string empty_texts = rule::EncodeBinRuleHeader(static_cast<uint32_t>(24 + body.size()), 1) + body;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"short header", good.substr(0, 10)},
        {"block count past the file",
         [&] {
             std::string b = good;
             Put32(&b, 16, 1000);
             return b;
         }()},
        {"block length 0",
         [&] {
             // A walk that steps by the stored length would stay at this block for good, so 0 must
             // be refused, not followed.
             std::string b = good;
             Put32(&b, block, 0);
             return b;
         }()},
        {"block length past the end",
         [&] {
             std::string b = good;
             Put32(&b, block, 4096);
             return b;
         }()},
        {"block length not aligned",
         [&] {
             std::string b = good;
             Put32(&b, block, 60);
             return b;
         }()},
        {"entry offset past the block",
         [&] {
             std::string b = good;
             Put32(&b, block + 4, 4096);
             return b;
         }()},
        {"pattern without NUL",
         [&] {
             std::string b = good;
             // The eight bytes cover "abc", its NUL and the padding. The search for the pattern's
             // end must stop at 56 and not run on into the entry.
             std::memset(b.data() + block + 24, 'x', 8);
             return b;
         }()},
        {"entry length 0",
         [&] {
             std::string b = good;
             Put32(&b, entry, 0);
             return b;
         }()},
        {"entry length 20",
         [&] {
             std::string b = good;
             // 20 is less than the 40 fixed bytes in front of the texts, so the entry cannot even
             // hold its own fields.
             Put32(&b, entry, 20);
             return b;
         }()},
        {"entry length not aligned",
         [&] {
             std::string b = empty_texts;
             Put32(&b, entry, 44);
             return b;
         }()},
        {"text without NUL",
         [&] {
             std::string b = good;
             std::memset(b.data() + entry_texts, 'x', 8);
             return b;
         }()},
        {"more entries announced",
         [&] {
             std::string b = good;
             // Offset 12 of the block holds the entry count. One entry is stored, so a second
             // would have to lie past the block.
             Put32(&b, block + 12, 2);
             return b;
         }()},
        {"truncated block", good.substr(0, good.size() - 8)},
    };
    for (const Case& c : cases) {
        Write("bad", c.bytes);
        FILTERINFO* first = reinterpret_cast<FILTERINFO*>(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Read("bad", &first), 255) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Failed to read the normalization rule file. File=" + dir_.Path("qvezrrule_bad.bin")),
                  std::string::npos)
            << c.name << ": " << err;
        EXPECT_EQ(first, nullptr) << c.name;
    }
    Write("bad", good); // the damaged ones were never cached
    FILTERINFO* first = nullptr;
    ASSERT_EQ(Read("bad", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"abc"});
}

TEST_F(ReadRuleFileTest, PatternThatDoesNotCompile) {
    Write("app", RuleBytes({{3, "ok"}}));
    // The bracket is never closed. The file itself is well formed, so the message expected below
    // is not the one for an unreadable rule file.
    Write("broken", RuleBytes({{3, "(abc"}}));
    FILTERINFO* first = nullptr;
    ASSERT_EQ(Read("app", &first), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read("broken", &first), 255);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("Failed to normalize the audit log. Command line=qvezrlogcnvt"),
        std::string::npos);
    Write("app", RuleBytes({{3, "reloaded"}})); // the failure released the whole cache
    ASSERT_EQ(Read("app", &first), 0);
    EXPECT_EQ(Patterns(first), std::vector<std::string>{"reloaded"});
}

} // namespace
