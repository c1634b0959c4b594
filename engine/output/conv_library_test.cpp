// The front end through the library's exports: a book without a path comes back in a global memory
// block that the library allocated and the caller locks and frees (one table for the process), and
// every writer type is built into the library: the BIFF5 book comes back in such a block whole.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "global_memory.h"
#include "output/conv.h"
#include "testing/compound_file_reader.h"
#include "testing/scoped_machine_root.h"

namespace {

class ConvLibraryTest : public ::testing::Test {
protected:
    ConvLibraryTest() {
        if (const char* value = std::getenv("TMPDIR")) {
            previous_ = value;
        }
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~ConvLibraryTest() override {
        if (previous_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", previous_.c_str(), 1);
        }
    }
    qv::testing::TempDir dir_;
    std::string previous_;
};

TEST_F(ConvLibraryTest, BlockOfTheWritersIsFreedByItsCaller) {
    void* library = dlopen(LUM_C_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    void* theirs = dlsym(library, "GlobalAlloc");
    Dl_info info{};
    ASSERT_NE(dladdr(theirs, &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("liblumcmfc_9000"), std::string::npos) << info.dli_fname;
    EXPECT_EQ(theirs, reinterpret_cast<void*>(&GlobalAlloc));
    dlclose(library);

    CQDEConv conv;
    int rc = 0;
    ASSERT_EQ(conv.OpenBook(&rc, nullptr, 0, 0, nullptr, 1, 1, nullptr), 1);
    ASSERT_EQ(conv.WriteSheet(&rc, 0, 0, "ab", 0), 1);
    void* memory = nullptr;
    ASSERT_EQ(conv.CloseBook(&rc, &memory), 1);
    ASSERT_EQ(GlobalSize(memory), 4u);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(memory))), "ab ") << "the whole text, then a NUL";
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_EQ(GlobalFree(memory), nullptr);
    EXPECT_EQ(GlobalLock(memory), nullptr) << "freed for every library";
}

TEST_F(ConvLibraryTest, TheBiff5BookComesBackInABlockWhole) {
    CQDEConv conv;
    int rc = 0;
    LUMCArray<LUMCString, const LUMCString&> names;
    names.Add(LUMCString("Page1"));
    ASSERT_EQ(conv.OpenBook(&rc, nullptr, 0, 0, nullptr, 15, 1, &names), 1) << rc;
    LUMCArray<LUMCString, const LUMCString&> titles;
    titles.Add(LUMCString("Title"));
    ASSERT_EQ(conv.OpenSheet(&rc, 2, 1, nullptr, 1, &titles), 1) << rc;
    ASSERT_EQ(conv.CloseSheet(&rc, 2, 0, nullptr), 1) << rc;
    void* memory = nullptr;
    ASSERT_EQ(conv.CloseBook(&rc, &memory), 1) << rc;
    ASSERT_NE(memory, nullptr);
    // The block is the book and a closing NUL.
    std::string book(static_cast<const char*>(GlobalLock(memory)), GlobalSize(memory) - 1);
    GlobalUnlock(memory);
    GlobalFree(memory);
    const std::string copy = dir_.Path("copy.xls");
    std::ofstream(copy, std::ios::binary) << book;
    qv::testing::CompoundFileReader reader(copy);
    EXPECT_EQ(reader.error, "");
    ASSERT_EQ(reader.streams.count(u"Book"), 1u);
    const std::string& stream = reader.streams[u"Book"];
    ASSERT_GT(stream.size(), 8u);
    EXPECT_EQ(stream.substr(0, 6), std::string("\x09\x08\x08\x00\x00\x05", 6)); // BOF of a BIFF5 book
}

} // namespace
