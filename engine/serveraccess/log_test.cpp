// CQDEILog over loopback: the begin record of a three-page report as one request of linked blocks,
// the end record with the outcome, failures registered, and the object's one virtual slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "access_test_support.h"
#include "serveraccess/log.h"

namespace lumi::testing {
namespace {

// Checks the operation record by the bytes that reach a loopback server. Each test scripts the
// answers for one op, calls CQDEILog and then compares the recorded blocks or the registered
// message. The begin test follows the links between blocks, while the end test compares whole
// blocks. Offsets are written as plain numbers, so a change in the request layout has to be
// repeated here.
constexpr uint16_t kLogBeginOp = 3274;
constexpr uint16_t kLogEndOp = 3273;
constexpr size_t kLinkAt = 16;

static_assert(std::is_polymorphic_v<CQDEILog> && sizeof(CQDEILog) == sizeof(void*),
              "the object holds its virtual table and nothing else");

// Reads four bytes from kLinkAt on, lowest byte first, so 34 12 00 00 (hex) gives 0x1234. The cast
// to uint8_t keeps a char of 0x80 or more from being sign-extended into the higher bytes. The
// block must be at least 20 bytes long.
uint32_t LinkOf(const std::string& block) {
    uint32_t link = 0;
    for (size_t i = 0; i < 4; ++i)
        link |= static_cast<uint32_t>(static_cast<uint8_t>(block[kLinkAt + i])) << (8 * i);
    return link;
}

// Keeps the pointer, not a copy, so the text must outlive the item. The other fields are zeroed
// first.
DICOpeInfo_DT DataItem(const char* text1) {
    DICOpeInfo_DT d;
    std::memset(&d, 0, sizeof d);
    d.text1 = text1;
    d.text2 = "";
    return d;
}

class LogTest : public AccessTest {
protected:
    CQDEILog log_;
};

TEST_F(LogTest, BeginOperationSendsThePagesAsOneRequest) {
    StartServer(AnswerRule("begin", kLogBeginOp).Answer(324).str());
    // Three pages whose texts fill more than one 32000-byte block.
    const std::string text(20000, 'T');
    const DICOpeInfo_DT item = DataItem(text.c_str());
    // The page points to item and item points into text, so both have to live until BeginOperation
    // has returned. The three copies of the page share that one item.
    const DICOpeInfo_Layout page{0, 0, 1, nullptr, nullptr, &item};
    const DICOpeInfo_Layout pages[3] = {page, page, page};
    EXPECT_EQ(log_.BeginOperation(cv(), &messages_, 7, 3, pages, 1234, &log_), 1);
    EXPECT_EQ(Message(), "");
    const std::vector<std::string> blocks = BlocksOf(kLogBeginOp);
    ASSERT_GE(blocks.size(), 3u) << "the page records and three long texts";
    // The loop stops before the last block, which ends the chain and must carry link 0.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        EXPECT_NE(LinkOf(blocks[i]), 0u) << "block " << i << " is linked to the next";
    EXPECT_EQ(LinkOf(blocks.back()), 0u);
    EXPECT_EQ(blocks.front().substr(324, 4), Le32(7)) << "the operation kind";
    EXPECT_EQ(blocks.front().substr(336, 4), Le32(3)) << "three page records";
    ASSERT_TRUE(WaitAnswered("begin"));
    size_t answers = 0;
    // One answer for several blocks shows that the server took the chain as a single request.
    // rfind with position 0 works as a starts-with test.
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kAnswer))
        answers += r.text.rfind("rule begin ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(answers, 1u) << "one request";
}

TEST_F(LogTest, EndOperationCarriesTheOutcome) {
    AnswerRule end("end", kLogEndOp);
    // The answers are used in turn, one per call below: two successes, then a server error.
    end.Answer(324).Then().Answer(324).Then().Answer(400).ServerError(8, "LUM00008E", "log closed");
    StartServer(end.str());
    EXPECT_EQ(log_.EndOperation(cv(), &messages_, DICOpeInfo_Result{3, "ended by the user", 120}), 1);
    EXPECT_EQ(log_.EndOperation(cv(), &messages_, DICOpeInfo_Result{0, nullptr, 0}), 1);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(log_.EndOperation(cv(), &messages_, DICOpeInfo_Result{1, "x", 1}), 0);
    EXPECT_EQ(Message(), "LUM00008E\nlog closed");
    const std::string text = "ended by the user";
    const std::vector<std::string> expected = {
        RequestBlock(kLogEndOp, static_cast<uint32_t>(340 + text.size()),
                     {{324, Le32(3) + Le32(120) + Le32(static_cast<uint32_t>(text.size())) + text}}),
        RequestBlock(kLogEndOp, 340),
        RequestBlock(kLogEndOp, 341, {{324, Le32(1) + Le32(1) + Le32(1) + "x"}}),
    };
    EXPECT_EQ(BlocksOf(kLogEndOp), expected);
}

TEST_F(LogTest, BeginFailureRegisters) {
    StartServer(AnswerRule("begin", kLogBeginOp).Answer(400).ServerError(8, "LUM00008E", "log full").str());
    const DICOpeInfo_Layout page{};
    // The failing call goes through a copied and then assigned object, which must work like the
    // original.
    CQDEILog copy(log_);
    copy = log_;
    EXPECT_EQ(copy.BeginOperation(cv(), &messages_, 1, 1, &page, 0, nullptr), 0);
    EXPECT_EQ(Message(), "LUM00008E\nlog full");
}

} // namespace
} // namespace lumi::testing
