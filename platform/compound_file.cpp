// The compound-file writer. Sectors are handed out in file order as streams grow, so a stream's
// chain is the list of sectors it was given; nothing is reused, and the tables of an earlier commit
// simply become free sectors. At commit the small streams are copied into a mini stream, and the
// mini FAT, FAT, DIFAT and directory are appended, followed by the header at offset 0.
#include "compound_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "code_page.h"

namespace qv::platform {

uint32_t GetDriveTypeA(const char* /*root*/) {
    return DRIVE_FIXED;
}

namespace {

using namespace cfb;

inline constexpr uint32_t kFatEntriesPerSector = kSectorSize / 4;
inline constexpr uint32_t kDifatEntriesPerSector = kSectorSize / 4 - 1; // the last one chains
inline constexpr uint32_t kDirEntriesPerSector = kSectorSize / kDirEntrySize;
inline constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull; // the size field of version 3 is 32 bits
inline constexpr int kTempNameTries = 100;

void Put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t SectorOffset(uint32_t sector) {
    return static_cast<uint64_t>(sector + 1) * kSectorSize;
}

uint32_t CeilDiv(uint64_t a, uint64_t b) {
    return static_cast<uint32_t>((a + b - 1) / b);
}

HRESULT ErrnoResult(int err) {
    switch (err) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case ENOENT:
    case ENOTDIR:
        return STG_E_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return STG_E_ACCESSDENIED;
    case EEXIST:
        return STG_E_FILEALREADYEXISTS;
    case ENAMETOOLONG:
        return STG_E_INVALIDNAME;
    default:
        return STG_E_WRITEFAULT;
    }
}

std::u16string_view NameView(const char16_t* name) {
    size_t n = 0;
    while (name[n] != 0)
        ++n;
    return {name, n};
}

// Compound-file names compare without letter case (the simple upper-casing of Latin letters).
char16_t UpperUnit(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// The directory's order: shorter names first, then by upper-cased units.
bool NameLess(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    return !NameLess(a, b) && !NameLess(b, a);
}

std::optional<std::string> FileNameOf(std::u16string_view name) {
    std::string le;
    le.reserve(name.size() * 2);
    for (char16_t c : name) {
        le.push_back(static_cast<char>(c & 0xFF));
        le.push_back(static_cast<char>(c >> 8));
    }
    return ConvertText(le, "UTF-16LE", IconvNameOfCodePage(GetACP()).c_str());
}

struct StreamData {
    std::u16string name;
    std::vector<uint32_t> sectors; // the stream's sectors in order
    uint64_t size = 0;
    bool live = true;
};

// What the storage and its streams share. The file stays open until the storage's last release.
struct FileState {
    int fd = -1;
    std::string path;      // the final name; empty for a nameless file
    std::string temp_path; // the name the file is built under until its first commit
    bool committed = false;
    bool closed = false;
    uint32_t sector_count = 0; // sectors handed out so far
    std::vector<StreamData> streams;

    ~FileState() { Close(); }

    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temp_path.empty() && !committed)
            ::unlink(temp_path.c_str());
        closed = true;
    }

    HRESULT WriteAt(uint64_t offset, const unsigned char* data, size_t count, size_t* done) {
        *done = 0;
        while (*done < count) {
            ssize_t n = ::pwrite(fd, data + *done, count - *done, static_cast<off_t>(offset + *done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return ErrnoResult(errno);
            }
            *done += static_cast<size_t>(n);
        }
        return S_OK;
    }

    HRESULT ReadAt(uint64_t offset, unsigned char* data, size_t count) {
        size_t got = 0;
        while (got < count) {
            ssize_t n = ::pread(fd, data + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return STG_E_WRITEFAULT;
            if (n == 0) { // a sector not yet reached by the file's end reads as zeros
                std::memset(data + got, 0, count - got);
                break;
            }
            got += static_cast<size_t>(n);
        }
        return S_OK;
    }

    // Writes one stream's bytes at `position`, handing out sectors as the stream grows.
    HRESULT StreamWrite(StreamData& s, uint64_t position, const unsigned char* data, uint32_t count,
                        uint32_t* written) {
        *written = 0;
        if (position + count > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        uint64_t end = position + count;
        while (static_cast<uint64_t>(s.sectors.size()) * kSectorSize < end) {
            if (sector_count >= kMaxRegSect)
                return STG_E_MEDIUMFULL;
            s.sectors.push_back(sector_count++);
        }
        while (*written < count) {
            uint64_t at = position + *written;
            uint32_t in_sector = static_cast<uint32_t>(at % kSectorSize);
            uint32_t n = std::min(count - *written, kSectorSize - in_sector);
            size_t done = 0;
            HRESULT hr = WriteAt(SectorOffset(s.sectors[at / kSectorSize]) + in_sector, data + *written, n, &done);
            *written += static_cast<uint32_t>(done);
            s.size = std::max(s.size, position + *written);
            if (FAILED(hr))
                return hr;
        }
        // A seek past the end followed by a write leaves a gap: it belongs to the stream and reads as
        // zeros, since its sectors lie past the file's end or in a hole.
        s.size = std::max(s.size, end);
        return S_OK;
    }

    HRESULT Commit();
};

struct DirEntry {
    const StreamData* stream = nullptr; // null for the root
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint8_t colour = kColourBlack;
    uint32_t depth = 0; // in the tree below the root entry
};

// Links entries [lo, hi) of the sorted list into a balanced tree; returns the subtree's root id.
uint32_t LinkTree(std::vector<DirEntry>& entries, uint32_t lo, uint32_t hi, uint32_t depth) {
    if (lo >= hi)
        return kNoStream;
    uint32_t mid = lo + (hi - lo) / 2;
    entries[mid].depth = depth;
    entries[mid].left = LinkTree(entries, lo, mid, depth + 1);
    entries[mid].right = LinkTree(entries, mid + 1, hi, depth + 1);
    return mid;
}

// The directory's tree must be a red-black tree. Halving the sorted list fills every level but the
// deepest, so all black with that deepest level red (when it is not full) gives every path from the
// top the same number of black entries, and no red entry a red child.
void ColourTree(std::vector<DirEntry>& entries) {
    size_t n = entries.size() - 1;
    if (n == 0 || ((n + 1) & n) == 0)
        return; // no entries, or every level full: all black
    uint32_t deepest = 0;
    for (size_t i = 1; i < entries.size(); ++i)
        deepest = std::max(deepest, entries[i].depth);
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].depth == deepest)
            entries[i].colour = kColourRed;
}

void EncodeEntry(unsigned char* p, const std::u16string& name, uint8_t type, const DirEntry& e) {
    std::memset(p, 0, kDirEntrySize);
    for (size_t i = 0; i < name.size(); ++i)
        Put16(p + 2 * i, name[i]);
    Put16(p + 64, static_cast<uint16_t>((name.size() + 1) * 2));
    p[66] = type;
    p[67] = e.colour;
    Put32(p + 68, e.left);
    Put32(p + 72, e.right);
    Put32(p + 76, e.child);
    Put32(p + 116, e.start);
    Put32(p + 120, static_cast<uint32_t>(e.size));
}

HRESULT FileState::Commit() {
    // Directory entries: the root, then the live streams in the directory's order.
    std::vector<const StreamData*> live;
    for (const StreamData& s : streams)
        if (s.live)
            live.push_back(&s);
    std::sort(live.begin(), live.end(),
              [](const StreamData* a, const StreamData* b) { return NameLess(a->name, b->name); });
    std::vector<DirEntry> entries(1 + live.size());
    for (size_t i = 0; i < live.size(); ++i)
        entries[i + 1].stream = live[i];

    std::vector<uint32_t> fat_links; // (sector, next) pairs of the chains written below
    auto chain = [&fat_links](const std::vector<uint32_t>& sectors, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            fat_links.push_back(sectors[i]);
            fat_links.push_back(i + 1 < n ? sectors[i + 1] : kEndOfChain);
        }
        return n == 0 ? kEndOfChain : sectors[0];
    };
    auto allocate = [this](uint32_t n) {
        std::vector<uint32_t> out(n);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = sector_count++;
        return out;
    };

    // Small streams move into the mini stream; the others keep their sectors.
    std::vector<unsigned char> mini;
    std::vector<uint32_t> mini_fat;
    for (size_t i = 1; i < entries.size(); ++i) {
        DirEntry& e = entries[i];
        const StreamData& s = *e.stream;
        e.size = s.size;
        if (s.size >= kMiniStreamCutoff) {
            e.start = chain(s.sectors, CeilDiv(s.size, kSectorSize));
        } else if (s.size > 0) {
            uint32_t first = static_cast<uint32_t>(mini_fat.size());
            uint32_t count = CeilDiv(s.size, kMiniSectorSize);
            size_t base = mini.size();
            mini.resize(base + static_cast<size_t>(count) * kMiniSectorSize, 0);
            for (uint64_t done = 0; done < s.size;) {
                uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(s.size - done, kSectorSize));
                HRESULT hr = ReadAt(SectorOffset(s.sectors[done / kSectorSize]), mini.data() + base + done, n);
                if (FAILED(hr))
                    return hr;
                done += n;
            }
            for (uint32_t m = 0; m < count; ++m)
                mini_fat.push_back(m + 1 < count ? first + m + 1 : kEndOfChain);
            e.start = first;
        }
    }
    std::vector<uint32_t> mini_sectors = allocate(CeilDiv(mini.size(), kSectorSize));
    entries[0].start = chain(mini_sectors, static_cast<uint32_t>(mini_sectors.size()));
    entries[0].size = mini.size();
    std::vector<uint32_t> mini_fat_sectors = allocate(CeilDiv(mini_fat.size() * 4, kSectorSize));
    uint32_t mini_fat_start = chain(mini_fat_sectors, static_cast<uint32_t>(mini_fat_sectors.size()));
    const uint32_t dir_count = CeilDiv(entries.size(), kDirEntriesPerSector);
    entries[0].child = LinkTree(entries, 1, static_cast<uint32_t>(entries.size()), 0);
    ColourTree(entries);

    // The FAT covers every sector, its own, the DIFAT's and the directory's included.
    uint32_t fat_count = 0, difat_count = 0;
    for (;;) {
        uint64_t total = static_cast<uint64_t>(sector_count) + fat_count + difat_count + dir_count;
        uint32_t need_fat = CeilDiv(total, kFatEntriesPerSector);
        uint32_t need_difat =
            need_fat > kHeaderDifatEntries ? CeilDiv(need_fat - kHeaderDifatEntries, kDifatEntriesPerSector) : 0;
        if (need_fat == fat_count && need_difat == difat_count)
            break;
        fat_count = need_fat;
        difat_count = need_difat;
    }
    if (static_cast<uint64_t>(sector_count) + fat_count + difat_count + dir_count > kMaxRegSect)
        return STG_E_MEDIUMFULL;
    std::vector<uint32_t> fat_sectors = allocate(fat_count);
    std::vector<uint32_t> difat_sectors = allocate(difat_count);
    // The directory comes last, so the file ends in the high half of an entry's stream size, which
    // is 0 in version 3: a copy that clears the byte before the last (the converter front end's
    // memory block of a book does) is still the same file.
    std::vector<uint32_t> dir_sectors = allocate(dir_count);
    uint32_t dir_start = chain(dir_sectors, dir_count);

    std::vector<uint32_t> fat(static_cast<size_t>(fat_count) * kFatEntriesPerSector, kFreeSect);
    for (size_t i = 0; i < fat_links.size(); i += 2)
        fat[fat_links[i]] = fat_links[i + 1];
    for (uint32_t s : fat_sectors)
        fat[s] = kFatSect;
    for (uint32_t s : difat_sectors)
        fat[s] = kDifSect;

    std::vector<unsigned char> block(kSectorSize);
    size_t done = 0;
    auto write_sector = [&](uint32_t sector) {
        return WriteAt(SectorOffset(sector), block.data(), kSectorSize, &done);
    };
    HRESULT hr = S_OK;
    for (size_t i = 0; i < mini_sectors.size() && SUCCEEDED(hr); ++i) {
        std::fill(block.begin(), block.end(), 0);
        size_t n = std::min<size_t>(kSectorSize, mini.size() - i * kSectorSize);
        std::memcpy(block.data(), mini.data() + i * kSectorSize, n);
        hr = write_sector(mini_sectors[i]);
    }
    for (size_t i = 0; i < mini_fat_sectors.size() && SUCCEEDED(hr); ++i) {
        for (uint32_t k = 0; k < kFatEntriesPerSector; ++k) {
            size_t at = i * kFatEntriesPerSector + k;
            Put32(block.data() + 4 * k, at < mini_fat.size() ? mini_fat[at] : kFreeSect);
        }
        hr = write_sector(mini_fat_sectors[i]);
    }
    for (size_t i = 0; i < dir_sectors.size() && SUCCEEDED(hr); ++i) {
        for (uint32_t k = 0; k < kDirEntriesPerSector; ++k) {
            size_t at = i * kDirEntriesPerSector + k;
            unsigned char* p = block.data() + k * kDirEntrySize;
            if (at == 0) {
                EncodeEntry(p, u"Root Entry", kTypeRoot, entries[0]);
            } else if (at < entries.size()) {
                EncodeEntry(p, entries[at].stream->name, kTypeStream, entries[at]);
            } else { // an unused entry: empty, no siblings, no child
                std::memset(p, 0, kDirEntrySize);
                Put32(p + 68, kNoStream);
                Put32(p + 72, kNoStream);
                Put32(p + 76, kNoStream);
            }
        }
        hr = write_sector(dir_sectors[i]);
    }
    for (size_t i = 0; i < fat_sectors.size() && SUCCEEDED(hr); ++i) {
        for (uint32_t k = 0; k < kFatEntriesPerSector; ++k)
            Put32(block.data() + 4 * k, fat[i * kFatEntriesPerSector + k]);
        hr = write_sector(fat_sectors[i]);
    }
    for (size_t i = 0; i < difat_sectors.size() && SUCCEEDED(hr); ++i) {
        for (uint32_t k = 0; k < kDifatEntriesPerSector; ++k) {
            size_t at = kHeaderDifatEntries + i * kDifatEntriesPerSector + k;
            Put32(block.data() + 4 * k, at < fat_sectors.size() ? fat_sectors[at] : kFreeSect);
        }
        Put32(block.data() + kSectorSize - 4, i + 1 < difat_sectors.size() ? difat_sectors[i + 1] : kEndOfChain);
        hr = write_sector(difat_sectors[i]);
    }
    if (FAILED(hr))
        return hr;

    std::fill(block.begin(), block.end(), 0);
    unsigned char* h = block.data();
    std::memcpy(h, kSignature, sizeof kSignature);
    Put16(h + 24, 0x003E); // minor version
    Put16(h + 26, 0x0003); // major version 3: 512-byte sectors
    Put16(h + 28, 0xFFFE); // byte order mark: little-endian
    Put16(h + 30, 9);      // sector shift
    Put16(h + 32, 6);      // mini sector shift
    Put32(h + 44, fat_count);
    Put32(h + 48, dir_start);
    Put32(h + 56, kMiniStreamCutoff);
    Put32(h + 60, mini_fat_start);
    Put32(h + 64, static_cast<uint32_t>(mini_fat_sectors.size()));
    Put32(h + 68, difat_sectors.empty() ? kEndOfChain : difat_sectors[0]);
    Put32(h + 72, difat_count);
    for (uint32_t k = 0; k < kHeaderDifatEntries; ++k)
        Put32(h + 76 + 4 * k, k < fat_sectors.size() ? fat_sectors[k] : kFreeSect);
    hr = WriteAt(0, h, kSectorSize, &done);
    if (FAILED(hr))
        return hr;
    if (!committed && !path.empty()) {
        if (::rename(temp_path.c_str(), path.c_str()) != 0)
            return ErrnoResult(errno);
        temp_path.clear();
    }
    committed = true;
    return S_OK;
}

class Stream final : public IStream {
public:
    Stream(std::shared_ptr<FileState> file, size_t index) : file_(std::move(file)), index_(index) {}

    HRESULT Write(const void* data, uint32_t count, uint32_t* written) override {
        uint32_t n = 0;
        HRESULT hr = Check();
        if (SUCCEEDED(hr) && data == nullptr && count > 0)
            hr = STG_E_INVALIDPOINTER;
        if (SUCCEEDED(hr))
            hr = file_->StreamWrite(file_->streams[index_], position_, static_cast<const unsigned char*>(data), count,
                                    &n);
        position_ += n;
        if (written != nullptr)
            *written = n;
        return hr;
    }

    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override {
        HRESULT hr = Check();
        if (FAILED(hr))
            return hr;
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(file_->streams[index_].size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        if ((move < 0 && base + move < 0) || (move > 0 && static_cast<uint64_t>(base + move) > kMaxStreamSize))
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(base + move);
        if (newPosition != nullptr)
            *newPosition = position_;
        return S_OK;
    }

    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    HRESULT Check() const {
        if (file_->closed || !file_->streams[index_].live)
            return STG_E_REVERTED;
        return S_OK;
    }

    std::shared_ptr<FileState> file_;
    size_t index_;
    uint64_t position_ = 0;
    uint32_t refs_ = 1;
};

class Storage final : public IStorage {
public:
    explicit Storage(std::shared_ptr<FileState> file) : file_(std::move(file)) {}

    HRESULT CreateStream(const char16_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                         IStream** stream) override {
        if (stream == nullptr)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (name == nullptr)
            return STG_E_INVALIDPOINTER;
        if (reserved1 != 0 || reserved2 != 0)
            return STG_E_INVALIDPARAMETER;
        if ((mode & 3) == STGM_READ)
            return STG_E_INVALIDFLAG;
        if (file_->closed)
            return STG_E_REVERTED;
        std::u16string_view view = NameView(name);
        if (view.empty() || view.size() > kMaxNameUnits || view.find_first_of(u"/\\:!") != std::u16string_view::npos)
            return STG_E_INVALIDNAME;
        std::u16string wanted(view);
        for (StreamData& s : file_->streams) {
            if (!s.live || !SameName(s.name, wanted))
                continue;
            if ((mode & STGM_CREATE) == 0)
                return STG_E_FILEALREADYEXISTS;
            s.live = false; // its sectors stay behind as free space
        }
        file_->streams.push_back(StreamData{std::move(wanted), {}, 0, true});
        *stream = new Stream(file_, file_->streams.size() - 1);
        return S_OK;
    }

    HRESULT Commit(uint32_t /*flags*/) override {
        if (file_->closed)
            return STG_E_REVERTED;
        return file_->Commit();
    }

    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        uint32_t left = --refs_;
        if (left == 0) {
            file_->Close();
            delete this;
        }
        return left;
    }

private:
    std::shared_ptr<FileState> file_;
    uint32_t refs_ = 1;
};

// A new file under a random name in `folder`, created with the usual permissions.
HRESULT CreateTempIn(const std::string& folder, FileState& file) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    int err = EEXIST;
    for (int attempt = 0; attempt < kTempNameTries && err == EEXIST; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".cfb%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        std::string candidate = folder + "/" + name;
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.fd = fd;
            file.temp_path = candidate;
            return S_OK;
        }
        err = errno;
    }
    return ErrnoResult(err);
}

} // namespace

HRESULT StgCreateDocfile(const char16_t* name, uint32_t mode, uint32_t reserved, IStorage** storage) {
    if (storage == nullptr)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (reserved != 0)
        return STG_E_INVALIDPARAMETER;
    if ((mode & 3) == STGM_READ)
        return STG_E_INVALIDFLAG;
    auto file = std::make_shared<FileState>();
    if (name != nullptr) {
        std::u16string_view view = NameView(name);
        if (view.empty())
            return STG_E_INVALIDNAME;
        std::optional<std::string> path = FileNameOf(view);
        if (!path || path->empty() || path->find('\0') != std::string::npos)
            return STG_E_INVALIDNAME;
        struct stat st {};
        if (::stat(path->c_str(), &st) == 0) {
            if ((mode & STGM_CREATE) == 0)
                return STG_E_FILEALREADYEXISTS;
            if (S_ISDIR(st.st_mode))
                return STG_E_ACCESSDENIED;
        }
        size_t slash = path->rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
        file->path = *path;
        HRESULT hr = CreateTempIn(folder, *file);
        if (FAILED(hr))
            return hr;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        HRESULT hr = CreateTempIn(tmp != nullptr && *tmp != 0 ? tmp : "/tmp", *file);
        if (FAILED(hr))
            return hr;
        ::unlink(file->temp_path.c_str()); // nameless: it goes with the last release
        file->temp_path.clear();
    }
    *storage = new (std::nothrow) Storage(std::move(file));
    return *storage == nullptr ? STG_E_INSUFFICIENTMEMORY : S_OK;
}

} // namespace qv::platform
