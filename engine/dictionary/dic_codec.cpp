/*
 * Builds request blocks and reads answer blocks at fixed byte offsets. The writer tests its
 * numbered and text writes against the size it was given, and a write that does not fit is dropped
 * without a sign to the caller. The reader takes its limit from the block's own length word, so a
 * read past that length returns false. The Held functions work on a block that is already partly
 * filled and check no limit at all.
 */
#include "dic_codec.h"

#include "little_endian.h"

namespace lumvw {

void BlockWriter::Header(uint32_t length, uint32_t funcId) {
    bytes_[kOrderAt] = kOrderLittle;
    bytes_[kOrderAgainAt] = kOrderLittle;
    U16(kCharsetAt, kCharsetSjis);
    U16(kCharsetAgainAt, kCharsetSjis);
    U32(kFuncIdAt, funcId);
    U32(kLengthAt, length);
    U32(kLinkAt, 0);
}

void BlockWriter::U16(size_t at, uint16_t value) {
    if (Fits(at, 2))
        lumc::PutU16LEAt(bytes_ + at, value);
}

void BlockWriter::U32(size_t at, uint32_t value) {
    if (Fits(at, 4))
        lumc::PutU32LEAt(bytes_ + at, value);
}

void BlockWriter::FixedText(size_t at, size_t width, std::string_view text) {
    if (width == 0 || !Fits(at, width))
        return;
    // One byte of the field is kept for the NUL: with width 10, a 12-byte text gives 9 bytes and
    // the NUL at offset 9.
    const std::string_view cut = text.substr(0, std::min(text.find('\0'), width - 1));
    if (!cut.empty())
        std::memcpy(bytes_ + at, cut.data(), cut.size());
    bytes_[at + cut.size()] = 0;
}

void BlockWriter::Bytes(size_t at, std::string_view bytes) {
    if (!bytes.empty() && Fits(at, bytes.size()))
        std::memcpy(bytes_ + at, bytes.data(), bytes.size());
}

// A 3-byte text takes 8 bytes: 2 of length, 3 of text, 3 of padding. Even an empty text takes 4,
// so a result of 0 can only mean that nothing was written.
size_t BlockWriter::Prefixed(size_t at, std::string_view text) {
    const size_t size = PrefixedSize(text.size());
    if (text.size() > UINT16_MAX || !Fits(at, size))
        return 0;
    lumc::PutU16LEAt(bytes_ + at, static_cast<uint16_t>(text.size()));
    if (!text.empty())
        std::memcpy(bytes_ + at + 2, text.data(), text.size());
    std::memset(bytes_ + at + 2 + text.size(), 0, size - 2 - text.size());
    return size;
}

void StartOpHead(void* block, uint32_t size, uint32_t length, uint16_t op) {
    BlockWriter writer(block, size);
    writer.Header(length);
    writer.U16(kOpAt, op);
}

BlockReader::BlockReader(const void* block) : bytes_(static_cast<const uint8_t*>(block)) {
    // A null block leaves length_ at 0, which makes the number and text reads fail without
    // touching memory.
    if (bytes_ != nullptr)
        lumc::GetU32LE(bytes_ + kLengthAt, bytes_ + kLengthAt + 4, &length_);
}

bool BlockReader::U16(size_t at, uint16_t* value) const {
    return Has(at, 2) && lumc::GetU16LE(bytes_ + at, bytes_ + length_, value);
}

bool BlockReader::I16(size_t at, int16_t* value) const {
    return Has(at, 2) && lumc::GetS16LE(bytes_ + at, bytes_ + length_, value);
}

bool BlockReader::U32(size_t at, uint32_t* value) const {
    return Has(at, 4) && lumc::GetU32LE(bytes_ + at, bytes_ + length_, value);
}

bool BlockReader::I32(size_t at, int32_t* value) const {
    uint32_t u = 0;
    // Going through a local keeps *value unchanged when the read fails.
    if (!U32(at, &u))
        return false;
    *value = static_cast<int32_t>(u);
    return true;
}

bool BlockReader::Text(size_t at, size_t width, std::string* out) const {
    if (at >= length_)
        return false;
    const size_t room = length_ - at;
    const size_t n = width < room ? width : room;
    const auto* start = reinterpret_cast<const char*>(bytes_ + at);
    const size_t used = strnlen(start, n);
    // With 6 bytes left of a 12-byte field, a NUL among those 6 still gives a text; 6 bytes
    // without one fail.
    if (used == n && width > room && width != SIZE_MAX)
        return false; // the field runs past the block without a NUL
    out->assign(start, used);
    return true;
}

bool BlockReader::Prefixed(size_t at, std::string* out, size_t* next) const {
    uint16_t length = 0;
    // The padding is not tested, so *next may lie past the block's end; a number read there then
    // fails.
    if (!U16(at, &length) || !Has(at + 2, length))
        return false;
    out->assign(reinterpret_cast<const char*>(bytes_ + at + 2), length);
    *next = at + PrefixedSize(length);
    return true;
}

uint16_t HeldU16(const void* block, size_t at) {
    const auto* p = static_cast<const uint8_t*>(block) + at;
    uint16_t value = 0;
    // The end pointer is just the field's own end, so the caller answers for the offset.
    lumc::GetU16LE(p, p + 2, &value);
    return value;
}

uint32_t HeldU32(const void* block, size_t at) {
    const auto* p = static_cast<const uint8_t*>(block) + at;
    uint32_t value = 0;
    lumc::GetU32LE(p, p + 4, &value);
    return value;
}

void PutHeldU16(void* block, size_t at, uint16_t value) {
    lumc::PutU16LEAt(static_cast<uint8_t*>(block) + at, value);
}

void PutHeldU32(void* block, size_t at, uint32_t value) {
    lumc::PutU32LEAt(static_cast<uint8_t*>(block) + at, value);
}

} // namespace lumvw
