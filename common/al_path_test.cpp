/*
 * Checks the folder, code type and system code functions against registry values that each test
 * sets itself. HostKeyTest supplies the write to the host key; its tests add values step by step
 * and call again after each change, which also shows that the functions read afresh on every call.
 */
#include "al_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os_version.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

namespace platform = qv::platform;
using platform::RegHive;
using platform::RegValue;

class HostKeyTest : public qv::testing::MachineRootTest {
protected:
    // An ASSERT in a helper ends only the helper, so the calling test goes on after a failed
    // write.
    void Set(const char* name, const RegValue& value) {
        ASSERT_EQ(platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, name, value), 0);
    }
};

TEST_F(HostKeyTest, GetpathGivesTheSixFolders) {
    char buffers[6][AL_PATH_BUFFER_SIZE];
    // The marker text shows later whether a failed call wrote into a buffer.
    for (auto& b : buffers)
        std::strcpy(b, "untouched");
    // Nothing has been set yet, so the first call fails for want of the host key.
    EXPECT_EQ(ALgetpath(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5]), -1);
    Set("XQ FullPathName", RegValue::Sz("/opt/qvfennel"));
    Set("Common PathName", RegValue::Sz("/opt/common"));
    EXPECT_EQ(ALgetpath(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5]), -1);
    EXPECT_STREQ(buffers[0], "untouched"); // without "XQ InstallType"
    Set("XQ InstallType", RegValue::Dword(0x8000));
    // The sixth folder is passed as NULL, so its buffer must still hold the marker below.
    ASSERT_EQ(ALgetpath(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], nullptr), 0);
    const char* expected[] = {"/opt/qvfennel/qvezr/bin",           "/opt/qvfennel/qvezr/etc",
                              "/opt/qvfennel/qvezr/var",           "/opt/qvfennel/qvezr/var/log",
                              "/opt/qvfennel/qvezr/var/retrieval", "untouched"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(buffers[i], expected[i]);
    ASSERT_EQ(ALgetpath(nullptr, nullptr, nullptr, nullptr, nullptr, buffers[5]), 0);
    EXPECT_STREQ(buffers[5], "/opt/qvfennel/qvezr/data");
    Set("XQ FullPathName", RegValue::Sz(std::string(512, 'p'))); // 512 bytes and the terminator: too long
    EXPECT_EQ(ALgetpath(buffers[0], nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(HostKeyTest, CodeType) {
    // No "Code" value exists yet, and that gives the same answer as an unknown code.
    EXPECT_EQ(ALgetcodetype(1), AL_CODETYPE_OTHER);
    // The comparison is exact: a trailing blank or lower case already makes it the other type.
    const std::pair<const char*, int> cases[] = {{"SJIS", 2}, {"SJIS ", 4}, {"sjis", 4}, {"EUC", 4}};
    for (const auto& [code, type] : cases) {
        Set("Code", RegValue::Sz(code));
        EXPECT_EQ(ALgetcodetype(1), type) << code;
    }
    EXPECT_EQ(ALgetcodetype(0), -1);
    EXPECT_EQ(ALgetcodetype(2), -1);
}

TEST_F(HostKeyTest, OsType) {
    struct Case {
        uint32_t platform;
        uint32_t major;
        uint32_t minor;
        int32_t code;
    };
    // The rows sit on both sides of each limit, such as minor 9 and 10 in the Windows 95 family
    // and major 4 and 5 in NT. Platforms 0 and 3 stay unknown even with a version that NT would
    // accept.
    const Case cases[] = {
        {1, 4, 0, 0x20010},  {1, 4, 9, 0x20010}, {1, 4, 10, 0x20011}, {1, 4, 90, 0x20011}, {2, 4, 0, 0x20012},
        {2, 5, 0, 0x2003A},  {2, 5, 1, 0x28003}, {2, 5, 2, 0x28004},  {2, 5, 7, 0x28004},  {2, 6, 1, 0x28005},
        {2, 10, 0, 0x28005}, {0, 6, 1, 0x20012}, {3, 6, 1, 0x20012},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ALostypecode(c.platform, c.major, c.minor), c.code);
    int32_t code = 0;
    EXPECT_EQ(ALgetostype(&code), 0);
    EXPECT_EQ(code, 0x28005); // the default 6.1
    platform::RegSetValue(RegHive::LocalMachine, platform::kOsVersionKey, platform::kOsVersionValue,
                          RegValue::Sz("5.1"));
    EXPECT_EQ(ALgetostype(&code), 0);
    EXPECT_EQ(code, 0x28003);
    // A version text that cannot be read makes the call fail, yet the code is still stored,
    // replacing the 0x28003 from before.
    platform::RegSetValue(RegHive::LocalMachine, platform::kOsVersionKey, platform::kOsVersionValue, RegValue::Sz("x"));
    EXPECT_EQ(ALgetostype(&code), -1);
    EXPECT_EQ(code, 0x20012);
}

} // namespace
