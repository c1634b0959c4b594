// PUMHIOPN2: the columns, the kind and its limits, the output, the kind's header and the heading lines.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "clients/lumvw_dbap.h"
#include "luwce.h"
#include "table.h"

namespace lumh {

namespace {

// Opens one output table: it checks the caller's arguments, fills the state behind the handle,
// opens a file or memory output and writes everything that comes before the first record.
// PUMHIOPN2 runs the steps in one pass, and the helpers ahead of it decode records, map kinds,
// compute widths and split the title text. The selected columns are collected first, because title
// fields, column titles and widths are all matched by position in that list. A failure after the
// state is taken marks it through fail and leaves the handle with the caller, who still has to
// close it.
constexpr int kMaxKind = 19;
// Two bytes of a title slot hold the length, so the characters can fill no more than the rest; a
// larger stored length is cut to this and the read stays inside the slot.
constexpr size_t kSpanTitleMax = LUMH_SPAN_TITLE_SIZE - 2;
constexpr size_t kItemTitleMax = LUMH_ITEM_TITLE_SIZE - 2;
constexpr size_t kLineSlack = 256;    // line ends, record heads and the kinds' header lines
constexpr size_t kColumnSlack = 96;   // per column: quotes, separators, cell coordinates
// Keeps the size within a signed 32-bit number, so the cast to uint32_t in Allocate loses nothing.
constexpr size_t kMaxLineBuffer = 0x7FFFFFFF;

uint16_t ReadU16(const unsigned char* p) {
    // Low byte first and byte by byte, so the address needs no alignment: 0x2C 0x01 gives 300.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The text of a {u16 length, characters} record, its length cut to `limit` when limit is not 0.
std::string_view RecordText(const void* record, size_t limit = 0) {
    if (record == nullptr) {
        return {};
    }
    const unsigned char* p = static_cast<const unsigned char*>(record);
    size_t length = ReadU16(p);
    if (limit != 0 && length > limit) {
        length = limit;
    }
    // The view points into the caller's record and copies nothing, so it is valid only as long as
    // that record.
    return {reinterpret_cast<const char*>(p + 2), length};
}

struct KindMapping {
    int base;
    bool trim;
    int quoteMode;
};

// The base kind of a caller's kind; base 0 for a kind outside 1..19.
KindMapping MapKind(int kind) {
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return {kind, false, kQuoteText};
    case 18:
        return {kSylkPicture, false, kQuoteText};
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        // Kinds 8 to 12 are kinds 1 to 5 with trimming: 8 gives 1 (CSV) and 12 gives 5. Kind 6 has
        // no trimming counterpart, and 13 is the one for kind 7.
        return {kind - 7, true, kQuoteText};
    case 13:
        return {kBiff, true, kQuoteText};
    case 19:
        return {kSylkPicture, true, kQuoteText};
    case 14:
    case 15:
        return {kCsv, kind == 14, kQuoteAll};
    case 16:
    case 17:
        return {kCsv, kind == 16, kQuoteNone};
    default:
        return {0, false, kQuoteText};
    }
}

// The field width of a column in fixed-width text.
int FixedWidth(const Column& c) {
    switch (c.type) {
    case kSmallInt:
    case kInt:
    case kInt23:
        // The digits and a sign: an INT of precision 10 takes 11 bytes.
        return c.precision + 1;
    case kZoned:
    case kPacked32:
    case kPacked33:
    case kPacked34:
    case kPacked:
        // Room beside the digits for a sign, a decimal point and a leading zero: precision 3 gives
        // 6, enough for -0.123.
        return c.precision + 3;
    case kFloat:
        return 15;
    case kDouble:
        return 24;
    case kFixedWidth61:
    case kFixedWidth62:
        return c.length;
    case kNChar:
    case kVarNChar:
        return 2 * c.precision;
    default:
        return c.precision;
    }
}

// The title-text lines reduced to the selected columns' fields.
std::vector<std::vector<std::string_view>> ReduceTitleText(const Table& t, std::string_view text) {
    // The fields are views into `text`, which must outlive the returned lines.
    std::vector<std::vector<std::string_view>> lines;
    size_t start = 0;
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (IsLeadByte(c) && at + 1 < text.size()) {
            at += 2;
            continue;
        }
        if (c == '\r') { // a line per CR, as the line count counts them
            const std::vector<std::string_view> all = SplitFields(text.substr(start, at - start));
            std::vector<std::string_view> kept;
            for (const Column& col : t.columns) {
                // A line with too few fields is filled up with empty ones, so it has one entry per
                // selected column and step 5 can index it by column. With columns 0 and 2
                // selected, "a<tab>b" gives "a" and an empty field.
                kept.push_back(static_cast<size_t>(col.index) < all.size() ? all[col.index] : std::string_view{});
            }
            lines.push_back(std::move(kept));
            start = at + 1;
            if (start < text.size() && text[start] == '\n') {
                ++start;
            }
            at = start;
            continue;
        }
        ++at;
    }
    return lines;
}

bool Allocate(Table& t, size_t size, void** segment) {
    if (size > kMaxLineBuffer || t.context == nullptr) {
        return false;
    }
    int32_t rc = 0;
    // The segment belongs to the engine context; false reaches the caller as LUMH_RC_MEMORY.
    return ASGSG0(t.context, &rc, static_cast<uint32_t>(size), 0, segment) == 0 && *segment != nullptr;
}

} // namespace

} // namespace lumh

using namespace lumh;

extern "C" QV_EXPORT void PUMHIOPN2(void* context, int32_t* rcode, const void* name, const void* folder,
                                    const int32_t* rowCount, const int32_t* spanTitles, const int32_t* itemTitles,
                                    const void* spans, const void* items, const char* titleText,
                                    const yssrv_values* columns, const int32_t* kind, const int32_t* sep,
                                    const char* selection, const void* work, void** handle) {
    if (rcode == nullptr) {
        return;
    }
    *rcode = LUMH_RC_OK;
    if (handle == nullptr) {
        *rcode = LUMH_RC_ARGUMENT;
        return;
    }
    // Step 1: the handle (unless the caller brought one in memory mode), the selected columns and the
    // title text reduced to them.
    Table* t = nullptr;
    if (*handle == nullptr) {
        t = NewTable();
        if (t == nullptr) {
            *rcode = LUMH_RC_MEMORY;
            return;
        }
        *handle = t->handle;
    } else {
        t = FromHandle(*handle);
        // These refusals return without calling fail: the handle may belong to a table that is
        // already open, and marking it would spoil that table for its rightful user.
        if (t == nullptr || t->opened || t->errorState != kErrorNone) {
            *rcode = LUMH_RC_ARGUMENT; // a handle of memory mode, opened once
            return;
        }
    }
    t->context = static_cast<PUMCVT*>(context);
    // Marks the state but does not free it, so the handle remains valid for the close while later
    // records are refused.
    const auto fail = [&](int32_t code) {
        t->errorState = kErrorOpen;
        *rcode = code;
    };
    if (columns == nullptr || kind == nullptr || rowCount == nullptr) {
        fail(LUMH_RC_ARGUMENT);
        return;
    }
    t->tableColumns = std::max<int>(yssrv_GetColumnCount(columns), 0);
    // Runs over the lengths of all table columns, selected or not, because a record holds them
    // all. Lengths 8, 4 and 6 with the middle column left out give offsets 0 and 12.
    uint32_t offset = 0;
    const unsigned char* items8 = static_cast<const unsigned char*>(work);
    for (int i = 0; i < t->tableColumns; ++i) {
        Column c;
        c.index = i;
        c.type = yssrv_GetDataType(columns, i);
        c.length = std::max<int32_t>(yssrv_GetLength(columns, i), 0);
        c.precision = yssrv_GetPrecision(columns, i);
        c.scale = yssrv_GetScale(columns, i);
        c.offset = offset;
        offset += static_cast<uint32_t>(c.length);
        if (items8 != nullptr) {
            // Work items are indexed by table position, not by position among the selected
            // columns.
            const unsigned char* w = items8 + static_cast<size_t>(i) * LUMH_WORK_ITEM_SIZE;
            c.displayWidth = ReadU16(w);
            c.alignment = ReadU16(w + 2);
            c.decimals = static_cast<int16_t>(ReadU16(w + 4));
            c.numberFormat = w[6];
            c.displayFlag = w[7];
        }
        // The selection holds one byte per table column and is not read as a NUL-terminated
        // string.
        if (selection == nullptr || selection[i] != 0) {
            t->columns.push_back(c);
        }
    }
    const std::string_view title = titleText != nullptr ? std::string_view(titleText) : std::string_view{};
    const auto titleLines = ReduceTitleText(*t, title);
    // A title text takes precedence, so the column-title line and the title-text lines are never
    // both written.
    const bool spanLine = title.empty() && spanTitles != nullptr && *spanTitles == 1 && spans != nullptr;
    // Item titles only widen the columns in step 5; no heading line is written from them here.
    const bool itemSizes = title.empty() && itemTitles != nullptr && *itemTitles == 1 && items != nullptr;

    // Step 2: arguments and the kind.
    const std::string_view fileName = RecordText(name);
    const KindMapping mapping = MapKind(*kind);
    if (fileName.empty() || *rowCount < 0 || mapping.base == 0) {
        fail(LUMH_RC_ARGUMENT);
        return;
    }
    const int sepCode = sep != nullptr ? *sep : 0;
    // Only the three text kinds need a separator code: 1 is a comma, 2 a blank and 3 a tab.
    if ((mapping.base == kCsv || mapping.base == kSeparated || mapping.base == kFixed) && (sepCode < 1 || sepCode > 3)) {
        fail(LUMH_RC_ARGUMENT);
        return;
    }
    t->kind = mapping.base;
    t->variant = *kind;
    t->trim = mapping.trim;
    t->quoteMode = mapping.quoteMode;
    // Step 3.
    t->separator = sepCode == 1 ? ',' : sepCode == 3 ? '\t' : ' ';

    // Step 4: the row total and the worksheets' limits.
    int64_t rowTotal = (spanLine ? 1 : 0) + static_cast<int64_t>(titleLines.size()) + *rowCount;
    bool rowsCut = false;
    if (t->kind == kSheet80 || t->kind == kSheetInt) {
        // Cut before step 5, so widths and the buffer cover only the kept columns. The title lines
        // keep their extra fields, which does no harm to the indexing below.
        if (static_cast<int>(t->columns.size()) > kMaxSheetColumns) {
            t->columns.resize(kMaxSheetColumns);
            t->columnsCut = true;
            t->valueCut = true;
        }
        // Heading lines use up sheet lines too: 8192 rows and one title line make 8193, so the
        // open reports LUMH_RC_LINES.
        if (rowTotal > kMaxSheetLines) {
            rowTotal = kMaxSheetLines;
            rowsCut = true;
        }
    }
    if (t->kind == kBiff && rowTotal > kMaxBiffLines) {
        rowTotal = kMaxBiffLines;
        rowsCut = true;
    }
    // Outside the limited kinds, a row count near the 32-bit maximum plus the heading lines could
    // exceed an int.
    t->rowTotal = static_cast<int>(std::min<int64_t>(rowTotal, 0x7FFFFFFF));

    // Step 5: the heading texts, the fixed widths (widened to every heading field) and the line buffer.
    std::vector<std::string_view> spanFields;
    if (spanLine) {
        const unsigned char* s = static_cast<const unsigned char*>(spans);
        for (const Column& c : t->columns) {
            spanFields.push_back(RecordText(s + static_cast<size_t>(c.index) * LUMH_SPAN_TITLE_SIZE, kSpanTitleMax));
        }
    }
    size_t lineSize = kLineSlack;
    for (size_t k = 0; k < t->columns.size(); ++k) {
        Column& c = t->columns[k];
        size_t longest = 0;
        for (const auto& line : titleLines) {
            longest = std::max(longest, line[k].size());
        }
        if (spanLine) {
            longest = std::max(longest, spanFields[k].size());
        }
        if (itemSizes) {
            const unsigned char* item = static_cast<const unsigned char*>(items) +
                                        static_cast<size_t>(c.index) * LUMH_ITEM_TITLE_SIZE;
            longest = std::max(longest, RecordText(item, kItemTitleMax).size());
        }
        c.fixedWidth = std::max<int>(FixedWidth(c), static_cast<int>(std::min<size_t>(longest, 0x7FFF)));
        c.fixedWidth = std::max(c.fixedWidth, 0);
        // Doubled because quotes or semicolons inside a value are written twice, so a value made
        // of nothing else needs twice its bytes. An INT counts with 60, giving 2 * 60 + 96 = 216;
        // two such columns need 256 + 432 = 688 bytes.
        const size_t value = std::max<size_t>({static_cast<size_t>(c.length), static_cast<size_t>(kNumberField),
                                               longest, static_cast<size_t>(c.fixedWidth)});
        lineSize += 2 * value + kColumnSlack;
    }
    t->lineSize = lineSize;
    if (!Allocate(*t, lineSize, &t->line) || !Allocate(*t, PUWC_WORK_SIZE + 64, &t->convertWork)) {
        fail(LUMH_RC_MEMORY);
        return;
    }
    std::memset(t->convertWork, 0, PUWC_WORK_SIZE + 64);

    // Step 6: the output.
    if (t->memoryMode) {
        if (!t->output.OpenMemory()) {
            fail(LUMH_RC_MEMORY);
            return;
        }
    } else {
        const std::string_view dir = RecordText(folder);
        std::string path;
        if (!dir.empty()) {
            path.assign(dir);
            // A folder given with or without its final slash yields the same path; an empty folder
            // leaves the bare name.
            if (path.back() != '/') {
                path += '/';
            }
        }
        path.append(fileName);
        t->fileName = path;
        if (!t->output.OpenFile(path)) {
            fail(LUMH_RC_MEMORY);
            return;
        }
    }
    // Set before the header is written, so this handle cannot be opened a second time whatever
    // follows.
    t->opened = true;

    // Steps 7 and 8: the kind's header, then the heading lines, which count as rows.
    if (!WriteHeader(*t)) {
        fail(LUMH_RC_HEADER);
        return;
    }
    if (spanLine && !WriteHeadingLine(*t, spanFields, false)) {
        fail(LUMH_RC_HEADER);
        return;
    }
    for (const auto& line : titleLines) {
        if (!WriteHeadingLine(*t, line, true)) {
            fail(LUMH_RC_HEADER);
            return;
        }
    }
    // Step 9.
    *rcode = (t->valueCut ? LUMH_RC_CUT : 0) + (rowsCut ? LUMH_RC_LINES : 0);
}
