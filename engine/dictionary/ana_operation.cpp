// The operation log of a report document's run: the begin record with the layout of every page,
// packed into a chain of request blocks, and the end record with the outcome.
//
// Begin record (op 3274), blocks of 32000 bytes (a text that does not fit an empty block gets one
// of its own, text + 341 bytes), linked: 12 length used | 324 u32 aggregation kind (first block) |
// 328 u32 offset of the block's first text (0: none) | 332 u32 texts | 336 u32 page records |
// 340.. page records, then texts. All page records come before all texts. A page record is u32
// rows, columns, data items, then id, kind and entry count of each row and each column control
// point (12 + 12 × (rows + columns) bytes). Texts are NUL-terminated back to back: per page, each
// row control point's name and its entries' three texts, the same for the columns, then per data
// item its two texts and its three inline texts; an absent text is one zero byte.
// End record (op 3273): 340 + n bytes: 324 status, 328 record count, 332 n, 336 the first n (at
// most 32000) bytes of the message, without a NUL.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "ana_frame.h"
#include "dic_op_chain.h"
#include "little_endian.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr int32_t kTraceLevel = 9;
constexpr AnaRow kBeginRow{"VWBGOPE0", 3274, AnaTransport::kSynchronous, AnaRule::kError16, kTraceLevel,
                           AnaMemory::kEngine};
constexpr AnaRow kEndRow{"VWEDOPE0", 3273, AnaTransport::kSynchronous, AnaRule::kError16, kTraceLevel,
                         AnaMemory::kEngine};

constexpr uint32_t kLogBlockSize = 32000;
constexpr uint32_t kLogHeadSize = 340;
constexpr size_t kKindAt = 324;
constexpr size_t kFirstTextAt = 328;
constexpr size_t kTextCountAt = 332;
constexpr size_t kPageCountAt = 336;
constexpr uint64_t kPageRecordMax = kLogBlockSize - kLogHeadSize; // 31660: 2637 control points
constexpr size_t kFieldWidth = 40;
constexpr size_t kRouteFieldWidth = sizeof(DICOpeInfo_Entry) - offsetof(DICOpeInfo_Entry, text3); // 60

constexpr char kNoPathId[] = "LUM52475E";
constexpr char kMemoryId[] = "LUM52474E";
constexpr char kNoPathText[] = "Internal Error VSBGOPE0(136)";
constexpr char kServerMemoryText[] = "Internal Error VSBGOPE0(159)";
constexpr char kBeginMemoryText[] = "Out of Memory VSBGOPE0(506)";
constexpr char kEndMemoryText[] = "Out of Memory. (VWEDOPE0)";
constexpr char kBadLayoutText[] =
    "The operation log's layout has a negative count, a missing array, or a page of more than 2637 row and "
    "column control points.";
constexpr uint16_t kServerMemoryCode = 12;

constexpr uint32_t kEndMessageMax = 32000;
constexpr size_t kEndStatusAt = 324;
constexpr size_t kEndRecordsAt = 328;
constexpr size_t kEndLengthAt = 332;
constexpr size_t kEndMessageAt = 336;

// The begin record's chain while it is packed; freed whole when it goes.
class LogChain {
public:
    explicit LogChain(AnaCall& call) : call_(call) {}
    ~LogChain() { DICAPFreeBlockChain(call_.cv(), first_); }
    LogChain(const LogChain&) = delete;
    LogChain& operator=(const LogChain&) = delete;

    void* first() const { return first_; }

    // A new block of `size` bytes behind the current one; false (rcode 16 and the texts) when
    // memory is short.
    bool NewBlock(uint32_t size) {
        void* block = call_.NewSegment(size, AnaMemory::kEngine);
        if (block == nullptr) {
            call_.SetRcode(kRcError);
            call_.CopyMessage(kMemoryId, kBeginMemoryText);
            return false;
        }
        StartOpHead(block, size, kLogHeadSize, kBeginRow.op);
        if (last_ != nullptr) {
            LinkChainBlock(last_, block);
        } else {
            first_ = block;
        }
        last_ = block;
        used_ = kLogHeadSize;
        return true;
    }

    // Appends a page record of `bytes`.
    bool PageRecord(const std::string& bytes) {
        if (used_ + bytes.size() > kLogBlockSize && !NewBlock(kLogBlockSize))
            return false;
        Append(bytes.data(), bytes.size());
        PutHeldU32(last_, kPageCountAt, HeldU32(last_, kPageCountAt) + 1);
        return true;
    }

    // Appends a text and its NUL.
    bool Text(std::string_view text) {
        const uint64_t need = uint64_t{used_} + text.size() + 1;
        if (need > kLogBlockSize &&
            !NewBlock(static_cast<uint32_t>(std::max<uint64_t>(kLogBlockSize, text.size() + kLogHeadSize + 1))))
            return false;
        if (HeldU32(last_, kTextCountAt) == 0)
            PutHeldU32(last_, kFirstTextAt, used_);
        Append(text.data(), text.size());
        Append("", 1);
        PutHeldU32(last_, kTextCountAt, HeldU32(last_, kTextCountAt) + 1);
        return true;
    }

private:
    void Append(const char* bytes, size_t n) {
        if (n > 0)
            std::memcpy(static_cast<uint8_t*>(last_) + used_, bytes, n); // the block was sized for it
        used_ += static_cast<uint32_t>(n);
        PutHeldU32(last_, kLengthAt, used_);
    }

    AnaCall& call_;
    void* first_ = nullptr;
    void* last_ = nullptr;
    uint32_t used_ = 0;
};

bool ControlPointsHold(int32_t count, const DICOpeInfo_CP* points) {
    if (count < 0 || (count > 0 && points == nullptr))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (points[i].entryCount < 0 || (points[i].entryCount > 0 && points[i].entries == nullptr))
            return false;
    return true;
}

// Every count and array the packing reads holds, and every page record fits an empty block.
bool LayoutHolds(int32_t pageCount, const DICOpeInfo_Layout* pages) {
    if (pageCount < 0 || (pageCount > 0 && pages == nullptr))
        return false;
    for (int32_t p = 0; p < pageCount; ++p) {
        const DICOpeInfo_Layout& page = pages[p];
        if (!ControlPointsHold(page.rowCount, page.rows) || !ControlPointsHold(page.columnCount, page.columns) ||
            page.dataCount < 0 || (page.dataCount > 0 && page.data == nullptr))
            return false;
        if (12 + 12 * (uint64_t(page.rowCount) + uint64_t(page.columnCount)) > kPageRecordMax)
            return false;
    }
    return true;
}

void AddU32(std::string* out, uint32_t value) { lumc::PutU32LE(out, value); }

std::string PageRecord(const DICOpeInfo_Layout& page) {
    std::string record;
    AddU32(&record, static_cast<uint32_t>(page.rowCount));
    AddU32(&record, static_cast<uint32_t>(page.columnCount));
    AddU32(&record, static_cast<uint32_t>(page.dataCount));
    for (const auto& [count, points] : {std::pair{page.rowCount, page.rows}, std::pair{page.columnCount, page.columns}})
        for (int32_t i = 0; i < count; ++i) {
            AddU32(&record, static_cast<uint32_t>(points[i].id));
            AddU32(&record, static_cast<uint32_t>(points[i].kind));
            AddU32(&record, static_cast<uint32_t>(points[i].entryCount));
        }
    return record;
}

bool PageTexts(LogChain& chain, const DICOpeInfo_Layout& page) {
    for (const auto& [count, points] : {std::pair{page.rowCount, page.rows}, std::pair{page.columnCount, page.columns}})
        for (int32_t i = 0; i < count; ++i) {
            if (!chain.Text(TextOf(points[i].name)))
                return false;
            for (int32_t e = 0; e < points[i].entryCount; ++e) {
                const DICOpeInfo_Entry& entry = points[i].entries[e];
                // The route runs over the third text's field and the bytes behind it.
                const char* route = reinterpret_cast<const char*>(&entry) + offsetof(DICOpeInfo_Entry, text3);
                if (!chain.Text(TextOf(entry.text1, kFieldWidth)) || !chain.Text(TextOf(entry.text2, kFieldWidth)) ||
                    !chain.Text(TextOf(route, kRouteFieldWidth)))
                    return false;
            }
        }
    for (int32_t d = 0; d < page.dataCount; ++d) {
        const DICOpeInfo_DT& item = page.data[d];
        if (!chain.Text(TextOf(item.text1)) || !chain.Text(TextOf(item.text2)) ||
            !chain.Text(TextOf(item.text3, kFieldWidth)) || !chain.Text(TextOf(item.text4, kFieldWidth)) ||
            !chain.Text(TextOf(item.text5, kFieldWidth)))
            return false;
    }
    return true;
}

// Sends the request (a chain) and reads the answer: transport codes pass through with the
// engine's message for 16 and 20; with `memoryCheck`, an answer whose u16 at 20 is 12 reports the
// server short of memory; the server's rcode passes through.
void SendLog(AnaCall& call, void* request, bool memoryCheck) {
    AnswerChain answer;
    const uint32_t code = call.Reqstr(request, &answer);
    if (code != 0) {
        call.TransportResult(code, answer); // the error-16 half copies the messages of 16 and 20
        return call.SetRcode(static_cast<int32_t>(code));
    }
    const BlockReader block(answer.first());
    uint16_t memory = 0;
    if (memoryCheck && block.U16(20, &memory) && memory == kServerMemoryCode) {
        call.SetRcode(kServerMemoryCode);
        return call.CopyMessage(kNoPathId, kServerMemoryText);
    }
    if (answer.first() == nullptr)
        return call.Malformed();
    call.ServerResult(block, AnaRule::kPassThrough);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPBeginOperation(PUMCVT* cv, int32_t* rcode, int32_t aggKind, int32_t pageCount,
                                    const DICOpeInfo_Layout* pages, int32_t /*unused1*/,
                                    const DICOpeInfo_Layout* /*unused2*/, char* MsgID, char* MsgText) {
    AnaCall call(cv, kBeginRow, rcode, MsgID, MsgText);
    call.TraceStart("agg_kind=%ld, page_num=%ld\n", aggKind, pageCount);
    char path[LUMC_PATH_NAME_SIZE] = "";
    uint32_t pathRc = 0;
    PUMCCRPA(cv, &pathRc, path);
    if (pathRc != 0) {
        call.SetRcode(64);
        return call.CopyMessage(kNoPathId, kNoPathText);
    }
    if (!LayoutHolds(pageCount, pages))
        return call.Fail(kBadLayoutText);
    LogChain chain(call);
    if (!chain.NewBlock(kLogBlockSize))
        return;
    PutHeldU32(chain.first(), kKindAt, static_cast<uint32_t>(aggKind));
    for (int32_t p = 0; p < pageCount; ++p)
        if (!chain.PageRecord(PageRecord(pages[p])))
            return;
    for (int32_t p = 0; p < pageCount; ++p)
        if (!PageTexts(chain, pages[p]))
            return;
    SendLog(call, chain.first(), true);
}

extern "C" void DICAPEndOperation(PUMCVT* cv, int32_t* rcode, DICOpeInfo_Result result, char* MsgID, char* MsgText) {
    AnaCall call(cv, kEndRow, rcode, MsgID, MsgText);
    call.TraceStart("status=%ld, record_num=%ld, msg=\"%.256s\"\n", result.status, result.recordCount,
                    reinterpret_cast<intptr_t>(result.message != nullptr ? result.message : "<null>"));
    const std::string_view message = TextOf(result.message, kEndMessageMax);
    Request request = call.NewRequest(static_cast<uint32_t>(kLogHeadSize + message.size()));
    if (!request)
        return call.CopyMessage(kMemoryId, kEndMemoryText); // rcode: the allocator's
    BlockWriter& w = request.writer();
    w.U32(kEndStatusAt, static_cast<uint32_t>(result.status));
    w.U32(kEndRecordsAt, static_cast<uint32_t>(result.recordCount));
    w.U32(kEndLengthAt, static_cast<uint32_t>(message.size()));
    w.Bytes(kEndMessageAt, message);
    SendLog(call, request.segment(), false);
}
