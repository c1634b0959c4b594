/*
 * Exercises the text-file registry through its public functions, with registry.txt placed by
 * root_.WriteFile or made by the writers under test. The reading tests start from a hand-written
 * file, the writing test reads its own changes back. The rewrite test compares snapshots:
 * Everything calls Walk for both hives, and the image taken before an unrelated write must equal
 * the one taken after it. The expansion test needs no file, just environment variables that it
 * sets and clears itself.
 */
#include "registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

class RegistryTest : public testing::MachineRootTest {};

TEST_F(RegistryTest, ReadsAHandWrittenFile) {
    // The text mixes CR LF and LF line ends and uses the short hive name HKLM. The last line fits
    // no form of the format, and the values above it must still be read.
    root_.WriteFile("registry.txt", "# comment\r\n"
                                    "[HKLM\\SOFTWARE\\Talvern\\QvFennel\\CurrentVersion]\r\n"
                                    "\"XQ FullPathName\"=sz:/opt/qv fennel\r\n"
                                    "\"XQ InstallType\"=dword:00000002\r\n"
                                    "\"Bias\"=dword:fffffde4\n"
                                    "\"Start\"=hex:00,01,ff\n"
                                    "@=sz:default\n"
                                    "garbage line\n");
    const char* key = "software\\talvern\\qvfennel\\currentversion\\"; // case and a final separator ignored
    EXPECT_EQ(RegQueryString(RegHive::LocalMachine, key, "xq fullpathname"), "/opt/qv fennel");
    EXPECT_EQ(RegQueryDword(RegHive::LocalMachine, key, "XQ InstallType"), 2u);
    // dword data are unsigned, so a negative bias needs the cast: 0xfffffde4 is 2^32 - 540, which
    // reads as -540.
    EXPECT_EQ(static_cast<int32_t>(*RegQueryDword(RegHive::LocalMachine, key, "Bias")), -540);
    RegValue value;
    ASSERT_EQ(RegQueryValue(RegHive::LocalMachine, key, "Start", &value), 0);
    EXPECT_EQ(value.type, kRegBinary);
    // The length is given because the data start with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(value.data, std::string("\x00\x01\xff", 3));
    EXPECT_EQ(RegQueryString(RegHive::LocalMachine, key, ""), "default");
    EXPECT_EQ(RegQueryValue(RegHive::LocalMachine, key, "Missing", &value), kRegErrorFileNotFound);
    EXPECT_EQ(RegQueryValue(RegHive::CurrentUser, key, "XQ InstallType", &value), kRegErrorFileNotFound);
    // The file has no section for SOFTWARE\Talvern itself; it exists as a parent of the listed
    // key. Matching goes by whole components, so the prefix Talv names no key.
    EXPECT_TRUE(RegKeyExists(RegHive::LocalMachine, "SOFTWARE\\Talvern"));
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "SOFTWARE\\Talv"));
    // The text has 14 characters and its terminator counts too, so 14 bytes are one too few and 15
    // just fit.
    EXPECT_EQ(RegQueryValueBounded(RegHive::LocalMachine, key, "XQ FullPathName", 14, &value), kRegErrorMoreData);
    EXPECT_EQ(RegQueryValueBounded(RegHive::LocalMachine, key, "XQ FullPathName", 15, &value), 0);
}

TEST_F(RegistryTest, NoFileIsAnEmptyRegistry) {
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "SOFTWARE"));
    EXPECT_EQ(RegQueryValue(RegHive::LocalMachine, "SOFTWARE", "x", nullptr), kRegErrorFileNotFound);
}

TEST_F(RegistryTest, WritesCreateSetAndDelete) {
    const char* key = "SOFTWARE\\Talvern\\QvFennel\\CurrentVersion";
    ASSERT_EQ(RegSetValue(RegHive::LocalMachine, key, "Code", RegValue::Sz("SJIS")), 0);
    ASSERT_EQ(RegSetValue(RegHive::LocalMachine, key, "Type", RegValue::Dword(0xFFFFFFFF)), 0);
    ASSERT_EQ(RegSetValue(RegHive::LocalMachine, key, "code", RegValue::Sz("EUC")), 0); // same value
    ASSERT_EQ(RegCreateKey(RegHive::LocalMachine, "SOFTWARE\\Talvern\\Other"), 0);
    EXPECT_EQ(RegQueryString(RegHive::LocalMachine, key, "Code"), "EUC");
    EXPECT_EQ(RegQueryDword(RegHive::LocalMachine, key, "Type"), 0xFFFFFFFFu);
    EXPECT_EQ(RegEnumKeys(RegHive::LocalMachine, "SOFTWARE\\Talvern"), (std::vector<std::string>{"QvFennel", "Other"}));
    // Setting "code" replaced the data of "Code" but kept the first spelling and its place in the
    // order.
    EXPECT_EQ(RegEnumValues(RegHive::LocalMachine, key), (std::vector<std::string>{"Code", "Type"}));
    EXPECT_EQ(RegSetValue(RegHive::LocalMachine, key, "Bad", RegValue::Sz("two\nlines")), kRegErrorInvalidData);

    ASSERT_EQ(RegDeleteValue(RegHive::LocalMachine, key, "Type"), 0);
    EXPECT_EQ(RegDeleteValue(RegHive::LocalMachine, key, "Type"), kRegErrorFileNotFound);
    // Takes CurrentVersion, the key below it, along, while the sibling Other must stay.
    ASSERT_EQ(RegDeleteKey(RegHive::LocalMachine, "SOFTWARE\\Talvern\\QvFennel"), 0);
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, key));
    EXPECT_TRUE(RegKeyExists(RegHive::LocalMachine, "SOFTWARE\\Talvern\\Other"));
    EXPECT_EQ(RegDeleteKey(RegHive::LocalMachine, "SOFTWARE\\Nothing"), kRegErrorFileNotFound);
}

TEST_F(RegistryTest, AnOldFileChangedInPlaceIsReadAgain) {
    // Writes the file and sets its access and modification times `age` seconds back. AAAA and BBBB
    // give files of equal size, so the size cannot reveal the change; the times differ by half an
    // hour.
    auto write = [&](const char* value, time_t age) {
        root_.WriteFile("registry.txt", std::string("[HKLM\\K]\n\"V\"=sz:") + value + "\n");
        struct timespec times[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
        utimensat(AT_FDCWD, RegistryFilePath().c_str(), times, 0);
    };
    write("AAAA", 3600);
    EXPECT_EQ(RegQueryString(RegHive::LocalMachine, "K", "V"), "AAAA");
    EXPECT_EQ(RegQueryString(RegHive::LocalMachine, "K", "V"), "AAAA"); // from the kept parse
    write("BBBB", 1800);
    EXPECT_EQ(RegQueryString(RegHive::LocalMachine, "K", "V"), "BBBB");
    write("CCCC", 0); // just written: never taken from the kept parse
    EXPECT_EQ(RegQueryString(RegHive::LocalMachine, "K", "V"), "CCCC");
}

// Every value of both hives by hive, key and name.
using Image = std::map<std::tuple<int, std::string, std::string>, std::pair<uint32_t, std::string>>;

// Adds the values of `key` to `out`, then descends into its sub-keys. An empty key stands for the
// top of the hive, where a sub-key's name gets no leading backslash.
void Walk(RegHive hive, const std::string& key, Image* out) {
    for (const std::string& name : RegEnumValues(hive, key)) {
        RegValue value;
        if (RegQueryValue(hive, key, name, &value) == 0)
            out->emplace(std::make_tuple(static_cast<int>(hive), key, name), std::make_pair(value.type, value.data));
    }
    for (const std::string& sub : RegEnumKeys(hive, key))
        Walk(hive, key.empty() ? sub : key + "\\" + sub, out);
}

Image Everything() {
    Image image;
    Walk(RegHive::LocalMachine, "", &image);
    Walk(RegHive::CurrentUser, "", &image);
    return image;
}

// A hand-written text value whose line ends CR CR LF (or CR CR at the file's end) holds a CR at its
// end: any rewrite of the file, for a value of another key, gives it back byte for byte.
TEST_F(RegistryTest, ARewriteKeepsEveryValueReadByteForByte) {
    struct Case {
        const char* what;
        std::string file;
        std::string key;
        std::string name;
        // The data expected once a single CR is taken off as part of the line end: "abc" CR CR LF
        // leaves "abc" CR.
        std::string data;
    } const cases[] = {
        // The two inputs fuzzing found (the harness's two leading bytes left out).
        {"an empty name, CR CR at the end", std::string("[HKCU]\n\"\"=sz:\r\r"), "", "", "\r"},
        {"CR CR LF", std::string("[HKLM\\A]\n\"v\"=sz:abc\r\r\n"), "A", "v", "abc\r"},
        {"three CRs, expand_sz", std::string("[HKLM\\A]\r\n\"e\"=expand_sz:%X%\r\r\r\n"), "A", "e", "%X%\r\r"},
        {"a CR inside", std::string("[HKLM\\A]\n@=sz:a\rb\r\n"), "A", "", "a\rb"},
        {"only CRs", std::string("[HKLM\\A]\n\"c\"=sz:\r\r\r\n"), "A", "c", "\r\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root_.WriteFile("registry.txt", c.file);
        const Image before = Everything();
        const RegHive hive = c.file.compare(0, 5, "[HKCU") == 0 ? RegHive::CurrentUser : RegHive::LocalMachine;
        const auto where = std::make_tuple(static_cast<int>(hive), c.key, c.name);
        // Ends the test when the value is missing, since at() below would throw.
        ASSERT_EQ(before.count(where), 1u);
        EXPECT_EQ(before.at(where).second, c.data);
        // The second pass starts from a file the writer itself produced, so a CR lost or added on
        // each rewrite shows up too.
        for (int rewrite = 0; rewrite < 2; ++rewrite) {
            ASSERT_EQ(RegSetValue(RegHive::LocalMachine, "Other\\Key", "probe", RegValue::Sz("x")), 0);
            Image after = Everything();
            after.erase(std::make_tuple(static_cast<int>(RegHive::LocalMachine), std::string("Other\\Key"),
                                        std::string("probe")));
            EXPECT_EQ(after, before) << "rewrite " << rewrite;
        }
    }
}

TEST(ExpandEnvironmentStrings, KnownNamesExpandAndUnknownOnesStay) {
    setenv("QV_TEST_HOME", "/opt/qv", 1);
    unsetenv("QV_TEST_UNSET");
    EXPECT_EQ(ExpandEnvironmentStrings("%QV_TEST_HOME%/lib/a.msg"), "/opt/qv/lib/a.msg");
    EXPECT_EQ(ExpandEnvironmentStrings("%QV_TEST_UNSET%/x;%QV_TEST_HOME%"), "%QV_TEST_UNSET%/x;/opt/qv");
    // " sure " between the first two signs names no set variable, and neither does the empty name
    // in "%%", so the text comes back unchanged.
    EXPECT_EQ(ExpandEnvironmentStrings("100% sure %%"), "100% sure %%");
    unsetenv("QV_TEST_HOME");
}

} // namespace
} // namespace qv::platform
