// Output table, result buffers and the release of a run's memory.
#include "selsrc/selWorkMem.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "q7mzQevaResult.h"
#include "qevasrc/qevaTestContext.h"
#include "qevasrc/qevaThreads.h"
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

// Sets the engine's thread count for the life of the object, and puts the earlier setting back.
class ThreadCount {
public:
    explicit ThreadCount(const char* threads) {
        if (const char* was = std::getenv(QEVA_THREADS_VARIABLE))
            was_ = was;
        setenv(QEVA_THREADS_VARIABLE, threads, 1);
    }
    ~ThreadCount() {
        if (was_)
            setenv(QEVA_THREADS_VARIABLE, was_->c_str(), 1);
        else
            unsetenv(QEVA_THREADS_VARIABLE);
    }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    std::optional<std::string> was_;
};

int FolderEntries(const std::string& folder) {
    int entries = 0;
    DIR* d = opendir(folder.c_str());
    while (const struct dirent* e = readdir(d))
        entries += e->d_name[0] != '.';
    closedir(d);
    return entries;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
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

// What a result is before the run (absent, or a file with its mode) and how the run writes it.
struct ManyCase {
    int writeMode;
    bool there;
    mode_t mode;
};
constexpr ManyCase kManyCases[] = {
    {0, false, 0600}, {2, true, 0640}, {1, true, 0604}, {0, true, 0644}, {1, false, 0600}};

std::string OldText(int i) {
    std::string text = Numbered('o', i);
    text += '\n';
    return text;
}
// Up to some thousands of bytes, so that a replaced file has blocks to give back.
std::string NewText(int i) {
    return std::string(static_cast<size_t>(64 + 37 * (i % 97)), static_cast<char>('a' + i % 26));
}

// Opens the outputs of `set` and writes NewText to each; false when that failed.
bool OpenAndWriteNew(SelQuerySet* set, std::vector<SelOutputEntry>* table, QevaMsgContext* ctx) {
    if (selMakeJudSearchTbl(set, table, ctx) != 0)
        return false;
    for (size_t i = 0; i < table->size(); ++i) {
        const std::string text = NewText(static_cast<int>(i));
        if (write((*table)[i].fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return false;
    }
    return true;
}

// Many results, replaced, new and appended, are committed alike whatever the engine's thread
// count: each holds what was written (after its earlier text when appended) with the mode it had,
// no temporary stays, every descriptor is closed, and a reader of a replaced file still reads it.
TEST(SelWorkMem, ManyResultsCommitAlikeAtEveryThreadCount) {
    constexpr int kOutputs = 400;
    for (const char* threads : {"1", "4"}) {
        ThreadCount count(threads);
        TempDir dir;
        TestContext t;
        SelQuerySet set;
        for (int i = 0; i < kOutputs; ++i) {
            const ManyCase& c = kManyCases[i % std::size(kManyCases)];
            const std::string path = dir.Path(Numbered('r', i));
            if (c.there) {
                std::ofstream(path, std::ios::binary) << OldText(i);
                chmod(path.c_str(), c.mode);
            }
            Output(set, path, c.writeMode);
        }
        const int reader = open(dir.Path("r1").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int before = OpenDescriptors();
        std::vector<SelOutputEntry> table;
        ASSERT_TRUE(OpenAndWriteNew(&set, &table, &t.ctx));
        ASSERT_EQ(selCommitOutputTable(&table, &t.ctx), 0);
        selReleaseOutputTable(&table);
        EXPECT_EQ(OpenDescriptors(), before) << threads;
        EXPECT_EQ(FolderEntries(dir.path()), kOutputs) << threads;
        for (int i = 0; i < kOutputs; ++i) {
            const ManyCase& c = kManyCases[i % std::size(kManyCases)];
            const std::string path = dir.Path(Numbered('r', i));
            EXPECT_EQ(ReadFile(path), (c.writeMode == 1 && c.there ? OldText(i) : "") + NewText(i)) << threads << i;
            EXPECT_EQ(Mode(path), c.mode) << threads << i;
        }
        char old[16] = {};
        EXPECT_EQ(pread(reader, old, sizeof old, 0), static_cast<ssize_t>(OldText(1).size()));
        EXPECT_EQ(old, OldText(1));
        close(reader);
        selResetQuerySet(&set);
    }
}

// A commit that fails part-way among many replaced results, whatever the thread count: the
// results before the failing one are committed, the failing one and those after it keep their
// earlier text, the message names the failing result, and every descriptor is closed.
TEST(SelWorkMem, CommitFailurePartWayKeepsOnlyTheResultsBefore) {
    constexpr int kOutputs = 300;
    enum Spoil { kFolderBecomesAFile, kPathBecomesAFolder };
    struct Case {
        Spoil spoil;
        int failing;
    };
    const Case cases[] = {{kFolderBecomesAFile, 0}, {kFolderBecomesAFile, 137}, {kFolderBecomesAFile, 299},
                          {kPathBecomesAFolder, 0}, {kPathBecomesAFolder, 211}, {kPathBecomesAFolder, 299}};
    for (const char* threads : {"1", "4"}) {
        for (const Case& c : cases) {
            ThreadCount count(threads);
            TempDir dir;
            TestContext t;
            SelQuerySet set;
            ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0700), 0);
            std::vector<std::string> paths;
            for (int i = 0; i < kOutputs; ++i) {
                paths.push_back(i == c.failing && c.spoil == kFolderBecomesAFile ? dir.Path("sub/r")
                                                                                 : dir.Path(Numbered('r', i)));
                if (i != c.failing || c.spoil == kFolderBecomesAFile)
                    std::ofstream(paths.back(), std::ios::binary) << OldText(i);
                Output(set, paths.back(), 2);
            }
            const int before = OpenDescriptors();
            std::vector<SelOutputEntry> table;
            ASSERT_TRUE(OpenAndWriteNew(&set, &table, &t.ctx));
            if (c.spoil == kFolderBecomesAFile) {
                ASSERT_EQ(rename(dir.Path("sub").c_str(), dir.Path("gone").c_str()), 0);
                std::ofstream(dir.Path("sub")) << "a file";
            } else {
                ASSERT_EQ(mkdir(paths[c.failing].c_str(), 0700), 0);
            }
            EXPECT_EQ(selCommitOutputTable(&table, &t.ctx), -11);
            selReleaseOutputTable(&table);
            const std::string where = std::string(threads) + " " + std::to_string(c.failing);
            // The failed rename's errno (ENOTDIR, EISDIR) is reported for the close, in the general message.
            EXPECT_EQ(t.id(), 3004) << where;
            EXPECT_NE(t.text().find(paths[c.failing]), std::string::npos) << where << t.text();
            EXPECT_EQ(OpenDescriptors(), before) << where;
            for (int i = 0; i < kOutputs; ++i) {
                if (i == c.failing)
                    continue;
                EXPECT_EQ(ReadFile(paths[i]), i < c.failing ? NewText(i) : OldText(i)) << where << " " << i;
                EXPECT_NE(access(qevaResultTempPath(paths[i], getpid()).c_str(), F_OK), 0) << where << " " << i;
            }
            if (c.spoil == kFolderBecomesAFile)
                EXPECT_EQ(ReadFile(dir.Path("gone/r")), OldText(c.failing)) << where;
            else
                EXPECT_NE(access(qevaResultTempPath(paths[c.failing], getpid()).c_str(), F_OK), 0) << where;
            selResetQuerySet(&set);
        }
    }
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
