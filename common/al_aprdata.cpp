/*
 * Builds, reads, converts and collects records made of a header, a directory of tag and offset
 * entries, and the values. Records are worked on in host order; ALhtonaprdata turns one into
 * network order in place, and ALntohaprdata turns it back while checking its length and offsets.
 * Look-ups go through the Record view, which serves both a single APRDATA and the heap nodes of an
 * APRLIST. ALaddaprlist keeps records in the order they are added, but joins one to the last node
 * when that node is marked as continued. The merge limit is the only state shared between calls;
 * it is atomic, while records and lists have no locking.
 */
#include "al_aprdata.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "al_aprdata_format.h"
#include "ar_alloc.h"
#include "ar_bigendian.h"
#include "ar_time.h"

using namespace qv::ezr;
using namespace qv::ezr::aprdata;

namespace {

// The macros and the constants name the same sizes in two places; a change to only one of them
// stops the build here.
static_assert(AP_RECORD_MAX == kRecordMax && AP_SPLIT_PART == kSplitPart && AP_HEADER_SIZE == kHeaderSize);

// Limits in bytes what a node may grow to by merging. The first record of a node is not measured
// against it.
std::atomic<uint32_t> g_merge_max{AP_LIST_MERGE_MAX_DEFAULT};

// A record in host order inside `capacity` bytes; every look-up stays below the smaller of the
// record's length and the capacity.
struct Record {
    unsigned char* p;
    uint32_t capacity;

    uint32_t Length() const { return std::min(LoadHost32(p + kLengthAt), capacity); }
    uint16_t Count() const { return LoadHost16(p + kCountAt); }
    // Entries whose directory slot lies inside the record.
    uint32_t Entries() const {
        uint32_t length = Length();
        if (length < kHeaderSize)
            return 0;
        // The stored count may claim more than fits: a length of 40 with a 32-byte header and
        // 4-byte entries leaves room for two, whatever the count says.
        return std::min<uint32_t>(Count(), (length - kHeaderSize) / kEntrySize);
    }
    unsigned char* Entry(uint32_t i) const { return p + kHeaderSize + kEntrySize * i; }
    uint16_t Tag(uint32_t i) const { return LoadHost16(Entry(i)); }
    // Offsets are stored relative to the end of the header, so with a 32-byte header offset 4
    // means byte 36.
    uint32_t Start(uint32_t i) const { return kHeaderSize + LoadHost16(Entry(i) + 2); }
    // The value of entry i when it starts inside the record after the directory, else NULL.
    unsigned char* Value(uint32_t i) const {
        // Only the start is tested. A record holds no value lengths, so how far a value reaches is
        // for the caller to settle.
        uint32_t start = Start(i);
        if (start < kHeaderSize + kEntrySize * Entries() || start >= Length())
            return nullptr;
        return p + start;
    }
};

Record Of(APRDATA* record) {
    return Record{record->data, kRecordMax};
}
Record Of(APRLIST* node) {
    // A merged node can be larger than kRecordMax, so its own size is the bound.
    return Record{node->record, node->size};
}

uint32_t RoundUp(uint32_t n) {
    return (n + kValueAlign - 1) / kValueAlign * kValueAlign;
}

// A wanted tag of 0 matches every item.
bool Matches(uint16_t wanted, uint16_t tag) {
    return wanted == 0 || wanted == tag;
}

// The next item at or after *position whose tag matches; its value (position moved past it) or NULL.
unsigned char* NextMatching(const Record& record, uint16_t wanted, uint32_t* position, uint16_t* tag_out) {
    // Entries whose value lies outside the record are stepped over and do not end the search. When
    // nothing is left, the position moves to the entry count, so a further call finds nothing
    // either.
    for (uint32_t i = *position; i < record.Entries(); ++i) {
        unsigned char* value = record.Value(i);
        if (value == nullptr || !Matches(wanted, record.Tag(i)))
            continue;
        *position = i + 1;
        if (tag_out != nullptr)
            *tag_out = record.Tag(i);
        return value;
    }
    *position = record.Entries();
    return nullptr;
}

// Uses the same tests as NextMatching, so the count equals the number of values that a walk from
// position 0 returns.
int CountMatching(const Record& record, uint16_t wanted) {
    int count = 0;
    for (uint32_t i = 0; i < record.Entries(); ++i) {
        if (record.Value(i) != nullptr && Matches(wanted, record.Tag(i)))
            ++count;
    }
    return count;
}

// Converts the numeric value of entry i (host <-> network is the same swap); false when it does
// not lie wholly inside the record.
bool SwapValue(const Record& record, uint32_t i, uint16_t tag) {
    // A size of 0 means that the tag's value is not a number; it stays as it is, and that counts
    // as success.
    uint32_t size = NumberSize(tag);
    if (size == 0)
        return true;
    unsigned char* value = record.Value(i);
    if (value == nullptr || value + size > record.p + record.Length())
        return false;
    if (size == 2) {
        uint16_t host = LoadHost16(value);
        PutBigEndian16(value, host); // writes host -> big-endian; the inverse below for ntoh
    } else {
        uint32_t host = LoadHost32(value);
        PutBigEndian32(value, host);
    }
    return true;
}

// Makes no check of the start: ALntohaprdata has already made sure that the value starts behind
// the directory and that the number ends by limit.
void SwapValueToHost(const Record& record, uint32_t i, uint16_t tag, const unsigned char* limit) {
    unsigned char* value = record.p + record.Start(i);
    if (NumberSize(tag) == 2) {
        uint16_t number = 0;
        GetBigEndian16(value, limit, &number);
        StoreHost16(value, number);
    } else if (NumberSize(tag) == 4) {
        uint32_t number = 0;
        GetBigEndian32(value, limit, &number);
        StoreHost32(value, number);
    }
}

// Makes the value the record's only item: body cleared, entry {tag, 4}, value at 36.
// REQUIRES: kFirstValue + size <= kRecordMax.
unsigned char* PutOnlyItem(APRDATA* record, uint16_t tag, const void* value, uint32_t size) {
    // The body is cleared before the copy, so value must not point into this record. Of the header
    // only length and count change; kind, sender, time and the continuation flag stay.
    unsigned char* p = record->data;
    memset(p + kHeaderSize, 0, kRecordMax - kHeaderSize);
    StoreHost16(p + kHeaderSize, tag);
    StoreHost16(p + kHeaderSize + 2, static_cast<uint16_t>(kEntrySize));
    memcpy(p + kFirstValue, value, size);
    StoreHost32(p + kLengthAt, kFirstValue + size);
    StoreHost16(p + kCountAt, 1);
    return p + kFirstValue;
}

} // namespace

extern "C" {

// Has to come before items are added, as the setters work from the stored length and count. An
// empty record has length kHeaderSize, not 0.
void ALinitaprdata(APRDATA* record, uint16_t kind, uint8_t sender) {
    memset(record, 0, sizeof *record);
    StoreHost32(record->data + kLengthAt, kHeaderSize);
    StoreHost16(record->data + kKindAt, kind);
    record->data[kSenderAt] = sender;
    StoreHost32(record->data + kTimeAt, static_cast<uint32_t>(AR_optime(nullptr)));
}

// Appends an item and returns the place of its stored copy, or NULL with the record unchanged.
// Each append to a record that has items shifts the earlier values by one entry, so pointers
// obtained before it no longer fit.
void* ALsetextdata(APRDATA* record, uint16_t tag, const void* value, uint32_t size) {
    if (record == nullptr || value == nullptr || size == 0)
        return nullptr;
    Record r = Of(record);
    uint32_t length = r.Length();
    uint32_t count = r.Entries();
    // Entries() already keeps the directory inside the length, so the first test catches a length
    // smaller than the header.
    if (length < kHeaderSize + kEntrySize * count || count >= UINT16_MAX)
        return nullptr;
    uint64_t place = RoundUp(length);
    // The sum is formed in 64 bits so that a huge size cannot wrap. It also meets the requirement
    // of PutOnlyItem, as place is never below kHeaderSize.
    if (place + size + kEntrySize > kRecordMax)
        return nullptr;
    unsigned char* p = record->data;
    if (count == 0)
        return PutOnlyItem(record, tag, value, size);
    // Every value moves up by one entry to make room for the new directory entry.
    uint32_t directory_end = kHeaderSize + kEntrySize * count;
    memmove(p + directory_end + kEntrySize, p + directory_end, length - directory_end);
    for (uint32_t i = 0; i < count; ++i) {
        StoreHost16(r.Entry(i) + 2, static_cast<uint16_t>(LoadHost16(r.Entry(i) + 2) + kEntrySize));
    }
    // With a 32-byte header, 4-byte entries and an alignment of 4, a record with one 5-byte value
    // is 41 long: place is 44, the new value starts at 48 and its stored offset is 16.
    uint32_t new_place = static_cast<uint32_t>(place) + kEntrySize;
    StoreHost16(r.Entry(count), tag);
    StoreHost16(r.Entry(count) + 2, static_cast<uint16_t>(new_place - kHeaderSize));
    // Clears the gap that alignment leaves in front of the new value, bytes 45 to 47 in that
    // example, so no leftovers stay in the record.
    memset(p + length + kEntrySize, 0, new_place - (length + kEntrySize));
    memcpy(p + new_place, value, size);
    StoreHost32(p + kLengthAt, new_place + size);
    StoreHost16(p + kCountAt, static_cast<uint16_t>(count + 1));
    return p + new_place;
}

// Returns the first match in directory order. Here 0 is compared like any other tag and does not
// stand for all items.
void* ALgetextdata(APRDATA* record, uint16_t tag) {
    if (record == nullptr)
        return nullptr;
    Record r = Of(record);
    for (uint32_t i = 0; i < r.Entries(); ++i) {
        if (r.Tag(i) == tag && r.Value(i) != nullptr)
            return r.Value(i);
    }
    return nullptr;
}

int ALdelextdata(APRDATA* record, uint16_t tag) {
    if (record == nullptr)
        return 0;
    Record r = Of(record);
    struct Item {
        uint16_t tag;
        uint32_t start;
        uint32_t extent;
    };
    std::vector<Item> items;
    // Entries without a value inside the record are not collected, so they disappear together with
    // the removed tag.
    for (uint32_t i = 0; i < r.Entries(); ++i) {
        if (r.Value(i) != nullptr)
            items.push_back({r.Tag(i), r.Start(i), 0});
    }
    // The extents below are differences between neighbouring starts; without ascending order the
    // subtraction would wrap.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
    uint32_t length = r.Length();
    for (size_t i = 0; i < items.size(); ++i) {
        // A value reaches to the start of the next one, or to the record's end, padding included.
        // Starts 40 and 48 in a record of length 53 give extents 8 and 5.
        items[i].extent = (i + 1 < items.size() ? items[i + 1].start : length) - items[i].start;
    }
    std::vector<Item> kept;
    for (const Item& item : items) {
        if (item.tag != tag)
            kept.push_back(item);
    }
    // The kept values in offset order behind the shorter directory; a removed last value leaves
    // the record ending at the rounded end of the value before it.
    std::vector<unsigned char> rebuilt(kRecordMax, 0);
    // A second buffer is used because the old and new places of the values overlap. Copying it
    // back whole also zeroes the bytes behind the shorter record.
    memcpy(rebuilt.data(), record->data, kHeaderSize);
    uint32_t place = kHeaderSize + kEntrySize * static_cast<uint32_t>(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        StoreHost16(rebuilt.data() + kHeaderSize + kEntrySize * i, kept[i].tag);
        StoreHost16(rebuilt.data() + kHeaderSize + kEntrySize * i + 2, static_cast<uint16_t>(place - kHeaderSize));
        memcpy(rebuilt.data() + place, record->data + kept[i].start, kept[i].extent);
        place += kept[i].extent;
    }
    StoreHost32(rebuilt.data() + kLengthAt, place);
    StoreHost16(rebuilt.data() + kCountAt, static_cast<uint16_t>(kept.size()));
    memcpy(record->data, rebuilt.data(), kRecordMax);
    return 0;
}

// Fixes the tag for the whole walk. The iterator is set even when the record is NULL, and the
// count is then 0.
int ALallgetextdata_init(APRDATA* record, uint16_t tag, APRITER* iter) {
    if (iter != nullptr)
        *iter = APRITER{tag, 0};
    return record != nullptr ? CountMatching(Of(record), tag) : 0;
}

// tag is output only and may be NULL; the filter is the one stored in the iterator.
void* ALallgetextdata(APRDATA* record, uint16_t* tag, APRITER* iter) {
    if (record == nullptr || iter == nullptr)
        return nullptr;
    uint32_t position = iter->position;
    unsigned char* value = NextMatching(Of(record), iter->tag, &position, tag);
    iter->position = static_cast<uint16_t>(position);
    return value;
}

// Converts in place and returns 1 when a tag is unknown, though the record is still converted to
// its end.
int ALhtonaprdata(APRDATA* record) {
    Record r = Of(record);
    int unknown = 0;
    uint32_t entries = r.Entries();
    for (uint32_t i = 0; i < entries; ++i) {
        uint16_t tag = r.Tag(i); // read before it is converted
        if (!IsKnownKind(tag))
            unknown = 1;
        // The value goes first because SwapValue finds it through the entry's offset, which is
        // turned to network order just below.
        SwapValue(r, i, tag);
        PutBigEndian16(r.Entry(i), tag);
        PutBigEndian16(r.Entry(i) + 2, LoadHost16(r.Entry(i) + 2));
    }
    unsigned char* p = record->data;
    // The header comes last, since the loop needs its length and count in host order.
    PutBigEndian32(p + kLengthAt, LoadHost32(p + kLengthAt));
    PutBigEndian16(p + kKindAt, LoadHost16(p + kKindAt));
    PutBigEndian32(p + kTimeAt, LoadHost32(p + kTimeAt));
    PutBigEndian16(p + kCountAt, LoadHost16(p + kCountAt));
    return unknown;
}

// Returns 0, 1 when a tag is unknown, or AP_REJECTED. A rejected record is left as an empty one in
// host order that keeps its kind and time.
int ALntohaprdata(APRDATA* record) {
    unsigned char* p = record->data;
    const unsigned char* end = p + kRecordMax;
    uint32_t length = 0;
    uint16_t kind = 0;
    uint32_t time = 0;
    uint16_t count = 0;
    GetBigEndian32(p + kLengthAt, end, &length);
    GetBigEndian16(p + kKindAt, end, &kind);
    GetBigEndian32(p + kTimeAt, end, &time);
    GetBigEndian16(p + kCountAt, end, &count);
    StoreHost32(p + kLengthAt, length);
    StoreHost16(p + kKindAt, kind);
    StoreHost32(p + kTimeAt, time);
    StoreHost16(p + kCountAt, count);
    record->guard = 0;
    auto reject = [record]() {
        StoreHost32(record->data + kLengthAt, kHeaderSize);
        StoreHost16(record->data + kCountAt, 0);
        memset(record->data + kHeaderSize, 0, kRecordMax - kHeaderSize);
        return AP_REJECTED;
    };
    // Must stand before the memset below, whose size would wrap for a length above kRecordMax.
    if (length < kHeaderSize || length > kRecordMax)
        return reject();
    // Once this holds, Entries() equals count, so the loop can run to count itself.
    if (static_cast<uint64_t>(kHeaderSize) + static_cast<uint64_t>(kEntrySize) * count > length)
        return reject();
    // Bytes behind the record are not part of it: cleared, so text values end inside the buffer.
    memset(p + length, 0, kRecordMax - length);
    const unsigned char* limit = p + length;
    Record r = Of(record);
    int unknown = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t tag = 0;
        uint16_t offset = 0;
        GetBigEndian16(r.Entry(i), limit, &tag);
        GetBigEndian16(r.Entry(i) + 2, limit, &offset);
        StoreHost16(r.Entry(i), tag); // converted first, then read
        StoreHost16(r.Entry(i) + 2, offset);
        if (r.Value(i) == nullptr)
            return reject();
        // A number must lie wholly inside the record: a 4-byte one starting at 44 in a record of
        // length 46 is refused. For other tags NumberSize adds nothing.
        if (r.p + r.Start(i) + NumberSize(tag) > limit)
            return reject();
        if (!IsKnownKind(tag))
            unknown = 1;
        SwapValueToHost(r, i, tag, limit);
    }
    return unknown;
}

// Fills an item-free record with as much of the value as one part may hold. The caller moves on by
// *taken and uses another record for the rest.
void* ALsetextdata_split(APRDATA* record, uint16_t tag, const void* value, uint32_t size, uint32_t* taken) {
    if (record == nullptr || value == nullptr || tag == 0 || tag == kTagNumber)
        return nullptr;
    if (LoadHost16(record->data + kCountAt) != 0)
        return nullptr;
    // A size of kSplitPart + 1 first gives a full part marked kContinues; the call for the
    // remaining byte then marks its record kWholeOrLast.
    uint32_t part = size <= kSplitPart ? size : kSplitPart;
    record->data[kContflgAt] = size <= kSplitPart ? kWholeOrLast : kContinues;
    if (taken != nullptr)
        *taken = part;
    return PutOnlyItem(record, tag, value, part);
}

// Expects a host-order record and stores a copy, so the caller keeps its own. The nodes are
// released with ALdelaprlist.
int ALaddaprlist(APRLIST** head, const APRDATA* record) {
    if (head == nullptr || record == nullptr)
        return -1;
    uint32_t length = LoadHost32(record->data + kLengthAt);
    if (length < kHeaderSize || length > kRecordMax)
        return -1;
    APRLIST** link = head;
    APRLIST* last = nullptr;
    while (*link != nullptr) {
        last = *link;
        link = &(*link)->next;
    }
    // The flag of the node already in the list decides, not that of the new record.
    if (last != nullptr && (last->record[kContflgAt] & kContinues) != 0) {
        // A continuation part: its value bytes go behind the value of the earlier record.
        uint32_t added = length > kFirstValue ? length - kFirstValue : 0;
        uint64_t merged = static_cast<uint64_t>(last->size) + added;
        if (merged > g_merge_max.load() || merged > UINT32_MAX - sizeof(APRLIST) - 1)
            return -1;
        auto* grown = static_cast<APRLIST*>(AR_oprealloc(last, sizeof(APRLIST) + merged + 1));
        if (grown == nullptr)
            return -1;
        // The record bytes lie in the same block behind the node, so the pointer must be set again
        // after the block has moved.
        grown->record = reinterpret_cast<unsigned char*>(grown + 1);
        memcpy(grown->record + grown->size, record->data + kFirstValue, added);
        grown->size = static_cast<uint32_t>(merged);
        grown->record[grown->size] = 0;
        // Look-ups stop at the stored length, so it has to cover the added bytes. Taking over the
        // part's flag lets the next record either join this node or start a new one.
        StoreHost32(grown->record + kLengthAt, grown->size);
        grown->record[kContflgAt] = record->data[kContflgAt];
        // The node may have moved: the link to it is the previous node's or the head.
        APRLIST** to_last = head;
        // The walk compares the old address but stops before following it, as that block may be
        // gone.
        while (*to_last != last)
            to_last = &(*to_last)->next;
        *to_last = grown;
        return 0;
    }
    // Node and record share one block, with one extra byte for a NUL behind the record.
    auto* node = static_cast<APRLIST*>(AR_opmalloc(sizeof(APRLIST) + length + 1));
    if (node == nullptr)
        return -1;
    node->next = nullptr;
    node->size = length;
    node->record = reinterpret_cast<unsigned char*>(node + 1);
    memcpy(node->record, record->data, length);
    node->record[length] = 0;
    *link = node;
    return 0;
}

int ALdelaprlist(APRLIST* head) {
    while (head != nullptr) {
        // The link is read before the node is freed. The record goes with its node, so pointers
        // returned by the list look-ups end here too.
        APRLIST* next = head->next;
        AR_opfree(head);
        head = next;
    }
    return 0;
}

// The result points into a node; adding a continuation part to that node may move it.
void* ALgetextlist(APRLIST* head, uint16_t tag) {
    for (APRLIST* node = head; node != nullptr; node = node->next) {
        Record r = Of(node);
        for (uint32_t i = 0; i < r.Entries(); ++i) {
            if (r.Tag(i) == tag && r.Value(i) != nullptr)
                return r.Value(i);
        }
    }
    return nullptr;
}

int ALallgetextlist_init(APRLIST* head, uint16_t tag, APRLISTITER* iter) {
    if (iter != nullptr)
        *iter = APRLISTITER{tag, 0};
    int count = 0;
    for (APRLIST* node = head; node != nullptr; node = node->next)
        count += CountMatching(Of(node), tag);
    return count;
}

// The next item with a matching tag at or after the list position (items counted across nodes).
static void* NextInList(APRLIST* head, uint16_t wanted, uint16_t* tag_out, APRLISTITER* iter) {
    // base counts the entries of the nodes already passed. With nodes of 3 and 2 entries, position
    // 4 means index 1 in the second.
    uint32_t base = 0;
    for (APRLIST* node = head; node != nullptr; node = node->next) {
        Record r = Of(node);
        uint32_t entries = r.Entries();
        if (iter->position < base + entries) {
            uint32_t position = iter->position - base;
            unsigned char* value = NextMatching(r, wanted, &position, tag_out);
            // Without a match the position becomes the end of this node, which is also the start
            // of the next, so the search goes on there.
            iter->position = base + position;
            if (value != nullptr)
                return value;
        }
        base += entries;
    }
    iter->position = base;
    return nullptr;
}

void* ALallgetextlist(APRLIST* head, uint16_t* tag, APRLISTITER* iter) {
    if (iter == nullptr)
        return nullptr;
    return NextInList(head, iter->tag, tag, iter);
}

// The tag is given on each call and the one in the iterator is ignored, so it may change while the
// position carries on.
void* ALallsearchextlist(APRLIST* head, uint16_t tag, APRLISTITER* iter) {
    if (iter == nullptr)
        return nullptr;
    return NextInList(head, tag, nullptr, iter);
}

// Applies from the next merge on; nodes that are already larger stay as they are.
void ALsetaprlistmax(uint32_t bytes) {
    g_merge_max.store(bytes);
}

uint16_t ALswap16(uint16_t value) {
    // The shift works on an int, so the cast is needed to drop the bits above 16: 0x1234 becomes
    // 0x123412 and then 0x3412.
    return static_cast<uint16_t>((value << 8) | (value >> 8));
}

} // extern "C"
