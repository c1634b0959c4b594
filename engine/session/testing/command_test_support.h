// The fixture of the command tests: a session opened on the road (server 80000000) with the tests' own
// command and segment rules in front, and the peer's view of the commands and attentions it saw.
//
//   class MyTest : public lumd::testing::CommandSessionTest {};
//   TEST_F(MyTest, X) {
//       OpenRoad("[command a]\nbody = A\n");
//       session_->ExecuteCommand("A", &value, "", "");
//       EXPECT_EQ(Commands(), (Lines{"0x302 A"}));
//   }
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_internal.h"
#include "session_test_support.h"

namespace lumd::testing {

using Lines = std::vector<std::string>;

class CommandSessionTest : public SessionTest {
protected:
    ~CommandSessionTest() override { SetCommandPollIntervalForTest(std::chrono::milliseconds(0)); }

    void OpenRoad(const std::string& rules) {
        StartRoad(80000000, rules);
        session_ = NewSession();
        session_->Open("alice", "secret", kHost, "");
        ASSERT_TRUE(session_->IsOpened());
    }
    // The command blocks the peer received, in order, as "0x301 BODY" / "0x302 BODY".
    Lines Commands() const {
        Lines out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x301 || r.func == 0x302) {
                char func[8];
                std::snprintf(func, sizeof func, "0x%x", r.func);
                out.push_back(std::string(func) + " " + r.bytes.substr(32));
            }
        return out;
    }
    size_t Attentions() const { return peer_->log().Count(serverpeer::RecordKind::kAttention); }
    // Waits (at most 5 s) until the peer has logged `count` attentions; the log hands every record to
    // the predicate once, in order, under its lock.
    bool WaitAttentions(size_t count) const {
        size_t seen = 0;
        return peer_->log().WaitFor(
            [&](const serverpeer::LogRecord& r) {
                seen += r.kind == serverpeer::RecordKind::kAttention ? 1 : 0;
                return seen >= count;
            },
            std::chrono::seconds(5));
    }
    size_t Blocks() const { return peer_->log().Count(serverpeer::RecordKind::kBlock); }
    // Waits (at most 5 s) until the peer has received a command block with `body`.
    bool WaitForCommand(const std::string& body) const {
        return peer_->log().WaitFor(
            [&](const serverpeer::LogRecord& r) {
                return r.kind == serverpeer::RecordKind::kBlock && (r.func == 0x301 || r.func == 0x302) &&
                       r.bytes.substr(32) == body;
            },
            serverpeer::kRecordWait);
    }
    PUMCVT* Cvt() const { return static_cast<PUMCVT*>(session_->GetCVT()); }

    std::unique_ptr<CZovEdizSession> session_;
};

} // namespace lumd::testing
