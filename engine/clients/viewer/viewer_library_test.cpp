// The bridge as it is loaded (libLUMXINTR_9000.so, fresh for each test): its exports, and on a
// server-engine installation the system libraries it takes from its own folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "clients/lumxintr.h"
#include "clients/lumxintr_ordinals.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "viewer_calls_log.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::RegHive;
using qv::platform::RegValue;
using ChartLoomixFn = decltype(&ChartLoomix);

// The last of the three keys the probe tries. It is reached because the setup creates neither of
// the two before it.
constexpr const char* kKey = "SOFTWARE\\Talvern\\Pellarine Kestrelix ChartLoomix\\Current Version";

// Gives a pointer the same form as the entries in the viewer's call log, lower-case hex with a
// null as "0x0", so the two can be compared as strings.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

class ViewerLibraryTest : public qv::testing::MachineRootTest {
protected:
    // These values lead the bridge down its newer path: "V40L10" is read as version 40, which
    // selects Lumxctrl, and the engine type "Server" makes it load the system libraries and fill
    // the entry table.
    void SetUp() override {
        root_.WriteFile("work/result.dat", "data");
        dataFile_ = root_.Path("work/result.dat");
        ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, kKey, "Client_VL", RegValue::Sz("V40L10")), 0);
        ASSERT_EQ(
            qv::platform::RegSetValue(RegHive::LocalMachine, kKey, "Install_Dir", RegValue::Sz(QV_OUTSIDE_LIB_DIR)), 0);
        ASSERT_EQ(qv::platform::RegSetValue(RegHive::LocalMachine, kKey, "Engine_Type", RegValue::Sz("Server")), 0);
    }
    // Handles are closed only after the test body, so addresses looked up during a test stay valid
    // until its last comparison.
    void TearDown() override {
        for (void* h : held_)
            dlclose(h);
    }
    // Loads a library for the length of the test. A failed load is recorded as a failure and
    // returns null, but is not put in held_, so TearDown closes real handles only.
    void* Hold(const std::string& path) {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << dlerror();
        if (h != nullptr)
            held_.push_back(h);
        return h;
    }
    // The export is looked up in the given handle, so the call runs in that copy of the bridge
    // with its own state. It passes no records and no table head.
    void Call(void* bridge) {
        auto fn = reinterpret_cast<ChartLoomixFn>(dlsym(bridge, "ChartLoomix"));
        ASSERT_NE(fn, nullptr);
        fn(nullptr, "name", dataFile_.c_str(), 0, nullptr, "", "", 0, 0, "", "", 0, "", nullptr, nullptr);
    }
    // The folder the bridge finds for itself when loaded from this path, and so the place where it
    // looks for the system libraries.
    static std::string LibFolder() { return fs::path(LUMXINTR_LIBRARY_FILE).parent_path().string(); }

    std::string dataFile_;
    std::vector<void*> held_;
};

TEST_F(ViewerLibraryTest, EveryOrdinalNameResolves) {
    void* bridge = Hold(LUMXINTR_LIBRARY_FILE);
    ASSERT_NE(bridge, nullptr);
    for (const auto& e : lumxintr::kExportOrdinals)
        EXPECT_NE(dlsym(bridge, e.name), nullptr) << e.name;
    EXPECT_EQ(std::size(lumxintr::kExportOrdinals), 2u);
}

TEST_F(ViewerLibraryTest, AServerEngineInstallationHandsOverTheFifteenEntriesInTheirOrder) {
    // Held open here, so the bridge's loads give the same libraries and addresses.
    void* rule = Hold(LibFolder() + "/libLUMVWDIC_RULE_9000.so");
    void* dictionary = Hold(LibFolder() + "/libLUMVW00032_9000.so");
    void* base = Hold(LibFolder() + "/libLUMCSYSC32_9000.so");
    ASSERT_TRUE(rule && dictionary && base);
    // The rows follow the bridge's table: 3 rule entries in slots 0 to 2, 8 dictionary entries in
    // 3 to 10 and 4 base entries in 11 to 14, 15 in all. Moving a row here or there breaks the
    // match by index.
    struct {
        void* library;
        const char* name;
    } const expected[] = {
        {rule, "DICAPMakeRuleCond"},
        {rule, "DICAPGetSumObjExprRule"},
        {rule, "DICAPAddBaseRule"},
        {dictionary, "DICAPGetEntryDesc"},
        {dictionary, "DICAPAddView"},
        {dictionary, "DICAPAddCategory"},
        {dictionary, "DICAPDelView"},
        {dictionary, "DICAPWhoAmIEx"},
        {dictionary, "DICAPGetView"},
        {dictionary, "DICAPCheckSVstring"},
        {dictionary, "DICAPSetDicExclusion"},
        {base, "ASGSG0"},
        {base, "FRESG0"},
        {base, "reqstr"},
        {base, "GetCurrentPath"},
    };
    void* bridge = Hold(LUMXINTR_LIBRARY_FILE);
    ASSERT_NE(bridge, nullptr);
    Call(bridge);
    const auto calls = viewer_standin::ReadViewerCalls();
    // Both sizes are asserted, not just expected, because the loop below indexes calls[0] and its
    // entries.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].entries.size(), 15u);
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(calls[0].entries[i], Hex(dlsym(expected[i].library, expected[i].name))) << expected[i].name;
    // A name missing from its library would give "0x0" on both sides and pass the loop, so the
    // first and last slots are also checked to be non-null.
    EXPECT_NE(calls[0].entries[0], "0x0");
    EXPECT_NE(calls[0].entries[14], "0x0");
}

// The viewer itself loads, then the rule client, and the dictionary library is the first one
// missing. The early return must destroy the libraries loaded so far, delete the data file and
// leave the viewer's entry uncalled.
TEST_F(ViewerLibraryTest, ASystemLibraryThatCannotBeLoadedUnloadsTheOnesBeforeIt) {
    // The bridge beside the rule client only; the rule client's own dependency is the engine base
    // library already in the process.
    Hold(LibFolder() + "/libLUMCSYSC32_9000.so");
    qv::testing::TempDir folder;
    fs::copy_file(LUMXINTR_LIBRARY_FILE, folder.Path("libLUMXINTR_9000.so"));
    fs::copy_file(LibFolder() + "/libLUMVWDIC_RULE_9000.so", folder.Path("libLUMVWDIC_RULE_9000.so"));
    // The copy is a different file, so it is loaded as a library of its own with fresh state, and
    // its own folder is the temporary one. It is closed at the end of the test, while that folder
    // still exists.
    void* bridge = dlopen(folder.Path("libLUMXINTR_9000.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(bridge, nullptr) << dlerror();
    ::testing::internal::CaptureStderr();
    Call(bridge);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "Chartloomix: DLL of Chartloomix cannot do the loading . \nPlease install Chartloomix again.\n");
    // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process, so
    // null proves that the rule client is gone.
    EXPECT_EQ(dlopen(folder.Path("libLUMVWDIC_RULE_9000.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the rule client is unloaded again";
    struct stat st {};
    EXPECT_NE(stat(dataFile_.c_str(), &st), 0) << "the data file is deleted";
    EXPECT_TRUE(viewer_standin::ReadViewerCalls().empty());
    dlclose(bridge);
}

} // namespace
