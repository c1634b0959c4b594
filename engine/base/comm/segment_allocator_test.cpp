/*
 * Drives the exported segment calls on a real client context and checks return codes, block
 * placement, stored tags, trace lines and the survival of contents across resizes. Calls go in
 * through the C interface, while placement is read back through the allocator's own accessors and
 * the segment header. Two table-driven suites cover placement and resizing; the single tests cover
 * settings, limits, damage checks and release, and a long random run mixes allocations, resizes
 * and frees. Tests may leave segments held, because destroying the fixture's context releases
 * them.
 */
#include "segment_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "client_context.h"
#include "comm_test_support.h"
#include "debug_trace.h"
#include "free_chain.h"
#include "lumcsysc.h"
#include "scoped_machine_root.h"

namespace {

using lumc::testing::ScopedEnv;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// Settings that change placement, freeing or tracing. One inherited from the shell that runs the
// tests would shift the expected classes and codes, so the fixture clears them all.
const char* const kAllocatorVariables[] = {"PUMCALIM", "PUMCATRV", "PUMCAFRE", "PUMCACHK",
                                           "PUMCAPAD", "PUMCATRC", "PUMCASTA", "PUMCAWHO"};

// A bare context per test, with the allocator variables cleared; settings are taken at the first
// allocation, so a test sets them before that.
class SegmentTest : public ::testing::Test {
protected:
    SegmentTest() {
        for (const char* name : kAllocatorVariables) {
            env_.Set(name, std::nullopt);
        }
        cv_ = lumc::MakeBareContext();
    }
    // The body runs before the members are destroyed, so the context is gone before env_ and then
    // dir_ are torn down.
    ~SegmentTest() override { lumc::DestroyContext(cv_); }

    // Makes a tagged request, so the recorded total is size + 8: Asg(100) gives 108. It uses
    // EXPECT because gtest's ASSERT macros need a void function; a failed call is therefore
    // reported and the test goes on with a null pointer.
    void* Asg(uint32_t size, uint16_t kind = 0) {
        void* segment = nullptr;
        int32_t rc = -1;
        EXPECT_EQ(ASGSG0(cv_, &rc, size, kind, &segment), 0);
        EXPECT_EQ(rc, 0);
        return segment;
    }
    // Valid only after a first allocation on cv_; before that, and after the context's segments
    // are released, there is no allocator to dereference.
    lumc::SegmentAllocator& Allocator() { return *cv_->context->allocator; }

    TempDir dir_;
    ScopedEnv env_;
    PUMCVT* cv_ = nullptr;
};

enum class Call { kAsg, kAsgh, kUntagged };

// The class and the separate flag are expected independently: a separate block is still recorded
// in the table of the class its total and kind select.
struct PlacementCase {
    const char* name;
    Call call;
    uint32_t size;
    uint16_t kind;
    int cls;
    bool separate;
};

class SegmentPlacementTest : public SegmentTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(SegmentPlacementTest, ChoosesClassAndBlock) {
    const PlacementCase& c = GetParam();
    void* segment = nullptr;
    int32_t rc = -1;
    switch (c.call) {
        case Call::kAsg: ASGSG0(cv_, &rc, c.size, c.kind, &segment); break;
        case Call::kAsgh: ASGSGH(cv_, &rc, c.size, c.size, c.kind, &segment); break;
        case Call::kUntagged: rc = lumc::AllocateUntaggedSegment(cv_->context, c.size, c.kind, &segment); break;
    }
    ASSERT_EQ(rc, 0);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(segment) % 16, 0u);
    EXPECT_EQ(Allocator().ClassOf(segment), c.cls);
    EXPECT_EQ(lumc::SegmentIsSeparate(segment), c.separate);
    // The recorded total includes the 8 tag bytes even though no statistics file is open here; an
    // untagged request records just its size.
    EXPECT_EQ(lumc::SegmentTotalSize(segment), c.size + (c.call == Call::kUntagged ? 0u : 8u));
    std::memset(segment, 0xA5, c.size + (c.call == Call::kUntagged ? 0u : 8u));  // all of it is ours
    EXPECT_EQ(FRESG0(cv_, &rc, &segment), 0);
    EXPECT_EQ(segment, nullptr);
}

// The cases sit on the limits. 40 + 8 = 48 is below 64 and gives class 1, while 56 + 8 = 64 is not
// and gives class 2. Size 10 with kind 1 totals 18, and the small limit wins over the kind. 8183 +
// 8 = 8191 stays pooled; 8184 + 8 = 8192 reaches the separate limit. An untagged size 0 has total
// 0, which takes a separate block.
const PlacementCase kPlacements[] = {
    {"Kind0Size100Class2Pool", Call::kAsg, 100, 0, 2, false},
    {"Size40Total48Class1", Call::kAsg, 40, 0, 1, false},
    {"Size56Total64Class2", Call::kAsg, 56, 0, 2, false},
    {"Kind11Class0", Call::kAsg, 100, 11, 0, false},
    {"Kind21Class0", Call::kAsg, 100, 21, 0, false},
    {"Kind1SmallIsClass1", Call::kAsg, 10, 1, 1, false},
    {"Total8191Pooled", Call::kAsg, 8183, 0, 2, false},
    {"Total8192Separate", Call::kAsg, 8184, 0, 2, true},
    {"AsgshSmallSeparate", Call::kAsgh, 10, 0, 1, true},
    {"UntaggedZeroSeparate", Call::kUntagged, 0, 0, 1, true},
    {"UntaggedKeepsNoTagBytes", Call::kUntagged, 64, 0, 2, false},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Placement, SegmentPlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SegmentTest, FreeOfNullAndSecondFreeGiveFour) {
    void* segment = nullptr;
    int32_t rc = -1;
    EXPECT_EQ(FRESG0(cv_, &rc, &segment), 4) << "allocator not started";
    segment = Asg(100);
    // Serves only as a non-null output slot for the last call, which has no context and must
    // answer 16.
    void* copy = segment;
    EXPECT_EQ(FRESG0(cv_, &rc, &segment), 0);
    // The free before this one set the pointer to null, so this is a free of null and not of a
    // stale address.
    EXPECT_EQ(FRESG0(cv_, &rc, &segment), 4);
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(FRESG0(cv_, &rc, nullptr), 4);
    EXPECT_EQ(RASSG0(cv_, &rc, 10, &segment), 4);
    EXPECT_EQ(ASGSG0(nullptr, &rc, 10, 0, &copy), 16);
}

TEST_F(SegmentTest, EmptyPoolIsReleased) {
    void* segment = Asg(100);
    EXPECT_EQ(Allocator().PoolCount(2), 1u);
    int32_t rc = -1;
    FRESG0(cv_, &rc, &segment);
    EXPECT_EQ(Allocator().PoolCount(2), 0u);
}

// The second request is larger than the first, so getting the same address back shows that the
// kept pool is wholly free again and is filled from its start.
TEST_F(SegmentTest, EmptyPoolIsKeptAndReusedWithPumcafreNo) {
    env_.Set("PUMCAFRE", "no");
    void* first = Asg(100);
    const uintptr_t address = reinterpret_cast<uintptr_t>(first);
    int32_t rc = -1;
    FRESG0(cv_, &rc, &first);
    EXPECT_EQ(Allocator().PoolCount(2), 1u);
    void* second = Asg(200);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second), address);
    EXPECT_EQ(Allocator().PoolCount(2), 1u);
}

struct ResizeCase {
    const char* name;
    uint32_t from;
    uint32_t to;
    bool blockBehind;  // another segment right behind, so growing must move
    // kEither leaves the address unchecked, for blocks whose position the system decides.
    enum { kStays, kMoves, kEither } move;
};

class SegmentResizeTest : public SegmentTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(SegmentResizeTest, KeepsContentsAndTag) {
    const ResizeCase& c = GetParam();
    // Opens the statistics file at the first allocation below; without it no owner tag would be
    // stored for the check at the end.
    env_.Set("PUMCASTA", dir_.Path("stats"));
    void* segment = nullptr;
    int32_t rc = -1;
    XASGSG0(cv_, &rc, "PUMCM010", c.from, 0, &segment);
    ASSERT_EQ(rc, 0);
    // Taken from the same fresh pool straight after the first segment, so first fit puts it
    // directly behind and blocks growth in place.
    void* behind = c.blockBehind ? Asg(c.from) : nullptr;
    // The factor 7 is odd, so the byte pattern repeats only after 256 bytes and a copy shifted by
    // a few bytes is noticed; byte 37 holds 259 - 256 = 3.
    for (uint32_t i = 0; i < c.from; ++i) {
        static_cast<unsigned char*>(segment)[i] = static_cast<unsigned char>(i * 7);
    }
    LumcSetNextBlock(segment, behind);
    void* const before = segment;
    ASSERT_EQ(RASSG0(cv_, &rc, c.to, &segment), 0);
    if (c.move != ResizeCase::kEither) {
        EXPECT_EQ(segment != before, c.move == ResizeCase::kMoves);
    }
    const uint32_t kept = c.from < c.to ? c.from : c.to;
    for (uint32_t i = 0; i < kept; ++i) {
        ASSERT_EQ(static_cast<unsigned char*>(segment)[i], static_cast<unsigned char>(i * 7)) << i;
    }
    // The tag follows the caller's bytes, so a resize has to write it at the new end: after 100 to
    // 50 it occupies bytes 50 to 57.
    EXPECT_EQ(std::string(static_cast<char*>(segment) + c.to, 8), "PUMCM010");
    EXPECT_EQ(lumc::SegmentTotalSize(segment), c.to + 8);
    EXPECT_EQ(LumcGetNextBlock(segment), behind) << "the chain survives a move";
    // Comes last because it wipes contents and tag; it proves the whole new total is writable.
    std::memset(segment, 0, c.to + 8);
}

// Growing to 5000 gives a total of 5008, still below 8192, so only a neighbour forces a move.
// 70000 gives 70008, which must leave the pool for a block of its own.
const ResizeCase kResizes[] = {
    {"ShrinkInPlace", 100, 50, false, ResizeCase::kStays},
    {"SameChunk", 100, 104, false, ResizeCase::kStays},
    {"GrowInPlace", 100, 5000, false, ResizeCase::kStays},
    {"GrowMoves", 100, 5000, true, ResizeCase::kMoves},
    {"GrowOutOfThePool", 100, 70000, false, ResizeCase::kMoves},
    {"SeparateGrows", 9000, 20000, false, ResizeCase::kEither},  // the system block may move
    {"SeparateShrinks", 9000, 10, false, ResizeCase::kEither},
};

INSTANTIATE_TEST_SUITE_P(Resize, SegmentResizeTest, ::testing::ValuesIn(kResizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SegmentTest, OwnerTagOnlyWithStatisticsFile) {
    void* plain = Asg(100);
    EXPECT_EQ(std::string(static_cast<char*>(plain) + 100, 8), std::string(8, '\0')) << "fresh pool, no tag";

    // A second context is needed because cv_ has already read its settings. Setting the variable
    // after creating this one is early enough, as its settings are read at its first allocation.
    PUMCVT* tagged = lumc::MakeBareContext();
    env_.Set("PUMCASTA", dir_.Path("stats"));
    { std::FILE* f = std::fopen(dir_.Path("stats").c_str(), "w"); std::fputs("old", f); std::fclose(f); }
    void* segment = nullptr;
    int32_t rc = -1;
    ASGSG0(tagged, &rc, 100, 0, &segment);
    EXPECT_EQ(std::string(static_cast<char*>(segment) + 100, 8), "UNKNOWN ");
    XASGSGH(tagged, &rc, "PUMCC3", 30, 30, 0, &segment);
    EXPECT_EQ(std::string(static_cast<char*>(segment) + 30, 8), "PUMCC3  ") << "short tags padded";
    EXPECT_EQ(ReadFile(dir_.Path("stats")), "") << "the file is re-created and gets no records";
    lumc::DestroyContext(tagged);
}

TEST_F(SegmentTest, ManagementAreaGrowsTo64KiBThenRefuses) {
    env_.Set("PUMCALIM", "1");  // every segment a separate block, each needing a descriptor
    std::vector<void*> held;
    int32_t rc = 0;
    // The bound only ends the loop if no refusal comes: 65536 bytes hold at most 4096 descriptors
    // of 16 bytes, well below 10000.
    for (int i = 0; i < 10000 && rc == 0; ++i) {
        // A marker that is never dereferenced; it shows whether a failing call writes to the
        // output pointer.
        void* segment = reinterpret_cast<void*>(0x1);
        ASGSG0(cv_, &rc, 8, 0, &segment);
        if (rc == 0) {
            held.push_back(segment);
        } else {
            EXPECT_EQ(segment, reinterpret_cast<void*>(0x1)) << "the pointer is untouched on failure";
        }
    }
    EXPECT_EQ(rc, 12);
    EXPECT_EQ(Allocator().ManagementSize(), 65536u);
    EXPECT_GT(held.size(), 1000u);
    // Freed descriptors are reused: the allocator works again after one free.
    void* last = held.back();
    FRESG0(cv_, &rc, &last);
    held.pop_back();
    held.push_back(Asg(8));
    // The held segments are released by the context's stop (the leak checker sees to it).
}

TEST_F(SegmentTest, HugePooledSegmentsAreRefusedOrSeparate) {
    // Raised above the totals used here, which would otherwise all get separate blocks by the
    // ordinary limit. 65496 + 8 = 65504 is refused; 65480 + 8 = 65488 equals 65536 - 16 - 32;
    // 65498 lies between the two and gets its own block.
    env_.Set("PUMCALIM", "70000");
    void* segment = nullptr;
    int32_t rc = -1;
    EXPECT_EQ(ASGSG0(cv_, &rc, 65496, 0, &segment), 106);  // total 65504
    EXPECT_EQ(segment, nullptr);
    segment = Asg(65480);  // total 65488: the largest that fits a fresh pool
    EXPECT_FALSE(lumc::SegmentIsSeparate(segment));
    void* separate = Asg(65490);  // total 65498: too large for a pool with our header
    EXPECT_TRUE(lumc::SegmentIsSeparate(separate));
}

TEST_F(SegmentTest, FreedPoolMemoryIsFilledWithPumcapad) {
    env_.Set("PUMCAPAD", "1");
    void* first = Asg(100);
    // Keeps the pool in use: without a second segment the free below would release the whole pool,
    // and the loop would read memory that is gone.
    void* keep = Asg(100);
    unsigned char* chunk = static_cast<unsigned char*>(first) - lumc::kSegmentHeaderSize;
    int32_t rc = -1;
    FRESG0(cv_, &rc, &first);
    const uint32_t freed = lumc::RoundUpToChunk(108 + lumc::kSegmentHeaderSize);
    // Starts at 8 because the first bytes of a freed chunk belong to the free chain. The chunk
    // begins at the segment header, so the header is overwritten as well.
    for (uint32_t i = 8; i < freed; ++i) {
        ASSERT_EQ(chunk[i], 0x40) << i;
    }
    (void)keep;
}

TEST_F(SegmentTest, ConsistencyCheckFindsDamage) {
    env_.Set("PUMCACHK", "all");
    void* segment = Asg(100);
    int32_t rc = -1;
    alignas(16) unsigned char fake[64] = {};
    // Leaves 32 zero bytes in front, so a header read at this address stays inside the array.
    void* notOurs = fake + lumc::kSegmentHeaderSize;
    EXPECT_EQ(FRESG0(cv_, &rc, &notOurs), 16) << "a block of no pool of this context";
    EXPECT_NE(notOurs, nullptr);
    // Damage the pool's free chain: its first free chunk claims more than the pool holds.
    unsigned char* pool = static_cast<unsigned char*>(segment) - lumc::kSegmentHeaderSize - lumc::kChainHeaderSize;
    // The pool's first four bytes give the offset of its first free chunk, and that chunk keeps
    // its size at byte 4. 0x20000 is 131072, twice the pool size.
    uint32_t firstFree = 0;
    std::memcpy(&firstFree, pool, 4);
    const uint32_t huge = 0x20000;
    std::memcpy(pool + firstFree + 4, &huge, 4);
    void* other = nullptr;
    // The request has nothing to do with the damaged chunk; the check at the entry of the call
    // refuses it before a segment is handed out.
    EXPECT_EQ(ASGSG0(cv_, &rc, 10, 0, &other), 16);
    EXPECT_EQ(other, nullptr);
}

TEST_F(SegmentTest, CallTraceWritesStartAndEndLines) {
    env_.Set("PUMCATRC", "1");
    env_.Set("PUMCJDBG", dir_.Path("trace"));
    env_.Set("PUMCJLVL", "1");
    lumc::ResetDebugTraceForTest();
    void* segment = Asg(100);
    int32_t rc = -1;
    RASSG0(cv_, &rc, 200, &segment);
    FRESG0(cv_, &rc, &segment);
    const std::string trace = ReadFile(dir_.Path("trace"));
    // The traced sizes are totals: 100 + 8 = 108 and 200 + 8 = 208. The expected texts stop before
    // the address digits, which vary, and the order of the lines is not checked.
    for (const char* line : {"(PUMCAUAS)start\n", "(PUMCAUAS)end.rcode=0,size=108,addr=0x", "(PUMCAUIF)start\n",
                             "(PUMCAURA)end.rcode=0,size=208,", "(PUMCAUFR)start\n", "(PUMCAUFR)end.rcode=0,addr="}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    }
    lumc::ResetDebugTraceForTest();
}

// Random allocations, resizes and frees under the consistency check, each segment filled with its
// own pattern that must survive every move.
TEST_F(SegmentTest, RandomWorkloadKeepsEverySegmentIntact) {
    env_.Set("PUMCACHK", "all");
    // The fixed seed repeats the same numbers on each run, but a segment is picked by its position
    // in address order, so the one a step hits can still differ.
    std::mt19937 random(20261215);
    std::map<void*, std::pair<uint32_t, unsigned char>> live;
    auto fill = [](void* p, uint32_t n, unsigned char v) { std::memset(p, v, n); };
    auto intact = [](void* p, uint32_t n, unsigned char v) {
        for (uint32_t i = 0; i < n; ++i) {
            if (static_cast<unsigned char*>(p)[i] != v) return false;
        }
        return true;
    };
    // With 8 tag bytes added, sizes up to 40 fall below the small limit, 100 to 4000 are pooled by
    // kind, and 8184 upwards get separate blocks, so resizes often cross from one sort to another.
    const uint32_t sizes[] = {1, 20, 40, 100, 300, 1070, 4000, 8184, 9000, 30000};
    int32_t rc = -1;
    for (int step = 0; step < 3000; ++step) {
        const unsigned action = random() % 3;
        if (action == 0 || live.empty()) {
            const uint32_t size = sizes[random() % std::size(sizes)];
            void* p = nullptr;
            ASSERT_EQ(ASGSG0(cv_, &rc, size, static_cast<uint16_t>(random() % 3 * 10 + random() % 2), &p), 0);
            // The low byte of the step number: step 300 fills with 44.
            const auto value = static_cast<unsigned char>(step);
            fill(p, size, value);
            live[p] = {size, value};
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            void* p = it->first;
            auto [size, value] = it->second;
            ASSERT_TRUE(intact(p, size, value)) << "step " << step;
            // Dropped before the resize or free, since the address may change and the old key
            // would then name memory no longer held.
            live.erase(it);
            if (action == 1) {
                const uint32_t to = sizes[random() % std::size(sizes)];
                ASSERT_EQ(RASSG0(cv_, &rc, to, &p), 0) << "step " << step;
                // Checked before the refill, and only over the shorter length: for 20 to 9000 just
                // the first 20 bytes carry the old pattern.
                ASSERT_TRUE(intact(p, size < to ? size : to, value)) << "step " << step;
                fill(p, to, value);
                live[p] = {to, value};
            } else {
                ASSERT_EQ(FRESG0(cv_, &rc, &p), 0);
            }
        }
    }
    for (auto& [p, info] : live) {
        EXPECT_TRUE(intact(p, info.first, info.second));
    }
}

TEST_F(SegmentTest, StopReleasesEverySegmentStillHeld) {
    // Covers small, pooled and separate blocks. 100000 is not refused with 106, because its total
    // passes the separate limit first.
    for (uint32_t size : {10u, 100u, 1070u, 9000u, 100000u}) {
        Asg(size);
    }
    void* forced = nullptr;
    int32_t rc = -1;
    ASGSGH(cv_, &rc, 50, 50, 0, &forced);
    lumc::ReleaseContextSegments(cv_->context);
    EXPECT_FALSE(cv_->context->allocator);
    Asg(10);  // the allocator starts again; the fixture's stop releases it (leak checker in CI)
}

}  // namespace
