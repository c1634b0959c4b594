// The shared library exports the five calls by name with C linkage, and they work through it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "lum_f.h"
#include "testing/scoped_machine_root.h"

namespace {

TEST(LumFileLibrary, ExportsTheFiveCallsByName) {
    for (const char* name : {"lum_open", "lum_close", "lum_seek", "lum_read", "lum_write"}) {
        EXPECT_NE(::dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
    qv::testing::TempDir dir;
    const std::string path = dir.Path("out.bin");
    const int handle = lum_open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_BINARY, 0666);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(lum_write(handle, "hello", 5), 5);
    EXPECT_EQ(lum_seek(handle, 1, SEEK_SET), 1);
    char buffer[8] = {};
    EXPECT_EQ(lum_read(handle, buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    EXPECT_EQ(lum_close(handle), 0);
    EXPECT_EQ(qv::testing::ReadFile(path), "hello");
}

} // namespace
