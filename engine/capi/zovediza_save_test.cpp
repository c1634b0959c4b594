// The scripting API in process, beside the document it hands out: the HTML that the kind word 0x207
// writes is the summary report's own call of the document, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api_frame.h"
#include "capi/zovediza.h"
#include "document/document.h"
#include "testing/road_peer.h"

namespace zovediza::testing {
namespace {

// The library's session starts its context when the program starts, before any test: the character
// set it reads from LANG comes from the environment CTest gives the program (CMakeLists.txt).
bool StartedForThePeer() {
    const char* lang = std::getenv("LANG");
    return lang != nullptr && std::string(lang) == "ja_JP.PCK";
}

TEST(ZovedizaSaveTest, KindWord207WritesTheSummaryReportsHtml) {
    if (!StartedForThePeer())
        GTEST_SKIP() << "run through CTest: the session's context needs LANG=ja_JP.PCK at start";
    RoadPeer road;
    ASSERT_NO_FATAL_FAILURE(road.Start(DailyRules()));
    int32_t status = -1;
    KestOpenSession(&status, "alice", "secret", "127.0.0.1");
    ASSERT_EQ(status, 0) << LastCode() << " " << LastMessage();
    KestConnectResource(&status, "CSV", 8, "alice", "secret", "");
    const KestHandle doc = KestOpenCatalog(&status, DAILY_DOCUMENT);
    ASSERT_EQ(status, 0) << LastCode() << " " << LastMessage();
    int32_t count = -1;
    KestExecuteCatalog(doc, &status, &count, 0, 0);
    ASSERT_EQ(status, 0) << LastCode() << " " << LastMessage();

    // One path for both: the page's title is the file's path.
    const std::string path = road.Path("daily.html");
    KestSaveData(doc, &status, path.c_str(), 0x207, 16);
    ASSERT_EQ(status, 0) << LastCode() << " " << LastMessage();
    const std::string bytes = qv::testing::ReadFile(path);
    EXPECT_NE(bytes.find("<TABLE"), std::string::npos) << bytes;
    CZovEdizDoc* document = Handles().Document(doc);
    ASSERT_NE(document, nullptr);
    document->SaveData(path.c_str(), 7, 16, 2, 2, 512, 0, 0, 1);
    EXPECT_EQ(bytes, qv::testing::ReadFile(path));

    KestCloseCatalog(doc);
    KestCloseSession();
    EXPECT_TRUE(road.LoggedOff());
}

} // namespace
} // namespace zovediza::testing
