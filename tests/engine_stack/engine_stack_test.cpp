// A program linking the whole engine stack: what crosses the libraries at run time.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "scoped_machine_root.h"
#include "session/document_hook.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

// The hidden places and the "none" id stay 32-bit when an array of unsigned long writes them into a
// document, as the 32-bit original wrote them.
TEST(EngineStackTest, MarkersAreWrittenAs32BitNumbers) {
    LUMCArray<unsigned long, unsigned long> places;
    places.push_back(ZOV_HIDDEN_PLACE);
    places.push_back(ZOV_HIDDEN_PLACE2);
    places.push_back(ZOV_NONE_ID);
    std::ostringstream out;
    places.put(out);
    static const char kWritten[] = "3\0"
                                   "4294967295\0"
                                   "4294967294\0"
                                   "4294967295\0";
    EXPECT_EQ(out.str(), std::string(kWritten, sizeof kWritten - 1));

    LUMCArray<unsigned long, unsigned long> back;
    std::istringstream in(out.str());
    back.get(in);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], ZOV_HIDDEN_PLACE);
    EXPECT_NE(back[0], static_cast<unsigned long>(-1));
}

// The session library raises; the program, holding every engine library, catches by type.
TEST(EngineStackTest, SessionExceptionIsCaughtByType) {
    qv::testing::ScopedMachineRoot root;
    CZovEdizSession session;
    try {
        session.GetKestServerVersion();
        FAIL() << "a session never opened raised nothing";
    } catch (const CZovEdizException& e) {
        EXPECT_EQ(e.GetReturnCode(), KEST_ERROR_CONNECT);
        EXPECT_FALSE(e.IsOnServer());
    }
}

// Loading the document library hands the session its emptier of bound documents.
TEST(EngineStackTest, DocumentEmptierIsRegisteredWhenTheStackIsLoaded) {
    EXPECT_NE(LumSessionGetDocumentEmptier(), nullptr);
}

} // namespace
