/*
 * Tests the group mapping with literal identifier texts, and the administrator and access checks
 * in surroundings arranged through the registry and files under root_. The mapping test needs no
 * fixture. The administrator test calls the check as root and then as another user, before and
 * after a group is configured. ALcheckacl takes no arguments, so the access tests set the install
 * type, the library folders and a roles file before they call it.
 */
#include "al_admin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "al_path.h"
#include "library_path.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "unprivileged_child.h"
#include "user_account.h"

namespace {

namespace platform = qv::platform;

// The cases depend on kOn having the enabled bit and on kDisabled lacking it; kDenyOnly differs
// from kOn only by the deny-only bit.
constexpr uint32_t kOn = platform::kSeGroupDefault;
constexpr uint32_t kDenyOnly = platform::kSeGroupDefault | AL_SE_GROUP_USE_FOR_DENY_ONLY;
constexpr uint32_t kDisabled = platform::kSeGroupMandatory;

// The expected 0x300 is 0x100 for rid 544 plus 0x200 for 545; S-1-1-0 adds nothing, as 0 is not in
// the table. Among the refused texts, 4294967840 is 2 to the power of 32 plus 544, which would
// pass for 544 if the number were cut to 32 bits, and the long one has 16 sub-authorities, one
// more than allowed.
TEST(ALgroupbits, GroupsOfAToken) {
    struct Case {
        std::vector<ALGROUP> groups;
        uint32_t bits;
    } cases[] = {
        {{{"S-1-5-32-544", kOn}}, AL_GROUP_ADMINISTRATORS},
        {{{"S-1-1-0", kOn}, {"S-1-5-32-545", kOn}, {"S-1-5-32-544", kOn}}, 0x300},
        {{{"S-1-5-21-11-22-33-500", kOn}}, AL_GROUP_ADMINISTRATORS},
        {{{"S-1-5-21-11-22-33-512", kOn}}, AL_GROUP_ADMINISTRATORS},
        // A domain part of 500, 512 or 544 is no administrators group.
        {{{"S-1-5-21-500-1-2-1013", kOn}}, 0},
        {{{"S-1-5-21-544-512-500-1013", kOn}}, 0},
        {{{"S-1-5-544", kOn}, {"S-1-5-32-1-544", kOn}, {"S-1-1-500", kOn}}, 0},
        // Only enabled groups that are not deny-only count.
        {{{"S-1-5-32-544", kDenyOnly}}, 0},
        {{{"S-1-5-32-544", kDisabled}}, 0},
        {{{"S-1-5-32-544", kDenyOnly}, {"S-1-5-32-545", kOn}}, 0x200},
        // The other bits by the last sub-authority.
        {{{"S-1-5-32-546", kOn}, {"S-1-5-21-1-2-3-501", kOn}}, 0x400},
        {{{"S-1-5-4", kOn}, {"S-1-5-6", kOn}, {"S-1-5-32-551", kOn}}, 0x8 | 0x10 | 0x80000},
        {{{"S-1-5-32-547", kOn}, {"S-1-5-32-548", kOn}, {"S-1-5-32-549", kOn}, {"S-1-5-32-550", kOn},
          {"S-1-5-32-552", kOn}, {"S-1-5-1", kOn}, {"S-1-5-2", kOn}, {"S-1-5-3", kOn}},
         0x800 | 0x10000 | 0x20000 | 0x40000 | 0x100000 | 0x1 | 0x2 | 0x4},
        {{{"S-1-0x5-32-544", kOn}}, AL_GROUP_ADMINISTRATORS},
        // Texts that are no valid identifier are passed over.
        {{{"S-1-5", kOn}, {"X-1-5-32-544", kOn}, {"S-2-5-32-544", kOn}, {"S-1-5-32-544x", kOn},
          {"S-1-5-32--544", kOn}, {"S-1-5-32-4294967840", kOn}, {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-544", kOn},
          {nullptr, kOn}},
         0},
    };
    for (const Case& c : cases) {
        // Every case needs at least one group, since the message prints the first one's text.
        EXPECT_EQ(ALgroupbits(c.groups.data(), c.groups.size()), c.bits) << (c.groups[0].sid ? c.groups[0].sid : "");
    }
    // With a null array the count of 3 must not lead to a read.
    EXPECT_EQ(ALgroupbits(nullptr, 3), 0u);
}

class ALisadminTest : public qv::testing::MachineRootTest {};

TEST_F(ALisadminTest, RootIsAnAdministratorAndNobodyOnlyInTheConfiguredGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    EXPECT_EQ(ALisadmin(), 0);
    using qv::testing::RunAsUser;
    // The same call by the same user gives 1 here and 0 at the end; in between, the registry value
    // naming group 65534 is set and the root folder is opened to other users.
    EXPECT_EQ(RunAsUser(qv::testing::kNobodyUid, qv::testing::kNobodyGid, [] { return ALisadmin(); }), 1);
    ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kSecurityKey,
                                    platform::kAdministratorsGroupValue, platform::RegValue::Sz("65534")),
              0);
    ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);  // the child reads the registry file
    EXPECT_EQ(RunAsUser(qv::testing::kNobodyUid, qv::testing::kNobodyGid, [] { return ALisadmin(); }), 0);
}

class ALcheckaclTest : public qv::testing::MachineRootTest {
protected:
    // Sets an install type and a library folder that let the check go through, so that a test need
    // change only what it examines. The roles file is not written here: each test calls Roles
    // before ALcheckacl.
    void SetUp() override {
        InstallType(0x8000);
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        char name[128];
        uint32_t size = sizeof name;
        ASSERT_TRUE(platform::GetUserName(name, &size));
        user_ = name;
    }
    // The stand-in's roles file, which it trusts only when nobody else may write it.
    void Roles(const std::string& content, mode_t mode = 0600) {
        root_.WriteFile("qvfwsecapi/roles", content);
        // chmod sets the mode without regard to the umask, so 0602 does leave the file writable by
        // others.
        ASSERT_EQ(chmod(root_.Path("qvfwsecapi/roles").c_str(), mode), 0);
    }
    // No value means that the registry entry is deleted, not set to zero, so that a missing
    // install type can be tested apart from one without the bits. The result of the deletion is
    // not looked at.
    void InstallType(std::optional<uint32_t> value) {
        if (value) {
            ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType",
                                            platform::RegValue::Dword(*value)),
                      0);
        } else {
            platform::RegDeleteValue(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType");
        }
    }
    std::string user_;
};

// The bit asked for is 8. A mask of 255 contains it, while 247 is 255 less 8 and must give 1
// although the seven other low bits are set. A user without the role also gets 1 and not -1,
// because the check itself could be made.
TEST_F(ALcheckaclTest, MaskOfTheRole) {
    struct Case {
        std::string roles;  // the stand-in's roles file: a listed role holds mask 8 unless given one
        int result;
    } cases[] = {
        {user_ + " qvopmgr\n", 0},
        {user_ + " other,qvopmgr=255\n", 0},
        {user_ + " qvopmgr=0\n", 1},
        {user_ + " qvopmgr=247\n", 1},
        {user_ + " other\n", 1},                      // another role
        {"someone qvopmgr\n" + user_ + " other\n", 1},  // the role held by another user
        {"", 1},
    };
    for (const Case& c : cases) {
        Roles(c.roles);
        EXPECT_EQ(ALcheckacl(), c.result) << c.roles;
    }
}

// The roles line grants access in every case, so a -1 comes from the one condition that the case
// alters. The first two cases show that bit 13 or bit 14 is enough alone; 0x1FFF sets all the bits
// below them.
TEST_F(ALcheckaclTest, CheckThatCannotBeMade) {
    struct Case {
        const char* what;
        std::optional<uint32_t> install_type;
        const char* switch_file;
        bool library;
        int result;
        mode_t roles_mode = 0600;
    } cases[] = {
        {"bit 13", 0x2000, nullptr, true, 0},
        {"bit 14", 0x4000, nullptr, true, 0},
        {"bits 13-15 clear", 0x1FFF, nullptr, true, -1},
        {"no install type", std::nullopt, nullptr, true, -1},
        {"library missing", 0x8000, nullptr, false, -1},
        {"CreatePac fails", 0x8000, "qvfwsecapi/createpac-result", true, -1},
        {"GetAccess fails", 0x8000, "qvfwsecapi/getaccess-result", true, -1},
        {"roles file writable by others", 0x8000, nullptr, true, -1, 0602},
    };
    for (const Case& c : cases) {
        // Roles, install type and folders are set anew for every case, so nothing carries over
        // from the one before. An empty folder list is what makes the library missing.
        Roles(user_ + " qvopmgr\n", c.roles_mode);
        InstallType(c.install_type);
        ASSERT_EQ(platform::SetLibrarySearchFolders(c.library ? std::vector<std::string>{QV_OUTSIDE_LIB_DIR}
                                                              : std::vector<std::string>{}),
                  0);
        if (c.switch_file != nullptr) root_.WriteFile(c.switch_file, "5\n");
        // EXPECT lets the loop go on after a mismatch, so the switch file is still removed below;
        // left in place, it would make the later cases fail as well.
        EXPECT_EQ(ALcheckacl(), c.result) << c.what;
        if (c.switch_file != nullptr) unlink(root_.Path(c.switch_file).c_str());
    }
}

}  // namespace
