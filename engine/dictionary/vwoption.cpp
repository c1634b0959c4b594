// DICAPGetCurrentMonth, DICAPSetCurrentMonth, DICAPGetIntOption and DICAPSetIntOption: the
// dictionary's current month (the server access layer places relative periods by it) and its named
// integer options. Each writes its own trace lines in place of the frame's.
#include "lumvw.h"
#include "message_calls.h"

namespace lumvw {
namespace {

// Each of the four entry points runs the same path: a start trace line, a Call in an inner block
// that builds one request and sends it synchronously, then a closing trace line once the Call is
// gone. The two getters also zero their outputs before the Call and let ReadPair fill them from
// the answer. The sizes follow from the field offsets: the month at 328 ends a set request at 332,
// and an option name at 324 with 36 bytes puts the value at 360 and the end at 364.
constexpr uint32_t kGetCurrentMonthSize = 328;
constexpr uint32_t kSetCurrentMonthSize = 332;
constexpr uint32_t kIntOptionSize = 364;
constexpr size_t kYearAt = 324;
constexpr size_t kMonthAt = 328;
constexpr size_t kOptionNameAt = 324;
constexpr size_t kOptionNameWidth = 36;
// The answer carries the value at the offset where the request holds the name, so the same number
// serves two layouts.
constexpr size_t kOptionValueAt = 324; // answer
constexpr size_t kOptionSetFlagAt = 328;
constexpr size_t kOptionValueSetAt = 360; // request of op 4005

constexpr int32_t kTraceLevel = 3;
constexpr int32_t kDumpLevel = 9;

void Trace(int32_t level, const char* line, intptr_t a1 = 0, intptr_t a2 = 0) {
    PUMCJDBG(level, line, a1, a2, 0, 0, 0);
}

// Reads two u32 values of a synchronous answer; false (malformed) when the block is short.
bool ReadPair(Call& call, const AnswerChain& answer, size_t firstAt, size_t secondAt, int32_t* first,
              int32_t* second) {
    // Both values go to locals first, so a block that holds only the first leaves the caller's
    // outputs as they were. With 330 bytes the u32 at 324 fits, but the one at 328 would need 332.
    const BlockReader block(answer.first());
    uint32_t a = 0, b = 0;
    if (!block.U32(firstAt, &a) || !block.U32(secondAt, &b)) {
        call.Malformed();
        return false;
    }
    *first = static_cast<int32_t>(a);
    *second = static_cast<int32_t>(b);
    return true;
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetCurrentMonth(PUMCVT* cv, int32_t* rcode, int32_t* year, int32_t* month, char* MsgID,
                                     char* MsgText) {
    // The outputs are zeroed before the Call exists, so a failed request or a malformed answer
    // leaves 0 and 0. Both pointers must therefore be valid on every call.
    Trace(kTraceLevel, "(DICAPGetCurrentMonth) start. \n");
    *year = 0;
    *month = 0;
    {
        Call call(cv, kGetCurrentMonthRow, rcode, MsgID, MsgText, false);
        AnswerChain answer;
        if (call.Synchronous(call.NewRequest(kGetCurrentMonthSize), &answer))
            ReadPair(call, answer, kYearAt, kMonthAt, year, month);
    }
    Trace(kTraceLevel, "(DICAPGetCurrentMonth) end. year=%ld,month=%ld\n", *year, *month);
}

extern "C" void DICAPSetCurrentMonth(PUMCVT* cv, int32_t* rcode, int32_t year, int32_t month, char* MsgID,
                                     char* MsgText) {
    // Year and month are sent as given, with no range check; a negative month travels as its two's
    // complement.
    Trace(kTraceLevel, "(DICAPSetCurrentMonth) start. year=%ld,month=%ld\n", year, month);
    {
        Call call(cv, kSetCurrentMonthRow, rcode, MsgID, MsgText, false);
        Request request = call.NewRequest(kSetCurrentMonthSize);
        if (request) {
            request.writer().U32(kYearAt, static_cast<uint32_t>(year));
            request.writer().U32(kMonthAt, static_cast<uint32_t>(month));
        }
        AnswerChain answer;
        call.Synchronous(std::move(request), &answer);
    }
    // Written at level 9 whatever the outcome, so a level 3 trace shows only the start line.
    Trace(kDumpLevel, "(DICAPSetCurrentMonth)before dump\n");
}

extern "C" void DICAPGetIntOption(PUMCVT* cv, int32_t* rcode, int32_t* setFlag, const char* name, int32_t* value,
                                  char* MsgID, char* MsgText) {
    Trace(kTraceLevel, "(DICAPGetIntOption) start. \n");
    *setFlag = 0;
    *value = 0;
    {
        Call call(cv, kGetIntOptionRow, rcode, MsgID, MsgText, false);
        // The request has the same size as the one that sets an option, but the four bytes at 360
        // are not written here.
        Request request = call.NewRequest(kIntOptionSize);
        if (request)
            request.writer().FixedText(kOptionNameAt, kOptionNameWidth, TextOf(name));
        AnswerChain answer;
        // The value comes first in the answer and the flag second, the reverse of the parameter
        // order.
        if (call.Synchronous(std::move(request), &answer))
            ReadPair(call, answer, kOptionValueAt, kOptionSetFlagAt, value, setFlag);
    }
    Trace(kTraceLevel, "(DICAPGetIntOption) end. value=%ld,setflag=%ld\n", *value, *setFlag);
}

extern "C" void DICAPSetIntOption(PUMCVT* cv, int32_t* rcode, const char* name, int32_t value, char* MsgID,
                                  char* MsgText) {
    // The option name is not traced, only the value.
    Trace(kTraceLevel, "(DICAPSetIntOption) start. value=%ld\n", value);
    {
        Call call(cv, kSetIntOptionRow, rcode, MsgID, MsgText, false);
        Request request = call.NewRequest(kIntOptionSize);
        if (request) {
            request.writer().FixedText(kOptionNameAt, kOptionNameWidth, TextOf(name));
            request.writer().U32(kOptionValueSetAt, static_cast<uint32_t>(value));
        }
        AnswerChain answer;
        call.Synchronous(std::move(request), &answer);
    }
    Trace(kDumpLevel, "(DICAPSetIntOption)before dump\n");
}
