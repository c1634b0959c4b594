// Output table, result buffers and the release of a run's memory.
#include "selsrc/selWorkMem.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"
#include "selsrc/selReserv.h"

namespace {

using qeva::testing::TestContext;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// "<prefix><n>", built by appending (GCC 12 at -O3 warns falsely on literal + std::string).
std::string Numbered(char prefix, int n) {
    std::string name(1, prefix);
    name += std::to_string(n);
    return name;
}

int OpenDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

SelQuery* Output(SelQuerySet& set, const std::string& path, int writeMode) {
    auto* q = new SelQuery;
    q->writeMode = writeMode;
    q->toStdout = path.empty();
    q->outPath = path;
    selRegisterQuery(&set, q);
    return q;
}

// The earlier "old" of each result after a run that wrote "new" to every output and then ended
// well (committed) or failed (released only): write modes 0 and 2 replace, 1 appends, and a failed
// run leaves every earlier file as it was, with no temporary beside it.
TEST(SelWorkMem, WriteModesCommitAndTakeBack) {
    struct Case {
        int mode;
        bool commit;
        const char* expected;
    };
    const Case cases[] = {{0, true, "new"},  {1, true, "oldnew"}, {2, true, "new"},
                          {0, false, "old"}, {1, false, "old"},   {2, false, "old"}};
    for (const Case& c : cases) {
        TempDir dir;
        TestContext t;
        SelQuerySet set;
        const std::string path = dir.Path("r");
        std::ofstream(path) << "old";
        chmod(path.c_str(), 0640);
        Output(set, path, c.mode);
        Output(set, "", 0);
        const int before = OpenDescriptors();
        std::vector<SelOutputEntry> table;
        ASSERT_EQ(selMakeJudSearchTbl(&set, &table, &t.ctx), 0);
        ASSERT_EQ(table.size(), 2U);
        EXPECT_EQ(table[1].fd, 1);
        EXPECT_EQ(table[1].queryNumber, 2);
        // Until the run ends, the earlier file reads as it was.
        ASSERT_EQ(write(table[0].fd, "new", 3), 3);
        EXPECT_EQ(ReadFile(path), c.mode == 1 ? "oldnew" : "old");
        if (c.commit) {
            ASSERT_EQ(selCommitOutputTable(&table, &t.ctx), 0);
        }
        selReleaseOutputTable(&table);
        EXPECT_EQ(ReadFile(path), c.expected) << c.mode << c.commit;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640U) << c.mode << c.commit;
        EXPECT_EQ(OpenDescriptors(), before);
        int entries = 0;
        DIR* d = opendir(dir.path().c_str());
        while (readdir(d) != nullptr) ++entries;
        closedir(d);
        EXPECT_EQ(entries, 3) << "only . .. and r";  // no temporary left
        EXPECT_NE(fcntl(1, F_GETFD), -1);              // standard output stays open
        selResetQuerySet(&set);
    }
}

// An append to a file that is not there yet leaves no file behind when the run fails, and makes
// it when the run ends well.
TEST(SelWorkMem, AppendToAnAbsentFile) {
    for (bool commit : {false, true}) {
        TempDir dir;
        TestContext t;
        SelQuerySet set;
        const std::string path = dir.Path("r");
        Output(set, path, 1);
        std::vector<SelOutputEntry> table;
        ASSERT_EQ(selMakeJudSearchTbl(&set, &table, &t.ctx), 0);
        ASSERT_EQ(write(table[0].fd, "new", 3), 3);
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        if (commit) {
            ASSERT_EQ(selCommitOutputTable(&table, &t.ctx), 0);
        }
        selReleaseOutputTable(&table);
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, commit);
        if (commit) {
            EXPECT_EQ(ReadFile(path), "new");
        }
        selResetQuerySet(&set);
    }
}

TEST(SelWorkMem, OpenFailurePartWayClosesEarlierFiles) {
    TempDir dir;
    TestContext t;
    SelQuerySet set;
    Output(set, dir.Path("a"), 0);
    Output(set, dir.Path("b"), 0);
    Output(set, dir.Path("missing/c"), 0);
    int before = OpenDescriptors();
    std::vector<SelOutputEntry> table;
    EXPECT_EQ(selMakeJudSearchTbl(&set, &table, &t.ctx), -9);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(t.id(), 5126);
    selResetQuerySet(&set);
}

TEST(SelWorkMem, ThousandOutputsOnceTheSoftLimitIsRaised) {
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &raised);
    if (raised.rlim_cur < 1100) GTEST_SKIP() << "hard limit of open files below 1100";
    TempDir dir;
    TestContext t;
    SelQuerySet set;
    for (int i = 0; i < 1000; ++i) Output(set, dir.Path(Numbered('o', i)), 0);
    SelWork work;
    ASSERT_EQ(selMakeJudSearchTbl(&set, &work.outputs, &t.ctx), 0);
    ASSERT_EQ(work.outputs.size(), 1000U);
    ASSERT_EQ(selMakeOutBuf(&work, &t.ctx), 0);
    EXPECT_EQ(work.outputs[999].buffer->capacity, 268435);
    selFreeWorkMemory(&work, &t.ctx);
    EXPECT_TRUE(work.outputs.empty());
    setrlimit(RLIMIT_NOFILE, &limit);
    selResetQuerySet(&set);
}

TEST(SelWorkMem, BufferSizes) {
    EXPECT_EQ(selOutBufSize(1), 33554432);
    EXPECT_EQ(selOutBufSize(2), 33554432);
    EXPECT_EQ(selOutBufSize(8), 33554432);
    EXPECT_EQ(selOutBufSize(9), 29826161);
    EXPECT_EQ(selOutBufSize(1000), 268435);
    TestContext t;
    SelWork work;
    EXPECT_EQ(selMakeOutBuf(&work, &t.ctx), -1);
    EXPECT_EQ(t.id(), 3005);
}

TEST(SelWorkMem, RunsReuseTheFirstBlockOfEachPool) {
    TestContext t;
    SelWork work;
    ASSERT_EQ(selCreatePools(&work, &t.ctx), 0);
    char* first[SEL_POOL_COUNT];
    int64_t totals[SEL_POOL_COUNT];
    for (int i = 0; i < SEL_POOL_COUNT; ++i) {
        first[i] = work.pools[i]->blocks[0];
        totals[i] = work.pools[i]->total;
    }
    TempDir dir;
    SelQuerySet set;
    Output(set, dir.Path("r"), 0);
    for (int run = 0; run < 2; ++run) {
        for (QevaMemReserv* pool : work.pools) {
            for (int k = 0; k < 40; ++k) ASSERT_NE(selMemReserv(pool, 300 * 1024), nullptr);
        }
        ASSERT_EQ(selMakeJudSearchTbl(&set, &work.outputs, &t.ctx), 0);
        ASSERT_EQ(selMakeOutBuf(&work, &t.ctx), 0);
        ASSERT_EQ(selAllocateWorkMemory(&work, &t.ctx), 0);
        EXPECT_GT(selComputeWorkSize(&work), uint64_t{33554432});
        selFreeWorkMemory(&work, &t.ctx);
        for (int i = 0; i < SEL_POOL_COUNT; ++i) {
            EXPECT_EQ(work.pools[i]->blocks[0], first[i]);
            EXPECT_EQ(work.pools[i]->total, totals[i]);
            EXPECT_EQ(work.pools[i]->count, 1);
        }
        EXPECT_TRUE(work.outputs.empty());
        EXPECT_TRUE(work.counters.empty());
    }
    selFreePools(&work);
    selResetQuerySet(&set);
    EXPECT_EQ(selGetMemUsage(2, 3, 100, 4000, 20), 10 + 3 + 100 + 4000 + 20 + 1048576);
}

}  // namespace
