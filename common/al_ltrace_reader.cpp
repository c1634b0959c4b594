#include "al_ltrace_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "al_ftrc_format.h"

namespace ftrc = qv::ezr::ftrc;

struct ALFTRCREADER {
    int fd = -1;
    bool swap = false;
    uint32_t head_size = ftrc::kHeadSize;
    uint64_t file_size = 0;
    uint64_t position = 0;
    bool wrapped = false; // the one wrap a reading may follow has been followed
    bool ended = false;
};

namespace {

// Reads only bytes that lie inside the file as it was when the reader opened it.
bool ReadAt(const ALFTRCREADER* r, uint64_t offset, void* out, size_t count) {
    if (offset > r->file_size || r->file_size - offset < count)
        return false;
    return pread(r->fd, out, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

uint32_t Number(const ALFTRCREADER* r, const uint8_t* p) {
    uint32_t v = ftrc::GetU32(p);
    return r->swap ? ftrc::Swap32(v) : v;
}

} // namespace

extern "C" {

ALFTRCREADER* ALropenlftrace(const char* path) {
    if (path == nullptr)
        return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto* r = new (std::nothrow) ALFTRCREADER;
    if (r == nullptr) {
        close(fd);
        return nullptr;
    }
    r->fd = fd;
    struct stat st {};
    uint8_t header[ftrc::kHeaderSize];
    if (fstat(fd, &st) != 0) {
        ALrcloselftrace(r);
        return nullptr;
    }
    r->file_size = static_cast<uint64_t>(st.st_size);
    if (!ReadAt(r, 0, header, sizeof header) || std::memcmp(header, ftrc::kMagic, ftrc::kMagicSize) != 0) {
        ALrcloselftrace(r);
        return nullptr;
    }
    r->swap = ftrc::GetU16(header + ftrc::kMarkOffset) != ftrc::kByteOrderMark;
    uint16_t version = ftrc::GetU16(header + ftrc::kVersionOffset);
    if (r->swap)
        version = ftrc::Swap16(version);
    if (version != ftrc::kVersion && version != ftrc::kVersion2) {
        ALrcloselftrace(r);
        return nullptr;
    }
    // Version 2 has 32-byte heads; so has a version-1 file whose first record has 0 in the word
    // where the 24-byte head keeps the seconds (the writer of the 64-bit time).
    r->head_size = ftrc::kHeadSize2;
    uint8_t seconds[4];
    if (version == ftrc::kVersion && ReadAt(r, ftrc::kHeaderSize + 12, seconds, sizeof seconds) &&
        Number(r, seconds) != 0) {
        r->head_size = ftrc::kHeadSize;
    }
    r->position = Number(r, header + ftrc::kOldestOffset);
    if (r->position < ftrc::kHeaderSize || r->position + ftrc::kMarkSize > r->file_size) {
        ALrcloselftrace(r);
        return nullptr;
    }
    return r;
}

int ALreadlftrace(ALFTRCREADER* r, ALFTRCREC* record, char* buffer, uint32_t size) {
    if (r == nullptr || record == nullptr)
        return -1;
    if (r->ended)
        return 2;
    uint8_t head[ftrc::kHeadSize2];
    uint64_t at = r->position;
    if (!ReadAt(r, at, head, ftrc::kMarkSize))
        return -1;
    uint32_t length = Number(r, head);
    if (length == ftrc::kWrapMark) {
        // Once round the file at most: a second wrap means the ring never reaches its end mark.
        if (r->wrapped)
            return -1;
        r->wrapped = true;
        at = ftrc::kHeaderSize;
        r->position = at;
        if (!ReadAt(r, at, head, ftrc::kMarkSize))
            return -1;
        length = Number(r, head);
    }
    if (length == ftrc::kEndMark) {
        r->ended = true;
        return 2;
    }
    // The whole record must lie in the file before anything is sized after its length.
    if (length < r->head_size || length > r->file_size - at || !ReadAt(r, at, head, r->head_size))
        return -1;
    ALFTRCREC rec{};
    rec.pid = Number(r, head + 4);
    rec.group = Number(r, head + 8);
    if (r->head_size == ftrc::kHeadSize) {
        rec.seconds = Number(r, head + 12);
        rec.microseconds = Number(r, head + 16);
        rec.checkpoint = Number(r, head + 20);
    } else {
        // Eight bytes of time: the first non-zero half holds the seconds.
        rec.seconds = Number(r, head + 16) != 0 ? Number(r, head + 16) : Number(r, head + 20);
        rec.microseconds = Number(r, head + 24);
        rec.checkpoint = Number(r, head + 28);
    }
    uint32_t body = length - r->head_size; // name, TAB, data
    if (body > size || (buffer == nullptr && body > 0)) {
        rec.length = body;
        *record = rec;
        return 1;
    }
    if (body > 0 && !ReadAt(r, at + r->head_size, buffer, body))
        return -1;
    auto* tab = static_cast<char*>(body > 0 ? std::memchr(buffer, '\t', body) : nullptr);
    uint32_t kept = 0;
    if (tab != nullptr) {
        auto name_length = static_cast<size_t>(tab - buffer);
        size_t from = name_length > AL_FTRCREC_NAME_MAX ? name_length - AL_FTRCREC_NAME_MAX : 0;
        std::memcpy(rec.name, buffer + from, name_length - from);
        kept = body - static_cast<uint32_t>(name_length) - 1;
        std::memmove(buffer, tab + 1, kept);
    }
    if (size > kept)
        std::memset(buffer + kept, 0, size - kept);
    rec.length = kept;
    *record = rec;
    r->position = at + length;
    return 0;
}

int ALrcloselftrace(ALFTRCREADER* reader) {
    if (reader == nullptr)
        return -1;
    if (reader->fd >= 0)
        close(reader->fd);
    delete reader;
    return 0;
}

} // extern "C"
