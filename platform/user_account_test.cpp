/*
 * Checks the token groups, the administrators setting and the user name against the real
 * credentials of the test process. Tests that need a known identity run only as root, and the
 * unprivileged view comes from a child run under the nobody ids. Settings are written through the
 * registry and read back by the code under test, so the order of writes and checks matters within
 * a test.
 */
#include "user_account.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "registry.h"
#include "scoped_machine_root.h"
#include "unprivileged_child.h"

namespace qv::platform {
namespace {

using qv::testing::kNobodyGid;
using qv::testing::kNobodyUid;
using qv::testing::RunAsUser;

class UserAccountTest : public qv::testing::MachineRootTest {};

// Uses the two-call pattern: the first call fails but yields the count, the second fills an array
// of exactly that size. The order of the SIDs is kept, and the tests compare it.
std::vector<std::string> Sids() {
    uint32_t count = 0;
    EXPECT_EQ(GetTokenGroups(nullptr, 0, &count), kErrorInsufficientBuffer);
    std::vector<TokenGroup> groups(count);
    EXPECT_EQ(GetTokenGroups(groups.data(), count, &count), 0);
    std::vector<std::string> sids;
    for (const TokenGroup& g : groups) {
        EXPECT_EQ(g.attributes, kSeGroupDefault);
        sids.push_back(g.sid);
    }
    return sids;
}

TEST_F(UserAccountTest, RootTokenHoldsAdministratorsAndAccount500) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    EXPECT_EQ(Sids(), (std::vector<std::string>{"S-1-1-0", "S-1-5-32-545", "S-1-5-32-544", "S-1-5-21-0-0-0-500"}));
}

// The child reports through its exit status: 1 when the token is the expected one.
TEST_F(UserAccountTest, UnprivilegedTokenFollowsTheAdministratorsGroupSetting) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const std::vector<std::string> plain{"S-1-1-0", "S-1-5-32-545", "S-1-5-21-0-0-0-66534"};
    const std::vector<std::string> admin{"S-1-1-0", "S-1-5-32-545", "S-1-5-32-544", "S-1-5-21-0-0-0-66534"};
    // Runs before the setting is written, so the administrators group is still the default gid 0,
    // which the child must not hold. The account SID ends in 1000 + 65534 = 66534.
    EXPECT_EQ(RunAsUser(kNobodyUid, kNobodyGid, [&] { return Sids() == plain && !IsAdministrator() ? 1 : 0; }), 1);
    ASSERT_EQ(RegSetValue(RegHive::LocalMachine, kSecurityKey, kAdministratorsGroupValue, RegValue::Sz("65534")), 0);
    ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);  // the child reads the registry file
    EXPECT_EQ(AdministratorsGroupId(), kNobodyGid);
    EXPECT_EQ(RunAsUser(kNobodyUid, kNobodyGid, [&] { return Sids() == admin && IsAdministrator() ? 1 : 0; }), 1);
}

TEST_F(UserAccountTest, AdministratorsGroupByNameOrNumber) {
    // The cases cover a name lookup, a number that needs no existing group, and two fallbacks to
    // the default: an unknown name and an empty setting.
    struct Case {
        const char* setting;
        gid_t gid;
    } cases[] = {{"root", 0}, {"4711", 4711}, {"no-such-group-qv", kDefaultAdministratorsGid}, {"", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(RegSetValue(RegHive::LocalMachine, kSecurityKey, kAdministratorsGroupValue, RegValue::Sz(c.setting)), 0);
        EXPECT_EQ(AdministratorsGroupId(), c.gid) << c.setting;
    }
}

TEST_F(UserAccountTest, UserNameAsksForRoomWhenTheBufferIsSmall) {
    char name[128];
    uint32_t size = sizeof name;
    ASSERT_TRUE(GetUserName(name, &size));
    EXPECT_EQ(size, std::string(name).size() + 1);
    if (geteuid() == 0) {
        EXPECT_STREQ(name, "root");
    }
    // One byte holds just the terminator, and a name is never empty, so this must fail and report
    // the same size as the successful call.
    uint32_t small = 1;
    EXPECT_FALSE(GetUserName(name, &small));
    EXPECT_EQ(small, size);
}

}  // namespace
}  // namespace qv::platform
