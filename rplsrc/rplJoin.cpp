// Join keys, the key index, matching and result lines (see rplJoin.h).
#include "rplsrc/rplJoin.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaDataOut.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\rplsrc\\com\\rplJoin";
constexpr const char* kStandardOutput = "(standard output)";
constexpr int32_t kEarlyWrite = 262144; // bytes of the result buffer that are written out

int MemoryShort(ReplaceContext* c, const char* step, int line) {
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", QEVA_ERR_MEMORY, step, kModule, line);
    QevaLibLo_SetMessage(&c->msg, "03000", 1, qevaEngineName(&c->msg));
    return QEVA_ERR_MEMORY;
}

int AppendKey(JoinKeyBuffer* key, const char* bytes, int64_t length, ReplaceContext* c) {
    if (length <= 0)
        return 0;
    const int64_t needed = key->length + length + 1;
    if (needed > INT32_MAX)
        return MemoryShort(c, "rplGetRealcData error", __LINE__);
    if (needed > key->capacity) {
        const int64_t capacity = (needed + RPL_KEY_STEP - 1) / RPL_KEY_STEP * RPL_KEY_STEP;
        auto* grown = static_cast<char*>(std::realloc(key->bytes, static_cast<size_t>(capacity)));
        if (grown == nullptr)
            return MemoryShort(c, "rplGetRealcData error", __LINE__);
        key->bytes = grown;
        key->capacity = static_cast<int32_t>(capacity);
    }
    std::memcpy(key->bytes + key->length, bytes, static_cast<size_t>(length));
    key->length += static_cast<int32_t>(length);
    return 0;
}

JoinKeyState* NewState(ReplaceContext* c) {
    JoinWork* w = c->work.get();
    auto* s = static_cast<JoinKeyState*>(rplPoolPiece(w->keyPool, sizeof(JoinKeyState), c));
    if (s == nullptr) {
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],rplJoinGetNewState error,File[%s(%d)]\n", QEVA_ERR_MEMORY, kModule,
                        __LINE__);
        return nullptr;
    }
    std::memset(s, 0, sizeof *s);
    ++w->index.stateCount;
    return s;
}

uint64_t KeyHash(const unsigned char* bytes, int32_t length) {
    uint64_t h = 0xcbf29ce484222325ULL ^ static_cast<uint64_t>(length);
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001B3ULL;
        h ^= h >> 29;
    }
    // The bytes after the whole words: from a key of a word or more, the key's last word (which
    // overlaps the words before, so that no byte is read one by one); from a shorter key, its
    // bytes one by one.
    uint64_t tail = 0;
    if (i < length && length >= 8) {
        std::memcpy(&tail, bytes + length - 8, 8);
    } else {
        for (int32_t k = 0; i + k < length; ++k)
            tail |= static_cast<uint64_t>(bytes[i + k]) << (8 * k);
    }
    h = (h ^ tail) * 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Moves the open-addressing table `*slots` (`*count` slots) into a fresh one of `size` slots
// (exceptions: memory short, the old table kept).
template <class Slot, class Used, class Hash>
void Regrow(Slot** slots, size_t* count, size_t size, Used used, Hash hashOf) {
    auto* grown = static_cast<Slot*>(qevaBigAlloc(size * sizeof(Slot)));
    if (grown == nullptr)
        throw std::bad_alloc();
    std::memset(static_cast<void*>(grown), 0, size * sizeof(Slot));
    const size_t mask = size - 1;
    for (size_t i = 0; i < *count; ++i) {
        const Slot& slot = (*slots)[i];
        if (!used(slot))
            continue;
        size_t at = hashOf(slot) & mask;
        while (used(grown[at]))
            at = (at + 1) & mask;
        grown[at] = slot;
    }
    std::free(*slots);
    *slots = grown;
    *count = size;
}

// Whether the first n bytes (at most 16) of a and b agree, in a few word compares.
inline bool HeadEquals(const unsigned char* a, const unsigned char* b, size_t n) {
    auto word8 = [](const unsigned char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto word4 = [](const unsigned char* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    if (n >= 8) // two words that overlap where n < 16
        return word8(a) == word8(b) && word8(a + n - 8) == word8(b + n - 8);
    if (n >= 4)
        return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The slot of the key in the exact-key table: its own, or the free one where it would go.
const JoinExactSlot* FindSlot(const JoinKeyIndex* index, uint64_t hash, const unsigned char* bytes, int32_t length) {
    const size_t mask = index->exactSize - 1;
    const size_t head = length < 16 ? static_cast<size_t>(length) : 16;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const JoinExactSlot& slot = index->exact[at];
        if (slot.first == nullptr)
            return &slot;
        if (slot.length == length && HeadEquals(slot.head, bytes, head) &&
            (length <= 16 || std::memcmp(index->exactBytes.data() + slot.offset, bytes + 16,
                                         static_cast<size_t>(length) - 16) == 0))
            return &slot;
    }
}

JoinExactSlot* ExactSlot(JoinKeyIndex* index, uint64_t hash, const unsigned char* bytes, int32_t length) {
    return const_cast<JoinExactSlot*>(FindSlot(index, hash, bytes, length));
}

// The bytes of the key a filled slot holds: its head, or gathered into `room`.
const unsigned char* SlotKey(const JoinKeyIndex* index, const JoinExactSlot& slot, std::vector<unsigned char>* room) {
    if (slot.length <= 16)
        return slot.head;
    room->resize(static_cast<size_t>(slot.length));
    std::memcpy(room->data(), slot.head, 16);
    std::memcpy(room->data() + 16, index->exactBytes.data() + slot.offset, static_cast<size_t>(slot.length) - 16);
    return room->data();
}

// The hash of the key a filled slot holds.
uint64_t SlotHash(const JoinKeyIndex* index, const JoinExactSlot& slot) {
    std::vector<unsigned char> room;
    return KeyHash(SlotKey(index, slot, &room), slot.length);
}

// The size of a key table holding `keys` keys at most half full, grown in powers of two from `size`.
size_t HalfFullSize(size_t size, size_t keys) {
    if (size == 0)
        size = 1024;
    while (keys * 2 > size)
        size *= 2;
    return size;
}

// Makes the exact-key table large enough for `keys` keys, at most half full (exceptions: memory
// short).
void ExactRoom(JoinKeyIndex* index, size_t keys) {
    const size_t size = HalfFullSize(index->exactSize, keys);
    if (size == index->exactSize)
        return;
    Regrow(
        &index->exact, &index->exactSize, size, [](const JoinExactSlot& s) { return s.first != nullptr; },
        [index](const JoinExactSlot& s) { return SlotHash(index, s); });
}

// Enters the key of its first record (exceptions: memory short).
void AddExact(JoinKeyIndex* index, JoinMasterRecord* first, const unsigned char* bytes, int32_t length) {
    ExactRoom(index, index->exactFilled + 1);
    const size_t rest = length > 16 ? static_cast<size_t>(length) - 16 : 0;
    if (index->exactBytes.size() + rest > UINT32_MAX)
        throw std::bad_alloc();
    const uint64_t hash = KeyHash(bytes, length);
    JoinExactSlot* slot = ExactSlot(index, hash, bytes, length);
    *slot = JoinExactSlot{first, length, static_cast<uint32_t>(index->exactBytes.size()), {}};
    first->last = first;
    std::memcpy(slot->head, bytes, length < 16 ? static_cast<size_t>(length) : 16);
    index->exactBytes.insert(index->exactBytes.end(), bytes + (length - static_cast<int32_t>(rest)), bytes + length);
    ++index->exactFilled;
}

// ---- The compact table (see JoinKeyIndex::compact) ----

constexpr uint64_t kAddressBits = 0x0000FFFFFFFFFFFFULL;

const unsigned char* RecordKey(const JoinMasterRecord* r) {
    return reinterpret_cast<const unsigned char*>(r) + sizeof(JoinMasterRecord) +
           sizeof(JoinValue*) * static_cast<size_t>(r->outputCount);
}

JoinMasterRecord* WordRecord(uint64_t word) {
    return reinterpret_cast<JoinMasterRecord*>(static_cast<uintptr_t>(word & kAddressBits));
}

// Whether two keys of `length` bytes agree: a few word compares up to 16 bytes.
bool SameKey(const unsigned char* a, const unsigned char* b, int32_t length) {
    return length <= 16 ? HeadEquals(a, b, static_cast<size_t>(length))
                        : std::memcmp(a, b, static_cast<size_t>(length)) == 0;
}

bool RecordHasKey(const JoinMasterRecord* r, const unsigned char* bytes, int32_t length) {
    return r->keyLength == length && SameKey(RecordKey(r), bytes, length);
}

// The word of the key: its own, or the free one where it would go.
uint64_t* CompactFind(const JoinKeyIndex* index, uint64_t hash, const unsigned char* bytes, int32_t length) {
    const size_t mask = index->exactSize - 1;
    const uint64_t tag = hash & ~kAddressBits;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        uint64_t& word = index->compact[at];
        if (word == 0 || ((word & ~kAddressBits) == tag && RecordHasKey(WordRecord(word), bytes, length)))
            return &word;
    }
}

// As ExactRoom, for the compact table (exceptions: memory short).
void CompactRoom(JoinKeyIndex* index, size_t keys) {
    const size_t size = HalfFullSize(index->exactSize, keys);
    if (size == index->exactSize)
        return;
    Regrow(
        &index->compact, &index->exactSize, size, [](uint64_t w) { return w != 0; },
        [](uint64_t w) {
            const JoinMasterRecord* r = WordRecord(w);
            return KeyHash(RecordKey(r), r->keyLength);
        });
}

// Enters the key of its first record, whose piece holds the key, at the free word `free` that
// a search found for it (NULL: none yet) unless the table grows (exceptions: memory short).
void CompactAdd(JoinKeyIndex* index, JoinMasterRecord* first, uint64_t hash, uint64_t* free) {
    const auto address = reinterpret_cast<uintptr_t>(first);
    if ((address & ~kAddressBits) != 0)
        throw std::bad_alloc(); // never on this system's 47-bit user addresses
    const size_t size = index->exactSize;
    CompactRoom(index, index->exactFilled + 1);
    if (free == nullptr || index->exactSize != size)
        free = CompactFind(index, hash, RecordKey(first), first->keyLength);
    *free = (hash & ~kAddressBits) | address;
    first->last = first;
    ++index->exactFilled;
}

// The first record of the key in whichever table the index has; NULL for a key not entered.
JoinMasterRecord* FirstRecord(const JoinKeyIndex* index, uint64_t hash, const unsigned char* bytes, int32_t length) {
    if (index->compact != nullptr)
        return WordRecord(*CompactFind(index, hash, bytes, length));
    return FindSlot(index, hash, bytes, length)->first;
}

uint64_t PrefixHash(uint64_t running, int32_t length) {
    uint64_t h = running ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h != 0 ? h : 1;
}

// The prefix's slot, or the free one where it would go.
JoinPrefixSlot* PrefixSlot(JoinKeyIndex* index, uint64_t hash) {
    const size_t mask = index->prefixSize - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        JoinPrefixSlot& slot = index->prefixes[at];
        if (slot.hash == 0 || slot.hash == hash)
            return &slot;
    }
}

// Room for `more` prefixes at most three quarters full (exceptions: memory short).
void PrefixRoom(JoinKeyIndex* index, size_t more) {
    size_t size = index->prefixSize == 0 ? 1024 : index->prefixSize;
    while ((index->prefixFilled + more) * 4 > size * 3)
        size *= 2;
    if (size == index->prefixSize)
        return;
    Regrow(
        &index->prefixes, &index->prefixSize, size, [](const JoinPrefixSlot& s) { return s.hash != 0; },
        [](const JoinPrefixSlot& s) { return s.hash; });
}

// The states the automaton would make for a new key, entering its prefixes (exceptions: memory
// short). The prefixes present are those up to some length, so that length is found by halving.
int32_t PrefixStates(JoinKeyIndex* index, const unsigned char* bytes, int32_t length) {
    std::vector<uint64_t>& hashes = index->prefixHashes;
    hashes.resize(static_cast<size_t>(length) + 1);
    uint64_t running = 0xcbf29ce484222325ULL;
    for (int32_t b = 1; b <= length; ++b) {
        running = (running ^ bytes[b - 1]) * 0x100000001B3ULL;
        hashes[static_cast<size_t>(b)] = PrefixHash(running, b);
    }
    PrefixRoom(index, static_cast<size_t>(length));
    int32_t lo = 0, hi = length;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (PrefixSlot(index, hashes[static_cast<size_t>(mid)])->hash != 0)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo == length)
        return 0;
    const uint32_t nibble = 1u << (bytes[lo] >> 4);
    uint32_t* follow = lo == 0 ? &index->rootFollow : &PrefixSlot(index, hashes[static_cast<size_t>(lo)])->follow;
    const int32_t states = 2 * (length - lo) - ((*follow & nibble) != 0 ? 1 : 0);
    *follow |= nibble;
    for (int32_t b = lo + 1; b <= length; ++b) {
        JoinPrefixSlot* slot = PrefixSlot(index, hashes[static_cast<size_t>(b)]);
        const uint32_t next = b < length ? 1u << (bytes[b] >> 4) : 0;
        if (slot->hash == 0) {
            *slot = JoinPrefixSlot{hashes[static_cast<size_t>(b)], next};
            ++index->prefixFilled;
        } else {
            slot->follow |= next;
        }
    }
    return states;
}

// The states the automaton would make for a new key (exceptions: memory short; see JoinKeyIndex).
int32_t NewStates(JoinKeyIndex* index, const unsigned char* bytes, int32_t length) {
    if (index->ordered) {
        std::vector<unsigned char>& last = index->lastKey;
        const size_t common = std::min(last.size(), static_cast<size_t>(length));
        size_t same = 0;
        while (same < common && last[same] == bytes[same])
            ++same;
        const bool after = index->exactFilled == 0 || same == last.size() ||
                           (same < static_cast<size_t>(length) && bytes[same] > last[same]);
        if (after) {
            // The nibbles shared with the last key: whole bytes, and the high nibble of the next.
            const int32_t shared = 2 * static_cast<int32_t>(same) +
                                   (same < last.size() && same < static_cast<size_t>(length) &&
                                            (bytes[same] >> 4) == (last[same] >> 4)
                                        ? 1
                                        : 0);
            last.assign(bytes, bytes + length);
            return 2 * length - shared;
        }
        // Out of order: from now on the prefix table, with every key entered so far.
        index->ordered = false;
        last.clear();
        last.shrink_to_fit();
        for (size_t i = 0; i < index->exactSize; ++i) {
            if (const uint64_t word = index->compact[i]; word != 0)
                PrefixStates(index, RecordKey(WordRecord(word)), WordRecord(word)->keyLength);
        }
    }
    return PrefixStates(index, bytes, length);
}

// "==" alone: the record goes behind the records of an equal key, or heads a new key whose
// states are only counted.
int EnterExactOnly(JoinMasterRecord* record, const unsigned char* bytes, int32_t length, uint64_t hash,
                   ReplaceContext* c) {
    JoinKeyIndex* index = &c->work->index;
    try {
        uint64_t* free = nullptr;
        if (index->exactFilled > 0) {
            free = CompactFind(index, hash, bytes, length);
            if (JoinMasterRecord* first = WordRecord(*free); first != nullptr) {
                first->last->next = record;
                first->last = record;
                return 0;
            }
        }
        const int32_t states = NewStates(index, bytes, length);
        CompactAdd(index, record, hash, free);
        for (int32_t k = 0; k < states; ++k)
            ttlMemTallyPiece(&index->tally, sizeof(JoinKeyState));
        index->stateCount += states;
    } catch (const std::bad_alloc&) {
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],rplJoinGetNewState error,File[%s(%d)]\n", QEVA_ERR_MEMORY, kModule,
                        __LINE__);
        return QEVA_ERR_MEMORY;
    }
    return 0;
}

// Bytes of a value's copy: the value and its text with the NUL, in whole pointer widths.
int64_t ValueBytes(int32_t length) {
    return (static_cast<int64_t>(sizeof(JoinValue)) + length + 1 + 7) / 8 * 8;
}

// Copies `v` to *at and moves *at past it.
JoinValue* CopyValue(const JoinValue* v, char** at) {
    auto* copy = reinterpret_cast<JoinValue*>(*at);
    *copy = *v;
    copy->text = *at + sizeof(JoinValue);
    std::memcpy(copy->text, v->text, static_cast<size_t>(v->length));
    copy->text[v->length] = '\0';
    *at += ValueBytes(v->length);
    return copy;
}

// One nibble step from `s` in the completed index.
inline const JoinKeyState* Step(const JoinKeyState* s, unsigned char byte) {
    return s->next[byte >> 4]->next[byte & 0x0F];
}

int AddMatch(JoinMasterRecord* r, ReplaceContext* c) {
    r->matched = 1;
    return rplAddPtr(&c->work->matches, r, RPL_MATCH_STEP, c);
}

// "=": every record of the master whose key occurs in the key, by end position.
int RunPmmPart(int32_t master, const JoinKeyBuffer& key, ReplaceContext* c) {
    const JoinKeyState* s = c->work->index.root;
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.bytes);
    for (int32_t i = 0; i < key.length; ++i) {
        s = Step(s, bytes[i]);
        for (JoinMasterRecord* r = s->outputs; r != nullptr; r = r->next) {
            if (r->masterIndex == master && !r->matched) {
                int rc = AddMatch(r, c);
                if (rc != 0)
                    return rc;
            }
        }
    }
    return 0;
}

// "==": the records of the master whose key equals the key. They head the output list of the
// state where the key ends, which the exact-key table gives; without an equal key there is none.
// Each record stands once in that list, so none is marked: the record's line stays clean, and a
// look-up writes nothing into the master records.
int RunPmmPerfect(int32_t master, const JoinKeyBuffer& key, ReplaceContext* c) {
    JoinKeyIndex* index = &c->work->index;
    if (index->exactFilled == 0)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.bytes);
    const JoinMasterRecord* first = nullptr;
    bool known = false;
    for (int32_t k = 0; k < c->work->hintCount && !known; ++k) {
        const JoinKeyHint& h = c->work->hints[k];
        if (h.length == key.length && SameKey(reinterpret_cast<const unsigned char*>(h.key), bytes, key.length)) {
            first = h.first;
            // A candidate of the compact table is the key's record only when it holds the key.
            known = first == nullptr || index->compact == nullptr || RecordHasKey(first, bytes, key.length);
        }
    }
    if (!known)
        first = FirstRecord(index, KeyHash(bytes, key.length), bytes, key.length);
    for (JoinMasterRecord* r = const_cast<JoinMasterRecord*>(first); r != nullptr; r = r->next) {
        if (r->masterIndex == master && r->keyLength == key.length) {
            int rc = rplAddPtr(&c->work->matches, r, RPL_MATCH_STEP, c);
            if (rc != 0)
                return rc;
        }
    }
    return 0;
}

JoinSlots NewRow(int32_t slotCount, ReplaceContext* c) {
    const int64_t size = static_cast<int64_t>(sizeof(JoinValue*)) * (slotCount > 0 ? slotCount : 1);
    auto* row = static_cast<JoinSlots>(rplPoolPiece(c->work->recordPool, size, c));
    if (row != nullptr)
        std::memset(row, 0, static_cast<size_t>(size));
    return row;
}

void SetMstRec(JoinSlots row, const JoinMasterRecord* r) {
    for (int32_t p = 0; p < r->outputCount; ++p)
        row[r->outputs[p].slot] = r->outputValues[p];
}

int WriteError(ReplaceContext* c, int rc, int line) {
    if (rc == QEVA_ERR_WRITE) {
        const std::string* path = c->settings.outputPath.get();
        qevaSysCallErrMsg(&c->msg, QEVA_FILE_OUTPUT, path != nullptr ? path->c_str() : kStandardOutput, QEVA_SYS_WRITE,
                          errno);
    }
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],rplWriteJoinResultFile error,File[%s(%d)]\n", rc, kModule, line);
    return rc;
}

// The whole line straight into the result buffer when it fits there and no value needs its
// quotes doubled; false leaves the buffer as it was. The bytes are those of the piece-by-piece
// path below.
bool PutPlainLine(ReplaceContext* c, JoinSlots row) {
    QevaBuf* b = c->work->output;
    const QevaRpnFormulaSet* set = c->settings.formulaSet.get();
    if (b == nullptr || b->text == nullptr || c->lineFeedLength < 1)
        return false;
    int64_t length = c->lineFeedLength + (set->itemCount > 0 ? set->itemCount - 1 : 0);
    for (int32_t i = 0; i < set->itemCount; ++i) {
        const JoinValue* v = row[set->items[i].tokens[0]];
        if (v == nullptr)
            continue;
        if ((v->escapeFlags & QEVA_TEXT_ESCAPE_CSV) != 0 && v->length > 0)
            return false;
        length += int64_t{v->length} + 2;
    }
    if (b->remaining <= length)
        return false;
    char* out = b->text + b->used;
    for (int32_t i = 0; i < set->itemCount; ++i) {
        if (i > 0)
            *out++ = ',';
        const JoinValue* v = row[set->items[i].tokens[0]];
        if (v == nullptr)
            continue;
        *out++ = '"';
        std::memcpy(out, v->text, static_cast<size_t>(v->length));
        out += v->length;
        *out++ = '"';
    }
    std::memcpy(out, c->lineFeed, static_cast<size_t>(c->lineFeedLength));
    out[c->lineFeedLength] = '\0';
    b->used += static_cast<int32_t>(length);
    b->remaining -= static_cast<int32_t>(length);
    return true;
}

// A line of single item references: quoted values, "" for an empty one, nothing for none.
int WritePlainLine(ReplaceContext* c, JoinSlots row) {
    if (PutPlainLine(c, row))
        return 0;
    JoinWork* w = c->work.get();
    const QevaRpnFormulaSet* set = c->settings.formulaSet.get();
    QevaMsgContext* ctx = &c->msg;
    int rc = 0;
    for (int32_t i = 0; rc == 0 && i < set->itemCount; ++i) {
        if (i > 0)
            rc = qevaResultBufOut(w->resultFd, w->output, 1, ",", ctx);
        const JoinValue* v = rc == 0 ? row[set->items[i].tokens[0]] : nullptr;
        if (v == nullptr)
            continue;
        const char* text = v->text;
        int32_t length = v->length;
        if ((v->escapeFlags & QEVA_TEXT_ESCAPE_CSV) != 0 && length > 0) {
            length = qevaConvStringData(&w->conv, v->text, v->length, v->specialCount, ctx);
            if (length < 0)
                return length;
            text = w->conv.convBuffer;
        }
        rc = qevaResultBufOut(w->resultFd, w->output, 1, "\"", ctx);
        if (rc == 0 && length > 0)
            rc = qevaResultBufOut(w->resultFd, w->output, length, text, ctx);
        if (rc == 0)
            rc = qevaResultBufOut(w->resultFd, w->output, 1, "\"", ctx);
    }
    if (rc == 0)
        rc = qevaResultBufOut(w->resultFd, w->output, c->lineFeedLength, c->lineFeed, ctx);
    return rc;
}

// A line through the formula evaluation.
int WriteComputedLine(ReplaceContext* c, JoinSlots row, int32_t slotCount) {
    JoinWork* w = c->work.get();
    uint64_t lineBytes = 0;
    int rc = 0;
    for (int32_t s = 0; s < slotCount; ++s) {
        QevaItemData& d = w->outputValues[s];
        const JoinValue* v = row[s];
        if (v == nullptr) {
            d.type = QEVA_IT_EMPTY_TEXT;
            d.value[0] = 1;
            continue;
        }
        d.text = static_cast<char*>(std::malloc(static_cast<size_t>(v->length) + 1));
        if (d.text == nullptr) {
            rc = qevaMemoryShortMsg(&c->msg, "malloc", errno, kModule, __LINE__);
            break;
        }
        std::memcpy(d.text, v->text, static_cast<size_t>(v->length) + 1);
        d.type = QEVA_IT_TEXT;
        d.textLength = v->length;
        d.textFlags = v->escapeFlags;
        d.escapeCount = v->specialCount;
        lineBytes += static_cast<uint64_t>(v->length) + 1;
    }
    const uint64_t peak = lineBytes + static_cast<uint64_t>(ttlMemReservSize(w->recordPool));
    if (peak > w->memoryPeak)
        w->memoryPeak = peak;
    if (rc == 0) {
        rc = qevaCSVDataOut(w->resultFd, w->output, c->settings.formulaSet.get(), c->lineFeedLength, c->lineFeed,
                            w->outputValues, &w->stack, &w->conv, 1, &c->msg, c->errorText, &w->firstError,
                            &w->errorItem);
    }
    for (int32_t s = 0; s < slotCount; ++s)
        qevaClearItemData(&w->outputValues[s]);
    return rc;
}

} // namespace

int rplGetJoinSigmaKey(const std::vector<JoinTerm>& terms, JoinValue* const* values, ReplaceContext* context) {
    JoinKeyBuffer* key = &context->work->key;
    key->length = 0;
    for (const JoinTerm& t : terms) {
        int rc = 0;
        if (t.kind == RPL_TERM_LITERAL) {
            rc = AppendKey(key, t.text.data(), static_cast<int64_t>(t.text.size()), context);
        } else if (const JoinValue* v = values != nullptr ? values[t.itemIndex] : nullptr; v != nullptr) {
            // Start and length may both be 2147483647: add them in 64 bits.
            const int64_t start = t.start;
            if (start < v->length) {
                const int64_t rest = v->length - start;
                const int64_t take = t.length < 0 || t.length > rest ? rest : t.length;
                rc = AppendKey(key, v->text + start, take, context);
            }
        }
        if (rc != 0)
            return rc;
    }
    if (key->bytes != nullptr)
        key->bytes[key->length] = '\0';
    return 0;
}

int rplInitializeJoinSigma(ReplaceContext* context) {
    JoinKeyIndex* index = &context->work->index;
    index->stateCount = 0;
    std::free(index->exact);
    index->exact = nullptr;
    std::free(index->compact);
    index->compact = nullptr;
    index->exactSize = 0;
    index->exactFilled = 0;
    index->exactBytes.clear();
    std::free(index->prefixes);
    index->prefixes = nullptr;
    index->prefixSize = 0;
    index->prefixFilled = 0;
    index->rootFollow = 0;
    index->ordered = true;
    index->lastKey.clear();
    index->automaton = 0;
    for (const JoinCondDef& cond : context->settings.conditions) {
        if (!cond.right.empty() && cond.op == RPL_OP_CONTAINED)
            index->automaton = 1;
    }
    if (index->automaton == 0) {
        // The root and the sink, counted.
        ttlMemTallyInit(&index->tally, RPL_KEY_POOL_KIB);
        ttlMemTallyPiece(&index->tally, sizeof(JoinKeyState));
        ttlMemTallyPiece(&index->tally, sizeof(JoinKeyState));
        index->stateCount = 2;
        return 0;
    }
    index->root = NewState(context);
    index->sink = index->root != nullptr ? NewState(context) : nullptr;
    if (index->sink == nullptr)
        return QEVA_ERR_MEMORY;
    for (JoinKeyState*& next : index->sink->next)
        next = index->root;
    index->sink->failure = index->root;
    return 0;
}

JoinMasterRecord* rplGetJoinSigmaOutput(int32_t masterIndex, JoinValue* const* values, ReplaceContext* context) {
    JoinWork* w = context->work.get();
    const std::vector<JoinOutputPair>& pairs = w->masters[static_cast<size_t>(masterIndex)].pairs;
    const auto count = static_cast<int32_t>(pairs.size());
    const int64_t pointerBytes = static_cast<int64_t>(sizeof(JoinValue*)) * count;
    int64_t copyBytes = 0;
    for (const JoinOutputPair& p : pairs) {
        if (const JoinValue* v = values[p.item]; v != nullptr)
            copyBytes += ValueBytes(v->length);
    }
    // With "==" alone the record, its value pointers and the copies are one piece, which only the
    // tally counts; with "=" the pool's figure counts the record and the pointers as they stand.
    const bool onePiece = w->index.automaton == 0;
    JoinMasterRecord* r = nullptr;
    JoinValue** outputValues = nullptr;
    char* copies = nullptr;
    if (onePiece) {
        const int64_t keyBytes = (static_cast<int64_t>(w->key.length) + 7) / 8 * 8;
        auto* piece = static_cast<char*>(rplPoolPiece(
            w->keyPool, static_cast<int64_t>(sizeof(JoinMasterRecord)) + pointerBytes + keyBytes + copyBytes, context));
        if (piece == nullptr)
            return nullptr;
        r = reinterpret_cast<JoinMasterRecord*>(piece);
        outputValues = reinterpret_cast<JoinValue**>(piece + sizeof(JoinMasterRecord));
        if (w->key.length > 0)
            std::memcpy(piece + sizeof(JoinMasterRecord) + pointerBytes, w->key.bytes,
                        static_cast<size_t>(w->key.length));
        copies = piece + sizeof(JoinMasterRecord) + pointerBytes + keyBytes;
        ttlMemTallyPiece(&w->index.tally, sizeof(JoinMasterRecord));
        ttlMemTallyPiece(&w->index.tally, static_cast<int32_t>(pointerBytes));
    } else {
        r = static_cast<JoinMasterRecord*>(rplPoolPiece(w->keyPool, sizeof(JoinMasterRecord), context));
        outputValues = r != nullptr ? static_cast<JoinValue**>(rplPoolPiece(w->keyPool, pointerBytes, context)) : nullptr;
        copies = outputValues != nullptr && copyBytes > 0
                     ? static_cast<char*>(rplPoolPiece(w->outputPool, copyBytes, context))
                     : nullptr;
        if (outputValues == nullptr || (copyBytes > 0 && copies == nullptr))
            return nullptr;
    }
    for (int32_t p = 0; p < count; ++p) {
        const JoinValue* v = values[pairs[static_cast<size_t>(p)].item];
        outputValues[p] = v != nullptr ? CopyValue(v, &copies) : nullptr;
    }
    *r = JoinMasterRecord{masterIndex, count, pairs.data(), w->key.length, 0, outputValues, nullptr, nullptr};
    return r;
}

int rplJoinMakeGoTo(JoinMasterRecord* record, ReplaceContext* context) {
    JoinWork* w = context->work.get();
    if (w->key.length == 0)
        return 0;
    if (w->index.automaton == 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(w->key.bytes);
        return EnterExactOnly(record, bytes, w->key.length, KeyHash(bytes, w->key.length), context);
    }
    JoinKeyState* s = w->index.root;
    const auto* bytes = reinterpret_cast<const unsigned char*>(w->key.bytes);
    for (int32_t i = 0; i < w->key.length; ++i) {
        for (int nibble : {bytes[i] >> 4, bytes[i] & 0x0F}) {
            if (s->next[nibble] == nullptr && (s->next[nibble] = NewState(context)) == nullptr)
                return QEVA_ERR_MEMORY;
            s = s->next[nibble];
        }
    }
    if (s->ownTail == nullptr) {
        try {
            AddExact(&w->index, record, bytes, w->key.length);
        } catch (const std::bad_alloc&) {
            // As for a state the pool cannot give.
            qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplJoinGetNewState error,File[%s(%d)]\n",
                            QEVA_ERR_MEMORY, kModule, __LINE__);
            return QEVA_ERR_MEMORY;
        }
        s->outputs = record;
    } else {
        s->ownTail->next = record;
    }
    s->ownTail = record;
    return 0;
}

const char* rplJoinRecordKey(const JoinMasterRecord* record) {
    return reinterpret_cast<const char*>(RecordKey(record));
}

int rplJoinEnterMaster(JoinMasterRecord* record, ReplaceContext* context) {
    JoinKeyIndex* index = &context->work->index;
    if (index->automaton != 0)
        return qevaInternalErrMsg(&context->msg, kModule, __LINE__);
    // The piece's output pairs are a copy of the run's, which outlive it.
    record->outputs = context->work->masters[static_cast<size_t>(record->masterIndex)].pairs.data();
    ttlMemTallyPiece(&index->tally, sizeof(JoinMasterRecord));
    ttlMemTallyPiece(&index->tally, static_cast<int32_t>(sizeof(JoinValue*)) * record->outputCount);
    const unsigned char* key = RecordKey(record);
    return EnterExactOnly(record, key, record->keyLength, KeyHash(key, record->keyLength), context);
}

int rplCompleteJoinSigma(ReplaceContext* context) {
    JoinKeyIndex* index = &context->work->index;
    if (index->automaton == 0)
        return 0; // the exact-key table lists each key's records, and no more
    JoinKeyState* root = index->root;
    auto** queue =
        static_cast<JoinKeyState**>(std::malloc(sizeof(JoinKeyState*) * static_cast<size_t>(index->stateCount)));
    if (queue == nullptr)
        return MemoryShort(context, "rplCompleteJoinSigma error", __LINE__);
    int32_t head = 0, tail = 0;
    for (JoinKeyState*& next : root->next) {
        if (next == nullptr) {
            next = index->sink;
        } else {
            next->failure = index->sink;
            queue[tail++] = next;
        }
    }
    // Breadth first: a state's failure state is shallower (or the sink), so it is complete when
    // the state is reached, and its output list is final.
    while (head < tail) {
        JoinKeyState* s = queue[head++];
        for (int a = 0; a < RPL_NIBBLES; ++a) {
            JoinKeyState* child = s->next[a];
            if (child == nullptr) {
                s->next[a] = s->failure->next[a];
                continue;
            }
            child->failure = s->failure->next[a];
            if (child->ownTail != nullptr)
                child->ownTail->next = child->failure->outputs;
            else
                child->outputs = child->failure->outputs;
            queue[tail++] = child;
        }
    }
    std::free(queue);
    return 0;
}

void rplJoinReserveKeys(ReplaceContext* context, int64_t keys) {
    JoinKeyIndex* index = &context->work->index;
    // Far more than any table could hold is left to the growth, which reports it.
    if (keys <= 0 || keys > (int64_t{1} << 34))
        return;
    try {
        if (index->automaton == 0)
            CompactRoom(index, index->exactFilled + static_cast<size_t>(keys));
        else
            ExactRoom(index, index->exactFilled + static_cast<size_t>(keys));
    } catch (const std::bad_alloc&) {
        // Only a hint: the table grows as the keys come.
    }
}

uint64_t rplJoinKeyHash(const char* bytes, int32_t length) {
    return KeyHash(reinterpret_cast<const unsigned char*>(bytes), length);
}

void rplJoinPrefetchSlot(const JoinKeyIndex* index, uint64_t hash) {
    if (index->exactSize == 0)
        return;
    if (index->compact != nullptr)
        __builtin_prefetch(&index->compact[hash & (index->exactSize - 1)], 1);
    else
        __builtin_prefetch(&index->exact[hash & (index->exactSize - 1)], 1);
}

const JoinMasterRecord* rplJoinPrefetchRecord(const JoinKeyIndex* index, uint64_t hash, const char* key,
                                              int32_t length) {
    if (index->exactFilled == 0 || length <= 0)
        return nullptr;
    const JoinMasterRecord* r = nullptr;
    if (index->compact != nullptr) {
        // The first record whose word carries the key's hash bits: a candidate, whose key is
        // compared once its memory has come. No such word before a free one: no record.
        const size_t mask = index->exactSize - 1;
        const uint64_t tag = hash & ~kAddressBits;
        for (size_t at = hash & mask; index->compact[at] != 0; at = (at + 1) & mask) {
            if ((index->compact[at] & ~kAddressBits) == tag) {
                r = WordRecord(index->compact[at]);
                break;
            }
        }
    } else {
        r = FindSlot(index, hash, reinterpret_cast<const unsigned char*>(key), length)->first;
    }
    if (r != nullptr) {
        // The record and, right behind it in the pool, its value pointers and (with "==" alone)
        // the copies of its values.
        __builtin_prefetch(r);
        __builtin_prefetch(reinterpret_cast<const char*>(r) + 64);
    }
    return r;
}

void rplJoinPrefetchValues(const JoinMasterRecord* r) {
    for (int32_t p = 0; r != nullptr && p < r->outputCount && p < 4; ++p) {
        const JoinValue* v = r->outputValues[p];
        if (v == nullptr)
            continue;
        __builtin_prefetch(v);
        __builtin_prefetch(reinterpret_cast<const char*>(v + 1) + 16);
    }
}

int rplJnlGetRec(JoinValue* const* values, int32_t count, ReplaceContext* context) {
    JoinWork* w = context->work.get();
    const int64_t size = static_cast<int64_t>(sizeof(JoinValue*)) * (count > 0 ? count : 1);
    auto* snapshot = static_cast<JoinSlots>(rplPoolPiece(w->recordPool, size, context));
    if (snapshot == nullptr)
        return QEVA_ERR_MEMORY;
    if (count > 0)
        std::memcpy(snapshot, values, sizeof(JoinValue*) * static_cast<size_t>(count));
    return rplAddPtr(&w->pending, snapshot, RPL_ROWS_STEP, context);
}

int rplJoinFindMatches(int32_t master, int32_t op, ReplaceContext* context) {
    JoinWork* w = context->work.get();
    if (w->key.length == 0)
        return 0;
    return op == RPL_OP_EQUAL ? RunPmmPerfect(master, w->key, context) : RunPmmPart(master, w->key, context);
}

int rplJoinMain(ReplaceContext* context) {
    ReplaceContext* c = context;
    JoinWork* w = c->work.get();
    const auto slotCount = static_cast<int32_t>(c->settings.outputNames.size());
    for (int32_t j = 0; j < w->pending.count; ++j) {
        auto* values = static_cast<JoinSlots>(w->pending.items[j]);
        const int32_t first = w->rows.count;
        JoinSlots row = NewRow(slotCount, c);
        if (row == nullptr)
            return QEVA_ERR_MEMORY;
        int rc = rplAddPtr(&w->rows, row, RPL_ROWS_STEP, c);
        for (size_t m = 0; rc == 0 && m < c->settings.conditions.size(); ++m) {
            const JoinCondDef& cond = c->settings.conditions[m];
            if (cond.right.empty())
                continue;
            rc = rplGetJoinSigmaKey(cond.left, values, c);
            if (rc != 0 || w->key.length == 0)
                continue;
            rc = rplJoinFindMatches(static_cast<int32_t>(m), cond.op, c);
            // The rows as they stand before this master: the first match fills them, every
            // further match adds a copy of them.
            const int32_t last = w->rows.count;
            for (int32_t k = 0; rc == 0 && k < w->matches.count; ++k) {
                const auto* r = static_cast<const JoinMasterRecord*>(w->matches.items[k]);
                for (int32_t i = first; rc == 0 && i < last; ++i) {
                    auto* target = static_cast<JoinSlots>(w->rows.items[i]);
                    if (k > 0) {
                        JoinSlots copy = NewRow(slotCount, c);
                        if (copy == nullptr)
                            return QEVA_ERR_MEMORY;
                        std::memcpy(copy, target, sizeof(JoinValue*) * static_cast<size_t>(slotCount));
                        rc = rplAddPtr(&w->rows, copy, RPL_ROWS_STEP, c);
                        target = copy;
                    }
                    SetMstRec(target, r);
                }
            }
            for (int32_t k = 0; k < w->matches.count; ++k) {
                if (auto* r = static_cast<JoinMasterRecord*>(w->matches.items[k]); r->matched != 0)
                    r->matched = 0;
            }
            w->matches.count = 0;
        }
        if (rc != 0)
            return rc;
        for (int32_t i = first; i < w->rows.count; ++i) {
            auto* target = static_cast<JoinSlots>(w->rows.items[i]);
            for (const JoinOutputPair& p : w->journal.pairs)
                target[p.slot] = values[p.item];
        }
    }
    return 0;
}

int rplJoinSingleRow(JoinValue* const* values, JoinSlots row, ReplaceContext* context) {
    ReplaceContext* c = context;
    JoinWork* w = c->work.get();
    const size_t slotCount = c->settings.outputNames.size();
    if (slotCount > 0)
        std::memset(row, 0, sizeof(JoinValue*) * slotCount);
    for (size_t m = 0; m < c->settings.conditions.size(); ++m) {
        const JoinCondDef& cond = c->settings.conditions[m];
        if (cond.right.empty())
            continue;
        // A key of one whole item is that item's value as it stands: no copy into the key buffer.
        JoinKeyBuffer whole{};
        const JoinKeyBuffer* key = &w->key;
        if (cond.left.size() == 1 && cond.left[0].kind != RPL_TERM_LITERAL && cond.left[0].start == 0 &&
            cond.left[0].length < 0) {
            if (const JoinValue* v = values[cond.left[0].itemIndex]; v != nullptr)
                whole = JoinKeyBuffer{v->length, v->length, v->text};
            key = &whole;
        } else {
            int rc = rplGetJoinSigmaKey(cond.left, values, c);
            if (rc != 0)
                return rc;
        }
        if (key->length == 0)
            continue;
        int rc = cond.op == RPL_OP_EQUAL ? RunPmmPerfect(static_cast<int32_t>(m), *key, c)
                                         : RunPmmPart(static_cast<int32_t>(m), *key, c);
        const int32_t found = w->matches.count;
        if (rc == 0 && found == 1)
            SetMstRec(row, static_cast<const JoinMasterRecord*>(w->matches.items[0]));
        // Only "=" marks the records it takes; "==" leaves them as they are, so that journal
        // pieces on several threads may join against the same records.
        for (int32_t k = 0; cond.op != RPL_OP_EQUAL && k < found; ++k)
            static_cast<JoinMasterRecord*>(w->matches.items[k])->matched = 0;
        w->matches.count = 0;
        if (rc != 0)
            return rc;
        if (found > 1)
            return 1;
    }
    for (const JoinOutputPair& p : w->journal.pairs)
        row[p.slot] = values[p.item];
    int rc = WritePlainLine(c, row);
    if (const QevaBuf* b = w->output; rc == 0 && b != nullptr && b->used >= kEarlyWrite)
        rc = qevaFinalWriteResultFile(w->resultFd, w->output, &c->msg);
    return rc != 0 ? WriteError(c, rc, __LINE__) : 0;
}

int rplWriteJoinResultFile(ReplaceContext* context, int32_t slotCount, const JoinPtrList* rows) {
    for (int32_t i = 0; i < rows->count; ++i) {
        auto* row = static_cast<JoinSlots>(rows->items[i]);
        int rc = context->computedOutput ? WriteComputedLine(context, row, slotCount) : WritePlainLine(context, row);
        // Written out long before the buffer is full, while its bytes are still in the cache: the
        // copy into the file then reads no main memory.
        if (const QevaBuf* b = context->work->output; rc == 0 && b != nullptr && b->used >= kEarlyWrite)
            rc = qevaFinalWriteResultFile(context->work->resultFd, context->work->output, &context->msg);
        if (rc != 0)
            return WriteError(context, rc, __LINE__);
    }
    return 0;
}

void rplJoinClearRows(ReplaceContext* context) {
    context->work->pending.count = 0;
    context->work->rows.count = 0;
}
