/*
 * Checks the installer's registry functions against a registry that the fixture fills with a
 * plausible host. The tests cover a full read, a read with one value missing or unfit at a time, a
 * write followed by a deletion, and a deletion stopped by a foreign sub-key. Expected numbers are
 * mostly written out, so a changed constant in the header shows up as a failure.
 */
#include "setup_registry.h"

#include <gtest/gtest.h>

#include "registry.h"
#include "scoped_machine_root.h"

namespace qv::setup {
namespace {

namespace platform = qv::platform;
constexpr platform::RegHive kMachineHive = platform::RegHive::LocalMachine;

// Registers no host by itself: a test calls RegisterHost when it needs one, which lets the
// missing-key case run first.
class SetupRegistryTest : public qv::testing::MachineRootTest {
protected:
    void RegisterHost(const std::string& path) {
        // 0x8010 sets both the server and the client bit. The reader must hand it on unchanged, as
        // the mapping to 17 or 1 is a separate step.
        platform::RegSetValue(kMachineHive, kHostKey, "XQ InstallType", platform::RegValue::Dword(0x8010));
        platform::RegSetValue(kMachineHive, kHostKey, "XQ FullPathName", platform::RegValue::Sz(path));
        platform::RegSetValue(kMachineHive, kHostKey, "XQ MajorVersion", platform::RegValue::Dword(13));
        platform::RegSetValue(kMachineHive, kHostKey, "XQ MinorVersion", platform::RegValue::Dword(2));
        platform::RegSetValue(kMachineHive, kHostKey, "XQ MajorLevel", platform::RegValue::Dword(30));
    }
};

TEST_F(SetupRegistryTest, ReadsTheHostsValues) {
    RegisterHost("/opt/host");
    HostInfo host;
    ASSERT_EQ(ReadHostRegistry(&host), 0);
    EXPECT_EQ(host.install_type, 0x8010u);
    EXPECT_EQ(host.path, "/opt/host");
    EXPECT_EQ(host.major_version, 13u);
    EXPECT_EQ(host.minor_version, 2u);
    EXPECT_EQ(host.major_level, 30u);
}

TEST_F(SetupRegistryTest, AMissingOrUnfitValueMeansNoHost) {
    HostInfo host;
    EXPECT_EQ(ReadHostRegistry(&host), -1); // no key
    for (const char* name :
         {"XQ InstallType", "XQ FullPathName", "XQ MajorVersion", "XQ MinorVersion", "XQ MajorLevel"}) {
        SCOPED_TRACE(name);
        // Puts back the value deleted in the previous round, so that exactly one is missing each
        // time. The successful read that follows proves that the failure comes from the deletion.
        RegisterHost("/opt/host");
        ASSERT_EQ(ReadHostRegistry(&host), 0);
        platform::RegDeleteValue(kMachineHive, kHostKey, name);
        EXPECT_EQ(ReadHostRegistry(&host), -1);
    }
    RegisterHost("/opt/host");
    // The text looks like a number, but its type is sz, and the reader must refuse it rather than
    // convert it.
    platform::RegSetValue(kMachineHive, kHostKey, "XQ MajorLevel", platform::RegValue::Sz("30"));
    EXPECT_EQ(ReadHostRegistry(&host), -1);

    // The path fills its 1024 bytes with the terminator at most; an empty one names no folder.
    RegisterHost("/" + std::string(kHostPathMax - 2, 'p'));
    // One slash and 1022 letters make 1023 bytes, 1024 with the NUL: the longest path that fits.
    EXPECT_EQ(ReadHostRegistry(&host), 0);
    RegisterHost("/" + std::string(kHostPathMax - 1, 'p'));
    // One letter more needs 1025 bytes with the NUL.
    EXPECT_EQ(ReadHostRegistry(&host), -1);
    RegisterHost("");
    EXPECT_EQ(ReadHostRegistry(&host), -1);
}

TEST_F(SetupRegistryTest, WritesAndDeletesTheOwnKeys) {
    RegisterHost("/opt/host");
    EXPECT_EQ(IsInstalled(), 0);
    ASSERT_EQ(WriteRegistry(kInstallTypeServer, "/opt/host/qvezr/bin/qvezrmsg.msg"), 0);
    EXPECT_EQ(IsInstalled(), 1);
    EXPECT_EQ(platform::RegQueryDword(kMachineHive, kOwnKey, "InstallType"), 17u);
    EXPECT_EQ(platform::RegQueryDword(kMachineHive, kEventSourceKey, "CategoryCount"), 2u);
    EXPECT_EQ(platform::RegQueryDword(kMachineHive, kEventSourceKey, "TypesSupported"), 7u);
    EXPECT_EQ(platform::RegQueryString(kMachineHive, kEventSourceKey, "EventMessageFile"),
              "/opt/host/qvezr/bin/qvezrmsg.msg");

    ASSERT_EQ(DeleteRegistry(), 0);
    // The parent can go only after the own key, so its absence shows that both deletions ran in
    // order.
    EXPECT_FALSE(platform::RegKeyExists(kMachineHive, kOwnParentKey));
    EXPECT_FALSE(platform::RegKeyExists(kMachineHive, kEventSourceKey));
    // Deletion must stop at the tool set's own keys: the shared levels above them and the host's
    // values have to survive.
    EXPECT_TRUE(platform::RegKeyExists(kMachineHive, "SOFTWARE\\Talvern"));
    EXPECT_TRUE(platform::RegKeyExists(kMachineHive, "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application"));
    EXPECT_EQ(platform::RegQueryString(kMachineHive, kHostKey, "XQ FullPathName"), "/opt/host");
    EXPECT_EQ(DeleteRegistry(), 0); // nothing left to delete
}

TEST_F(SetupRegistryTest, LeavesAKeyThatHoldsOthersKeys) {
    ASSERT_EQ(WriteRegistry(kInstallTypeClient, "/m"), 0);
    EXPECT_EQ(platform::RegQueryDword(kMachineHive, kOwnKey, "InstallType"), 1u);
    ASSERT_EQ(platform::RegCreateKey(kMachineHive, "SOFTWARE\\Talvern\\QvEzr\\Other"), 0);
    // The own key has no sub-keys and goes first. The parent still holds "Other", so the deletion
    // ends there with -1 and never reaches the event source.
    EXPECT_EQ(DeleteRegistry(), -1);
    EXPECT_FALSE(platform::RegKeyExists(kMachineHive, kOwnKey));
    EXPECT_TRUE(platform::RegKeyExists(kMachineHive, "SOFTWARE\\Talvern\\QvEzr\\Other"));
    EXPECT_TRUE(platform::RegKeyExists(kMachineHive, kEventSourceKey));
}

} // namespace
} // namespace qv::setup
