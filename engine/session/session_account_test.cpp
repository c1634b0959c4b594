// The integrated logon over loopback: the account and its groups in the answer's order, the appending
// Kest form and the replacing account form, the server too old for it, a refused logon, a failing
// account request, and the session closed after every path past the logon; the account's copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/account.h"
#include "session_test_support.h"

namespace lumd::testing {
namespace {

using Lines = std::vector<std::string>;
using Ids = std::vector<int>;

// Group 8 has no comment text, so its line in Groups is expected to end at the slash, as "8
// audit/".
const std::string kThreeGroups = "[user]\nid = 42\nname = alice\ncomment = the first user\n"
                                 "group = 7, sales, the sales group\ngroup = 8, audit, \ngroup = 9, all, everyone\n";

// The groups of an account, as "id name/comment" lines.
Lines Groups(const CKestIntegratedAccount& account) {
    Ids ids;
    Lines names, comments, out;
    account.GetGroupIdArray(&ids);
    account.GetGroupNameArray(&names);
    account.GetGroupCommentArray(&comments);
    // The size checks only record a failure and go on, because a fatal gtest assertion can't be
    // used in a function that returns a value. The loop below therefore stops at the shortest of
    // the three vectors and never indexes past an end.
    EXPECT_EQ(names.size(), ids.size());
    EXPECT_EQ(comments.size(), ids.size());
    for (size_t i = 0; i < ids.size() && i < names.size() && i < comments.size(); ++i)
        out.push_back(std::to_string(ids[i]) + " " + names[i] + "/" + comments[i]);
    return out;
}

// Counts whole-line matches, so a line that merely contains the text is not counted.
size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    size_t n = 0;
    for (const std::string& l : lines)
        n += l == line ? 1 : 0;
    return n;
}

class SessionAccountTest : public SessionTest {
protected:
    // The Kest form into the members, with the road's logon.
    void Kest(CZovEdizSession& session, const char* password = "secret") {
        // The outputs are the fixture's members, so repeated calls within one test build on what
        // the earlier call left there.
        session.IntegratedLogonKest("alice", password, kHost, &id_, &name_, &comment_, &ids_, &names_, &comments_, "");
    }
    // The starting values differ from what the answers carry, so a test can tell an output that
    // was overwritten, emptied, appended to or left alone.
    int id_ = -1;
    std::string name_ = "old name", comment_ = "old comment";
    Ids ids_{1};
    Lines names_{"kept"}, comments_{"kept comment"};
};

TEST_F(SessionAccountTest, AccountAndGroupsInTheAnswersOrder) {
    StartRoad(40300020, kThreeGroups);
    auto session = NewSession();
    CKestIntegratedAccount account;
    // The account starts with one group of its own. IntegratedLogon gathers the answer in fresh
    // local vectors and then sets them, so neither this group nor those of the first call may
    // remain after the second.
    account.SetGroupIdArray(ids_);
    account.SetGroupNameArray(names_);
    account.SetGroupCommentArray(comments_);
    for (int call = 0; call < 2; ++call) {
        session->IntegratedLogon("alice", "secret", kHost, &account, "");
        EXPECT_FALSE(session->IsOpened());
    }
    int id = 0;
    std::string name, comment;
    account.GetUserId(&id);
    account.GetUserNameA(&name);
    account.GetUserComment(&comment);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(name, "alice");
    EXPECT_EQ(comment, "the first user");
    const Lines three{"7 sales/the sales group", "8 audit/", "9 all/everyone"};
    EXPECT_EQ(Groups(account), three) << "the account's groups are replaced";

    // The same session object logs on again after each logoff. The id and both texts are
    // overwritten, while the group vectors grow by three a call: 1 + 3 + 3 = 7 entries.
    for (int call = 0; call < 2; ++call) {
        Kest(*session);
        EXPECT_FALSE(session->IsOpened());
    }
    EXPECT_EQ(id_, 42);
    EXPECT_EQ(name_, "alice") << "emptied, then set once";
    EXPECT_EQ(ids_, (Ids{1, 7, 8, 9, 7, 8, 9})) << "the Kest form appends";
    EXPECT_EQ(names_, (Lines{"kept", "sales", "audit", "all", "sales", "audit", "all"}));
    EXPECT_EQ(comments_.back(), "everyone");
    // The account form calls the Kest form, so each of the four calls sends one account request.
    EXPECT_EQ(Count(Requests(), "0x8011"), 4u);
    EXPECT_TRUE(WaitEnded(4)) << "every call logs off";
}

TEST_F(SessionAccountTest, NoGroupsLeavesTheVectors) {
    StartRoad(40300020, "[user]\nid = 5\nname = alice\n");
    auto session = NewSession();
    Kest(*session);
    EXPECT_EQ(id_, 5);
    EXPECT_EQ(comment_, "");
    EXPECT_EQ(ids_, Ids{1});
    EXPECT_EQ(names_, Lines{"kept"});
    EXPECT_EQ(comments_, Lines{"kept comment"});
}

TEST_F(SessionAccountTest, FailuresCloseTheSessionPastTheLogon) {
    // Version 40300019 is one below the minimum: the logon succeeds, the session is closed and 82
    // is raised without an account request. A wrong password raises inside the logon, so there is
    // neither a request nor a logoff. In the last row the logon succeeds and the request fails;
    // the server's text is copied before the logoff empties the buffer, so the exception still
    // carries it.
    const struct Case {
        uint32_t version;
        std::string user; // the [user] section
        const char* password;
        int code;
        bool onServer;
        std::string message;    // a part of the exception's text
        size_t accountRequests; // 0x8011 sent
        size_t ends;            // logoffs the peer saw (0: the logon failed)
    } cases[] = {
        {40300019, kThreeGroups, "secret", 82, false, "", 0, 1},
        {40300020, kThreeGroups, "wrong", KEST_ERROR_LOGON, true, "", 0, 0},
        {40300020, "[user]\ncode = 16\nmsgid = LUM80110E\nmsgtext = no such account\n", "secret", KEST_ERROR_LOGON,
         true, "no such account", 1, 1},
    };
    for (const Case& c : cases) {
        StartRoad(c.version, c.user);
        auto session = NewSession();
        const Raised r = RaisedBy([&] { Kest(*session, c.password); });
        EXPECT_EQ(r.code, c.code) << c.version << " " << c.password;
        EXPECT_EQ(r.onServer, c.onServer) << c.version;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        if (c.code == 82) {
            EXPECT_EQ(r.message, "");
        }
        EXPECT_EQ(Count(Requests(), "0x8011"), c.accountRequests) << c.version << " " << c.password;
        // A refused logon leaves no logoff to wait for.
        if (c.ends > 0) {
            EXPECT_TRUE(WaitEnded(c.ends)) << c.version;
            EXPECT_STREQ(session->GetServerMessage(), "") << "the logoff empties the buffer";
        }
        EXPECT_FALSE(session->IsOpened());
        EXPECT_EQ(name_, "") << "emptied before the logon";
        EXPECT_EQ(comment_, "");
        // Unlike the two texts, the group vectors are not emptied at the start, so a failed call
        // leaves the caller's entries in place.
        EXPECT_EQ(ids_, Ids{1}) << "no group read";
        // The session is destroyed before the restart that prepares the next row.
        session.reset();
        Restart();
        // Put back so that the next row can again show the name being emptied.
        name_ = "old name";
    }
}

TEST_F(SessionAccountTest, NullOutputsAreRefusedBeforeTheLogon) {
    StartRoad(40300020, kThreeGroups);
    auto session = NewSession();
    EXPECT_EQ(RaisedBy([&] { session->IntegratedLogon("alice", "secret", kHost, nullptr, ""); }).code,
              KEST_ERROR_PARAM);
    // One null output is enough for the refusal. The check runs before the texts are emptied,
    // which is why the name keeps its old value below.
    EXPECT_EQ(RaisedBy([&] {
                  session->IntegratedLogonKest("alice", "secret", kHost, &id_, &name_, nullptr, &ids_, &names_,
                                               &comments_, "");
              }).code,
              KEST_ERROR_PARAM);
    EXPECT_EQ(Requests(), Lines{}) << "no logon";
    EXPECT_EQ(name_, "old name");
}

TEST(KestIntegratedAccount, CopiesShareNothing) {
    CKestIntegratedAccount original;
    int id = -1;
    original.GetUserId(&id);
    EXPECT_EQ(id, 0) << "a default account's id starts at 0";
    Ids ids{1, 2};
    Lines names{"a", "b"};
    original.SetUserId(3);
    original.SetUserName("user");
    original.SetUserComment(nullptr);
    original.SetGroupIdArray(ids);
    original.SetGroupNameArray(names);
    original.SetGroupCommentArray(names);

    CKestIntegratedAccount copy(original);
    CKestIntegratedAccount assigned;
    assigned = original;
    Lines changed{"x"};
    // One copy changes an array and the other a text, so the reads from the original below would
    // show storage shared with either of them.
    copy.SetGroupNameArray(changed);
    assigned.SetUserName("other");
    // The getters must replace what the caller's variable holds: an appending one would give three
    // entries here, not two.
    Lines got{"stale"};
    original.GetGroupNameArray(&got);
    EXPECT_EQ(got, names);
    std::string text = "stale";
    original.GetUserNameA(&text);
    EXPECT_EQ(text, "user");
    original.GetUserComment(&text);
    EXPECT_EQ(text, "");
    assigned.GetGroupIdArray(&ids);
    EXPECT_EQ(ids, (Ids{1, 2}));
    copy.GetGroupNameArray(&got);
    EXPECT_EQ(got, changed);
}

} // namespace
} // namespace lumd::testing
