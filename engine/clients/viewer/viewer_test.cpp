// The bridge in process on a fresh machine root: the registry probe, the choice of the viewer's
// library, the records handed over, and the message boxes of every failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "clients/lumxintr.h"
#include "message_box.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "thread_locale.h"
#include "viewer_calls_log.h"
#include "viewer_messages.h"
#include "viewer_state.h"

namespace lumxintr {
namespace {

using qv::platform::RegHive;
using qv::platform::RegValue;
using viewer_standin::ReadViewerCalls;

// Complete box styles, button and icon together, because the tests compare the whole style value.
constexpr uint32_t kStop = qv::platform::kMbOk | qv::platform::kMbIconHand;
constexpr uint32_t kExclamation = qv::platform::kMbOk | qv::platform::kMbIconExclamation;

// Gives every number its own hundred, so that a field copied from the wrong place shows: column 2
// has value3 202 and value5 402. The record starts zeroed, which leaves the bytes after each text
// zero for the bytewise comparisons.
MinerItemRecord Column(uint32_t n, char selection) {
    MinerItemRecord r{};
    std::snprintf(r.text1, sizeof r.text1, "col%u", n);
    r.value1 = n;
    std::snprintf(r.text2, sizeof r.text2, "label %u", n);
    r.value2 = 100 + n;
    r.value3 = 200 + n;
    r.value4 = 300 + n;
    r.value5 = 400 + n;
    r.value6 = 500 + n;
    r.value7 = 600 + n;
    r.selection = selection;
    return r;
}

// Copies the bytes out, so the offset needs no alignment. The caller must make sure that four
// bytes exist at `at`.
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class ViewerTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        // The state is a static of the process and outlives a test. Assigning a fresh one also
        // clears `started`, so the next export call runs the start-up probe again.
        State() = ViewerState{};
        qv::platform::ClearShownBoxes();
        root_.WriteFile("work/result.dat", "data");
        dataFile_ = root_.Path("work/result.dat");
    }
    // Writes an installation under the key at index `key` of kViewerKeys. With a null engineType
    // that value is left out, which leaves the key incomplete.
    void Install(const char* clientVl, const std::string& installDir = QV_OUTSIDE_LIB_DIR,
                 const char* engineType = "Client", int key = 0) {
        const char* k = kViewerKeys[key];
        ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, k, "Client_VL", RegValue::Sz(clientVl)), 0);
        ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, k, "Install_Dir", RegValue::Sz(installDir)), 0);
        if (engineType != nullptr) {
            ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, k, "Engine_Type", RegValue::Sz(engineType)), 0);
        }
    }
    // Each argument has a recognisable value, so a swapped or dropped one shows in the viewer's
    // log. An empty vector is passed as a null pointer with count 0.
    void Call(const std::vector<MinerItemRecord>& records = {}, void* tableHead = nullptr) {
        ChartLoomix(reinterpret_cast<void*>(0x1234), "name", dataFile_.c_str(), static_cast<intptr_t>(records.size()),
                    records.empty() ? nullptr : records.data(), "A", "B", 11, 12, "C", "D", 13, "E", tableHead,
                    reinterpret_cast<void*>(0x77));
    }
    // The count is asserted first because the lines after it index the first box. Exactly one is
    // required, so a second message for the same failure would also be caught.
    void ExpectOneBox(const std::string& text, uint32_t style) {
        ASSERT_EQ(qv::platform::ShownBoxes().size(), 1u);
        EXPECT_EQ(qv::platform::ShownBoxes()[0].caption, "Chartloomix");
        EXPECT_EQ(qv::platform::ShownBoxes()[0].text, text);
        EXPECT_EQ(qv::platform::ShownBoxes()[0].style, style);
    }

    std::string dataFile_;
    // Serves only as a non-null table head; the tests use its address, not its value.
    int head_ = 0;
};

TEST(ViewerVersionText, TwoDigitPiecesCountAMissingOrNonDigitCharacterAs0) {
    struct Case {
        const char* text;
        size_t at;
        int value;
    } cases[] = {{"V30L10", 1, 30}, {"V30L10", 4, 10}, {"V3", 1, 30}, {"V", 1, 0},
                 {"Vx5L1y", 1, 5},  {"Vx5L1y", 4, 10}, {"", 4, 0}};
    // In "Vx5L1y" the pair at 1 is 'x' and '5', giving 0 * 10 + 5 = 5, and the pair at 4 is '1'
    // and 'y', giving 1 * 10 + 0 = 10. The empty text at 4 lies wholly past the end and gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(TwoDigits(c.text, c.at), c.value) << c.text << " at " << c.at;
    EXPECT_EQ(VersionText(30, 10), "V3.0L10");
    EXPECT_EQ(VersionText(10, 5), "V1.0L5");
}

// Runs one installation twice, first with a table head and then without. The refusal comes before
// any library is loaded, so the first call leaves the viewer's log empty.
TEST_F(ViewerTest, Version30Level10RefusesTableHeadsAndOtherwiseLoadsThe3010Library) {
    Install("V30L10");
    Call({Column(1, '1')}, &head_);
    ExpectOneBox("The Kestrelix Sheet which specified the table head cannot display with Chartloomix V3.0L10. ",
                 kExclamation);
    EXPECT_FALSE(Exists(dataFile_)) << "the data file is deleted";
    EXPECT_TRUE(ReadViewerCalls().empty());

    // The refused call left a box and deleted the data file, so both are put back to their
    // starting state before the second call.
    qv::platform::ClearShownBoxes();
    root_.WriteFile("work/result.dat", "data");
    Call({Column(1, '1')});
    EXPECT_TRUE(qv::platform::ShownBoxes().empty());
    const auto calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["lib"], "Lumxctrl_3010");
    EXPECT_EQ(calls[0]["file_exists"], "1");
    EXPECT_TRUE(Exists(dataFile_)) << "after the hand-over the file is the viewer's";
}

// The newer path hands the caller's records over unfiltered: the count is 2 although column 2 is
// not selected, and its bytes must arrive unchanged.
TEST_F(ViewerTest, Version40LoadsLumxctrlAlsoWithTableHeadsAndPassesTheFifteenArguments) {
    Install("V40L10");
    const std::vector<MinerItemRecord> records = {Column(1, '1'), Column(2, '0')};
    Call(records, &head_);
    EXPECT_TRUE(qv::platform::ShownBoxes().empty());
    const auto calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& c = calls[0];
    EXPECT_EQ(c["call"], "ChartLoomix");
    EXPECT_EQ(c["lib"], "Lumxctrl");
    EXPECT_EQ(c["cv"], "0x1234");
    EXPECT_EQ(c["name"], "name");
    EXPECT_EQ(c["file"], dataFile_);
    EXPECT_EQ(c["count"], "2");
    EXPECT_EQ(c["textA"] + c["textB"] + c["textC"] + c["textD"] + c["textE"], "ABCDE");
    EXPECT_EQ(c["numberA"] + c["numberB"] + c["numberC"], "111213");
    EXPECT_NE(c["tablehead"], "0x0");
    EXPECT_EQ(c["further"], "0x77");
    // This is the bridge's own interface version, not the installed "V40L10" from the registry.
    EXPECT_EQ(c["version"], "V90L00");
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(c.records[1], std::string(reinterpret_cast<const char*>(&records[1]), sizeof(MinerItemRecord)));
    // Not a server-engine installation: fifteen null entries.
    ASSERT_EQ(c.entries.size(), 15u);
    for (const auto& e : c.entries)
        EXPECT_EQ(e, "0x0");
}

// Version 1.0 filters instead: of five columns, 2 and 4 are selected, and they must arrive as
// records 0 and 1 in the shorter layout.
TEST_F(ViewerTest, Version10HandsOverTheSelectedRecordsInTheirOrder) {
    Install("V10L20");
    Call({Column(1, '0'), Column(2, '1'), Column(3, '0'), Column(4, '1'), Column(5, '0')});
    EXPECT_TRUE(qv::platform::ShownBoxes().empty());
    auto calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["call"], "PellaMiner");
    EXPECT_EQ(calls[0]["lib"], "Lumxscvc");
    EXPECT_EQ(calls[0]["count"], "2");
    ASSERT_EQ(calls[0].records.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const std::string& r = calls[0].records[k];
        const uint32_t n = k == 0 ? 2 : 4;
        ASSERT_EQ(r.size(), sizeof(MinerItemRecordV10));
        // VersionOnePath writes nothing to the first 40 bytes, which stay zero from calloc. value1
        // follows at 40, the 96 bytes of text2 at 44, then value3 at 140, value5 at 144 and value6
        // at 148.
        EXPECT_EQ(r.substr(0, 40), std::string(40, '\0'));
        EXPECT_EQ(U32(r, 40), n);
        std::string text2 = "label " + std::to_string(n);
        text2.resize(96, '\0');
        EXPECT_EQ(r.substr(44, 96), text2);
        EXPECT_EQ(U32(r, 140), 200 + n);
        EXPECT_EQ(U32(r, 144), 400 + n);
        EXPECT_EQ(U32(r, 148), 500 + n);
    }

    // With nothing selected no record array is allocated, yet the viewer is still called, with
    // count 0. The log keeps the earlier call, so this one is at index 1.
    Call({Column(1, '0'), Column(2, '0')});
    calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["count"], "0") << "none selected";
    EXPECT_TRUE(calls[1].records.empty());
}

// The refusal covers version 10 at any level and is decided before the version 1.0 path is taken.
// "V10L20" comes back in the message as V1.0L20.
TEST_F(ViewerTest, Version10RefusesTableHeads) {
    Install("V10L20");
    Call({Column(1, '1')}, &head_);
    ExpectOneBox("The Kestrelix Sheet which specified the table head cannot display with Chartloomix V1.0L20. ",
                 kExclamation);
    EXPECT_FALSE(Exists(dataFile_));
    EXPECT_TRUE(ReadViewerCalls().empty());
}

// The engine type is read last, so its absence stops the probe just before `installed` is set,
// after the version and folder have been stored.
TEST_F(ViewerTest, AKeyWithoutEngineTypeIsNotInstalled) {
    Install("V40L10", QV_OUTSIDE_LIB_DIR, nullptr);
    EXPECT_EQ(IsInstalledChartLoomix(), 0);
    Call();
    ExpectOneBox("Chartloomix is not installed.", kStop);
    EXPECT_FALSE(Exists(dataFile_));
    EXPECT_EQ(State().version, 40) << "version and install directory were read";
    EXPECT_EQ(State().installDirectory.bytes(), QV_OUTSIDE_LIB_DIR);
    // By now the probe of ChartLoomix has run as well, and it found the same key still incomplete.
    EXPECT_EQ(IsInstalledChartLoomix(), 0);
}

// IsInstalledChartLoomix goes through StartUp alone, which does nothing after the first time.
// ChartLoomix probes on every call, so it finds the new values and the export then reports them.
TEST_F(ViewerTest, IsInstalledFollowsTheProbesOfStartUpAndOfChartLoomix) {
    EXPECT_EQ(IsInstalledChartLoomix(), 0);
    Install("V40L10");
    EXPECT_EQ(IsInstalledChartLoomix(), 0) << "the start-up probe ran once, before the values existed";
    Call();
    EXPECT_EQ(IsInstalledChartLoomix(), 1);
    EXPECT_EQ(ReadViewerCalls().size(), 1u);
}

// The later key is written first, so the order of writing cannot explain the result. Key 1 comes
// before key 2 in the list; had key 2 been used, the version would be 40 and "/nowhere" would fail
// to load.
TEST_F(ViewerTest, TheFirstKeyThatExistsIsUsed) {
    Install("V40L10", "/nowhere", "Client", 2);
    Install("V30L20", QV_OUTSIDE_LIB_DIR, "Client", 1);
    Call();
    EXPECT_TRUE(qv::platform::ShownBoxes().empty());
    EXPECT_EQ(State().version, 30);
    EXPECT_EQ(ReadViewerCalls().size(), 1u);
}

TEST_F(ViewerTest, AValueTooLongForItsBufferCountsAsUnreadable) {
    // One slash and 259 letters make 260 characters, and the NUL makes 261, one more than the
    // buffer holds. The folder then counts as unreadable, and the probe ends before `installed` is
    // set.
    Install("V40L10", "/" + std::string(kValueBufferSize - 1, 'd'));
    Call();
    ExpectOneBox("Chartloomix is not installed.", kStop);
}

// Three ways to fail. The first folder is absolute but has no library to load, the second is
// relative and so is refused before any load, and the third leads to the message for a missing
// entry. Each must show one box and delete the data file.
TEST_F(ViewerTest, ALibraryThatCannotBeLoadedOrAMissingEntryShowsItsMessage) {
    struct Case {
        std::string installDir;
        std::string text;
    } cases[] = {
        {root_.Path("empty"), "DLL of Chartloomix cannot do the loading . \nPlease install Chartloomix again."},
        {"outside-lib", "DLL of Chartloomix cannot do the loading . \nPlease install Chartloomix again."},
        {std::string(QV_OUTSIDE_LIB_DIR) + "/noentry",
         "The setting of Chartloomix is wrong .\n Please install Chartloomix again."},
    };
    for (const auto& c : cases) {
        // A probe never clears fields, so without a fresh state a case could pass on values left
        // by the one before it. The boxes and the deleted data file are renewed for the same
        // reason.
        State() = ViewerState{};
        qv::platform::ClearShownBoxes();
        root_.WriteFile("work/result.dat", "data");
        Install("V40L10", c.installDir);
        Call();
        ExpectOneBox(c.text, kStop);
        EXPECT_FALSE(Exists(dataFile_)) << c.installDir;
    }
    EXPECT_TRUE(ReadViewerCalls().empty());
}

// The language is set in the registry before the first message. No viewer key exists yet, so the
// first call shows the text for a missing installation.
TEST_F(ViewerTest, UnderTheLanguage0411TheTextsAreShiftJis) {
    ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, qv::platform::kLanguageKey, qv::platform::kLanguageValue,
                                        RegValue::Sz("0411")),
              0);
    Call();
    ExpectOneBox("Chartloomix\x82\xaa\xb2\xdd\xbd\xc4\xb0\xd9\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1"
                 "\x81\x42",
                 kStop);
    qv::platform::ClearShownBoxes();
    // The start-up probe has already run and found nothing; the call below sees this installation
    // through ChartLoomix's own probe.
    Install("V30L10");
    root_.WriteFile("work/result.dat", "data");
    Call({}, &head_);
    // The version replaces the placeholder in the middle of this text, with the bytes on both
    // sides unchanged.
    ExpectOneBox("Chartloomix V3.0L10 \x82\xc5\x82\xcd\x95\x5c\x93\xaa\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xbd\x92\xa0"
                 "\x95\x5b\x82\xcd\x95\x5c\x8e\xa6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42",
                 kExclamation);
    // No call in these tests runs out of memory, so this text is checked directly by its id.
    EXPECT_EQ(StringText(54), "\xd2\xd3\xd8\x95\x73\x91\xab\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
                              "\x81\x42");
}

} // namespace
} // namespace lumxintr
