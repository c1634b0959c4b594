// DICAPCheckSVstring and DICAPCheckSVstringEx: the server checks a command text and may hand back
// a replacement (the command converter asks while it builds aggregation commands).
//
// The request segment holds 4140 bytes as the server's clients have always sent, and grows with a
// longer text up to what the u16 length field carries; a longer text is refused before anything is
// sent, so no text is ever cut without the caller knowing.
#include <algorithm>

#include "lumvw.h"
#include "message_calls.h"

namespace lumvw {
namespace {

constexpr size_t kModeAt = 36;
constexpr size_t kTextLengthAt = 40;
constexpr size_t kResultAt = 36; // answer
constexpr size_t kReplacementLengthAt = 40;
constexpr size_t kReplacementAt = 42;

constexpr char kTextTooLong[] = "The text to check is longer than 65535 bytes and cannot be sent.";

} // namespace

bool CheckSVstring(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode, std::string_view text,
                   int32_t* result, std::string* replacement, char* msgId, char* msgText) {
    Call call(cv, kCheckSVstringRow, rcode, msgId, msgText);
    *result = 0;
    replacement->clear();
    if (text.empty()) {
        *done = 1; // nothing to check
        return false;
    }
    const auto build = [&](Call& c) -> Request {
        if (text.size() > kCheckSVstringTextMax) {
            c.Fail(kTextTooLong);
            return {};
        }
        const auto length = static_cast<uint32_t>(kCheckSVstringTextAt + text.size());
        // The text's NUL stands behind it, outside the block's length.
        Request request = c.NewRequest(std::max(kCheckSVstringSegment, length + 1), length);
        if (request) {
            BlockWriter& w = request.writer();
            w.U32(kModeAt, static_cast<uint32_t>(mode));
            w.U16(kTextLengthAt, static_cast<uint16_t>(text.size()));
            w.Bytes(kCheckSVstringTextAt, text);
        }
        return request;
    };
    AnswerChain answer;
    if (!call.TwoPhase(jobId, done, build, kCheckSVstringMessage, &answer))
        return false;
    const BlockReader block(answer.first());
    uint32_t outcome = 0;
    if (!block.U32(kResultAt, &outcome)) {
        call.Malformed();
        return false;
    }
    if (static_cast<int32_t>(outcome) == kCheckSVstringReplaced) {
        int16_t length = 0;
        if (!block.I16(kReplacementLengthAt, &length) || length < 0 ||
            !block.Has(kReplacementAt, static_cast<size_t>(length))) {
            call.Malformed();
            return false;
        }
        replacement->assign(reinterpret_cast<const char*>(block.bytes() + kReplacementAt),
                            static_cast<size_t>(length));
    }
    *result = static_cast<int32_t>(outcome);
    return true;
}

void CheckSVstringEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode, std::string_view text,
                     int32_t* result, std::string* replacement, char* msgId, char* msgText) {
    do {
        CheckSVstring(cv, rcode, jobId, done, mode, text, result, replacement, msgId, msgText);
    } while (*rcode == kRcOk && *done == 0);
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPCheckSVstring(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode,
                                   const char* text, int32_t* result, char* replacement, char* MsgID, char* MsgText) {
    std::string whole;
    CheckSVstring(cv, rcode, jobId, done, mode, TextOf(text), result, &whole, MsgID, MsgText);
    CopyText(replacement, LUMVW_SVSTRING_SIZE, whole);
}

extern "C" void DICAPCheckSVstringEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode,
                                     const char* text, int32_t* result, char* replacement, char* MsgID,
                                     char* MsgText) {
    std::string whole;
    CheckSVstringEx(cv, rcode, jobId, done, mode, TextOf(text), result, &whole, MsgID, MsgText);
    CopyText(replacement, LUMVW_SVSTRING_SIZE, whole);
}
