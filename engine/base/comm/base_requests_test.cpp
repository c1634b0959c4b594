/*
 * Tests the base requests against a peer whose answers are scripted by a rules text given at
 * logon. Each fixture test logs on, calls the exports, and checks the return codes and outputs;
 * several also check the raw bytes the peer recorded. The last two tests need no peer: one covers
 * failures to start the display program, the other a context without a current path.
 */
#include "base_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "logon_test_support.h"
#include "platform_standins.h"

namespace {

using lumc::testing::LogonTest;
using serverpeer::RecordKind;

class BaseRequestTest : public LogonTest {
protected:
    // An ASSERT that fails in here leaves only this helper, not the test that called it.
    void LogOn(const std::string& rules) {
        StartPeer(rules);
        ASSERT_EQ(Logon("alice", "secret"), 0u);
    }
    // The last block the peer received with this FUNC_ID.
    std::string LastBlock(uint32_t func) {
        // Later matches overwrite earlier ones, so the last block wins. With no match the string
        // is empty, and a caller's substr at 32 or 48 throws, which fails the test.
        std::string bytes;
        for (const auto& block : peer_->log().Of(RecordKind::kBlock))
            if (block.func == func)
                bytes = block.bytes;
        return bytes;
    }
    char id_[16] = {};
    char text_[1024] = {};
};

TEST_F(BaseRequestTest, VersionAndSegmentsOfAnOldServer) {
    LogOn("[server]\nold_server = yes\n");
    // The starting values 99 and 7 differ from the expected ones, so the checks prove that both
    // were written.
    uint32_t rc = 99, version = 7;
    PUMC_GetVersion(cv_, &rc, &version, id_, text_);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(version, 0u);
    DELSG1(cv_, &rc, "SEG", id_, text_);
    EXPECT_EQ(rc, 0xFFFFFFFFu);
}

TEST_F(BaseRequestTest, NamedSegments) {
    // Spread over three blocks, so GETSG1 has to join the pieces at the right offsets.
    const std::string data(3000, 'd');
    LogOn("[segment PARTS]\ndata = " + data + "\nblocks = 3\n[server]\nsegment_missing_code = 8\n");
    uint32_t rc = 99, size = 0;
    void* segment = nullptr;
    GETSG1(cv_, &rc, "PARTS", &size, &segment, id_, text_);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(std::string(static_cast<const char*>(segment), size), data);
    int32_t segRc = 0;
    // The segment belongs to the caller after GETSG1.
    FRESG0(cv_, &segRc, &segment);
    // Six characters, to include the NUL after the name that the cleared request block supplies.
    EXPECT_EQ(LastBlock(lumc::kFuncGetSegment).substr(32, 6), std::string("PARTS\0", 6));

    DELSG1(cv_, &rc, "NONE", id_, text_);
    EXPECT_EQ(rc, 8u) << "the server's code";
    DELSG1(cv_, &rc, "PARTS", id_, text_);
    EXPECT_EQ(rc, 0u);
}

TEST_F(BaseRequestTest, SegmentLargerThanItsAnswerIsRefused) {
    // A block of 48 bytes carries 48 - 40 = 8 bytes of data but announces 100000000, so the call
    // must end before a segment is allocated.
    LogOn("[answer big]\nfunc = 0x8000\nblock = 48\nu32 = 32 0\nu32 = 36 100000000\n");
    uint32_t rc = 0, size = 0;
    void* segment = nullptr;
    GETSG1(cv_, &rc, "X", &size, &segment, id_, text_);
    EXPECT_EQ(rc, 20u);
    EXPECT_EQ(segment, nullptr);
}

TEST_F(BaseRequestTest, MessageLanguage) {
    LogOn("");
    // Type 1 follows the locale and is stored as 2 (Japanese) or 3 (English). The last two cases
    // have no locale and show that other types are stored unchanged.
    struct Case {
        std::optional<std::string> locale;
        uint16_t type;
        uint16_t stored;
    } const cases[] = {
        {"Japanese_Japan.932", 1, 2},
        {"English_United States.1252", 1, 3},
        {std::nullopt, 1, 3},
        {{}, 3, 3},
        {{}, 2, 2},
    };
    for (const Case& c : cases) {
        lumc::SetUserLocaleNameForTest(c.locale);
        uint32_t rc = 99;
        SetUseLanguageType(cv_, &rc, c.type);
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(cv_->context->languageType, c.stored);
        const std::string block = LastBlock(lumc::kFuncLanguage);
        // The 32-byte header and a 16-bit type; the stored value is sent, never the 1 that was
        // passed in.
        ASSERT_EQ(block.size(), 34u);
        EXPECT_EQ(static_cast<uint8_t>(block[32]), c.stored);
        EXPECT_EQ(lumc::UserDefaultLocaleName(), c.locale) << "the process's locale is left as it was";
    }
    // Removes the override so that it does not reach the tests that follow.
    lumc::ResetUserLocaleNameForTest();

    // A context whose language was never set: the query itself fills in Japanese and the matching
    // character set.
    PUMCVT* fresh = lumc::MakeBareContext();
    uint32_t rc = 99;
    uint16_t type = 0;
    GetUseLanguageType(fresh, &rc, &type);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(fresh->context->charsetCode, 31);
    lumc::DestroyContext(fresh);
}

TEST_F(BaseRequestTest, EnvironmentValuesAndForceKill) {
    LogOn("[env]\nQD_USER_IDLE_TIME = 600\n[server]\nforce_kill_state = 5\n");
    uint32_t rc = 99;
    // Preset to show that a variable the server does not have leaves the caller's buffer alone
    // while rcode is still 0.
    char value[1024] = "untouched";
    CSYS_GetEnvSV(cv_, &rc, "QD_USER_IDLE_TIME", value, id_, text_);
    EXPECT_EQ(rc, 0u);
    EXPECT_STREQ(value, "600");
    std::strcpy(value, "untouched");
    CSYS_GetEnvSV(cv_, &rc, "QD_MISSING", value, id_, text_);
    EXPECT_EQ(rc, 0u);
    EXPECT_STREQ(value, "untouched");
    uint32_t state = 0;
    LumcPermitForceKillState(cv_, &rc, &state, id_, text_);
    EXPECT_EQ(state, 5u);
    LumcPermitForceKill(cv_, &rc, 1, id_, text_);
    EXPECT_EQ(rc, 0u);
    // The explicit length 4 is needed because the expected little-endian bytes contain NULs, which
    // would end the literal early.
    EXPECT_EQ(LastBlock(lumc::kFuncPermitForceKill).substr(48, 4), std::string("\x01\0\0\0", 4));
    LumcNoteUserStat(cv_, &rc, 7, id_, text_);
    EXPECT_EQ(LastBlock(lumc::kFuncUserStat).substr(48, 4), std::string("\x07\0\0\0", 4));
}

TEST_F(BaseRequestTest, AccountWithTwoGroups) {
    LogOn("[user]\nid = 11\nname = alice\ncomment = the user\ngroup = 21, staff, all of us\ngroup = 22, ops, "
          "night shift\n");
    uint32_t rc = 99;
    LUMCSV_KESTACCOUNT account;
    LUMCSV_GetKestUserInfo(cv_, &rc, &account, id_, text_);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(account.user.id, 11);
    EXPECT_STREQ(account.user.name, "alice");
    EXPECT_STREQ(account.user.comment, "the user");
    ASSERT_EQ(account.groupCount, 2u);
    // The second group is checked because it depends on the 516-byte step between records.
    EXPECT_EQ(account.groups[1].id, 22);
    EXPECT_STREQ(account.groups[1].name, "ops");
    EXPECT_STREQ(account.groups[1].comment, "night shift");
    LUMCSV_FreeKestUserInfo(&account);
    EXPECT_EQ(account.groups, nullptr);
    // The structure in memory is as long as a record in the answer, kAccountRecordSize.
    static_assert(sizeof(LUMCSV_KESTUSERINFO) == 516);
}

TEST_F(BaseRequestTest, UserListsAndTheirCursor) {
    // An empty list, three users without a block limit, and the same three at two per block, where
    // the cursor must cross into a second block for "cy".
    struct Case {
        const char* rules;
        std::vector<std::string> names;
    } const cases[] = {
        {"[userlist]\n", {}},
        {"[userlist]\nuser = 1, 101, ann, a\nuser = 1, 102, bob, b\nuser = 2, 103, cy, c\n", {"ann", "bob", "cy"}},
        {"[userlist]\nper_block = 2\nuser = 1, 101, ann, a\nuser = 1, 102, bob, b\nuser = 2, 103, cy, c\n",
         {"ann", "bob", "cy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        Restart();
        LogOn(c.rules);
        void* cursor = nullptr;
        std::vector<std::string> got;
        uint32_t rc = 0, type = 0, lin = 0;
        // One byte more than the 255 and 257 that LUMC_GetUserList may write.
        char name[256], comment[258];
        // Four calls are enough for three users and the end; the limit turns a cursor that never
        // ends into a failure instead of a hang.
        for (int call = 0; call < 10; ++call) {
            LUMC_GetUserList(cv_, &rc, &cursor, 0, 0, 0, &type, &lin, name, comment, id_, text_);
            if (rc != 0)
                break;
            got.push_back(name);
        }
        EXPECT_EQ(rc, lumc::kRcEndOfList);
        EXPECT_EQ(cursor, nullptr);
        EXPECT_EQ(got, c.names);
    }
    // Stopping early releases the cursor.
    void* cursor = nullptr;
    uint32_t rc = 0, type = 0, lin = 0;
    char name[256], comment[258];
    // Still logged on with the rules of the last case, so the first user is ann with 101.
    LUMC_GetUserList(cv_, &rc, &cursor, 0, 0, 0, &type, &lin, name, comment, id_, text_);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(lin, 101u);
    EXPECT_NE(cursor, nullptr);
    LUMC_GetUserList(cv_, &rc, &cursor, 1, 0, 0, &type, &lin, name, comment, id_, text_);
    EXPECT_EQ(cursor, nullptr);
}

TEST_F(BaseRequestTest, NoticeOfTheApplicationKindGoesToTheDisplayProgram) {
    // Quotes, a semicolon and $(x) would be changed or executed by a shell, so an exact match
    // shows that none was involved.
    const std::string notice = "say \"hi\"; rm -rf / $(x) 'q'";
    const std::string record = dir_.Path("notices.txt");
    env_.Set("QD_OUTPUT_MSG", NOTICE_RECORDER);
    // Reaches the recorder through the inherited environment.
    env_.Set("NOTICE_RECORDER_FILE", record);
    LogOn("[server]\nappkind_notice = " + notice + "\n");
    uint32_t rc = 99;
    LumcNoteAppKind(cv_, &rc, 1, 2, 3, id_, text_);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(LastBlock(lumc::kFuncAppKind).substr(48, 12), std::string("\1\0\0\0\2\0\0\0\3\0\0\0", 12));
    // One argument, preceded by its length, so a notice split at its spaces would not match.
    const std::string expected = "prog=notice_recorder argc=1\n" + std::to_string(notice.size()) + ":" + notice + "\n";
    std::string got;
    // The display program is a process of its own: on a loaded machine it may take seconds to start.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         got != expected && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The file may be missing or half written at first; the loop goes on until the whole text
        // matches or the time is up.
        got = qv::testing::ReadFile(record);
    }
    EXPECT_EQ(got, expected);
}

TEST_F(BaseRequestTest, ServerCodeOfTheApplicationKind) {
    LogOn("[server]\nappkind_code = 12\nappkind_msgid = LUM13001E\nappkind_text = not allowed\n");
    uint32_t rc = 0;
    LumcNoteAppKind(cv_, &rc, 1, 2, 3, id_, text_);
    // The server's code becomes rcode, and the message at offset 48 is copied out instead of being
    // shown as a notice.
    EXPECT_EQ(rc, 12u);
    EXPECT_STREQ(id_, "LUM13001E");
    EXPECT_STREQ(text_, "not allowed");
}

TEST(NoticeProgram, StartFailures) {
    lumc::testing::ScopedEnv env("QD_OUTPUT_MSG", "/nonexistent/display-program");
    uint32_t rc = 0;
    // A null handle will do, as StartNoticeProgram does not use it.
    lumc::StartNoticeProgram(nullptr, &rc, "text");
    EXPECT_EQ(rc, lumc::kRcProgramNotFound);
    env.Set("QD_OUTPUT_MSG", std::nullopt);
    // The default name has no directory, so it is searched along PATH, which now leads nowhere.
    env.Set("PATH", "/nonexistent");
    lumc::StartNoticeProgram(nullptr, &rc, "text");
    EXPECT_EQ(rc, lumc::kRcProgramNotFound) << "LumcMsg.exe along PATH";
}

TEST(BaseRequests, WithoutACurrentPath) {
    // No logon has taken place, so there is no path to send on, and the call must return with an
    // error instead of waiting for an answer.
    PUMCVT* cv = lumc::MakeBareContext();
    uint32_t rc = 0, version = 0;
    char id[16], text[1024];
    PUMC_GetVersion(cv, &rc, &version, id, text);
    EXPECT_EQ(rc, 4u);
    lumc::DestroyContext(cv);
}

} // namespace
