/*
 * Tests the last-error record, the library loader and the allocation wrappers. The record tests
 * write through AR_SetLastError and read back the built text and the single fields, first on one
 * thread, then on two. The loader test seeds a record first and checks at its end that the loads,
 * found or not, left it alone. The allocation test follows one block through zeroed allocation,
 * growth, size and release.
 */
#include "ar_lasterror.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ar_alloc.h"
#include "ar_loadlib.h"
#include "library_path.h"
#include "scoped_machine_root.h"

namespace {

TEST(LastError, RecordAndText) {
    struct Case {
        uint32_t type;
        const char* call;
        int32_t code;
        const char* wrapper;
        uint32_t point;
        const char* text;
        const char* stored_call;
    };
    // The third call name has 40 characters and is cut to its first 31 in both the field and the
    // text. A null name shows as nothing between two commas, or before the last one.
    const Case cases[] = {
        {5, "select", 10060, "AR_ReadSock", 700, "5,select,10060,AR_ReadSock,700", "select"},
        {4, nullptr, 5, "AR_opendir", 300, "4,,5,AR_opendir,300", ""},
        {1, "a_call_name_of_forty_characters_long_xyz", -1, nullptr, 0, "1,a_call_name_of_forty_characters,-1,,0",
         "a_call_name_of_forty_characters"},
    };
    for (const Case& c : cases) {
        int length = AR_SetLastError(c.type, c.call, c.code, c.wrapper, c.point);
        EXPECT_STREQ(arerr_all_func(), c.text);
        EXPECT_EQ(length, static_cast<int>(std::string(c.text).size()));
        EXPECT_STREQ(arerr_libname_func(), c.stored_call);
        EXPECT_EQ(*arerr_libtype_func(), c.type);
        EXPECT_EQ(*arerr_errcode_func(), c.code);
        EXPECT_STREQ(arerr_arfuncname_func(), c.wrapper ? c.wrapper : "");
        EXPECT_EQ(*arerr_arfuncpoint_func(), c.point);
    }
}

// A failure in another thread (a writer thread, a worker saving and restoring the record around a
// trace line) leaves this thread's record as it was, and the other thread sees its own.
TEST(LastError, EachThreadKeepsItsOwnRecord) {
    AR_SetLastError(5, "recv", 10054, "AR_ReadSock", 500);
    std::string other;
    std::thread([&other] {
        // A thread that has not failed yet starts with zeros and empty names, whatever the
        // starting thread has recorded.
        EXPECT_STREQ(arerr_all_func(), "0,,0,,0");
        AR_SetLastError(1, "malloc", 12, "AR_WriteSockNB", 700);
        AR_LASTERROR saved;
        AR_GetLastErrorRecord(&saved);
        // Overwrites the saved malloc failure, so the restore below has to bring back the text as
        // well as the fields.
        AR_SetLastError(6, "send", 109, "AR_WriteSockB", 400);
        AR_RestoreLastErrorRecord(&saved);
        other = arerr_all_func();
    }).join();
    EXPECT_EQ(other, "1,malloc,12,AR_WriteSockNB,700");
    EXPECT_STREQ(arerr_all_func(), "5,recv,10054,AR_ReadSock,500");
    EXPECT_EQ(*arerr_errcode_func(), 10054);
}

class LibraryTest : public qv::testing::MachineRootTest {};

TEST_F(LibraryTest, LoadsByNameThroughTheSettingAndLeavesTheRecord) {
    AR_SetLastError(6, "fcntl", 22, "AR_Something", 100);
    EXPECT_EQ(AR_LoadLibrary("qvsample.dll"), nullptr); // the stand-in folder is not named yet
    // The first folder does not exist, so the search must pass over it and go on to the second.
    ASSERT_EQ(qv::platform::SetLibrarySearchFolders({"/nonexistent", QV_OUTSIDE_LIB_DIR}), 0);
    for (const char* name : {"qvsample.dll", "qvsample.DLL", "qvsample", "libqvsample.so"}) {
        SCOPED_TRACE(name);
        AR_HMODULE module = AR_LoadLibrary(name);
        ASSERT_NE(module, nullptr);
        auto answer = reinterpret_cast<int (*)(void)>(AR_GetProcAddress(module, "QvSampleAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(AR_GetProcAddress(module, "NotExported"), nullptr);
        EXPECT_EQ(AR_FreeLibrary(module), 0);
    }
    AR_HMODULE by_path = AR_LoadLibrary((std::string(QV_OUTSIDE_LIB_DIR) + "/qvsample.dll").c_str());
    EXPECT_NE(by_path, nullptr);
    AR_FreeLibrary(by_path);
    EXPECT_EQ(AR_LoadLibrary("nosuchlibrary.dll"), nullptr);
    EXPECT_EQ(AR_FreeLibrary(nullptr), -1);
    EXPECT_STREQ(arerr_all_func(), "6,fcntl,22,AR_Something,100"); // a success leaves the failure's record
}

TEST(Alloc, WrappersAllocateAndFree) {
    auto* zeros = static_cast<unsigned char*>(AR_opcalloc(4, 8));
    ASSERT_NE(zeros, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(zeros[i], 0);
    zeros = static_cast<unsigned char*>(AR_oprealloc(zeros, 64));
    ASSERT_NE(zeros, nullptr);
    // Byte 31 is the last of the 4 * 8 = 32 original bytes, so it shows that growing kept the
    // contents.
    EXPECT_EQ(zeros[31], 0);
    EXPECT_GE(AR_opmsize(zeros), 64u); // the room a kept block offers for reuse
    EXPECT_EQ(AR_opmsize(nullptr), 0u);
    EXPECT_EQ(AR_opfree(zeros), 0);
    EXPECT_EQ(AR_opfree(nullptr), 0);
    // The product of the two arguments does not fit in size_t, so the wrapper must refuse instead
    // of allocating a wrapped size.
    EXPECT_EQ(AR_opcalloc(SIZE_MAX / 2, 4), nullptr);
}

} // namespace
