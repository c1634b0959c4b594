// Leaf updates and merges of the grouping tree (see q_mkr.h).
#include "anasrc/q_mkr.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "anasrc/t_csvr.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaSrtChgData.h"
#include "qevasrc/qevaCalcFunc.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\q_mkr";
constexpr int32_t kFixBytes = QEVA_FIX_WORDS * 4;
constexpr int32_t kLongFixBytes = QEVA_LONGFIX_WORDS * 4;
constexpr int32_t kInt64Bytes = QEVA_INT64_WORDS * 4;
static_assert(sizeof(HydraSlot{}.words) >= static_cast<size_t>(kLongFixBytes), "a number lives in its slot");
__extension__ typedef unsigned __int128 u128;

void Trace(QevaMsgContext* ctx, int rc, const char* text, int line) {
    ttlExprTrace(ctx, kModule, rc, text, line);
}

// Sums that came near their type's end (ttlSumsNearLimit). Written only when one does, so the
// common sum pays one comparison.
std::atomic<uint64_t> nearLimit{0};

// An integer sum beyond this, or a value beyond it, counts as near the end of 64 bits: sums of at
// most QEVA_THREADS_LIMIT (64) parts of that size, and any prefix of them, stay inside 2^62.
constexpr int64_t kIntSumBound = int64_t{1} << 56;

void NoteIntSum(int64_t sum) {
    if (sum > kIntSumBound || sum < -kIntSumBound)
        nearLimit.fetch_add(1, std::memory_order_relaxed);
}

// A QevaLongFix sum of 2^139 or more either way (the top 21 of its 160 bits not all equal): 64
// such parts stay below 2^145, far inside the arithmetic range of 10^45.
void NoteLongFixSum(const uint32_t* words) {
    const uint32_t top = words[0] >> 11;
    if (top != 0 && top != 0x1FFFFFu)
        nearLimit.fetch_add(1, std::memory_order_relaxed);
}

uint32_t* Words(HydraSlot* slot) {
    return slot->words;
}
const uint32_t* Words(const HydraSlot* slot) {
    return slot->words;
}

// Gives the slot a zeroed number of `type`; a text it held is freed.
void Retype(HydraSlot* slot, int32_t type) {
    ttlFreeSlotValue(slot);
    std::memset(slot->words, 0, sizeof slot->words);
    slot->type = static_cast<int16_t>(type);
}

int64_t SlotInt(const HydraSlot* slot) {
    return qevaWordsToInt64(Words(slot));
}

// A stored integer becomes a QevaFix (kinds 4, 5) or a QevaLongFix (kinds 3, 6).
int WidenInt(HydraSlot* slot, bool longFix) {
    QevaFix fix;
    int rc = qevaInt64ToDbl(SlotInt(slot), fix);
    QevaLongFix wide;
    if (rc == 0 && longFix)
        rc = qevaDblToLDbl(fix, wide);
    if (rc != 0)
        return rc;
    Retype(slot, longFix ? SLOT_LONG_FIX : SLOT_FIX);
    std::memcpy(slot->words, longFix ? wide : fix, static_cast<size_t>(longFix ? kLongFixBytes : kFixBytes));
    return QEVA_OK;
}

// Signed comparison of two QevaFix, most significant word first.
int CompareFix(const uint32_t* a, const uint32_t* b) {
    if (a[0] != b[0])
        return static_cast<int32_t>(a[0]) < static_cast<int32_t>(b[0]) ? -1 : 1;
    for (int w = 1; w < QEVA_FIX_WORDS; ++w) {
        if (a[w] != b[w])
            return a[w] < b[w] ? -1 : 1;
    }
    return 0;
}

bool IsSumKind(int32_t kind) {
    return kind == EXIST_AVG || kind == EXIST_SUM;
}
bool IsExtremeKind(int32_t kind) {
    return kind == EXIST_MAX || kind == EXIST_MIN;
}
bool IsNumericKind(int32_t kind) {
    return IsSumKind(kind) || IsExtremeKind(kind);
}

int Overflow(const ExistingItem& item, const LeafOrigin* origin, QevaMsgContext* ctx) {
    QevaLibLo_SetMessage(ctx, "04007", 4, origin != nullptr ? origin->fileName : "",
                         origin != nullptr ? origin->recordNumber : int64_t{0}, item.itemNumber + 1,
                         qevaEngineName(ctx));
    return QEVA_ERR_OVERFLOW;
}

int CountUp(HydraSlot* slot) {
    if (slot->count == INT32_MAX)
        return QEVA_ERR_OVERFLOW;
    ++slot->count;
    return QEVA_OK;
}

// A text that is only an optional sign and at most 18 significant digits: its value, which is what
// the val conversion and qevaStringToInt64 make of it.
bool PlainInteger(const LeafValue& v, int64_t* value) {
    int32_t i = 0;
    const bool negative = v.text[0] == '-';
    if (v.text[0] == '-' || v.text[0] == '+')
        i = 1;
    if (i >= v.length)
        return false;
    int64_t n = 0;
    int32_t significant = 0;
    for (; i < v.length; ++i) {
        const char c = v.text[i];
        if (c < '0' || c > '9')
            return false;
        if (significant > 0 || c != '0')
            ++significant;
        if (significant > SRT_MAX_INT_DIGITS)
            return false;
        n = n * 10 + (c - '0');
    }
    *value = negative ? -n : n;
    return true;
}

// A text that is only an optional sign, at most 18 significant integer digits, a point and one
// to 18 fraction digits: the val conversion gives the same number in its own spelling, which the
// text conversions read as they read this one.
bool PlainDecimal(const LeafValue& v) {
    int32_t i = v.length > 0 && (v.text[0] == '-' || v.text[0] == '+') ? 1 : 0;
    int32_t significant = 0;
    const int32_t intStart = i;
    for (; i < v.length && v.text[i] >= '0' && v.text[i] <= '9'; ++i) {
        if (significant > 0 || v.text[i] != '0')
            ++significant;
    }
    if (i == intStart || significant > SRT_MAX_INT_DIGITS || i >= v.length || v.text[i] != '.')
        return false;
    const int32_t fractionStart = ++i;
    for (; i < v.length && v.text[i] >= '0' && v.text[i] <= '9'; ++i) {
    }
    return i == v.length && i > fractionStart && i - fractionStart <= SRT_MAX_FRACTION_DIGITS;
}

// The magnitude, scaled by 10^18, and sign of a text of the PlainDecimal form or an optionally
// signed integer of at most 18 significant digits: what the text's conversion makes of it. False
// for any other text.
bool PlainScaled(const LeafValue& v, u128* magnitude, bool* negative) {
    int32_t i = v.length > 0 && (v.text[0] == '-' || v.text[0] == '+') ? 1 : 0;
    *negative = i == 1 && v.text[0] == '-';
    uint64_t integer = 0;
    int32_t significant = 0;
    const int32_t intStart = i;
    for (; i < v.length && v.text[i] >= '0' && v.text[i] <= '9'; ++i) {
        if (significant > 0 || v.text[i] != '0')
            ++significant;
        if (significant > SRT_MAX_INT_DIGITS)
            return false;
        integer = integer * 10 + static_cast<uint64_t>(v.text[i] - '0');
    }
    if (i == intStart)
        return false;
    uint64_t fraction = 0;
    int32_t fractionDigits = 0;
    if (i < v.length) {
        if (v.text[i] != '.')
            return false;
        for (++i; i < v.length && v.text[i] >= '0' && v.text[i] <= '9'; ++i) {
            if (++fractionDigits > QEVA_FIX_SCALE_DIGITS)
                return false;
            fraction = fraction * 10 + static_cast<uint64_t>(v.text[i] - '0');
        }
        if (i != v.length || fractionDigits == 0)
            return false;
    }
    static constexpr uint64_t kScale[QEVA_FIX_SCALE_DIGITS + 1] = {1000000000000000000ULL,
                                                                    100000000000000000ULL,
                                                                    10000000000000000ULL,
                                                                    1000000000000000ULL,
                                                                    100000000000000ULL,
                                                                    10000000000000ULL,
                                                                    1000000000000ULL,
                                                                    100000000000ULL,
                                                                    10000000000ULL,
                                                                    1000000000ULL,
                                                                    100000000ULL,
                                                                    10000000ULL,
                                                                    1000000ULL,
                                                                    100000ULL,
                                                                    10000ULL,
                                                                    1000ULL,
                                                                    100ULL,
                                                                    10ULL,
                                                                    1ULL};
    *magnitude = static_cast<u128>(integer) * 1000000000000000000ULL + fraction * kScale[fractionDigits];
    return true;
}

// A QevaLongFix sum (160 bits, two's complement, 18 decimals, most significant word first) plus a
// PlainScaled value (below 10^36), added in place when the sum is below 2^145 either way, where
// neither 160 bits nor the arithmetic range (10^45 - 1) can be passed: the words the conversion
// and the sum make. False, with the sum untouched, for a sum nearer the range's end.
bool AddScaledToLongFix(uint32_t* words, u128 magnitude, bool negative) {
    const uint32_t top = words[0] >> 17;
    if (top != 0 && top != 0x7FFFu)
        return false;
    const bool below = negative && magnitude != 0;
    const u128 low = below ? ~magnitude + 1 : magnitude;
    u128 sum = 0;
    for (int w = 1; w < 5; ++w)
        sum = (sum << 32) | words[w];
    const u128 added = sum + low;
    const uint32_t carry = added < sum ? 1u : 0u;
    words[0] = words[0] + (below ? 0xFFFFFFFFu : 0u) + carry;
    for (int w = 4; w >= 1; --w)
        words[w] = static_cast<uint32_t>(added >> (32 * (4 - w)));
    NoteLongFixSum(words);
    return true;
}

// One numeric value (kinds 3 to 6) into its slot.
int Accumulate(const ExistingItem& item, HydraSlot* slot, const LeafValue& v, int32_t charCode, QevaMsgContext* ctx) {
    int64_t plain = 0;
    if (slot->type != SLOT_LONG_FIX && slot->type != SLOT_FIX && PlainInteger(v, &plain)) {
        // The common case without the conversion's allocation.
        int rc = SrtSetFuncExecTest(plain, item.kind, slot, ctx);
        if (rc != 0 && rc != QEVA_ERR_MEMORY)
            Trace(ctx, rc, "SrtSetFuncExec error", __LINE__);
        return rc;
    }
    // A sum that left the integers or has no value yet, and a plain number: the common case of
    // decimal values. A first value makes the sum a QevaLongFix of that value, as its conversion
    // and the widening do.
    if ((slot->type == SLOT_LONG_FIX || slot->type == SLOT_NONE) && IsSumKind(item.kind)) {
        u128 magnitude = 0;
        bool negative = false;
        if (PlainScaled(v, &magnitude, &negative)) {
            if (slot->type == SLOT_NONE)
                Retype(slot, SLOT_LONG_FIX);
            if (AddScaledToLongFix(Words(slot), magnitude, negative))
                return QEVA_OK;
        }
    }
    char* converted = nullptr;
    const char* number = v.text;
    int32_t length = v.length;
    int32_t point = 1;
    int rc = QEVA_OK;
    if (!PlainDecimal(v)) {
        rc = SrtChgData(v.text, v.length, SRT_MODE_VAL, 0, &converted, &length, &point, charCode, ctx);
        if (rc != 0) {
            Trace(ctx, rc, "SrtChgData error", __LINE__);
            return rc;
        }
        number = converted;
    }
    const bool wide = IsSumKind(item.kind);
    QevaFix fix = {0, 0, 0, 0};
    QevaLongFix longFix = {0, 0, 0, 0, 0};
    if (slot->type == SLOT_LONG_FIX) {
        rc = qevaStringToLDbl(number, length, longFix);
        if (rc != 0)
            Trace(ctx, rc, "qevaStringToLDbl error", __LINE__);
        else
            rc = SrtSetFuncExec(longFix, item.kind, slot, ctx);
    } else if (slot->type == SLOT_FIX) {
        rc = qevaStringToDbl(number, length, fix);
        if (rc != 0)
            Trace(ctx, rc, "qevaStringToDbl error", __LINE__);
        else
            rc = SrtSetFuncExec(fix, item.kind, slot, ctx);
    } else if (point == 0) {
        int64_t integer = 0;
        rc = qevaStringToInt64(number, length, &integer);
        if (rc != 0)
            Trace(ctx, rc, "qevaStringToInt64 error", __LINE__);
        else
            rc = SrtSetFuncExecTest(integer, item.kind, slot, ctx);
    } else {
        // A fraction: the slot leaves the integers (a stored integer is converted first).
        rc = qevaStringToDbl(number, length, fix);
        if (rc != 0) {
            Trace(ctx, rc, "qevaStringToDbl error", __LINE__);
        } else {
            if (slot->type == SLOT_INT64)
                rc = WidenInt(slot, wide);
            if (rc == 0 && wide)
                rc = qevaDblToLDbl(fix, longFix);
            if (rc == 0)
                rc = SrtSetFuncExec(wide ? longFix : fix, item.kind, slot, ctx);
        }
    }
    std::free(converted);
    if (rc != 0 && rc != QEVA_ERR_MEMORY)
        Trace(ctx, rc, "SrtSetFuncExec error", __LINE__);
    return rc;
}

int CopyText(HydraSlot* target, const char* text, int32_t length, int32_t count, int32_t marks, int32_t markCount,
             QevaMsgContext* ctx) {
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    ttlFreeSlotValue(target);
    target->type = SLOT_TEXT;
    target->count = count;
    target->text = HydraSlotText{copy, length, marks, markCount};
    return QEVA_OK;
}

// A record of its own for a view of a record's values (capacity -1), which lives only as long as
// its record: the entries, then each shown value and key with a NUL after it, as
// iChgGroupItemValues lays them out, so that it is equal in every entry to the record that would
// have been built. NULL (03000) when memory is short.
GroupKeyRecord* OwnKey(const GroupKeyRecord* view, QevaMsgContext* ctx) {
    const size_t head = offsetof(GroupKeyRecord, entries) + sizeof(GroupKeyEntry) * static_cast<size_t>(view->count);
    size_t bytes = head;
    for (int32_t i = 0; i < view->count; ++i) {
        const GroupKeyEntry& e = view->entries[i];
        if (e.shown != nullptr)
            bytes += static_cast<size_t>(e.shownLength) + 1;
        if (e.key != nullptr)
            bytes += static_cast<size_t>(e.keyLength) + 1;
    }
    auto* record = static_cast<GroupKeyRecord*>(std::malloc(bytes));
    if (record == nullptr) {
        ttlExprMemory(ctx, kModule, __LINE__);
        return nullptr;
    }
    record->count = view->count;
    record->grandTotal = view->grandTotal;
    record->users = 0;
    record->capacity = static_cast<int32_t>(bytes);
    record->used = static_cast<int32_t>(bytes);
    record->copy = nullptr;
    unsigned char* at = reinterpret_cast<unsigned char*>(record) + head;
    for (int32_t i = 0; i < view->count; ++i) {
        GroupKeyEntry& e = record->entries[i];
        e = view->entries[i];
        if (e.shown != nullptr) {
            std::memcpy(at, e.shown, static_cast<size_t>(e.shownLength));
            at[e.shownLength] = 0;
            e.shown = reinterpret_cast<char*>(at);
            at += e.shownLength + 1;
        }
        if (e.key != nullptr) {
            std::memcpy(at, e.key, static_cast<size_t>(e.keyLength));
            at[e.keyLength] = 0;
            e.key = at;
            at += e.keyLength + 1;
        }
    }
    return record;
}

// Leaf creation (zeroed slots, the key record kept). The in-memory run keeps its leaves and key
// records in the tree's own memory, which goes at the end of the run in one piece. The per-bucket
// pass keeps a record: a view of the record's values is copied once, for all leaves it makes, so
// only a record that makes a leaf pays for a key record.
int Leaf(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, int32_t level, int32_t phase,
         Hydra* hydra, HydraLeaf** leaf, QevaMsgContext* ctx) {
    if (node->record != nullptr) {
        *leaf = node->record;
        return QEVA_OK;
    }
    int32_t slots = existing != nullptr ? existing->count : 0;
    // The leaf and its slots in one allocation: the slots follow the leaf.
    static_assert(sizeof(HydraLeaf) % alignof(HydraSlot) == 0, "slots follow the leaf");
    const size_t bytes = sizeof(HydraLeaf) + sizeof(HydraSlot) * static_cast<size_t>(slots > 0 ? slots : 1);
    const bool inTree = phase == ANALYZE_IN_MEMORY;
    // A detail leaf whose key the node path holds takes no packed copy of the key. The in-memory
    // run keeps no key record: a view of the record's values (capacity -1) is copied like a record.
    const bool onPath = inTree && key->packed == nullptr && level == key->count && level > 0 && ttlKeyFromNodes(key);
    // The leaf first: a node made for this record is the last piece taken, so the leaf follows it.
    auto* made = static_cast<HydraLeaf*>(inTree ? ttlHydraLeafMemory(hydra, node, bytes) : std::calloc(1, bytes));
    if (made == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    GroupKeyRecord* kept = key;
    const unsigned char* packed = nullptr;
    if (!inTree && key->capacity < 0) {
        if (key->copy == nullptr)
            key->copy = OwnKey(key, ctx);
        if (key->copy == nullptr) {
            std::free(made);
            return QEVA_ERR_MEMORY;
        }
        kept = key->copy;
    } else if (onPath) {
        kept = nullptr;
    } else if (inTree) {
        if (key->packed == nullptr) {
            void* memory = ttlHydraLeafMemory(hydra, node, iPackedGroupKeyBytes(key));
            if (memory == nullptr)
                return ttlExprMemory(ctx, kModule, __LINE__);
            key->packed = iPackGroupKey(key, memory);
        }
        packed = key->packed;
        kept = nullptr;
    }
    auto* slotArray = reinterpret_cast<HydraSlot*>(made + 1);
    for (int32_t i = 0; i < (slots > 0 ? slots : 1); ++i)
        slotArray[i].inLeaf = inTree ? 2 : 1;
    // The in-memory run never gives an entry back: it lives with the node, without a line of its own.
    HydraLeafEntry* entry = inTree ? ttlHydraNodeEntry(hydra, node) : iGetHydraOutput(hydra, ctx);
    // Only a first-value item puts a text (of its own memory) in a slot (CopyText); numbers and
    // counts live in the slot itself.
    for (int32_t i = 0; inTree && hydra->nodeLeafTexts == 0 && i < slots; ++i) {
        if (!IsNumericKind(existing->items[i].kind) && existing->items[i].kind != EXIST_COUNT_ALL &&
            existing->items[i].kind != EXIST_COUNT_ITEM)
            hydra->nodeLeafTexts = 1;
    }
    if (entry == nullptr) {
        if (!inTree)
            std::free(made);
        if (kept != key && kept != nullptr && kept->users == 0) {
            // The copy no leaf holds: it goes, and the record's next leaf would make it again.
            key->copy = nullptr;
            iFreeGroupKey(kept);
        }
        return QEVA_ERR_MEMORY;
    }
    made->workCount = slots;
    made->level = static_cast<int16_t>(level);
    made->slots = slotArray;
    made->key = kept;
    if (onPath) {
        made->pathFlags = static_cast<uint16_t>(HYDRA_KEY_ON_PATH | ttlKeyFlags(key));
        made->pathNode = node;
    } else {
        made->packedKey = packed;
    }
    if (kept != nullptr)
        ++kept->users;
    node->leaf = entry;
    node->record = made;
    entry->leaf = made;
    *leaf = made;
    return QEVA_OK;
}

} // namespace

GroupValue* ttlCsvWorkValues(const ExistingInfo* existing, CsvReader* reader, QevaMsgContext* ctx) {
    int32_t count = existing != nullptr ? existing->count : 0;
    int32_t need = count > 0 ? count : 1;
    if (need > reader->valueCapacity) {
        auto* grown =
            static_cast<GroupValue*>(std::realloc(reader->values, sizeof(GroupValue) * static_cast<size_t>(need)));
        if (grown == nullptr) {
            ttlExprMemory(ctx, kModule, __LINE__);
            return nullptr;
        }
        reader->values = grown;
        reader->valueCapacity = need;
    }
    const CsvFieldTable* fields = reader->fields;
    for (int32_t i = 0; i < count; ++i) {
        int32_t column = existing->items[i].column;
        reader->values[i] = GroupValue{};
        if (fields != nullptr && column >= 0 && column < fields->count) {
            const CsvField& f = fields->fields[column];
            reader->values[i] = GroupValue{fields->text + f.offset, f.length, f.marks, f.markCount};
        }
    }
    return reader->values;
}

extern "C" {

void ttlFreeSlotValue(HydraSlot* slot) {
    if (slot->type == SLOT_TEXT) {
        std::free(slot->text.value);
        slot->text.value = nullptr;
    }
}

int32_t ttlSlotValueBytes(const HydraSlot* slot) {
    switch (slot->type) {
    case SLOT_TEXT:
        return slot->text.length;
    case SLOT_FIX:
        return kFixBytes;
    case SLOT_LONG_FIX:
        return kLongFixBytes;
    case SLOT_INT64:
        return kInt64Bytes;
    default:
        return 0;
    }
}

int SrtSetFuncExec(const uint32_t* value, int32_t kind, HydraSlot* slot, QevaMsgContext* ctx) {
    int rc = QEVA_OK;
    if (IsSumKind(kind)) {
        if (slot->type == SLOT_INT64)
            rc = WidenInt(slot, true);
        else if (slot->type != SLOT_LONG_FIX)
            Retype(slot, SLOT_LONG_FIX);
        if (rc != 0)
            return rc;
        if (qevaAddLDblLDbl(Words(slot), value) != 0) {
            Trace(ctx, QEVA_ERR_OVERFLOW, "qevaAddDblDbl error", __LINE__);
            return QEVA_ERR_OVERFLOW;
        }
        NoteLongFixSum(Words(slot));
        return QEVA_OK;
    }
    if (!IsExtremeKind(kind))
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    if (slot->type == SLOT_NONE || slot->type == SLOT_TEXT) {
        Retype(slot, SLOT_FIX);
        std::memcpy(slot->words, value, kFixBytes);
        return QEVA_OK;
    }
    if (slot->type == SLOT_INT64)
        rc = WidenInt(slot, false);
    if (rc != 0)
        return rc;
    int order = CompareFix(value, Words(slot));
    if ((kind == EXIST_MAX && order > 0) || (kind == EXIST_MIN && order < 0))
        std::memcpy(slot->words, value, kFixBytes);
    return QEVA_OK;
}

int SrtSetFuncExecTest(int64_t value, int32_t kind, HydraSlot* slot, QevaMsgContext* ctx) {
    if (!IsNumericKind(kind))
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    if (slot->type == SLOT_FIX || slot->type == SLOT_LONG_FIX) {
        // The slot already left the integers: the value follows it.
        QevaFix fix;
        QevaLongFix wide;
        int rc = qevaInt64ToDbl(value, fix);
        if (rc == 0 && slot->type == SLOT_LONG_FIX)
            rc = qevaDblToLDbl(fix, wide);
        if (rc != 0)
            return rc;
        return SrtSetFuncExec(slot->type == SLOT_LONG_FIX ? wide : fix, kind, slot, ctx);
    }
    if (slot->type != SLOT_INT64) {
        Retype(slot, SLOT_INT64);
        qevaInt64ToWords(value, Words(slot));
        if (IsSumKind(kind))
            NoteIntSum(value);
        return QEVA_OK;
    }
    int64_t stored = SlotInt(slot);
    if (IsSumKind(kind)) {
        int64_t sum = stored;
        if (qevaAddInt64Int64(&sum, value) == 0) {
            qevaInt64ToWords(sum, Words(slot));
            NoteIntSum(sum);
            return QEVA_OK;
        }
        nearLimit.fetch_add(1, std::memory_order_relaxed);
        // Overflow: the sum as it stood and the new value continue exactly in QevaLongFix.
        QevaFix fix;
        QevaLongFix wide;
        int rc = WidenInt(slot, true);
        if (rc == 0)
            rc = qevaInt64ToDbl(value, fix);
        if (rc == 0)
            rc = qevaDblToLDbl(fix, wide);
        if (rc != 0)
            return rc;
        if (qevaAddLDblLDbl(Words(slot), wide) != 0) {
            Trace(ctx, QEVA_ERR_OVERFLOW, "qevaAddLDblLDbl error", __LINE__);
            return QEVA_ERR_OVERFLOW;
        }
        return QEVA_OK;
    }
    if ((kind == EXIST_MAX && value > stored) || (kind == EXIST_MIN && value < stored))
        qevaInt64ToWords(value, Words(slot));
    return QEVA_OK;
}

int ttlMergeFuncWork(int32_t kind, HydraSlot* target, const HydraSlot* source, QevaMsgContext* ctx) {
    if (kind == EXIST_COUNT_ALL)
        return QEVA_OK;
    if (kind == EXIST_AVG || kind == EXIST_COUNT_ITEM) {
        int64_t sum = static_cast<int64_t>(target->count) + source->count;
        if (sum > INT32_MAX || sum < source->count)
            return QEVA_ERR_OVERFLOW;
        target->count = static_cast<int32_t>(sum);
    }
    if (kind == EXIST_FIRST || kind == EXIST_RLEN || kind == EXIST_VAL) {
        if (source->type == SLOT_TEXT && target->type == SLOT_NONE)
            return CopyText(target, source->text.value, source->text.length, source->count, source->text.marks,
                            source->text.markCount, ctx);
        return QEVA_OK;
    }
    if (!IsNumericKind(kind) || source->type == SLOT_NONE)
        return QEVA_OK;
    if (source->type == SLOT_INT64)
        return SrtSetFuncExecTest(SlotInt(source), kind, target, ctx);
    if (source->type == SLOT_LONG_FIX || source->type == SLOT_FIX)
        return SrtSetFuncExec(Words(source), kind, target, ctx);
    return qevaInternalErrMsg(ctx, kModule, __LINE__);
}

int iSubLeafCopy(const ExistingInfo* existing, const HydraLeafEntry* source, HydraLeafEntry* target,
                 const LeafOrigin* origin, QevaMsgContext* ctx) {
    const HydraLeaf* from = source->leaf;
    HydraLeaf* to = target->leaf;
    for (int32_t i = 0; i < existing->count; ++i) {
        if (from->slots[i].count == 0 || existing->items[i].kind == EXIST_COUNT_ALL)
            continue;
        int rc = ttlMergeFuncWork(existing->items[i].kind, &to->slots[i], &from->slots[i], ctx);
        if (rc == QEVA_ERR_OVERFLOW) {
            Trace(ctx, rc, "ttlMergeFuncWork error", __LINE__);
            return Overflow(existing->items[i], origin, ctx);
        }
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

int ttlMargeRetInf(HydraLeafEntry* target, const HydraLeafEntry* source, const ExistingInfo* existing,
                   const LeafOrigin* origin, QevaMsgContext* ctx) {
    const HydraLeaf* from = source->leaf;
    HydraLeaf* to = target->leaf;
    for (int32_t i = 0; i < existing->count; ++i) {
        int32_t kind = existing->items[i].kind;
        if (IsNumericKind(kind) && from->slots[i].type == SLOT_NONE)
            continue;
        int rc = QEVA_OK;
        if (kind == EXIST_COUNT_ALL) {
            int64_t sum = static_cast<int64_t>(to->slots[i].count) + from->slots[i].count;
            if (sum > INT32_MAX || sum < 0)
                rc = QEVA_ERR_OVERFLOW;
            else
                to->slots[i].count = static_cast<int32_t>(sum);
        } else {
            rc = ttlMergeFuncWork(kind, &to->slots[i], &from->slots[i], ctx);
        }
        if (rc == QEVA_ERR_OVERFLOW) {
            Trace(ctx, rc, "ttlMergeFuncWork error", __LINE__);
            return Overflow(existing->items[i], origin, ctx);
        }
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

int ttlLeafUpdate(HydraLeaf* leaf, const ExistingInfo* existing, const LeafValue* values, int32_t level, int32_t n,
                  int32_t phase, int32_t charCode, const LeafOrigin* origin, QevaMsgContext* ctx) {
    // The subtotals of the per-bucket pass are built by merging: only the leaf is made here.
    if (phase == ANALYZE_PER_BUCKET && level < n)
        return QEVA_OK;
    for (int32_t i = 0; i < leaf->workCount; ++i) {
        const ExistingItem& item = existing->items[i];
        HydraSlot* slot = &leaf->slots[i];
        int rc = QEVA_OK;
        if (item.kind == EXIST_COUNT_ALL) {
            rc = CountUp(slot);
        } else if (level == n && values[i].text != nullptr && values[i].length > 0) {
            const LeafValue& v = values[i];
            if (IsNumericKind(item.kind)) {
                rc = CountUp(slot);
                if (rc == 0)
                    rc = Accumulate(item, slot, v, charCode, ctx);
            } else if (item.kind == EXIST_COUNT_ITEM) {
                rc = CountUp(slot);
            } else if (slot->type == SLOT_NONE) {
                rc = CopyText(slot, v.text, v.length, 1, v.marks, v.markCount, ctx);
            }
        }
        if (rc == QEVA_ERR_OVERFLOW) {
            Trace(ctx, rc, "The overflow was generated", __LINE__);
            return Overflow(item, origin, ctx);
        }
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

int ttlMakeLeafValues(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, const GroupValue* values,
                      int32_t level, int32_t charCode, Hydra* hydra, int32_t phase, const GroupRecordOrigin* origin,
                      QevaMsgContext* ctx) {
    HydraLeaf* leaf = nullptr;
    int rc = Leaf(node, existing, key, level, phase, hydra, &leaf, ctx);
    if (rc != 0)
        return rc;
    return ttlLeafUpdate(leaf, existing, values, level, key->count, phase, charCode, origin, ctx);
}

int iMakeLeaf(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, const CsvFieldTable* fields,
              int32_t level, int32_t charCode, Hydra* hydra, int32_t phase, CsvReader* reader, QevaMsgContext* ctx) {
    if (reader == nullptr || reader->fields != fields)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    GroupValue* values = ttlCsvWorkValues(existing, reader, ctx);
    if (values == nullptr)
        return QEVA_ERR_MEMORY;
    LeafOrigin origin{reader->fileName, ttlCsvShownRecord(reader)};
    return ttlMakeLeafValues(node, existing, key, values, level, charCode, hydra, phase, &origin, ctx);
}

uint64_t ttlSumsNearLimit(void) {
    return nearLimit.load(std::memory_order_relaxed);
}

int ttlLeafMergeLater(HydraLeaf* target, HydraLeaf* source, const ExistingInfo* existing, QevaMsgContext* ctx) {
    int failed = QEVA_OK;
    for (int32_t i = 0; i < target->workCount && i < source->workCount; ++i) {
        const int32_t kind = existing->items[i].kind;
        HydraSlot* to = &target->slots[i];
        HydraSlot* from = &source->slots[i];
        int rc = QEVA_OK;
        if (from->count != 0) {
            const int64_t count = static_cast<int64_t>(to->count) + from->count;
            if (kind == EXIST_COUNT_ALL || kind == EXIST_COUNT_ITEM || IsNumericKind(kind)) {
                if (count > INT32_MAX)
                    rc = QEVA_ERR_OVERFLOW;
                else if (kind == EXIST_COUNT_ALL || kind == EXIST_COUNT_ITEM)
                    to->count = static_cast<int32_t>(count);
            }
            if (rc == 0 && IsNumericKind(kind)) {
                if (from->type == SLOT_NONE) {
                } else if (to->type == SLOT_NONE) {
                    std::memcpy(to->words, from->words, sizeof to->words);
                    to->type = from->type;
                } else if (from->type == SLOT_INT64) {
                    rc = SrtSetFuncExecTest(SlotInt(from), kind, to, ctx);
                } else {
                    rc = SrtSetFuncExec(Words(from), kind, to, ctx);
                }
                if (rc == 0)
                    to->count = static_cast<int32_t>(count);
            } else if (rc == 0 && from->type == SLOT_TEXT && to->type == SLOT_NONE) {
                // The earlier part had no value: the later part's first one is the group's. The
                // text moves over, so that the later leaf keeps nothing to free.
                to->type = SLOT_TEXT;
                to->count = from->count;
                to->text = from->text;
                from->type = SLOT_NONE;
                from->text.value = nullptr;
            }
        }
        if (rc != 0 && failed == 0)
            failed = rc;
        ttlFreeSlotValue(from);
    }
    return failed;
}

} // extern "C"
