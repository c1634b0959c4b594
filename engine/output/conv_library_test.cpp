// The front end through the library's exports: a book without a path comes back in a global memory
// block that the library allocated and the caller locks and frees (one table for the process), and a
// writer that is not built yet ends the process rather than pass for a refusal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "global_memory.h"
#include "output/conv.h"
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
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(memory))), "a");
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_EQ(GlobalFree(memory), nullptr);
    EXPECT_EQ(GlobalLock(memory), nullptr) << "freed for every library";
}

TEST_F(ConvLibraryTest, WriterNotBuiltYetEndsTheProcess) {
    CQDEConv conv;
    int rc = 0;
    const std::string path = dir_.Path("book.xls");
    EXPECT_DEATH(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 15, 1, nullptr),
                 "CQDEConv::OpenBook type 15 is not built yet");
}

} // namespace
