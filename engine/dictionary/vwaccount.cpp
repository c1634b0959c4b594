// The server's account list and its information values.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2225 LumcGetAccountList  332  u32 selector 1 at 324, selector 2 at 328; answer: resource-family
//                                 counters (total 324, read 328, in block 332) and 260-byte records
//                                 (u32 account value, name in 256 bytes) from 340
//   2224 LumcGetSVInfo       328  u32 inftype at 324; answer: u32 resdata at 324
#include <string>

#include "dic_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// The error-log records name the calls by their older names.
constexpr FunctionRow kAccountListRow{"DICAPLumcGetAccountList", 2225, kR1,       false, Memory::kTag, "VWGTACLS",
                                      PathSource::kCopy,         0,    "pumcgtal"};
constexpr FunctionRow kSVInfoRow{"DICAPGetSVInfo",  2224, kR1,       false, Memory::kTag, "VWGTSVIF",
                                 PathSource::kCopy, 0,    "pumcgtsi"};

// Both block sizes in this file end right behind the last word sent: 328 + 4 here, 324 + 4 for the
// information request.
constexpr uint32_t kAccountListSize = 332;
constexpr size_t kSelector1At = 324;
constexpr size_t kSelector2At = 328;
constexpr size_t kAccountNameAt = 4;
constexpr size_t kAccountRecordSize = 260;
// Used for the trace line only. Where the records are read from is decided by the layout given to
// ListForm2, so changing this value does not move them.
constexpr intptr_t kRecordsHeaderSize = 340; // the counters in front of the records

constexpr uint32_t kSVInfoSize = 328;
constexpr size_t kInfTypeAt = 324;
constexpr size_t kResDataAt = 324;

} // namespace
} // namespace lumvw

using namespace lumvw;

// Returns one account per call. ListForm2 runs the list protocol over op and ca; the two lambdas
// supply what is special here, building the request and decoding one record.
extern "C" void LumcGetAccountList(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector1,
                                   int32_t selector2, int32_t* accountValue, char* accountName, char* MsgID,
                                   char* MsgText) {
    // Written before the Call object exists, so the start record does not depend on how its
    // construction turns out.
    LumcErrorLog_Dump0(1, kAccountListRow.logSource, 0, "(DICAPLumcGetAccountList) start. \n", 0, 0, 0, 0, 0);
    Call call(cv, kAccountListRow, rcode, MsgID, MsgText, false);
    *accountValue = 0;
    // Both outputs are cleared up front, so a call that delivers no record leaves 0 and an empty
    // name, not the previous account.
    CopyText(accountName, LUMVW_ACCOUNT_NAME_SIZE, {});
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kAccountListSize);
        if (request) {
            request.writer().U32(kSelector1At, static_cast<uint32_t>(selector1));
            request.writer().U32(kSelector2At, static_cast<uint32_t>(selector2));
        }
        // An empty request skips the writes above but is still handed to Synchronous, whose false
        // result ends the send.
        if (!c.Synchronous(std::move(request), answer))
            return false;
        PUMCJDBG(5, "(VWGTACLI)size of header=%ld\n", kRecordsHeaderSize, 0, 0, 0, 0);
        return true;
    };
    // Decodes into locals first, so a record that does not fit its block leaves the outputs
    // cleared. The step is a fixed 260 bytes whatever the name's length: records start at 340,
    // 600, 860.
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        uint32_t value = 0;
        std::string name;
        if (!block.U32(at, &value) || !block.Text(at + kAccountNameAt, LUMVW_ACCOUNT_NAME_SIZE, &name))
            return false;
        *accountValue = static_cast<int32_t>(value);
        CopyText(accountName, LUMVW_ACCOUNT_NAME_SIZE, name);
        *size = kAccountRecordSize;
        return true;
    };
    ListForm2(call, Form2Layout{Form2Counters::kB, 2, kRcOk, Memory::kTag}, op, ca, send, read);
}

// A single request and answer without list state. The information type goes out at 324, and the
// result comes back at the same offset of the answer block.
extern "C" void LumcGetSVInfo(PUMCVT* cv, int32_t* rcode, int32_t inftype, int32_t* resdata, char* MsgID,
                              char* MsgText) {
    Call call(cv, kSVInfoRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("inftype=%d\n", inftype);
    *resdata = 0;
    Request request = call.NewRequest(kSVInfoSize);
    if (request)
        request.writer().U32(kInfTypeAt, static_cast<uint32_t>(inftype));
    AnswerChain answer;
    if (!call.Synchronous(std::move(request), &answer))
        return;
    // An answer too short for the word at 324 is reported as malformed, and *resdata keeps the 0
    // set at the start.
    uint32_t value = 0;
    if (!BlockReader(answer.first()).U32(kResDataAt, &value))
        return call.Malformed();
    *resdata = static_cast<int32_t>(value);
    // Reached only on success; both failure paths return earlier and write no result record here.
    LumcErrorLog_Dump0(1, kSVInfoRow.logSource, 0, "(DICAPGetSVInfo) resdata=%ld \n", *resdata, 0, 0, 0, 0);
}
