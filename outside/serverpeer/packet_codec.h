// Packets of the data channel, from the server's side: cutting answer chains into packets,
// the shuffle transform, and reassembling the client's packets into request messages while
// checking every rule the client is held to.
//
// A message is a chain of blocks; each block travels in ceil(length / 1016) packets of its own,
// and the remaining count runs down over the whole chain to 0 in the message's last packet.
// The packet header is never shuffled; the data bytes are, once a shuffle key has been agreed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire_format.h"

namespace serverpeer {

// XOR every byte with `key`, then swap ceil(floor(n/2)/2) leading byte pairs. Its own inverse.
void Shuffle(char* data, size_t n, uint8_t key);

// Packets (header and data) of a chain of finished blocks, shuffled with `key` when it is not 0.
// The blocks are sent as they are: the caller fills their headers.
std::vector<std::string> CutIntoPackets(const std::vector<std::string>& blocks, uint8_t key);

// Number of packets a block of `length` bytes takes.
inline size_t PacketsOfBlock(size_t length) {
    return length == 0 ? 1 : (length + kMaxPacketData - 1) / kMaxPacketData;
}

struct ReceivedMessage {
    std::vector<std::string> blocks; // each block as received (unshuffled), header included
    size_t packets = 0;
    std::vector<std::string> wire; // the data bytes of each packet as they came (set_keep_wire only)
};

// Reassembles the client's packet stream. Feed bytes as they come, then take messages one at a
// time with Next(), so that a shuffle key agreed by one message applies from the next on.
class MessageAssembler {
public:
    void set_shuffle_key(uint8_t key) { key_ = key; }
    uint8_t shuffle_key() const { return key_; }
    // Character-set code every block must carry (31, or 1 from a client under LANG=C).
    void set_expected_charset(uint16_t code) { charset_ = code; }
    // Keeps every packet's data bytes as they came (before unshuffling) in the message.
    void set_keep_wire(bool keep) { keep_wire_ = keep; }

    void Feed(std::string_view bytes) { buffer_.append(bytes); }
    // Takes the next complete message; rule breaks found on the way go to *violations.
    bool Next(ReceivedMessage* out, std::vector<std::string>* violations);
    // Bytes of an unfinished message or packet (tells a close in mid-message from a clean one).
    bool Idle() const { return buffer_.empty() && !in_message_; }

private:
    void CheckBlock(const std::string& block, bool last_of_message, std::vector<std::string>* violations) const;

    std::string buffer_;
    uint8_t key_ = 0;
    bool keep_wire_ = false;
    uint16_t charset_ = kCharsetShiftJis;
    bool in_message_ = false;
    uint16_t last_remaining_ = 0;
    ReceivedMessage current_;
    std::string block_;         // block being assembled
    uint32_t block_length_ = 0; // 0 until its header's length field is in
};

} // namespace serverpeer
