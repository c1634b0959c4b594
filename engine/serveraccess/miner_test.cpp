// The mining bridge against the viewer bridge and the viewer stand-in, on a fresh machine root: the
// layout records as the viewer receives them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clients/lumxintr_records.h"
#include "lumcmfc_convert.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "serveraccess/miner.h"
#include "viewer_calls_log.h"

namespace {

using qv::platform::RegHive;
using qv::platform::RegValue;
using viewer_standin::ReadViewerCalls;

constexpr const char* kKey = "SOFTWARE\\Talvern\\Pellarine Kestrelix ChartLoomix\\Current Version";

// Writes the three registry values that stand for an installed viewer. It has to run before the
// bridge's probe that is meant to find them.
void Install() {
    ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, kKey, "Client_VL", RegValue::Sz("V40L10")), 0);
    ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, kKey, "Install_Dir", RegValue::Sz(QV_OUTSIDE_LIB_DIR)),
              0);
    ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, kKey, "Engine_Type", RegValue::Sz("Client")), 0);
}

// The parallel arrays of `n` columns; column i has values 10 i + 1 .. 10 i + 7.
struct Columns {
    // Four text arrays, seven value arrays and the selections, all grown together so that index i
    // describes one column.
    CQDEIMiner::TextArray t1, t2, t3, t4;
    CQDEIMiner::ValueArray v[7], selection;

    // The number of selections sets the number of columns, so an empty list gives empty arrays.
    explicit Columns(const std::vector<unsigned>& selections) {
        for (size_t i = 0; i < selections.size(); ++i) {
            const std::string n = std::to_string(i);
            t1.Add(LUMCString(("item" + n).c_str()));
            t2.Add(LUMCString(("label" + n).c_str()));
            t3.Add(LUMCString(("table" + n).c_str()));
            t4.Add(LUMCString(("expression" + n).c_str()));
            // Column 2, for example, gets 21 to 27, so a value put into the wrong field or the
            // wrong record shows up in the comparison.
            for (unsigned k = 0; k < 7; ++k)
                v[k].Add(static_cast<unsigned>(10 * i + k + 1));
            selection.Add(selections[i]);
        }
    }
    // The count is passed apart from the arrays' real length, so a test can ask for more columns
    // than there are. The fixed texts and numbers differ from one another, which exposes swapped
    // arguments.
    int Call(int count, const char* dataFile) {
        CQDEIMiner miner;
        return miner.PellaMinerCall(nullptr, nullptr, &t1, &v[0], &t2, &t3, &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                    &selection, &t4, "result", count, dataFile, "A", "B", 1, 2, "C", "D", 3, "E",
                                    nullptr, nullptr);
    }
};

// The record the viewer should receive for column i of Columns.
std::string Expected(size_t i, char selection) {
    // The record is compared byte by byte, so it starts zeroed; the bytes behind each text then
    // have to be zero in the received record too.
    MinerItemRecord r{};
    const std::string n = std::to_string(i);
    std::strcpy(r.text1, ("item" + n).c_str());
    std::strcpy(r.text2, ("label" + n).c_str());
    std::strcpy(r.text3, ("table" + n).c_str());
    std::strcpy(r.text4, ("expression" + n).c_str());
    // Listed in the order of the value arrays, so array k is expected in the field that values[k]
    // points to.
    uint32_t* values[] = {&r.value1, &r.value2, &r.value3, &r.value4, &r.value5, &r.value6, &r.value7};
    for (unsigned k = 0; k < 7; ++k)
        *values[k] = static_cast<uint32_t>(10 * i + k + 1);
    r.selection = selection;
    // The explicit length keeps the zero bytes inside the record; without it the string would stop
    // at the first NUL.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Gives each test a machine root with the viewer installed and a data file in place, both of which
// must exist before the bridge is called.
class MinerTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        Install();
        root_.WriteFile("work/result.dat", "data");
        dataFile_ = root_.Path("work/result.dat");
    }
    std::string dataFile_;
};

TEST_F(MinerTest, SelectionsReachTheViewerAsTheirCharactersAndEveryOtherByteIsZero) {
    // The first three selections cover the two known values; 7 stands for the values that have no
    // character.
    Columns columns({1, 0, 1, 7});
    EXPECT_EQ(columns.Call(4, dataFile_.c_str()), 1);
    const auto calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["count"], "4");
    EXPECT_EQ(calls[0]["name"], "result");
    // Joining the fields checks all five texts and their order in one comparison, and the numbers
    // below are checked the same way.
    EXPECT_EQ(calls[0]["textA"] + calls[0]["textB"] + calls[0]["textC"] + calls[0]["textD"] + calls[0]["textE"],
              "ABCDE");
    EXPECT_EQ(calls[0]["numberA"] + calls[0]["numberB"] + calls[0]["numberC"], "123");
    ASSERT_EQ(calls[0].records.size(), 4u);
    EXPECT_EQ(calls[0].records[0], Expected(0, '1'));
    EXPECT_EQ(calls[0].records[1], Expected(1, '0'));
    EXPECT_EQ(calls[0].records[2], Expected(2, '1'));
    EXPECT_EQ(calls[0].records[3], Expected(3, '\0')) << "a selection other than 0 or 1 reaches the viewer as 0";
}

TEST_F(MinerTest, NoColumnsCallTheBridgeWithNoRecords) {
    // Empty arrays and a count of 0 take the path without an allocation: the bridge gets a null
    // record pointer and is still called once.
    Columns columns({});
    EXPECT_EQ(columns.Call(0, dataFile_.c_str()), 1);
    const auto calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["count"], "0");
    EXPECT_TRUE(calls[0].records.empty());
}

TEST_F(MinerTest, ATextTooLongForItsFieldIsCutOnACharacterBoundary) {
    Columns columns({1});
    // 38 bytes and a double-byte character: the field holds 39, so the character goes whole.
    columns.t1.SetAt(0, LUMCString((std::string(38, 'a') + "\x82\xa0").c_str()));
    // 60 bytes for a field of 52, so 51 of them are expected to arrive, followed by the NUL.
    columns.t2.SetAt(0, LUMCString(std::string(60, 'b').c_str()));
    EXPECT_EQ(columns.Call(1, dataFile_.c_str()), 1);
    const auto calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].records.size(), 1u);
    const std::string& r = calls[0].records[0];
    // The first text fills bytes 0 to 39. Its last two bytes are zero: one where half of the
    // double-byte character would have gone, and the closing NUL.
    EXPECT_EQ(r.substr(0, 40), std::string(38, 'a') + std::string(2, '\0'));
    // The second text starts at 44, behind the 40 bytes of the first text and the 4 bytes of the
    // first value.
    EXPECT_EQ(r.substr(44, 52), std::string(51, 'b') + '\0');
}

TEST_F(MinerTest, ArraysShorterThanTheCountAreRefusedBeforeTheBridge) {
    Columns columns({1, 0});
    // The arrays hold two columns, so a count of 3 would read past their end.
    EXPECT_EQ(columns.Call(3, dataFile_.c_str()), 0);
    EXPECT_EQ(columns.Call(-1, dataFile_.c_str()), 0);
    CQDEIMiner miner;
    // The first array is null while the others hold enough columns for a count of 1, so the null
    // pointer alone causes the refusal.
    EXPECT_EQ(miner.PellaMinerCall(nullptr, nullptr, nullptr, &columns.v[0], &columns.t2, &columns.t3, &columns.v[1],
                                   &columns.v[2], &columns.v[3], &columns.v[4], &columns.v[5], &columns.v[6],
                                   &columns.selection, &columns.t4, "r", 1, dataFile_.c_str(), "", "", 0, 0, "", "", 0,
                                   "", nullptr, nullptr),
              0);
    // Zero results alone would not show where the calls stopped; the empty log shows that the
    // viewer was not reached.
    EXPECT_TRUE(ReadViewerCalls().empty());
}

TEST_F(MinerTest, TheMfcFormBuildsTheSameRecords) {
    Columns columns({0, 1});
    CStringArray t1, t2, t3, t4;
    CUIntArray v[7], selection;
    // The MFC arrays are filled from the engine-typed ones, so both forms start from the same
    // columns and Expected serves for both.
    LumcToMfc(columns.t1, &t1);
    LumcToMfc(columns.t2, &t2);
    LumcToMfc(columns.t3, &t3);
    LumcToMfc(columns.t4, &t4);
    for (int k = 0; k < 7; ++k)
        LumcToMfc(columns.v[k], &v[k]);
    LumcToMfc(columns.selection, &selection);
    CQDEIMiner miner;
    EXPECT_EQ(miner.PellaMinerCall(nullptr, nullptr, &t1, &v[0], &t2, &t3, &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                   &selection, &t4, CString("result"), 2, dataFile_.c_str(), CString("A"), CString("B"),
                                   1, 2, CString("C"), CString("D"), 3, CString("E"), nullptr, nullptr),
              1);
    const auto calls = ReadViewerCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].records.size(), 2u);
    // The selections are 0 and then 1, so the two records also differ in their selection
    // character.
    EXPECT_EQ(calls[0].records[0], Expected(0, '0'));
    EXPECT_EQ(calls[0].records[1], Expected(1, '1'));
    EXPECT_EQ(calls[0]["textE"], "E");
}

// The bridge's state lives as long as its library, so this needs a process of its own (the program
// is registered with CTest a case per process).
TEST(MinerEnable, FollowsTheRegistryAtTheBridgesProbes) {
    // This case is not built on the fixture, because the viewer must not be installed before the
    // first probe.
    qv::testing::ScopedMachineRoot root;
    CQDEIMiner miner;
    // This first call also makes the bridge probe while nothing is installed. If an earlier case
    // has already left the bridge enabled, the change from 0 to 1 cannot be observed.
    if (miner.IsMinerEnable() == 1)
        GTEST_SKIP() << "an earlier test of this process installed the viewer";
    Install();
    // The registry now holds the installation, but asking again does not make the bridge look
    // there.
    EXPECT_EQ(miner.IsMinerEnable(), 0) << "only the start-up probe ran";
    Columns columns({});
    root.WriteFile("work/result.dat", "data");
    // A call to the viewer makes the bridge probe again, and the next question then gets the new
    // answer.
    EXPECT_EQ(columns.Call(0, root.Path("work/result.dat").c_str()), 1);
    EXPECT_EQ(miner.IsMinerEnable(), 1);
}

TEST(MinerExports, TheClassResolvesInTheLibrary) {
    // RTLD_NOW resolves the library's function references at load time, so an unresolved one fails
    // here and not at a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries
    // loaded afterwards.
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The mangled names spell out the parameter types, so changing a parameter of either overload
    // makes its lookup fail. Clients linked against the old signature would break in the same way.
    for (const char* name :
         {"_ZN10CQDEIMinerC1Ev", "_ZN10CQDEIMiner13IsMinerEnableEv",
          "_ZN10CQDEIMiner14PellaMinerCallEPvP20CQDEDRegisterMessageP9LUMCArrayI10LUMCStringRKS4_EPS3_IjjES8_S8_SA_SA_"
          "SA_SA_SA_SA_SA_S8_S4_iPKcS4_S4_iiS4_S4_iS4_S0_S0_",
          "_ZN10CQDEIMiner14PellaMinerCallEPvP20CQDEDRegisterMessageP12CStringArrayP10CUIntArrayS4_S4_S6_S6_S6_S6_S6_"
          "S6_S6_S4_7CStringiPKcS7_S7_iiS7_S7_iS7_S0_S0_"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Not closed: the engine base library it loads keeps its trace ring for as long as it is loaded,
    // and this process holds a second copy of that library's objects.
}

} // namespace
