/*
 * Tests the trace writer and the reader against each other and, with images built byte by byte,
 * the reader alone. The writer tests open a trace in a temporary directory, write records, and
 * check them through ReadAll, the ring text or the raw header. The reader tests take a valid image
 * from HandMadeFile, damage one number where an error is wanted, put it on disk with Store and
 * read it back. Two tests fork, because the lock on a name and a death by signal can only be seen
 * from another process; there the child reports through its exit status.
 */
#include "al_ltrace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "al_ftrc_format.h"
#include "scoped_machine_root.h"
#include "small_filesystem.h"

namespace {

namespace fs = std::filesystem;
namespace ftrc = qv::ezr::ftrc;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// The outcome of one reader call. data is filled for result 0 only; with any other result it stays
// empty.
struct Read {
    int result;
    ALFTRCREC record;
    std::string data;
};

// Collects one entry per reader call, including the call that stopped the reading, so a clean file
// of two records gives three entries with result 2 in the last. An empty vector means the reader
// refused to open the file.
std::vector<Read> ReadAll(const std::string& path, uint32_t buffer_size = 4096) {
    std::vector<Read> out;
    ALFTRCREADER* reader = ALropenlftrace(path.c_str());
    if (reader == nullptr)
        return out;
    std::vector<char> buffer(buffer_size);
    // The guard bounds the loop should the reader never report an end; 1000 is far above the
    // number of records these small files can hold.
    for (int guard = 0; guard < 1000; ++guard) {
        // Zeroed for each call because the reader leaves the record alone when it returns 2 or -1.
        Read r{};
        r.result = ALreadlftrace(reader, &r.record, buffer.data(), buffer_size);
        // With result 1 the length is the size the buffer should have had, so copying that many
        // bytes would run past its end.
        if (r.result == 0)
            r.data.assign(buffer.data(), r.record.length);
        out.push_back(r);
        // Result 1 must stop the loop too: the reader does not move on after it and would return
        // the same record again.
        if (r.result != 0)
            break;
    }
    ALrcloselftrace(reader);
    return out;
}

// Reads a header number straight from the file, without the reader. It does not swap, so it suits
// only files in this machine's byte order.
uint32_t HeaderNumber(const std::string& path, size_t offset) {
    std::string bytes = ReadFile(path);
    return ftrc::GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

TEST(OwnTrace, SizeLimitsOfASmallFile) {
    TempDir dir;
    std::string path = dir.Path("cmd");
    ALLTRACE* trace = ALwopenltrace(path.c_str(), 1, 3, 10, 3);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(fs::file_size(path), 1024u);
    std::string data(975, 'd'); // 25 + 1 + 975 = 1001 > 1024 - 24
    EXPECT_EQ(ALwriteltrace(trace, 1, 7, 8, "f", 111, data.data(), 975), -1);
    char ring[256];
    EXPECT_STREQ(ALltraceringtext(trace, ring, sizeof ring), "f111"); // the ring still has it
    // One byte less fills the room exactly: 24 head + 1 name + 1 TAB + 974 data = 1000, which is
    // 1024 less the 20-byte header and the 4-byte end mark.
    EXPECT_EQ(ALwriteltrace(trace, 1, 7, 8, "f", 222, data.data(), 974), 0);
    ALwcloseltrace(trace);
    std::vector<Read> records = ReadAll(path);
    // Two entries are one record and the end, so the refused record 111 left nothing in the file.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].result, 0);
    EXPECT_EQ(records[0].record.checkpoint, 222u);
    EXPECT_EQ(records[0].record.pid, 7u);
    EXPECT_EQ(records[0].record.group, 8u);
    EXPECT_STREQ(records[0].record.name, "f");
    EXPECT_EQ(records[0].data, std::string(974, 'd'));
    EXPECT_EQ(records[1].result, 2);
}

TEST(OwnTrace, FillingTheFileWrapsAndTheReaderFollows) {
    TempDir dir;
    std::string path = dir.Path("cmd");
    ALLTRACE* trace = ALwopenltrace(path.c_str(), 1, 3, 0, 0);
    ASSERT_NE(trace, nullptr);
    std::string data(71, 'x'); // records of 100 bytes: ten fit between 20 and 1024 with the end mark
    for (uint32_t i = 1; i <= 25; ++i)
        ASSERT_EQ(ALwriteltrace(trace, 2, 1, 0, "name", i, data.data(), 71), 0);
    // 25 records: rounds of ten, each starting again at 20.
    EXPECT_EQ(HeaderNumber(path, ftrc::kWriteOffset), 20u + 5 * 100);
    // Read while the writer still has the file mapped: records must be visible to another
    // descriptor before the trace is closed.
    std::vector<Read> records = ReadAll(path);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records.back().result, 2);
    std::vector<uint32_t> checkpoints;
    for (const Read& r : records) {
        if (r.result == 0)
            checkpoints.push_back(r.record.checkpoint);
    }
    ASSERT_FALSE(checkpoints.empty());
    EXPECT_EQ(checkpoints.back(), 25u);
    // Numbers without a gap show that the wrap was followed in the right order: records 17 to 20
    // lie from 620 to 1020, and 21 to 25 from 20 to 520.
    for (size_t i = 1; i < checkpoints.size(); ++i)
        EXPECT_EQ(checkpoints[i], checkpoints[i - 1] + 1);
    // The end mark after record 25 falls at 520, on the head of record 16, so at most records 17
    // to 25 can be read, nine in all. The bound leaves one record of slack.
    EXPECT_GE(checkpoints.size(), 8u);
    ALwcloseltrace(trace);

    // Reopening keeps the records and continues where the ring stopped.
    trace = ALwopenltrace(path.c_str(), 1, 3, 0, 0);
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(ALwriteltrace(trace, 2, 1, 0, "name", 26, data.data(), 71), 0);
    ALwcloseltrace(trace);
    std::vector<Read> again = ReadAll(path);
    ASSERT_GE(again.size(), 2u);
    // The last entry is the end result, so the newest record is the one before it.
    EXPECT_EQ(again[again.size() - 2].record.checkpoint, 26u);
    EXPECT_EQ(again.back().result, 2);
}

TEST(OwnTrace, NamesRingAndBufferSizes) {
    TempDir dir;
    std::string path = dir.Path("cmd");
    ALLTRACE* trace = ALwopenltrace(path.c_str(), 4, 3, 10, 3);
    const char* name = "abcdefghijklmnopqrst"; // 20 characters
    std::string data(50, 'z');
    ASSERT_EQ(ALwriteltrace(trace, 1, 1, 2, name, 10000, data.data(), 50), 0);
    // Level 3 equals both limits and is still written to both sinks. The missing name counts as an
    // empty one.
    ASSERT_EQ(ALwriteltrace(trace, 3, 1, 2, nullptr, 99999, nullptr, 0), 0);
    char ring[256];
    // The ring keeps the last 12 of the 20 characters, so "abcdefgh" is dropped; the nameless
    // entry shows its checkpoint alone.
    EXPECT_STREQ(ALltraceringtext(trace, ring, sizeof ring), "ijklmnopqrst10000 99999");
    ALwcloseltrace(trace);

    ALFTRCREADER* reader = ALropenlftrace(path.c_str());
    ASSERT_NE(reader, nullptr);
    char small[10];
    ALFTRCREC rec{};
    EXPECT_EQ(ALreadlftrace(reader, &rec, small, sizeof small), 1);
    EXPECT_EQ(rec.length, 71u); // what the buffer must hold: the name, the TAB and the 50 data bytes
    EXPECT_EQ(rec.checkpoint, 10000u);
    char big[128];
    // The failed call did not move the reader, so the same record now comes complete, with the
    // full 20-character name that the ring had cut.
    EXPECT_EQ(ALreadlftrace(reader, &rec, big, sizeof big), 0);
    EXPECT_STREQ(rec.name, name);
    EXPECT_EQ(std::string(big, rec.length), data);
    EXPECT_EQ(ALreadlftrace(reader, &rec, big, sizeof big), 0);
    EXPECT_STREQ(rec.name, "");
    EXPECT_EQ(rec.length, 0u);
    EXPECT_EQ(ALreadlftrace(reader, &rec, big, sizeof big), 2);
    // The end is remembered: a further call returns 2 again without reading the file.
    EXPECT_EQ(ALreadlftrace(reader, &rec, big, sizeof big), 2);
    ALrcloselftrace(reader);
}

// A file of two records written by hand, in this machine's order or the other one; `wide` gives
// the 32-byte heads of version 2 (seconds in the second half of its 8-byte time when `high_half`).
std::string HandMadeFile(bool swap, uint16_t version = 1, bool wide = false, bool high_half = false) {
    // The zero fill matters: bytes that are not set below, such as the one after the 7-character
    // magic, stay 0.
    std::string f(1024, '\0');
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    auto u32 = [&](size_t at, uint32_t v) { ftrc::PutU32(p + at, swap ? ftrc::Swap32(v) : v); };
    std::memcpy(p, "AL_FTRC", 7);
    // The reader tells the byte order from this mark: swapped it reads as 0xFF00, and from then on
    // the reader swaps each number.
    ftrc::PutU16(p + 8, swap ? ftrc::Swap16(0x00FF) : 0x00FF);
    ftrc::PutU16(p + 10, swap ? ftrc::Swap16(version) : version);
    uint32_t at = 20;
    for (uint32_t i = 0; i < 2; ++i) {
        // The body is 8 bytes, "fn0", TAB, "data". With 24-byte heads the records start at 20 and
        // 52 and the end mark is at 84; with 32-byte heads they are at 20, 60 and 100.
        std::string body = "fn" + std::to_string(i) + "\tdata";
        uint32_t head = wide ? 32 : 24;
        uint32_t length = head + static_cast<uint32_t>(body.size());
        if (wide) {
            // The fourth word is 0 here. In a version 1 file that is what makes the reader choose
            // the 32-byte head, since the short head keeps its seconds there.
            const uint32_t fields[8] = {
                length, 100 + i, 200 + i, 0, high_half ? 0 : 1700000000 + i, high_half ? 1700000000 + i : 0,
                5000,   300 + i};
            for (int k = 0; k < 8; ++k)
                u32(at + 4 * k, fields[k]);
        } else {
            const uint32_t fields[6] = {length, 100 + i, 200 + i, 1700000000 + i, 5000, 300 + i};
            for (int k = 0; k < 6; ++k)
                u32(at + 4 * k, fields[k]);
        }
        std::memcpy(p + at + head, body.data(), body.size());
        at += length;
    }
    // All bits set, so the mark reads the same in either byte order. The header then gets the
    // write offset at 12 and the oldest record's offset at 16.
    u32(at, 0xFFFFFFFF);
    u32(12, at);
    u32(16, 20);
    return f;
}

// Opening with "wb" empties an existing file, so the loops can use one path for all their cases.
void Store(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

TEST(TraceReader, HeadLayouts) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"native version 1", HandMadeFile(false)},
        {"swapped version 1", HandMadeFile(true)},
        {"version 2, seconds in the first half", HandMadeFile(false, 2, true, false)},
        {"swapped version 2, seconds in the second half", HandMadeFile(true, 2, true, true)},
        {"version 1 with 32-byte heads (first seconds field 0)", HandMadeFile(false, 1, true, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Path("f");
        Store(path, c.content);
        std::vector<Read> records = ReadAll(path);
        // Each layout must give the same values, so the checks below do not depend on the case:
        // two records and the end.
        ASSERT_EQ(records.size(), 3u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(records[i].result, 0);
            EXPECT_EQ(records[i].record.pid, 100 + i);
            EXPECT_EQ(records[i].record.group, 200 + i);
            EXPECT_EQ(records[i].record.seconds, 1700000000 + i);
            EXPECT_EQ(records[i].record.microseconds, 5000u);
            EXPECT_EQ(records[i].record.checkpoint, 300 + i);
            EXPECT_EQ(std::string(records[i].record.name), "fn" + std::to_string(i));
            EXPECT_EQ(records[i].data, "data");
        }
        EXPECT_EQ(records[2].result, 2);
    }
    // The image is well formed apart from its version number, so it is the version that gets it
    // refused.
    Store(dir.Path("v3"), HandMadeFile(false, 3));
    EXPECT_EQ(ALropenlftrace(dir.Path("v3").c_str()), nullptr);
}

TEST(TraceReader, BadLengthsAreErrors) {
    TempDir dir;
    struct Case {
        const char* name;
        uint32_t length;
    };
    // The record starts at 20 in a file of 1024 bytes: 10 is below the 24-byte head, and 5000 is
    // more than the 1004 bytes left.
    const Case bad[] = {{"below the head", 10}, {"past the file", 5000}};
    for (const Case& c : bad) {
        std::string content = HandMadeFile(false);
        ftrc::PutU32(reinterpret_cast<uint8_t*>(content.data()) + 20, c.length);
        std::string path = dir.Path("bad");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        std::vector<Read> records = ReadAll(path);
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].result, -1) << c.name;
    }
    // Heads that point the reader outside the file are refused at once.
    const Case bad_oldest[] = {{"oldest inside the header", 8}, {"oldest past the file", 1022}};
    for (const Case& c : bad_oldest) {
        std::string content = HandMadeFile(false);
        // The length member carries the oldest offset here. 8 lies below the 20-byte header, and
        // at 1022 the 4 bytes of a length would end at 1026, past 1024.
        ftrc::PutU32(reinterpret_cast<uint8_t*>(content.data()) + ftrc::kOldestOffset, c.length);
        Store(dir.Path("oldest"), content);
        EXPECT_EQ(ALropenlftrace(dir.Path("oldest").c_str()), nullptr) << c.name;
    }
    // 19 bytes still begin with the right magic, but the header cannot be read whole.
    Store(dir.Path("short"), HandMadeFile(false).substr(0, ftrc::kHeaderSize - 1));
    EXPECT_EQ(ALropenlftrace(dir.Path("short").c_str()), nullptr);
    EXPECT_EQ(ALropenlftrace(dir.Path("none").c_str()), nullptr);
    EXPECT_EQ(ALreadlftrace(nullptr, nullptr, nullptr, 0), -1);
}

// A damaged or crafted ring whose newest record is followed by a wrap mark instead of the end
// mark: the reader follows the wrap once, reads the ring a second time, and then stops with an
// error instead of going round for ever.
TEST(TraceReader, RingWithoutEndMarkEnds) {
    TempDir dir;
    struct Case {
        const char* name;
        bool swap;
    };
    const Case cases[] = {{"native", false}, {"swapped", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = HandMadeFile(c.swap);
        auto* p = reinterpret_cast<uint8_t*>(content.data());
        // The write offset is where the end mark stands, and it is stored in the file's own byte
        // order, so it has to be swapped back before use.
        uint32_t write = ftrc::GetU32(p + ftrc::kWriteOffset);
        if (c.swap)
            write = ftrc::Swap32(write);
        ftrc::PutU32(p + write, ftrc::kWrapMark); // 0 reads the same in either order
        std::string path = dir.Path("ring");
        Store(path, content);
        std::vector<Read> records = ReadAll(path);
        // Two records, the same two again after the one permitted wrap, then the error at the
        // second wrap.
        ASSERT_EQ(records.size(), 5u);
        const char* names[] = {"fn0", "fn1", "fn0", "fn1"};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(records[i].result, 0) << i;
            EXPECT_EQ(std::string(records[i].record.name), names[i]) << i;
        }
        EXPECT_EQ(records[4].result, -1);
    }
}

TEST(OwnTrace, SwitchedOffMakesNothingAndASecondProcessTakesTheNextName) {
    TempDir dir;
    std::string path = dir.Path("cmd");
    // Both sizes are given but both levels are 0, which is enough to switch the trace off.
    EXPECT_EQ(ALwopenltrace(path.c_str(), 1000, 0, 500, 0), nullptr);
    EXPECT_FALSE(fs::exists(path));

    ALLTRACE* first = ALwopenltrace(path.c_str(), 1, 2, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(ALltracefile(first)), path);
    // The child opens the same path while the parent still holds it.
    pid_t child = fork();
    if (child == 0) {
        ALLTRACE* second = ALwopenltrace(path.c_str(), 1, 2, 0, 0);
        bool ok = second != nullptr && std::string(ALltracefile(second)) == path + ".0";
        // _exit runs no destructors, so the child does not tear down the TempDir object the parent
        // is still using.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(path + ".0"));
    ALwcloseltrace(first);
}

// A trace file on a file system without room for it: the blocks are reserved before the file is
// mapped, so the open fails (and leaves no file) instead of the first store into the mapping
// killing the program with SIGBUS. A file that fits is still made and written there.
TEST(OwnTrace, FullFileSystemGivesNoFileInsteadOfASignal) {
    TempDir dir;
    pid_t child = fork();
    if (child == 0) {
        // 64 KB of room: the 1000 KB trace below cannot fit, the 16 KB one can.
        if (!qv::testing::MountSmallFileSystem(dir.path(), 64 * 1024))
            _exit(qv::testing::kNoSmallFileSystem);
        std::string path = dir.Path("cmd");
        ALLTRACE* full = ALwopenltrace(path.c_str(), 1000, 2, 10, 2);
        if (full != nullptr) {
            // Should the open succeed after all, this store touches the mapping, so missing blocks
            // would show up as the signal.
            ALwriteltrace(full, 1, 1, 0, "main", 10000, "x", 1);
            _exit(1);
        }
        // The second name is checked as well, since the open goes on to "name.0" when the first
        // name fails.
        if (fs::exists(path) || fs::exists(path + ".0"))
            _exit(2);
        ALLTRACE* small = ALwopenltrace(path.c_str(), 16, 2, 10, 2);
        bool written = small != nullptr && ALwriteltrace(small, 1, 1, 0, "main", 10000, "x", 1) == 0;
        ALwcloseltrace(small);
        _exit(written ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The signal is tested first because the exit status has a meaning only for a child that ended
    // by itself. Of its codes, 1 means the large file opened, 2 that a file was left, and 3 that
    // the small one failed.
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == qv::testing::kNoSmallFileSystem)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
