// The harness of the database-I/O tests: the request blocks a test expects the client to send, the
// peer's answers (as [answer] rules or a [dbtable] section), the caller's records, and the fixture
// of the client tests (a logged-on client handle against the peer).
//
//   class MyTest : public lumvw_dbap::testing::DbapTest {};
//   TEST_F(MyTest, X) {
//       StartServer(Table("t").Column(1, 4).Row({"00000001"}).str());
//       Columns values(1);
//       DBAPINFSEL(cv_, &rcode_, "DB1", &command, values.get(), msgId_, msgText_);
//       EXPECT_EQ(DbapBlocks().at(0), DbapRequest(5, 384 + 8, {{312, Field("DB1", 40)}, ...}));
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "client_context.h"
#include "clients/lumvw_dbap.h"
#include "logon_test_support.h"
#include "request_log.h"
#include "segment_allocator.h"

namespace lumvw_dbap::testing {

using lumvw::testing::AnswerRule;
using lumvw::testing::FieldBytes;
using lumvw::testing::Le16;
using lumvw::testing::Le32;

inline constexpr uint32_t kFuncDbap = 0x77771111;

// A request block of the service: header (1, 31, 1, 31, FUNC_ID, length, link 0), the function code
// as u32 at 32, zeros but the `fields`.
std::string DbapRequest(uint32_t function, uint32_t length, const std::vector<FieldBytes>& fields = {});
// A name field of 40 bytes.
std::string Name(const std::string& name);

// A rule answering `function` (sub-code 0) with a block of `length` bytes: server rcode `status` at
// 36, `id` at 40 and `text` at 52.
AnswerRule DbapRule(const std::string& name, uint32_t function, uint32_t length = 312, uint32_t status = 0,
                    const std::string& id = {}, const std::string& text = {});
// The rule's text with a "contains" predicate: it answers only requests whose block holds `bytes`.
std::string Containing(const AnswerRule& rule, const std::string& bytes);

// A [dbtable] section.
class Table {
public:
    explicit Table(const std::string& name, const std::string& database = "DB1");
    Table& Set(const std::string& key, const std::string& value);
    Table& Column(int16_t type, int32_t length, int16_t precision = 0, int16_t scale = 0);
    // One hex value per column; std::nullopt for a null.
    Table& Row(const std::vector<std::optional<std::string>>& values);
    std::string str() const { return text_; }

private:
    std::string text_;
};

// The caller's column information of `n` columns: the header, and each entry's value slot set to the
// offsets of `lengths` (8, then 8 plus the lengths before; 0 when no lengths are given).
class Columns {
public:
    explicit Columns(int16_t n, const std::vector<int32_t>& lengths = {});
    yssrv_values* get() { return reinterpret_cast<yssrv_values*>(bytes_.data()); }
    const std::string bytes() const { return std::string(bytes_.begin(), bytes_.end()); }
    std::vector<int16_t> Indicators() const;

private:
    std::vector<unsigned char> bytes_;
};

// A record buffer: the 8-byte head and `length` record bytes, filled with 0xEE.
class DataArea {
public:
    explicit DataArea(size_t length) : bytes_(YSSRV_DATAAREA_HEAD_SIZE + length, 0xEE) {}
    yssrv_dataarea* get() { return reinterpret_cast<yssrv_dataarea*>(bytes_.data()); }
    std::string Record() const { return std::string(bytes_.begin() + YSSRV_DATAAREA_HEAD_SIZE, bytes_.end()); }
    std::string Head() const { return std::string(bytes_.begin(), bytes_.begin() + YSSRV_DATAAREA_HEAD_SIZE); }

private:
    std::vector<unsigned char> bytes_;
};

// A DBAP_COMMAND over a text the holder keeps.
struct Command {
    explicit Command(std::string sql) : text(std::move(sql)), command{static_cast<uint32_t>(text.size()), nullptr} {
        command.text = text.data();
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    const DBAP_COMMAND* get() const { return &command; }
    std::string text;
    DBAP_COMMAND command;
};

// The client tests: a logged-on client handle (alice / secret) against the peer, every segment a
// block of its own (PUMCALIM=1) so AddressSanitizer sees a read past an answer, and at the end no
// unmatched request, no segment left behind and no peer violation.
class DbapTest : public lumc::testing::LogonTest {
protected:
    DbapTest() { env_.Set("PUMCALIM", "1"); }
    void TearDown() override {
        if (peer_) {
            EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kUnmatched), 0u) << "a request no rule answered";
            EXPECT_EQ(LiveSegments(), baseline_) << "segments left behind";
        }
    }
    void StartServer(const std::string& rules = {}) {
        StartPeer(rules);
        ASSERT_TRUE(peer_);
        ASSERT_EQ(Logon("alice", "secret"), 0u);
        FreeMessage();
        baseline_ = LiveSegments();
    }
    // The service's blocks the peer received, in order.
    std::vector<std::string> DbapBlocks() const;
    // Their function codes, in order.
    std::vector<uint32_t> Functions() const;
    uint64_t LiveSegments() const { return cv_->context->allocator ? cv_->context->allocator->LiveSegments() : 0; }
    // The Nth segment call of the context from now fails with rcode 12.
    void FailSegmentCall(uint32_t n) { lumc::FailNthSegmentCall(cv_->context, n); }
    void FillMessages() {
        std::memset(msgId_, 'x', sizeof msgId_ - 1);
        msgId_[sizeof msgId_ - 1] = '\0';
        std::memset(msgText_, 'x', sizeof msgText_ - 1);
        msgText_[sizeof msgText_ - 1] = '\0';
    }

    int32_t rcode_ = -99;
    char msgId_[DBAP_MSGID_SIZE] = {};
    char msgText_[DBAP_MSGTEXT_SIZE] = {};
    uint64_t baseline_ = 0;
};

} // namespace lumvw_dbap::testing
