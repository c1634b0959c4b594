/*
 * Turns records held in memory into answer rules for the peer, and builds the packet segments that
 * a test compares with what the client sent. The list writers differ in where they put the counts
 * and in whether records are padded to a fixed size. They append to the rule they are given and
 * return it, so calls can be chained. For packets, SegmentData is the single source of segment
 * order and content, so answers and expected requests cannot drift apart.
 */
#include "ana_answer_rules.h"

namespace lumvw::testing {
namespace {

std::string Joined(const std::vector<std::string>& records) {
    std::string out;
    for (const auto& r : records)
        out += r;
    return out;
}

size_t Total(const std::vector<std::vector<std::string>>& blocks) {
    size_t total = 0;
    for (const auto& b : blocks)
        total += b.size();
    return total;
}

} // namespace

// Records are padded or cut to size bytes. Two records of 8 bytes give a block of 324 + 16 = 340
// with 2 at offset 34.
AnswerRule& SingleBlockAnswer(AnswerRule& rule, const std::vector<std::string>& records, uint32_t size) {
    std::string bytes;
    for (const auto& r : records)
        bytes += Field(r, size);
    rule.Block(static_cast<uint32_t>(324 + bytes.size())).I16(34, static_cast<int16_t>(records.size())).I16(40, 0);
    return rule.Bytes(324, bytes);
}

// No block carries a total; the reader learns only the count of the block at hand, from 312.
AnswerRule& BlockChainAnswer(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, size_t firstAt,
                             uint32_t size) {
    for (const auto& block : blocks) {
        std::string bytes;
        for (const auto& r : block)
            bytes += Field(r, size);
        rule.Block(static_cast<uint32_t>(firstAt + bytes.size())).I16(40, 0);
        rule.I16(312, static_cast<int16_t>(block.size())).Bytes(firstAt, bytes);
    }
    return rule;
}

AnswerRule& CursorAnswer(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, uint32_t value,
                         size_t recordsAt) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string bytes = Joined(blocks[i]);
        rule.Block(static_cast<uint32_t>(recordsAt + bytes.size())).I16(40, 0);
        // Only the first block has the total; later ones carry 0. Blocks of 2 and 1 records give 3
        // and then 0 here, and 2 and then 1 at 332.
        rule.U32(324, i == 0 ? static_cast<uint32_t>(Total(blocks)) : 0);
        rule.U32(332, static_cast<uint32_t>(blocks[i].size()));
        // With records starting at 340 there is no room for the value, because the first record
        // takes those bytes.
        if (i == 0 && recordsAt > 340)
            rule.U32(340, value);
        rule.Bytes(recordsAt, bytes);
    }
    return rule;
}

std::string LongRecord(const std::vector<uint32_t>& longs) {
    std::string out;
    for (uint32_t v : longs)
        out += Le32(v);
    return out;
}

std::string TextRecord(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts)
        out += t + '\0';
    return out;
}

namespace {

// One pair of record count and joined bytes per segment, with the long segments first. An image
// without segments gives an empty list, and so no packet blocks at all.
std::vector<std::pair<uint32_t, std::string>> SegmentData(const PacketImage& image) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& segment : image.longSegments) {
        std::string data;
        for (const auto& r : segment)
            data += LongRecord(r);
        out.emplace_back(static_cast<uint32_t>(segment.size()), data);
    }
    for (const auto& segment : image.textSegments) {
        std::string data;
        for (const auto& r : segment)
            data += TextRecord(r);
        out.emplace_back(static_cast<uint32_t>(segment.size()), data);
    }
    return out;
}

} // namespace

std::string PacketSegment(const PacketImage& image, bool first, uint16_t op, uint32_t records,
                          const std::string& data, bool linked, uint32_t length) {
    // Length 0 means the natural size, the 48 header bytes plus the data. Another value lets a
    // test state a length that differs from it.
    if (length == 0)
        length = static_cast<uint32_t>(48 + data.size());
    std::vector<FieldBytes> fields = {{44, Le32(records)}, {48, data}};
    if (first) {
        fields.push_back({34, Le16(image.texts)});
        fields.push_back({36, Le16(image.longs)});
        fields.push_back({38, Le16(static_cast<uint16_t>(image.textSegments.size()))});
        fields.push_back({42, Le16(static_cast<uint16_t>(image.longSegments.size()))});
    }
    // Only the first segment carries the op; those that follow have 0 there and are tied in by the
    // link word.
    return RequestBlock(first ? op : 0, length, fields, linked ? 1 : 0);
}

std::vector<std::string> PacketSegments(const PacketImage& image, uint16_t op) {
    const auto data = SegmentData(image);
    std::vector<std::string> out;
    // Each segment but the last is linked, so three segments have the link words 1, 1 and 0.
    for (size_t i = 0; i < data.size(); ++i)
        out.push_back(PacketSegment(image, i == 0, op, data[i].first, data[i].second, i + 1 < data.size()));
    return out;
}

AnswerRule& PacketAnswer(AnswerRule& rule, const PacketImage& image, int16_t server) {
    const auto data = SegmentData(image);
    for (size_t i = 0; i < data.size(); ++i) {
        rule.Block(static_cast<uint32_t>(48 + data[i].second.size()));
        // The head fields stand in the first block only. Offset 40, which a request segment leaves
        // zero, holds the server code here.
        if (i == 0) {
            rule.U16(34, image.texts).U16(36, image.longs);
            rule.U16(38, static_cast<uint16_t>(image.textSegments.size()));
            rule.U16(42, static_cast<uint16_t>(image.longSegments.size()));
            rule.I16(40, server);
        }
        rule.U32(44, data[i].first).Bytes(48, data[i].second);
    }
    return rule;
}

} // namespace lumvw::testing
