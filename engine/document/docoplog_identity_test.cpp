// The document's identity in the operation log, against the recording stand-in of the log's begin
// record (linked in front of the engine stack): one 32-bit serial number per document, in both the
// value and the pointer-wide slot, the same at every begin of a document and another for each
// document.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>

#include "document/document.h"
#include "oplog_recording.h"
#include "session/session.h"

namespace {

TEST(OperationLogIdentityTest, EachDocumentPassesItsOwnSerialNumberInBothSlots) {
    oplog_recording::Reset();
    CZovEdizSession session;
    std::set<std::int32_t> identities;
    for (int d = 0; d < 3; ++d) {
        auto doc = std::make_unique<CZovEdizDoc>();
        doc->SetSession(&session);
        ASSERT_EQ(doc->BeginOperation(), 1);
        ASSERT_EQ(doc->BeginOperation(), 1);
        const auto& begins = oplog_recording::Begins();
        ASSERT_EQ(begins.size(), static_cast<size_t>(2 * (d + 1)));
        const oplog_recording::Begin& first = begins[begins.size() - 2];
        const oplog_recording::Begin& second = begins.back();
        EXPECT_EQ(first.kind, 1);
        EXPECT_EQ(first.pageCount, 1);
        EXPECT_NE(first.callerValue, 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.callerAddress),
                  static_cast<std::uintptr_t>(static_cast<std::uint32_t>(first.callerValue)))
            << "the pointer slot carries the same 32-bit number";
        EXPECT_NE(first.callerAddress, static_cast<void*>(doc.get())) << "not the document's address";
        EXPECT_EQ(second.callerValue, first.callerValue);
        EXPECT_EQ(second.callerAddress, first.callerAddress);
        identities.insert(first.callerValue);
        doc->SetSession(nullptr);
    }
    EXPECT_EQ(identities.size(), 3u) << "one identity per document";
}

} // namespace
