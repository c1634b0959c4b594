// Reservation pools and chunk chains of the aggregation engine (and the join's pool wrappers).
#include "qevasrc/qevaMemReserv.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "anasrc/t_lstr.h"
#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaTestContext.h"
#include "rplsrc/rplReserv.h"

namespace {

using qeva::testing::TestContext;

constexpr int kBlock = 1024; // one kilobyte

TEST(TtlMemReserv, BlocksPiecesAndSizes) {
    TestContext t("", "analyze");
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(ttlMemReservInit(&pool, 1, 0, &t.ctx), 0);
    EXPECT_EQ(pool->blockSize, kBlock);
    EXPECT_EQ(ttlMemReservSize(pool), 40 + 4 * 64 + kBlock);

    // Every piece is 8-byte aligned, also after odd sizes.
    for (int size : {1, 3, 7, 8, 13}) {
        void* p = ttlMemReserv(&pool, size, &t.ctx);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
    }
    EXPECT_EQ(pool->count, 1);
    // A piece larger than the block gets a block of its own size; the next small piece opens a
    // new normal block.
    char* big = static_cast<char*>(ttlMemReserv(&pool, 3000, &t.ctx));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pool->count, 2);
    EXPECT_EQ(pool->total, kBlock + 3000);
    std::memset(big, 1, 3000);
    ASSERT_NE(ttlMemReserv(&pool, 16, &t.ctx), nullptr);
    EXPECT_EQ(pool->count, 3);
    EXPECT_EQ(pool->total, kBlock + 3000 + kBlock);

    // Many blocks grow the table past 64 slots; a reset keeps one block and 64 slots.
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(ttlMemReserv(&pool, kBlock, &t.ctx), nullptr);
    EXPECT_GT(pool->capacity, 64);
    ASSERT_EQ(ttlMemReservReset(&pool, &t.ctx), 0);
    EXPECT_EQ(pool->count, 1);
    EXPECT_EQ(ttlMemReservSize(pool), 40 + 256 + kBlock);
    EXPECT_EQ(t.id(), -1) << "no message on the good paths";
    ttlMemReservFree(&pool);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(ttlMemReservSize(pool), 0);
}

TEST(TtlMemReserv, FixedPoolAndMisuse) {
    TestContext t("", "analyze");
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(ttlMemReservInit(&pool, 1, 1, &t.ctx), 0);
    ASSERT_NE(ttlMemReserv(&pool, 1000, &t.ctx), nullptr);
    EXPECT_EQ(ttlMemReserv(&pool, 100, &t.ctx), nullptr) << "a full fixed pool";
    EXPECT_EQ(t.id(), -1) << "a full fixed pool sets no message";
    EXPECT_EQ(pool->count, 1);

    EXPECT_EQ(ttlMemReservInit(&pool, 1, 0, &t.ctx), -1) << "second initialisation";
    EXPECT_EQ(t.id(), 3005);
    EXPECT_NE(t.trace().find("Logical contradiction was generated in the library"), std::string::npos);
    QevaMemReserv* empty = nullptr;
    EXPECT_EQ(ttlMemReservInit(&empty, 0, 0, &t.ctx), -1);
    EXPECT_EQ(ttlMemReserv(&pool, 0, &t.ctx), nullptr);
    EXPECT_EQ(ttlMemReserv(&empty, 8, &t.ctx), nullptr);
    EXPECT_EQ(ttlMemReservExt(&empty, 8, &t.ctx), -1);
    EXPECT_EQ(ttlMemReservReset(&empty, &t.ctx), -1);
    ttlMemReservFree(&pool);
    ttlMemReservFree(&empty);
}

TEST(RplMemReserv, WrappersKeepTheirOwnDifferences) {
    TestContext t("", "replace");
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(rplMemReservInit(&pool, 2, 0, &t.ctx), 0);
    EXPECT_EQ(rplMemReservInit(&pool, 2, 0, &t.ctx), -1);
    EXPECT_NE(t.trace().find("[ERR][-1],Argument error.[**vpReservInfo],File["), std::string::npos);
    QevaMemReserv* other = nullptr;
    EXPECT_EQ(rplMemReservInit(&other, 0, 0, &t.ctx), -1);
    EXPECT_NE(t.trace().find("[ERR][-1],Argument error.[iReservSize],File["), std::string::npos);

    TestContext quiet("", "replace");
    EXPECT_EQ(rplMemReserv(nullptr, 8, &quiet.ctx), nullptr);
    EXPECT_EQ(rplMemReserv(pool, 0, &quiet.ctx), nullptr);
    EXPECT_EQ(quiet.id(), -1) << "no message for a missing pool or a size below 1";
    void* p = rplMemReserv(pool, 5000, &quiet.ctx);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    ASSERT_EQ(rplMemReservAddBlock(pool, 0, &quiet.ctx), 0);
    EXPECT_EQ(pool->count, 3);
    ASSERT_EQ(rplMemReservReset(pool, &quiet.ctx), 0);
    EXPECT_EQ(pool->count, 1);
    EXPECT_EQ(rplMemReservClear(&pool), 0);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(rplMemReservClear(&pool), -1);
}

// Fills a chain as its users do: write into the last chunk, add a chunk when it is full.
void Append(LengthString* chain, const std::string& text, QevaMsgContext* ctx) {
    for (char ch : text) {
        if (chain->end == chain->chunkSize) {
            ASSERT_EQ(ttlLstrAddChunk(chain, ctx), 0);
        }
        chain->last->data[chain->end++] = ch;
    }
}

std::string Written(const LengthString* chain, QevaMsgContext* ctx, const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ttlLstrWrite(chain, fd, ctx), 0);
    close(fd);
    return qv::testing::ReadFile(path);
}

TEST(TtlLstr, WritesItsTextInOrder) {
    TestContext t("", "analyze");
    qv::testing::TempDir dir;
    struct Case {
        std::string text;
        int start;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdefghij", 0, "abcdefghij"}, // three chunks of 4
        {"abcdefghij", 2, "cdefghij"},   // start moved past dropped bytes
        {"abcd", 0, "abcd"},             // exactly one full chunk
        {"", 0, ""},                     // one chunk, start == end
        {"ab", 2, ""},                   // one chunk, start == end after dropping
    };
    for (const Case& c : cases) {
        LengthString* chain = nullptr;
        ASSERT_EQ(ttlLstrCreate(&chain, 4, 1, &t.ctx), 0);
        Append(chain, c.text, &t.ctx);
        chain->start = c.start;
        EXPECT_EQ(Written(chain, &t.ctx, dir.Path("out")), c.expected) << c.text << " " << c.start;
        ttlLstrFree(&chain);
        EXPECT_EQ(chain, nullptr);
    }
    // A reset keeps only the last chunk, which becomes the first.
    LengthString* chain = nullptr;
    ASSERT_EQ(ttlLstrCreate(&chain, 4, 2, &t.ctx), 0);
    EXPECT_NE(chain->first, chain->last);
    Append(chain, "xyzw", &t.ctx);
    LengthStringChunk* last = chain->last;
    ASSERT_EQ(ttlLstrReset(chain, &t.ctx), 0);
    EXPECT_EQ(chain->first, last);
    chain->start = 0;
    EXPECT_EQ(Written(chain, &t.ctx, dir.Path("out")), "xyzw");
    ttlLstrFree(&chain);

    // A failed write keeps errno for the caller and reports -2.
    ASSERT_EQ(ttlLstrCreate(&chain, 4, 1, &t.ctx), 0);
    Append(chain, "ab", &t.ctx);
    errno = 0;
    EXPECT_EQ(ttlLstrWrite(chain, -1, &t.ctx), -2);
    EXPECT_EQ(errno, EBADF);
    EXPECT_NE(t.trace().find("System call error.FuncName[write]"), std::string::npos);
    ttlLstrFree(&chain);
    EXPECT_EQ(ttlLstrCreate(nullptr, 4, 1, &t.ctx), -1);
    EXPECT_EQ(t.id(), 3005);
}

} // namespace
