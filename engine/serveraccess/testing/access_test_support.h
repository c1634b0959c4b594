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

// The access layer's id, flag and text lists as plain vectors, so a test compares a whole list with
// one table of expectations.
template <class List> std::vector<unsigned long> Values(const List& list) {
    std::vector<unsigned long> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}
template <class List> std::vector<std::string> Texts(const List& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.emplace_back(static_cast<const char*>(list.GetAt(i)));
    return out;
}
// `s` with the 32-bit little-endian word at `at` replaced: one field of a canned answer changed.
inline std::string Put32(std::string s, size_t at, uint32_t v) {
    s.replace(at, 4, Le32(v));
    return s;
}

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
