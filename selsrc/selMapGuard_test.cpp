// A mapped input that another process cuts short while the search reads it fails the run as a read
// error, on one thread and on several, and leaves no result file; before the guard the process
// ended with SIGBUS.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "qevasrc/qevaThreads.h"
#include "selsrc/selRunTestSupport.h"
#include "selsrc/selScan.h"

namespace {

using sel::testing::RunHarness;

off_t g_cutTo = 0;
std::string g_cutPath;

void CutShort(int) {
    ASSERT_EQ(truncate(g_cutPath.c_str(), g_cutTo), 0);
}

TEST(SelMapGuard, InputCutShortDuringTheRunFailsAsAReadError) {
    std::string csv = "user,msg\n";
    for (int r = 0; csv.size() < 3 * 1048576; ++r)
        csv += "u" + std::to_string(r % 97) + ",\"kw" + std::to_string(r % 13) + " holds, a comma\"\n";
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        setenv(QEVA_THREADS_VARIABLE, threads, 1);
        selParallelPieceSizes(65536, 1048576);
        RunHarness h(SEL_INPUT_CSV);
        const std::string out = h.Add("$msg = 'kw7'");
        const std::string input = h.Input("in.csv", csv);
        g_cutPath = input;
        g_cutTo = 200000; // inside a page, so the rest of that page and all after it are gone
        selAfterMapForTests = CutShort;
        const int rc = h.Run({input});
        selAfterMapForTests = nullptr;
        selParallelPieceSizes(0, 0);
        unsetenv(QEVA_THREADS_VARIABLE);
        EXPECT_NE(rc, 0);
        EXPECT_NE(h.t.text().find("03001"), std::string::npos) << h.t.text();
        EXPECT_NE(h.t.text().find(input), std::string::npos) << h.t.text();
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "a result of the changed file was kept";
    }
}

// The guard changes nothing for a file that stays as it was.
TEST(SelMapGuard, UntouchedInputStillGivesItsHits) {
    std::string csv = "user,msg\n";
    int expected = 0;
    for (int r = 0; csv.size() < 2 * 1048576; ++r) {
        csv += "u" + std::to_string(r % 97) + ",kw" + std::to_string(r % 13) + "\n";
        expected += r % 13 == 7 ? 1 : 0;
    }
    RunHarness h(SEL_INPUT_CSV);
    h.Add("$msg == 'kw7'");
    ASSERT_EQ(h.Run({h.Input("in.csv", csv)}), 0) << h.t.text();
    EXPECT_EQ(h.Hits(0), expected);
}

} // namespace
