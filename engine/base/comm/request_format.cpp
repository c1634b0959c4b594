/*
 * Converts block and packet headers between structs and little-endian bytes, shuffles data and
 * maps transport error codes to message numbers. The Put functions clear the whole header before
 * they set fields, so bytes without a field are zero; the Get functions refuse a null pointer or a
 * short buffer before reading. Nothing is kept between calls.
 */
#include "request_format.h"

#include <cstring>
#include <string>
#include <utility>

#include "little_endian.h"

namespace lumc {
namespace {

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
    }
}

struct Row {
    uint32_t code;
    uint32_t message;
};

// Codes matched one by one. They cannot all be folded into ranges: 20017 and 20018, for example,
// map to 17197 and 17196, in reverse order.
constexpr Row kFixedRows[] = {
    {9015, 17355}, {9016, 17356}, {900, 17300},   {901, 17301},   {999, 17302},   {9001, 17320},
    {9002, 17321}, {9017, 17322}, {9018, 17323},  {20000, 17324}, {9019, 17325},  {20014, 17193},
    {20015, 17194}, {20016, 17195}, {20017, 17197}, {20018, 17196}, {20019, 17198}, {30000, 17360},
};

}  // namespace

void PutBlockHeader(void* block, const BlockHeader& h) {
    auto* p = static_cast<uint8_t*>(block);
    std::memset(p, 0, kBlockHeaderSize);
    p[kByteOrderAt] = kLittleEndianFlag;
    p[kByteOrderAgainAt] = kLittleEndianFlag;
    Put16(p + kCharsetAt, h.charset);
    Put16(p + kCharsetAgainAt, h.charset);
    Put32(p + kFuncIdAt, h.funcId);
    Put32(p + kBlockLengthAt, h.length);
    Put32(p + kLinkAt, h.link);
    Put16(p + kErrorRcodeAt, h.rcode);
    Put16(p + kErrorCodeAt, h.errorCode);
}

bool GetBlockHeader(const void* block, size_t size, BlockHeader* h) {
    const auto* p = static_cast<const uint8_t*>(block);
    if (p == nullptr || size < kBlockHeaderSize) {
        return false;
    }
    const uint8_t* limit = p + kBlockHeaderSize;
    return GetU16LE(p + kCharsetAt, limit, &h->charset) && GetU32LE(p + kFuncIdAt, limit, &h->funcId) &&
           GetU32LE(p + kBlockLengthAt, limit, &h->length) && GetU32LE(p + kLinkAt, limit, &h->link) &&
           GetU16LE(p + kErrorRcodeAt, limit, &h->rcode) && GetU16LE(p + kErrorCodeAt, limit, &h->errorCode);
}

void PutPacketHeader(void* packet, const PacketHeader& h) {
    auto* p = static_cast<uint8_t*>(packet);
    std::memset(p, 0, kPacketHeaderSize);
    Put16(p, h.remaining);
    Put16(p + 2, h.length);
}

bool GetPacketHeader(const void* packet, size_t size, PacketHeader* h) {
    const auto* p = static_cast<const uint8_t*>(packet);
    if (p == nullptr || size < kPacketHeaderSize) {
        return false;
    }
    // Read into a local first, so a refused header leaves the caller's struct untouched. Lengths 1
    // and 1016 pass, 0 and 1017 do not.
    PacketHeader got;
    if (!GetU16LE(p, p + kPacketHeaderSize, &got.remaining) || !GetU16LE(p + 2, p + kPacketHeaderSize, &got.length) ||
        got.length < 1 || got.length > kPacketDataMax) {
        return false;
    }
    *h = got;
    return true;
}

void Shuffle(uint8_t* data, size_t length, uint8_t key) {
    for (size_t i = 0; i < length; ++i) {
        data[i] ^= key;
    }
    // For 7 bytes half is 3 and pairs is 2: bytes 0/1 and 2/3 change places, while 4 to 6 are only
    // XORed. Since every byte gets the same key, a second run undoes the first although it XORs
    // before swapping again.
    const size_t half = length / 2;
    const size_t pairs = (half + 1) / 2;
    for (size_t i = 0; i < pairs; ++i) {
        std::swap(data[2 * i], data[2 * i + 1]);
    }
}

uint32_t TransportMessageNumber(uint32_t code, bool tunnel) {
    // These ranges count only over the tunnel: 30003 gives 13003 there, but 17000 without it.
    if (tunnel) {
        if (code >= 30001 && code <= 30010) return 13001 + (code - 30001);
        if (code >= 30101 && code <= 30110) return 13101 + (code - 30101);
        if (code >= 31001 && code <= 31009) return 13201 + (code - 31001);
    }
    for (const Row& row : kFixedRows) {
        if (row.code == code) return row.message;
    }
    if (code >= 1 && code <= 34) return 17200 + code;
    // Continues the numbers of the range above: 34 gives 17234 and 10035 gives 17235.
    if (code >= 10035 && code <= 10071) return 7200 + code;
    if (code >= 9003 && code <= 9009) return 17330 + (code - 9003);
    if (code >= 9010 && code <= 9014) return 17350 + (code - 9010);
    // The general number for a code that no row or range covers, 0 included.
    return 17000;
}

}  // namespace lumc
