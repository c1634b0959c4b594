/*
 * Builds a request from a fixed part and a run of equally sized items, sends it and hands the
 * answer's items back through callbacks. MultiItem owns the checks, the size and the offsets,
 * while the caller's writers and readers know the fields. The helpers below serve those callbacks.
 */
#include "ana_items.h"

#include <limits>
#include <string>

namespace lumvw {
namespace {

// What a 16-bit count field carries.
constexpr int32_t kShortCountLimit = std::numeric_limits<int16_t>::max();
constexpr size_t kFieldKeyAggIdAt = 324;
constexpr size_t kFieldKeySchemaAt = 328;
constexpr size_t kFieldKeyTableAt = 368;
constexpr size_t kFieldKeyNameWidth = 40;

} // namespace

void MultiItem(AnaCall& call, const ItemLayout& layout, int32_t count, const void* items, const ItemHeadWriter& head,
               const ItemWriter& put, const ItemReader& take, const ItemHeadReader& takeHead) {
    // The 16-bit limit is the signed one: 32767 items pass, 32768 are refused.
    if (count < 0 || (layout.shortCount && count > kShortCountLimit))
        return call.Fail("The item count is negative or larger than one request carries.");
    if (count > 0 && items == nullptr)
        return call.Fail("The items are missing.");
    // Computed in 64 bits so that a large count cannot wrap into a small block.
    const uint64_t size = layout.fixed + layout.size * static_cast<uint64_t>(count);
    if (size > std::numeric_limits<uint32_t>::max())
        return call.Fail("The item count is negative or larger than one request carries.");
    Request request = call.NewRequest(static_cast<uint32_t>(size));
    if (!request)
        return;
    BlockWriter& w = request.writer();
    head(w);
    // Four bytes go out even for a 16-bit count, and after the head, so the head must leave them
    // free.
    w.U32(layout.countAt, static_cast<uint32_t>(count));
    const auto n = static_cast<size_t>(count);
    for (size_t i = 0; i < n; ++i)
        put(w, layout.itemsAt + i * layout.size, i);
    AnswerChain answer;
    // Without an item reader the answer is not looked at, and takeHead is not called either.
    if (!call.Exchange(std::move(request), &answer) || !take)
        return;
    const BlockReader block(answer.first());
    // Checked for all items before the first is taken, so a short answer leaves the caller's items
    // untouched.
    if (!block.Has(layout.answerAt, layout.size * n))
        return call.Malformed();
    for (size_t i = 0; i < n; ++i)
        take(block, layout.answerAt + i * layout.size, i);
    if (takeHead)
        takeHead(block);
}

void TakeText(const BlockReader& block, size_t at, size_t width, char* out) {
    std::string text;
    // An unreadable field gives an empty text.
    if (!block.Text(at, width, &text))
        text.clear();
    CopyText(out, width, text);
}

void SegColFieldKey(BlockWriter& w, uint32_t aggId, const char* schemaName, const char* tableName) {
    w.U32(kFieldKeyAggIdAt, aggId);
    w.FixedText(kFieldKeySchemaAt, kFieldKeyNameWidth, TextOf(schemaName));
    w.FixedText(kFieldKeyTableAt, kFieldKeyNameWidth, TextOf(tableName));
}

uint32_t TakeU32(const BlockReader& block, size_t at) {
    uint32_t value = 0;
    block.U32(at, &value);
    return value;
}

} // namespace lumvw
