/*
 * Turns values and object graphs into little-endian bytes and back, through one buffer between the
 * archive and a byte file. When storing, the typed writers end in Write, which flushes the buffer
 * whenever it fills; Close must come last, or the remainder is not written. When loading, the
 * typed readers end in Read, which calls Fill once the buffer is used up. Classes and objects are
 * numbered as they are met, in m_stored on one side and m_loaded on the other, so both sides must
 * add entries in the same order for references to match.
 */
#include "mfc_archive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "code_page.h"

namespace {

constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000;
// After the byte 0xFF this WORD announces 16-bit text, so a plain length of 0xFFFE cannot be
// written as a WORD.
constexpr std::uint16_t kWideTextTag = 0xFFFE;
constexpr std::uint16_t kLongLength = 0xFFFF;
constexpr std::uint8_t kByteLengthEnd = 0xFF;
constexpr std::uint16_t kCountEscape = 0xFFFF;
// The longest class name written; a name read is longer only in a file of no release.
constexpr std::uint16_t kClassNameMax = 64;

} // namespace

// One read call may give less than asked before the end, so the loop runs until count bytes are in
// or a call gives 0. Fill relies on this when it takes 0 as the end of the data.
std::size_t CFile::Read(void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CFileException(errno);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno and would keep the loop from advancing, so it is reported as
        // ENOSPC.
        if (put <= 0)
            throw CFileException(put < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(put);
    }
}

std::size_t CMemFile::Read(void* buffer, std::size_t count) {
    // Only reads move m_position and writes append, so it never passes the size and the
    // subtraction cannot wrap.
    const std::size_t n = std::min(count, m_bytes.size() - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

// The buffer holds at least 16 bytes: with a size of 0, Write would copy nothing on each pass and
// never finish.
CArchive::CArchive(CFile* file, Mode mode, std::size_t bufferSize)
    : m_file(file), m_mode(mode), m_bufferSize(std::max<std::size_t>(bufferSize, 16)) {
    m_buffer.reserve(m_bufferSize);
    // Entry 0 stands for no object, so the first class read gets index 1, as m_mapCount starts at
    // 1 when storing.
    m_loaded.push_back({nullptr, nullptr});
}

void CArchive::Flush() {
    if (m_mode == store && !m_buffer.empty()) {
        // The buffer is cleared only after the file took it; when this throws, the bytes stay
        // buffered.
        m_file->Write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
}

void CArchive::Close() {
    Flush();
}

// ---- Storing -------------------------------------------------------------------------------------

void CArchive::Write(const void* bytes, std::size_t count) {
    if (m_mode != store)
        throw CArchiveException(CArchiveException::readOnly);
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const std::size_t n = std::min(count, m_bufferSize - m_buffer.size());
        m_buffer.insert(m_buffer.end(), p, p + n);
        p += n;
        count -= n;
        if (m_buffer.size() == m_bufferSize)
            Flush();
    }
}

void CArchive::WriteWord(std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    Write(bytes, 2);
}

void CArchive::WriteDWord(std::uint32_t value) {
    WriteWord(static_cast<std::uint16_t>(value));
    WriteWord(static_cast<std::uint16_t>(value >> 16));
}

void CArchive::WriteTime(std::int64_t seconds) {
    unsigned char bytes[kArchiveTimeBytes];
    // Unsigned, so that the shifts bring in zeros; -1 becomes eight 0xFF bytes, which ReadTime
    // turns back into -1.
    auto value = static_cast<std::uint64_t>(seconds);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(value);
        value >>= 8;
    }
    Write(bytes, sizeof bytes);
}

void CArchive::WriteString(const std::string& bytes) {
    const std::size_t length = bytes.size();
    if (length < kByteLengthEnd) {
        const auto b = static_cast<unsigned char>(length);
        Write(&b, 1);
    } else {
        Write(&kByteLengthEnd, 1);
        // Length 65533 is the last to fit the WORD; 65534 equals the wide-text tag and goes on to
        // the DWORD form.
        if (length < kWideTextTag) {
            WriteWord(static_cast<std::uint16_t>(length));
        } else {
            WriteWord(kLongLength);
            WriteDWord(static_cast<std::uint32_t>(length));
        }
    }
    Write(bytes.data(), length);
}

void CArchive::WriteCount(std::uint32_t count) {
    if (count < kCountEscape) {
        WriteWord(static_cast<std::uint16_t>(count));
    } else {
        WriteWord(kCountEscape);
        WriteDWord(count);
    }
}

void CArchive::WriteIndex(std::uint32_t index, std::uint32_t bigFlag) {
    // Index 0x7FFF has no short form: for an object it would equal the long-index tag, and with
    // the class bit it would be 0xFFFF, the new-class tag. Class 12 is written as 0x800C, class
    // 40002 as 0x7FFF and then 0x80009C42.
    if (index < kBigObjectTag) {
        WriteWord(static_cast<std::uint16_t>(index | (bigFlag != 0 ? kClassTag : 0)));
    } else {
        WriteWord(kBigObjectTag);
        WriteDWord(index | bigFlag);
    }
}

void CArchive::WriteClass(const CRuntimeClass* runtimeClass) {
    const auto known = m_stored.find(runtimeClass);
    if (known != m_stored.end()) {
        WriteIndex(known->second, kBigClassTag);
        return;
    }
    WriteWord(kNewClassTag);
    WriteWord(runtimeClass->m_wSchema);
    const std::size_t length = std::strlen(runtimeClass->m_lpszClassName);
    WriteWord(static_cast<std::uint16_t>(length));
    Write(runtimeClass->m_lpszClassName, length);
    // The class is numbered before WriteObject numbers the object; ReadObject appends its entries
    // in that order too.
    m_stored[runtimeClass] = m_mapCount++;
}

void CArchive::WriteObject(const CObject* object) {
    if (object == nullptr) {
        WriteWord(kNullTag);
        return;
    }
    // Objects are known by address, so each must stay alive until storing ends; another object at
    // a reused address would be written as a reference to the first.
    const auto known = m_stored.find(object);
    if (known != m_stored.end()) {
        WriteIndex(known->second, 0);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Numbered before Serialize, so a cycle leading back here finds an index instead of recursing
    // without end.
    m_stored[object] = m_mapCount++;
    const_cast<CObject*>(object)->Serialize(*this);
}

void CArchive::WriteRecordHead(const char* tag, std::uint16_t version) {
    WriteString(std::string(tag));
    WriteWord(version);
}

// ---- Loading -------------------------------------------------------------------------------------

void CArchive::Fill() {
    // Replaces the whole buffer, so it may run only once m_position has reached m_end.
    m_buffer.resize(m_bufferSize);
    m_end = m_file->Read(m_buffer.data(), m_bufferSize);
    m_position = 0;
    if (m_end == 0)
        Fail(); // the end of the data inside a value
}

void CArchive::Read(void* bytes, std::size_t count) {
    if (m_mode != load)
        throw CArchiveException(CArchiveException::writeOnly);
    auto* p = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        if (m_position == m_end)
            Fill();
        const std::size_t n = std::min(count, m_end - m_position);
        std::memcpy(p, m_buffer.data() + m_position, n);
        m_position += n;
        p += n;
        count -= n;
    }
}

std::uint8_t CArchive::ReadByte() {
    std::uint8_t b = 0;
    Read(&b, 1);
    return b;
}

std::uint16_t CArchive::ReadWord() {
    unsigned char b[2];
    Read(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CArchive::ReadDWord() {
    // Read in a statement of its own: the operands of | have no fixed order, and the low word
    // comes first.
    const std::uint32_t low = ReadWord();
    return low | (static_cast<std::uint32_t>(ReadWord()) << 16);
}

std::int64_t CArchive::ReadTime() {
    unsigned char bytes[kArchiveTimeBytes];
    Read(bytes, sizeof bytes);
    std::uint64_t value = 0;
    for (std::size_t i = kArchiveTimeBytes; i-- > 0;)
        value = (value << 8) | bytes[i];
    return static_cast<std::int64_t>(value);
}

std::string CArchive::ReadString() {
    bool wide = false;
    std::uint32_t length = ReadByte();
    if (length == kByteLengthEnd) {
        std::uint16_t word = ReadWord();
        if (word == kWideTextTag) {
            wide = true;
            // The prefix starts over, now counting characters: FF FE FF 02 means two characters,
            // hence four bytes.
            length = ReadByte();
            if (length == kByteLengthEnd)
                word = ReadWord();
        }
        if (length == kByteLengthEnd)
            length = word == kLongLength ? ReadDWord() : word;
    }
    // In pieces: a length beyond the data ends at the end of the data, having held only what is there.
    std::string bytes;
    // 64 bits wide, since doubling a length of 0x80000000 or more would wrap in 32.
    const std::uint64_t total = wide ? std::uint64_t{length} * 2 : length;
    char piece[4096];
    for (std::uint64_t left = total; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof piece));
        Read(piece, n);
        bytes.append(piece, n);
        left -= n;
    }
    if (!wide)
        return bytes;
    const auto converted =
        qv::platform::ConvertText(bytes, "UTF-16LE", qv::platform::IconvNameOfCodePage(qv::platform::GetACP()).c_str());
    if (!converted)
        Fail();
    return *converted;
}

std::uint32_t CArchive::ReadCount() {
    const std::uint16_t word = ReadWord();
    return word == kCountEscape ? ReadDWord() : word;
}

// Resolves the tag to null, a known object or a class. Only a class leads on to creating an
// object, whose Serialize may call back here for nested references.
CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
    const std::uint16_t tag = ReadWord();
    std::uint32_t index = 0;
    const CRuntimeClass* runtimeClass = nullptr;
    if (tag == kNewClassTag) {
        const std::uint16_t schema = ReadWord();
        const std::uint16_t length = ReadWord();
        if (length == 0 || length > kClassNameMax)
            Fail();
        std::string name(length, '\0');
        Read(name.data(), length);
        runtimeClass = CRuntimeClass::FromName(name);
        // The schema must match exactly, and a class without a create function cannot be
        // instantiated.
        if (runtimeClass == nullptr || runtimeClass->m_wSchema != schema || runtimeClass->m_pfnCreateObject == nullptr)
            Fail();
        m_loaded.push_back({runtimeClass, nullptr});
    } else {
        // Brings the short and long forms to one layout, with the class flag in the top bit: the
        // tag 0x8001 becomes 0x80000001, class 1.
        const std::uint32_t value = tag == kBigObjectTag ? ReadDWord()
                                                         : ((static_cast<std::uint32_t>(tag & kClassTag) << 16) |
                                                            (tag & ~static_cast<std::uint32_t>(kClassTag)));
        const bool isClass = (value & kBigClassTag) != 0;
        index = value & ~kBigClassTag;
        // The class flag with index 0 is not null; it goes on to entry 0, which has no class, and
        // fails.
        if (!isClass && index == kNullTag)
            return nullptr;
        if (index >= m_loaded.size())
            Fail();
        const Loaded& entry = m_loaded[index];
        if (!isClass) {
            if (entry.object == nullptr || (expected != nullptr && !entry.object->IsKindOf(expected)))
                Fail();
            return entry.object;
        }
        if (entry.runtimeClass == nullptr)
            Fail();
        runtimeClass = entry.runtimeClass;
    }
    // Tested before CreateObject, so an object of an unexpected class is not even constructed.
    if (expected != nullptr && !runtimeClass->IsDerivedFrom(expected))
        Fail();
    CObject* object = runtimeClass->CreateObject();
    const std::size_t slot = m_loaded.size();
    // Entered before Serialize, so that references back to this object resolve while its data is
    // still being read. The slot is kept as an index because nested reads may reallocate m_loaded.
    m_loaded.push_back({nullptr, object});
    try {
        object->Serialize(*this);
    } catch (...) {
        // The entry stays, to keep later indexes in place, but without its pointer, so a reference
        // to it fails instead of reaching the deleted object.
        m_loaded[slot].object = nullptr;
        delete object;
        throw;
    }
    return object;
}

std::uint16_t CArchive::ReadRecordHead(const char* tag, std::uint16_t highest) {
    if (ReadString() != tag)
        Fail();
    const std::uint16_t version = ReadWord();
    if (version > highest)
        Fail();
    // Older versions pass, and the caller learns which one it has to read.
    return version;
}
