/*
 * Fills a temporary folder with three empty files and asks mostly for names that are not in it, so
 * a result of 1 has to come from comparing name parts.
 */
#include "logcnvt_zmvcheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scoped_machine_root.h"

namespace {

TEST(CheckZmvNormalizeFile, MatchingNormalizedFile) {
    qv::testing::TempDir dir;
    auto touch = [&](const std::string& name) {
        std::FILE* f = std::fopen(dir.Path(name).c_str(), "wb");
        std::fclose(f);
    };
    touch("srv+client_ZMV_S_20080101_000001.csv");
    touch("other+client_ZMV_S_20080102_000001.csv");
    touch("srv+client_ZMV_S_20080103_000001.CSV");  // ".csv" is exact case
    // The date 20080102 exists only under host "other", so asking for it with "srv" gives 0;
    // "noplus" has no "+" and yields no valid key.
    struct Case {
        std::string name;
        int result;
    } cases[] = {
        {"srv+x_zmv_s_20080101_000009.csv", 1},    // log ID, code and date without regard to case
        {"SRV+client_ZMV_S_20080101_000001.csv", 1},  // the host too
        {"srv+client_ZMV_E_20080101_000001.csv", 0},
        {"srv+client_ZMV_S_20080102_000001.csv", 0},
        {"srv+client_ZMV_S_20080103_000001.csv", 0},
        {"noplus_ZMV_S_20080101_000001.csv", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckZmvNormalizeFile(nullptr, dir.Path(c.name).c_str()), c.result) << c.name;
    // A folder that cannot be opened counts as no match, unlike the null path below, which is a
    // failure.
    EXPECT_EQ(CheckZmvNormalizeFile(nullptr, dir.Path("missing/srv+c_ZMV_S_20080101_1.csv").c_str()), 0);
    EXPECT_EQ(CheckZmvNormalizeFile(nullptr, nullptr), 255);
}

}  // namespace
