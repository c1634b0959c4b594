/*
 * Checks the text buffers through their return codes and their used, remaining and capacity
 * fields, and the result files by comparing what reached the disk with a string built alongside.
 * The buffer tests need no file. The file tests mostly open a descriptor, pass items through a
 * deliberately small buffer, close, and only then read the file back, because the last bytes leave
 * the buffer in the final write. Write failures come from /dev/full, which opens normally but
 * refuses each write with ENOSPC.
 */
#include "qevasrc/qevaBuf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qevasrc/qevaReturnCode.h"
#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"

namespace {

using qeva::testing::TestContext;
using qv::testing::ReadFile;
using qv::testing::TempDir;

TEST(QevaBuf, FullTraceKeepsWholeLinesUntilCleared) {
    QevaBuf* trace = qevaBufIni(QEVA_ERR_TRACE_SIZE);
    ASSERT_NE(trace, nullptr);
    std::string filler(4090, 'x');
    ASSERT_EQ(qevaBufPrintf(trace, "%s", filler.c_str()), 0);
    // The count includes the NUL, so 4096 - 4090 = 6 leaves room for five more characters; the six
    // of the next append are refused.
    EXPECT_EQ(trace->remaining, 6);
    EXPECT_EQ(qevaBufPrintf(trace, "%s", "123456"), QEVA_BUF_FULL);
    EXPECT_EQ(std::string(trace->text), filler);
    // One character would still fit after the 4090, but the refused append set remaining to 0, so
    // nothing is accepted until the clear.
    EXPECT_EQ(qevaBufPrintf(trace, "%s", "1"), QEVA_BUF_FULL);
    EXPECT_EQ(qevaAddErrTrace(trace, "%s", "1"), 0); // a full trace is no error
    EXPECT_EQ(std::string(trace->text), filler);
    ASSERT_EQ(qevaBufClear(trace), 0);
    EXPECT_EQ(trace->remaining, QEVA_ERR_TRACE_SIZE);
    EXPECT_EQ(qevaAddErrTrace(trace, "[ERR][%d],x\n", -1), 0);
    EXPECT_STREQ(trace->text, "[ERR][-1],x\n");
    EXPECT_EQ(qevaAddErrTrace(nullptr, "x"), -1);
    EXPECT_EQ(qevaBufClear(nullptr), QEVA_BUF_MISSING);
    EXPECT_EQ(qevaBufIni(0), nullptr);
    qevaBufFree(trace);
}

TEST(QevaBuf, GrowingBufferGrowsInWholeSteps) {
    struct Case {
        int32_t add;
        int32_t grownBy;
    };
    // The first append leaves one free byte, which the NUL needs, so each case must grow. Growth
    // is the added length rounded up to steps of 2048, without counting the space still free: 4097
    // bytes take three steps, 6144. Adding 2048 takes one step, giving capacity 2064 with 2063
    // used and just the NUL's byte left.
    for (Case c : {Case{1, 2048}, Case{4097, 6144}, Case{2048, 2048}}) {
        TestContext t;
        QevaBuf* buf = qevaBufIni(16);
        ASSERT_EQ(qevaStringBufOut(buf, std::string(15, 'a').c_str(), 15, &t.ctx), 0);
        ASSERT_EQ(buf->remaining, 1);
        std::string add(static_cast<size_t>(c.add), 'b');
        ASSERT_EQ(qevaStringBufOut(buf, add.data(), c.add, &t.ctx), 0);
        EXPECT_EQ(buf->capacity, 16 + c.grownBy) << c.add;
        EXPECT_EQ(buf->used, 15 + c.add);
        EXPECT_EQ(buf->remaining, buf->capacity - buf->used);
        std::string expected(15, 'a');
        expected.append(add);
        EXPECT_EQ(std::string(buf->text), expected);
        qevaBufFree(buf);
    }
}

TEST(QevaBuf, GrowthPastThirtyTwoBitsIsRefused) {
    TestContext t;
    QevaBuf* buf = qevaBufIni(16);
    // Pretend the buffer is already near its 32-bit limit; the growth must be refused before realloc.
    int32_t realCapacity = buf->capacity;
    buf->capacity = INT32_MAX - 100;
    // One free byte forces the growth path for "abc": a step of 2048 on top of INT32_MAX - 100
    // passes the limit, so realloc is not called and text still points to the 16-byte block. The
    // trace names realloc all the same, since that name is passed to the message in both cases.
    buf->remaining = 1;
    EXPECT_EQ(qevaStringBufOut(buf, "abc", 3, &t.ctx), QEVA_ERR_MEMORY);
    EXPECT_EQ(t.id(), 3000);
    EXPECT_NE(t.trace().find("FuncName[realloc]"), std::string::npos);
    buf->capacity = realCapacity;
    qevaBufFree(buf);
}

// GoogleTest builds a new fixture object for each test, so dir_ and t_ are constructed afresh
// every time.
class ResultFileTest : public ::testing::Test {
protected:
    TempDir dir_;
    TestContext t_;
};

TEST_F(ResultFileTest, ModeOneTruncatesOthersAppend) {
    struct Case {
        int mode;
        const char* expected;
    };
    // Only mode 1 selects truncation; 0 and 2 both append. The three new bytes stay in the 64-byte
    // buffer until the close writes them.
    for (Case c : {Case{1, "new"}, Case{0, "oldnew"}, Case{2, "oldnew"}}) {
        std::string name(1, 'r');
        name += std::to_string(c.mode);
        std::string path = dir_.Path(name);
        std::ofstream(path, std::ios::binary) << "old";
        int fd = -1;
        ASSERT_EQ(qevaOpenResultFile(&fd, path.c_str(), c.mode, &t_.ctx), 0);
        QevaBuf* buf = qevaBufIni(64);
        ASSERT_EQ(qevaResultBufOut(fd, buf, 3, "new", &t_.ctx), 0);
        int32_t step = 0;
        ASSERT_EQ(qevaCloseResultFile(fd, buf, &step, &t_.ctx), 0);
        EXPECT_EQ(ReadFile(path), c.expected) << c.mode;
        qevaBufFree(buf);
    }
}

TEST_F(ResultFileTest, OpenFailureGivesOutputFileMessage) {
    int fd = -1;
    // Opening creates the file but not its parent directory, so this fails with ENOENT, the error
    // number 2 expected below.
    std::string path = dir_.Path("missing/r.csv");
    EXPECT_EQ(qevaOpenResultFile(&fd, path.c_str(), 1, &t_.ctx), QEVA_ERR_OUTPUT_FILE);
    EXPECT_EQ(t_.id(), 5126);
    EXPECT_NE(t_.text().find("Path type = output file; System call = open; Error number = 2."), std::string::npos);
    EXPECT_NE(t_.trace().find("[ERR][-9],System call error.FuncName[open],errno[2]"), std::string::npos);
}

TEST_F(ResultFileTest, OrderIsKeptAcrossFullBufferAndOversizeItems) {
    std::string path = dir_.Path("r.csv");
    int fd = -1;
    ASSERT_EQ(qevaOpenResultFile(&fd, path.c_str(), 1, &t_.ctx), 0);
    // Eight bytes hold seven characters and the NUL. "abc" and "defg" fill them exactly; the
    // 20-byte item then forces them out and, being too large even for the empty buffer, is written
    // directly. "hi" is buffered, "1234567" pushes it out and fills the buffer again, and "z"
    // pushes that out in turn.
    QevaBuf* buf = qevaBufIni(8);
    std::string expected;
    for (const std::string& item : {std::string("abc"), std::string("defg"), std::string(20, 'L'), std::string("hi"),
                                    std::string("1234567"), std::string("z")}) {
        ASSERT_EQ(qevaResultBufOut(fd, buf, static_cast<int32_t>(item.size()), item.c_str(), &t_.ctx), 0);
        expected += item;
    }
    // Length 0 is nothing; a negative length means a NUL-terminated text.
    ASSERT_EQ(qevaResultBufOut(fd, buf, 0, "ignored", &t_.ctx), 0);
    ASSERT_EQ(qevaResultBufOut(fd, buf, -1, "nul", &t_.ctx), 0);
    expected += "nul";
    // The length must not be 0 here, because a zero length returns 0 before the buffer is checked.
    EXPECT_EQ(qevaResultBufOut(fd, nullptr, 3, "abc", &t_.ctx), -1);
    int32_t step = 0;
    ASSERT_EQ(qevaCloseResultFile(fd, buf, &step, &t_.ctx), 0);
    EXPECT_EQ(ReadFile(path), expected);
    qevaBufFree(buf);
}

TEST_F(ResultFileTest, WriteFailureKeepsErrno) {
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    QevaBuf* buf = qevaBufIni(4);
    ASSERT_EQ(qevaResultBufOut(fd, buf, 2, "ab", &t_.ctx), 0);
    errno = 0;
    // "ab" leaves two free bytes, so "cde" requires a flush, which fails. The new item is not
    // stored, and remaining is set back to 2 so that the buffer is open again.
    EXPECT_EQ(qevaResultBufOut(fd, buf, 3, "cde", &t_.ctx), QEVA_ERR_WRITE);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_STREQ(buf->text, "ab"); // the buffer keeps its content
    EXPECT_NE(t_.trace().find("FuncName[write],errno[28]"), std::string::npos);
    errno = 0;
    int32_t step = 0;
    // The final write fails again, yet this time the buffer is emptied. The descriptor is closed
    // as well, and the write's errno and step are the ones reported.
    EXPECT_EQ(qevaCloseResultFile(fd, buf, &step, &t_.ctx), QEVA_ERR_WRITE);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(step, QEVA_STEP_WRITE);
    EXPECT_EQ(buf->used, 0);
    qevaSysCallErrMsg(&t_.ctx, QEVA_FILE_OUTPUT, "/dev/full", QEVA_SYS_WRITE, errno);
    EXPECT_EQ(t_.id(), 3002);
    qevaBufFree(buf);
}

TEST_F(ResultFileTest, PiecesFollowTheBufferedBytesInOrder) {
    std::string path = dir_.Path("r.csv");
    int fd = -1;
    ASSERT_EQ(qevaOpenResultFile(&fd, path.c_str(), 1, &t_.ctx), 0);
    QevaBuf* buf = qevaBufIni(64);
    ASSERT_EQ(qevaResultBufOut(fd, buf, 5, "head\n", &t_.ctx), 0);
    // More pieces than one writev takes, of several sizes.
    std::vector<std::string> texts;
    std::string expected = "head\n";
    for (int i = 0; i < 2500; ++i) {
        texts.push_back(std::to_string(i) + std::string(static_cast<size_t>(i % 7), 'x') + "\n");
        expected += texts.back();
    }
    std::vector<struct iovec> pieces;
    // The pieces point into the strings, so texts must be complete before this loop: a growing
    // vector moves its strings, and short ones may keep their characters inside the string object.
    for (std::string& text : texts)
        pieces.push_back({text.data(), text.size()});
    // With an average far below 4096 bytes, these pieces are gathered. Each has at most 11 bytes,
    // so together they fit into one block and go out in one write after "head".
    ASSERT_EQ(qevaWriteResultPieces(fd, buf, pieces.data(), static_cast<int32_t>(pieces.size()), &t_.ctx), 0);
    EXPECT_EQ(buf->used, 0);
    ASSERT_EQ(qevaResultBufOut(fd, buf, 4, "tail", &t_.ctx), 0);
    int32_t step = 0;
    ASSERT_EQ(qevaCloseResultFile(fd, buf, &step, &t_.ctx), 0);
    EXPECT_EQ(ReadFile(path), expected + "tail");
    qevaBufFree(buf);
}

TEST_F(ResultFileTest, FailedPiecesWriteKeepsErrnoAndTheBuffer) {
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    QevaBuf* buf = qevaBufIni(16);
    ASSERT_EQ(qevaResultBufOut(fd, buf, 2, "ab", &t_.ctx), 0);
    char piece[] = "cde";
    struct iovec one = {piece, 3};
    errno = 0;
    // This failure comes from flushing "ab", before the piece is tried, which is why the buffer
    // keeps its content.
    EXPECT_EQ(qevaWriteResultPieces(fd, buf, &one, 1, &t_.ctx), QEVA_ERR_WRITE);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_STREQ(buf->text, "ab");
    EXPECT_NE(t_.trace().find("FuncName[write],errno[28]"), std::string::npos);
    // With nothing buffered the pieces' own write fails alike.
    ASSERT_EQ(qevaBufClear(buf), 0);
    errno = 0;
    // A single piece is never gathered, so this failure comes from writev.
    EXPECT_EQ(qevaWriteResultPieces(fd, buf, &one, 1, &t_.ctx), QEVA_ERR_WRITE);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(qevaWriteResultPieces(fd, nullptr, &one, 1, &t_.ctx), -1);
    // Small pieces gathered into one write fail alike.
    struct iovec two[] = {{piece, 3}, {piece, 2}};
    errno = 0;
    // Two pieces averaging two bytes take the gathering path, where the write of the last, partly
    // filled block fails.
    EXPECT_EQ(qevaWriteResultPieces(fd, buf, two, 2, &t_.ctx), QEVA_ERR_WRITE);
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
    qevaBufFree(buf);
}

// Small pieces gathered into blocks: a piece that runs over a block's end goes on in the next.
TEST_F(ResultFileTest, GatheredPiecesCrossTheBlocksWhole) {
    std::string path = dir_.Path("g.csv");
    int fd = -1;
    ASSERT_EQ(qevaOpenResultFile(&fd, path.c_str(), 1, &t_.ctx), 0);
    QevaBuf* buf = qevaBufIni(64);
    std::vector<std::string> texts;
    std::string expected;
    // The lengths run from 1501 to 3596 bytes and average about 2549, below the 4096 limit for
    // gathering. The total of 764740 bytes fills two blocks of 262144 and leaves 240452 for a last
    // write.
    for (int i = 0; i < 300; ++i) {
        texts.push_back(std::to_string(i) + std::string(static_cast<size_t>(1500 + i * 7), static_cast<char>('a' + i % 26)));
        expected += texts.back();
    }
    std::vector<struct iovec> pieces;
    for (std::string& text : texts)
        pieces.push_back({text.data(), text.size()});
    ASSERT_EQ(qevaWriteResultPieces(fd, buf, pieces.data(), static_cast<int32_t>(pieces.size()), &t_.ctx), 0);
    int32_t step = 0;
    ASSERT_EQ(qevaCloseResultFile(fd, buf, &step, &t_.ctx), 0);
    EXPECT_EQ(ReadFile(path), expected);
    qevaBufFree(buf);
}

TEST_F(ResultFileTest, StandardOutputIsFlushedInPiecesAndNeverClosed) {
    std::string path = dir_.Path("stdout.txt");
    int saved = dup(1);
    ASSERT_GE(saved, 0);
    int target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(target, 0);
    // Text still held by stdio must leave before descriptor 1 is redirected, or it would end up in
    // the file being compared.
    std::fflush(stdout);
    ASSERT_EQ(dup2(target, 1), 1);
    close(target);

    int fd = -1;
    ASSERT_EQ(qevaOpenResultFile(&fd, nullptr, 1, &t_.ctx), 0);
    EXPECT_EQ(fd, 1);
    QevaBuf* buf = qevaBufIni(16);
    std::string big(10000, 'S');
    ASSERT_EQ(qevaResultBufOut(fd, buf, 5, "head ", &t_.ctx), 0);
    // The big item does not fit into 16 bytes, so "head " is flushed first and the item then goes
    // out directly in pieces of 4096, 4096 and 1808 bytes.
    ASSERT_EQ(qevaResultBufOut(fd, buf, static_cast<int32_t>(big.size()), big.c_str(), &t_.ctx), 0);
    ASSERT_EQ(qevaResultBufOut(fd, buf, 5, " tail", &t_.ctx), 0);
    int32_t step = 0;
    int rc = qevaCloseResultFile(fd, buf, &step, &t_.ctx);
    // This has to be read before the next dup2, which makes descriptor 1 valid again whether or
    // not it had been closed. The results are checked after the restore, so that failure messages
    // reach the real output.
    bool stillOpen = fcntl(1, F_GETFD) != -1;
    ASSERT_EQ(dup2(saved, 1), 1);
    close(saved);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(ReadFile(path), "head " + big + " tail");
    qevaBufFree(buf);
}

} // namespace
