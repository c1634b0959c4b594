// Tests of the huge-page memory of the grouping tree and the key-count trie.
#include "anasrc/ttlBigBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

bool AllZero(const void* p, size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; ++i) {
        if (b[i] != 0)
            return false;
    }
    return true;
}

// Pieces are zeroed and aligned as asked, within a chunk, across chunks and larger than a chunk,
// from huge-page chunks and from small first chunks alike (also after a release).
TEST(BigBlocks, PiecesZeroedAndAligned) {
    BigBlocks huge;
    BigBlocks small(size_t{64} << 10);
    for (BigBlocks* kind : {&huge, &small}) {
        SCOPED_TRACE(kind == &huge ? "huge-page chunks" : "small first chunks");
        BigBlocks& blocks = *kind;
        const size_t sizes[] = {1, 40, 64, 184, 40000, 70000, size_t{1} << 20, size_t{5} << 20, 24};
        for (int round = 0; round < 2; ++round) {
            for (size_t bytes : sizes) {
                for (size_t align : {size_t{16}, size_t{64}}) {
                    void* p = blocks.Take(bytes, align);
                    ASSERT_NE(p, nullptr);
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0U) << bytes;
                    EXPECT_TRUE(AllZero(p, bytes)) << bytes;
                    static_cast<unsigned char*>(p)[bytes - 1] = 0xAB;
                }
            }
            blocks.Release();
            EXPECT_TRUE(AllZero(blocks.Take(4096), 4096));
        }
    }
}

// An array that grows from malloc's memory into a mapping of its own, and back when it shrinks,
// keeps its elements at every step.
TEST(BigArrayAllocator, KeepsElementsAcrossTheMappingThreshold) {
    using Array = std::vector<uint64_t, BigArrayAllocator<uint64_t>>;
    const size_t mapped = BigArrayAllocator<uint64_t>::kMapFrom / sizeof(uint64_t);
    Array values;
    for (uint64_t i = 0; i < 2 * mapped + 7; ++i)
        values.push_back(i * 3);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i * 3) << i;
    values.resize(mapped - 1);
    values.shrink_to_fit();
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i * 3) << i;
    Array copy(values);
    EXPECT_EQ(copy, values);
    Array().swap(values);
    EXPECT_EQ(values.capacity(), 0U);
}

} // namespace
