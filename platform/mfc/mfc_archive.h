// CArchive: the platform's object archive, in the encoding of the older releases' document files,
// over a CFile (a file descriptor) or a CMemFile (bytes in memory). Little-endian throughout:
//
//   WORD, DWORD        2 and 4 bytes
//   time, time span    kArchiveTimeBytes bytes of seconds (signed)
//   string             length < 0xFF: 1 byte; < 0xFFFE: 0xFF + WORD; else 0xFF + WORD 0xFFFF + DWORD;
//                      then the bytes. Read also: 0xFF + WORD 0xFFFE announces 16-bit characters, then
//                      the length prefix again (in characters), converted to the ANSI code page
//   count              WORD below 0xFFFF, else WORD 0xFFFF + DWORD
//   object reference   WORD 0: none; an index WORD (0x7FFF + DWORD from 0x7FFF) of an object read or
//                      written before; a new object of a new class: WORD 0xFFFF, schema WORD, name
//                      length WORD, name; of a known class: WORD 0x8000 | class index (0x7FFF + DWORD
//                      0x80000000 | index from 0x7FFF); then the object's data. Classes and objects
//                      share one index sequence from 1.
//
// Everything read comes from outside: every read is bounds-checked, a count or length drives
// element-by-element reads (nothing is reserved by it), a reference must name what was read before,
// a class name must be registered (mfc_object.h) and a new object must be of the expected class.
// Any of these, and the end of the data, fail with CArchiveException of the bad-index cause. Only
// registered classes are ever created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "mfc_object.h"
#include "mfc_string.h"

// Open point: the original platform's width of its archived time types is not known here; the 64-bit
// time of the later platform releases is assumed. No file of the older releases confirms it yet.
inline constexpr std::size_t kArchiveTimeBytes = 8;

class CArchiveException : public std::exception {
public:
    enum Cause { none = 0, genericException = 1, readOnly = 2, endOfFile = 3, writeOnly = 4, badIndex = 5 };
    explicit CArchiveException(int cause) : m_cause(cause) {}
    const char* what() const noexcept override { return "archive exception"; }
    int m_cause;
};

// A failed read or write of the file; m_lOsError is the errno.
class CFileException : public std::exception {
public:
    explicit CFileException(int error) : m_lOsError(error) {}
    const char* what() const noexcept override { return "file exception"; }
    int m_lOsError;
};

// The byte file an archive reads or writes. Read answers fewer bytes only at the end.
class CFile {
public:
    CFile() = default;
    explicit CFile(int fd) : m_fd(fd) {}
    virtual ~CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual std::size_t Read(void* buffer, std::size_t count);
    virtual void Write(const void* buffer, std::size_t count); // CFileException on failure

private:
    int m_fd = -1; // not owned
};

class CMemFile : public CFile {
public:
    CMemFile() = default;
    explicit CMemFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override {
        m_bytes.append(static_cast<const char*>(buffer), count);
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::size_t m_position = 0;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    static constexpr std::size_t kDefaultBuffer = 4096;

    CArchive(CFile* file, Mode mode, std::size_t bufferSize = kDefaultBuffer);
    ~CArchive() = default; // not flushed: Close() writes what is buffered
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    void Close(); // writes the buffer of a storing archive
    void Flush();

    // ---- Values ------------------------------------------------------------------------------
    void WriteWord(std::uint16_t value);
    void WriteDWord(std::uint32_t value);
    void WriteTime(std::int64_t seconds);
    void WriteString(const std::string& bytes);
    void WriteString(const CString& text) { WriteString(text.bytes()); }
    void WriteCount(std::uint32_t count);
    void Write(const void* bytes, std::size_t count);

    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadDWord();
    std::int64_t ReadTime();
    std::string ReadString();
    CString ReadCString() { return CString(ReadString()); }
    std::uint32_t ReadCount();
    void Read(void* bytes, std::size_t count); // all of them, or the bad-index failure

    // ---- Objects -----------------------------------------------------------------------------
    void WriteObject(const CObject* object);
    // A new object is created and read (owned by the caller); a known one is returned again. A null
    // `expected` accepts any class.
    CObject* ReadObject(const CRuntimeClass* expected);

    // A record's tag and version: the tag must be `tag` and the version at most `highest`.
    void WriteRecordHead(const char* tag, std::uint16_t version);
    std::uint16_t ReadRecordHead(const char* tag, std::uint16_t highest);

    [[noreturn]] static void Fail() { throw CArchiveException(CArchiveException::badIndex); }

private:
    void Fill();
    void WriteClass(const CRuntimeClass* runtimeClass);
    void WriteIndex(std::uint32_t index, std::uint32_t bigFlag);

    struct Loaded {
        const CRuntimeClass* runtimeClass; // a class entry
        CObject* object;                   // an object entry
    };

    CFile* m_file;
    Mode m_mode;
    std::size_t m_bufferSize;
    std::vector<unsigned char> m_buffer;
    std::size_t m_position = 0; // next byte to read
    std::size_t m_end = 0;      // bytes in the buffer
    std::uint32_t m_mapCount = 1;
    std::unordered_map<const void*, std::uint32_t> m_stored; // classes and objects written
    std::vector<Loaded> m_loaded;                            // index -> entry; 0 is none
};
