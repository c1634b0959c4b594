/*
 * Builds the byte strings and rule texts that the database-I/O tests compare and serve. A request
 * is a zeroed block patched at fixed offsets, an answer is rule text for the peer, and a table is
 * section text that grows by a line with each chained call. After a client call, the log readers
 * narrow the peer's block records to this service, so a test can set what was sent against what it
 * expected.
 */
#include "dbap_test_support.h"

#include <cstdio>

namespace lumvw_dbap::testing {

namespace {

// As many bytes are removed as inserted, so the block keeps its length while the field ends inside
// it. A field running past the end would lengthen the block, and a start beyond the end throws
// std::out_of_range.
void Put(std::string* b, size_t at, const std::string& bytes) {
    b->replace(at, bytes.size(), bytes);
}

std::string Hex(const std::string& bytes) {
    std::string out = "hex:";
    char h[3];
    // Unsigned, so that 0xC1 prints as "c1"; a sign-extended char would give ffffffc1, which the
    // three-byte buffer cuts to "ff".
    for (unsigned char c : bytes) {
        std::snprintf(h, sizeof h, "%02x", c);
        out += h;
    }
    return out;
}

} // namespace

std::string DbapRequest(uint32_t function, uint32_t length, const std::vector<FieldBytes>& fields) {
    // The length must be at least 36, since the function code fills bytes 32 to 35.
    std::string b(length, '\0');
    b[0] = b[4] = 1;
    Put(&b, 2, Le16(31));
    Put(&b, 6, Le16(31));
    Put(&b, 8, Le32(kFuncDbap));
    Put(&b, 12, Le32(length));
    Put(&b, 32, Le32(function));
    // Applied last, so a field may also overwrite a header word.
    for (const auto& f : fields)
        Put(&b, f.at, f.bytes);
    return b;
}

std::string Name(const std::string& name) {
    return lumvw::testing::Field(name, 40);
}

AnswerRule DbapRule(const std::string& name, uint32_t function, uint32_t length, uint32_t status, const std::string& id,
                    const std::string& text) {
    AnswerRule rule(name, static_cast<uint16_t>(function), kFuncDbap);
    rule.Sub(0).Block(length);
    if (length >= 40) // a shorter block is an answer without room for its rcode
        rule.U32(36, status);
    if (!id.empty())
        rule.Bytes(40, id);
    if (!text.empty())
        rule.Bytes(52, text);
    return rule;
}

// The line is added to a copy of the text; the rule stays unchanged and can be reused with other
// bytes.
std::string Containing(const AnswerRule& rule, const std::string& bytes) {
    return rule.str() + "contains = " + Hex(bytes) + "\n";
}

Table::Table(const std::string& name, const std::string& database) {
    text_ = "[dbtable " + name + "]\ndatabase = " + database + "\n";
}

Table& Table::Set(const std::string& key, const std::string& value) {
    text_ += key + " = " + value + "\n";
    return *this;
}

Table& Table::Column(int16_t type, int32_t length, int16_t precision, int16_t scale) {
    return Set("column", std::to_string(type) + ", " + std::to_string(length) + ", " + std::to_string(precision) +
                             ", " + std::to_string(scale));
}

// A row of "00000001" and std::nullopt becomes "row = 00000001, null".
Table& Table::Row(const std::vector<std::optional<std::string>>& values) {
    std::string line;
    for (const auto& v : values)
        line += (line.empty() ? "" : ", ") + v.value_or("null");
    return Set("row", line);
}

Columns::Columns(int16_t n, const std::vector<int32_t>& lengths)
    : bytes_(YSSRV_HEADER_SIZE + YSSRV_ENTRY_SIZE * static_cast<size_t>(n < 0 ? 0 : n), 0) {
    yssrv_InitHeader(get(), n);
    // Lengths 4, 10 and 2 give the offsets 8, 12 and 22.
    uint32_t offset = YSSRV_DATAAREA_HEAD_SIZE;
    for (size_t i = 0; i < lengths.size() && i < static_cast<size_t>(n); ++i) {
        yssrv_SetValueSlot(get(), static_cast<int>(i), offset);
        offset += static_cast<uint32_t>(lengths[i]);
    }
}

std::vector<int16_t> Columns::Indicators() const {
    std::vector<int16_t> out;
    auto* values = reinterpret_cast<const yssrv_values*>(bytes_.data());
    // The count is read back from the header in the buffer, not remembered from the constructor.
    for (int i = 0; i < yssrv_GetColumnCount(values); ++i)
        out.push_back(yssrv_GetIndicator(values, i));
    return out;
}

std::vector<std::string> DbapTest::DbapBlocks() const {
    std::vector<std::string> out;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == kFuncDbap)
            out.push_back(r.bytes);
    return out;
}

// Uses the same filter and order as DbapBlocks, so equal indexes mean the same request.
std::vector<uint32_t> DbapTest::Functions() const {
    std::vector<uint32_t> out;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == kFuncDbap)
            out.push_back(r.op);
    return out;
}

} // namespace lumvw_dbap::testing
