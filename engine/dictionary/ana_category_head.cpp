// The category and master-value requests of a control point, shared by the where conditions and
// the category blocks of a running analysis (ana_cond.h).
#include <algorithm>
#include <limits>

#include "ana_cond.h"

namespace lumvw {
namespace {

constexpr uint32_t kFixed = 600;
constexpr size_t kEntriesAt = 596;
constexpr size_t kPairSize = 8;
constexpr size_t kMasterRecordSize = 88;
constexpr uint32_t kMastersPerBlock = 365;
constexpr size_t kChainTotalAt = 34;
constexpr size_t kBlockCountAt = 312;
constexpr size_t kRelativeWidth = 84;
constexpr size_t kLabelWidth = 84;

void WriteHead(BlockWriter& w, const CategoryHead& h) {
    w.U32(324, static_cast<uint32_t>(h.aggId));
    w.U32(328, h.segcolId);
    w.FixedText(332, kRelativeWidth, TextOf(h.relativeName));
    w.U32(416, h.option);
    w.FixedText(420, kLabelWidth, TextOf(h.optionLabel));
    w.U32(504, h.unCateOpt);
    w.FixedText(508, kLabelWidth, TextOf(h.unCateLabel));
    w.U32(592, h.count);
}

// The master chain while it is built; freed whole when it goes, sent or not.
class MasterChain {
public:
    MasterChain(AnaCall& call, const MasterChainForm& form) : call_(call), form_(form) {}
    ~MasterChain() { DICAPFreeBlockChain(call_.cv(), first_); }
    MasterChain(const MasterChain&) = delete;
    MasterChain& operator=(const MasterChain&) = delete;

    void* first() const { return first_; }
    // A block for the next `k` records behind the last one; false (rcode 16 and the block's memory
    // text) when none can be had.
    // `k` is the records-in-block field; the empty block of a count of 0 or less carries that count.
    bool NewBlock(const CategoryHead& head, uint16_t k, BlockWriter* writer) {
        const bool empty = static_cast<int32_t>(head.count) <= 0;
        const uint32_t size = empty ? form_.emptySize : kFixed + static_cast<uint32_t>(kMasterRecordSize) * k;
        void* block = call_.NewSegment(size, AnaMemory::kEngine);
        if (block == nullptr) {
            call_.Fail(first_ == nullptr ? form_.firstMemoryText : form_.laterMemoryText);
            return false;
        }
        *writer = BlockWriter(block, size);
        writer->Header(size);
        writer->U16(kOpAt, first_ == nullptr ? call_.row().op : form_.laterOp);
        writer->U16(kChainTotalAt, static_cast<uint16_t>(head.count));
        writer->U16(kBlockCountAt, k);
        WriteHead(*writer, head);
        if (first_ == nullptr)
            first_ = block;
        else
            Link(block);
        last_ = block;
        lastWriter_ = *writer;
        return true;
    }

private:
    // In memory through the segment header; on the wire the link word says that a block follows.
    void Link(void* block) {
        LumcSetNextBlock(last_, block);
        lastWriter_.U32(kLinkAt, kLinkFollows);
    }

    AnaCall& call_;
    const MasterChainForm form_;
    void* first_ = nullptr;
    void* last_ = nullptr;
    BlockWriter lastWriter_{nullptr, 0}; // a copy: it does not clear the block again
};

} // namespace

void SendCategoryPairs(AnaCall& call, CategoryHead head, int32_t count, const DICCondCategory* pairs) {
    uint32_t size = 0;
    if (!CountedSize(kFixed, kPairSize, count, &size) || (count > 0 && pairs == nullptr))
        return call.Fail(kBadCountText);
    Request request = call.NewRequest(size);
    if (!request)
        return call.SetRcode(kRcError);
    head.count = static_cast<uint32_t>(count);
    WriteHead(request.writer(), head);
    for (int32_t i = 0; i < count; ++i)
        WriteEntry(request.writer(), kEntriesAt + kPairSize * static_cast<size_t>(i), pairs[i]);
    SendOnly(call, std::move(request));
}

void SendMasterChain(AnaCall& call, const MasterChainForm& form, CategoryHead head, int32_t count,
                     const DICCondMaster* masters) {
    // The total travels as a u16 at 34 of every block, and a count of 0 or less also at 312, so a
    // count is sent only when those 16 bits hold it (a negative one in two's complement).
    const int32_t lowest = form.takesNoPositive ? std::numeric_limits<int16_t>::min() : 0;
    if (count < lowest || count > std::numeric_limits<uint16_t>::max() || (count > 0 && masters == nullptr))
        return call.Fail(kBadCountText);
    MasterChain chain(call, form);
    BlockWriter writer(nullptr, 0);
    if (count <= 0) {
        // One empty block that carries the caller's count as it stands.
        head.count = static_cast<uint32_t>(count);
        if (!chain.NewBlock(head, static_cast<uint16_t>(count), &writer))
            return;
    } else {
        const auto total = static_cast<uint32_t>(count);
        head.count = total;
        uint32_t done = 0;
        do {
            const uint32_t k = std::min(total - done, kMastersPerBlock);
            if (!chain.NewBlock(head, static_cast<uint16_t>(k), &writer))
                return;
            for (uint32_t i = 0; i < k; ++i)
                WriteEntry(writer, kEntriesAt + kMasterRecordSize * i, masters[done + i]);
            done += k;
        } while (done < total);
    }
    AnswerChain answer;
    const uint32_t code = call.Reqstr(chain.first(), &answer);
    if (!call.TransportResult(code, answer))
        return;
    if (answer.first() == nullptr)
        return call.Malformed();
    call.ServerResult(BlockReader(answer.first()));
}

} // namespace lumvw
