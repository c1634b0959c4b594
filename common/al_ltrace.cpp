/*
 * Records trace calls in a ring in memory, in a ring inside a mapped file, or in both.
 * ALwopenltrace sets up what the sizes and levels ask for, ALwriteltrace passes each call to the
 * rings whose level admits it, and ALwcloseltrace releases everything. The positions live inside
 * the ring block and the file header, so a later open can carry on in the same file.
 * ALltraceringtext turns the newest memory entries into text. Writes on one handle have to come
 * one after another.
 */
#include "al_ltrace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_ftrc_format.h"
#include "ar_time.h"
#include "sc_mapfile.h"
#include "time_zone.h"

namespace ftrc = qv::ezr::ftrc;

namespace {

constexpr char kRingTag[8] = {'A', 'L', '_', 'M', 'T', 'R', 'C', '\0'};
constexpr size_t kRingEntrySize = AL_MTRC_NAME_SIZE + 4;
// The 8-byte tag, then the u32 index of the entry to be written next.
constexpr size_t kRingHeadSize = 12;

} // namespace

struct ALLTRACE {
    int32_t ftrace_size = 0;
    int32_t ftrace_level = 0;
    int32_t mtrace_size = 0;
    int32_t mtrace_level = 0;
    // Owned mapping, closed by ALwcloseltrace; null without a file trace.
    SCMAPFILE* map = nullptr;
    // Start of the mapped bytes; null means that no file is traced.
    uint8_t* file = nullptr;
    uint32_t file_size = 0;
    std::string file_name;
    // Empty when the memory trace is off. An entry is a zero-padded name followed by a u32
    // checkpoint.
    std::vector<uint8_t> ring; // the AL_MTRC block
};

namespace {

// Leaves an empty ring: both offsets point to 20, where the end mark stands.
void InitialiseFile(ALLTRACE* t) {
    std::memset(t->file, 0, t->file_size);
    std::memcpy(t->file, ftrc::kMagic, sizeof ftrc::kMagic);
    ftrc::PutU16(t->file + ftrc::kMarkOffset, ftrc::kByteOrderMark);
    ftrc::PutU16(t->file + ftrc::kVersionOffset, ftrc::kVersion);
    ftrc::PutU32(t->file + ftrc::kWriteOffset, ftrc::kHeaderSize);
    ftrc::PutU32(t->file + ftrc::kOldestOffset, ftrc::kHeaderSize);
    ftrc::PutU32(t->file + ftrc::kHeaderSize, ftrc::kEndMark);
}

// Keeps the records of a file this program wrote before; starts afresh otherwise.
void AdoptFile(ALLTRACE* t) {
    // A file in the other byte order reads its mark as 0xFF00, and a version-2 file differs in its
    // version; both are started afresh.
    if (std::memcmp(t->file, ftrc::kMagic, ftrc::kMagicSize) != 0 ||
        ftrc::GetU16(t->file + ftrc::kMarkOffset) != ftrc::kByteOrderMark ||
        ftrc::GetU16(t->file + ftrc::kVersionOffset) != ftrc::kVersion) {
        InitialiseFile(t);
        return;
    }
    uint32_t write = ftrc::GetU32(t->file + ftrc::kWriteOffset);
    uint32_t oldest = ftrc::GetU32(t->file + ftrc::kOldestOffset);
    // The write offset must leave room for a 4-byte mark, because the next record may have to put
    // a wrap mark there. The smallest file is 1024 bytes, so the subtraction cannot go below zero.
    if (write < ftrc::kHeaderSize || write > t->file_size - ftrc::kMarkSize) {
        ftrc::PutU32(t->file + ftrc::kWriteOffset, ftrc::kHeaderSize);
        ftrc::PutU32(t->file + ftrc::kOldestOffset, ftrc::kHeaderSize);
        ftrc::PutU32(t->file + ftrc::kHeaderSize, ftrc::kEndMark);
    } else if (oldest < ftrc::kHeaderSize || oldest > t->file_size - ftrc::kMarkSize) {
        ftrc::PutU32(t->file + ftrc::kOldestOffset, ftrc::kHeaderSize);
    }
}

// Keeps the end of a long name: "abcdef" with a count of 4 gives "cdef". The count is in bytes.
std::string LastCharacters(const char* name, size_t count) {
    size_t length = std::strlen(name);
    return length <= count ? std::string(name) : std::string(name + length - count);
}

// REQUIRES: a ring that is not empty. The entry is cleared first so that a short name leaves
// nothing of a longer old one behind. A name that fills the field has no terminator. With 3
// entries the index runs 0, 1, 2, 0.
void WriteRing(ALLTRACE* t, const char* name, uint32_t checkpoint) {
    uint32_t index = ftrc::GetU32(t->ring.data() + 8);
    uint8_t* entry = t->ring.data() + kRingHeadSize + index * kRingEntrySize;
    std::memset(entry, 0, AL_MTRC_NAME_SIZE);
    std::string tail = LastCharacters(name, AL_MTRC_NAME_SIZE);
    std::memcpy(entry, tail.data(), tail.size());
    ftrc::PutU32(entry + AL_MTRC_NAME_SIZE, checkpoint);
    ftrc::PutU32(t->ring.data() + 8, (index + 1) % static_cast<uint32_t>(t->mtrace_size));
}

int WriteFileRecord(ALLTRACE* t, uint32_t pid, uint32_t group, const char* name, uint32_t checkpoint, const void* data,
                    uint32_t length) {
    uint8_t* f = t->file;
    const uint32_t size = t->file_size;
    size_t name_length = std::strlen(name);
    // 24 bytes of head, the name, a TAB and the data, summed in 64 bits because length alone may
    // come close to the u32 limit.
    uint64_t record = 25ull + name_length + length;
    // The 24 bytes held back are the 20-byte header and the 4-byte end mark, so a file of 1024
    // bytes takes records of up to 1000.
    if (record > size - ftrc::kHeadSize)
        return -1;
    const auto r = static_cast<uint32_t>(record);
    uint32_t w = ftrc::GetU32(f + ftrc::kWriteOffset);
    uint32_t o = ftrc::GetU32(f + ftrc::kOldestOffset);
    bool make_room = false;
    if (w != ftrc::kHeaderSize) {
        // In a file of 1024 bytes with the write offset at 1000, a record of 40 needs 1044, so a
        // wrap mark goes to 1000 and writing restarts at 20. If the old records there are 30 bytes
        // each, the oldest offset moves to 50 and then to 80, which clears the 44 bytes needed.
        if (static_cast<uint64_t>(w) + r + ftrc::kMarkSize > size) {
            ftrc::PutU32(f + w, ftrc::kWrapMark);
            w = o = ftrc::kHeaderSize;
            make_room = true;
        } else {
            // An oldest offset of 20 means that no older records lie ahead of the write offset.
            make_room = o != ftrc::kHeaderSize;
        }
    }
    // Move the oldest offset past the records the new one overwrites.
    while (make_room && static_cast<uint32_t>(o - w) < r + ftrc::kMarkSize) {
        uint32_t old_length = o + ftrc::kMarkSize <= size ? ftrc::GetU32(f + o) : ftrc::kWrapMark;
        // A length below 24 or past the end of the file cannot be stepped over; a length of 0
        // would also keep the loop from moving on.
        if (old_length == ftrc::kWrapMark || old_length == ftrc::kEndMark || old_length < ftrc::kHeadSize ||
            static_cast<uint64_t>(o) + old_length > size) {
            o = ftrc::kHeaderSize; // a wrap mark, or nothing readable: the ring starts at 20 again
            break;
        }
        o += old_length;
    }
    AR_time_t now = AR_optime(nullptr);
    qv::platform::SystemTime local;
    qv::platform::GetLocalTime(&local);
    // The fraction of a second has millisecond steps: 123 ms is stored as 123000.
    const uint32_t head[6] = {r, pid, group, static_cast<uint32_t>(now), local.wMilliseconds * 1000u, checkpoint};
    for (int i = 0; i < 6; ++i)
        ftrc::PutU32(f + w + 4 * i, head[i]);
    std::memcpy(f + w + ftrc::kHeadSize, name, name_length);
    f[w + ftrc::kHeadSize + name_length] = '\t';
    if (length > 0)
        std::memcpy(f + w + ftrc::kHeadSize + name_length + 1, data, length);
    w += r;
    // The next record overwrites this mark. The checks above left 4 bytes for it, which keeps the
    // write offset within the range that AdoptFile accepts.
    ftrc::PutU32(f + w, ftrc::kEndMark);
    ftrc::PutU32(f + ftrc::kWriteOffset, w);
    ftrc::PutU32(f + ftrc::kOldestOffset, o);
    return 0;
}

} // namespace

extern "C" {

ALLTRACE* ALwopenltrace(const char* path, int32_t ftrace_size, int32_t ftrace_level, int32_t mtrace_size,
                        int32_t mtrace_level) {
    bool ring = mtrace_level >= 1 && mtrace_size >= 1;
    bool file = path != nullptr && ftrace_level >= 1 && ftrace_size >= 1;
    // With neither trace switched on there is no handle, so callers must expect null here as well
    // as on failure.
    if (!ring && !file)
        return nullptr;
    auto* t = new (std::nothrow) ALLTRACE;
    if (t == nullptr)
        return nullptr;
    t->ftrace_size = ftrace_size;
    t->ftrace_level = ftrace_level;
    t->mtrace_size = mtrace_size;
    t->mtrace_level = mtrace_level;
    if (ring) {
        t->ring.assign(kRingHeadSize + static_cast<size_t>(mtrace_size) * kRingEntrySize, 0);
        std::memcpy(t->ring.data(), kRingTag, sizeof kRingTag);
    }
    if (file) {
        // Offsets in the file are u32, so 4194304 units, exactly 4 GiB, are already too many: the
        // loop is not entered and the open fails.
        uint64_t bytes = static_cast<uint64_t>(ftrace_size) * ftrc::kUnit;
        // Tries the plain path first, then path.0, path.1 and so on, AL_FTRC_NAMES names in all.
        for (int i = -1; i < AL_FTRC_NAMES - 1 && t->file == nullptr && bytes <= UINT32_MAX; ++i) {
            std::string name = i < 0 ? std::string(path) : std::string(path) + "." + std::to_string(i);
            void* view = SCOpenMapFile(name.c_str(), SC_MAP_READWRITE, static_cast<size_t>(bytes), &t->map);
            if (view != nullptr) {
                t->file = static_cast<uint8_t*>(view);
                t->file_size = static_cast<uint32_t>(bytes);
                t->file_name = name;
            } else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                break; // no other name gets the room either
            }
        }
        // A file trace that was asked for but cannot be opened fails the whole call, even if the
        // memory ring is ready.
        if (t->file == nullptr) {
            delete t;
            return nullptr;
        }
        AdoptFile(t);
    }
    return t;
}

int ALwriteltrace(ALLTRACE* trace, int32_t level, uint32_t pid, uint32_t group, const char* name, uint32_t checkpoint,
                  const void* data, uint32_t length) {
    if (trace == nullptr)
        return -1;
    if (name == nullptr)
        name = "";
    // Without data the length must be 0, or the record would claim bytes that are never copied.
    if (data == nullptr)
        length = 0;
    // Lower levels pass more easily: a trace at level 3 takes calls of levels 1 to 3. The memory
    // ring is written first and keeps the entry even when the file refuses the record as too long.
    if (!trace->ring.empty() && level <= trace->mtrace_level)
        WriteRing(trace, name, checkpoint);
    if (trace->file != nullptr && level <= trace->ftrace_level) {
        return WriteFileRecord(trace, pid, group, name, checkpoint, data, length);
    }
    return 0;
}

int ALwcloseltrace(ALLTRACE* trace) {
    if (trace == nullptr)
        return 0;
    if (trace->map != nullptr)
        SCCloseMapFile(trace->map);
    delete trace;
    return 0;
}

// The text belongs to the handle and ends with it. It can differ from the path given at open by a
// number at its end, and is empty for a trace in memory only.
const char* ALltracefile(const ALLTRACE* trace) {
    return trace == nullptr ? "" : trace->file_name.c_str();
}

char* ALltraceringtext(const ALLTRACE* trace, char* out, size_t size) {
    if (out == nullptr || size == 0)
        return out;
    std::string text;
    if (trace != nullptr && !trace->ring.empty()) {
        auto entries = static_cast<uint32_t>(trace->mtrace_size);
        uint32_t count = entries < AL_ERRLOG_RING_ENTRIES ? entries : AL_ERRLOG_RING_ENTRIES;
        uint32_t next = ftrc::GetU32(trace->ring.data() + 8);
        for (uint32_t i = 0; i < count; ++i) {
            // Runs from older to newer. With 5 entries, next at 1 and a count of 3 this gives 3,
            // 4, 0; adding the entries before subtracting keeps the unsigned sum from going below
            // zero.
            uint32_t index = (next + entries - count + i) % entries;
            const uint8_t* entry = trace->ring.data() + kRingHeadSize + index * kRingEntrySize;
            std::string name(reinterpret_cast<const char*>(entry),
                             strnlen(reinterpret_cast<const char*>(entry), AL_MTRC_NAME_SIZE));
            uint32_t checkpoint = ftrc::GetU32(entry + AL_MTRC_NAME_SIZE);
            // Slots not written yet are all zero and are passed over.
            if (name.empty() && checkpoint == 0)
                continue;
            if (!text.empty())
                text += ' ';
            text += name + std::to_string(checkpoint);
        }
    }
    // One byte is kept for the terminator: "ab12 cd3" in a buffer of 4 becomes "ab1".
    size_t keep = text.size() < size ? text.size() : size - 1;
    std::memcpy(out, text.data(), keep);
    out[keep] = '\0';
    return out;
}

} // extern "C"
