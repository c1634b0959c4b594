// The exception crosses library boundaries: raised in one library, caught by type in the program.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"

extern "C" void LumDThrowForTest(const char* message, int onServer, int code);

namespace {

TEST(ExceptionCatchTest, RaisedInAnotherLibraryCaughtByType) {
    try {
        LumDThrowForTest("from the library", 0, 38);
        FAIL() << "nothing was raised";
    } catch (const CZovEdizException& e) {
        EXPECT_EQ(e.GetReturnCode(), 38);
        EXPECT_TRUE(e.GetErrorMessageForCS() == "KEST_ERROR_PARAM");
        EXPECT_TRUE(e.GetErrorMessage() == "from the library");
    }
    try {
        LumDThrowForTest("as std::exception", 1, 99);
    } catch (const std::exception& e) {
        const auto* engine = dynamic_cast<const CZovEdizException*>(&e);
        ASSERT_NE(engine, nullptr);
        EXPECT_TRUE(engine->IsOnServer());
    }
}

TEST(ExceptionCatchTest, TypeInformationIsOneObjectOfTheSessionLibrary) {
    void* library = dlopen(LUM_D_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the program is linked with the session library";
    void* typeInfo = dlsym(library, "_ZTI17CZovEdizException");
    ASSERT_NE(typeInfo, nullptr) << "the type information is exported";
    Dl_info where{};
    ASSERT_NE(dladdr(typeInfo, &where), 0);
    EXPECT_EQ(std::string(where.dli_fname), LUM_D_LIBRARY_FILE) << "the session library defines it";
    // Every library and the program see one object (the program may hold it as a copy).
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZTI17CZovEdizException"), static_cast<const void*>(&typeid(CZovEdizException)));
    // The rest of the library's interface is there by name as well.
    EXPECT_NE(dlsym(library, "_Z12KestApiTracePKvS0_jjPKcS2_z"), nullptr);
    EXPECT_NE(dlsym(library, "_ZN16CQDEDApiResource17LUMAPI_LoadStringEPvPKcS2_S2_"), nullptr);
    dlclose(library);
}

} // namespace
