// Temporary tables of the dictionary: their creation and the check of one by name.
#include <string>
#include <utility>

#include "edit_calls.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Both calls send a fixed-size request with the table name in the same slot and get their reply
// through an AnswerChain. Creation adds a text, an owner and a size and takes nothing from the
// reply itself, while the check hands one number from it to the caller.
constexpr FunctionRow kCreateTemporaryRow{"DICAPCreateTemporaryTable", 2229, kR5, false, Memory::kText80, "VWCRTMTB",
                                          PathSource::kCopy,           3,    "vwcrtmtb"};
constexpr FunctionRow kCheckTemporaryRow{"DICAPCheckTemporaryTable", 2230, kR5, false, Memory::kText80, "VWCKTMTB",
                                         PathSource::kCopy,          3,    "vwcktmtb"};
// The fields fill the request without gaps: name 324 to 363, text 364 to 623, owner at 624, size
// at 628, end at 632.
constexpr uint32_t kCreateTemporarySize = 632;
// The name is the last field here: 324 + 40 = 364.
constexpr uint32_t kCheckTemporarySize = 364;
constexpr size_t kTableNameAt = 324;
constexpr size_t kTableNameWidth = 40;
constexpr size_t kTextAt = 364;
constexpr size_t kTextWidth = 260;
constexpr size_t kOwnerAt = 624;
constexpr size_t kSizeAt = 628;
// The same offset as the table name, but in the answer block, not the request.
constexpr size_t kCheckResultAt = 324;

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPCreateTemporaryTable(PUMCVT* cv, int32_t* rcode, const char* tablename, const char* text,
                                          int32_t owner, int32_t size, char* MsgID, char* MsgText) {
    Call call(cv, kCreateTemporaryRow, rcode, MsgID, MsgText, false);
    // A null name is traced as an empty text because the format prints it with %s.
    call.TraceEntry("tablename=%s owner=%ld size=%ld\n", reinterpret_cast<intptr_t>(tablename ? tablename : ""),
                    owner, size);
    Request request = call.NewRequest(kCreateTemporarySize);
    // Without a request there is no writer to fill, so the function stops here.
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.FixedText(kTableNameAt, kTableNameWidth, Str(tablename));
    w.FixedText(kTextAt, kTextWidth, Str(text));
    w.U32(kOwnerAt, static_cast<uint32_t>(owner));
    w.U32(kSizeAt, static_cast<uint32_t>(size));
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer);
}

extern "C" void DICAPCheckTemporaryTable(PUMCVT* cv, int32_t* rcode, const char* TableName, int32_t* result,
                                         char* MsgID, char* MsgText) {
    Call call(cv, kCheckTemporaryRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("TableName=%s\n", reinterpret_cast<intptr_t>(TableName ? TableName : ""));
    Request request = call.NewRequest(kCheckTemporarySize);
    if (!request)
        return;
    request.writer().FixedText(kTableNameAt, kTableNameWidth, Str(TableName));
    AnswerChain answer;
    if (!call.Asynchronous(std::move(request), &answer))
        return;
    uint32_t value = 0;
    // An answer too short to hold the number is reported as malformed, and *result keeps the
    // caller's value, as it does when the exchange fails.
    if (!BlockReader(answer.first()).U32(kCheckResultAt, &value))
        return call.Malformed();
    *result = static_cast<int32_t>(value);
}
