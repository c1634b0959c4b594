// Dictionary backup and restore against the peer: the two-phase family with held answers and its
// lists, the synchronous family, and the texts that do not fit their requests.
#include <gtest/gtest.h>

#include <string>

#include "dictionary_test_support.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// A compact request of op 4001 or 4010 with its sub-code.
std::string Compact(uint16_t op, uint16_t sub, uint32_t length, std::vector<FieldBytes> fields = {}) {
    // The list is taken by value, so the sub-code can be appended here without changing the
    // caller's fields. It occupies bytes 34 and 35, the place WaitForRequest reads.
    fields.push_back({34, Le16(sub)});
    return RequestBlock(op, length, fields);
}

// Holds the words a two-phase or list call carries from one call to the next: job_ and done_ for
// the polling, ca_ for a kept answer. live_ is the segment count that each test compares against
// at its end.
class BackupTest : public DictionaryTest {
protected:
    // Hides the base method to take the segment baseline after the server has started, so segments
    // held by the setup itself are not counted as leaks of the calls under test.
    void StartServer(const std::string& rules = {}) {
        DictionaryTest::StartServer(rules);
        live_ = LiveSegments();
    }
    // Polls a two-phase call until it is done or fails.
    template <typename F>
    void Poll(F call) {
        // The bound turns a call that never finishes into failed expectations instead of a hang.
        // The loop needs done_ at 0, so the first call must be made before Poll: straight after
        // Reset done_ is 7 and nothing would run.
        for (int i = 0; i < 100000 && rcode_ == 0 && done_ == 0; ++i)
            call();
    }
    // True once the peer has logged the request, false after five seconds. A two-phase call
    // returns before its answer, so a test waits here before it polls against a request known to
    // have arrived.
    bool WaitForRequest(uint16_t sub) const {
        return peer_->log().WaitFor(
            [sub](const serverpeer::LogRecord& r) {
                // A size above 35 guarantees that both bytes of the sub-code are present. Only the
                // low byte is compared, which is enough for the sub-codes below 256 used here.
                return r.kind == RecordKind::kBlock && r.op == 4001 && r.bytes.size() > 35 &&
                       static_cast<uint8_t>(r.bytes[34]) == sub;
            },
            std::chrono::seconds(5));
    }
    // Makes the next two-phase call start a new request. done_ becomes 7, a value other than the 0
    // and 1 the calls report, so a later 0 proves that the call wrote it. rcode_ is left alone.
    void Reset() {
        job_ = 0;
        done_ = 7;
        ca_ = nullptr;
    }
    uint32_t job_ = 0;
    uint32_t done_ = 7;
    void* ca_ = nullptr;
    uint64_t live_ = 0;
};

// The rule has two answers in order: a success that stays held until Release, then a failure. The
// same lambda therefore drives two full rounds, with Reset between them.
TEST_F(BackupTest, TwoPhaseBackupIsPolledUntilItsHeldAnswerComes) {
    AnswerRule rule("backup", 4001);
    rule.Sub(2).Hold().Compact(60, 36, 0);
    // The failure text begins at 54 and fills the rest of the block, so the length is 54 + 300 =
    // 354. The server rcode 7 is at 36 and the message id at 44.
    rule.Then().Compact(54 + 300, 36, 7, 44, "LUM4001E", 54, std::string(300, 'E'));
    StartServer(rule.str());
    Reset();
    const auto backup = [&] { DICAPBackupDictionary(cv_, &rcode_, &job_, &done_, 3, "/backup/dic", msgId_, msgText_); };
    backup();
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 0u);
    EXPECT_NE(job_, 0u);
    ASSERT_TRUE(WaitForRequest(2));
    // This poll runs with the request at the peer and its answer held, so it must report success
    // with done_ still 0.
    backup();
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(done_, 0u) << "the answer is held";
    peer_->Release("backup");
    Poll(backup);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    // The block count is taken after completion, so the comparison below shows that a finished job
    // is answered locally.
    const size_t sent = DictionaryBlocks().size();
    backup(); // done already: 0 without traffic
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), sent);
    // A failure text of 300 bytes arrives cut to 255 and a NUL.
    Reset();
    backup();
    Poll(backup);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgId_, "LUM4001E");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'E'));
    // The length is 300 whatever the path: the text starts at 42 and has 300 - 42 = 258 bytes of
    // room. The i16 at 40 gives the 11 bytes in use.
    EXPECT_EQ(DictionaryBlocks().front(),
              Compact(4001, 2, 300, {{36, Le32(3)}, {40, Le16(11)}, {42, "/backup/dic"}}));
    EXPECT_EQ(LiveSegments(), live_);
}

// The members place their results and failure messages at different offsets, so each answer is
// built by hand. The rule without a Sub serves the restore and the two drops, whose only result is
// the rcode.
TEST_F(BackupTest, TwoPhaseValuesComeFromTheirOwnOffsets) {
    // A text result is an i16 length at 40 and the bytes at 42. The failure messages differ: this
    // member's id and text are at 304 and 314, those of sub-code 9 at 48 and 58.
    StartServer(AnswerRule("section", 4001).Sub(6).Block(60).I16(36, 0).I16(40, 5).Bytes(42, "S=abc").Then()
                    .Compact(330, 36, 9, 304, "LUM4006E", 314, "no section").str() +
                AnswerRule("home", 4001).Sub(7).Block(50).I16(36, 0).I16(40, 6).Bytes(42, "/home/").str() +
                AnswerRule("status", 4001).Sub(9).Block(44).I16(36, 0).U32(40, 3).Then()
                    .Compact(70, 36, -2, 48, "LUM4009E", 58, "status").str() +
                AnswerRule("others", 4001).Compact(60, 36, 0).str());
    char text[LUMVW_TEXT_SIZE] = "old";
    int32_t status = -1;
    // One complete round: reset, first call, polling. The ASSERT leaves only this lambda, so after
    // a failed first call the test goes on with the expectations that follow.
    const auto run = [&](auto call) {
        Reset();
        call();
        ASSERT_EQ(rcode_, 0) << msgText_;
        Poll(call);
    };
    run([&] { DICAPGetSectionDefinition(cv_, &rcode_, &job_, &done_, text, msgId_, msgText_); });
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text, "S=abc");
    // The second round takes the answer after Then, whose rcode 9 and message must reach the
    // caller.
    run([&] { DICAPGetSectionDefinition(cv_, &rcode_, &job_, &done_, text, msgId_, msgText_); });
    EXPECT_EQ(rcode_, 9);
    EXPECT_STREQ(msgId_, "LUM4006E");
    EXPECT_STREQ(msgText_, "no section");
    run([&] { DICAPGetHomeDirectory(cv_, &rcode_, &job_, &done_, text, msgId_, msgText_); });
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text, "/home/");
    run([&] { DICAPGetDictionaryStatus(cv_, &rcode_, &job_, &done_, &status, msgId_, msgText_); });
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(status, 3);
    // Set back to -1 so that the check after the failing round shows that a failure leaves the
    // caller's value untouched.
    status = -1;
    run([&] { DICAPGetDictionaryStatus(cv_, &rcode_, &job_, &done_, &status, msgId_, msgText_); });
    EXPECT_EQ(rcode_, -2);
    EXPECT_STREQ(msgText_, "status");
    EXPECT_EQ(status, -1);
    run([&] { DICAPRestoreDictinary(cv_, &rcode_, &job_, &done_, 4, "R", msgId_, msgText_); });
    run([&] { DICAPDropDictionary(cv_, &rcode_, &job_, &done_, 5, msgId_, msgText_); });
    run([&] { DICAPDropDictionaryX(cv_, &rcode_, &job_, &done_, 6, msgId_, msgText_); });
    EXPECT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    // Two section, one home, two status, one restore and two drop requests make 8. Polls add none,
    // which is why the indexes below can skip the repeats at 1 and 4.
    ASSERT_EQ(blocks.size(), 8u);
    EXPECT_EQ(blocks[0], Compact(4001, 6, 36));
    EXPECT_EQ(blocks[2], Compact(4001, 7, 36));
    EXPECT_EQ(blocks[3], Compact(4001, 9, 36));
    // A one-byte text still gives a block of 84 bytes: the room from 42 is 42 bytes, and the
    // length at 40 tells how much of it is used.
    EXPECT_EQ(blocks[5], Compact(4001, 4, 84, {{36, Le32(4)}, {40, Le16(1)}, {42, "R"}}));
    EXPECT_EQ(blocks[6], Compact(4001, 5, 40, {{36, Le32(5)}}));
    EXPECT_EQ(blocks[7], Compact(4001, 12, 40, {{36, Le32(6)}}));
    EXPECT_EQ(LiveSegments(), live_);
}

// A block of a two-phase list answer: server rcode 0 at 36, counters at 40 and 44, records from 48.
AnswerRule& ListBlock(AnswerRule& rule, const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records)
        bytes += r;
    // Each call adds one block to the answer being built, so several calls before Then make an
    // answer of several blocks. The counter at 40 is not set here.
    return rule.Block(static_cast<uint32_t>(48 + bytes.size()))
        .I16(36, 0)
        .U32(44, static_cast<uint32_t>(records.size()))
        .Bytes(48, bytes);
}

// The five numbers are base + 1 to base + 5, so Member(20, "third") carries 21 to 25 and a test
// can tell from one value which record it received.
std::string Member(uint32_t base, const std::string& name) {
    return Le32(base + 1) + Le32(base + 2) + Le32(base + 3) + Le32(base + 4) + Le32(base + 5) + PrefixedText(name);
}

// The first answer is three blocks of 2, 0 and 1 records, the second a single empty block.
// Together they cover reading across blocks, an empty block in the middle and a list with nothing
// in it.
TEST_F(BackupTest, TwoPhaseListsKeepTheirAnswerAndReadOnWhenDone) {
    AnswerRule members("members", 4001);
    members.Sub(1).Hold();
    ListBlock(members, {Member(0, "first"), Member(10, "second")});
    // The empty block must be passed over and not taken for the end of the list, or "third" would
    // never be returned.
    ListBlock(members, {});
    ListBlock(members, {Member(20, "third")});
    members.Then();
    ListBlock(members, {});
    AnswerRule backups("backups", 4001);
    backups.Sub(3);
    ListBlock(backups, {PrefixedText("b1") + PrefixedText("/path/1")});
    StartServer(members.str() + backups.str());
    int32_t v[5] = {};
    char name[LUMVW_TEXT_SIZE] = "";
    const auto get = [&] {
        DICAPGetMemberList(cv_, &rcode_, &job_, &done_, &ca_, 77, &v[0], name, &v[1], &v[2], &v[3], &v[4], msgId_,
                           msgText_);
    };
    Reset();
    get();
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_TRUE(WaitForRequest(1));
    get();
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca_, nullptr) << "nothing kept while the answer is outstanding";
    peer_->Release("members");
    Poll(get);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name, "first") << "the call that receives the answer returns its first record";
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[4], 5);
    // Taken once the whole answer is in, so the later comparison proves that the remaining records
    // come from the chain kept in ca_.
    const size_t sent = DictionaryBlocks().size();
    for (const char* expected : {"second", "third"}) {
        get();
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(name, expected);
    }
    // Shows that the numbers came from the third block too, not just the name: Member(20, ...)
    // starts at 21.
    EXPECT_EQ(v[0], 21);
    get();
    // The call after the last record reports 10 and empties ca_, so the caller has nothing left to
    // release.
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), sent) << "reading on sends nothing";
    // An answer of one empty block ends on the call that receives it.
    Reset();
    get();
    Poll(get);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);

    char t1[LUMVW_TEXT_SIZE], t2[LUMVW_TEXT_SIZE];
    const auto backup = [&] {
        DICAPGetBackupList(cv_, &rcode_, &job_, &done_, &ca_, 8, 9, t1, t2, msgId_, msgText_);
    };
    Reset();
    backup();
    Poll(backup);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t1, "b1");
    EXPECT_STREQ(t2, "/path/1");
    // The list has one record, so the second call already finds its end.
    backup();
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    const auto blocks = DictionaryBlocks();
    // Two member requests and one backup request, whatever number of polls and reads each list
    // took.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], Compact(4001, 1, 40, {{36, Le32(77)}}));
    EXPECT_EQ(blocks[2], Compact(4001, 3, 44, {{36, Le32(8)}, {40, Le32(9)}}));
    EXPECT_EQ(LiveSegments(), live_);
}

// These calls return with their answer, so no job or done words are involved. Repeat lets one bare
// answer of 320 bytes serve all six requests.
TEST_F(BackupTest, SynchronousFamilyRequests) {
    StartServer(AnswerRule("ex", 4010).Answer(320).Repeat("last").str());
    // A null path is accepted and sent as a request without text, as the first expected block
    // shows.
    DICAPBackupDictionaryEx(cv_, &rcode_, nullptr, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // 258 bytes is exactly the room of the path: 296 - 38. The next longer length is refused in
    // the test below.
    DICAPBackupDictionaryEx(cv_, &rcode_, std::string(258, 'p').c_str(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The shortest and the longest text: the field runs from 42 to the number at 80, which leaves
    // 38 bytes. The full one must not run into that number.
    for (const std::string& text : {std::string("r"), std::string(38, 'r')}) {
        DICAPRestoreDictionaryEx(cv_, &rcode_, 1, text.c_str(), 2, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }
    DICAPDropDictionaryEx(cv_, &rcode_, msgId_, msgText_);
    DICAPDropBackupEx(cv_, &rcode_, "old", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[0], Compact(4010, 1, 296));
    EXPECT_EQ(blocks[1], Compact(4010, 1, 296, {{36, Le16(258)}, {38, std::string(258, 'p')}}));
    EXPECT_EQ(blocks[2], Compact(4010, 2, 84, {{36, Le32(1)}, {40, Le16(1)}, {42, "r"}, {80, Le32(2)}}));
    EXPECT_EQ(blocks[3],
              Compact(4010, 2, 84, {{36, Le32(1)}, {40, Le16(38)}, {42, std::string(38, 'r')}, {80, Le32(2)}}));
    EXPECT_EQ(blocks[4], Compact(4010, 3, 36));
    EXPECT_EQ(blocks[5], Compact(4010, 4, 76, {{36, Le16(3)}, {38, "old"}}));
    EXPECT_EQ(LiveSegments(), live_);
}

// Each call must fail before anything is sent, first because of its text and then because the
// connection has been stopped.
TEST_F(BackupTest, TextsBeyondTheirRoomAndAMissingPathSendNothing) {
    StartServer(AnswerRule("ex", 4010).Answer(320).Repeat("last").str());
    // The lengths 259, 43 and 39 are one byte above the rooms of 258, 42 and 38, so they test the
    // limits themselves. 300 is well beyond the 258 of the synchronous backup.
    const std::string t259(259, 'x'), t43(43, 'x'), t39(39, 'x'), t300(300, 'x');
    // A refusal by the client gives rcode 16 and a text that mentions the room, but no message id.
    const auto refused = [&](const char* what) {
        EXPECT_EQ(rcode_, 16) << what;
        EXPECT_STREQ(msgId_, "");
        EXPECT_NE(std::string(msgText_).find("room"), std::string::npos) << msgText_;
    };
    Reset();
    DICAPBackupDictionary(cv_, &rcode_, &job_, &done_, 1, t259.c_str(), msgId_, msgText_);
    refused("backup");
    // No job may be left behind by a refused first call, or the next call would poll for an answer
    // that never comes.
    EXPECT_EQ(job_, 0u);
    DICAPRestoreDictinary(cv_, &rcode_, &job_, &done_, 1, t43.c_str(), msgId_, msgText_);
    refused("restore");
    DICAPBackupDictionaryEx(cv_, &rcode_, t300.c_str(), msgId_, msgText_);
    refused("backup ex");
    DICAPRestoreDictionaryEx(cv_, &rcode_, 1, t39.c_str(), 2, msgId_, msgText_);
    refused("restore ex");
    DICAPDropBackupEx(cv_, &rcode_, t39.c_str(), msgId_, msgText_);
    refused("drop backup ex");
    char name[LUMVW_TEXT_SIZE];
    int32_t value = 0;
    DICAPGetMemberListEx(cv_, &rcode_, 0, 0, 1, &ca_, t39.c_str(), name, &value, msgId_, msgText_);
    refused("member list ex");
    EXPECT_EQ(ca_, nullptr);
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(LiveSegments(), live_);
    // With the connection stopped, the synchronous, list and two-phase calls below all end with 4,
    // and the log of dictionary blocks stays empty.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    FillMessages();
    DICAPDropDictionaryEx(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    DICAPGetBackupListEx(cv_, &rcode_, 0, 0, 1, &ca_, 1, name, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    Reset();
    DICAPDropDictionary(cv_, &rcode_, &job_, &done_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// A block of a synchronous list answer: counters at 332 and 336, records from 340.
AnswerRule& ExListBlock(AnswerRule& rule, const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records)
        bytes += r;
    // The count at 336 includes the records a reader skips, so it can be larger than the number of
    // records returned.
    return rule.Answer(static_cast<uint32_t>(340 + bytes.size()))
        .U32(336, static_cast<uint32_t>(records.size()))
        .Bytes(340, bytes);
}

// Records with -1 are placed before a good record in both blocks of the first answer, and fill the
// whole of the second. The backup list then covers closing by op 2 and a server error.
TEST_F(BackupTest, SynchronousListsSkipMinusOneAndCloseByOp2) {
    AnswerRule members("members", 4010);
    members.Sub(6);
    ExListBlock(members, {PrefixedText("m1") + Le32(0xFFFFFFFF), PrefixedText("m2") + Le32(5)});
    ExListBlock(members, {PrefixedText("m3") + Le32(0xFFFFFFFF), PrefixedText("m4") + Le32(6)});
    members.Then();
    ExListBlock(members, {PrefixedText("x") + Le32(0xFFFFFFFF), PrefixedText("y") + Le32(0xFFFFFFFF)});
    AnswerRule backups("backups", 4010);
    backups.Sub(5);
    ExListBlock(backups, {PrefixedText("b") + PrefixedText("p")});
    backups.Then().Answer(320).ServerError(5, "LUM4010E", "no backups");
    StartServer(members.str() + backups.str());
    char name[LUMVW_TEXT_SIZE];
    int32_t value = -7;
    const auto member = [&](int32_t op) {
        DICAPGetMemberListEx(cv_, &rcode_, 0, 0, op, &ca_, "bk", name, &value, msgId_, msgText_);
    };
    // m1 and m3 carry -1 and must not appear. Reaching m4 also shows that the skipping continues
    // over the block boundary.
    for (const auto& [n, v] : {std::pair{"m2", 5}, std::pair{"m4", 6}}) {
        member(1);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(name, n);
        EXPECT_EQ(value, v);
    }
    // No record is left, so the call ends the list and clears ca_, and the next call with op 1
    // sends a new request.
    member(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    member(1); // every record carries -1
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);

    char t1[LUMVW_TEXT_SIZE] = "old", t2[LUMVW_TEXT_SIZE] = "old";
    const auto backup = [&](int32_t op) {
        DICAPGetBackupListEx(cv_, &rcode_, 0, 0, op, &ca_, 4, t1, t2, msgId_, msgText_);
    };
    backup(2); // the first call sends, then ends the list
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    // Closing the list delivers no record, so the caller's text keeps its old content.
    EXPECT_STREQ(t1, "old");
    // ca_ is empty again, so op 1 sends a second request. Its server error must come back as the
    // rcode with nothing kept in ca_.
    backup(1);
    EXPECT_EQ(rcode_, 5);
    EXPECT_STREQ(msgText_, "no backups");
    EXPECT_EQ(ca_, nullptr);
    const auto blocks = DictionaryBlocks();
    // Two member and two backup requests: each call made with an empty ca_ sent one, and reading
    // on sent none.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], Compact(4010, 6, 76, {{36, Le16(2)}, {38, "bk"}}));
    EXPECT_EQ(blocks[2], Compact(4010, 5, 40, {{36, Le32(4)}}));
    EXPECT_EQ(LiveSegments(), live_);
}

} // namespace
} // namespace lumvw::testing
