// Test support: reads back a version-3 compound file as the tests need it, checking its layout on
// the way (signature, sector shifts, FAT and DIFAT, chains that end and do not loop, the directory's
// red-black tree, sizes within their chains). Every problem becomes the reader's `error`, so a test shows
// what is wrong with a written file instead of crashing on it.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compound_file.h"

namespace qv::testing {

// One directory entry as stored. left, right and child are positions in the full directory, unused
// entries included. start is a sector number for a large stream and a mini sector number for one
// below the cutoff; in the root it starts the chain that holds the mini stream.
struct CompoundFileEntry {
    std::u16string name;
    uint8_t type = 0;   // 2 stream, 5 root
    uint8_t colour = 0; // 1 black
    uint32_t left = 0, right = 0, child = 0, start = 0;
    uint64_t size = 0;
};

class CompoundFileReader {
public:
    // Parses at once and reports through `error` alone, so a test has to look at that first: after
    // a failure the other members hold only what was read up to that point.
    explicit CompoundFileReader(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot open " + path;
            return;
        }
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        Parse();
    }

    std::string error;                      // empty when the file read back whole
    // Because unused entries are dropped, the left, right and child numbers of an entry are not
    // indexes into this vector.
    std::vector<CompoundFileEntry> entries; // the directory, root first, unused entries left out
    // Indexed by sector number: fat[s] is the sector that follows s in its chain, or a special
    // mark.
    std::vector<uint32_t> fat;
    uint32_t fat_sectors = 0, difat_sectors = 0, mini_fat_sectors = 0;

    // The streams below the root by name (every entry of type stream reached through the tree).
    std::map<std::u16string, std::string> streams;

    size_t file_size() const { return bytes_.size(); }

private:
    static constexpr uint32_t kSector = platform::cfb::kSectorSize;

    // Little-endian. A read past the end gives the free mark instead of touching memory outside
    // the buffer; used as a sector number, that mark then fails the range checks.
    uint32_t Get32(size_t at) const {
        if (at + 4 > bytes_.size())
            return platform::cfb::kFreeSect;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | bytes_[at + i];
        return v;
    }
    uint16_t Get16(size_t at) const {
        if (at + 2 > bytes_.size())
            return 0;
        return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    }
    // Keeps the first problem, since later ones are often its consequences, and returns false so
    // that a check can end with "return Fail(...)".
    bool Fail(const std::string& what) {
        if (error.empty())
            error = what;
        return false;
    }
    // The header fills the first 512 bytes, so sector s spans (s + 1) * 512 up to (s + 2) * 512;
    // sector 0 needs a file of 1024 bytes. The sum is done in 64 bits so that a huge s cannot wrap
    // round and pass.
    bool SectorInFile(uint32_t s) const { return (static_cast<uint64_t>(s) + 2) * kSector <= bytes_.size(); }

    // The sectors of the chain from `start` in `table`, checked to end with ENDOFCHAIN.
    bool Chain(const std::vector<uint32_t>& table, uint32_t start, std::vector<uint32_t>& out, const char* what) {
        out.clear();
        std::set<uint32_t> seen;
        // With start 5, table[5] = 6 and table[6] = ENDOFCHAIN the result is {5, 6}. A start that
        // is already ENDOFCHAIN gives an empty chain and counts as success.
        for (uint32_t s = start; s != platform::cfb::kEndOfChain;) {
            if (s >= table.size())
                return Fail(std::string(what) + ": chain leaves its table");
            // Without the set of sectors already seen, a chain that returns to itself would never
            // end.
            if (!seen.insert(s).second)
                return Fail(std::string(what) + ": chain loops");
            out.push_back(s);
            s = table[s];
        }
        return true;
    }

    // On a bad sector this records the error but still returns what it has, and callers carry on
    // with it; Parse picks the error up in its last line.
    std::string ReadSectors(const std::vector<uint32_t>& chain) {
        std::string out;
        for (uint32_t s : chain) {
            if (!SectorInFile(s)) {
                Fail("sector past the end of the file");
                return out;
            }
            out.append(reinterpret_cast<const char*>(bytes_.data()) + (s + 1) * kSector, kSector);
        }
        return out;
    }

    bool Parse() {
        using namespace platform::cfb;
        if (bytes_.size() < kSector || std::memcmp(bytes_.data(), kSignature, 8) != 0)
            return Fail("no signature");
        // Whole sectors make size / 512 - 1 the exact number of sectors after the header, which
        // the FAT checks below count on.
        if (bytes_.size() % kSector != 0)
            return Fail("file size not a whole number of sectors");
        if (Get16(26) != 3 || Get16(28) != 0xFFFE || Get16(30) != 9 || Get16(32) != 6 || Get32(56) != 4096)
            return Fail("not a version-3 header");
        fat_sectors = Get32(44);
        difat_sectors = Get32(72);
        mini_fat_sectors = Get32(64);
        std::vector<uint32_t> fat_list;
        // The header holds the first part of the list of FAT sectors. Slots past the declared
        // count must be free, so a wrong count shows up here.
        for (uint32_t k = 0; k < kHeaderDifatEntries; ++k) {
            uint32_t s = Get32(76 + 4 * k);
            if (k < fat_sectors)
                fat_list.push_back(s);
            else if (s != kFreeSect)
                return Fail("header DIFAT entry beyond the FAT count is not free");
        }
        uint32_t difat = Get32(68);
        // Bounded by the header's count, so a looping DIFAT chain cannot hang the reader; a chain
        // longer than the count is caught after the loop.
        for (uint32_t d = 0; d < difat_sectors; ++d) {
            if (!SectorInFile(difat))
                return Fail("DIFAT sector past the end");
            size_t base = (difat + 1) * kSector;
            // The last of the 128 numbers links to the next DIFAT sector, which leaves 127 for the
            // list. With 120 FAT sectors, 109 are named in the header, 11 here, and the other 116
            // slots must be free.
            for (uint32_t k = 0; k < kSector / 4 - 1; ++k) {
                uint32_t s = Get32(base + 4 * k);
                if (fat_list.size() < fat_sectors)
                    fat_list.push_back(s);
                else if (s != kFreeSect)
                    return Fail("DIFAT entry beyond the FAT count is not free");
            }
            difat = Get32(base + kSector - 4);
        }
        if (difat != kEndOfChain)
            return Fail("DIFAT chain does not end");
        if (fat_list.size() != fat_sectors)
            return Fail("DIFAT lists fewer FAT sectors than the header counts");
        for (uint32_t s : fat_list) {
            if (!SectorInFile(s))
                return Fail("FAT sector past the end");
            for (uint32_t k = 0; k < kSector / 4; ++k)
                fat.push_back(Get32((s + 1) * kSector + 4 * k));
        }
        for (uint32_t s : fat_list)
            if (fat[s] != kFatSect)
                return Fail("a FAT sector is not marked FATSECT");
        // Each FAT sector describes 128 sectors, so one is enough for 65536 bytes after the
        // header.
        if (static_cast<uint64_t>(fat.size()) * kSector < bytes_.size() - kSector)
            return Fail("the FAT does not cover the file");
        // Starts at the first sector number the file does not have: a file of 1536 bytes has
        // sectors 0 and 1, so the check begins at 2.
        for (size_t s = bytes_.size() / kSector - 1; s < fat.size(); ++s)
            if (fat[s] != kFreeSect)
                return Fail("a FAT entry past the end of the file is not free");

        std::vector<uint32_t> chain;
        if (!Chain(fat, Get32(48), chain, "directory"))
            return false;
        std::string dir = ReadSectors(chain);
        // Keeps unused entries too, because tree links are positions in this list.
        std::vector<CompoundFileEntry> all;
        for (size_t at = 0; at + kDirEntrySize <= dir.size(); at += kDirEntrySize) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(dir.data()) + at;
            CompoundFileEntry e;
            uint16_t name_bytes = static_cast<uint16_t>(p[64] | (p[65] << 8));
            if (name_bytes > 64 || name_bytes % 2 != 0)
                return Fail("bad name length");
            // The stored length counts bytes including the closing NUL: a three-letter name has 8,
            // so the loop takes the pairs at 0, 2 and 4, and the pair at 6 must be zero.
            for (uint16_t i = 0; i + 2 < name_bytes; i += 2)
                e.name.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
            if (name_bytes >= 2 && (p[name_bytes - 2] | p[name_bytes - 1]) != 0)
                return Fail("name without its NUL");
            e.type = p[66];
            e.colour = p[67];
            auto u32 = [p](int o) {
                return uint32_t(p[o]) | uint32_t(p[o + 1]) << 8 | uint32_t(p[o + 2]) << 16 | uint32_t(p[o + 3]) << 24;
            };
            e.left = u32(68);
            e.right = u32(72);
            e.child = u32(76);
            e.start = u32(116);
            e.size = u32(120) | static_cast<uint64_t>(u32(124)) << 32;
            all.push_back(e);
        }
        // The root has to be entry 0, since its start, size and child lead to the mini stream and
        // the tree.
        if (all.empty() || all[0].type != kTypeRoot)
            return Fail("no root entry first");
        for (const CompoundFileEntry& e : all)
            if (e.type != 0)
                entries.push_back(e);

        std::vector<uint32_t> mini_fat;
        if (!Chain(fat, Get32(60), chain, "mini FAT"))
            return false;
        if (chain.size() != mini_fat_sectors)
            return Fail("mini FAT sector count differs from its chain");
        std::string mf = ReadSectors(chain);
        for (size_t at = 0; at + 4 <= mf.size(); at += 4) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(mf.data()) + at;
            mini_fat.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        }
        if (!Chain(fat, all[0].start, chain, "mini stream"))
            return false;
        std::string mini = ReadSectors(chain);
        if (all[0].size > mini.size())
            return Fail("mini stream longer than its chain");

        // Walk the tree below the root; each entry once.
        std::set<uint32_t> visited;
        // An explicit stack of entry numbers; a root without children holds just kNoStream and
        // yields no streams.
        std::vector<uint32_t> todo{all[0].child};
        while (!todo.empty()) {
            uint32_t id = todo.back();
            todo.pop_back();
            if (id == kNoStream)
                continue;
            // The range test comes first, as it guards the lookup below. Entry 0 is refused
            // because the root cannot lie in its own tree, and a failed insert means an entry was
            // reached twice.
            if (id >= all.size() || id == 0 || !visited.insert(id).second)
                return Fail("bad directory tree");
            const CompoundFileEntry& e = all[id];
            todo.push_back(e.left);
            todo.push_back(e.right);
            if (e.type != kTypeStream)
                return Fail("a tree entry that is not a stream");
            std::string data;
            // The size alone decides where the data lies: 4096 bytes are read through the FAT,
            // 4095 through the mini FAT. For an empty stream the start is not looked at.
            if (e.size >= kMiniStreamCutoff) {
                if (!Chain(fat, e.start, chain, "stream"))
                    return false;
                data = ReadSectors(chain);
                // The chain must be just long enough. 5000 bytes need 10 sectors (5120 bytes, 120
                // spare); an eleventh would leave 632 spare and fail. Testing for too little data
                // first keeps the unsigned subtraction from wrapping.
                if (data.size() < e.size || data.size() - e.size >= kSector)
                    return Fail("stream size does not fit its chain");
            } else if (e.size > 0) {
                if (!Chain(mini_fat, e.start, chain, "mini chain"))
                    return false;
                for (uint32_t m : chain) {
                    // The whole mini sector must lie within the root's size, which was checked
                    // against the data read, so the append stays in range.
                    if ((static_cast<uint64_t>(m) + 1) * kMiniSectorSize > all[0].size)
                        return Fail("mini sector past the mini stream");
                    data.append(mini, m * kMiniSectorSize, kMiniSectorSize);
                }
                if (data.size() < e.size || data.size() - e.size >= kMiniSectorSize)
                    return Fail("stream size does not fit its mini chain");
            }
            // Cuts off the padding after the stream's last byte.
            data.resize(e.size);
            streams[e.name] = data;
        }
        // A red-black tree (the walk above ruled out loops): no red entry has a red child, and every
        // path down passes the same number of black entries.
        std::function<int(uint32_t, bool)> black_height = [&](uint32_t id, bool parent_red) -> int {
            if (id == kNoStream)
                return 0;
            const CompoundFileEntry& e = all[id];
            const bool red = e.colour == kColourRed;
            if ((!red && e.colour != kColourBlack) || (red && parent_red))
                return -1;
            const int left = black_height(e.left, red), right = black_height(e.right, red);
            // Testing left alone for -1 is enough: if only the right side failed, the two numbers
            // differ.
            if (left < 0 || left != right)
                return -1;
            // A missing child counts 0 and a red entry adds nothing, so a black entry with two red
            // leaves gives 1.
            return left + (red ? 0 : 1);
        };
        if (black_height(all[0].child, false) < 0)
            return Fail("the directory's tree is not a red-black tree");
        // Not simply true, because ReadSectors may have recorded an error without stopping the
        // parse.
        return error.empty();
    }

    std::vector<unsigned char> bytes_;
};

} // namespace qv::testing
