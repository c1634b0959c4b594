/*
 * Drives the operation log through its C calls and compares the files left in a temporary
 * directory with the expected text. A log state starts zeroed, because an open refuses one that
 * already holds a path; lines then come from the one-call writer or from the Pre/Post pair. Time
 * stamps vary with the clock, so a helper strips them and only the caller's text is compared. The
 * elapsed-time test needs no log and mostly uses fixed tick counts.
 */
#include "qevasrc/qevaLogOut.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

// The text of one whole stamped line (its line feed included), or "(not a stamped line)".
std::string StampedLine(const std::string& line) {
    // A line feed anywhere but at the very end is refused, so two lines run together, or a line
    // without its end, give the marker text and fail the comparison.
    std::string text;
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1 ||
        !qeva::testing::Unstamped(line.substr(0, line.size() - 1), &text))
        return "(not a stamped line)";
    return text;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(QevaLog, WithoutPathNothingIsWritten) {
    TempDir dir;
    QevaLogFile log{};
    EXPECT_EQ(qevaOpelogOpen(&log, "", QEVA_LOG_LIMIT_MB, 0), 0);
    EXPECT_EQ(log.on, 0);
    EXPECT_EQ(qevaOpelogOut(&log, "x%d\n", 1), 0);
    FILE* stream = nullptr;
    EXPECT_EQ(qevaRlsOpelogOutPre(&log, &stream), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(qevaRlsOpelogOutPost(&log, stream), 0);
    EXPECT_EQ(qevaOpelogClose(&log), 0);
    // A NULL path is refused; a negative limit leaves logging off.
    QevaLogFile other{};
    EXPECT_EQ(qevaOpelogOpen(&other, nullptr, 1, 0), -1);
    EXPECT_EQ(qevaOpelogOpen(&other, dir.Path("x.log").c_str(), -1, 0), 0);
    EXPECT_EQ(other.on, 0);
    EXPECT_FALSE(Exists(dir.Path("x.log")));
}

TEST(QevaLog, LinesAreStampedAndPrePostMatchesOut) {
    TempDir dir;
    std::string path = dir.Path("op.log");
    QevaLogFile log{};
    ASSERT_EQ(qevaOpelogOpen(&log, path.c_str(), QEVA_LOG_LIMIT_MB, 0), 0);
    EXPECT_EQ(log.limit, 104857600);
    EXPECT_STREQ(log.oldPath, (path + "_old").c_str());
    ASSERT_EQ(qevaOpelogOut(&log, "[INF]\"%s\" function execution start.\n", "QevaInitSelect"), 0);
    FILE* stream = nullptr;
    ASSERT_EQ(qevaRlsOpelogOutPre(&log, &stream), 0);
    ASSERT_NE(stream, nullptr);
    std::fputs("own text", stream);
    // The text put above has no line feed; Post adds it, and the check of the second line depends
    // on that.
    ASSERT_EQ(qevaRlsOpelogOutPost(&log, stream), 0);
    // A stream that is not the state's own gets no line end.
    EXPECT_EQ(qevaRlsOpelogOutPost(&log, stdout), 0);
    qevaOpelogClose(&log);

    std::string content = ReadFile(path);
    std::string first = content.substr(0, content.find('\n') + 1);
    EXPECT_EQ(StampedLine(first), "[INF]\"QevaInitSelect\" function execution start.") << content;
    std::string second = content.substr(first.size());
    EXPECT_EQ(StampedLine(second), "own text") << content;
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The umask can be read only by setting it, so the lambda sets 0 and at once puts the old mask
    // back. A mask of 022 gives an expected mode of 0644, one of 077 gives 0600.
    EXPECT_EQ(status.st_mode & 0777, 0644U & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST(QevaLog, RotatesOnlyWhenAboveTheLimit) {
    TempDir dir;
    std::string path = dir.Path("op.log");
    std::string old = path + "_old";
    {
        // The temporary stream closes at the end of the statement, so all 1048576 bytes are in the
        // file before the log opens it.
        std::ofstream(path, std::ios::binary) << std::string(1048576, 'a');
        std::ofstream(old, std::ios::binary) << "older generation";
    }
    QevaLogFile log{};
    ASSERT_EQ(qevaOpelogOpen(&log, path.c_str(), 1, 0), 0);
    ASSERT_EQ(log.limit, 1048576);
    // Exactly at the limit: not rotated; the line lands in the same file.
    ASSERT_EQ(qevaOpelogOut(&log, "first\n"), 0);
    EXPECT_EQ(ReadFile(old), "older generation");
    EXPECT_GT(ReadFile(path).size(), 1048576U);
    // Now above the limit: moved aside (replacing the older one) and a new file started.
    ASSERT_EQ(qevaOpelogOut(&log, "second\n"), 0);
    std::string moved = ReadFile(old);
    // 19 characters of stamp and one blank make 20, and "first\n" makes 6: 1048602 bytes in all.
    EXPECT_EQ(moved.size(), 1048576U + 20 + 6);
    EXPECT_EQ(StampedLine(ReadFile(path)), "second");
    qevaOpelogClose(&log);
}

TEST(QevaLog, UnopenablePathFailsSetUp) {
    QevaLogFile log{};
    EXPECT_EQ(qevaOpelogOpen(&log, "/nonexistent-folder-qe/x.log", 1, 0), -5);
    EXPECT_EQ(log.on, 0);
    EXPECT_EQ(log.path, nullptr);
}

TEST(QevaLog, ElapsedTime) {
    // The counter wrapped: 4294967296 - 4294967000 = 296 ms before the wrap plus 500 ms after it
    // give 0.796 s.
    EXPECT_NEAR(qevaGetElapsedTime(500, 4294967000ULL), 0.796, 1e-9);
    EXPECT_NEAR(qevaGetElapsedTime(1500, 500), 1.0, 1e-9);
    EXPECT_EQ(qevaGetElapsedTime(7, 7), 0.0);
    EXPECT_LE(qevaGetTickCount(), 0xFFFFFFFFULL);
}

}  // namespace
