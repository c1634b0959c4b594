// The fixture of the session tests: the dictionary harness's machine root, working folder, catalogue
// and analysis-server peer (alice / secret), without its logon: the session starts its own client
// context and logs on itself. The LUM45 catalogue is copied into the working folder, LANG gives the
// session's context the peer's character set, and the peer's traffic is read as one line per request.
//
//   class MyTest : public lumd::testing::SessionTest {};
//   TEST_F(MyTest, X) {
//       StartRoad(80000000);
//       CZovEdizSession session;
//       session.Open("alice", "secret", kHost, "");
//   }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dictionary_test_support.h"
#include "raised_by.h"
#include "road_fixture.h"
#include "session/exception.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd::testing {

using lumvw::testing::AnswerRule;
using lumvw::testing::kHost;
using lumvw::testing::Le16;
using lumvw::testing::Le32;
using lumvw::testing::RequestBlock;

using lumvw::testing::RoadFixture;

inline constexpr uint32_t kFuncEndOfSession = 1;

class SessionTest : public lumvw::testing::DictionaryTest {
protected:
    SessionTest() {
        env_.Set("LANG", "ja_JP.PCK");
        std::filesystem::copy_file(LUM45_CATALOGUE, dir_.Path("LUM45.msg"));
    }
    ~SessionTest() override { TestSeams() = Seams{}; }

    // The peer with a server of `version`, the rules `first` (which win over the road's) and the road
    // fixture.
    void StartRoad(uint32_t version, const std::string& first = {}) {
        StartPeer("[server]\nversion = " + std::to_string(version) + "\n" + first + RoadFixture());
        ASSERT_TRUE(peer_);
    }

    // A session whose context calls the peer: the client start resets the key service port, so the
    // port is set again once the context stands. Its messages are Japanese, the catalogues' language.
    std::unique_ptr<CZovEdizSession> NewSession(int mode = 0, int kind = 3) {
        auto session = std::make_unique<CZovEdizSession>(mode, kind);
        if (session->GetCVT() != nullptr)
            session->SetLocale(1);
        if (peer_)
            env_.Set("LUMC_SERVICE_PORT_NUM", std::to_string(peer_->key_port()));
        return session;
    }

    // The peer's traffic, one line per request: the dictionary's ops by number ("3001"), the engine
    // base's FUNC_IDs in hex ("0x8001"); "logon" for an accepted key-channel logon. The end of the logon
    // session and the release of the path come on two channels in no fixed order: WaitEnded and
    // WaitReleased count them.
    std::vector<std::string> Traffic() const {
        std::vector<std::string> out;
        for (const auto& r : peer_->log().Records()) {
            switch (r.kind) {
            case serverpeer::RecordKind::kLogonOk:
                out.push_back("logon");
                break;
            case serverpeer::RecordKind::kBlock:
                if (r.func == kFuncEndOfSession) {
                    // counted by WaitEnded
                } else if (r.func == 0x99999999) {
                    out.push_back(std::to_string(r.op));
                } else {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "0x%x", r.func);
                    out.push_back(hex);
                }
                break;
            default:
                break;
            }
        }
        return out;
    }
    // The traffic without the engine base's logon dialogue (shuffle agreement, language, client version,
    // the environment value it reads).
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const std::string& line : Traffic())
            if (line != "0x9999" && line != "0x8004" && line != "0x8005" && line != "0x8010")
                out.push_back(line);
        return out;
    }
    // Wait until the peer has seen `count` path releases (the key channel closed) or ends of the logon
    // session.
    bool WaitReleased(size_t count = 1) const { return WaitCount(serverpeer::RecordKind::kKeyClosed, count); }
    bool WaitEnded(size_t count = 1) const { return WaitCount(serverpeer::RecordKind::kEndOfSession, count); }
    bool WaitCount(serverpeer::RecordKind kind, size_t count) const {
        return peer_->log().WaitFor(kind, serverpeer::kRecordWait, count);
    }
    size_t Ends() const { return peer_->log().Count(serverpeer::RecordKind::kEndOfSession); }
    // The dictionary blocks of op `op` the peer received, in order.
    std::vector<std::string> BlocksOf(uint16_t op) const {
        std::vector<std::string> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99999999 && r.op == op)
                out.push_back(r.bytes);
        return out;
    }
    // The application-kind report's three numbers, "" when none was sent.
    std::string AppKindSent() const {
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x8006 && r.bytes.size() >= 60) {
                const auto at = [&](size_t o) {
                    uint32_t v = 0;
                    for (int i = 3; i >= 0; --i)
                        v = v << 8 | static_cast<uint8_t>(r.bytes[o + static_cast<size_t>(i)]);
                    return std::to_string(v);
                };
                return at(48) + "," + at(52) + "," + at(56);
            }
        return "";
    }
};

} // namespace lumd::testing
