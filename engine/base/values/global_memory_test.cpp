/*
 * Exercises the Win32-style movable memory calls through one block's life: allocate, lock to get
 * an address, resize, free. Handles stand apart from addresses, so each test reads or writes bytes
 * only through a pointer from GlobalLock. The calls report failure through their return values,
 * and the tests pin those conventions. The last test checks that the functions resolve by name
 * from the shared library that holds them.
 */
#include "global_memory.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(GlobalMemory, LocksCountAndTheBlockIsZeroFilled) {
    HGLOBAL block = GlobalAlloc(GHND, 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 5u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), std::string(5, '\0'));
    EXPECT_EQ(GlobalLock(block), bytes) << "a second lock gives the same address";
    // Two locks are held here, so the first unlock leaves one and returns true. The second reaches
    // zero and returns false, the same result as unlocking a block that holds no lock.
    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(block)) << "unlocked";
    EXPECT_FALSE(GlobalUnlock(block)) << "not locked at all";
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, FreedAndUnknownHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(block), nullptr);
    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 8); // may take the freed block's memory, never its handle
    int local = 0;
    // Three kinds of bad handle: already freed, an address that never came from GlobalAlloc, and
    // null. GlobalFree hands a refused handle back, so for null the result looks the same as
    // success.
    for (HGLOBAL stale : {block, static_cast<HGLOBAL>(&local), static_cast<HGLOBAL>(nullptr)}) {
        EXPECT_EQ(GlobalLock(stale), nullptr);
        EXPECT_FALSE(GlobalUnlock(stale));
        EXPECT_EQ(GlobalSize(stale), 0u);
        EXPECT_EQ(GlobalReAlloc(stale, 16, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalFree(stale), stale);
    }
    EXPECT_EQ(GlobalSize(next), 8u);
    EXPECT_EQ(GlobalFree(next), nullptr);
}

TEST(GlobalMemory, ReallocationKeepsTheBytesAndZeroFillsTheRest) {
    HGLOBAL block = GlobalAlloc(GHND, 0);
    EXPECT_EQ(GlobalLock(block), nullptr) << "an empty block has no address";
    ASSERT_EQ(GlobalReAlloc(block, 3, GMEM_MOVEABLE), block);
    std::memcpy(GlobalLock(block), "abc", 3);
    // The lock taken for the memcpy is still held, so without GMEM_MOVEABLE the resize is refused
    // and the size stays 3.
    EXPECT_EQ(GlobalReAlloc(block, 4096, 0), nullptr) << "a locked block may move only when allowed";
    EXPECT_EQ(GlobalSize(block), 3u);
    ASSERT_EQ(GlobalReAlloc(block, 4096, GMEM_MOVEABLE), block);
    // The block may have moved, so the address is fetched again. Bytes 3 to 4095 must be zero,
    // which is 4096 - 3 = 4093 bytes.
    auto* bytes = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(std::string(bytes, 5), std::string("abc\0\0", 5));
    EXPECT_EQ(std::string(bytes + 3, 4093), std::string(4093, '\0'));
    EXPECT_EQ(GlobalReAlloc(block, 2, GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalSize(block), 2u);
    EXPECT_EQ(GlobalFree(block), nullptr) << "a locked block is freed too";
}

// Blocks cross libraries, so every library must reach the one table of this library.
TEST(GlobalMemory, ExportedByNameFromTheValueLibrary) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GlobalAlloc), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("liblumcmfc_9000"), std::string::npos) << info.dli_fname;
    for (const char* name :
         {"GlobalAlloc", "GlobalLock", "GlobalUnlock", "GlobalSize", "GlobalReAlloc", "GlobalFree"}) {
        // The lookup uses the plain function name, so it succeeds only for a symbol exported
        // unmangled.
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
}

} // namespace
