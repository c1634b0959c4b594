#include "lum_f.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "lum_f_block.h"
#include "lum_f_system.h"
#include "testing/scoped_machine_root.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

constexpr int kCreate = O_RDWR | O_CREAT | O_TRUNC | O_BINARY;

// What the buffered layer asked of the system, and the faults a test wants the system to show.
struct SystemLog {
    std::vector<std::size_t> reads;  // the count of every read call
    std::vector<std::size_t> writes; // the count of every write call
    bool fail_reads = false;
    bool fail_writes = false;
    std::size_t short_write_by = 0; // a write gives this many bytes less than asked
};
SystemLog* g_log = nullptr;

ssize_t CountingRead(int descriptor, void* destination, std::size_t count) {
    g_log->reads.push_back(count);
    if (g_log->fail_reads) {
        errno = EIO;
        return -1;
    }
    return ::read(descriptor, destination, count);
}

ssize_t CountingWrite(int descriptor, const void* source, std::size_t count) {
    g_log->writes.push_back(count);
    if (g_log->fail_writes) {
        errno = EIO;
        return -1;
    }
    const std::size_t granted = count > g_log->short_write_by ? count - g_log->short_write_by : 0;
    return ::write(descriptor, source, granted);
}

// Bytes that differ from position to position, so that a misplaced block shows.
std::string Pattern(std::size_t size, std::size_t offset = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (offset + i) % 23);
    }
    return bytes;
}

long FileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr) {
            ++count;
        }
        ::closedir(folder);
    }
    return count;
}

class LumFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv(lumf::kBufferSizeVariable);
        saved_ = lumf::Calls();
        g_log = &log_;
        lumf::Calls() = {CountingRead, CountingWrite};
    }
    void TearDown() override {
        lumf::Calls() = saved_;
        g_log = nullptr;
        ::unsetenv(lumf::kBufferSizeVariable);
    }

    // A file of `bytes` in the temp folder, opened for reading.
    int OpenWith(const std::string& bytes) {
        {
            const int handle = lum_open(path_.c_str(), kCreate, 0666);
            EXPECT_GT(handle, 0);
            EXPECT_EQ(lum_write(handle, bytes.data(), static_cast<unsigned>(bytes.size())),
                      static_cast<int>(bytes.size()));
            EXPECT_EQ(lum_close(handle), 0);
        }
        log_ = SystemLog{};
        const int handle = lum_open(path_.c_str(), O_RDONLY | O_BINARY, 0);
        EXPECT_GT(handle, 0);
        return handle;
    }

    TempDir dir_;
    const std::string path_ = dir_.Path("table.dat");
    SystemLog log_;
    lumf::SystemCalls saved_{};
};

TEST_F(LumFileTest, BufferSizeSetting) {
    struct Case {
        const char* value; // null: unset
        std::int32_t size;
    };
    const Case cases[] = {
        {nullptr, 8192},
        {"64", 65536},
        {"0", 8192},
        {"-4", 8192},
        {"", 8192},
        {"abc", 8192},
        {"64k", 8192},
        {" 2 ", 2048},
        {"2097151", 2147482624},
        {"2097152", 8192},
        {"99999999999999999999", 8192},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            ::unsetenv(lumf::kBufferSizeVariable);
        } else {
            ::setenv(lumf::kBufferSizeVariable, c.value, 1);
        }
        EXPECT_EQ(lumf::BufferSizeFromEnvironment(), c.size) << (c.value ? c.value : "(unset)");
    }

    // Read at every open: the first refill of a handle shows its buffer size.
    ::setenv(lumf::kBufferSizeVariable, "64", 1);
    const int handle = OpenWith("12345");
    char byte = 0;
    EXPECT_EQ(lum_read(handle, &byte, 1), 1);
    EXPECT_EQ(log_.reads, std::vector<std::size_t>{65536});
    EXPECT_EQ(lum_close(handle), 0);
}

TEST_F(LumFileTest, WritesWaitInTheBufferUntilItFills) {
    struct Case {
        const char* name;
        std::vector<unsigned> writes;
        long size_before_close;
        std::vector<std::size_t> system_writes; // before the close
        std::size_t close_writes;               // waiting bytes written by the close
    };
    const Case cases[] = {
        {"100 wait", {100}, 0, {}, 100},
        {"8192 after 100", {100, 8192}, 8192, {8192}, 100},
        {"20000 after 100", {100, 20000}, 20100, {100, 20000}, 0},
        {"exactly one buffer", {100, 8092}, 0, {}, 8192},
        {"twice the buffer", {16384}, 8192, {8192}, 8192},
        {"more than twice the buffer", {16385}, 16385, {16385}, 0},
    };
    for (const Case& c : cases) {
        log_ = SystemLog{};
        const int handle = lum_open(path_.c_str(), kCreate, 0666);
        ASSERT_GT(handle, 0);
        std::string expected;
        for (unsigned n : c.writes) {
            const std::string bytes = Pattern(n, expected.size());
            EXPECT_EQ(lum_write(handle, bytes.data(), n), static_cast<int>(n)) << c.name;
            expected += bytes;
        }
        EXPECT_EQ(FileSize(path_), c.size_before_close) << c.name;
        EXPECT_EQ(log_.writes, c.system_writes) << c.name;
        EXPECT_EQ(lum_close(handle), 0);
        std::vector<std::size_t> all = c.system_writes;
        if (c.close_writes > 0) {
            all.push_back(c.close_writes);
        }
        EXPECT_EQ(log_.writes, all) << c.name;
        EXPECT_EQ(ReadFile(path_), expected) << c.name;
    }
}

TEST_F(LumFileTest, ReadingMeetsTheEndOnceUntilASeek) {
    const int handle = OpenWith("12345");
    char buffer[16] = {};
    EXPECT_EQ(lum_read(handle, buffer, 10), 5);
    EXPECT_EQ(std::string(buffer, 5), "12345");
    EXPECT_EQ(lum_read(handle, buffer, 10), 0);
    EXPECT_EQ(log_.reads, std::vector<std::size_t>{8192}); // the second read asked the system nothing

    EXPECT_EQ(lum_seek(handle, 0, SEEK_SET), 0);
    EXPECT_EQ(lum_read(handle, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(lum_read(handle, buffer, 3), 2); // the buffered rest
    EXPECT_EQ(log_.reads, (std::vector<std::size_t>{8192, 8192}));
    EXPECT_EQ(lum_close(handle), 0);
}

TEST_F(LumFileTest, ReadsFromTheBufferOrStraightIntoTheCaller) {
    const std::string content = Pattern(40000);
    const int handle = OpenWith(content);
    std::string got(content.size(), '\0');
    std::size_t at = 0;
    struct Step {
        unsigned count;
        int result;
        std::vector<std::size_t> reads; // all system reads so far
    };
    const Step steps[] = {
        {8192, 8192, {8192}},                           // a whole buffer or more: straight into the caller
        {100, 100, {8192, 8192}},                       // refill
        {8000, 8000, {8192, 8192}},                     // from the buffer
        {200, 200, {8192, 8192, 8192}},                 // 92 buffered, then a refill
        {16300, 16300, {8192, 8192, 8192, 8216}},       // 8084 buffered, the rest straight in
        {10000, 7208, {8192, 8192, 8192, 8216, 10000}}, // short: the end is met
        {10, 0, {8192, 8192, 8192, 8216, 10000}},
    };
    for (const Step& step : steps) {
        const int result = lum_read(handle, got.data() + at, step.count);
        EXPECT_EQ(result, step.result) << "after " << at;
        EXPECT_EQ(log_.reads, step.reads) << "after " << at;
        at += result > 0 ? static_cast<std::size_t>(result) : 0;
    }
    EXPECT_EQ(got, content);
    EXPECT_EQ(lum_close(handle), 0);
}

TEST_F(LumFileTest, DirectionIsFixedUntilTheNextSeek) {
    const int handle = lum_open(path_.c_str(), kCreate, 0666);
    char buffer[4] = {};
    EXPECT_EQ(lum_write(handle, "abc", 3), 3);
    EXPECT_EQ(lum_read(handle, buffer, 3), LUM_F_WRONG_DIRECTION);
    EXPECT_EQ(lum_seek(handle, 0, SEEK_SET), 0); // writes what waits
    EXPECT_EQ(ReadFile(path_), "abc");
    EXPECT_EQ(lum_read(handle, buffer, 3), 3);
    EXPECT_EQ(lum_write(handle, "x", 1), LUM_F_WRONG_DIRECTION);
    EXPECT_EQ(lum_read(handle, buffer, 3), 0); // still usable after -3
    EXPECT_EQ(lum_seek(handle, 0, SEEK_END), 3);
    EXPECT_EQ(lum_write(handle, "de", 2), 2);
    EXPECT_EQ(lum_close(handle), 0);
    EXPECT_EQ(ReadFile(path_), "abcde");
}

TEST_F(LumFileTest, FailedOpenAndUnknownHandles) {
    const int descriptors = OpenDescriptorCount();
    const int first = lum_open(path_.c_str(), kCreate, 0666);
    ASSERT_GT(first, 0);
    EXPECT_EQ(lum_close(first), 0);

    EXPECT_EQ(lum_open(dir_.Path("missing/file").c_str(), O_RDONLY, 0), LUM_F_ERROR);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(lum_open(nullptr, O_RDONLY, 0), LUM_F_ERROR);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    // The failed opens took no slot: the next handle is the one just freed.
    const int again = lum_open(path_.c_str(), O_RDONLY, 0);
    EXPECT_EQ(again, first);
    const int second = lum_open(path_.c_str(), O_RDONLY, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, again);
    EXPECT_EQ(lum_close(second), 0);
    EXPECT_EQ(lum_close(again), 0);

    char byte = 0;
    for (int handle : {again, 0, -1, 1000000}) {
        errno = 0;
        EXPECT_EQ(lum_read(handle, &byte, 1), LUM_F_ERROR) << handle;
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(lum_write(handle, &byte, 1), LUM_F_ERROR) << handle;
        EXPECT_EQ(lum_seek(handle, 0, SEEK_SET), LUM_F_ERROR) << handle;
        EXPECT_EQ(lum_close(handle), LUM_F_ERROR) << handle;
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(LumFileTest, SystemFailuresAndShortWrites) {
    // A short write reports -4; the bytes that did not go out still wait and the close writes them once.
    int handle = lum_open(path_.c_str(), kCreate, 0666);
    const std::string bytes = Pattern(8192 + 10);
    EXPECT_EQ(lum_write(handle, bytes.data(), 100), 100);
    log_.short_write_by = 92;
    EXPECT_EQ(lum_write(handle, bytes.data() + 100, 8102), LUM_F_SHORT_WRITE);
    EXPECT_EQ(FileSize(path_), 8100);
    log_.short_write_by = 0;
    EXPECT_EQ(lum_close(handle), 0);
    EXPECT_EQ(ReadFile(path_), bytes.substr(0, 8192));

    // A failed write in a seek keeps the handle writing with its bytes waiting.
    handle = lum_open(path_.c_str(), kCreate, 0666);
    EXPECT_EQ(lum_write(handle, "abc", 3), 3);
    log_.fail_writes = true;
    EXPECT_EQ(lum_seek(handle, 0, SEEK_SET), LUM_F_ERROR);
    char buffer[8] = {};
    EXPECT_EQ(lum_read(handle, buffer, 3), LUM_F_WRONG_DIRECTION);
    EXPECT_EQ(lum_write(handle, bytes.data(), 20000), LUM_F_ERROR);
    EXPECT_EQ(lum_close(handle), LUM_F_ERROR); // closed and freed all the same
    log_.fail_writes = false;
    EXPECT_EQ(lum_close(handle), LUM_F_ERROR);
    EXPECT_EQ(FileSize(path_), 0);

    // A read error after buffered bytes were copied still gives -1.
    handle = OpenWith(Pattern(10000));
    std::string big(8192, '\0');
    EXPECT_EQ(lum_read(handle, big.data(), 4), 4);
    log_.fail_reads = true;
    EXPECT_EQ(lum_read(handle, big.data(), 8190), LUM_F_ERROR); // 8188 were copied from the buffer
    EXPECT_EQ(lum_close(handle), 0);
}

TEST_F(LumFileTest, CurrentOriginCountsFromTheLogicalPosition) {
    // Origin 1 after reading counts from the byte behind the last one delivered, whatever the buffer
    // still holds, and the next read goes on from there. Writing: from behind the last byte written.
    const std::string content = Pattern(20000);
    struct Case {
        unsigned read_first; // bytes read before the seek
        long offset;         // origin 1
        int expected;        // the new position
    };
    const Case cases[] = {
        {0, 0, 0},           // nothing read yet
        {4, 0, 4},           // 8188 bytes still in the buffer
        {4, 3, 7},           // forward from there
        {4, -4, 0},          // back to the start
        {8192, 0, 8192},     // the buffer used up exactly
        {8200, -100, 8100},  // the second buffer begun
        {9000, 1000, 10000}, // forward past the buffered bytes
        {12000, 0, 12000},   // a large request went straight to the caller
        {19990, 5, 19995},   // the end of the file met by the last refill
    };
    for (const Case& c : cases) {
        const int handle = OpenWith(content);
        std::string got(c.read_first, '\0');
        EXPECT_EQ(lum_read(handle, got.data(), c.read_first), static_cast<int>(c.read_first));
        EXPECT_EQ(lum_seek(handle, c.offset, SEEK_CUR), c.expected) << c.read_first << "/" << c.offset;
        char next[8] = {};
        const int n = lum_read(handle, next, sizeof next);
        const std::string expected_next = content.substr(static_cast<std::size_t>(c.expected), sizeof next);
        ASSERT_GE(n, 0);
        EXPECT_EQ(std::string(next, static_cast<std::size_t>(n)), expected_next) << c.read_first << "/" << c.offset;
        EXPECT_EQ(lum_close(handle), 0);
    }

    // A refused seek keeps the logical position: after it reads go on where they were.
    int handle = OpenWith(content);
    char four[4] = {};
    EXPECT_EQ(lum_read(handle, four, 4), 4);
    EXPECT_EQ(lum_seek(handle, -5, SEEK_CUR), LUM_F_ERROR);
    EXPECT_EQ(lum_read(handle, four, 4), 4);
    EXPECT_EQ(std::string(four, 4), content.substr(4, 4));
    EXPECT_EQ(lum_close(handle), 0);

    handle = lum_open(path_.c_str(), kCreate, 0666);
    EXPECT_EQ(lum_write(handle, "abcde", 5), 5);
    EXPECT_EQ(lum_seek(handle, -2, SEEK_CUR), 3);
    EXPECT_EQ(lum_write(handle, "XY", 2), 2);
    EXPECT_EQ(lum_close(handle), 0);
    EXPECT_EQ(ReadFile(path_), "abcXY");
}

TEST_F(LumFileTest, PositionsBeyondTheIntRangeAreRefused) {
    const int handle = lum_open(path_.c_str(), kCreate, 0666);
    ASSERT_GT(handle, 0);
    const off_t three_gigabytes = 3LL * 1024 * 1024 * 1024;
    ASSERT_EQ(::truncate(path_.c_str(), three_gigabytes), 0); // sparse

    struct Case {
        long offset;
        int origin;
    };
    const Case cases[] = {{3000000000L, SEEK_SET}, {0, SEEK_END}, {-1, SEEK_END}, {2147483648L, SEEK_CUR}};
    for (const Case& c : cases) {
        EXPECT_EQ(lum_seek(handle, 100, SEEK_SET), 100);
        errno = 0;
        EXPECT_EQ(lum_seek(handle, c.offset, c.origin), LUM_F_ERROR) << c.offset << "/" << c.origin;
        EXPECT_EQ(errno, EOVERFLOW);
        EXPECT_EQ(lum_seek(handle, 0, SEEK_CUR), 100); // the file position is kept
    }
    EXPECT_EQ(lum_seek(handle, 2147483647L, SEEK_SET), 2147483647);
    EXPECT_EQ(lum_seek(handle, -1, SEEK_SET), LUM_F_ERROR);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(lum_close(handle), 0);
}

} // namespace
