// The request block of the mart service, built element by element.
//
//   Request r(kOpDatamart, kSubTables, 44);   // the fixed part, zero-filled, ends at 44
//   r.Word(40, kind);                        // a fixed u32 field
//   r.Short(database).Short(schema);         // packed elements in the function's order
//   void* block = r.Build(cv, &rc);          // one segment of exactly the block's size
//
// The bytes are gathered first, so the segment is sized from every element before it is written
// and the block length at 12 is the sum of the fixed part and the elements. A text that does not
// fit its element (a short string over 32767 characters, a block over 4 GiB) makes the request
// invalid: Build then allocates nothing and the caller reports the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "clients/lumvw_mart.h"

namespace lumvw_mart {

class Request {
public:
    Request(uint16_t op, uint16_t sub, size_t fixedEnd);

    // REQUIRES: 40 <= at and at + 4 <= the fixed part's end.
    Request& Word(size_t at, uint32_t value);
    // A null text is sent as an empty one.
    Request& Short(const char* text);
    Request& Short(std::string_view text);
    // A null text is sent absent (u32 0).
    Request& Long(const char* text);
    // A null table appends nothing.
    Request& HeadTable(const MartHeadInfo* table);
    // i16 length, the characters and two zero bytes, without padding (the Essbase database list).
    Request& ShortUnpadded(const char* text);

    bool valid() const { return valid_; }
    uint16_t op() const { return op_; }
    uint16_t sub() const { return sub_; }
    // The block as it goes out, header included.
    std::string Bytes() const;
    // A segment of the client holding the block; null with the allocator's rcode in *rc, or with
    // *rc 0 when the request is not valid.
    void* Build(PUMCVT* cv, int32_t* rc) const;

private:
    uint16_t op_;
    uint16_t sub_;
    std::string body_; // everything behind the header
    bool valid_ = true;
};

// The size of a head table as the caller's header announces it, or 0 for a table too large for a
// block.
uint64_t HeadTableSize(const MartHeadInfo* table);

} // namespace lumvw_mart
