// Structured storage: the compound-file writer the spreadsheet books are written through.
//
// A compound file (version 3) is a small file system in one file, in 512-byte sectors:
//   sector -1 (file offset 0)  header: signature, versions, sector shifts, FAT sector count, first
//                              directory, mini FAT and DIFAT sectors, the first 109 DIFAT entries
//   sector n (offset 512 + 512n)  stream data, FAT, DIFAT beyond the header, mini FAT, directory
// The FAT chains sectors (next sector, or one of the markers below); the DIFAT lists the FAT's own
// sectors. The directory holds 128-byte entries: the root first, then one per stream. Streams
// under 4096 bytes live in the mini stream (64-byte mini sectors chained by the mini FAT, stored in
// the root entry's own chain).
//
// Only what the writers need is offered: create a file, create streams in its root, write, seek
// and overwrite, commit, release. Stream data goes to disk as it is written (a book is never held
// in memory); the tables and the directory are written at `Commit`. The file is built under a
// temporary name in the target folder and takes its name at the first successful `Commit`, so a
// book that was never committed leaves nothing behind and STGM_CREATE replaces an existing file
// only with a complete one. Transacted mode is accepted and means nothing here. Objects keep no
// process-wide state; each storage is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace qv::platform {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
inline constexpr HRESULT STG_E_SEEKERROR = static_cast<HRESULT>(0x80030019u);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
inline constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
inline constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);
inline constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Mode bits of StgCreateDocfile and CreateStream.
inline constexpr uint32_t STGM_READ = 0x00000000;
inline constexpr uint32_t STGM_WRITE = 0x00000001;
inline constexpr uint32_t STGM_READWRITE = 0x00000002;
inline constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr uint32_t STGM_CREATE = 0x00001000;
inline constexpr uint32_t STGM_TRANSACTED = 0x00010000;

inline constexpr uint32_t STGC_DEFAULT = 0;

inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;

// Drive types of GetDriveTypeA. Every path here is on a fixed drive.
inline constexpr uint32_t DRIVE_FIXED = 3;
uint32_t GetDriveTypeA(const char* root);

// Layout constants of the version-3 file, shared with the test reader.
namespace cfb {
inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniStreamCutoff = 4096;
inline constexpr uint32_t kDirEntrySize = 128;
inline constexpr uint32_t kHeaderDifatEntries = 109;
inline constexpr uint32_t kMaxNameUnits = 31; // 32 UTF-16 units with the NUL
inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;
inline constexpr uint8_t kTypeStream = 2;
inline constexpr uint8_t kTypeRoot = 5;
inline constexpr uint8_t kColourRed = 0;
inline constexpr uint8_t kColourBlack = 1;
inline constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
} // namespace cfb

class IStream {
public:
    // Writes `count` bytes at the seek position, growing the stream; *written (if given) gets the
    // bytes written. A failed disk write gives STG_E_MEDIUMFULL (no space, file too large) or
    // STG_E_WRITEFAULT.
    virtual HRESULT Write(const void* data, uint32_t count, uint32_t* written) = 0;
    // Moves the seek position; *newPosition (if given) gets it. A position before the start gives
    // STG_E_INVALIDFUNCTION; one past the end is allowed (the gap reads as zeros).
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IStream() = default;
};

class IStorage {
public:
    // A new stream in the root storage. The name is 1 to 31 UTF-16 units without '/', '\', ':' or
    // '!'; STGM_CREATE replaces a stream of the same name, otherwise it gives
    // STG_E_FILEALREADYEXISTS. The reserved values must be 0.
    virtual HRESULT CreateStream(const char16_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                                 IStream** stream) = 0;
    // Writes the tables and the directory behind the data and, the first time, gives the file its name.
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual uint32_t AddRef() = 0;
    // The last release closes the file; a file never committed is removed. Streams still held
    // answer STG_E_REVERTED from then on.
    virtual uint32_t Release() = 0;

protected:
    virtual ~IStorage() = default;
};

// Creates a compound file. The name is UTF-16 and becomes the file name in the ANSI code page; a
// null name makes a nameless file that disappears at release. Without STGM_CREATE an existing
// file gives STG_E_FILEALREADYEXISTS. The mode must allow writing. `reserved` must be 0.
HRESULT StgCreateDocfile(const char16_t* name, uint32_t mode, uint32_t reserved, IStorage** storage);

} // namespace qv::platform
