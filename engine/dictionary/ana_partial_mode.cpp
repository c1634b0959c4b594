// DICAPStartPartialMode and DICAPGetPartialSchemaName: the server session's partial mode.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   3291 DICAPStartPartialMode      328 bytes  u16 mode at 320 (1 on, 0 off); polling; answer: no fields
//   3290 DICAPGetPartialSchemaName  324 bytes  synchronous, pass-through; answer: schema name at 324
#include <string>

#include "ana_frame.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr uint32_t kStartPartialModeSize = 328;
constexpr size_t kModeAt = 320;
constexpr size_t kSchemaNameAt = 324;

constexpr AnaRow kStartPartialModeRow{"DICAPStartPartialMode", 3291, AnaTransport::kPolling, AnaRule::kPassThrough,
                                      0, AnaMemory::kEngine};
constexpr AnaRow kGetPartialSchemaNameRow{"DICAPGetPartialSchemaName", 3290, AnaTransport::kSynchronous,
                                          AnaRule::kPassThrough};

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPStartPartialMode(PUMCVT* cv, int32_t* rcode, int16_t mode, char* MsgID, char* MsgText) {
    AnaCall call(cv, kStartPartialModeRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kStartPartialModeSize);
    if (!request)
        return;
    request.writer().U16(kModeAt, static_cast<uint16_t>(mode));
    AnswerChain answer;
    call.Exchange(std::move(request), &answer);
}

extern "C" void DICAPGetPartialSchemaName(PUMCVT* cv, int32_t* rcode, char* schemaName, char* MsgID, char* MsgText) {
    AnaCall call(cv, kGetPartialSchemaNameRow, rcode, MsgID, MsgText);
    CopyText(schemaName, LUMVW_SCHEMA_NAME_SIZE, {});
    AnswerChain answer;
    if (!call.Exchange(call.NewRequest(kFixedRequestSize), &answer))
        return;
    // An answer of the header alone carries no name.
    const BlockReader block(answer.first());
    std::string name;
    if (block.length() > kSchemaNameAt && !block.Text(kSchemaNameAt, SIZE_MAX, &name))
        return call.Malformed();
    CopyText(schemaName, LUMVW_SCHEMA_NAME_SIZE, name);
}
