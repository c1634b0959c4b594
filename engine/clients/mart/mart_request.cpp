/*
 * Gathers the bytes of a request in body_ and copies them into one client segment at the end. The
 * constructor lays down the zeroed fixed part, Word fills it in place, and the element methods
 * append behind it in call order, so that order is the wire order. An element that does not fit
 * clears valid_, which is never set again, and Build then refuses the whole request.
 */
#include "mart_request.h"

#include <cstring>
#include <limits>

#include "little_endian.h"
#include "mart_format.h"

namespace lumvw_mart {
namespace {

constexpr uint64_t kBlockMax = std::numeric_limits<uint32_t>::max();

// Padding counts from the element's own start, not from the start of the body.
void PadToFour(std::string* out, size_t elementStart) {
    while ((out->size() - elementStart) % 4 != 0)
        out->push_back('\0');
}

} // namespace

uint64_t HeadTableSize(const MartHeadInfo* table) {
    // Widened to 64 bits before multiplying. H 2 and R 3 give rows of 12 bytes and a size of 3 *
    // 12 + 8 = 44.
    const uint64_t rowBytes = (4 * static_cast<uint64_t>(table->headCount) + 4);
    const uint64_t size = rowBytes * table->rowCount + 8;
    return size > kBlockMax ? 0 : size;
}

// body_ starts at block offset 32, hence the subtraction at each field. A fixedEnd of 44 makes 12
// bytes, and it must cover at least the op and sub-code.
Request::Request(uint16_t op, uint16_t sub, size_t fixedEnd) : op_(op), sub_(sub), body_(fixedEnd - kHeaderSize, '\0') {
    auto* p = reinterpret_cast<uint8_t*>(body_.data());
    lumc::PutU16LEAt(p + (kOpAt - kHeaderSize), op);
    lumc::PutU16LEAt(p + (kSubAt - kHeaderSize), sub);
}

Request& Request::Word(size_t at, uint32_t value) {
    lumc::PutU32LEAt(reinterpret_cast<uint8_t*>(body_.data()) + (at - kHeaderSize), value);
    return *this;
}

Request& Request::Short(const char* text) {
    return Short(std::string_view(text == nullptr ? "" : text));
}

Request& Request::Short(std::string_view text) {
    if (text.size() > kShortStringMax) {
        valid_ = false;
        return *this;
    }
    // Taken before the length field, so its 2 bytes count towards the padding: "abc" takes 2 + 3 +
    // 3 = 8 bytes, "ab" exactly 4.
    const size_t start = body_.size();
    lumc::PutU16LE(&body_, static_cast<uint16_t>(text.size()));
    body_.append(text);
    PadToFour(&body_, start);
    return *this;
}

Request& Request::Long(const char* text) {
    const std::string_view view(text == nullptr ? "" : text);
    if (view.size() > kBlockMax) {
        valid_ = false;
        return *this;
    }
    lumc::PutU32LE(&body_, static_cast<uint32_t>(view.size()));
    // The characters alone are padded: 5 of them take 4 + 5 + 3 = 12 bytes.
    const size_t start = body_.size();
    body_.append(view);
    PadToFour(&body_, start);
    return *this;
}

Request& Request::HeadTable(const MartHeadInfo* table) {
    if (table == nullptr)
        return *this;
    const uint64_t size = HeadTableSize(table);
    if (size == 0 || size + kHeadTableTrailer + body_.size() > kBlockMax) {
        valid_ = false;
        return *this;
    }
    // The table is the caller's words in memory; they go out in the wire's byte order.
    const auto* words = reinterpret_cast<const uint32_t*>(table);
    // The count comes from the table's own header, so the caller's memory must hold that many
    // words: 11 for a size of 44.
    for (uint64_t i = 0; i < size / 4; ++i)
        lumc::PutU32LE(&body_, words[i]);
    body_.append(kHeadTableTrailer, '\0');
    return *this;
}

Request& Request::ShortUnpadded(const char* text) {
    const std::string_view view(text == nullptr ? "" : text);
    if (view.size() > kShortStringMax) {
        valid_ = false;
        return *this;
    }
    lumc::PutU16LE(&body_, static_cast<uint16_t>(view.size()));
    body_.append(view);
    // Two zero bytes follow whatever the length is: 3 characters take 7 bytes here and 8 in Short.
    body_.append(2, '\0');
    return *this;
}

std::string Request::Bytes() const {
    std::string block(kHeaderSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(block.data());
    p[kOrderAt] = kOrderLittle;
    p[kOrderAgainAt] = kOrderLittle;
    lumc::PutU16LEAt(p + kCharsetAt, kCharsetSjis);
    lumc::PutU16LEAt(p + kCharsetAgainAt, kCharsetSjis);
    lumc::PutU32LEAt(p + kFuncIdAt, kFuncMart);
    lumc::PutU32LEAt(p + kLengthAt, static_cast<uint32_t>(kHeaderSize + body_.size()));
    block += body_;
    return block;
}

void* Request::Build(PUMCVT* cv, int32_t* rc) const {
    *rc = kRcOk;
    // *rc stays 0 here, which tells the caller that the request, not the allocator, is the reason.
    if (!valid_ || kHeaderSize + body_.size() > kBlockMax)
        return nullptr;
    const std::string block = Bytes();
    void* segment = nullptr;
    ASGSG0(cv, rc, static_cast<uint32_t>(block.size()), 0, &segment);
    if (*rc != kRcOk || segment == nullptr) {
        // An allocator that reports success without a segment gets code 12, so this case is not
        // mistaken for an invalid request.
        if (*rc == kRcOk)
            *rc = 12;
        return nullptr;
    }
    std::memcpy(segment, block.data(), block.size());
    LumcSetNextBlock(segment, nullptr);
    return segment;
}

} // namespace lumvw_mart
