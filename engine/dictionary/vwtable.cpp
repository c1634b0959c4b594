// DICAPGetTableDesc: a table's comment text, as the server access layer reads it.
//
// Request (FUNC_ID 0x99999999, every other byte zero):
//    405 DICAPGetTableDesc  404  scmname (40) at 324, tblname (40) at 364; answer: comment from 324
#include "lumvw.h"
#include "schema_calls.h"

namespace lumvw {
namespace {

constexpr uint32_t kTableDescSize = 404;
constexpr size_t kNameWidth = 40;
constexpr size_t kTableNameAt = 364;
constexpr size_t kTableCommentSize = 260; // what the caller provides

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetTableDesc(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, char* tblcomm,
                                  char* MsgID, char* MsgText) {
    Call call(cv, kGetTableDescRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s tblname=%s\n", reinterpret_cast<intptr_t>(scmname != nullptr ? scmname : ""),
                    reinterpret_cast<intptr_t>(tblname != nullptr ? tblname : ""));
    Request request = call.NewRequest(kTableDescSize);
    if (request) {
        request.writer().FixedText(kParamsAt, kNameWidth, TextOf(scmname));
        request.writer().FixedText(kTableNameAt, kNameWidth, TextOf(tblname));
    }
    AnswerChain answer;
    if (!call.Synchronous(std::move(request), &answer))
        return; // a transfer failure leaves tblcomm as it was
    const BlockReader block(answer.first());
    if (!ServerKept(call, block)) {
        CopyText(tblcomm, kTableCommentSize, {});
        return;
    }
    // The comment runs to its NUL; the block bounds it.
    std::string comment;
    if (!block.Text(kParamsAt, SIZE_MAX, &comment))
        return call.Malformed();
    CopyText(tblcomm, kTableCommentSize, comment);
}
