// The scripting API loaded as an outside client loads it, without a server: its exports, the error
// protocol before any session, and the checks that refuse a call before the engine is reached (dates,
// output kind words, handles that are null, made up or of another class).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "capi/zovediza_ordinals.h"
#include "testing/zovediza_client.h"

namespace zovediza::testing {
namespace {

class ZovedizaLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        Api(&error);
        ASSERT_EQ(error, "");
    }
    const Client& api = Api();
};

TEST_F(ZovedizaLibraryTest, EveryOrdinalNameAndTheBstrFunctionsResolve) {
    std::set<uint16_t> ordinals;
    for (const ExportOrdinal& e : kExportOrdinals) {
        EXPECT_NE(dlsym(api.library, e.name), nullptr) << e.name;
        ordinals.insert(e.ordinal);
    }
    EXPECT_EQ(ordinals.size(), 53u);
    EXPECT_EQ(*ordinals.begin(), 1);
    EXPECT_EQ(*ordinals.rbegin(), 53);
    for (const char* name : kBstrExports)
        EXPECT_NE(dlsym(api.library, name), nullptr) << name;
    // Nothing of the frame is exported.
    EXPECT_EQ(dlsym(api.library, "_ZN8zovediza7SessionEv"), nullptr);
}

TEST_F(ZovedizaLibraryTest, TheErrorRecordStartsAtOneWithoutAMessage) {
    EXPECT_EQ(api.ErrorCode(), 1);
    EXPECT_EQ(api.KestIsSessionOpened(), 0);
    int32_t status = -1;
    Result message;
    api.KestGetErrorMessage(&status, message.out());
    EXPECT_EQ(status, KEST_STATUS_NO_MESSAGE);
    ASSERT_NE(message.get(), nullptr) << "an empty BSTR, not none";
    EXPECT_EQ(api.SysStringByteLen(message.get()), 0u);
    // Passed in again, the old BSTR is freed and replaced (the sanitizer build sees any leak or double free).
    api.KestGetErrorMessage(&status, message.out());
    EXPECT_NE(message.get(), nullptr);
}

// Null document handles give 11 (31 for KestSaveCatalog); the counts that are set before the check are 0.
TEST_F(ZovedizaLibraryTest, NullAndMadeUpDocumentHandles) {
    struct Case {
        KestHandle handle;
        int32_t code;
        int32_t saveCode;
    } const cases[] = {{0, KEST_ERROR_CATALOG, KEST_ERROR_SAVE}, {12345, 1, KEST_ERROR_SAVE}, {0xFFFFFFFFu, 1, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        int32_t status = -1;
        int32_t count = -1;
        api.KestGetDocPageNumber(c.handle, &status, &count);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(api.ErrorCode(), c.code);
        count = -1;
        api.KestGetActiveDocPage(c.handle, &status, &count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(api.ErrorCode(), c.code);
        status = -1;
        api.KestGetFieldNumber(c.handle, &status, &count);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(api.ErrorCode(), c.code);
        status = -1;
        EXPECT_EQ(api.KestGetControlPoint2(c.handle, &status, 1, 0), 0u);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(api.ErrorCode(), c.code);
        status = -1;
        api.KestSaveData(c.handle, &status, "out.html", 0x207, 16);
        EXPECT_EQ(api.ErrorCode(), c.code) << "the handle before the kind word";
        api.KestSaveCatalog(c.handle, &status, "doc.qde");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(api.ErrorCode(), c.saveCode);
        status = -1;
        api.KestRemoveControlPoint(c.handle, 7, &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(api.ErrorCode(), c.code);
        api.KestCloseCatalog(c.handle); // nothing
    }
    EXPECT_EQ(api.ErrorMessage(), "") << "codes only, no message";
}

// Control-point and data-item handles: null and unknown both give 1, never 11.
TEST_F(ZovedizaLibraryTest, NullAndMadeUpItemHandlesGiveOne) {
    for (KestHandle handle : {0u, 1u, 4242u}) {
        SCOPED_TRACE(handle);
        int32_t status = -1;
        int32_t value = -1;
        api.KestGetControlPointType(handle, &status, &value);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(api.ErrorCode(), 1);
        EXPECT_EQ(value, -1) << "nothing stored";
        Result name;
        status = -1;
        api.KestGetNameDI(handle, &status, name.out());
        EXPECT_EQ(status, 1);
        EXPECT_EQ(name.get(), nullptr);
        EXPECT_EQ(api.ErrorCode(), 1);
    }
}

// Texts of the wrong form give 24 before any handle is looked at: a null handle would give 11 or 1.
TEST_F(ZovedizaLibraryTest, DateTextsAreCheckedBeforeTheHandle) {
    struct Case {
        const char* month;
        int32_t code;
    } const months[] = {
        {"199913", KEST_ERROR_VALUE},   {"189912", KEST_ERROR_VALUE},
        {"20201", KEST_ERROR_VALUE},    {"2020011", KEST_ERROR_VALUE},
        {"203901", KEST_ERROR_VALUE}, // past the 32-bit seconds
        {"199900", KEST_ERROR_VALUE},   {"", KEST_ERROR_VALUE},
        {"202001", KEST_ERROR_CATALOG}, // a good month reaches the handle check
    };
    for (const Case& c : months) {
        int32_t status = -1;
        api.KestChangeCurrentMonth(0, &status, c.month);
        EXPECT_EQ(status, 1) << c.month;
        EXPECT_EQ(api.ErrorCode(), c.code) << c.month;
    }
    int32_t status = -1;
    api.KestChangeCurrentMonth(0, &status, nullptr);
    EXPECT_EQ(api.ErrorCode(), KEST_ERROR_VALUE);

    struct DateCase {
        const char* date;
        int32_t code;
    } const dates[] = {{"2020011", KEST_ERROR_VALUE}, {"202001011", KEST_ERROR_VALUE}, {"20200101", 1}};
    for (const DateCase& c : dates) {
        status = -1;
        api.KestSetBaseDateCP(0, &status, c.date);
        EXPECT_EQ(api.ErrorCode(), c.code) << c.date;
        status = -1;
        api.KestSetBaseDateDI(0, &status, c.date);
        EXPECT_EQ(api.ErrorCode(), c.code) << c.date;
        status = -1;
        api.KestChangePeriod(0, &status, 1, "20200101", c.date, 0);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(api.ErrorCode(), c.code) << c.date;
        api.KestChangePeriod(0, &status, 1, c.date, "20200101", 0);
        EXPECT_EQ(api.ErrorCode(), c.code) << c.date;
    }
}

} // namespace
} // namespace zovediza::testing
