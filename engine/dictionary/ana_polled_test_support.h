// The fixture of the caller-polled calls' tests (template categories, bounds, masked codes): the
// runtime fixture with the caller's words, a poll loop and writers of their compact answers.
//
//   AnswerRule rule("read", 2300);
//   rule.Sub(1).Hold();
//   TemplateAnswer(rule, {TemplateRecord(1, "April", 3)});
//   StartServer(rule.str());
//   Read(...);                       // sends: job set, done 0
//   peer_->Release("read");
//   PollUntilDone([&] { Read(...); }); // the call whose wait completes delivers record 1
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {

class PolledTest : public RuntimeTest {
protected:
    // Calls `step` until the done word is set or rcode is not 0 (at most 10 s); the number of calls.
    template <typename Step>
    int PollUntilDone(Step step) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int calls = 0;
        do {
            step();
            ++calls;
        } while (rcode_ == 0 && done_ == 0 && std::chrono::steady_clock::now() < end);
        return calls;
    }
    // Calls `step` `n` times with the answer held, each returning 0 with the done word 0.
    template <typename Step>
    void ExpectPending(int n, Step step) {
        for (int i = 0; i < n; ++i) {
            step();
            ASSERT_EQ(rcode_, 0) << msgText_;
            ASSERT_EQ(done_, 0u);
        }
    }

    uint32_t job_ = 0;
    uint32_t done_ = 0;
    void* word_ = nullptr; // the answer or chain word
};

// A 172-byte template category: id, name in 84 bytes, values first, first + 1, ... first + 20.
inline std::string TemplateRecord(uint32_t id, std::string_view name, uint32_t first) {
    std::string r = Le32(id) + Field(name, 84);
    for (uint32_t i = 0; i < 21; ++i)
        r += Le32(first + i);
    return r;
}

// A reading answer of op 2300: server code 0, delivered 0, the count, records from 48.
inline AnswerRule& TemplateAnswer(AnswerRule& rule, const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records)
        bytes += r;
    rule.Block(static_cast<uint32_t>(48 + bytes.size())).I16(36, 0).U32(40, 0).U32(44, static_cast<uint32_t>(records.size()));
    if (!bytes.empty())
        rule.Bytes(48, bytes);
    return rule;
}

// A list answer of op 905 or 906 in one step: a block per entry, its record count at `countAt`,
// its records (any bytes) from `recordsAt`.
inline AnswerRule& PolledListAnswer(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks,
                                    size_t countAt, size_t recordsAt) {
    for (const auto& records : blocks) {
        std::string bytes;
        for (const auto& r : records)
            bytes += r;
        rule.Block(static_cast<uint32_t>(recordsAt + bytes.size())).I16(36, 0).U32(countAt, static_cast<uint32_t>(records.size()));
        if (!bytes.empty())
            rule.Bytes(recordsAt, bytes);
    }
    return rule;
}

} // namespace lumvw::testing
