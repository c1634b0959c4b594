// Group key records (see q_gkey.h).
#include "anasrc/q_gkey.h"

#include <cstdlib>
#include <cstring>

#include "anasrc/ttlByteOrder.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaSrtChgData.h"
#include "qevasrc/qevaCalcFunc.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\q_gkey";
constexpr uint32_t kSignBit = 0x80000000u;
constexpr int32_t kValKeyBytes = QEVA_FIX_WORDS * 4;

unsigned char* CopyBytes(const void* bytes, int32_t length) {
    auto* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy != nullptr) {
        std::memcpy(copy, bytes, static_cast<size_t>(length));
        copy[length] = 0;
    }
    return copy;
}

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

int BuildEntry(const GroupItemDef& item, const GroupValue& value, int32_t index, int32_t charCode,
               const GroupRecordOrigin* origin, GroupKeyEntry* entry, QevaMsgContext* ctx) {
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
        QevaFix fix = {0, 0, 0, 0};
        rc = item.argumentFlag ? qevaStringToDblFix(number, numberLength, fix, item.argument)
                               : qevaStringToDbl(number, numberLength, fix);
        std::free(number);
        if (rc != 0) {
            ttlExprTrace(ctx, kModule, rc, "qevaStringToDbl or qevaStringToDblFix Error", __LINE__);
            return TooBig(origin, index, ctx);
        }
        unsigned char key[kValKeyBytes];
        ValKey(fix, key);
        if (item.desc)
            iInvertBytes(key, kValKeyBytes);
        entry->key = CopyBytes(key, kValKeyBytes);
        entry->shown = reinterpret_cast<char*>(CopyBytes(fix, kValKeyBytes));
        if (entry->key == nullptr || entry->shown == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        entry->keyLength = kValKeyBytes;
        entry->shownLength = kValKeyBytes;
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
        entry->key = reinterpret_cast<unsigned char*>(cut);
        entry->keyLength = cutLength;
    } else {
        int32_t length = value.length < ANALYZE_KEY_LENGTH_PLAIN ? value.length : ANALYZE_KEY_LENGTH_PLAIN;
        entry->key = CopyBytes(value.text, length);
        if (entry->key == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        entry->keyLength = length;
    }
    entry->marks = value.marks;
    entry->markCount = value.markCount;
    if (item.desc) {
        // The key as it was is what the result shows; the stored key is key + 0x00, inverted.
        auto* inverted = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(entry->keyLength) + 2));
        if (inverted == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        std::memcpy(inverted, entry->key, static_cast<size_t>(entry->keyLength));
        inverted[entry->keyLength] = 0;
        iInvertBytes(inverted, entry->keyLength + 1);
        inverted[entry->keyLength + 1] = 0;
        entry->shown = reinterpret_cast<char*>(entry->key);
        entry->shownLength = entry->keyLength;
        entry->key = inverted;
        entry->keyLength += 1;
    }
    return QEVA_OK;
}

void FreeEntries(GroupKeyRecord* key) {
    for (int32_t i = 0; i < key->count; ++i) {
        std::free(key->entries[i].key);
        std::free(key->entries[i].shown);
    }
    std::free(key);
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
    auto* record = static_cast<GroupKeyRecord*>(std::calloc(1, sizeof(GroupKeyRecord)));
    if (record == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    record->count = group->count;
    record->grandTotal = group->grandTotal;
    for (int32_t i = 0; i < group->count; ++i) {
        int rc = BuildEntry(group->items[i], values[i], i, charCode, origin, &record->entries[i], ctx);
        if (rc != 0) {
            FreeEntries(record);
            return rc;
        }
    }
    *key = record;
    return QEVA_OK;
}

void iFreeGroupKey(GroupKeyRecord* key) {
    if (key == nullptr || key->users > 0)
        return;
    FreeEntries(key);
}

} // extern "C"
