// The table writer's shared pieces: character stepping, the line buffer and the output.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "code_page.h"
#include "file_beside.h"
#include "global_memory.h"
#include "lum_f.h"
#include "table.h"

namespace lumh {

bool IsNumeric(int16_t type) {
    switch (type) {
    case kSmallInt:
    case kInt:
    case kFloat:
    case kDouble:
        return true;
    default:
        return IsDecimal(type);
    }
}

bool IsDecimal(int16_t type) {
    return type == kZoned || type == kPacked32 || type == kPacked33 || type == kPacked34 || type == kPacked;
}

bool IsDoubleByte(int16_t type) {
    return type == kNChar || type == kVarNChar;
}

bool IsLeadByte(unsigned char c) {
    return qv::platform::IsDBCSLeadByteEx(qv::platform::kCodePageShiftJis, c);
}

size_t CharacterBytes(std::string_view text, size_t at) {
    return qv::platform::CharLength(qv::platform::kCodePageShiftJis, text.data() + at, text.size() - at) == 2 ? 2 : 1;
}

std::string LineText(std::string_view text, bool blankBreaks) {
    return qv::platform::WholeCharacters(qv::platform::kCodePageShiftJis, text, blankBreaks);
}

size_t CutToCharacters(std::string_view text, size_t limit) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = CharacterBytes(text, at);
        if (at + step > limit) {
            break;
        }
        at += step;
    }
    return at;
}

std::string_view TrimBlanks(std::string_view text) {
    size_t end = 0; // just behind the last character that is not a blank
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (CharacterBytes(text, at) == 2) {
            if (!(c == 0x81 && static_cast<unsigned char>(text[at + 1]) == 0x40)) {
                end = at + 2;
            }
            at += 2;
            continue;
        }
        if (c != ' ') {
            end = at + 1;
        }
        ++at;
    }
    return text.substr(0, end);
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    size_t at = 0;
    while (at < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (CharacterBytes(line, at) == 2) {
            at += 2;
            continue;
        }
        if (c == '\t') {
            fields.push_back(line.substr(start, at - start));
            start = at + 1;
        }
        ++at;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// ---- The line buffer ------------------------------------------------------------------------------

void Line::Put(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (m_overflow || m_size + bytes.size() > m_table.lineSize) {
        m_overflow = true; // the open sized the buffer for the longest line; never silently cut
        return;
    }
    std::memcpy(static_cast<char*>(m_table.line) + m_size, bytes.data(), bytes.size());
    m_size += bytes.size();
}

void Line::PutU16(unsigned v) {
    PutU8(v);
    PutU8(v >> 8);
}

void Line::PutU32(uint32_t v) {
    PutU16(v & 0xFFFF);
    PutU16(v >> 16);
}

void Line::PutDouble(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(static_cast<uint32_t>(bits));
    PutU32(static_cast<uint32_t>(bits >> 32));
}

void Line::BeginRecord(unsigned type) {
    m_recordStart = m_size;
    PutU16(type);
    PutU16(0);
}

void Line::EndRecord() {
    if (m_overflow) {
        return;
    }
    const size_t length = m_size - m_recordStart - 4;
    unsigned char* p = static_cast<unsigned char*>(m_table.line) + m_recordStart + 2;
    p[0] = static_cast<unsigned char>(length & 0xFF);
    p[1] = static_cast<unsigned char>((length >> 8) & 0xFF);
}

std::string_view Line::Bytes() const {
    return {static_cast<const char*>(m_table.line), m_size};
}

bool Line::Flush() {
    if (m_overflow) {
        return false;
    }
    const char* p = static_cast<const char*>(m_table.line);
    for (size_t done = 0; done < m_size;) {
        const size_t piece = std::min(kWritePiece, m_size - done);
        if (!m_table.output.Write(p + done, piece)) {
            return false;
        }
        done += piece;
    }
    m_size = 0;
    return true;
}

// ---- The output -----------------------------------------------------------------------------------

Output::~Output() {
    if (m_file >= 0) {
        lum_close(m_file);
    }
    if (m_block != nullptr) {
        GlobalFree(m_block);
    }
}

bool Output::OpenFile(const std::string& path) {
    // Always replaced, never written through: a new temporary beside the path, renamed over it by
    // Commit (Linux has no share modes to refuse).
    std::string temp;
    m_file = qv::platform::CreateBeside(path, &temp, [](const std::string& name) {
        return lum_open(name.c_str(), qv::platform::NewFileFlags() | O_BINARY, qv::platform::kNewFileMode);
    });
    if (m_file < 0) {
        m_file = -1;
        return false;
    }
    m_path = std::move(temp);
    m_finalPath = path;
    return true;
}

bool Output::Commit() {
    if (m_memory) {
        return true;
    }
    if (m_path.empty() || qv::platform::ReplaceWithTemp(m_path, m_finalPath) != 0) {
        m_path.clear(); // removed by the failed rename
        return false;
    }
    m_path.clear();
    return true;
}

bool Output::OpenMemory() {
    m_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kMemoryStep);
    if (m_block == nullptr) {
        return false;
    }
    m_memory = true;
    m_capacity = kMemoryStep;
    return true;
}

bool Output::Write(const void* bytes, size_t count) {
    if (count == 0) {
        return true;
    }
    if (!m_memory) {
        return m_file >= 0 && count <= 0x7FFFFFFF && lum_write(m_file, bytes, static_cast<unsigned>(count)) ==
                                                          static_cast<int>(count);
    }
    if (m_block == nullptr) {
        return false;
    }
    if (m_used + count + 1 > m_capacity) { // one byte stays for the closing NUL
        const size_t grown = m_capacity + count + kMemoryStep;
        void* block = GlobalReAlloc(m_block, grown, GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (block == nullptr) {
            return false;
        }
        m_block = block;
        m_capacity = grown;
    }
    char* p = static_cast<char*>(GlobalLock(m_block));
    if (p == nullptr) {
        return false;
    }
    std::memcpy(p + m_used, bytes, count);
    GlobalUnlock(m_block);
    m_used += count;
    return true;
}

bool Output::Close() {
    if (!m_memory) {
        if (m_file < 0) {
            return false;
        }
        const int rc = lum_close(m_file);
        m_file = -1;
        return rc == 0;
    }
    if (m_block == nullptr) {
        return false;
    }
    // Fit the block to the text and its NUL, so that its size tells the byte count.
    void* block = GlobalReAlloc(m_block, m_used + 1, GMEM_MOVEABLE);
    if (block != nullptr) {
        m_block = block;
    }
    char* p = static_cast<char*>(GlobalLock(m_block));
    if (p == nullptr) {
        return false;
    }
    p[m_used] = '\0';
    GlobalUnlock(m_block);
    return true;
}

void Output::Discard() {
    if (m_file >= 0) {
        lum_close(m_file);
        m_file = -1;
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str()); // the temporary: the final name stays as it was
        m_path.clear();
    }
    if (m_block != nullptr) {
        GlobalFree(m_block);
        m_block = nullptr;
    }
}

void* Output::TakeMemory() {
    void* block = m_block;
    m_block = nullptr;
    return block;
}

// ---- Handles --------------------------------------------------------------------------------------
// A handle is a number, never the state's address: its low 16 bits name a slot of the handle table, its
// high 16 bits the slot's generation, which changes each time the slot is freed. A handle that was
// closed, one closed twice, or one the writer never gave out finds no state and is refused. The state
// itself lives in a zero-filled global block, which keeps the block's own handle for the free.

namespace {

constexpr unsigned kSlotBits = 16;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = 0xFFFF;
constexpr size_t kMaxTables = kSlotMask; // slot numbers 1..65535; 0 is never a handle

struct Slot {
    Table* table = nullptr;
    uint32_t generation = 1;
};

// The table of handles, shared by every thread of the process.
struct Handles {
    std::mutex lock;
    std::vector<Slot> slots;
    std::vector<size_t> free;
};

Handles& TheHandles() {
    static Handles handles;
    return handles;
}

void* HandleOf(size_t slot, uint32_t generation) {
    return reinterpret_cast<void*>((static_cast<uintptr_t>(generation) << kSlotBits) | (slot + 1));
}

// A slot for a new state, or kMaxTables when none is left. REQUIRES: h.lock held.
size_t FreeSlot(Handles& h) {
    if (!h.free.empty()) {
        const size_t slot = h.free.back();
        h.free.pop_back();
        return slot;
    }
    if (h.slots.size() >= kMaxTables) {
        return kMaxTables;
    }
    try {
        h.free.reserve(h.slots.size() + 1); // so that the free never needs memory
        h.slots.emplace_back();
    } catch (const std::bad_alloc&) {
        return kMaxTables;
    }
    return h.slots.size() - 1;
}

uint32_t NextGeneration(uint32_t generation) {
    const uint32_t next = (generation + 1) & kGenerationMask;
    return next == 0 ? 1 : next;
}

} // namespace

Table* NewTable() {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(Table));
    if (block == nullptr) {
        return nullptr;
    }
    void* p = GlobalLock(block);
    if (p == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    Table* table = new (p) Table;
    table->self = block;
    Handles& h = TheHandles();
    std::lock_guard<std::mutex> guard(h.lock);
    const size_t slot = FreeSlot(h);
    if (slot == kMaxTables) { // no slot left: as short of memory
        table->~Table();
        GlobalUnlock(block);
        GlobalFree(block);
        return nullptr;
    }
    h.slots[slot].table = table;
    table->handle = HandleOf(slot, h.slots[slot].generation);
    return table;
}

Table* FromHandle(void* handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t number = value & kSlotMask;
    Handles& h = TheHandles();
    std::lock_guard<std::mutex> guard(h.lock);
    if (number == 0 || number > h.slots.size()) {
        return nullptr;
    }
    const Slot& slot = h.slots[number - 1];
    if (slot.table == nullptr || HandleOf(number - 1, slot.generation) != handle) {
        return nullptr;
    }
    return slot.table;
}

void FreeTable(Table* table) {
    if (table == nullptr) {
        return;
    }
    {
        Handles& h = TheHandles();
        std::lock_guard<std::mutex> guard(h.lock);
        const size_t slot = (reinterpret_cast<uintptr_t>(table->handle) & kSlotMask) - 1;
        if (slot < h.slots.size() && h.slots[slot].table == table) {
            h.slots[slot].table = nullptr;
            h.slots[slot].generation = NextGeneration(h.slots[slot].generation);
            h.free.push_back(slot);
        }
    }
    if (table->context != nullptr) {
        int32_t rc = 0;
        if (table->line != nullptr) {
            FRESG0(table->context, &rc, &table->line);
        }
        if (table->convertWork != nullptr) {
            FRESG0(table->context, &rc, &table->convertWork);
        }
    }
    HGLOBAL block = table->self;
    table->~Table();
    GlobalUnlock(block);
    GlobalFree(block);
}

} // namespace lumh
