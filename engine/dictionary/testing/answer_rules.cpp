/*
 * Builds the text of the peer's answer rules and the raw request blocks that tests expect from the
 * client. An AnswerRule starts with its header lines, and each setter appends one line and returns
 * the rule, so the order of calls is the order of lines in the script. The larger writers, such as
 * Form1 and Compact, are made of these setters. Byte values pass through Hex, so binary data fits
 * in a text script. RequestBlock works on bytes directly, through Put.
 */
#include "answer_rules.h"

#include <cstdio>

namespace lumvw::testing {
namespace {

std::string Hex(std::string_view bytes) {
    std::string out;
    // Two hex digits and the NUL that snprintf adds need three bytes.
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Grows the block with zeros when the bytes reach past its end, so a field placed too far out
// makes the block longer instead of writing outside it.
void Put(std::string* block, size_t at, std::string_view bytes) {
    if (block->size() < at + bytes.size())
        block->resize(at + bytes.size(), '\0');
    block->replace(at, bytes.size(), bytes);
}

} // namespace

// Lowest byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
std::string Le32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string Le16(uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The 2-byte prefix counts the text alone, while the whole is padded with zeros to a multiple of
// four. "one" gives (3 + 2 + 3) / 4 * 4 = 8 bytes, and an empty text gives 4.
std::string PrefixedText(std::string_view text) {
    std::string out = Le16(static_cast<uint16_t>(text.size()));
    out += text;
    out.resize((text.size() + 2 + 3) / 4 * 4, '\0');
    return out;
}

// A text as long as the width or longer fills the field and leaves no NUL, which tests use to
// check how full fields are read.
std::string Field(std::string_view text, size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, '\0');
    return out;
}

AnswerRule::AnswerRule(std::string name, uint16_t op, uint32_t func) : name_(std::move(name)) {
    char head[64];
    std::snprintf(head, sizeof head, "func = 0x%08x\nop = %u\n", func, static_cast<unsigned>(op));
    text_ = "[answer " + name_ + "]\n" + head;
}

AnswerRule& AnswerRule::Sub(uint16_t sub) {
    text_ += "sub = " + std::to_string(sub) + "\n";
    return *this;
}
AnswerRule& AnswerRule::Match(size_t at, std::string_view bytes) {
    text_ += "match = " + std::to_string(at) + " hex:" + Hex(bytes) + "\n";
    return *this;
}
AnswerRule& AnswerRule::Repeat(std::string_view how) {
    text_ += "repeat = " + std::string(how) + "\n";
    return *this;
}
// The lines added after this describe the rule's next answer, so one rule can serve several
// requests in turn.
AnswerRule& AnswerRule::Then() {
    text_ += "then\n";
    return *this;
}
AnswerRule& AnswerRule::Hold() {
    text_ += "hold = yes\n";
    return *this;
}
AnswerRule& AnswerRule::NoAnswer() {
    text_ += "no_answer = yes\n";
    return *this;
}
AnswerRule& AnswerRule::Close(std::string_view when) {
    text_ += "close = " + std::string(when) + "\n";
    return *this;
}
AnswerRule& AnswerRule::Block(uint32_t length) {
    text_ += "block = " + std::to_string(length) + "\n";
    return *this;
}
AnswerRule& AnswerRule::I16(size_t at, int16_t value) {
    text_ += "i16 = " + std::to_string(at) + " " + std::to_string(value) + "\n";
    return *this;
}
AnswerRule& AnswerRule::U16(size_t at, uint16_t value) {
    text_ += "u16 = " + std::to_string(at) + " " + std::to_string(value) + "\n";
    return *this;
}
AnswerRule& AnswerRule::U32(size_t at, uint32_t value) {
    text_ += "u32 = " + std::to_string(at) + " " + std::to_string(value) + "\n";
    return *this;
}
AnswerRule& AnswerRule::Bytes(size_t at, std::string_view bytes) {
    // Without bytes the line would have an offset and no value, so nothing is written.
    if (!bytes.empty())
        text_ += "hex = " + std::to_string(at) + " " + Hex(bytes) + "\n";
    return *this;
}
AnswerRule& AnswerRule::FText(size_t at, size_t width, std::string_view text) {
    return Bytes(at, Field(text, width));
}
// Gives the offset after the padded text, ready for the next one. A caller may pass the same
// variable for at and next, since at is a copy.
AnswerRule& AnswerRule::Prefixed(size_t at, std::string_view text, size_t* next) {
    const std::string bytes = PrefixedText(text);
    if (next != nullptr)
        *next = at + bytes.size();
    return Bytes(at, bytes);
}

AnswerRule& AnswerRule::Answer(uint32_t length, int16_t count) {
    return Block(length).I16(34, count).I16(40, 0);
}

// Meant to follow Answer, which has already written 0 at 40; the later line for the same offset
// has to win.
AnswerRule& AnswerRule::ServerError(int16_t rcode, std::string_view id, std::string_view text) {
    I16(40, rcode);
    if (!id.empty())
        Text(44, id);
    if (!text.empty())
        Text(56, text);
    return *this;
}

// The text goes in with no NUL added, so one that reaches the end of the block is unterminated.
AnswerRule& AnswerRule::Compact(uint32_t length, size_t rcodeAt, int16_t rcode, size_t idAt, std::string_view id,
                                size_t textAt, std::string_view text) {
    Block(length).I16(rcodeAt, rcode);
    if (!id.empty())
        Text(idAt, id);
    if (!text.empty())
        Bytes(textAt, text);
    return *this;
}

// Blocks of 2 and 1 records put 3 and then 0 at offset 34, and 2 and then 1 at 312. Every record
// takes stride bytes.
AnswerRule& AnswerRule::Form1(const std::vector<std::vector<std::string>>& blocks, int16_t stride) {
    size_t total = 0;
    for (const auto& b : blocks)
        total += b.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::string records;
        for (const auto& r : blocks[i])
            records += Field(r, static_cast<size_t>(stride));
        Block(static_cast<uint32_t>(324 + records.size()));
        I16(34, static_cast<int16_t>(i == 0 ? total : 0)).I16(38, stride).I16(40, 0);
        I16(312, static_cast<int16_t>(blocks[i].size()));
        Bytes(324, records);
    }
    return *this;
}

// Records are joined without padding, so they may differ in length. Layout B also stores their
// byte size at 336, which moves its records to 340 and its block count from 328 to 332.
AnswerRule& AnswerRule::Form2(bool layoutB, const std::vector<std::vector<std::string>>& blocks) {
    size_t total = 0;
    for (const auto& b : blocks)
        total += b.size();
    const size_t recordsAt = layoutB ? 340 : 336;
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::string records;
        for (const auto& r : blocks[i])
            records += r;
        Block(static_cast<uint32_t>(recordsAt + records.size())).I16(34, 1).I16(40, 0);
        U32(324, i == 0 ? static_cast<uint32_t>(total) : 0);
        U32(layoutB ? 332 : 328, static_cast<uint32_t>(blocks[i].size()));
        if (layoutB)
            U32(336, static_cast<uint32_t>(records.size()));
        Bytes(recordsAt, records);
    }
    return *this;
}

AnswerRule& AnswerRule::OldList(const std::vector<std::string>& records, int16_t stride) {
    std::string bytes;
    for (const auto& r : records)
        bytes += Field(r, static_cast<size_t>(stride));
    Block(static_cast<uint32_t>(324 + bytes.size()));
    I16(34, static_cast<int16_t>(records.size())).I16(38, stride).I16(40, 0);
    return Bytes(324, bytes);
}

// The fields are written last and can therefore override header words. The length at 12 stays as
// passed in, even if a field makes the block grow.
std::string RequestBlock(uint16_t op, uint32_t length, const std::vector<FieldBytes>& fields, uint32_t link) {
    std::string b(length, '\0');
    b[0] = b[4] = 1;
    Put(&b, 2, Le16(31));
    Put(&b, 6, Le16(31));
    Put(&b, 8, Le32(0x99999999));
    Put(&b, 12, Le32(length));
    Put(&b, 16, Le32(link));
    Put(&b, 32, Le16(op));
    for (const auto& f : fields)
        Put(&b, f.at, f.bytes);
    return b;
}

} // namespace lumvw::testing

// ---- Resource-family records and blocks ------------------------------------------------------------
namespace lumvw::testing {

// Numbers take four bytes and texts are padded to a multiple of four, so each part starts on a
// 4-byte boundary within the record.
std::string ResourceRecord(const std::vector<uint32_t>& numbers, const std::vector<std::string>& texts) {
    std::string r;
    for (uint32_t n : numbers)
        r += Le32(n);
    for (const auto& t : texts)
        r += PrefixedText(t);
    return r;
}

// The word at 336 is the record's size: a 12-byte record gives a block of 352 bytes with 12 there.
std::string OneRecordBlock(uint16_t op, uint16_t word320, const std::string& record) {
    return RequestBlock(op, static_cast<uint32_t>(340 + record.size()),
                        {{320, Le16(word320)},
                         {324, Le32(1)},
                         {328, Le32(1)},
                         {332, Le32(1)},
                         {336, Le32(static_cast<uint32_t>(record.size()))},
                         {340, record}});
}

} // namespace lumvw::testing
