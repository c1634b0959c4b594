// The aggregation result writer (see t_outcsv.h).
#include "anasrc/t_outcsv.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaCalcFunc.h"
#include "qevasrc/qevaDataOut.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaXmlName.h"

namespace {

// Turns one leaf of the grouping tree into output. iOutputRelult resolves the leaf's key, has
// iMakeRPNData fill work->values, then lets iOutputCsv or iOutputXml write the group part and pass
// those values to the common line writer. The CSV path keeps only a reusable row buffer between
// rows, while the XML path keeps in work->xml the elements still open and the values they were
// opened with. XML leaves must therefore come in tree order, and iOutputLastXml must run after the
// last one to write the remaining end tags.
constexpr const char* kModule = "..\\anasrc\\com\\t_outcsv";
constexpr const char* kStandardOutput = "(standard output)";
constexpr int64_t kKeyRecordHead = 40;
constexpr int64_t kKeyEntryFigure = 28;
constexpr int32_t kTitleSize = ANALYZE_MAX_GCONDITION + 64;

void Trace(QevaMsgContext* ctx, int rc, const char* text, int line) {
    ttlExprTrace(ctx, kModule, rc, text, line);
}

// The bytes of whole characters at the start of [bytes, bytes + length).
int32_t WholeCharacters(int32_t charCode, const char* bytes, int32_t length) {
    // The result is a byte count, not a character count, and it can be shorter than length when
    // the last character is cut off.
    int32_t i = 0;
    // A byte below 0x80 is a character of its own in every character code.
    while (i < length && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    while (i < length) {
        int n = ttlGetCharLength(charCode, bytes + i);
        // A length below 1 would stop the loop from advancing, so such a byte is taken as one
        // character.
        if (n < 1)
            n = 1;
        // A character that does not fit is left out whole. With one ASCII byte and a 3-byte
        // character, length 4 gives 1 + 3 = 4 and keeps both, while length 3 stops and returns 1.
        if (i + n > length)
            break;
        i += n;
    }
    return i;
}

// The whole characters of a group value's shown bytes (its key bytes where it shows none), appended.
void AppendShownBytes(const GroupKeyEntry& entry, int32_t charCode, std::string* out) {
    if (entry.key == nullptr)
        return;
    const char* bytes = entry.shown != nullptr ? entry.shown : reinterpret_cast<const char*>(entry.key);
    const int32_t length = entry.shown != nullptr ? entry.shownLength : entry.keyLength;
    out->append(bytes, static_cast<size_t>(WholeCharacters(charCode, bytes, length)));
}

// The value a group item shows for a leaf: a val item's formatted number, else the shown value or
// the key cut to whole characters. Empty when the group has no value.
std::string GroupValueText(const GroupItemDef& item, const GroupKeyEntry& entry, int32_t charCode) {
    if (entry.key == nullptr)
        return std::string();
    // For a val item, shown holds the words of a number, not text, and it must be set whenever key
    // is. The words are copied out because a char pointer need not be aligned for uint32_t.
    if (item.function == GROUP_VAL) {
        uint32_t fix[QEVA_FIX_WORDS];
        std::memcpy(fix, entry.shown, sizeof fix);
        char text[QEVA_FIX_STRING_SIZE];
        qevaDblToString(fix, text);
        return text;
    }
    std::string text;
    AppendShownBytes(entry, charCode, &text);
    return text;
}

int Out(AnalyzeWork* w, const std::string& text, QevaMsgContext* ctx) {
    return ttlWriteResult(w, text.data(), static_cast<int32_t>(text.size()), ctx);
}

// A group value through the output conversion when its marks ask for it.
int Escaped(AnalyzeWork* w, const std::string& value, bool escape, const GroupKeyEntry& entry, std::string* out,
            QevaMsgContext* ctx) {
    // Unconverted values are copied unchanged, so the caller can use *out in both cases.
    if (!escape) {
        *out = value;
        return QEVA_OK;
    }
    // A negative result is an error code, any other is the number of bytes in conv.convBuffer.
    // That buffer belongs to the run's context and is used again, so the bytes are copied into
    // *out at once.
    int n =
        qevaConvStringData(&w->context->conv, value.data(), static_cast<int32_t>(value.size()), entry.markCount, ctx);
    if (n < 0) {
        Trace(ctx, n, "qevaConvStringData error", __LINE__);
        return n;
    }
    out->assign(w->context->conv.convBuffer, static_cast<size_t>(n));
    return QEVA_OK;
}

// The group item's title as an element name: a title such as "rlen(/r/a/text(),3)" is no XML name.
std::string ElementName(const GroupItemDef& item, int32_t charCode) {
    // Start and end tags both get their names here, from the item alone, so the two always agree
    // even when the title had to be cut or changed.
    char title[kTitleSize];
    int32_t length = 0;
    ttlGroupItemTitle(&item, title, sizeof title, &length);
    return qevaXmlElementName(std::string_view(title, static_cast<size_t>(length)), charCode);
}

// item is the number of elements that stay open. With open = 3 and item = 1, the elements at index
// 2 and then 1 are closed, and index 0 stays.
int CloseDownTo(AnalyzeWork* w, int32_t item, QevaMsgContext* ctx) {
    const GroupDef* group = w->info->group;
    XmlOpenState& x = w->xml;
    while (x.open > item) {
        // The count drops and the saved value is freed before the write result is checked, so
        // after a failed write the state no longer lists this element and later cleanup cannot
        // free it twice.
        --x.open;
        int rc = Out(w, "</" + ElementName(group->items[x.open], w->context->charCode) + ">", ctx);
        std::free(x.values[x.open]);
        x.values[x.open] = nullptr;
        x.lengths[x.open] = 0;
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

} // namespace

extern "C" {

// The lowest write step for group text and tags. An empty piece succeeds without a call, which
// lets callers pass empty strings freely.
int ttlWriteResult(AnalyzeWork* work, const char* bytes, int32_t length, QevaMsgContext* ctx) {
    if (length == 0)
        return QEVA_OK;
    int rc = qevaResultBufOut(work->fd, work->output, length, bytes, ctx);
    // Only a write failure gets the system message, since errno means something only then. Other
    // codes go back unchanged for the caller to report.
    if (rc == QEVA_ERR_WRITE) {
        const char* path = work->context->outPath != nullptr ? work->context->outPath : kStandardOutput;
        qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, path, QEVA_SYS_WRITE, errno);
        Trace(ctx, rc, "qevaResultBufOut error.", __LINE__);
    }
    return rc;
}

void ttlGroupItemTitle(const GroupItemDef* item, char* text, int32_t size, int32_t* length) {
    std::string title;
    if (item->labelLength > 0) {
        // A label wins over everything else, so the function and its argument do not show in the
        // title.
        title.assign(item->label, static_cast<size_t>(item->labelLength));
    } else {
        std::string ref(item->ref, static_cast<size_t>(item->refLength));
        if (item->function == GROUP_PLAIN) {
            title = ref;
        } else {
            // Anything that is neither plain nor rlen is written as val. With ref "price" and
            // argument 2 the title is "val(price,2)", and without the argument flag it is
            // "val(price)".
            title = (item->function == GROUP_RLEN ? "rlen(" : "val(") + ref;
            if (item->argumentFlag)
                title += "," + std::to_string(item->argument);
            title += ")";
        }
    }
    // The title is cut to size - 1 bytes to leave room for the NUL, so size must be at least 1.
    // *length gets the length after the cut.
    size_t n = title.size() < static_cast<size_t>(size - 1) ? title.size() : static_cast<size_t>(size - 1);
    std::memcpy(text, title.data(), n);
    text[n] = '\0';
    *length = static_cast<int32_t>(n);
}

int64_t iGetGroupKeySize(const GroupKeyRecord* key) {
    // Two items with key lengths 3 and 5 and shown lengths 0 and 4 give 28 * 2 + 40 + 12 = 108.
    int64_t size = kKeyEntryFigure * key->count + kKeyRecordHead;
    for (int32_t i = 0; i < key->count; ++i)
        size += key->entries[i].keyLength + key->entries[i].shownLength;
    return size;
}

// values must have room for existing->count entries, and slot i of the leaf belongs to work item
// i. On an error *size is not set, and the values filled so far stay in the array.
int iMakeRPNData(const ExistingInfo* existing, const HydraLeafEntry* entry, QevaItemData* values, int64_t* size,
                 QevaMsgContext* ctx) {
    const HydraLeaf* leaf = entry->leaf;
    int64_t made = 0;
    for (int32_t i = 0; i < existing->count; ++i) {
        const HydraSlot& slot = leaf->slots[i];
        QevaItemData& v = values[i];
        qevaClearItemData(&v);
        int32_t kind = existing->items[i].kind;
        // Counts are handled before the test for an empty slot, so a count is output as a number
        // even when the slot holds no value.
        if (kind == EXIST_COUNT_ALL || kind == EXIST_COUNT_ITEM) {
            v.type = QEVA_IT_INT;
            qevaInt64ToWords(slot.count, v.value);
        } else if (slot.type == SLOT_NONE) {
            v.type = QEVA_IT_EMPTY_TEXT;
            v.value[0] = 1;
        } else if (kind == EXIST_FIRST || kind == EXIST_RLEN || kind == EXIST_VAL) {
            const HydraSlotText& text = slot.text;
            // The item value gets its own NUL-terminated copy, so it does not depend on the leaf's
            // text. textLength leaves the NUL out, but the byte total includes it.
            v.text = static_cast<char*>(std::malloc(static_cast<size_t>(text.length) + 1));
            if (v.text == nullptr)
                return ttlExprMemory(ctx, kModule, __LINE__);
            std::memcpy(v.text, text.value, static_cast<size_t>(text.length));
            v.text[text.length] = '\0';
            v.type = QEVA_IT_TEXT;
            v.textLength = text.length;
            v.textFlags = static_cast<uint32_t>(text.marks);
            v.escapeCount = text.markCount;
            made += text.length + 1;
        } else {
            // Only the numeric kinds get here. For an average nothing is divided yet: the slot's
            // words go out under an AVG type together with the count, and the other kinds carry
            // the words alone.
            const bool avg = kind == EXIST_AVG;
            int32_t words = 0;
            switch (slot.type) {
            case SLOT_FIX:
                v.type = avg ? QEVA_IT_AVG_FIX : QEVA_IT_FIX;
                words = QEVA_FIX_WORDS;
                break;
            case SLOT_LONG_FIX:
                v.type = avg ? QEVA_IT_AVG_LONGFIX : QEVA_IT_LONGFIX;
                words = QEVA_LONGFIX_WORDS;
                break;
            case SLOT_INT64:
                v.type = avg ? QEVA_IT_AVG_INT : QEVA_IT_INT;
                words = QEVA_INT64_WORDS;
                break;
            default:
                qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr,
                                "[ERR][%d],summery numeric type error, code[%d],File[%s(%d)]\n", QEVA_ERR_GENERAL,
                                slot.type, kModule, __LINE__);
                return qevaInternalErrMsg(ctx, kModule, __LINE__);
            }
            // Only as many words as the slot type fills are copied, so the type chosen above and
            // the copied size must be changed together.
            std::memcpy(v.value, slot.words, sizeof(uint32_t) * static_cast<size_t>(words));
            if (avg)
                v.count = slot.count;
        }
        // The fixed figure is added for every item, even an empty one. A text of 5 bytes therefore
        // adds 6 plus the figure.
        made += ANALYZE_ITEM_DATA_FIGURE;
    }
    *size = made;
    return QEVA_OK;
}

int iOutputCsv(AnalyzeWork* work, const HydraLeaf* leaf, const GroupKeyRecord* key, QevaMsgContext* ctx) {
    AnalyzeContext* c = work->context;
    const GroupDef* group = work->info->group;
    // One row per group: the row's buffer is kept from row to row.
    if (work->row == nullptr)
        work->row = new (std::nothrow) std::string;
    if (work->row == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    std::string& row = *static_cast<std::string*>(work->row);
    row.clear();
    for (int32_t i = 0; i < group->count; ++i) {
        // Items from the leaf's level on are rolled up. With three items and level 1, the first
        // column shows its value and the other two show the group text; at level 0 all three do.
        if (leaf->level == 0 || i >= leaf->level) {
            row += '"';
            row += work->escapedGroupText != nullptr ? work->escapedGroupText : c->groupText;
            row += "\",";
            continue;
        }
        const GroupItemDef& item = group->items[i];
        const GroupKeyEntry& entry = key->entries[i];
        if (item.function != GROUP_VAL && (entry.marks & CSV_MARK_DOUBLED_QUOTE) == 0) {
            // The common case: the value's bytes as they are, without a copy of their own.
            row += '"';
            AppendShownBytes(entry, c->charCode, &row);
            row += "\",";
            continue;
        }
        std::string value = GroupValueText(item, entry, c->charCode);
        if (item.function == GROUP_VAL) {
            // Numbers stand without quotes, and a group without a value leaves just the comma, so
            // the number of columns stays the same.
            row += value + ",";
            continue;
        }
        std::string shown;
        // The value was already cut to whole characters, so the conversion never sees half a
        // character at its end.
        int rc = Escaped(work, value, (entry.marks & CSV_MARK_DOUBLED_QUOTE) != 0, entry, &shown, ctx);
        if (rc != 0)
            return rc;
        row += "\"" + shown + "\",";
    }
    int rc = Out(work, row, ctx);
    if (rc != 0)
        return rc;
    // The group columns are already out, each with its comma, so this call continues the same line
    // and ends it with the line feed.
    rc = qevaCSVDataOut(work->fd, work->output, work->set, c->lineFeedLength, c->lineFeed, work->values, &work->stack,
                        &c->conv, 1, ctx, work->line, &c->firstArithmeticError, &c->errorItem);
    if (rc != 0) {
        // This writer does not go through ttlWriteResult, so the system message has to be set
        // here.
        if (rc == QEVA_ERR_WRITE)
            qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, c->outPath != nullptr ? c->outPath : kStandardOutput,
                              QEVA_SYS_WRITE, errno);
        Trace(ctx, rc, "qevaCSVDataOut error", __LINE__);
    }
    return rc;
}

int iOutputXmlLabel(AnalyzeWork* work, const GroupItemDef* item, QevaMsgContext* ctx) {
    // Only the bare name is written; the caller adds the angle brackets.
    int rc = Out(work, ElementName(*item, work->context->charCode), ctx);
    if (rc != 0)
        Trace(ctx, rc, "iOutputXmlLabel error", __LINE__);
    return rc;
}

int iOutputXml(AnalyzeWork* work, const HydraLeaf* leaf, const GroupKeyRecord* key, QevaMsgContext* ctx) {
    AnalyzeContext* c = work->context;
    const GroupDef* group = work->info->group;
    XmlOpenState& x = work->xml;
    const int32_t level = leaf->level;
    int rc = QEVA_OK;
    // A level-n row leaves n - 1 elements open, so a leaf with fewer levels is taken as a subtotal
    // of what is open and no values are compared. After a level 3 row, 2 are open; a level 2 leaf
    // closes nothing and writes its items into the second element. Level 0 closes everything.
    if (level - 1 < x.open) {
        rc = CloseDownTo(work, level, ctx);
    } else {
        for (int32_t i = 0; i < x.open; ++i) {
            std::string value = GroupValueText(group->items[i], key->entries[i], c->charCode);
            // The saved values were cut to the same limit. Without this cut, a long value would
            // never match its saved copy and its element would be reopened for every row.
            if (value.size() > ANALYZE_XML_VALUE_MAX)
                value.resize(ANALYZE_XML_VALUE_MAX);
            if (static_cast<int32_t>(value.size()) != x.lengths[i] ||
                (x.lengths[i] > 0 && std::memcmp(value.data(), x.values[i], value.size()) != 0)) {
                // The first level that differs is closed with everything inside it, because an
                // inner element cannot outlive its parent. The levels before it stay open and are
                // not written again.
                rc = CloseDownTo(work, i, ctx);
                break;
            }
        }
    }
    if (rc != 0)
        return rc;
    for (int32_t i = x.open; i < level; ++i) {
        const GroupItemDef& item = group->items[i];
        const GroupKeyEntry& entry = key->entries[i];
        std::string value = GroupValueText(item, entry, c->charCode);
        std::string shown;
        // shown is only what gets written. The raw value is what is saved below, since the
        // comparison for the next row works on unconverted values.
        rc = Escaped(work, value, item.function != GROUP_VAL && (entry.marks & CSV_MARK_ESCAPE) != 0, entry, &shown,
                     ctx);
        if (rc == 0)
            rc = Out(work, "<", ctx);
        if (rc == 0)
            rc = iOutputXmlLabel(work, &item, ctx);
        if (rc == 0)
            rc = Out(work, ">" + shown, ctx);
        if (rc != 0)
            return rc;
        size_t saved = value.size() < size_t{ANALYZE_XML_VALUE_MAX} ? value.size() : size_t{ANALYZE_XML_VALUE_MAX};
        x.values[i] = static_cast<char*>(std::malloc(saved + 1));
        if (x.values[i] == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        std::memcpy(x.values[i], value.data(), saved);
        x.values[i][saved] = '\0';
        x.lengths[i] = static_cast<int32_t>(saved);
        // The level counts as open only once its tag is written and its value saved, so
        // CloseDownTo always finds a saved value for each level it closes.
        x.open = i + 1;
    }
    rc = qevaXMLDataOut(work->fd, work->output, work->set, work->values, &work->stack, &c->conv, ctx, work->line,
                        &c->firstArithmeticError, &c->errorItem);
    if (rc != 0) {
        if (rc == QEVA_ERR_WRITE)
            qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, c->outPath != nullptr ? c->outPath : kStandardOutput,
                              QEVA_SYS_WRITE, errno);
        Trace(ctx, rc, "qevaXMLDataOut error", __LINE__);
        return rc;
    }
    // The innermost element belongs to this row alone and is closed at once, while the outer ones
    // wait for the next row to be compared. A level 0 row has no element of its own.
    if (level >= 1)
        rc = CloseDownTo(work, level - 1, ctx);
    return rc;
}

int iOutputLastXml(AnalyzeWork* work, QevaMsgContext* ctx) {
    return CloseDownTo(work, 0, ctx);
}

void iFreeXmlOpenState(XmlOpenState* state) {
    // Frees the saved values without writing end tags. All slots are visited, not just the open
    // ones, so the state must have been zeroed before first use; calling this twice does no harm.
    for (int32_t i = 0; i < ANALYZE_MAX_GROUP_ITEMS; ++i) {
        std::free(state->values[i]);
        state->values[i] = nullptr;
        state->lengths[i] = 0;
    }
    state->open = 0;
}

int iOutputRelult(AnalyzeWork* work, const HydraLeafEntry* entry, QevaMsgContext* ctx) {
    const HydraLeaf* leaf = entry->leaf;
    GroupKeyRecord unpacked;
    // The key may lie in the local record, so it must not be kept beyond this call.
    const GroupKeyRecord* key = ttlLeafKey(leaf, &unpacked);
    // Only leaves of full depth add to the key total; subtotal and grand total rows do not.
    if (leaf->level == work->info->group->count)
        work->groupKeyBytes += iGetGroupKeySize(key);
    int64_t size = 0;
    int rc = iMakeRPNData(work->info->existing, entry, work->values, &size, ctx);
    if (rc != 0) {
        Trace(ctx, rc, "iMakeRPNData error", __LINE__);
    } else {
        work->valueBytes += size;
        if (work->context->outputType == ANALYZE_OUT_XML) {
            rc = iOutputXml(work, leaf, key, ctx);
            if (rc != 0)
                Trace(ctx, rc, "iOutputXml error", __LINE__);
        } else {
            rc = iOutputCsv(work, leaf, key, ctx);
            if (rc != 0)
                Trace(ctx, rc, "iOutputCsv error", __LINE__);
        }
    }
    // The values stay until the next leaf's iMakeRPNData or the end of the run clears them.
    return rc;
}

} // extern "C"
