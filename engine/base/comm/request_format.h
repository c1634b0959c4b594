// The block, message-block and packet layouts of the engine's client communication (little endian).
//
// PUMCREQH, the 32-byte header of every request and answer block:
//   0: u8 byte-order flag (1) | 1: u8 0 | 2: u16 character set | 4..7: the same again |
//   8: u32 FUNC_ID | 12: u32 block length, header included | 16: u32 link (non-zero: another block
//   follows; the next block's address is kept beside the block, LumcGetNextBlock) |
//   20: u16 rcode, 22: u16 transport error (error answers of reqstr only) | 24..31: zero
// PUMCMSGBLK (1038 bytes): 0: u16 kind | 2: u16 severity | 4: char[10] id + severity letter + NUL |
//   14: char[1024] text, NUL-terminated
// Packet header (8 bytes): 0: u16 packets still to follow in the message | 2: u16 data length
//   (1..1016) | 4..7: zero
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumc {

inline constexpr size_t kBlockHeaderSize = 32;
inline constexpr size_t kByteOrderAt = 0;
inline constexpr size_t kCharsetAt = 2;
inline constexpr size_t kByteOrderAgainAt = 4;
inline constexpr size_t kCharsetAgainAt = 6;
inline constexpr size_t kFuncIdAt = 8;
inline constexpr size_t kBlockLengthAt = 12;
inline constexpr size_t kLinkAt = 16;
inline constexpr size_t kErrorRcodeAt = 20;
inline constexpr size_t kErrorCodeAt = 22;
inline constexpr uint8_t kLittleEndianFlag = 1;

inline constexpr uint32_t kFuncEndOfSession = 1;
inline constexpr uint32_t kFuncShuffleAgreement = 0x9999;
inline constexpr uint32_t kFuncDictionary = 0x99999999;
inline constexpr uint32_t kFuncMart = 0x99991111;
inline constexpr uint32_t kFuncDatabaseIo = 0x77771111;

inline constexpr size_t kMessageBlockSize = 1038;
inline constexpr size_t kMessageKindAt = 0;
inline constexpr size_t kMessageSeverityAt = 2;
inline constexpr size_t kMessageIdAt = 4;
inline constexpr size_t kMessageIdSize = 10;
inline constexpr size_t kMessageTextAt = 14;
inline constexpr size_t kMessageTextSize = 1024;
inline constexpr uint16_t kMessageKindLibrary = 1;
inline constexpr uint16_t kSeverityError = 3;
inline constexpr size_t kErrorAnswerSize = kBlockHeaderSize + kMessageBlockSize;  // 1070

inline constexpr size_t kPacketHeaderSize = 8;
inline constexpr size_t kPacketDataMax = 1016;

struct BlockHeader {
    uint16_t charset = 0;
    uint32_t funcId = 0;
    uint32_t length = 0;
    uint32_t link = 0;
    uint16_t rcode = 0;
    uint16_t errorCode = 0;
};

// Writes the 32 header bytes at `block` (byte-order flags 1, zero fill).
void PutBlockHeader(void* block, const BlockHeader& header);
// Reads the header of block[0..size); false when fewer than 32 bytes.
bool GetBlockHeader(const void* block, size_t size, BlockHeader* header);

struct PacketHeader {
    uint16_t remaining = 0;
    uint16_t length = 0;
};

void PutPacketHeader(void* packet, const PacketHeader& header);
// False when fewer than 8 bytes or the length is outside 1..1016.
bool GetPacketHeader(const void* packet, size_t size, PacketHeader* header);

// The data-channel shuffle, its own inverse: XOR with the key byte, then swap the first
// ceil(floor(n/2)/2) pairs of bytes. Never applied to packet headers.
void Shuffle(uint8_t* data, size_t length, uint8_t key);

// The message number (behind "PUM") for a transport error code; over the tunnel its own rows
// replace the others.
uint32_t TransportMessageNumber(uint32_t errorCode, bool tunnel);

}  // namespace lumc
