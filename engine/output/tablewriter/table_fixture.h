// Test support: a result table as the table writer receives it (the column descriptions image and
// records of values one after the other), and a run of the writer over it into a file or memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clients/lumvw_dbap.h"
#include "global_memory.h"
#include "lumcsysc.h"
#include "lumh.h"

namespace lumh::testing {

// Builds the input a caller would hand to the table writer and drives one complete run over it.
// Column specs go into a TableImage, which lays out the column descriptions and encodes rows of
// cells as contiguous records. WriteTable opens, writes and closes, collecting the return codes
// and, in memory mode, the bytes in an Outcome. The image is shared state: Record also sets its
// null indicators, so a record has to be written before the next one is built.
struct ColumnSpec {
    int16_t type;
    int32_t length;
    int16_t precision = 0;
    int16_t scale = 0;
};

inline ColumnSpec SmallIntColumn() { return {21, 2, 5, 0}; }
inline ColumnSpec IntColumn() { return {22, 4, 10, 0}; }
inline ColumnSpec DoubleColumn() { return {52, 8, 15, 0}; }
inline ColumnSpec FloatColumn() { return {51, 4, 7, 0}; }
inline ColumnSpec CharColumn(int32_t length) { return {81, length, static_cast<int16_t>(length), 0}; }
// The two extra bytes hold the character count in front of the text; the precision stays the
// number of characters.
inline ColumnSpec VarCharColumn(int32_t length) { return {82, length + 2, static_cast<int16_t>(length), 0}; }
// A packed decimal of `precision` digits.
inline ColumnSpec PackedColumn(int16_t precision, int16_t scale) {
    // One nibble per digit and one for the sign: precision 7 fills 4 bytes, while precision 4
    // needs 3 and leaves a leading zero nibble.
    return {40, precision / 2 + 1, precision, scale};
}

// One value: null, an integer, a double, a text, or a decimal given by its digits (unscaled).
struct Cell {
    enum Kind { kNull, kInt, kDouble, kText } kind = kNull;
    int64_t i = 0;
    double d = 0;
    std::string s;
};
inline Cell Null() { return {}; }
inline Cell I(int64_t v) { return {Cell::kInt, v, 0, {}}; }
inline Cell D(double v) { return {Cell::kDouble, 0, v, {}}; }
inline Cell T(std::string v) { return {Cell::kText, 0, 0, std::move(v)}; }

using Row = std::vector<Cell>;

class TableImage {
public:
    explicit TableImage(std::vector<ColumnSpec> columns)
        : columns_(std::move(columns)), image_(YSSRV_HEADER_SIZE + YSSRV_ENTRY_SIZE * columns_.size(), 0) {
        // The image has to be initialised before its entries are filled in, since the entries and
        // value slots are reached through it.
        yssrv_InitHeader(values(), static_cast<int16_t>(columns_.size()));
        uint32_t offset = YSSRV_DATAAREA_HEAD_SIZE;
        for (size_t k = 0; k < columns_.size(); ++k) {
            unsigned char* e = yssrv_Entry(values(), static_cast<int>(k));
            // An entry holds the null indicator at byte 0, the type at 2, the length at 4, the
            // precision at 8 and the scale at 10.
            yssrv_PutI16(e + 2, columns_[k].type);
            yssrv_PutU32(e + 4, static_cast<uint32_t>(columns_[k].length));
            yssrv_PutI16(e + 8, columns_[k].precision);
            yssrv_PutI16(e + 10, columns_[k].scale);
            yssrv_SetValueSlot(values(), static_cast<int>(k), offset);
            offset += static_cast<uint32_t>(columns_[k].length);
        }
    }
    yssrv_values* values() { return reinterpret_cast<yssrv_values*>(image_.data()); }
    size_t size() const { return columns_.size(); }

    // The record of `row`; the null indicators of the image are set for it.
    std::string Record(const Row& row) {
        std::string record;
        for (size_t k = 0; k < columns_.size(); ++k) {
            // A row shorter than the table is completed with nulls.
            const Cell& cell = k < row.size() ? row[k] : Cell{};
            yssrv_PutI16(yssrv_Entry(values(), static_cast<int>(k)), cell.kind == Cell::kNull ? -1 : 0);
            record += Encode(columns_[k], cell);
        }
        return record;
    }

private:
    static std::string Encode(const ColumnSpec& c, const Cell& cell) {
        // A null still takes the column's full length in zero bytes, so the values after it keep
        // their offsets.
        std::string v(static_cast<size_t>(c.length), '\0');
        if (cell.kind == Cell::kNull) {
            return v;
        }
        switch (c.type) {
        case 21:
        case 22:
            for (int32_t b = 0; b < c.length; ++b) {
                // Low byte first, with negative numbers in two's complement: -5 in a two-byte
                // column becomes FB FF.
                v[b] = static_cast<char>((static_cast<uint64_t>(cell.i) >> (8 * b)) & 0xFF);
            }
            break;
        case 51: {
            const float f = static_cast<float>(cell.kind == Cell::kInt ? static_cast<double>(cell.i) : cell.d);
            std::memcpy(v.data(), &f, 4);
            break;
        }
        case 52: {
            const double d = cell.kind == Cell::kInt ? static_cast<double>(cell.i) : cell.d;
            std::memcpy(v.data(), &d, 8);
            break;
        }
        case 40: { // packed: two digits a byte, the sign nibble last
            const bool minus = cell.i < 0;
            uint64_t magnitude = minus ? static_cast<uint64_t>(-cell.i) : static_cast<uint64_t>(cell.i);
            std::string nibbles(static_cast<size_t>(2 * c.length), 0);
            nibbles.back() = minus ? 0xD : 0xC;
            // Fills the digits from the right, starting just before the sign nibble; unused places
            // on the left become 0. For -12345 at precision 7 the bytes are 00 12 34 5D. Digits
            // that do not fit are dropped at the high end.
            for (size_t n = nibbles.size() - 1; n-- > 0;) {
                nibbles[n] = static_cast<char>(magnitude % 10);
                magnitude /= 10;
            }
            for (int32_t b = 0; b < c.length; ++b) {
                v[b] = static_cast<char>((nibbles[2 * b] << 4) | nibbles[2 * b + 1]);
            }
            break;
        }
        case 82:
        case 92: {
            // Text longer than the column is cut, and the stored count is that of the bytes really
            // copied.
            const size_t n = std::min(cell.s.size(), static_cast<size_t>(c.length - 2));
            v[0] = static_cast<char>(n & 0xFF);
            v[1] = static_cast<char>(n >> 8);
            std::memcpy(v.data() + 2, cell.s.data(), n);
            break;
        }
        default: // fixed character: blank-padded
            v.assign(static_cast<size_t>(c.length), ' ');
            std::memcpy(v.data(), cell.s.data(), std::min(cell.s.size(), v.size()));
            break;
        }
        return v;
    }

    // Declared before image_ because members are initialised in this order and the image's size is
    // computed from columns_.size().
    std::vector<ColumnSpec> columns_;
    std::vector<unsigned char> image_;
};

// A {u16 length, characters} record.
inline std::string NameRecord(const std::string& text) {
    // The count has 16 bits, so the text must be shorter than 65536 bytes.
    std::string r(2, '\0');
    r[0] = static_cast<char>(text.size() & 0xFF);
    r[1] = static_cast<char>((text.size() >> 8) & 0xFF);
    return r + text;
}

// The bytes of a global block up to its size (the NUL the writer adds included), and frees it.
inline std::string TakeBlock(HGLOBAL block) {
    if (block == nullptr) {
        return {};
    }
    // The size comes from the block itself, so a block that was not fitted to its content would
    // show up as extra bytes in a comparison.
    const size_t size = GlobalSize(block);
    const char* p = static_cast<const char*>(GlobalLock(block));
    std::string bytes(p, size);
    GlobalUnlock(block);
    GlobalFree(block);
    return bytes;
}

// The codes start at -1 so that a call which sets none is not mistaken for success.
struct Outcome {
    int32_t openCode = -1;
    std::vector<int32_t> writeCodes;
    int32_t closeCode = -1;
    std::string bytes;
};

// An engine context for the writer's segments.
class Context {
public:
    Context() {
        uint32_t rc = 0;
        cv_ = LumcStart(&rc, 1);
    }
    ~Context() {
        uint32_t rc = 0;
        LumcStop(cv_, &rc);
    }
    // A copy would stop the same engine context twice.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    PUMCVT* get() const { return cv_; }

private:
    PUMCVT* cv_ = nullptr;
};

struct Options {
    int32_t kind = 1;
    int32_t sep = 1;
    std::string title;
    std::vector<char> selection; // empty: every column
    std::vector<char> masks;     // empty: none
    std::vector<unsigned char> work; // work items; empty: none
    std::vector<std::string> spans;  // column titles (a column-title line); empty: none
    int32_t rowCount = -1;           // -1: the rows given
};

// Opens, writes every row and closes; into memory when `path` is empty (the bytes without the NUL).
inline Outcome WriteTable(PUMCVT* cv, TableImage& table, const std::vector<Row>& rows, const Options& o,
                      const std::string& folder, const std::string& name) {
    Outcome run;
    void* handle = nullptr;
    // Folder and name both empty select memory mode; the handle then exists before the open.
    if (folder.empty() && name.empty()) {
        EXPECT_EQ(PUMH1_SJ_StartMemoryMode(&handle), 0);
    }
    // The open refuses an empty name even in memory mode, so a placeholder is passed.
    const std::string nameRecord = NameRecord(name.empty() ? "UNTITLE" : name);
    const std::string folderRecord = NameRecord(folder);
    const int32_t rowCount = o.rowCount >= 0 ? o.rowCount : static_cast<int32_t>(rows.size());
    const int32_t two = 2, spanTitles = o.spans.empty() ? 2 : 1;
    const char* selection = o.selection.empty() ? nullptr : o.selection.data();
    std::string spans;
    for (const std::string& title : o.spans) {
        // Pads with NULs and cuts to the slot size, because the writer finds a title by
        // multiplying the column index by that size.
        spans += (NameRecord(title) + std::string(LUMH_SPAN_TITLE_SIZE, '\0')).substr(0, LUMH_SPAN_TITLE_SIZE);
    }
    PUMHIOPN2(cv, &run.openCode, nameRecord.data(), folderRecord.data(), &rowCount, &spanTitles, &two,
              spans.empty() ? nullptr : spans.data(), nullptr,
              o.title.empty() ? nullptr : o.title.c_str(), table.values(), &o.kind, &o.sep, selection,
              o.work.empty() ? nullptr : o.work.data(), &handle);
    for (const Row& row : rows) {
        // Must come before the write of the same row, since it sets the null indicators that the
        // write receives through table.values().
        const std::string record = table.Record(row);
        int32_t rc = -1;
        PUMHIWRT2(cv, &rc, table.values(), record.data(), selection, o.masks.empty() ? nullptr : o.masks.data(), handle);
        run.writeCodes.push_back(rc);
    }
    PUMHICLS2(cv, &run.closeCode, handle);
    if (folder.empty() && name.empty()) {
        // In memory mode the handle outlives the close, and the block is taken only afterwards,
        // once its final NUL is in place.
        run.bytes = TakeBlock(PUMH1_SJ_EndMemoryMode(handle));
        if (!run.bytes.empty()) {
            EXPECT_EQ(run.bytes.back(), '\0') << "the block ends with a NUL";
            run.bytes.pop_back();
        }
    }
    return run;
}

} // namespace lumh::testing
