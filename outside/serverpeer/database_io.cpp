/*
 * Answers database requests from the fixture's tables, as chains of finished blocks. Answer reads
 * the function code, picks a table through Find and builds the reply with DbapAnswerBlock, or with
 * DbapBatch when rows are read. An open stores a Cursor under a number; reads advance it and a
 * close erases it, so both need an earlier open. The cursor map and the number counter are shared
 * between calls and guarded by mutex_, while the tables are only read. EncodeDbValue stands apart
 * from this path and turns a value's text into column bytes.
 */
#include "database_io.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "byte_order.h"
#include "wire_format.h"

namespace serverpeer {

namespace {

constexpr size_t kFunctionAt = 32;
constexpr size_t kStatusAt = 36;
constexpr size_t kIdAt = 40;
constexpr size_t kIdWidth = 12;
constexpr size_t kTextAt = 52;
constexpr size_t kTextWidth = 256;
// Answers carry their results from here; read and close requests carry the cursor number at the
// same offset.
constexpr size_t kResultsAt = 312;
constexpr size_t kRecordsAt = 324;
constexpr size_t kEntriesAt = 328;
constexpr size_t kNameWidth = 40;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kStatusNotFound = 4;
constexpr uint32_t kStatusError = 16;

// Overwrites bytes without changing the block's size: what would run past the end is dropped, and
// an offset beyond the end writes nothing.
void Place(std::string* b, size_t off, std::string_view bytes) {
    if (off < b->size())
        b->replace(off, std::min(bytes.size(), b->size() - off), bytes.substr(0, b->size() - off));
}

// Only ever shortens. The length field is rewritten with the new size, so the header still agrees
// with the bytes that are left.
void CutTo(std::string* block, uint32_t length) {
    if (length < block->size()) {
        block->resize(length);
        PutLe32(block, kOffLength, length);
    }
}

uint32_t RecordLength(const DbTable& t) {
    uint32_t sum = 0;
    for (const auto& c : t.columns)
        sum += static_cast<uint32_t>(c.length);
    return sum;
}

// The command text at `at` (u32 length, bytes); false when it runs past the block.
bool CommandAt(const std::string& request, size_t at, std::string* text) {
    uint32_t length = 0;
    // The length must be read successfully first; only then is the subtraction evaluated, and
    // comparing this way avoids an overflow in at + 4 + length.
    if (!GetLe32(request, at, &length) || request.size() - at - 4 < length)
        return false;
    *text = request.substr(at + 4, length);
    return true;
}

// The digits of a decimal text aligned on `scale` fraction digits, most significant first, and its sign.
bool DecimalDigits(std::string_view text, int scale, std::string* digits, bool* minus, std::string* error) {
    *minus = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        *minus = text[0] == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto allDigits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // At least one digit is needed before the point, so ".5" is refused while "5." passes with an
    // empty fraction.
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction)) {
        *error = "not a decimal number";
        return false;
    }
    // Surplus fraction digits are an error rather than rounded away, even when they are zeros.
    if (fraction.size() > static_cast<size_t>(std::max(scale, 0))) {
        *error = "more fraction digits than the column's scale";
        return false;
    }
    *digits = std::string(whole) + std::string(fraction);
    // Zeros fill the fraction up to the scale, which makes the point implicit: "-12.5" at scale 2
    // becomes "1250" with minus set.
    digits->append(static_cast<size_t>(std::max(scale, 0)) - fraction.size(), '0');
    return true;
}

// Succeeds only when the whole text is one number that fits T; an empty text, a leading plus or
// trailing characters fail.
template <class T> bool Integer(std::string_view text, T* value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A value filled up to its column's length: fixed texts with the blanks a database pads CHAR columns
// with (full-width blanks for the double-byte type, a single blank where one byte is left over).
void PadToColumn(const DbColumn& column, std::string* value) {
    const size_t length = static_cast<size_t>(std::max(column.length, 0));
    // Whole double-byte blanks go in first. For a 2-byte value in a column of 5, one pair brings
    // it to 4 and the resize below adds a single blank.
    if (column.type == 91) {
        while (value->size() + 2 <= length)
            *value += "\x81\x40";
    }
    // The resize also cuts a value longer than its column, so the result has exactly the column's
    // length. An empty value, as used for null, becomes all blanks or all zero bytes.
    value->resize(length, column.type == 81 || column.type == 91 ? ' ' : '\0');
}

} // namespace

// Each case leaves the encoded value in *bytes and falls through to one common length check at the
// end. On false, *error holds the reason and *bytes may be empty or partly built, so it must not
// be used.
bool EncodeDbValue(const DbColumn& c, std::string_view text, std::string* bytes, std::string* error) {
    const size_t length = static_cast<size_t>(std::max(c.length, 0));
    bytes->clear();
    switch (c.type) {
    case 21:
    case 22: {
        int32_t v = 0;
        // Both widths are parsed as 32 bits; type 21 then needs its own range test, or 40000 would
        // silently lose its upper bytes.
        if (!Integer(text, &v) || (c.type == 21 && (v < INT16_MIN || v > INT16_MAX))) {
            *error = "not an integer of the column's width";
            return false;
        }
        bytes->resize(c.type == 21 ? 2 : 4);
        // Lowest byte first, whatever the host's order: 258 in type 21 gives 02 01.
        for (size_t i = 0; i < bytes->size(); ++i)
            (*bytes)[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
        break;
    }
    case 31:
    case 40: {
        std::string digits;
        bool minus = false;
        if (!DecimalDigits(text, c.scale, &digits, &minus, error))
            return false;
        // A packed column gives up one half-byte to the sign, so 3 bytes hold 5 digits; a zoned
        // column holds one digit a byte.
        const size_t positions = c.type == 31 ? length : (length == 0 ? 0 : 2 * length - 1);
        // Leading zeros must not count against the column's capacity. For a text of zeros
        // find_first_not_of returns npos, and the minimum then keeps one zero.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        // A column of length 0 has no positions and always fails here, so the code below can rely
        // on a last byte being there.
        if (digits.size() > positions) {
            *error = "more digits than the column holds";
            return false;
        }
        digits.insert(0, positions - digits.size(), '0');
        if (c.type == 31) {
            *bytes = digits;
            // The sign goes into the upper half of the last byte: -12.5 at scale 1 in 4 bytes is
            // "0125", whose last byte becomes 0x55, or 0x45 when positive.
            bytes->back() = static_cast<char>((minus ? 0x50 : 0x40) | (digits.back() - '0'));
        } else {
            // The sign is appended as a raw value, not an ASCII digit, which makes the number of
            // half-bytes even. With scale 1 and length 2, -12.5 becomes "125" plus D, packed as 12
            // 5D.
            digits += static_cast<char>(minus ? 0xD : 0xC);
            for (size_t i = 0; i < length; ++i) {
                const int high = digits[2 * i] & 0x0F;
                const int low = (2 * i + 1 == positions) ? digits[2 * i + 1] : (digits[2 * i + 1] & 0x0F);
                bytes->push_back(static_cast<char>(high << 4 | low));
            }
        }
        break;
    }
    case 51:
    case 52: {
        // strtod needs a terminating NUL, which a string_view does not promise, hence the copy.
        const std::string copy(text);
        char* end = nullptr;
        const double v = std::strtod(copy.c_str(), &end);
        // Anything left after the number is refused, and so is an empty text, for which strtod
        // would return 0.
        if (copy.empty() || *end != '\0') {
            *error = "not a floating number";
            return false;
        }
        if (c.type == 51) {
            const float f = static_cast<float>(v);
            // The bytes are copied in the host's own order, unlike the integers above, which are
            // laid out explicitly.
            bytes->assign(reinterpret_cast<const char*>(&f), sizeof f);
        } else {
            bytes->assign(reinterpret_cast<const char*>(&v), sizeof v);
        }
        break;
    }
    case 81:
    case 91:
    case 82:
    case 92: {
        std::string chars;
        if (!ParseValue(text, &chars)) {
            *error = "not a text value";
            return false;
        }
        if (c.type == 82 || c.type == 92) {
            const uint16_t count = static_cast<uint16_t>(chars.size());
            // The count covers the text only, not itself: "AB" becomes 02 00 41 42. Its two bytes
            // do count towards the column's length in the check at the end.
            chars.insert(0, std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)});
        }
        *bytes = std::move(chars);
        break;
    }
    default:
        if (!ParseValue("hex:" + std::string(text), bytes)) {
            *error = "row values are hex bytes or null";
            return false;
        }
        break;
    }
    // Only values that are too long fail. A shorter one passes, since DbapBatch pads each value
    // when it builds the record.
    if (bytes->size() > length) {
        *error = "a row value is longer than its column";
        return false;
    }
    return true;
}

std::string DbapAnswerBlock(uint32_t length, uint32_t status, const std::string& id, const std::string& text,
                            uint16_t charset) {
    // The block is never smaller than its header, and it starts zeroed, so fields not set here
    // read as 0 or as empty text.
    std::string b(std::max<size_t>(length, kBlockHeaderSize), '\0');
    b[kOffOrder] = static_cast<char>(kLittleEndianFlag);
    b[kOffOrder2] = static_cast<char>(kLittleEndianFlag);
    PutLe16(&b, kOffCharset, charset);
    PutLe16(&b, kOffCharset2, charset);
    PutLe32(&b, kOffFuncId, kFuncDatabaseIo);
    // Takes the real size, which can be larger than the length asked for.
    PutLe32(&b, kOffLength, static_cast<uint32_t>(b.size()));
    PutLe32(&b, kStatusAt, status);
    // One byte of the field is held back so that the id, and likewise the text below, still ends
    // in a NUL after being cut.
    Place(&b, kIdAt, std::string_view(id).substr(0, kIdWidth - 1));
    Place(&b, kTextAt, std::string_view(text).substr(0, kTextWidth - 1));
    return b;
}

// The caller must keep first + count within the table's rows, as they are indexed unchecked. There
// is at least one block in the result, and the end flag, unlike the record count, is written into
// the first block only.
std::vector<std::string> DbapBatch(const DbTable& t, size_t first, size_t count, bool endFlag, uint16_t charset) {
    const size_t columns = t.columns.size();
    // One bit a column, rounded up to bytes: 9 columns need 2.
    const size_t bitmap = (columns + 7) / 8;
    const size_t recordSize = bitmap + RecordLength(t);
    // With no block size set, the whole batch goes into one block; the minimum of 1 keeps the loop
    // step from being zero when the batch is empty.
    const size_t perBlock = t.block_records != 0 ? t.block_records : std::max<size_t>(count, 1);
    std::vector<std::string> blocks;
    // The second condition makes an empty batch still produce one block with 0 records. With 5
    // records and 2 to a block, the blocks hold 2, 2 and 1.
    for (size_t start = 0; start < count || blocks.empty(); start += perBlock) {
        const size_t n = std::min(perBlock, count - start);
        std::string b = DbapAnswerBlock(static_cast<uint32_t>(kRecordsAt + n * recordSize), 0, {}, {}, charset);
        PutLe32(&b, kResultsAt, 0);
        PutLe32(&b, kResultsAt + 4, static_cast<uint32_t>(n));
        size_t at = kRecordsAt;
        for (size_t r = first + start; r < first + start + n; ++r) {
            const auto& row = t.rows[r];
            std::string bits(bitmap, '\0');
            std::string data;
            for (size_t c = 0; c < columns; ++c) {
                std::string value = row[c].value_or(std::string());
                // A set bit means null, counted from the top: column 0 is 0x80 of byte 0, column 9
                // is 0x40 of byte 1. The value still takes its full width, so records keep one
                // size.
                if (!row[c])
                    bits[c / 8] = static_cast<char>(bits[c / 8] | (0x80 >> (c % 8)));
                PadToColumn(t.columns[c], &value);
                data += value;
            }
            Place(&b, at, bits + data);
            at += recordSize;
        }
        blocks.push_back(std::move(b));
    }
    PutLe32(&blocks[0], kResultsAt + 8, endFlag ? 1 : 0);
    // Makes the first block announce one record more than it carries.
    if (count > 0 && t.count_past_block)
        PutLe32(&blocks[0], kResultsAt + 4, Le32Or0(blocks[0], kResultsAt + 4) + 1);
    if (count > 0 && t.record_past_block) {
        std::string& last = blocks.back();
        // Drops half a record, rounded up, from the end of the last block: 11 bytes of a 21-byte
        // record. The record count is left as it was.
        CutTo(&last, static_cast<uint32_t>(last.size() - (recordSize + 1) / 2));
    }
    // Links are set once the number of blocks is known; each block but the last says that another
    // follows.
    for (size_t i = 0; i < blocks.size(); ++i)
        PutLe32(&blocks[i], kOffLink, i + 1 < blocks.size() ? kLinkFollows : 0);
    return blocks;
}

// The first table that passes wins, so the fixture's order matters. An empty field in a table
// matches anything, a null argument skips its test, and the select text need only occur somewhere
// in the command. *index is set only on success.
const DbTable* DatabaseIo::Find(const std::string& database, const std::string* table, const std::string* command,
                                size_t* index) const {
    for (size_t i = 0; i < tables_.size(); ++i) {
        const DbTable& t = tables_[i];
        if (!t.database.empty() && t.database != database)
            continue;
        if (table != nullptr && !t.table.empty() && t.table != *table)
            continue;
        if (command != nullptr && !t.select.empty() && command->find(t.select) == std::string::npos)
            continue;
        *index = i;
        return &t;
    }
    return nullptr;
}

std::vector<std::string> DatabaseIo::Answer(const std::string& request, uint16_t cs, std::string* what,
                                            std::vector<std::string>* violations, uint64_t attentions, DbHold* hold) {
    const uint32_t function = Le32Or0(request, kFunctionAt);
    *what = "database-I/O function " + std::to_string(function);
    // Ends a request with a single block and adds the reason to the log text; the message id is
    // sent only when there is a text.
    const auto error = [&](uint32_t status, const std::string& text) {
        *what += ": " + text;
        return std::vector<std::string>{DbapAnswerBlock(kResultsAt, status, text.empty() ? "" : "PEER0016E", text, cs)};
    };
    // For requests whose own fields do not hold together: it records a violation as well as
    // answering with an error. An unknown table or cursor goes through error alone.
    const auto broken = [&](const std::string& text) {
        violations->push_back("database-I/O function " + std::to_string(function) + ": " + text);
        return error(kStatusError, text);
    };
    // Applies the table's fixture truncation for this function code, if there is one, to the first
    // block only.
    const auto cut = [&](const DbTable& t, std::vector<std::string> blocks) {
        *what += " table " + t.name;
        const auto f = t.truncate.find(function);
        if (f != t.truncate.end())
            CutTo(&blocks[0], f->second);
        return blocks;
    };

    size_t index = 0;
    switch (function) {
    case 1:
    case 9:
        return {DbapAnswerBlock(kResultsAt, 0, {}, {}, cs)};
    case 2: {
        const DbTable* t = Find(CStringAt(request, 316, kNameWidth), nullptr, nullptr, &index);
        if (t == nullptr)
            return error(kStatusNotFound, {});
        std::string b = DbapAnswerBlock(316, 0, {}, {}, cs);
        PutLe32(&b, kResultsAt, t->state);
        return cut(*t, {b});
    }
    case 3: {
        const std::string table = CStringAt(request, 352, kNameWidth);
        const DbTable* t = Find(CStringAt(request, 312, kNameWidth), &table, nullptr, &index);
        if (t == nullptr)
            return error(kStatusNotFound, {});
        return cut(*t, {DbapAnswerBlock(kResultsAt, 0, {}, {}, cs)});
    }
    case 4:
    case 5:
    case 10:
    case 6:
    case 11: {
        const bool open = function == 6 || function == 11;
        // The column header's position depends on the function; function 4 has none, and its value
        // here goes unused.
        const size_t headerAt = function == 5 ? 352 : function == 10 ? 376 : function == 6 ? 368 : 392;
        uint16_t n = 0;
        // The count is signed on the wire. A negative one must be refused, because it enters the
        // command's offset below.
        if (function != 4 && (!GetLe16(request, headerAt, &n) || static_cast<int16_t>(n) < 0))
            return broken("no column header");
        // An open has its entries between header and command: function 6 with 3 columns finds the
        // command at 368 + 16 + 48 = 432. A description request has only the header before it.
        const size_t commandAt = function == 4 ? 352
                                 : open        ? headerAt + kEntrySize + kEntrySize * n
                                               : headerAt + kEntrySize;
        std::string command;
        if (!CommandAt(request, commandAt, &command))
            return broken("the command runs past the block");
        const DbTable* t = Find(CStringAt(request, open ? 324 : 312, kNameWidth), nullptr, &command, &index);
        if (t == nullptr)
            return error(kStatusError, "no such table");
        const uint32_t columns = static_cast<uint32_t>(t->columns.size());
        if (function == 4) {
            std::string b = DbapAnswerBlock(316, 0, {}, {}, cs);
            PutLe32(&b, kResultsAt, columns);
            return cut(*t, {b});
        }
        if (!open) {
            std::string b = DbapAnswerBlock(static_cast<uint32_t>(kEntriesAt + kEntrySize * columns), 0, {}, {}, cs);
            PutLe16(&b, kResultsAt, static_cast<uint16_t>(columns));
            PutLe16(&b, kResultsAt + 2, 16);
            PutLe16(&b, kResultsAt + 4, 16);
            PutLe32(&b, kResultsAt + 8, columns);
            PutLe32(&b, kResultsAt + 12, RecordLength(*t));
            for (uint32_t i = 0; i < columns; ++i) {
                // Entries are fixed 16-byte slots; the first two bytes keep the 0 from the zeroed
                // block.
                const size_t at = kEntriesAt + kEntrySize * i;
                const DbColumn& c = t->columns[i];
                PutLe16(&b, at + 2, static_cast<uint16_t>(c.type));
                PutLe32(&b, at + 4, static_cast<uint32_t>(c.length));
                PutLe16(&b, at + 8, static_cast<uint16_t>(c.precision));
                PutLe16(&b, at + 10, static_cast<uint16_t>(c.scale));
                PutLe32(&b, at + 12, kDbSlotMarker);
            }
            return cut(*t, {b});
        }
        uint32_t number = 0;
        {
            // Taking a number and storing its cursor form one step, so two opens at once cannot
            // draw the same counter value.
            std::lock_guard<std::mutex> lock(mutex_);
            // A number fixed by the fixture is used at each open of that table. Opening it again
            // overwrites the stored cursor, and reading restarts at the first row.
            number = t->cursor != 0 ? t->cursor : nextCursor_++;
            cursors_[number] = Cursor{index, 0, 0, attentions};
        }
        std::string b = DbapAnswerBlock(320, 0, {}, {}, cs);
        PutLe32(&b, kResultsAt, number);
        // The fixture may announce a record count that differs from its rows; reads go by the real
        // rows regardless.
        PutLe32(&b, kResultsAt + 4,
                static_cast<uint32_t>(t->record_count.value_or(static_cast<int32_t>(t->rows.size()))));
        return cut(*t, {b});
    }
    case 7:
    case 8: {
        const uint32_t number = Le32Or0(request, kResultsAt);
        Cursor cursor;
        {
            // Held until the batch is built, so that simultaneous reads on one cursor get
            // successive batches and not the same rows.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto c = cursors_.find(number);
            if (c == cursors_.end())
                return error(kStatusError, "no such cursor");
            if (function == 8) {
                // Refers into tables_, not into the map, and therefore stays valid after the
                // erase.
                const DbTable& t = tables_[c->second.table];
                cursors_.erase(c);
                return cut(t, {DbapAnswerBlock(kResultsAt, 0, {}, {}, cs)});
            }
            // A copy of the state before this read: its next is the batch's first row, and its
            // batches being 0 marks the first read.
            cursor = c->second;
            const DbTable& t = tables_[cursor.table];
            const size_t remaining = t.rows.size() - cursor.next;
            // A batch size of 0 sends all remaining rows at once. After the last row the count is
            // 0, and further reads get an empty batch.
            size_t count = t.batch != 0 ? std::min<size_t>(t.batch, remaining) : remaining;
            if (t.empty_first_batch && cursor.batches == 0)
                count = 0;
            c->second.next += count;
            ++c->second.batches;
            // With 5 rows in batches of 2, the third read reaches the end and carries the flag. A
            // deliberately empty first batch never does, even for a table without rows, so the
            // client has to read again.
            const bool last =
                !t.no_end && c->second.next == t.rows.size() && !(t.empty_first_batch && cursor.batches == 0);
            *what += " batch " + std::to_string(c->second.batches) + " records " + std::to_string(count);
            // Batches count from 1 here, as the counter has already been raised. The answer is
            // built at once and only marked; waiting is left to the caller, who gets the attention
            // count from the open to compare against.
            if (hold != nullptr && t.hold_batch != 0 && c->second.batches == t.hold_batch)
                *hold = DbHold{true, cursor.attentions, t.hold_timeout_ms, t.name};
            return cut(t, DbapBatch(t, cursor.next, count, last, cs));
        }
    }
    default:
        return error(kStatusError, "unknown function");
    }
}

} // namespace serverpeer
