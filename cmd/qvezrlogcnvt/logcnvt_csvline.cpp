// Building CSV lines and test texts; see logcnvt_csvline.h.
#include "logcnvt_csvline.h"

#include <stdio.h>
#include <string.h>

#include "ar_alloc.h"
#include "logcnvt_readlog.h"
#include "logcnvt_setparam.h"

namespace {

char g_no_value[] = ITEM_NO_VALUE_TEXT;

enum Label { kRecord, kPattern, kLine, kNone, kNormalized, kLabelCount };
// UTF-8: 監査ログ： 一致パターン： 行目： なし 正規化ログ：
constexpr const char* kLabelsUtf8[kLabelCount] = {
    "\xE7\x9B\xA3\xE6\x9F\xBB\xE3\x83\xAD\xE3\x82\xB0\xEF\xBC\x9A",
    "\xE4\xB8\x80\xE8\x87\xB4\xE3\x83\x91\xE3\x82\xBF\xE3\x83\xBC\xE3\x83\xB3\xEF\xBC\x9A",
    "\xE8\xA1\x8C\xE7\x9B\xAE\xEF\xBC\x9A",
    "\xE3\x81\xAA\xE3\x81\x97",
    "\xE6\xAD\xA3\xE8\xA6\x8F\xE5\x8C\x96\xE3\x83\xAD\xE3\x82\xB0\xEF\xBC\x9A",
};
char* g_labels[kLabelCount] = {};

const char* LabelText(Label label) {
    return g_labels[label] != nullptr ? g_labels[label] : kLabelsUtf8[label];
}

constexpr size_t kLineEnd = sizeof LINE_END - 1;

constexpr size_t kNoValueLength = sizeof ITEM_NO_VALUE_TEXT - 1;

// Most of a line's items hold no value: these are the shared text, known without a look.
bool NoValue(const char* value) {
    return value == nullptr || value == g_no_value;
}

// Bytes of the 59 quoted items with their commas (no line end); with `line`, what was found of each
// value is kept there for PutItems.
constexpr int kItems = ITEM_LAST - ITEM_FIRST + 1;

size_t ItemsLength(char* const* values, CSVLINE* line = nullptr) {
    // Every item as the shared text with its quotes and commas, then what the values change.
    size_t n = kItems * (2 + kNoValueLength) + (kItems - 1);
    int filled = 0;
    for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i) {
        const char* v = values[i];
        if (NoValue(v))
            continue;
        // One look finds the end of most values, which hold no quote; a '"' inside is doubled.
        const char* first = strchrnul(v, '"');
        size_t length = static_cast<size_t>(first - v);
        size_t quotes = 0;
        if (*first != '\0') {
            length += strlen(first);
            for (const char* q = first;
                 (q = static_cast<const char*>(memchr(q, '"', length - static_cast<size_t>(q - v)))) != nullptr; ++q)
                ++quotes;
        }
        n += length - kNoValueLength + quotes;
        if (line != nullptr) {
            line->lengths[i] = length;
            line->quoted[i] = quotes > 0 ? 1 : 0;
            line->filled[filled++] = i;
        }
    }
    if (line != nullptr)
        line->count = filled;
    return n;
}

// The shared text of every item, quoted, each with its comma.
struct NoValueRun {
    static constexpr size_t kItem = 2 + kNoValueLength + 1;
    char text[kItems * kItem];
    NoValueRun() {
        for (int i = 0; i < kItems; ++i) {
            char* item = text + i * kItem;
            item[0] = '"';
            memcpy(item + 1, ITEM_NO_VALUE_TEXT, kNoValueLength);
            item[1 + kNoValueLength] = '"';
            item[2 + kNoValueLength] = ',';
        }
    }
};
const NoValueRun g_no_value_run;

// One item's value between its quotes, every '"' inside doubled.
char* PutValue(char* out, const char* v, const char* end, bool quoted) {
    *out++ = '"';
    if (!quoted) {
        memcpy(out, v, static_cast<size_t>(end - v));
        out += end - v;
    } else {
        for (;;) {
            const char* q = static_cast<const char*>(memchr(v, '"', static_cast<size_t>(end - v)));
            const char* stop = q != nullptr ? q + 1 : end;
            memcpy(out, v, static_cast<size_t>(stop - v));
            out += stop - v;
            if (q == nullptr)
                break;
            *out++ = '"';
            v = stop;
        }
    }
    *out++ = '"';
    return out;
}

// The items as a measured line found them: only the items with a value are visited, the runs of
// items without value between them go out in one copy each.
char* PutMeasuredItems(char* out, char* const* values, const CSVLINE* line) {
    int done = ITEM_FIRST - 1; // the items up to here are written
    for (int k = 0; k < line->count; ++k) {
        const int i = line->filled[k];
        size_t run = static_cast<size_t>(i - done - 1) * NoValueRun::kItem;
        memcpy(out, g_no_value_run.text, run);
        out += run;
        out = PutValue(out, values[i], values[i] + line->lengths[i], line->quoted[i] != 0);
        if (i < ITEM_LAST)
            *out++ = ',';
        done = i;
    }
    if (done < ITEM_LAST) { // the last item has no comma
        size_t run = static_cast<size_t>(ITEM_LAST - done) * NoValueRun::kItem - 1;
        memcpy(out, g_no_value_run.text, run);
        out += run;
    }
    return out;
}

// The items of an unmeasured line (a test text's converted values), each value looked through here.
char* PutItems(char* out, char* const* values) {
    for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i) {
        const char* v = values[i];
        if (NoValue(v)) {
            // A run of items without value goes out in one copy; the last item has no comma.
            int last = i;
            while (last < ITEM_LAST && NoValue(values[last + 1]))
                ++last;
            size_t n = static_cast<size_t>(last - i + 1) * NoValueRun::kItem - (last == ITEM_LAST ? 1 : 0);
            memcpy(out, g_no_value_run.text, n);
            out += n;
            i = last;
            continue;
        }
        out = PutValue(out, v, v + strlen(v), true);
        if (i < ITEM_LAST)
            *out++ = ',';
    }
    return out;
}

char* Put(char* out, const char* text) {
    size_t n = strlen(text);
    memcpy(out, text, n);
    return out + n;
}

const char* Text(const char* value) {
    return value != nullptr ? value : "";
}

// The spare buffer of each slot (NULL: none) and the bytes it can hold.
struct Spare {
    char* text = nullptr;
    size_t room = 0;
};
Spare g_spares[ITEM_SLOTS];

// A value's buffer becomes its slot's spare, or is freed when the slot has one.
void Recycle(int slot, char* v) {
    if (v == nullptr || v == g_no_value)
        return;
    Spare& spare = g_spares[slot];
    if (spare.text == nullptr)
        spare = Spare{v, AR_opmsize(v)};
    else
        AR_opfree(v);
}

} // namespace

extern "C" {

char* const ITEM_NO_VALUE = g_no_value;

int ConvertNormalizeLabels(CMDINFO* info) {
    FreeNormalizeLabels();
    for (int i = 0; i < kLabelCount; ++i) {
        if (ChangeCharCode(&info->jcode, READLOG_CODE_UTF8, static_cast<uint32_t>(info->codetype), kLabelsUtf8[i],
                           &g_labels[i], 0, nullptr) == nullptr) {
            FreeNormalizeLabels();
            return -1;
        }
    }
    return 0;
}

void FreeNormalizeLabels(void) {
    for (char*& label : g_labels) {
        AR_opfree(label);
        label = nullptr;
    }
}

void GetWriteLength(const FILTERINFO* filter, char* const* converted, char* const* values, size_t* text, size_t* csv) {
    *csv = ItemsLength(values) + kLineEnd;
    if (text == nullptr)
        return;
    size_t n = strlen(LabelText(kRecord)) + strlen(Text(converted[ITEM_RECORD])) + kLineEnd;
    n += strlen(LabelText(kPattern));
    if (filter != nullptr) {
        char line[16];
        n += static_cast<size_t>(snprintf(line, sizeof line, "%u", filter->line)) + strlen(LabelText(kLine)) +
             strlen(Text(converted[0]));
    } else {
        n += strlen(LabelText(kNone));
    }
    n += kLineEnd + strlen(LabelText(kNormalized)) + ItemsLength(converted) + 2 * kLineEnd;
    *text = n;
}

size_t MeasureCsvLine(char* const* values, CSVLINE* line) {
    return ItemsLength(values, line) + kLineEnd;
}

size_t PutCsvLine(char* out, char* const* values, const CSVLINE* line) {
    char* end = Put(PutMeasuredItems(out, values, line), LINE_END);
    return static_cast<size_t>(end - out);
}

void AddNormalizeLog(const FILTERINFO* filter, char* const* converted, char* const* values, char* text, char* csv,
                     size_t* text_written, size_t* csv_written) {
    char* end = PutItems(csv, values);
    end = Put(end, LINE_END);
    *csv_written = static_cast<size_t>(end - csv);
    if (text == nullptr) {
        if (text_written != nullptr)
            *text_written = 0;
        return;
    }
    char* t = Put(text, LabelText(kRecord));
    t = Put(t, Text(converted[ITEM_RECORD]));
    t = Put(t, LINE_END);
    t = Put(t, LabelText(kPattern));
    if (filter != nullptr) {
        char line[16];
        snprintf(line, sizeof line, "%u", filter->line);
        t = Put(t, line);
        t = Put(t, LabelText(kLine));
        t = Put(t, Text(converted[0]));
    } else {
        t = Put(t, LabelText(kNone));
    }
    t = Put(t, LINE_END);
    t = Put(t, LabelText(kNormalized));
    t = PutItems(t, converted);
    t = Put(t, LINE_END LINE_END);
    *text_written = static_cast<size_t>(t - text);
}

void FreeTextArea(char** values) {
    if (values == nullptr)
        return;
    for (int i = 0; i < ITEM_SLOTS; ++i) {
        if (values[i] != nullptr && values[i] != ITEM_NO_VALUE)
            AR_opfree(values[i]);
        values[i] = nullptr;
    }
}

char* TakeValueText(int slot, size_t size) {
    if (slot < 0 || slot >= ITEM_SLOTS)
        return static_cast<char*>(AR_opmalloc(size));
    Spare& spare = g_spares[slot];
    char* text = spare.text;
    if (text == nullptr)
        return static_cast<char*>(AR_opmalloc(size));
    if (spare.room < size) {
        // Grown in place of a fresh block: the next record's value of this slot is likely as long.
        char* grown = static_cast<char*>(AR_oprealloc(text, size));
        if (grown == nullptr)
            return nullptr; // the spare stays as it was
        text = grown;
    }
    spare = Spare{};
    return text;
}

void RecycleTextArea(char** values) {
    if (values == nullptr)
        return;
    for (int i = 0; i < ITEM_SLOTS; ++i) {
        char* v = values[i];
        if (v == nullptr)
            continue; // most slots of a line
        values[i] = nullptr;
        Recycle(i, v);
    }
}

void RecycleMeasuredLine(char** values, const CSVLINE* line) {
    Recycle(0, values[0]); // the temporary item, which no line writes
    for (int k = 0; k < line->count; ++k)
        Recycle(line->filled[k], values[line->filled[k]]);
    memset(values, 0, ITEM_SLOTS * sizeof *values); // the rest hold no value of their own
}

void FreeValueSpares(void) {
    for (Spare& spare : g_spares) {
        AR_opfree(spare.text);
        spare = Spare{};
    }
}

} // extern "C"
