// Filling item values from a filter's entries; see logcnvt_setparam.h.
#include "logcnvt_setparam.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <string_view>

#include "ar_alloc.h"
#include "binrule_format.h"
#include "logcnvt_csvline.h"
#include "logcnvt_report.h"

namespace {

namespace rule = qv::rule;

// Slots that a ZMV record keeps from its built-in items; the others start empty.
constexpr int kZmvKept[] = {1, 2, 3, 4, 5, ITEM_SERVER, ITEM_RECORD, ITEM_LOGID};

bool ZmvKept(int slot) {
    for (int k : kZmvKept)
        if (k == slot)
            return true;
    return false;
}

// A byte that continues a UTF-8 character (or can never begin one).
bool IsTrailByte(unsigned char c) {
    return (c >= 0x80 && c <= 0xBF) || c == 0xFE || c == 0xFF;
}

// Lowers a length with terminator while the first byte it leaves out of `source` continues a
// UTF-8 character; `source` has at least length - 1 bytes or ends before.
size_t LowerToCharacter(const char* source, size_t length) {
    size_t available = strnlen(source, length);
    while (length > 1 && length - 1 < available && IsTrailByte(static_cast<unsigned char>(source[length - 1])))
        --length;
    return length;
}

int SlotOf(uint32_t item) {
    if (item == RULE_TEMPORARY_ITEM)
        return 0;
    if (item >= ITEM_FIRST && item <= ITEM_LAST)
        return static_cast<int>(item);
    return -1;
}

// A piece cut out of UTF-8 text at byte positions (a column, or a field split at a byte above 0x7F):
// the bytes of a character cut at either end are left out, as a value cut at the item's limit loses
// them, so that the item stays UTF-8. The text itself is UTF-8, so only the ends can be cut.
std::string_view WholeCharacters(std::string_view piece) {
    size_t lead = 0;
    while (lead < piece.size() && lead < 3 && IsTrailByte(static_cast<unsigned char>(piece[lead])))
        ++lead;
    piece.remove_prefix(lead);
    return piece.substr(0, Utf8KeepLength(piece.data(), piece.size()));
}

// The field that PositionParam takes; false for no value.
bool PositionValue(const PARAMINFO& e, std::string_view text, std::string_view* value) {
    size_t cursor = 0;
    for (uint32_t i = 1; i < e.order; ++i) {
        size_t sep = text.find(e.separator, cursor);
        if (sep == std::string_view::npos)
            return false;
        cursor = sep + 1;
    }
    if (e.toend) {
        *value = text.substr(cursor);
    } else {
        size_t end = text.find(e.separator, cursor);
        *value = text.substr(cursor, end == std::string_view::npos ? std::string_view::npos : end - cursor);
    }
    if (static_cast<unsigned char>(e.separator) >= 0x80)
        *value = WholeCharacters(*value);
    return true;
}

bool CsvValue(const PARAMINFO& e, std::string_view source, std::string* value) {
    std::string text(source);
    char* cursor = text.data();
    // At the record's end every further field is one that is not there: the search ends, however
    // large the order (a damaged rule file can hold any).
    for (uint32_t i = 1; i < e.order; ++i) {
        if (i > 1 && *cursor == '\0')
            return false;
        GetCSVItem(&cursor, nullptr, 0);
    }
    if (e.toend) {
        value->assign(cursor);
        return true;
    }
    value->assign(ITEM_VALUE_SIZE, '\0');
    int n = GetCSVItem(&cursor, value->data(), ITEM_VALUE_MAX);
    // A field too long for the room is kept cut, its buffer terminated here, without a split character.
    size_t length = n == -2 ? Utf8KeepLength(value->data(), ITEM_VALUE_MAX) : n < 0 ? 0 : static_cast<size_t>(n);
    value->resize(length);
    return true;
}

bool TitleValue(const PARAMINFO& e, std::string_view text, std::string_view* value) {
    size_t cursor = 0;
    for (uint32_t i = 0; i < e.order; ++i) {
        // Past the record's end no occurrence is left (empty texts would otherwise be found
        // there again and again, as often as the order says).
        if (i > 0 && cursor >= text.size())
            return false;
        size_t title = text.find(e.title, cursor);
        if (title == std::string_view::npos)
            return false;
        size_t start = title + e.title.size();
        size_t end = e.endtext.empty() ? text.size() : text.find(e.endtext, start);
        if (end == std::string_view::npos)
            return false;
        *value = text.substr(start, end - start);
        cursor = end + e.endtext.size();
    }
    return e.order > 0;
}

bool ColumnValue(const PARAMINFO& e, std::string_view text, std::string_view* value) {
    if (e.startcol < 1 || e.startcol > text.size()) {
        *value = {};
        return true;
    }
    *value = WholeCharacters(text.substr(e.startcol - 1, e.collen));
    return true;
}

void FreeSlot(char** value, size_t* size) {
    AR_opfree(*value);
    *value = nullptr;
    *size = 0;
}

} // namespace

extern "C" {

int IsPlural(int item) {
    switch (item) {
    case 0:
    case 6:
    case 7:
    case 8:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
        return 0;
    default:
        return item >= 20 && item <= 58 && item % 2 == 0 ? 0 : 1;
    }
}

size_t Utf8KeepLength(const char* text, size_t length) {
    // Walk back over the trailing bytes to the lead byte of the last character.
    size_t lead = length;
    while (lead > 0 && length - lead < 6 && IsTrailByte(static_cast<unsigned char>(text[lead - 1])))
        --lead;
    if (lead == 0)
        return length; // no lead byte in reach: nothing to judge
    unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    size_t need = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : c < 0xFC ? 5 : 6;
    size_t have = length - lead + 1;
    return have < need ? lead - 1 : length;
}

int GetCSVItem(char** cursor, char* out, int room) {
    if (cursor == nullptr || *cursor == nullptr || (out == nullptr && room != 0))
        return -1;
    const char* p = *cursor;
    int copied = 0;
    auto put = [&](char c) -> bool {
        if (room == 0) {
            ++copied;
            return true;
        }
        if (copied >= room)
            return false;
        out[copied++] = c;
        return true;
    };
    bool quoted = *p == '"';
    if (quoted)
        ++p;
    bool closed = false; // past the closing quote of a quoted field
    while (*p != '\0') {
        char c = *p;
        if (quoted && !closed) {
            if (c == '"') {
                if (p[1] == '"') {
                    if (!put('"'))
                        return *cursor = const_cast<char*>(p), -2;
                    p += 2;
                    continue;
                }
                closed = true;
                ++p;
                continue;
            }
        } else {
            if (c == ',') {
                ++p;
                break;
            }
            if (!quoted && c == '"') {
                if (p[1] == '"') {
                    if (!put('"'))
                        return *cursor = const_cast<char*>(p), -2;
                    p += 2;
                } else {
                    ++p; // a lone quote inside an unquoted field is dropped
                }
                continue;
            }
        }
        if (!put(c))
            return *cursor = const_cast<char*>(p), -2;
        ++p;
    }
    *cursor = const_cast<char*>(p);
    if (room != 0) {
        if (copied >= room)
            return -2;
        out[copied] = '\0';
    }
    return copied;
}

int AllocWriteBuffer(CMDINFO* info, size_t* size, size_t length, int item, const char* source, char** value) {
    if (size == nullptr || source == nullptr || value == nullptr || length < 1)
        return 255;
    auto no_memory = [info]() {
        LogcnvtTrace(1, "AllocWriteBuffer", 10100, nullptr, 0);
        PrintMessage(stderr, MSG_NO_MEMORY, info != nullptr && info->cmdline != nullptr ? info->cmdline : "", nullptr);
        return 255;
    };
    if (length > ITEM_VALUE_SIZE)
        length = LowerToCharacter(source, ITEM_VALUE_SIZE);
    size_t offset = 0; // where the new text goes
    if (*value == nullptr) {
        *value = TakeValueText(item, length);
        if (*value == nullptr)
            return no_memory();
        memset(*value, 0, length);
        *size = length;
    } else if (!IsPlural(item)) {
        if (*size < length) {
            char* grown = static_cast<char*>(AR_oprealloc(*value, length));
            if (grown == nullptr)
                return no_memory();
            *value = grown;
            *size = length;
        }
        memset(*value, 0, *size);
    } else {
        if (*size >= ITEM_VALUE_MAX)
            return 0; // full: takes nothing more
        size_t grown_size = *size + length;
        if (grown_size > ITEM_VALUE_SIZE) {
            grown_size = ITEM_VALUE_SIZE;
            length = LowerToCharacter(source, ITEM_VALUE_SIZE - *size);
        }
        char* grown = static_cast<char*>(AR_oprealloc(*value, grown_size));
        if (grown == nullptr)
            return no_memory();
        *value = grown;
        offset = strlen(grown);
        grown[offset++] = ITEM_PLURAL_SEPARATOR;
        memset(grown + offset, 0, grown_size - offset);
        *size = grown_size;
    }
    memcpy(*value + offset, source, strnlen(source, length - 1));
    return 0;
}

int SetParamData(CMDINFO* info, const LOGFILEINFO* entry, const FILTERINFO* filter, const char* record, char** values) {
    static const char kName[] = "SetParamData";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (filter == nullptr || record == nullptr || values == nullptr) {
        LogcnvtTrace(1, kName, 10029, nullptr, 0);
        return 255;
    }
    // The room of each slot's value with its terminator, measured when an entry first writes the
    // slot (0: not yet); only an entry changes a value, so it measures the same then as now.
    size_t sizes[ITEM_SLOTS] = {};
    if (entry != nullptr && entry->zmv)
        for (int slot = 0; slot < ITEM_SLOTS; ++slot)
            if (values[slot] != nullptr && !ZmvKept(slot))
                FreeSlot(&values[slot], &sizes[slot]);
    // Kept over the entries for their room: a value read from a slot is copied out before its
    // target slot, which may be the source itself, is written. One read from the record, a set text
    // or a CSV field stays where it is: nothing the entries write can change it.
    std::string csv, text;
    // The record is measured once: most entries read it, and no entry writes it (it is a copy).
    const std::string_view whole(record);
    for (const PARAMINFO& e : filter->entries) {
        int from = SlotOf(e.source);
        std::string_view work = from < 0 ? whole : values[from] != nullptr ? std::string_view(values[from]) : "";
        int target = SlotOf(e.target);
        if (work.empty() || target < 0)
            continue;
        std::string_view value;
        bool found = false;
        switch (e.kind) {
        case rule::kKeyPositionParam:
            found = PositionValue(e, work, &value);
            break;
        case rule::kKeyCsvParam:
            found = CsvValue(e, work, &csv);
            value = csv;
            break;
        case rule::kKeyTitleParam:
            found = TitleValue(e, work, &value);
            break;
        case rule::kKeySetParam:
            value = e.settext;
            found = true;
            break;
        case rule::kKeyColumnParam:
            found = ColumnValue(e, work, &value);
            break;
        default:
            break;
        }
        if (!found || value.empty())
            continue;
        if (from >= 0 && e.kind != rule::kKeySetParam && e.kind != rule::kKeyCsvParam) {
            text.assign(value);
            value = text;
        }
        if (values[target] != nullptr && sizes[target] == 0)
            sizes[target] = strlen(values[target]) + 1;
        if (AllocWriteBuffer(info, &sizes[target], value.size() + 1, target, value.data(), &values[target]) != 0) {
            LogcnvtTrace(1, kName, 10100, nullptr, 0);
            return 255;
        }
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

} // extern "C"
