// The block codec shared by the engine's client libraries (the dictionary frame and the analysis
// frame, whose rules differ): a writer over a zero-filled request block and a reader that never
// looks past an answer block's own length (the u32 at 12).
//
// Rules: numbers little endian; a fixed-width text field receives the text up to its NUL, cut to
// the width less one and terminated, so that no write leaves its field; a length-prefixed text is
// u16 length, the bytes and zero padding to a multiple of 4 counted from the length field (length
// 0, 1 and 2 take 4 bytes, 3 takes 8). Every Get of the reader fails (false, output untouched)
// when its bytes are not all inside the block; callers treat that as a malformed answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dic_format.h"

namespace lumvw {

// Bytes a length-prefixed text of `length` bytes occupies.
constexpr size_t PrefixedSize(size_t length) {
    return (length + 2 + 3) & ~size_t{3};
}

// The bytes of a C text up to its NUL, at most `max`; an absent text is empty.
inline std::string_view TextOf(const char* text, size_t max = SIZE_MAX) {
    return text == nullptr ? std::string_view() : std::string_view(text, strnlen(text, max));
}

// Copies `text` into a caller buffer of `capacity` bytes: at most capacity - 1 bytes and a NUL.
// REQUIRES capacity >= 1 when out is not null; a null out is skipped.
inline void CopyText(char* out, size_t capacity, std::string_view text) {
    if (out == nullptr || capacity == 0)
        return;
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (n > 0)
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

class BlockWriter {
public:
    // REQUIRES block[0..size) writable; the writer fills it with zero bytes.
    BlockWriter(void* block, uint32_t size) : bytes_(static_cast<uint8_t*>(block)), size_(size) {
        if (bytes_ != nullptr)
            std::memset(bytes_, 0, size_);
    }
    uint8_t* bytes() const { return bytes_; }
    uint32_t size() const { return size_; }

    // The PUMCREQH header: order flags 1, character set 31 twice, FUNC_ID, length, link 0.
    void Header(uint32_t length, uint32_t funcId = kFuncDictionary);
    void Length(uint32_t length) { U32(kLengthAt, length); }

    // REQUIRES at + width within the block (checked: an out-of-block write is dropped).
    void U16(size_t at, uint16_t value);
    void U32(size_t at, uint32_t value);
    void FixedText(size_t at, size_t width, std::string_view text);
    void Bytes(size_t at, std::string_view bytes);
    // Writes a length-prefixed text at `at`; returns the bytes it occupies (0 when it does not fit).
    size_t Prefixed(size_t at, std::string_view text);

private:
    bool Fits(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }
    uint8_t* bytes_;
    uint32_t size_;
};

// Starts a request block of `size` bytes at `block` (zero-filled): the header with length `length`
// and the request's op at 32, which every block of a request chain carries.
// REQUIRES block[0..size) writable and size >= 34.
void StartOpHead(void* block, uint32_t size, uint32_t length, uint16_t op);

class BlockReader {
public:
    // `block` is an answer segment of at least kBlockMinimum bytes (the engine base library
    // checks every length it receives); a null block reads as empty.
    explicit BlockReader(const void* block);
    const uint8_t* bytes() const { return bytes_; }
    uint32_t length() const { return length_; }
    bool Has(size_t at, size_t n) const { return at <= length_ && n <= length_ - at; }

    bool U16(size_t at, uint16_t* value) const;
    bool I16(size_t at, int16_t* value) const;
    bool U32(size_t at, uint32_t* value) const;
    bool I32(size_t at, int32_t* value) const;
    // The NUL-terminated text of the field [at, at + width): up to its NUL, or the whole field when
    // it has none. Fails when the field reaches past the block before a NUL is found. A width of
    // SIZE_MAX means "to the end of the block".
    bool Text(size_t at, size_t width, std::string* out) const;
    // A length-prefixed text at `at`; *next receives the offset behind its padding. Fails when its
    // bytes (not counting the padding of the last one) run past the block.
    bool Prefixed(size_t at, std::string* out, size_t* next) const;

private:
    const uint8_t* bytes_;
    uint32_t length_ = 0;
};

// The smallest block the engine base library hands out (it refuses shorter lengths).
inline constexpr uint32_t kBlockMinimum = 20;

// Numbers of a block the library holds and fills over several calls (a request in the making):
// read and written in place, without the writer's zero fill. REQUIRES the field inside the block.
uint16_t HeldU16(const void* block, size_t at);
uint32_t HeldU32(const void* block, size_t at);
void PutHeldU16(void* block, size_t at, uint16_t value);
void PutHeldU32(void* block, size_t at, uint32_t value);
// The same 32-bit words under the names the older calls use.
inline uint32_t OwnBlockWord(const void* block, size_t at) {
    return HeldU32(block, at);
}
inline void SetOwnBlockWord(void* block, size_t at, uint32_t value) {
    PutHeldU32(block, at, value);
}

} // namespace lumvw
