// The fixture of the field-name, join, expression and condition tests: the logged-on road with a
// block opened (its handle above INT32_MAX, as the server's u32 may be) and the writers of the
// answers and request fields these tests share.
#pragma once

#include <cstring>
#include <string>

#include "access_test_support.h"
#include "serveraccess/command.h"

namespace lumi::testing {

inline constexpr uint32_t kSelectHandle = 0x9ABCDEF0;

// An answer of `op` that only says success, repeated.
inline std::string OkAnswer(uint16_t op) {
    return AnswerRule("ok" + std::to_string(op), op).Answer(324).str();
}

// The handle as every request carries it at 324.
inline std::string Id() {
    return Le32(kSelectHandle);
}

// Bytes of a record as it lies.
template <class T> std::string Raw(const T& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class SelectTest : public AccessTest {
protected:
    // Starts the peer with `rules` and a begin rule answering kSelectHandle, and opens the block.
    void StartOpen(const std::string& rules) {
        StartServer(AnswerRule("begin", 1401).Answer(328).U32(324, kSelectHandle).str() + rules);
        ASSERT_EQ(command_.BeginAggInfo(cv(), &messages_), 1) << Message();
    }
    // The dictionary blocks after the open.
    std::vector<std::string> SentAfterOpen() const {
        std::vector<std::string> out = DictionaryBlocks();
        out.erase(out.begin());
        return out;
    }

    CQDEICommand command_;
};

} // namespace lumi::testing
