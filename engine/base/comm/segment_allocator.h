// The memory segments of a client context (ASGSG0, XASGSG0, ASGSGH, XASGSGH, RASSG0, FRESG0).
//
// Every request, answer and message block of the engine's client communication is a segment: a
// 16-byte aligned block owned by one client context, freed by its caller or all at once when the
// context stops. Segments of a total size T (requested size, plus 8 tag bytes for tagged ones)
// live in one of three classes of 64 KiB pools or in a separate system block:
//   - separate block: forced (ASGSGH/XASGSGH), or T >= the separate-block limit (PUMCALIM, 8192),
//     or T == 0;
//   - otherwise T >= 65504 is refused with rcode 106;
//   - class 1: T < the small-segment limit (PUMCATRV, 64); class 0: kind % 10 == 1; class 2: rest.
// A pool is a FreeChain block of 65536 bytes; a segment takes RoundUpToChunk(T + header) bytes of
// it, first fit over the class's pools in table order.
//
// Bookkeeping: one 16-byte block descriptor per pool or separate block, in a table per class; the
// tables are carved from a management area of 4096 bytes that doubles when full up to 65536 bytes,
// after which the allocation that needs more fails with rcode 12.
//
// Segment header, directly in front of the caller's address (in memory only):
//   void* home (pool or own block) | u32 total size T | u16 kind | u16 separate flag |
//   void* next block of a chained message | 8 reserved bytes
// Because this header is 32 bytes, a pooled T above kPoolSegmentMax cannot fit a fresh pool; such
// a segment (only possible with PUMCALIM above 65488) gets a separate block instead.
//
// Settings, read when the context's allocator starts (its first allocation): PUMCALIM, PUMCATRV,
// PUMCAFRE ("no" keeps empty pools), PUMCACHK ("all" checks the pools and the segment given at
// the entry of every call; damage gives rcode 16 and a trace line), PUMCAPAD (freed pool memory is
// filled with 0x40 after its first 8 bytes), PUMCATRC (call trace at level 1), PUMCASTA (owner tags
// are stored while this file is open) and PUMCAWHO. Both files are deleted and re-created
// owner-only: the variables must name files that may be lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lumcsysc.h"
#include "owner_file.h"

namespace lumc {

inline constexpr int32_t kSegDone = 0;
inline constexpr int32_t kSegNull = 4;
inline constexpr int32_t kSegNoMemory = 12;
inline constexpr int32_t kSegBadArgument = 16;
inline constexpr int32_t kSegTooLarge = 106;

inline constexpr uint32_t kTagSize = LUMC_OWNER_TAG_SIZE;
inline constexpr char kDefaultTag[kTagSize + 1] = "UNKNOWN ";
inline constexpr uint32_t kSeparateLimitDefault = 8192;
inline constexpr uint32_t kSmallLimitDefault = 64;
inline constexpr uint32_t kPoolSize = 65536;
inline constexpr uint32_t kPooledTotalRefused = 65504;
inline constexpr uint32_t kSegmentHeaderSize = 32;
inline constexpr uint32_t kPoolSegmentMax = kPoolSize - 16 - kSegmentHeaderSize;
inline constexpr uint32_t kManagementInitial = 4096;
inline constexpr uint32_t kManagementMax = 65536;
inline constexpr uint32_t kTableInitialCount = 2;
inline constexpr int kClassCount = 3;

inline constexpr uint16_t kDescriptorPool = 0xFFFF;
inline constexpr uint16_t kDescriptorSeparate = 0;
inline constexpr uint16_t kDescriptorForcedSeparate = 1;

struct BlockDescriptor {
    void* address; // null: the descriptor is free
    uint32_t size; // kPoolSize for a pool, T for a separate block
    uint16_t group;
    uint16_t type; // kDescriptorPool, kDescriptorSeparate or kDescriptorForcedSeparate
};
static_assert(sizeof(BlockDescriptor) == 16, "a descriptor counts as 16 bytes of the management area");

struct SegmentHeader {
    void* home;
    uint32_t size;
    uint16_t kind;
    uint16_t separate;
    void* nextBlock;
    uint64_t reserved;
};
static_assert(sizeof(SegmentHeader) == kSegmentHeaderSize, "segments stay 16-byte aligned");

// How a segment is asked for.
struct SegmentRequest {
    uint32_t size = 0;
    uint16_t kind = 0;
    bool tagged = true;
    const char* tag = nullptr; // null: "UNKNOWN "
    bool forceSeparate = false;
    bool warnHuge = false; // ASGSG0/XASGSG0 trace segments above 64 KiB
};

class SegmentAllocator {
public:
    // Reads the settings and obtains the management area; null when the system has no memory.
    static std::unique_ptr<SegmentAllocator> Start();
    // Releases every pool and separate block, then the management area.
    ~SegmentAllocator();
    SegmentAllocator(const SegmentAllocator&) = delete;
    SegmentAllocator& operator=(const SegmentAllocator&) = delete;

    int32_t Allocate(const SegmentRequest& request, void** segment);
    int32_t Free(void** segment);
    int32_t Resize(uint32_t newSize, void** segment);

    // For tests and the library's own checks.
    uint32_t ManagementSize() const { return managementSize_; }
    // The class whose table records the segment's home, or -1.
    int ClassOf(const void* segment) const;
    uint32_t PoolCount(int cls) const;
    // Segments handed out and not freed yet (a resize keeps the count).
    uint64_t LiveSegments() const { return liveSegments_; }
    // The fault hook (FailNthSegmentCall): true when this call is the one that is to fail.
    void FailNthCall(uint32_t n) { failCountdown_ = n; }
    bool ConsumeFailure() { return failCountdown_ != 0 && --failCountdown_ == 0; }

private:
    SegmentAllocator() = default;

    BlockDescriptor* Table(int cls) const;
    uint32_t CarveManagement(uint32_t bytes);
    bool ExpandManagement();
    bool EnsureTable(int cls);
    int64_t FreeDescriptor(int cls);
    bool FindDescriptor(const void* address, int* cls, uint32_t* index) const;
    int ChooseClass(uint32_t total, uint16_t kind) const;
    int32_t AllocateTotal(uint32_t total, uint16_t kind, bool forceSeparate, void** data);
    int32_t FreeData(void* data);
    int32_t ResizeInPool(SegmentHeader* header, uint32_t newTotal, void** data);
    bool CheckAll(const void* segment, const char** what) const;
    bool EntryCheck(const void* segment);

    struct ClassTable {
        uint32_t offset = 0; // into the management area; 0: no table yet
        uint32_t count = 0;
    };

    char* management_ = nullptr;
    uint32_t managementSize_ = 0;
    ClassTable tables_[kClassCount];
    uint32_t separateLimit_ = kSeparateLimitDefault;
    uint32_t smallLimit_ = kSmallLimitDefault;
    bool releaseEmptyPools_ = true;
    bool checkAll_ = false;
    bool fillFreed_ = false;
    bool callTrace_ = false;
    uint64_t liveSegments_ = 0;
    uint32_t failCountdown_ = 0;
    OwnerFile statisticsFile_;
    OwnerFile ownerFile_;
};

// The segment calls on a context; the exported functions are thin wrappers of these.
int32_t AllocateSegment(LumcClientContext* context, const SegmentRequest& request, void** segment);
int32_t FreeSegment(LumcClientContext* context, void** segment);
int32_t ResizeSegment(LumcClientContext* context, uint32_t newSize, void** segment);

// Fault hook for tests and for the tests of the client libraries above (hidden, reached by linking
// lumcsysc_objects): the Nth call from now of ASGSG0, XASGSG0, ASGSGH, XASGSGH or RASSG0 on this
// context fails with rcode 12 and changes nothing (1: the next call; 0 clears the hook). Calls the
// library makes of these exports itself count too. Releasing the context's segments clears it.
void FailNthSegmentCall(LumcClientContext* context, uint32_t n);

// An untagged segment (no 8 tag bytes), for the library's environment and version requests.
int32_t AllocateUntaggedSegment(LumcClientContext* context, uint32_t size, uint16_t kind, void** segment);

// The next block of a chained request or answer, kept in the segment header.
void* SegmentNextBlock(const void* segment);
void SetSegmentNextBlock(void* segment, void* next);

// The total size T recorded for a segment.
uint32_t SegmentTotalSize(const void* segment);
bool SegmentIsSeparate(const void* segment);

} // namespace lumc
