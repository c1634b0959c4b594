/*
 * Cuts block chains into numbered packets and puts a received byte stream back together as
 * messages. On the way in, Next takes one packet at a time from buffer_, unshuffles its data and
 * fills block_ until the length in the block's own header is reached; CheckBlock then judges the
 * block and it joins current_. Broken rules are only reported, and assembly goes on. The state
 * lives in the members, so a message may arrive over several Feed and Next calls.
 */
#include "packet_codec.h"

#include <algorithm>

#include "byte_order.h"

namespace serverpeer {

void Shuffle(char* data, size_t n, uint8_t key) {
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(static_cast<uint8_t>(data[i]) ^ key);
    // Of n = 10 bytes, half is 5 and pairs is 3, so bytes 0 to 5 are swapped in twos and 6 to 9
    // only XORed. With n below 2 there is no pair, and 2 * i + 1 stays below n.
    size_t half = n / 2;
    size_t pairs = (half + 1) / 2;
    for (size_t i = 0; i < pairs; ++i)
        std::swap(data[2 * i], data[2 * i + 1]);
}

std::vector<std::string> CutIntoPackets(const std::vector<std::string>& blocks, uint8_t key) {
    // The whole chain is counted first because the first packet already tells how many follow:
    // blocks of 1500, 100 and 40 bytes take 2 + 1 + 1 packets, numbered 3, 2, 1, 0.
    size_t total = 0;
    for (const auto& b : blocks)
        total += PacketsOfBlock(b.size());
    std::vector<std::string> packets;
    packets.reserve(total);
    for (const auto& b : blocks) {
        size_t n = PacketsOfBlock(b.size());
        for (size_t i = 0; i < n; ++i) {
            std::string_view piece = std::string_view(b).substr(i * kMaxPacketData, kMaxPacketData);
            std::string p(kPacketHeaderSize, '\0');
            PutLe16(&p, 0, static_cast<uint16_t>(total - packets.size() - 1));
            PutLe16(&p, 2, static_cast<uint16_t>(piece.size()));
            p.append(piece);
            if (key != 0)
                Shuffle(p.data() + kPacketHeaderSize, piece.size(), key);
            packets.push_back(std::move(p));
        }
    }
    return packets;
}

void MessageAssembler::CheckBlock(const std::string& block, bool last_of_message,
                                  std::vector<std::string>* violations) const {
    uint32_t func = Le32Or0(block, kOffFuncId);
    uint32_t link = Le32Or0(block, kOffLink);
    if (block.size() < kBlockHeaderSize)
        violations->push_back("block shorter than its header");
    if (static_cast<uint8_t>(block[0]) != kLittleEndianFlag || block.size() < 5 ||
        static_cast<uint8_t>(block[4]) != kLittleEndianFlag)
        violations->push_back("byte-order flag at 0 or 4 is not 1");
    // The shuffle agreement carries its key where the code would be; the end-of-session block is
    // all zero but its order flag and FUNC_ID.
    if (func != kFuncShuffle && func != kFuncEndOfSession &&
        (Le16Or0(block, kOffCharset) != charset_ || Le16Or0(block, kOffCharset2) != charset_))
        violations->push_back("character-set code is not " + std::to_string(charset_));
    if (last_of_message && link != 0)
        violations->push_back("link set in the last block of a message");
    if (!last_of_message && link == 0)
        violations->push_back("link 0 in a block that is not the last");
}

bool MessageAssembler::Next(ReceivedMessage* out, std::vector<std::string>* violations) {
    for (;;) {
        uint16_t remaining = 0, length = 0;
        if (!GetLe16(buffer_, 0, &remaining) || !GetLe16(buffer_, 2, &length))
            return false;
        // A packet is taken only when its data is complete; until then the buffer stays untouched
        // and a later call reads the same header again.
        if (buffer_.size() < kPacketHeaderSize + length)
            return false;
        std::string data = buffer_.substr(kPacketHeaderSize, length);
        buffer_.erase(0, kPacketHeaderSize + length);
        if (length == 0 || length > kMaxPacketData)
            violations->push_back("packet length " + std::to_string(length) + " outside 1..1016");
        // 1u makes the sum unsigned int, so a count of 65535 cannot wrap to 0. The first packet of
        // a message may start at any count.
        if (in_message_ && remaining + 1u != last_remaining_)
            violations->push_back("remaining " + std::to_string(remaining) + " after " +
                                  std::to_string(last_remaining_));
        in_message_ = true;
        last_remaining_ = remaining;
        ++current_.packets;
        if (keep_wire_)
            current_.wire.push_back(data);
        if (key_ != 0)
            Shuffle(data.data(), data.size(), key_);

        std::string_view rest = data;
        while (!rest.empty()) {
            if (block_length_ == 0) {
                // Only the first 16 bytes are gathered here, enough to hold the length field. They
                // may come from several packets; block_length_ stays 0 until then.
                size_t need = 16 > block_.size() ? 16 - block_.size() : 0;
                block_.append(rest.substr(0, need));
                rest.remove_prefix(std::min(need, rest.size()));
                uint32_t len = 0;
                if (!GetLe32(block_, kOffLength, &len))
                    continue;
                if (len < kBlockHeaderSize) {
                    violations->push_back("block length " + std::to_string(len) + " below 32");
                    // Sixteen bytes are already in block_, so a smaller length would make the
                    // subtraction for missing wrap around. A length of 0 becomes 16 and the block
                    // ends at once.
                    len = std::max<uint32_t>(len, 16);
                }
                block_length_ = len;
            }
            size_t missing = block_length_ - block_.size();
            size_t take = std::min(missing, rest.size());
            block_.append(rest.substr(0, take));
            rest.remove_prefix(take);
            if (block_.size() == block_length_) {
                // Only the block that uses up the last byte of the packet with count 0 ends the
                // message; its link must be 0.
                bool last = remaining == 0 && rest.empty();
                if (!rest.empty())
                    violations->push_back("packet holds bytes of two blocks");
                CheckBlock(block_, last, violations);
                current_.blocks.push_back(std::move(block_));
                block_.clear();
                block_length_ = 0;
            }
        }
        if (remaining == 0) {
            // The count has reached 0, so a block still open is handed over as far as it came,
            // without CheckBlock.
            if (!block_.empty()) {
                violations->push_back("message ended after " + std::to_string(block_.size()) + " of " +
                                      std::to_string(block_length_) + " block bytes");
                current_.blocks.push_back(std::move(block_));
                block_.clear();
                block_length_ = 0;
            }
            *out = std::move(current_);
            current_ = ReceivedMessage{};
            in_message_ = false;
            return true;
        }
    }
}

} // namespace serverpeer
