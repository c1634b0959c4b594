// The test fixture of every dictionary test program: the logged-on road of LogonTest (machine
// root, catalogue, charset-31 context, the peer with alice / secret and the scrambler key) with the
// session opened by DICAPStartKestSV.
//
//   class MyTest : public lumvw::testing::DictionaryTest {};
//   TEST_F(MyTest, X) {
//       StartServer(AnswerRule("a", 2101).Answer(400).U32(324, 5).str());
//       DICAPSomething(cv_, &rcode_, ..., msgId_, msgText_);
//       EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(2101, 328, {{324, Le32(5)}}));
//   }
//
// Every test ends with no peer violation (links, lengths, character set) and no unmatched request
// (the peer's bare 32-byte default answer reads as malformed to the frame); a test that means to
// send an unmatched request calls AllowUnmatched().
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "answer_rules.h"
#include "client_context.h"
#include "logon_test_support.h"
#include "lumvw.h"
#include "request_log.h"
#include "segment_allocator.h"

namespace lumvw::testing {

inline constexpr char kHost[] = "127.0.0.1";

class DictionaryTest : public lumc::testing::LogonTest {
protected:
    void TearDown() override {
        if (peer_ && !allowUnmatched_) {
            EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kUnmatched), 0u) << "a request no rule answered";
        }
    }

    // Starts the peer with `rules` and opens the session; the logon must succeed.
    void StartServer(const std::string& rules = {}) {
        StartPeer(rules);
        ASSERT_TRUE(peer_);
        PUMCVT* cv = cv_;
        DICAPStartKestSV(&cv, &rcode_, kHost, "alice", "secret", msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgId_ << " " << msgText_;
    }
    void AllowUnmatched() { allowUnmatched_ = true; }

    // The dictionary blocks the peer received, in order, each as its bytes.
    std::vector<std::string> DictionaryBlocks() const {
        std::vector<std::string> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99999999)
                out.push_back(r.bytes);
        return out;
    }
    // Waits until the peer has answered `count` requests of rule `name`.
    bool WaitAnswered(const std::string& name, size_t count = 1) const {
        return peer_->log().WaitFor(AnswerOf(name), serverpeer::kRecordWait, count);
    }
    // How many requests of rule `name` the peer has answered so far.
    size_t Answered(const std::string& name) const {
        const auto answer = AnswerOf(name);
        size_t n = 0;
        for (const auto& r : peer_->log().Records())
            n += answer(r) ? 1 : 0;
        return n;
    }
    static std::function<bool(const serverpeer::LogRecord&)> AnswerOf(const std::string& name) {
        return [head = "rule " + name + " "](const serverpeer::LogRecord& r) {
            return r.kind == serverpeer::RecordKind::kAnswer && r.text.rfind(head, 0) == 0;
        };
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
    char msgId_[LUMVW_MSGID_SIZE] = {};
    char msgText_[LUMVW_MSGTEXT_SIZE] = {};
    bool allowUnmatched_ = false;
};

} // namespace lumvw::testing
