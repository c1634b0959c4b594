// The fixture of the server-access tests: the dictionary client's logged-on road (DictionaryTest:
// machine root, catalogue, the peer with alice / secret, the session opened by DICAPStartKestSV) and
// the session's message buffer, with the peer's request log read per request kind.
#pragma once

#include <string>
#include <vector>

#include "dictionary_test_support.h"
#include "serveraccess/regmessage.h"

namespace lumi::testing {

using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le16;
using lumvw::testing::Le32;
using lumvw::testing::PrefixedText;
using lumvw::testing::RequestBlock;

class AccessTest : public lumvw::testing::DictionaryTest {
protected:
    void* cv() { return cv_; }
    std::string Message() { return messages_.GetMessageA(); }

    // The dictionary blocks of op `op` the peer received, in order.
    std::vector<std::string> BlocksOf(uint16_t op) const {
        std::vector<std::string> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99999999 && r.op == op)
                out.push_back(r.bytes);
        return out;
    }
    // The version requests (0x8001) the peer received.
    size_t VersionRequests() const {
        size_t n = 0;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            n += r.func == 0x8001 ? 1 : 0;
        return n;
    }

    CQDEDRegisterMessage messages_;
};

} // namespace lumi::testing
