/*
 * Builds two kinds of bytes for the mart tests: the answers a test peer plays back, and the
 * request blocks a test compares with what the client sent. The setters write into one shared rule
 * and return the object, so the order of chained calls decides where a value lands: Status or List
 * opens a block, and Results then fills it. The entry functions make the byte strings that List
 * joins into a block.
 */
#include "mart_answers.h"

namespace lumvw_mart::testing {
namespace {

constexpr uint32_t kFuncMart = 0x99991111;
constexpr size_t kStatusAt = 36;
constexpr size_t kListEntriesAt = 52;

} // namespace

MartAnswer::MartAnswer(std::string name, uint16_t op, uint16_t sub) : rule_(std::move(name), op, kFuncMart) {
    rule_.Sub(sub);
}

MartAnswer& MartAnswer::Status(int16_t status, size_t messageAt, std::string_view id, std::string_view text) {
    const bool message = !id.empty() || !text.empty();
    // With an id or a text the length covers the message as well: Status(8, 40, "LUM13009E", "not
    // logged on") gives 40 + 14 + 13 = 67.
    rule_.Block(static_cast<uint32_t>(message ? messageAt + 14 + text.size() : messageAt)).I16(kStatusAt, status);
    if (message) {
        rule_.Bytes(messageAt + 4, lumvw::testing::Field(id, 10));
        rule_.Bytes(messageAt + 14, text);
    }
    return *this;
}

MartAnswer& MartAnswer::Result(uint32_t result1, uint32_t result2) {
    return Status(0, 48).Results(result1, result2);
}

MartAnswer& MartAnswer::Results(uint32_t result1, uint32_t result2) {
    rule_.U32(40, result1).U32(44, result2);
    return *this;
}

MartAnswer& MartAnswer::HeaderWord(uint16_t value) {
    rule_.U16(20, value);
    return *this;
}

MartAnswer& MartAnswer::List(const std::vector<std::vector<std::string>>& blocks, const std::vector<int32_t>& counts) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::string entries;
        for (const auto& e : blocks[i])
            entries += e;
        // A short `counts` overrides only the leading blocks; the others state their real number
        // of entries.
        const int32_t count = i < counts.size() ? counts[i] : static_cast<int32_t>(blocks[i].size());
        rule_.Block(static_cast<uint32_t>(kListEntriesAt + entries.size())).I16(kStatusAt, 0);
        rule_.U32(44, static_cast<uint32_t>(count)).U32(48, 0).Bytes(kListEntriesAt, entries);
    }
    return *this;
}

MartAnswer& MartAnswer::Then() {
    rule_.Then();
    return *this;
}
MartAnswer& MartAnswer::Close(std::string_view when) {
    rule_.Close(when);
    return *this;
}

std::string NameEntry(std::string_view name) {
    return lumvw::testing::PrefixedText(name);
}
std::string ValueNameEntry(uint32_t value, std::string_view name) {
    return Le32(value) + NameEntry(name);
}
std::string TwoValuesNameEntry(uint32_t value1, uint32_t value2, std::string_view name) {
    return Le32(value1) + Le32(value2) + NameEntry(name);
}

std::string ShortText(std::string_view text) {
    return lumvw::testing::PrefixedText(text);
}

std::string LongText(std::string_view text) {
    std::string out = Le32(static_cast<uint32_t>(text.size()));
    out += text;
    // Pads with NULs to a multiple of four while the length word keeps the real size: five
    // characters give 4 + 8 = 12 bytes, an empty text just 4.
    out.resize(4 + (text.size() + 3) / 4 * 4, '\0');
    return out;
}

std::string RequestBlock(uint16_t op, uint16_t sub, size_t fixedEnd, const std::vector<Word>& words,
                         const std::string& elements) {
    std::vector<lumvw::testing::FieldBytes> fields{{34, Le16(sub)}};
    for (const auto& w : words)
        fields.push_back({w.at, Le32(w.value)});
    std::string block = lumvw::testing::RequestBlock(op, static_cast<uint32_t>(fixedEnd + elements.size()), fields);
    block.replace(8, 4, Le32(kFuncMart));
    // The block was already sized for the elements, so this overwrites its tail and leaves the
    // length as it is.
    block.replace(fixedEnd, elements.size(), elements);
    return block;
}

} // namespace lumvw_mart::testing
