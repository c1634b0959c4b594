// The frame of the scripting API in process: the last error under a busy session, the date fields, the
// output kind words, and document handles registered straight into the table.
#include "api_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "capi/zovediza.h"
#include "document/document.h"
#include "session/session.h"

namespace zovediza {
namespace {

TEST(ApiFrameTest, ACloseWhileAnotherCallHoldsTheGateRecords81AndReturns) {
    int entered = 0;
    std::thread other([&] { entered = Session().EnterThread(); });
    other.join();
    ASSERT_EQ(entered, 1);
    KestCloseSession();
    EXPECT_EQ(LastCode(), 81);
    Session().ExitThread();
    EXPECT_EQ(KestIsSessionOpened(), 0);
    int32_t code = 0;
    KestGetErrorCode(&code);
    EXPECT_EQ(code, 81) << "kept until the next call with a status";
}

TEST(ApiFrameTest, DateFieldsTakeTheirLeadingDigits) {
    struct Case {
        const char* text;
        bool parsed;
        int year, month, day;
    } const cases[] = {
        {"20240229", true, 2024, 2, 29}, {"2024ab01", true, 2024, 0, 1}, {"12a40001", true, 12, 0, 1},
        {"x0240101", true, 0, 1, 1},     {"2024010", false, 0, 0, 0},    {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int year = 0, month = 0, day = 0;
        EXPECT_EQ(ParseDate(c.text, &year, &month, &day), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(year, c.year) << c.text;
            EXPECT_EQ(month, c.month) << c.text;
            EXPECT_EQ(day, c.day) << c.text;
        }
    }
    int year = 0, month = 0, day = 0;
    EXPECT_FALSE(ParseDate(nullptr, &year, &month, &day));
}

class RegisteredDocumentTest : public ::testing::Test {
protected:
    RegisteredDocumentTest() : document_(new CZovEdizDoc), handle_(Handles().AddDocument(document_)) {}
    ~RegisteredDocumentTest() override { KestCloseCatalog(handle_); }

    CZovEdizDoc* document_; // owned by the table until KestCloseCatalog
    KestHandle handle_;
};

// Each field of the word is tested on its own; the first refused one gives 16 before the engine is called.
TEST_F(RegisteredDocumentTest, RefusedOutputKindWordsGive16) {
    for (int32_t word : {0x205, 0x206, 0x20A, 0x20E, 0x237, 0x307, 0x3007, 0xC007, 0x10205}) {
        int32_t status = -1;
        KestSaveData(handle_, &status, "out.html", word, 16);
        EXPECT_EQ(status, 1) << std::hex << word;
        EXPECT_EQ(LastCode(), KEST_ERROR_SAVEDATA) << std::hex << word;
    }
}

TEST_F(RegisteredDocumentTest, ADocumentHandleIsTheWrongClassForAControlPointEntry) {
    int32_t status = -1;
    int32_t count = -1;
    KestGetCategoryNumber(handle_, &status, 0, &count);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(LastCode(), 1);
    EXPECT_EQ(count, -1);
    status = -1;
    KestGetDocPageNumber(handle_, &status, &count);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 1) << "one empty page";
}

TEST_F(RegisteredDocumentTest, AClosedCatalogsHandleGivesOne) {
    KestCloseCatalog(handle_);
    EXPECT_FALSE(Handles().Find(handle_));
    int32_t status = -1;
    int32_t count = -1;
    KestGetDocPageNumber(handle_, &status, &count);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(LastCode(), 1);
    KestCloseCatalog(handle_); // nothing: the id is gone
}

// What the engine raises is recorded, and nothing leaves the entry point: a page that does not exist.
TEST_F(RegisteredDocumentTest, AnEngineExceptionBecomesTheLastError) {
    int32_t status = -1;
    document_->SetSession(&Session());
    KestSetActiveDocPage(handle_, &status, 1);
    EXPECT_EQ(status, 0);
    KestSetActiveDocPage(handle_, &status, 5);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(LastCode(), 24);
}

} // namespace
} // namespace zovediza
