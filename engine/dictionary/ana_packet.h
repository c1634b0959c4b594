// The parameter packet DICParamPacket: records of a fixed shape (so many texts, so many 32-bit
// "longs") in two chains of segments, sent as one request chain and refilled from the answer.
//
// Segment: 0 PUMCREQH (length at 12: the size while filling, the used length once left behind or
//          sent) | 32 u16 op | 34 u16 texts per record | 36 u16 longs per record | 38 u16 text
//          segments | 40 i16 server rcode (0 in a request) | 42 u16 long segments | 44 u32 records
//          in this segment | 48.. records
// Fields 32 to 42 are written in (and read from) the first segment of a sent chain only. A
// record's longs are consecutive u32 values in the long chain; its texts are consecutive
// NUL-terminated texts in the text chain; record i is the i-th group in each chain.
// Segments are 32000 bytes; a record that does not fit an empty one gets record + 52 bytes; a
// packet of shape 0/0 has one 52-byte long segment. On the wire the long chain goes first and the
// text chain behind it; the answer is split back after its announced number of long segments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumvw.h"

inline constexpr uint32_t kPacketSegmentSize = 32000;
inline constexpr uint32_t kPacketSpare = 52; // a segment beyond the records: header, counts, slack
inline constexpr size_t kPacketOpAt = 32;
inline constexpr size_t kPacketTextsAt = 34;
inline constexpr size_t kPacketLongsAt = 36;
inline constexpr size_t kPacketTextSegmentsAt = 38;
inline constexpr size_t kPacketServerAt = 40;
inline constexpr size_t kPacketLongSegmentsAt = 42;
inline constexpr size_t kPacketRecordsAt = 44;
inline constexpr size_t kPacketDataAt = 48;

// One chain of a packet.
struct DICParamPacketChain {
    void* first;
    void* current;
    size_t position; // write or read position in the current segment
    uint16_t segments;
};

// The head, in a segment of the client handle. While filling, the chains are apart; a send joins
// them, and the answer replaces them.
struct DICParamPacket {
    uint16_t textsPerRecord;
    uint16_t longsPerRecord;
    DICParamPacketChain longs;
    DICParamPacketChain texts;
    uint8_t state; // PacketState
};

namespace lumvw {

enum PacketState : uint8_t { kPacketFilling, kPacketAnswered, kPacketFailed };

inline constexpr char kPacketMemoryText[] = "Not enough memory. (VWGTSOCD)";
inline constexpr char kStrCatMemoryText[] = "Not enough memory. (DICAPMallocAndStrCat)";

// DICAPPacketRead with the capacities of the caller's buffers: `textCapacity` bytes of texts and
// `longCapacity` longs. A record that does not fit gives rcode 16 and nothing is written.
void PacketRead(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, char* texts, size_t textCapacity, uint32_t* longs,
                size_t longCapacity, char* msgId, char* msgText);

} // namespace lumvw
