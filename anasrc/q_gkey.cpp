// Group key records (see q_gkey.h).
#include "anasrc/q_gkey.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "anasrc/ttlByteOrder.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaSrtChgData.h"
#include "qevasrc/qevaCalcFunc.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\q_gkey";
constexpr uint32_t kSignBit = 0x80000000u;
constexpr int32_t kValKeyBytes = QEVA_FIX_WORDS * 4;
constexpr size_t kRecordRounding = 64;

int TooBig(const GroupRecordOrigin* origin, int32_t item, QevaMsgContext* ctx) {
    QevaLibLo_SetMessage(ctx, "04011", 4, origin != nullptr ? origin->fileName : "",
                         origin != nullptr ? origin->recordNumber : int64_t{0}, item + 1, qevaEngineName(ctx));
    return QEVA_ERR_OVERFLOW;
}

// The val key of a number: sign bit inverted, words most significant byte first.
void ValKey(const uint32_t* fix, unsigned char* key) {
    for (int w = 0; w < QEVA_FIX_WORDS; ++w)
        ttlPutBigEndian32(key + 4 * w, w == 0 ? fix[w] ^ kSignBit : fix[w]);
}

// One entry's bytes before they are laid out in the record: the key (inverted with a 0x00 byte
// after it for a DESC text) and the shown value.
struct Pieces {
    const unsigned char* key = nullptr;
    int32_t keyLength = 0;
    bool descText = false;
    const unsigned char* shown = nullptr;
    int32_t shownLength = 0;
    char* cut = nullptr; // rlen: the cut value, freed once laid out
    unsigned char valKey[kValKeyBytes];
    QevaFix fix;
};

int BuildEntry(const GroupItemDef& item, const GroupValue& value, int32_t index, int32_t charCode,
               const GroupRecordOrigin* origin, GroupKeyEntry* entry, Pieces* pieces, QevaMsgContext* ctx) {
    entry->subtotal = item.subtotal;
    if (item.column < 0 || value.text == nullptr || value.length <= 0)
        return QEVA_OK;
    if (item.function == GROUP_VAL) {
        char* number = nullptr;
        int32_t numberLength = 0;
        int rc = SrtChgData(value.text, value.length, SRT_MODE_VAL, 0, &number, &numberLength, nullptr, charCode, ctx);
        if (rc != 0) {
            ttlExprTrace(ctx, kModule, rc, "SrtChgData Error", __LINE__);
            return rc == QEVA_ERR_OVERFLOW ? TooBig(origin, index, ctx) : rc;
        }
        QevaFix& fix = pieces->fix;
        std::memset(fix, 0, sizeof fix);
        rc = item.argumentFlag ? qevaStringToDblFix(number, numberLength, fix, item.argument)
                               : qevaStringToDbl(number, numberLength, fix);
        std::free(number);
        if (rc != 0) {
            ttlExprTrace(ctx, kModule, rc, "qevaStringToDbl or qevaStringToDblFix Error", __LINE__);
            return TooBig(origin, index, ctx);
        }
        ValKey(fix, pieces->valKey);
        if (item.desc)
            iInvertBytes(pieces->valKey, kValKeyBytes);
        pieces->key = pieces->valKey;
        pieces->keyLength = kValKeyBytes;
        pieces->shown = reinterpret_cast<const unsigned char*>(fix);
        pieces->shownLength = kValKeyBytes;
        return QEVA_OK;
    }
    if (item.function == GROUP_RLEN) {
        char* cut = nullptr;
        int32_t cutLength = 0;
        int rc = SrtChgData(value.text, value.length, SRT_MODE_RLEN, item.argument, &cut, &cutLength, nullptr, charCode,
                            ctx);
        if (rc != 0) {
            ttlExprTrace(ctx, kModule, rc, "SrtChgData Error", __LINE__);
            return rc == QEVA_ERR_OVERFLOW ? TooBig(origin, index, ctx) : rc;
        }
        pieces->cut = cut;
        pieces->key = reinterpret_cast<const unsigned char*>(cut);
        pieces->keyLength = cutLength;
    } else {
        pieces->key = reinterpret_cast<const unsigned char*>(value.text);
        pieces->keyLength = value.length < ANALYZE_KEY_LENGTH_PLAIN ? value.length : ANALYZE_KEY_LENGTH_PLAIN;
    }
    entry->marks = value.marks;
    entry->markCount = value.markCount;
    if (item.desc) {
        // The key as it was is what the result shows; the stored key is key + 0x00, inverted.
        pieces->descText = true;
        pieces->shown = pieces->key;
        pieces->shownLength = pieces->keyLength;
    }
    return QEVA_OK;
}

// Bytes of the record's store for the pieces (each copy with a NUL after it).
size_t StoreBytes(const Pieces* pieces, int32_t count) {
    size_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (pieces[i].key == nullptr)
            continue;
        bytes += static_cast<size_t>(pieces[i].keyLength) + (pieces[i].descText ? 2 : 1);
        if (pieces[i].shown != nullptr)
            bytes += static_cast<size_t>(pieces[i].shownLength) + 1;
    }
    return bytes;
}

size_t EntriesEnd(int32_t count) {
    return offsetof(GroupKeyRecord, entries) + sizeof(GroupKeyEntry) * static_cast<size_t>(count);
}

// Copies the pieces into the store that follows the entries; the entries point there.
void LayOut(GroupKeyRecord* record, const Pieces* pieces) {
    unsigned char* at = reinterpret_cast<unsigned char*>(record) + EntriesEnd(record->count);
    for (int32_t i = 0; i < record->count; ++i) {
        const Pieces& p = pieces[i];
        GroupKeyEntry& entry = record->entries[i];
        if (p.key == nullptr)
            continue;
        if (p.shown != nullptr) {
            std::memcpy(at, p.shown, static_cast<size_t>(p.shownLength));
            at[p.shownLength] = 0;
            entry.shown = reinterpret_cast<char*>(at);
            entry.shownLength = p.shownLength;
            at += p.shownLength + 1;
        }
        std::memcpy(at, p.key, static_cast<size_t>(p.keyLength));
        at[p.keyLength] = 0;
        entry.key = at;
        entry.keyLength = p.keyLength;
        if (p.descText) {
            iInvertBytes(at, p.keyLength + 1);
            at[p.keyLength + 1] = 0;
            entry.keyLength += 1;
            at += 1;
        }
        at += p.keyLength + 1;
    }
}

// A record no leaf kept comes back here, so that most records need no allocation. One spare for
// the process, taken and given back whole by exchange: a thread-local one costs a look-up call
// per use in a shared library, twice a record.
struct SpareRecord {
    std::atomic<GroupKeyRecord*> record{nullptr};
    ~SpareRecord() { std::free(record.exchange(nullptr)); }
};
SpareRecord spare;

// Packed keys: a flags byte per entry, then its numbers seven bits a byte (low bits first, the high
// bit set while more follow), then its shown and key bytes.
constexpr unsigned char kPackedKey = 1;
constexpr unsigned char kPackedShown = 2;

size_t VarBytes(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

unsigned char* PutVar(unsigned char* at, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    while (v >= 0x80) {
        *at++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *at++ = static_cast<unsigned char>(v);
    return at;
}

const unsigned char* GetVar(const unsigned char* at, int32_t* value) {
    uint32_t v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *at++;
        v |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            break;
    }
    *value = static_cast<int32_t>(v);
    return at;
}

} // namespace

extern "C" {

void iInvertBytes(unsigned char* bytes, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(~bytes[i]);
}

int iChgGroupItemValues(const GroupDef* group, const GroupValue* values, int32_t charCode,
                        const GroupRecordOrigin* origin, GroupKeyRecord** key, QevaMsgContext* ctx) {
    *key = nullptr;
    if (group == nullptr || group->count < 0 || group->count > ANALYZE_MAX_GROUP_ITEMS)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    GroupKeyEntry entries[ANALYZE_MAX_GROUP_ITEMS];
    Pieces pieces[ANALYZE_MAX_GROUP_ITEMS];
    for (int32_t i = 0; i < group->count; ++i)
        entries[i] = GroupKeyEntry{};
    int rc = QEVA_OK;
    for (int32_t i = 0; i < group->count && rc == 0; ++i)
        rc = BuildEntry(group->items[i], values[i], i, charCode, origin, &entries[i], &pieces[i], ctx);
    GroupKeyRecord* record = nullptr;
    const size_t bytes = rc == 0 ? EntriesEnd(group->count) + StoreBytes(pieces, group->count) : 0;
    if (rc == 0) {
        GroupKeyRecord* taken = spare.record.exchange(nullptr, std::memory_order_acquire);
        if (taken != nullptr && static_cast<size_t>(taken->capacity) >= bytes) {
            record = taken;
        } else {
            // Too small: it waits for a record that fits.
            if (taken != nullptr)
                iFreeGroupKey(taken);
            // A little slack, so that the record can serve again for keys a little longer.
            const size_t room = (bytes + kRecordRounding - 1) / kRecordRounding * kRecordRounding;
            record = static_cast<GroupKeyRecord*>(std::malloc(room));
            if (record == nullptr)
                rc = ttlExprMemory(ctx, kModule, __LINE__);
            else
                record->capacity = static_cast<int32_t>(room);
        }
    }
    if (record != nullptr) {
        record->count = group->count;
        record->grandTotal = group->grandTotal;
        record->users = 0;
        record->used = static_cast<int32_t>(bytes);
        record->packed = nullptr;
        std::memcpy(record->entries, entries, sizeof(GroupKeyEntry) * static_cast<size_t>(group->count));
        LayOut(record, pieces);
    }
    for (int32_t i = 0; i < group->count; ++i)
        std::free(pieces[i].cut);
    if (rc != 0)
        return rc;
    *key = record;
    return QEVA_OK;
}

int iViewGroupItemValues(const GroupDef* group, const GroupValue* values, GroupKeyRecord* view) {
    if (group == nullptr || group->count < 0 || group->count > ANALYZE_MAX_GROUP_ITEMS)
        return 0;
    for (int32_t i = 0; i < group->count; ++i) {
        if (group->items[i].function != GROUP_PLAIN || group->items[i].desc)
            return 0;
    }
    view->count = group->count;
    view->grandTotal = group->grandTotal;
    view->users = 0;
    view->capacity = -1;
    view->used = static_cast<int32_t>(EntriesEnd(group->count));
    view->packed = nullptr;
    for (int32_t i = 0; i < group->count; ++i) {
        // As BuildEntry makes a plain item's entry, without the copy into a store.
        const GroupItemDef& item = group->items[i];
        const GroupValue& value = values[i];
        GroupKeyEntry& entry = view->entries[i];
        entry = GroupKeyEntry{};
        entry.subtotal = item.subtotal;
        if (item.column < 0 || value.text == nullptr || value.length <= 0)
            continue;
        entry.key = reinterpret_cast<unsigned char*>(const_cast<char*>(value.text));
        entry.keyLength = value.length < ANALYZE_KEY_LENGTH_PLAIN ? value.length : ANALYZE_KEY_LENGTH_PLAIN;
        entry.marks = value.marks;
        entry.markCount = value.markCount;
    }
    return 1;
}

void iFreeGroupKey(GroupKeyRecord* key) {
    if (key == nullptr || key->users > 0 || key->capacity < 0)
        return;
    // Once in the spare slot the record may be taken, and freed, by another thread at once: its
    // capacity is read before.
    const int32_t capacity = key->capacity;
    GroupKeyRecord* other = spare.record.exchange(key, std::memory_order_acq_rel);
    if (other != nullptr && other->capacity > capacity) {
        // The larger of the two stays.
        other = spare.record.exchange(other, std::memory_order_acq_rel);
    }
    std::free(other);
}

size_t iPackedGroupKeyBytes(const GroupKeyRecord* key) {
    size_t bytes = 2;
    for (int32_t i = 0; i < key->count; ++i) {
        const GroupKeyEntry& e = key->entries[i];
        bytes += 1 + VarBytes(e.keyLength) + VarBytes(e.subtotal) + VarBytes(e.shownLength) + VarBytes(e.marks) +
                 VarBytes(e.markCount);
        if (e.key != nullptr)
            bytes += static_cast<size_t>(e.keyLength) + 1;
        if (e.shown != nullptr)
            bytes += static_cast<size_t>(e.shownLength) + 1;
    }
    return bytes;
}

const unsigned char* iPackGroupKey(const GroupKeyRecord* key, void* memory) {
    auto* at = static_cast<unsigned char*>(memory);
    *at++ = static_cast<unsigned char>(key->count);
    *at++ = static_cast<unsigned char>(key->grandTotal);
    for (int32_t i = 0; i < key->count; ++i) {
        const GroupKeyEntry& e = key->entries[i];
        *at++ =
            static_cast<unsigned char>((e.key != nullptr ? kPackedKey : 0) | (e.shown != nullptr ? kPackedShown : 0));
        at = PutVar(at, e.keyLength);
        at = PutVar(at, e.subtotal);
        at = PutVar(at, e.shownLength);
        at = PutVar(at, e.marks);
        at = PutVar(at, e.markCount);
        // The bytes and a NUL after them, as in a record's store (a view's bytes lie in the input).
        if (e.shown != nullptr) {
            std::memcpy(at, e.shown, static_cast<size_t>(e.shownLength));
            at[e.shownLength] = 0;
            at += e.shownLength + 1;
        }
        if (e.key != nullptr) {
            std::memcpy(at, e.key, static_cast<size_t>(e.keyLength));
            at[e.keyLength] = 0;
            at += e.keyLength + 1;
        }
    }
    return static_cast<const unsigned char*>(memory);
}

const GroupKeyRecord* iUnpackGroupKey(const unsigned char* packed, GroupKeyRecord* record) {
    const unsigned char* at = packed;
    record->count = *at++;
    record->grandTotal = *at++;
    record->users = 0;
    record->capacity = -1;
    record->used = static_cast<int32_t>(EntriesEnd(record->count));
    record->packed = packed;
    for (int32_t i = 0; i < record->count; ++i) {
        GroupKeyEntry& e = record->entries[i];
        const unsigned char flags = *at++;
        at = GetVar(at, &e.keyLength);
        at = GetVar(at, &e.subtotal);
        at = GetVar(at, &e.shownLength);
        at = GetVar(at, &e.marks);
        at = GetVar(at, &e.markCount);
        e.shown = nullptr;
        e.key = nullptr;
        if (flags & kPackedShown) {
            e.shown = reinterpret_cast<char*>(const_cast<unsigned char*>(at));
            at += e.shownLength + 1;
        }
        if (flags & kPackedKey) {
            e.key = const_cast<unsigned char*>(at);
            at += e.keyLength + 1;
        }
    }
    return record;
}

} // extern "C"
