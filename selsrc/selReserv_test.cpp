/*
 * Checks the pools through their public calls and through the pool's own fields, such as count,
 * capacity, total and the current and end pointers. Each test makes a pool of 1024-byte blocks in
 * a pointer that starts as nullptr, which selMemReservInit requires, and frees it at its end. A
 * change to the rounding, the table growth or the block layout shows up here as a wrong number.
 */
#include "selsrc/selReserv.h"

#include <gtest/gtest.h>

#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaTestContext.h"

namespace {

using qeva::testing::TestContext;

TEST(SelReserv, RequestsAreRoundedAndOversizeGetsAnExactBlock) {
    TestContext t;
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(selMemReservInit(&pool, 1, 0, &t.ctx), 0);
    // 5 rounds up to 8 and 4 also takes 8, so the second pointer lies 8 bytes after the first.
    char* a = static_cast<char*>(selMemReserv(pool, 5));
    char* b = static_cast<char*>(selMemReserv(pool, 4));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(pool->count, 1);
    // Larger than the 1024-byte block: a block of exactly that size, made current.
    char* big = static_cast<char*>(selMemReserv(pool, 3000));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pool->count, 2);
    EXPECT_EQ(pool->total, 1024 + 3000);
    // 3000 is already a multiple of 8, so the request fills its block to the last byte.
    EXPECT_EQ(pool->current, pool->end);
    // The next request opens a new standard block; the rest of the first is not used again.
    char* next = static_cast<char*>(selMemReserv(pool, 8));
    EXPECT_EQ(next, pool->blocks[2]);
    EXPECT_EQ(pool->total, 1024 + 3000 + 1024);
    EXPECT_EQ(selMemReserv(pool, 0), nullptr);
    EXPECT_EQ(selMemReserv(nullptr, 8), nullptr);
    selMemReservFree(&pool);
    EXPECT_EQ(pool, nullptr);
}

TEST(SelReserv, ClearKeepsTheFirstBlockAndShrinksTheTable) {
    TestContext t;
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(selMemReservInit(&pool, 1, 0, &t.ctx), 0);
    char* first = pool->blocks[0];
    // A 1024-byte block has room for one 1000-byte request, so 200 requests make 200 blocks and
    // the table grows by 64 entries at a time: 64, 128, 192, 256.
    for (int i = 0; i < 200; ++i) {
        ASSERT_NE(selMemReserv(pool, 1000), nullptr);
    }
    EXPECT_EQ(pool->capacity, 256);
    int64_t before = ttlMemReservSize(pool);
    ASSERT_EQ(selMemReservClear(pool, &t.ctx), 0);
    EXPECT_EQ(pool->count, 1);
    EXPECT_EQ(pool->capacity, 64);
    EXPECT_EQ(pool->blocks[0], first);
    EXPECT_EQ(pool->total, 1024);
    EXPECT_LT(ttlMemReservSize(pool), before);
    // Reuse starts at the first block again.
    EXPECT_EQ(selMemReserv(pool, 16), first);
    selMemReservFree(&pool);
}

TEST(SelReserv, FixedPoolAndArgumentErrors) {
    TestContext t;
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(selMemReservInit(&pool, 1, 1, &t.ctx), 0);
    EXPECT_NE(selMemReserv(pool, 1024), nullptr);
    EXPECT_EQ(selMemReserv(pool, 8), nullptr);
    EXPECT_EQ(selMemReservInit(&pool, 1, 0, &t.ctx), -1);  // already exists
    EXPECT_NE(t.trace().find("Argument error.[**vpReservInfo]"), std::string::npos);
    selMemReservFree(&pool);
    // The pool was freed and the pointer is nullptr again, so this call passes the pool check and
    // fails on the size.
    EXPECT_EQ(selMemReservInit(&pool, 0, 0, &t.ctx), -1);
    EXPECT_NE(t.trace().find("Argument error.[iReservSize]"), std::string::npos);
    EXPECT_EQ(selMemReservExt(nullptr, 0, &t.ctx), -1);
}

TEST(SelReserv, PoolSizeFigure) {
    EXPECT_EQ(ttlMemReservSize(nullptr), 0);
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(selMemReservInit(&pool, 1, 0, nullptr), 0);
    // 40 + 256 + 1024 = 1320; the larger request below adds its own 2000 bytes and leaves the
    // table at 64 entries.
    EXPECT_EQ(ttlMemReservSize(pool), 40 + 4 * 64 + 1024);
    ASSERT_NE(selMemReserv(pool, 2000), nullptr);
    EXPECT_EQ(ttlMemReservSize(pool), 40 + 4 * 64 + 1024 + 2000);
    selMemReservFree(&pool);
}

}  // namespace
