// The scripting API on the road, against the analysis-server peer in process: the library loaded alone,
// every call through its resolved address; the session, its resource, the error record across calls.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "outside_tool.h"
#include "testing/road_peer.h"
#include "testing/zovediza_client.h"

namespace zovediza::testing {
namespace {

// The library as a client loads it; the road peer set up before the first load.
class ZovedizaRoadTest : public ::testing::Test {
protected:
    ZovedizaRoadTest() : api(Api()) {}
    ~ZovedizaRoadTest() override {
        if (road_.Started())
            api.KestCloseSession();
    }

    void StartPeer(const std::string& rules = {}) {
        std::string error;
        Api(&error);
        ASSERT_EQ(error, "");
        road_.Start(rules);
    }
    int32_t Open(const char* password = "secret") {
        int32_t status = -1;
        api.KestOpenSession(&status, "alice", password, "127.0.0.1");
        return status;
    }
    // The peer with `rules`, a logon, the resource, the road report opened and run: its handle (null
    // after a failure, which is reported), and the record count in *count.
    KestHandle RunDaily(const std::string& rules, int32_t* count) {
        StartPeer(rules);
        int32_t status = Open();
        EXPECT_EQ(status, 0) << api.ErrorMessage();
        api.KestConnectResource(&status, "CSV", 8, "alice", "secret", "");
        const KestHandle doc = api.KestOpenCatalog(&status, DAILY_DOCUMENT);
        EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
        if (status != 0)
            return {};
        api.KestExecuteCatalog(doc, &status, count, 0, 0);
        EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
        return status == 0 ? doc : KestHandle{};
    }

    RoadPeer road_; // first: its environment is the one the library's load reads
    const Client& api;
};

// A refused logon leaves its message; it stays through later successful calls while the code returns to
// 1, and a second open of the open session gives 25 without touching it.
TEST_F(ZovedizaRoadTest, TheLastMessageOutlivesSuccessfulCalls) {
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    EXPECT_EQ(Open("wrong"), 1);
    EXPECT_EQ(api.ErrorCode(), 6);
    int32_t status = -1;
    const std::string refused = api.ErrorMessage(&status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(refused.find(kRefusedText), std::string::npos) << refused;
    EXPECT_EQ(api.KestIsSessionOpened(), 0);

    ASSERT_EQ(Open(), 0) << api.ErrorMessage();
    EXPECT_EQ(api.ErrorCode(), 1);
    EXPECT_EQ(api.KestIsSessionOpened(), 1);
    EXPECT_EQ(api.ErrorMessage(&status), refused);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(api.ErrorCode(), 25) << "KEST_ERROR_RECONNECT";
    EXPECT_EQ(api.ErrorMessage(), refused) << "the reopening leaves no message";
    EXPECT_EQ(api.KestIsSessionOpened(), 1);
}

TEST_F(ZovedizaRoadTest, TheSessionConnectsItsResourceAndClosesWithALogoff) {
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    ASSERT_EQ(Open(), 0) << api.ErrorMessage();
    int32_t status = -1;
    api.KestConnectResource(&status, "CSV", 8, "alice", "secret", "");
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    EXPECT_EQ(api.ErrorCode(), 1);
    api.KestCloseSession();
    EXPECT_EQ(api.KestIsSessionOpened(), 0);
    EXPECT_TRUE(road_.LoggedOff());
    // It opens again after a close.
    EXPECT_EQ(Open(), 0) << api.ErrorMessage();
}

// The road report opened, run, read and closed through the library alone.
TEST_F(ZovedizaRoadTest, TheRoadReportRunsAndIsRead) {
    ASSERT_NO_FATAL_FAILURE(StartPeer(DailyRules()));
    ASSERT_EQ(Open(), 0) << api.ErrorMessage();
    int32_t status = -1;
    api.KestConnectResource(&status, "CSV", 8, "alice", "secret", "");
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();

    const KestHandle doc = api.KestOpenCatalog(&status, DAILY_DOCUMENT);
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    ASSERT_NE(doc, 0u);
    int32_t count = -1;
    api.KestExecuteCatalog(doc, &status, &count, 0, 0);
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    EXPECT_EQ(count, 2);
    int32_t records = -1, fields = -1;
    api.KestGetRecordNumber(doc, &status, &records);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(records, 2);
    api.KestGetFieldNumber(doc, &status, &fields);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fields, 2);
    Result record;
    api.KestGetRecordData(doc, &status, 1, 0, record.out());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(record.bytes(), "B\t250") << "the second record, TAB-joined and trimmed";
    EXPECT_EQ(api.SysStringByteLen(record.get()), 5u);
    EXPECT_EQ(api.ErrorCode(), 1);

    // Opened again without reading: a round of no records downloads nothing.
    api.KestExecuteCatalog(doc, &status, &count, 1, 0);
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    int32_t downloaded = -1;
    api.KestDownLoadData(doc, &status, 0, &downloaded);
    EXPECT_EQ(status, KEST_STATUS_NO_RECORD);
    EXPECT_EQ(downloaded, 0);
    EXPECT_EQ(api.ErrorCode(), 2);
    api.KestDownLoadData(doc, &status, 5, &downloaded);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(downloaded, 2);
    // The second run's records are the first's.
    for (const auto& [index, expected] : {std::pair<int32_t, const char*>{0, "A\t100"}, {1, "B\t250"}}) {
        Result again;
        api.KestGetRecordData(doc, &status, index, 0, again.out());
        EXPECT_EQ(status, 0) << index;
        EXPECT_EQ(again.bytes(), expected) << index;
    }

    Result title, creator, time, server;
    int32_t reserved1 = -1, reserved2 = -1, span = -1;
    api.KestGetCatalogInfo(doc, &status, title.out(), &reserved1, &reserved2, creator.out(), time.out(), server.out(),
                           &span);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reserved1, 0);
    EXPECT_EQ(reserved2, 0);
    EXPECT_EQ(time.bytes().size(), 14u) << time.bytes();
    int32_t conditions = -1;
    api.KestGetControlPointNumber(doc, &status, 3, &conditions);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(conditions, 1);
    EXPECT_GE(span, 0);

    // One id per object, however often it is handed out; a control point's id is no catalog.
    const KestHandle point = api.KestGetControlPoint2(doc, &status, 1, 0);
    EXPECT_EQ(status, 0);
    EXPECT_NE(point, 0u);
    EXPECT_NE(point, doc);
    EXPECT_EQ(api.KestGetControlPoint2(doc, &status, 1, 0), point);
    api.KestGetRecordNumber(point, &status, &records);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 1) << "the wrong class";

    // Saved and opened again as a second catalog.
    const std::string copy = road_.Path("copy.qde");
    api.KestSaveCatalog(doc, &status, copy.c_str());
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    const KestHandle second = api.KestOpenCatalog(&status, copy.c_str());
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    EXPECT_NE(second, doc);
    api.KestCloseCatalog(second);
    const KestHandle missing = api.KestOpenCatalog(&status, road_.Path("missing.qde").c_str());
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 10);

    EXPECT_EQ(road_.Commands("LUMLHZ "), 0u);
    api.KestCloseCatalog(doc);
    EXPECT_EQ(road_.Commands("LUMLHZ "), 1u) << "the work table dropped with the document";
    api.KestGetRecordNumber(doc, &status, &records);
    EXPECT_EQ(status, 1) << "the closed catalog's handle";
    EXPECT_EQ(api.ErrorCode(), 1);
    api.KestCloseSession();
    EXPECT_TRUE(road_.LoggedOff());
}

// The road report's result written as HTML by the kind word 0x207, which a browser engine reads; the
// refused words and the clipboard (an empty path) give 16.
TEST_F(ZovedizaRoadTest, TheRoadReportsResultIsSavedAsHtml) {
    int32_t count = -1;
    const KestHandle doc = RunDaily(DailyRules(), &count);
    ASSERT_TRUE(doc);
    int32_t status = -1;

    const std::string html = road_.Path("daily.html");
    api.KestSaveData(doc, &status, html.c_str(), 0x207, 16);
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    const std::string page = qv::testing::ReadFile(html);
    EXPECT_NE(page.find("<TABLE"), std::string::npos) << page;
    for (int32_t word : {0x205, 0x20A, 0x3007}) {
        api.KestSaveData(doc, &status, road_.Path("refused.html").c_str(), word, 16);
        EXPECT_EQ(status, 1) << std::hex << word;
        EXPECT_EQ(api.ErrorCode(), 16) << std::hex << word;
    }
    api.KestSaveData(doc, &status, "", 0x207, 16);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 16) << "no clipboard on Linux";
    api.KestCloseCatalog(doc);

    if (!qv::testing::HaveProgram("chromium-headless-shell"))
        GTEST_SKIP() << "skipped: chromium-headless-shell not installed (package chromium-headless-shell)";
    const qv::testing::ToolResult dom = qv::testing::RunTool(
        {"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--dump-dom", "file://" + html}, {},
        road_.Path(""));
    ASSERT_EQ(dom.status, 0) << dom.err;
    const std::string body = dom.out.substr(std::min(dom.out.find("<body"), dom.out.size()));
    EXPECT_NE(body.find("<table"), std::string::npos) << dom.out;
    for (const char* text : {">A<", ">B<", ">250<"})
        EXPECT_NE(body.find(text), std::string::npos) << text << "\n" << body;
}

// The road report's control points and data items by their handles: the condition time point's type and
// monthly period, a data item refused by a control-point entry, and a removed control point's handle.
TEST_F(ZovedizaRoadTest, TheRoadReportsItemsByTheirHandles) {
    ASSERT_NO_FATAL_FAILURE(StartPeer(DailyRules()));
    ASSERT_EQ(Open(), 0) << api.ErrorMessage();
    int32_t status = -1;
    api.KestConnectResource(&status, "CSV", 8, "alice", "secret", "");
    const KestHandle doc = api.KestOpenCatalog(&status, DAILY_DOCUMENT);
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();

    const KestHandle month = api.KestGetControlPoint2(doc, &status, 3, 0);
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    int32_t type = -1;
    api.KestGetControlPointType(month, &status, &type);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(type, 5) << "the time control point";
    Result from, to;
    api.KestGetErrorMessage(&status, from.out()); // old contents, freed by the next result
    int32_t kind = -1;
    api.KestGetPeriod(month, &status, 3, &kind, from.out(), to.out(), 0);
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    EXPECT_EQ(kind, 0) << "months";
    EXPECT_EQ(from.bytes(), "20090400");
    EXPECT_EQ(to.bytes(), "20090600");
    Result name;
    api.KestGetNameCP(month, &status, 0, name.out());
    EXPECT_EQ(status, 0);

    const KestHandle item = api.KestGetDataItem2(doc, &status, 4, 0);
    ASSERT_EQ(status, 0) << api.ErrorCode();
    ASSERT_NE(item, 0u);
    api.KestGetControlPointType(item, &status, &type);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 1) << "a data item is no control point";
    api.KestGetNameDI(item, &status, name.out());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name.bytes(), "D1 head");

    // Only the texts the bits name: kind 2 (a range) with range bits 4 (its upper end) fills the third.
    api.KestChangeConditionDI(item, &status, 2, "", 0, 0, 4, 1, "", 1, "250", 0);
    ASSERT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    Result values, lower, upper;
    for (Result* text : {&values, &lower, &upper})
        api.KestGetErrorMessage(&status, text->out()); // old contents
    const std::string old = values.bytes();
    int32_t bits = -1, listOp = -1, negation = -1, range = -1, op1 = -1, op2 = -1;
    api.KestGetConditionDI(item, &status, &bits, values.out(), &listOp, &negation, &range, &op1, lower.out(), &op2,
                           upper.out(), 0);
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    EXPECT_EQ(bits, 2);
    EXPECT_EQ(range, 4);
    EXPECT_EQ(values.bytes(), old);
    EXPECT_EQ(lower.bytes(), old);
    EXPECT_EQ(upper.bytes(), "250");

    // Found by its heading; no time-span entry on this page.
    EXPECT_EQ(api.KestGetDataItem(doc, &status, 4, "D1 head", 0, 0), item);
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    EXPECT_EQ(api.KestGetControlPointForTimeSpan(doc, &status), 0u);
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();

    const KestHandle row = api.KestGetControlPoint2(doc, &status, 1, 0);
    ASSERT_NE(row, 0u);
    api.KestRemoveControlPoint(doc, row, &status);
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    // The removed point's handle is refused, never followed (the sanitizer build sees any use after free).
    api.KestGetControlPointType(row, &status, &type);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 1);
    api.KestRemoveControlPoint(doc, row, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 1);

    api.KestCloseCatalog(doc);
    api.KestGetControlPointType(month, &status, &type);
    EXPECT_EQ(status, 1) << "gone with its catalog";
    EXPECT_EQ(api.ErrorCode(), 1);
}

// The product's catalogues (Japanese: the client's language) give the refusals their texts. The client
// runs in a folder of its own, which holds no catalogue, with no catalogue along PATH: the engine finds
// them beside its libraries (in the bin/ next to their lib/), wherever its caller runs.
class ZovedizaCatalogueTest : public ZovedizaRoadTest {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_FALSE(fs::exists(fs::current_path() / "LUM45.msg"));
        env_.Set("PATH", "/usr/bin:/bin");
    }
    lumc::testing::ScopedEnv env_;
};

// LUM45098I: the file and the error number in the request document's "not found" text.
TEST_F(ZovedizaCatalogueTest, AMissingRequestDocumentSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    ASSERT_EQ(Open(), 0) << api.ErrorMessage();
    int32_t status = -1;
    const std::string missing = road_.Path("none.qde");
    api.KestOpenCatalog(&status, missing.c_str());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 10) << "KEST_ERROR_OPEN";
    const std::string expected =
        "\x83\x74\x83\x40\x83\x43\x83\x8b" + missing +
        "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2\x82\xa9\x81\x41\x83\x70\x83\x58\x82\xaa\x90\xb3"
        "\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x69\x83\x47\x83\x89\x81\x5b\x32\x81\x6a\x81\x42";
    EXPECT_NE(api.ErrorMessage().find(expected), std::string::npos) << api.ErrorMessage();
}

// A result of 20,001 rows is more than a BIFF5 sheet holds (16384 with the heads): the save is refused
// with LUM45001I ("too many lines") and the limit.
TEST_F(ZovedizaCatalogueTest, ABiff5SaveOfTooManyRowsSaysTheLimit) {
    std::string rules = DailyRules();
    rules.resize(rules.find("values = 1, 11, "));
    constexpr int kRecords = 20001;
    rules += "generate = " + std::to_string(kRecords) + ", {n}, 11, \"A       \", {n}\n";
    int32_t count = -1;
    const KestHandle doc = RunDaily(rules, &count);
    ASSERT_TRUE(doc);
    ASSERT_EQ(count, kRecords);
    int32_t status = -1;

    const std::string book = road_.Path("tall.xls");
    api.KestSaveData(doc, &status, book.c_str(), 15, 16);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(api.ErrorCode(), 16) << "KEST_ERROR_SAVEDATA";
    const std::string tooManyLines = "\x8d\x73\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42\x83\x56\x81"
                                     "\x5b\x83\x67\x82\xcc\x8d\x73\x82\xcd\x8d\xc5\x91\xe5\x31\x36\x33\x38\x34\x8d"
                                     "\x73\x82\xc5\x82\xb7\x81\x42";
    EXPECT_NE(api.ErrorMessage().find(tooManyLines), std::string::npos) << api.ErrorMessage();
    EXPECT_FALSE(std::filesystem::exists(book));
    api.KestCloseCatalog(doc);
}

} // namespace
} // namespace zovediza::testing
