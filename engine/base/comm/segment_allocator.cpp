/*
 * Serves variable-size memory segments to a client context, either carved from shared pools or as
 * separate heap blocks. A header in front of the data records the home block, so freeing and
 * resizing start from the data address alone. Each pool or separate block has a descriptor in one
 * of several class tables, and those tables live in a management area that can be reallocated
 * while it grows. The exported functions at the end reach the context's allocator through the
 * context functions, and the first allocation creates it. Segments still live when the allocator
 * is destroyed go with their blocks.
 */
#include "segment_allocator.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "client_context.h"
#include "debug_trace.h"
#include "error_log.h"
#include "free_chain.h"
#include "utilities.h"

namespace lumc {
namespace {

// The class numbers index tables_, so they must stay within 0 to kClassCount - 1, the range that
// the destructor, FindDescriptor and CheckAll walk.
inline constexpr int kSmallClass = 1;
inline constexpr int kKindOneClass = 0;
inline constexpr int kOtherClass = 2;
inline constexpr int32_t kTraceLevel = 1;
inline constexpr int32_t kHugeTraceLevel = 3;
inline constexpr uint32_t kHugeSegment = 65536;

// Valid only for a data address that DataOf produced; anything else yields a pointer to unrelated
// memory. The const is cast away so that read-only callers and those that change the header can
// share it.
SegmentHeader* HeaderOf(const void* data) {
    return reinterpret_cast<SegmentHeader*>(static_cast<char*>(const_cast<void*>(data)) - kSegmentHeaderSize);
}
void* DataOf(void* header) {
    return static_cast<char*>(header) + kSegmentHeaderSize;
}
// Bytes a pooled segment takes from its chain, header included. Carving and releasing must both
// use this on the same total, or the chain gets back a different length than it gave. The sum is
// made in 64 bits so that it cannot wrap before rounding.
uint32_t ChunkOf(uint32_t total) {
    return RoundUpToChunk(uint64_t{total} + kSegmentHeaderSize);
}

// Text that does not start with a number gives 0, not the fallback, because strtoul reports no
// conversion as 0. For PUMCALIM a 0 makes each segment separate; for PUMCATRV it leaves the small
// class unused.
uint32_t NumberSetting(const char* name, uint32_t fallback) {
    const char* value = EnvironmentValue(name);
    if (value == nullptr) {
        return fallback;
    }
    return static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
}

// The statistics and owner files are removed and re-created: a debug switch of the original.
OwnerFile RecreateFile(const char* name) {
    // The variable holds the path. When it is unset, a default OwnerFile is returned and nothing
    // on disk is touched.
    const char* path = EnvironmentValue(name);
    if (path == nullptr) {
        return {};
    }
    ::unlink(path);
    return OwnerFile(path, OpenMode::kReadWrite);
}

// The 8 tag bytes: the caller's tag up to its NUL, padded with blanks.
void StoreTag(char* place, const char* tag) {
    // A tag "AB" is stored as those two letters and six blanks, and a tag longer than eight
    // characters is cut. No NUL is written, so a caller that prints the tag must supply one.
    const char* source = tag == nullptr ? kDefaultTag : tag;
    size_t n = 0;
    while (n < kTagSize && source[n] != '\0') {
        ++n;
    }
    std::memcpy(place, source, n);
    std::memset(place + n, ' ', kTagSize - n);
}

} // namespace

// Returns null when memory for the object or for its first management area is missing. The
// environment is read only here, so later changes to these variables do not affect a running
// allocator.
std::unique_ptr<SegmentAllocator> SegmentAllocator::Start() {
    std::unique_ptr<SegmentAllocator> a(new (std::nothrow) SegmentAllocator());
    if (!a) {
        return nullptr;
    }
    a->management_ = static_cast<char*>(std::calloc(1, kManagementInitial));
    if (a->management_ == nullptr) {
        return nullptr;
    }
    a->managementSize_ = kManagementInitial;
    FreeChain::Init(a->management_, kManagementInitial);
    a->separateLimit_ = NumberSetting("PUMCALIM", kSeparateLimitDefault);
    a->smallLimit_ = NumberSetting("PUMCATRV", kSmallLimitDefault);
    const char* release = EnvironmentValue("PUMCAFRE");
    // Empty pools are given back by default; only the exact value "no" keeps them. For PUMCAPAD
    // and PUMCATRC below mere presence counts, so even "no" switches them on.
    a->releaseEmptyPools_ = release == nullptr || std::strcmp(release, "no") != 0;
    const char* check = EnvironmentValue("PUMCACHK");
    a->checkAll_ = check != nullptr && std::strcmp(check, "all") == 0;
    a->fillFreed_ = EnvironmentValue("PUMCAPAD") != nullptr;
    a->callTrace_ = EnvironmentValue("PUMCATRC") != nullptr;
    a->statisticsFile_ = RecreateFile("PUMCASTA");
    a->ownerFile_ = RecreateFile("PUMCAWHO");
    if (EnvironmentValue("PUMCAWHO") != nullptr) {
        DebugLine(kTraceLevel, "(PUMCAUIN)PUMCAWHO.open=0x%04lx\n", a->ownerFile_.fd());
    }
    return a;
}

// Freeing the recorded addresses covers pools and separate blocks alike, and unused descriptors
// hold null, which free ignores. The management area must go last because the tables being walked
// lie inside it.
SegmentAllocator::~SegmentAllocator() {
    for (int cls = 0; cls < kClassCount; ++cls) {
        BlockDescriptor* table = Table(cls);
        for (uint32_t i = 0; table != nullptr && i < tables_[cls].count; ++i) {
            std::free(table[i].address);
        }
    }
    std::free(management_);
}

// Offset 0 means the class has no table yet. The pointer is good only until the next
// CarveManagement call, which may replace the management area, so callers fetch it again
// afterwards.
BlockDescriptor* SegmentAllocator::Table(int cls) const {
    if (tables_[cls].offset == 0) {
        return nullptr;
    }
    return reinterpret_cast<BlockDescriptor*>(management_ + tables_[cls].offset);
}

// Retries after each doubling until the request fits. The loop ends because ExpandManagement
// refuses once the area has reached kManagementMax or when the heap has no memory. A result of 0
// means failure.
uint32_t SegmentAllocator::CarveManagement(uint32_t bytes) {
    for (;;) {
        if (const uint32_t offset = FreeChain::Carve(management_, bytes); offset != 0) {
            return offset;
        }
        if (!ExpandManagement()) {
            return 0;
        }
    }
}

// Doubles the management area; the class tables move (compacted), pools and blocks do not.
bool SegmentAllocator::ExpandManagement() {
    DebugLine(kTraceLevel, "(PUMCAUEX)start.Size=%ld\n", managementSize_);
    if (managementSize_ >= kManagementMax) {
        return false;
    }
    const uint32_t newSize = managementSize_ * 2;
    auto* area = static_cast<char*>(std::calloc(1, newSize));
    if (area == nullptr) {
        return false;
    }
    // The new area gets a fresh chain and only the current tables are carved into it, so gaps left
    // by outgrown tables vanish. Copying the old area whole would carry over a chain laid out for
    // the old size.
    FreeChain::Init(area, newSize);
    for (ClassTable& table : tables_) {
        if (table.offset == 0) {
            continue;
        }
        const uint32_t bytes = table.count * sizeof(BlockDescriptor);
        const uint32_t offset = FreeChain::Carve(area, bytes); // fits: the old area held it
        std::memcpy(area + offset, management_ + table.offset, bytes);
        // Tables are kept as offsets, so this one update is enough to redirect later Table calls.
        // Nothing of the old area may be used after the free below.
        table.offset = offset;
    }
    std::free(management_);
    management_ = area;
    managementSize_ = newSize;
    return true;
}

// Must succeed for a class before FreeDescriptor is called on it, since that function copies from
// and doubles an existing table.
bool SegmentAllocator::EnsureTable(int cls) {
    if (tables_[cls].offset != 0) {
        return true;
    }
    const uint32_t bytes = kTableInitialCount * sizeof(BlockDescriptor);
    const uint32_t offset = CarveManagement(bytes);
    if (offset == 0) {
        return false;
    }
    // A null address marks a descriptor as free, so the table has to start zeroed whatever the
    // carved bytes held before.
    std::memset(management_ + offset, 0, bytes);
    tables_[cls] = {offset, kTableInitialCount};
    return true;
}

// Index of the first free descriptor of the class, doubling its table when none is free; -1 when
// the management area cannot hold the larger table.
int64_t SegmentAllocator::FreeDescriptor(int cls) {
    BlockDescriptor* table = Table(cls);
    const uint32_t count = tables_[cls].count;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].address == nullptr) {
            return i;
        }
    }
    const uint32_t oldBytes = count * sizeof(BlockDescriptor);
    // Old and new table exist side by side until the copy is done. The old offset is read from
    // tables_ only after this call, and the pointer fetched at the top is no longer used, because
    // the area may have been replaced.
    const uint32_t offset = CarveManagement(2 * oldBytes); // may move the old table
    if (offset == 0) {
        return -1;
    }
    std::memcpy(management_ + offset, management_ + tables_[cls].offset, oldBytes);
    std::memset(management_ + offset + oldBytes, 0, oldBytes);
    FreeChain::Release(management_, tables_[cls].offset, oldBytes, false);
    tables_[cls] = {offset, 2 * count};
    // The old table was full, so the first slot of the zeroed upper half is free. With 4 used
    // descriptors the table grows to 8 and index 4 is returned.
    return count;
}

// Searches the tables of all classes and compares addresses without following them, so a doubtful
// home pointer can be looked up before it is used. A null address would match an unused
// descriptor. The outputs are set only on success.
bool SegmentAllocator::FindDescriptor(const void* address, int* cls, uint32_t* index) const {
    for (int c = 0; c < kClassCount; ++c) {
        const BlockDescriptor* table = Table(c);
        for (uint32_t i = 0; table != nullptr && i < tables_[c].count; ++i) {
            if (table[i].address == address) {
                *cls = c;
                *index = i;
                return true;
            }
        }
    }
    return false;
}

// Size decides before kind: totals below smallLimit_ share one class. Above that only the last
// decimal digit of kind matters, so kinds 1, 11 and 21 go to class 0 and 2 or 10 go to class 2.
int SegmentAllocator::ChooseClass(uint32_t total, uint16_t kind) const {
    if (total < smallLimit_) {
        return kSmallClass;
    }
    return kind % 10 == 1 ? kKindOneClass : kOtherClass;
}

// Gives -1 when the home block in the segment's header is not recorded by this allocator.
int SegmentAllocator::ClassOf(const void* segment) const {
    int cls = -1;
    uint32_t index = 0;
    return FindDescriptor(HeaderOf(segment)->home, &cls, &index) ? cls : -1;
}

// Descriptors of released blocks stay in the table with a null address, so the address is tested
// along with the type.
uint32_t SegmentAllocator::PoolCount(int cls) const {
    uint32_t n = 0;
    const BlockDescriptor* table = Table(cls);
    for (uint32_t i = 0; table != nullptr && i < tables_[cls].count; ++i) {
        n += (table[i].address != nullptr && table[i].type == kDescriptorPool) ? 1 : 0;
    }
    return n;
}

// Places a segment of total size T and returns its data address in *data.
int32_t SegmentAllocator::AllocateTotal(uint32_t total, uint16_t kind, bool forceSeparate, void** data) {
    const int cls = ChooseClass(total, kind);
    if (!EnsureTable(cls)) {
        return kSegNoMemory;
    }
    // A zero total always gets its own block, which then holds just the header. Being forced or
    // reaching separateLimit_ also bypasses the kPooledTotalRefused test below.
    bool separate = forceSeparate || total >= separateLimit_ || total == 0;
    if (!separate && total >= kPooledTotalRefused) {
        return kSegTooLarge;
    }
    // Totals too big for a pool but below the refusal limit quietly become separate. They are
    // recorded as kDescriptorSeparate, not as forced.
    separate = separate || total > kPoolSegmentMax;
    SegmentHeader* header = nullptr;
    if (separate) {
        void* block = std::calloc(1, size_t{total} + kSegmentHeaderSize);
        if (block == nullptr) {
            return kSegNoMemory;
        }
        const int64_t index = FreeDescriptor(cls);
        // The block exists before its descriptor does, so it must be freed here; without a
        // descriptor neither FreeData nor the destructor could find it.
        if (index < 0) {
            std::free(block);
            return kSegNoMemory;
        }
        // Table is called again because FreeDescriptor may have moved it. The recorded size leaves
        // out the header, and CheckAll compares it with the header's size.
        Table(cls)[index] = {block, total, 0, forceSeparate ? kDescriptorForcedSeparate : kDescriptorSeparate};
        header = static_cast<SegmentHeader*>(block);
        header->home = block;
    } else {
        const uint32_t chunk = ChunkOf(total);
        char* pool = nullptr;
        uint32_t offset = 0;
        const BlockDescriptor* table = Table(cls);
        // First fit in table order. The loop stops at the first successful carve, so pool then
        // names the block that offset belongs to.
        for (uint32_t i = 0; i < tables_[cls].count && offset == 0; ++i) {
            if (table[i].address != nullptr && table[i].type == kDescriptorPool) {
                pool = static_cast<char*>(table[i].address);
                offset = FreeChain::Carve(pool, chunk);
            }
        }
        if (offset == 0) {
            pool = static_cast<char*>(std::calloc(1, kPoolSize));
            if (pool == nullptr) {
                return kSegNoMemory;
            }
            const int64_t index = FreeDescriptor(cls);
            if (index < 0) {
                std::free(pool);
                return kSegNoMemory;
            }
            Table(cls)[index] = {pool, kPoolSize, 0, kDescriptorPool};
            FreeChain::Init(pool, kPoolSize);
            offset = FreeChain::Carve(pool, chunk);
        }
        // Paired with the -1 in FreeData. A move inside the same pool leaves the count alone,
        // since the number of segments there does not change.
        FreeChain::CountHandedOut(pool, +1);
        header = reinterpret_cast<SegmentHeader*>(pool + offset);
        header->home = pool;
    }
    // Each header field is set on both paths, because a carved chunk may have belonged to an
    // earlier segment.
    header->size = total;
    header->kind = kind;
    header->separate = separate ? 1 : 0;
    header->nextBlock = nullptr;
    header->reserved = 0;
    *data = DataOf(header);
    return kSegDone;
}

// On failure neither *segment nor liveSegments_ changes. With checking on, the chains are verified
// before anything is carved; there is no segment to verify yet.
int32_t SegmentAllocator::Allocate(const SegmentRequest& request, void** segment) {
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAUAS)start\n");
    }
    if (!EntryCheck(nullptr)) {
        return kSegBadArgument;
    }
    // The tag lies behind the caller's bytes and counts in the header's size, so a tagged request
    // of 100 gives a total of 108. The 64-bit sum lets the limit test below catch sizes that would
    // wrap once the header is added.
    const uint64_t wanted = uint64_t{request.size} + (request.tagged ? kTagSize : 0);
    void* data = nullptr;
    int32_t rc = kSegNoMemory;
    if (wanted <= UINT32_MAX - kSegmentHeaderSize) {
        rc = AllocateTotal(static_cast<uint32_t>(wanted), request.kind, request.forceSeparate, &data);
    }
    if (rc == kSegDone) {
        if (request.tagged) {
            // The tag counts towards the limit: a request of 65528 makes 65536 and stays silent,
            // while 65529 makes 65537 and is reported.
            if (request.warnHuge && wanted > kHugeSegment) {
                char tag[kTagSize + 1] = {};
                StoreTag(tag, request.tag);
                DebugLine(kHugeTraceLevel, "(PUMCA20S)modn:%s>65536\n", tag);
            }
            // The tag is written only when the statistics file is open, but its space is reserved
            // either way, so totals do not depend on that setting.
            if (statisticsFile_.ok()) {
                StoreTag(static_cast<char*>(data) + request.size, request.tag);
            }
        }
        *segment = data;
        ++liveSegments_;
    }
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAUAS)end.rcode=%ld,size=%ld,addr=0x%08lx\n", rc, wanted, data);
    }
    return rc;
}

// The caller must have checked for null. The header is read to find the home block and is gone
// once that block is freed, so a separate block's descriptor is looked up first and cleared
// afterwards.
int32_t SegmentAllocator::FreeData(void* data) {
    SegmentHeader* header = HeaderOf(data);
    int cls = -1;
    uint32_t index = 0;
    if (header->separate != 0) {
        if (!FindDescriptor(header->home, &cls, &index)) {
            return kSegBadArgument;
        }
        std::free(header->home);
        Table(cls)[index] = {};
        return kSegDone;
    }
    char* pool = static_cast<char*>(header->home);
    const auto offset = static_cast<uint32_t>(reinterpret_cast<char*>(header) - pool);
    FreeChain::Release(pool, offset, ChunkOf(header->size), fillFreed_);
    FreeChain::CountHandedOut(pool, -1);
    // The pool can be given back only after its chunk and count have been returned. Clearing the
    // descriptor stops AllocateTotal from carving in freed memory and makes the slot reusable.
    if (releaseEmptyPools_ && FreeChain::IsEmpty(pool) && FindDescriptor(pool, &cls, &index)) {
        std::free(pool);
        Table(cls)[index] = {};
    }
    return kSegDone;
}

// The caller's pointer is cleared on success, so a second call through the same variable returns
// kSegNull. On failure it keeps its value and liveSegments_ is unchanged.
int32_t SegmentAllocator::Free(void** segment) {
    if (segment == nullptr || *segment == nullptr) {
        return kSegNull;
    }
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAUFR)start\n");
    }
    // Kept for the closing trace line, because *segment is null by then.
    const void* address = *segment;
    int32_t rc = EntryCheck(address) ? FreeData(*segment) : kSegBadArgument;
    if (rc == kSegDone) {
        *segment = nullptr;
        --liveSegments_;
    }
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAUFR)end.rcode=%ld,addr=%08lx\n", rc, address);
    }
    return rc;
}

// Resizes a pooled segment inside its own pool; kSegNoMemory when the pool has no room.
int32_t SegmentAllocator::ResizeInPool(SegmentHeader* header, uint32_t newTotal, void** data) {
    char* pool = static_cast<char*>(header->home);
    const auto offset = static_cast<uint32_t>(reinterpret_cast<char*>(header) - pool);
    const uint32_t oldChunk = ChunkOf(header->size);
    const uint32_t newChunk = ChunkOf(newTotal);
    // The caller takes this result as a request to move the data to another block, where
    // AllocateTotal decides between pool and separate.
    if (newTotal > kPoolSegmentMax) {
        return kSegNoMemory;
    }
    // Shrinking returns only the tail of the chunk, so the data address stays. Equal chunk sizes
    // need no chain work, just the new size in the header.
    if (newChunk < oldChunk) {
        FreeChain::Release(pool, offset + newChunk, oldChunk - newChunk, fillFreed_);
    } else if (newChunk > oldChunk && !FreeChain::GrowInPlace(pool, offset, oldChunk, newChunk)) {
        // The old chunk is still held while the new one is carved, so the pool needs room for
        // both. Header and data are copied before the release, which may overwrite the old bytes
        // when fillFreed_ is set.
        const uint32_t moved = FreeChain::Carve(pool, newChunk);
        if (moved == 0) {
            return kSegNoMemory;
        }
        std::memcpy(pool + moved, header, kSegmentHeaderSize + size_t{header->size});
        FreeChain::Release(pool, offset, oldChunk, fillFreed_);
        header = reinterpret_cast<SegmentHeader*>(pool + moved);
    }
    header->size = newTotal;
    *data = DataOf(header);
    return kSegDone;
}

// On failure the old segment stays valid and *segment is unchanged. On success the address may
// differ, so other copies of the old pointer must be dropped. liveSegments_ stays as it is.
int32_t SegmentAllocator::Resize(uint32_t newSize, void** segment) {
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAUIF)start\n");
    }
    const bool null = segment == nullptr || *segment == nullptr;
    const uint32_t oldTotal = null ? 0 : HeaderOf(*segment)->size;
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAUIF)end.rcode=%ld,size=%ld,addr=0x%08lx\n", null ? kSegNull : kSegDone, oldTotal,
                  null ? nullptr : *segment);
    }
    if (null) {
        return kSegNull;
    }
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAURA)start\n");
    }
    int32_t rc = kSegBadArgument;
    void* data = *segment;
    const uint64_t wanted = uint64_t{newSize} + kTagSize;
    if (EntryCheck(data) && wanted <= UINT32_MAX - kSegmentHeaderSize) {
        const bool trace = callTrace_;
        const bool check = checkAll_;
        callTrace_ = checkAll_ = false;
        const auto newTotal = static_cast<uint32_t>(wanted);
        char tag[kTagSize] = {};
        const bool hasTag = oldTotal >= kTagSize;
        if (hasTag) {
            // The tag is saved first because shrinking or moving can lose the end of the segment.
            // Going from 100 to 40 bytes, it is taken from offset 100 and put back at offset 40,
            // and the total drops from 108 to 48.
            std::memcpy(tag, static_cast<char*>(data) + oldTotal - kTagSize, kTagSize);
        }
        SegmentHeader* header = HeaderOf(data);
        if (header->separate != 0) {
            int cls = -1;
            uint32_t index = 0;
            rc = kSegBadArgument;
            if (FindDescriptor(header->home, &cls, &index)) {
                // When realloc fails, the old block is untouched and still recorded. When it
                // succeeds, the header travels with the data, but its home field, its size and the
                // descriptor still describe the old block and must all be updated.
                void* block = std::realloc(header->home, size_t{newTotal} + kSegmentHeaderSize);
                rc = kSegNoMemory;
                if (block != nullptr) {
                    header = static_cast<SegmentHeader*>(block);
                    header->home = block;
                    header->size = newTotal;
                    Table(cls)[index].address = block;
                    Table(cls)[index].size = newTotal;
                    data = DataOf(header);
                    rc = kSegDone;
                }
            }
        } else {
            rc = ResizeInPool(header, newTotal, &data);
            // Only a lack of room in the pool leads here. The new total may select another class
            // or a separate block, and kind is taken over from the old header.
            if (rc == kSegNoMemory) {
                void* moved = nullptr;
                rc = AllocateTotal(newTotal, header->kind, false, &moved);
                if (rc == kSegDone) {
                    std::memcpy(moved, data, oldTotal < newTotal ? oldTotal : newTotal);
                    // AllocateTotal cleared the link in the new header, so it is carried over by
                    // hand. This and the data copy must come before FreeData, which may release
                    // the whole pool.
                    HeaderOf(moved)->nextBlock = header->nextBlock;
                    FreeData(data);
                    data = moved;
                }
            }
        }
        if (rc == kSegDone) {
            if (hasTag) {
                std::memcpy(static_cast<char*>(data) + newSize, tag, kTagSize);
            }
            *segment = data;
        }
        // Both switches are restored before the closing trace line, which depends on callTrace_.
        callTrace_ = trace;
        checkAll_ = check;
    }
    if (callTrace_) {
        DebugLine(kTraceLevel, "(PUMCAURA)end.rcode=%ld,size=%ld,addr=0x%08lx\n", rc, wanted, *segment);
    }
    return rc;
}

// The PUMCACHK=all check: every chain of the management area and of the pools is consistent, and
// the segment given (if any) lies in a block recorded for this context.
bool SegmentAllocator::CheckAll(const void* segment, const char** what) const {
    // The management chain is tested first because the tables used for the later tests lie in that
    // area.
    if (!FreeChain::Check(management_)) {
        *what = "management area";
        return false;
    }
    for (int cls = 0; cls < kClassCount; ++cls) {
        const BlockDescriptor* table = Table(cls);
        for (uint32_t i = 0; table != nullptr && i < tables_[cls].count; ++i) {
            if (table[i].address != nullptr && table[i].type == kDescriptorPool &&
                (FreeChain::BlockSize(table[i].address) != kPoolSize || !FreeChain::Check(table[i].address))) {
                *what = "pool free chain";
                return false;
            }
        }
    }
    if (segment == nullptr) {
        return true;
    }
    // The header is compared with the descriptor instead of being believed. A separate segment
    // must start its block and match its size; a pooled one must lie behind the chain header and
    // end within the pool.
    const SegmentHeader* header = HeaderOf(segment);
    int cls = -1;
    uint32_t index = 0;
    if (!FindDescriptor(header->home, &cls, &index)) {
        *what = "segment of no block of this context";
        return false;
    }
    const BlockDescriptor& d = Table(cls)[index];
    const bool separate = d.type != kDescriptorPool;
    const auto* home = static_cast<const char*>(d.address);
    const auto* start = reinterpret_cast<const char*>(header);
    const bool inside = separate
                            ? (start == home && header->size == d.size)
                            : (start >= home + kChainHeaderSize && start + ChunkOf(header->size) <= home + kPoolSize);
    if (header->separate != (separate ? 1 : 0) || !inside) {
        *what = "segment header";
        return false;
    }
    return true;
}

// Passes at once unless PUMCACHK is "all", as the check walks all tables and pool chains on each
// call. A null segment limits it to the chains. Damage is reported to both the trace and the error
// log, and the callers then refuse the operation.
bool SegmentAllocator::EntryCheck(const void* segment) {
    if (!checkAll_) {
        return true;
    }
    const char* what = "";
    if (CheckAll(segment, &what)) {
        return true;
    }
    DebugLine(0, "(PUMCACHK)damage: %s, addr=0x%08lx\n", what, segment);
    DumpLog(__FILE__, __LINE__, "segment check found damage: %s\n", what);
    return false;
}

// Creates the context's allocator on first use; if that fails, the next call tries again.
int32_t AllocateSegment(LumcClientContext* context, const SegmentRequest& request, void** segment) {
    if (context == nullptr || segment == nullptr) {
        return kSegBadArgument;
    }
    if (!context->allocator) {
        context->allocator = SegmentAllocator::Start();
        if (!context->allocator) {
            return kSegNoMemory;
        }
    }
    return context->allocator->Allocate(request, segment);
}

// Never creates an allocator: a context without one gets kSegNull, the same answer as for a null
// segment.
int32_t FreeSegment(LumcClientContext* context, void** segment) {
    if (context == nullptr) {
        return kSegBadArgument;
    }
    if (!context->allocator) {
        return kSegNull;
    }
    return context->allocator->Free(segment);
}

int32_t ResizeSegment(LumcClientContext* context, uint32_t newSize, void** segment) {
    if (context == nullptr) {
        return kSegBadArgument;
    }
    if (!context->allocator) {
        return kSegNull;
    }
    return context->allocator->Resize(newSize, segment);
}

// Creates the allocator if needed, so that a failure can be set up before the context's first
// allocation.
void FailNthSegmentCall(LumcClientContext* context, uint32_t n) {
    if (context == nullptr)
        return;
    if (!context->allocator)
        context->allocator = SegmentAllocator::Start();
    if (context->allocator)
        context->allocator->FailNthCall(n);
}

int32_t AllocateUntaggedSegment(LumcClientContext* context, uint32_t size, uint16_t kind, void** segment) {
    SegmentRequest request;
    request.size = size;
    request.kind = kind;
    request.tagged = false;
    return AllocateSegment(context, request, segment);
}

void* SegmentNextBlock(const void* segment) {
    return HeaderOf(segment)->nextBlock;
}
void SetSegmentNextBlock(void* segment, void* next) {
    HeaderOf(segment)->nextBlock = next;
}
// Counts the tag bytes of a tagged segment but not the header, so it can exceed the size that was
// asked for.
uint32_t SegmentTotalSize(const void* segment) {
    return HeaderOf(segment)->size;
}
bool SegmentIsSeparate(const void* segment) {
    return HeaderOf(segment)->separate != 0;
}

} // namespace lumc

namespace {

// Hands the result back twice, as the return value and through rcode, which may be null.
int32_t Report(int32_t* rcode, int32_t rc) {
    if (rcode != nullptr) {
        *rcode = rc;
    }
    return rc;
}

// The fault hook of FailNthSegmentCall.
bool InjectedFailure(PUMCVT* cv) {
    // A context without an allocator has no failure set up, so the test ends there and
    // ConsumeFailure is not called.
    LumcClientContext* context = lumc::ContextOf(cv);
    return context != nullptr && context->allocator && context->allocator->ConsumeFailure();
}

// Shared by the four exported allocation entries. An injected failure returns before the allocator
// is asked, so *segment is left untouched. Forced separate segments are exempt from the huge-size
// message.
int32_t Allocate(PUMCVT* cv, int32_t* rcode, const char* tag, uint32_t size, uint16_t kind, bool separate,
                 void** segment) {
    lumc::SegmentRequest request;
    request.size = size;
    request.kind = kind;
    request.tag = tag;
    request.forceSeparate = separate;
    request.warnHuge = !separate;
    if (InjectedFailure(cv))
        return Report(rcode, lumc::kSegNoMemory);
    return Report(rcode, lumc::AllocateSegment(lumc::ContextOf(cv), request, segment));
}

} // namespace

extern "C" int32_t ASGSG0(PUMCVT* cv, int32_t* rcode, uint32_t size, uint16_t kind, void** segment) {
    return Allocate(cv, rcode, nullptr, size, kind, false, segment);
}

extern "C" int32_t XASGSG0(PUMCVT* cv, int32_t* rcode, const char* tag, uint32_t size, uint16_t kind, void** segment) {
    return Allocate(cv, rcode, tag, size, kind, false, segment);
}

extern "C" int32_t ASGSGH(PUMCVT* cv, int32_t* rcode, uint32_t size, uint32_t /*ignored*/, uint16_t kind,
                          void** segment) {
    return Allocate(cv, rcode, nullptr, size, kind, true, segment);
}

extern "C" int32_t XASGSGH(PUMCVT* cv, int32_t* rcode, const char* tag, uint32_t size, uint32_t /*ignored*/,
                           uint16_t kind, void** segment) {
    return Allocate(cv, rcode, tag, size, kind, true, segment);
}

// Resizing draws on the same injected failure count as allocation.
extern "C" int32_t RASSG0(PUMCVT* cv, int32_t* rcode, uint32_t newSize, void** segment) {
    if (InjectedFailure(cv))
        return Report(rcode, lumc::kSegNoMemory);
    return Report(rcode, lumc::ResizeSegment(lumc::ContextOf(cv), newSize, segment));
}

// Null is answered here because SegmentNextBlock would compute a header address in front of it and
// read from there.
extern "C" void* LumcGetNextBlock(const void* segment) {
    return segment == nullptr ? nullptr : lumc::SegmentNextBlock(segment);
}

extern "C" void LumcSetNextBlock(void* segment, void* next) {
    if (segment != nullptr) {
        lumc::SetSegmentNextBlock(segment, next);
    }
}

// Does not consult the fault hook, so a free neither fails through it nor uses up a planned
// failure.
extern "C" int32_t FRESG0(PUMCVT* cv, int32_t* rcode, void** segment) {
    return Report(rcode, lumc::FreeSegment(lumc::ContextOf(cv), segment));
}
