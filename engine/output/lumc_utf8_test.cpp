// The writers' UTF-8 step: the wrapper steps as the base library does, and both names are found
// through the writers' library, as a caller that loads it by name looks for them.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "lumcutf8.h"
#include "output/charnext.h"

namespace {

TEST(LumcUtf8Test, StepsOverOneCharacterOfAnyLength) {
    EXPECT_EQ(LUMCCharNextUTF8(nullptr), nullptr);
    // A stray continuation byte, a, e-acute (2 bytes), a CJK character (3), a 4-byte character.
    const char text[] = "\x80" "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
    const char* p = text;
    for (const int length : {1, 1, 2, 3, 4}) {
        const char* next = LUMCCharNextUTF8(p);
        EXPECT_EQ(next - p, length) << "at offset " << (p - text);
        EXPECT_EQ(next, lumc_CharNextUTF8(p));
        p = next;
    }
    EXPECT_EQ(*p, '\0');
}

TEST(LumcUtf8Test, BothNamesAreFoundThroughTheWritersLibrary) {
    void* library = dlopen(LUM_C_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(dlsym(library, "LUMCCharNextUTF8"), reinterpret_cast<void*>(&LUMCCharNextUTF8));
    EXPECT_EQ(dlsym(library, "lumc_isutf8lead"), reinterpret_cast<void*>(&lumc_isutf8lead));
    dlclose(library);
}

} // namespace
