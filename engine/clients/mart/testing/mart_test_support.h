// The test fixture of the mart client's tests: the logged-on road of LogonTest (machine root,
// catalogue, charset-31 context, the peer with alice / secret and the scrambler key, PUMCCICM mode
// 3 and PUMCCSTD) with the peer answering the mart service from MartAnswer rules.
//
//   class MyTest : public lumvw_mart::testing::MartTest {};
//   TEST_F(MyTest, X) {
//       StartServer(MartAnswer("poll", 4080, 2).Result(7, 0).str());
//       DICAPIsDatamartCreated(cv_, &rcode_, &id, &busy, msgId_, msgText_);
//       EXPECT_EQ(MartBlocks().at(0), RequestBlock(4080, 2, 48, {{40, 7}, {44, 1}}));
//   }
//
// Every test ends with no peer violation, no request the rules left unanswered and every segment
// the client took for the test's calls given back (lists read to their end).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client_context.h"
#include "clients/lumvw_mart.h"
#include "logon_test_support.h"
#include "mart_answers.h"
#include "mart_call.h"
#include "request_log.h"
#include "segment_allocator.h"

namespace lumvw_mart {

// The engine base library never completes a job with a message and rcode 0, so a test places the
// server's forced-disconnection notice where WaitRequest would leave it.
struct CallTestAccess {
    static void DeliverTransportMessage(Call& call, const char* id, const char* text) {
        std::strcpy(call.engineId_, id);
        std::strcpy(call.engineText_, text);
        call.CopyEngineMessage();
    }
};

namespace testing {

class MartTest : public lumc::testing::LogonTest {
protected:
    void TearDown() override {
        if (peer_) {
            EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kUnmatched), 0u) << "a request no rule answered";
            if (checkSegments_) {
                EXPECT_EQ(LiveSegments(), baseline_) << "segments left behind";
            }
        }
    }

    // Starts the peer with `rules` and logs on; the logon must succeed.
    void StartServer(const std::string& rules = {}) {
        StartPeer(rules);
        ASSERT_TRUE(peer_);
        ASSERT_EQ(Logon("alice", "secret"), 0u);
        FreeMessage();
        baseline_ = LiveSegments();
        checkSegments_ = true;
    }
    // For a test that leaves a list unread on purpose.
    void SkipSegmentCheck() { checkSegments_ = false; }

    // The mart blocks the peer received, in order, each as its bytes.
    std::vector<std::string> MartBlocks() const {
        std::vector<std::string> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99991111)
                out.push_back(r.bytes);
        return out;
    }
    uint64_t LiveSegments() const { return cv_->context->allocator ? cv_->context->allocator->LiveSegments() : 0; }
    // The Nth segment call from now fails with rcode 12.
    void FailSegmentCall(uint32_t n) { lumc::FailNthSegmentCall(cv_->context, n); }
    void FillMessages(char c = 'x') {
        std::memset(msgId_, c, sizeof msgId_ - 1);
        msgId_[sizeof msgId_ - 1] = '\0';
        std::memset(msgText_, c, sizeof msgText_ - 1);
        msgText_[sizeof msgText_ - 1] = '\0';
    }

    int32_t rcode_ = -99;
    char msgId_[LUMVW_MART_MSGID_SIZE] = {};
    char msgText_[LUMVW_MART_MSGTEXT_SIZE] = {};
    uint64_t baseline_ = 0;
    bool checkSegments_ = false;
};

} // namespace testing
} // namespace lumvw_mart
