// Quotas and users: the quota list, the schema, DB-space and user lists that quotas can be given
// for, the user-name list, and the request chain that sends changed quota records.
//
// Requests (FUNC_ID 0x99999999, every other byte zero; all asynchronous with a done flag of the call):
//   2232 DICAPGetQuotaList            328
//   2233 DICAPGetSchemaListForQuota   328
//   2234 DICAPGetDBSpaceListForQuota  328
//   2235 DICAPGetUserListForQuota     332: u32 324 the caller's number
//   2164 DICAPGetUserName             324
//   2231 DICAPUpdateQuotaInfo         op-driven chain (dic_op_chain.h); record: numbers 1 to 3 (u32),
//                                     name 1, name 2 (prefixed)
// Answers: form 2 in layout B. 2232 records: four u32, three prefixed texts; 2233 and 2234: one
// text; 2235 and 2164: u32 number, prefixed user name. 2231: the server rcode and message only.
#include <string>
#include <vector>

#include "dic_list.h"
#include "dic_op_chain.h"
#include "lumvw.h"
#include "schema_calls.h"

namespace lumvw {
namespace {

// Serves list reads and a batched update from a few shared pieces. Each list function makes a Call
// from its FunctionRow and hands QuotaFamilyList a layout, a request size and vectors of output
// pointers; ListForm2 then works through the send and read lambdas built there. The place in a
// list is kept between calls behind the caller's anchor `ca`, so the same anchor has to come back
// until the list ends or is closed. The update keeps its collected records behind an anchor too:
// op 1 appends one, op 2 sends them together, op 3 drops them.
constexpr FunctionRow kQuotaListRow{"DICAPGetQuotaList", 2232, kR5,       false, Memory::kTagAllocator, "VWGTQTLS",
                                    PathSource::kCopy,   3,    "vwgtqtls"};
constexpr FunctionRow kSchemaListRow{"DICAPGetSchemaListForQuota",
                                     2233,
                                     kR5,
                                     false,
                                     Memory::kTagAllocator,
                                     "VWGTSCLQ",
                                     PathSource::kCopy,
                                     3,
                                     "vwgtsclq"};
constexpr FunctionRow kDBSpaceListRow{"DICAPGetDBSpaceListForQuota",
                                      2234,
                                      kR5,
                                      false,
                                      Memory::kTagAllocator,
                                      "VWGTDSLQ",
                                      PathSource::kCopy,
                                      3,
                                      "vwgtdslq"};
constexpr FunctionRow kUserListRow{"DICAPGetUserListForQuota",
                                   2235,
                                   kR5,
                                   false,
                                   Memory::kTagAllocator,
                                   "VWGTUSLQ",
                                   PathSource::kCopy,
                                   3,
                                   "vwgtuslq"};
// The user-name list writes its entry line only.
constexpr FunctionRow kUserNameRow{"DICAPGetUserName", 2164, kR5, false, Memory::kTagAllocator, "VWGTUSNM"};
constexpr FunctionRow kUpdateQuotaRow{"DICAPUpdateQuotaInfo",
                                      2231,
                                      kR5,
                                      false,
                                      Memory::kTagAllocator,
                                      "VWUPQTIF",
                                      PathSource::kCopy,
                                      3,
                                      "vwupqtif"};

// One u32 longer than the 324 bytes before the parameters, so QuotaFamilyList writes its number
// here as well; the callers that use this size pass 0, which keeps those four bytes zero.
constexpr uint32_t kListRequestSize = 328;
// The caller's number takes 324 to 327; the last four bytes stay zero.
constexpr uint32_t kUserListRequestSize = 332;
// Ends where the parameters would begin, so no number is written for this list.
constexpr uint32_t kUserNameRequestSize = kFixedRequestSize;

// 3 is the op that closes a list early and kRcOk the code such a close returns. Four lists share
// this layout although their records differ, because the record's shape comes from the vectors
// given to QuotaFamilyList.
constexpr Form2Layout kQuotaList{Form2Counters::kB, 3, kRcOk, Memory::kTagAllocator};
// Here op 2 closes, and the close returns the same code as the end of the list; op 3 is an
// ordinary read.
constexpr Form2Layout kUserNameList{Form2Counters::kB, 2, kRcNoData, Memory::kTagAllocator};
constexpr OpChainForm kQuotaChain{sizeof(void*), 4, "<<VWUPQTIF>> sbuff"};
constexpr int32_t kDiscardOp = 3;

// One list of this family: every out-parameter cleared at entry, the request of `size` bytes (the
// caller's number at 324 when it has room for one), records of u32 values and prefixed texts.
void QuotaFamilyList(Call& call, const Form2Layout& layout, int32_t op, void** ca, uint32_t size, int32_t number,
                     int32_t* count, const std::vector<int32_t*>& numbers, const std::vector<char*>& texts) {
    // The user-name list has no count parameter and passes null. Clearing before anything can fail
    // means that a call that ends, closes or fails leaves zeros and empty texts, not the previous
    // record.
    if (count != nullptr)
        *count = 0;
    for (int32_t* n : numbers)
        *n = 0;
    for (char* t : texts)
        CopyText(t, LUMVW_TEXT_SIZE, {});
    // The send lambda passes on only title.c_str(), so this string has to live until ListForm2 has
    // returned.
    const std::string title = "(" + std::string(call.row().module) + ")answer block";
    // Needed only to open a list: later reads are served from the answer held behind `ca`, and a
    // close sends nothing.
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(size);
        // A 324-byte request has no room and is skipped; 328 and 332 get the number at 324. A
        // request that could not be allocated must not be written to, but it is still handed to
        // SendForm2.
        if (request && size > kParamsAt)
            request.writer().U32(kParamsAt, static_cast<uint32_t>(number));
        return SendForm2(c, std::move(request), answer, {5, title.c_str()});
    };
    // Decodes the record that starts at `at` and reports its length through recordSize, which is
    // needed to find the next one because prefixed texts make records vary in length.
    const auto read = [&](const BlockReader& block, size_t at, size_t* recordSize) {
        // The vector sizes tell ReadVariableRecord what to expect: four numbers and three texts
        // for the quota list, none and one for the schema list. Adding an output therefore changes
        // the record format that is read.
        std::vector<uint32_t> values(numbers.size());
        std::vector<std::string> read(texts.size());
        // Values land in locals first, so a record that cannot be read leaves the caller's outputs
        // cleared.
        if (!ReadVariableRecord(block, at, values, read, recordSize))
            return false;
        // The total of the whole list, not what is left: a list of two gives 2 with both records.
        // It is set only beside a record, so the call that finds the end reports 0.
        if (count != nullptr)
            *count = static_cast<int32_t>(Form2Total(ca));
        for (size_t i = 0; i < numbers.size(); ++i)
            *numbers[i] = static_cast<int32_t>(values[i]);
        // A longer text is cut to fit the caller's buffer: 300 bytes become 255 and the
        // terminator.
        for (size_t i = 0; i < texts.size(); ++i)
            CopyText(texts[i], LUMVW_TEXT_SIZE, read[i]);
        return true;
    };
    ListForm2(call, layout, op, ca, send, read);
}

// Reads *ca, so the anchor's address must be valid even on the first call, when the anchor itself
// is NULL.
void TraceStart(Call& call, int32_t op, void** ca) {
    call.TraceEntry("op=%ld ca=%ld \n", op, reinterpret_cast<intptr_t>(*ca));
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// The parameters put number3 and number4 after the names, while the record holds its four numbers
// first. The vectors must follow the record's order, not the parameter list's.
extern "C" void DICAPGetQuotaList(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count, int32_t* number1,
                                  int32_t* number2, char* name1, char* name2, char* name3, int32_t* number3,
                                  int32_t* number4, char* MsgID, char* MsgText) {
    Call call(cv, kQuotaListRow, rcode, MsgID, MsgText, false);
    TraceStart(call, op, ca);
    QuotaFamilyList(call, kQuotaList, op, ca, kListRequestSize, 0, count, {number1, number2, number3, number4},
                    {name1, name2, name3});
}

extern "C" void DICAPGetSchemaListForQuota(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count,
                                           char* schemaName, char* MsgID, char* MsgText) {
    Call call(cv, kSchemaListRow, rcode, MsgID, MsgText, false);
    TraceStart(call, op, ca);
    QuotaFamilyList(call, kQuotaList, op, ca, kListRequestSize, 0, count, {}, {schemaName});
}

extern "C" void DICAPGetDBSpaceListForQuota(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count,
                                            char* dbSpaceName, char* MsgID, char* MsgText) {
    Call call(cv, kDBSpaceListRow, rcode, MsgID, MsgText, false);
    TraceStart(call, op, ca);
    QuotaFamilyList(call, kQuotaList, op, ca, kListRequestSize, 0, count, {}, {dbSpaceName});
}

// `number` is input and travels only in the request that opens the list; a different value on a
// later read of the same list has no effect. `userNumber` is the output.
extern "C" void DICAPGetUserListForQuota(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count,
                                         int32_t number, int32_t* userNumber, char* userName, char* MsgID,
                                         char* MsgText) {
    Call call(cv, kUserListRow, rcode, MsgID, MsgText, false);
    TraceStart(call, op, ca);
    QuotaFamilyList(call, kQuotaList, op, ca, kUserListRequestSize, number, count, {userNumber}, {userName});
}

extern "C" void DICAPGetUserName(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* number, char* userName,
                                 char* MsgID, char* MsgText) {
    Call call(cv, kUserNameRow, rcode, MsgID, MsgText, false);
    // Takes the place of TraceStart, so the op is not traced for this list.
    PUMCJDBG(3, "<<VWGTUSNM>> start. ca=%ld\n", reinterpret_cast<intptr_t>(*ca), 0, 0, 0, 0);
    QuotaFamilyList(call, kUserNameList, op, ca, kUserNameRequestSize, 0, nullptr, {number}, {userName});
}

// number1 to number3 and the names are used by op 1 only, so the other ops may pass zeros and
// nulls.
extern "C" void DICAPUpdateQuotaInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t number1,
                                     int32_t number2, const char* name1, const char* name2, int32_t number3,
                                     char* MsgID, char* MsgText) {
    Call call(cv, kUpdateQuotaRow, rcode, MsgID, MsgText, false);
    TraceStart(call, op, ca);
    // Tested before EnsureOpChain, which would otherwise build a chain for a NULL anchor just to
    // have it dropped.
    if (op == kDiscardOp)
        return FreeOpChain(cv, ca);
    // Creates the chain on first use. Op 2 passes here too, so sending with a NULL anchor still
    // produces a request, one without records. If memory runs out the anchor stays NULL.
    if (!EnsureOpChain(call, ca, kQuotaChain))
        return;
    if (op == 1) {
        RecordBuilder record;
        // number3 comes last in the parameter list but belongs with the other numbers in the
        // record. For 1, 2, "", "abcde", 3 the record is 1, 2, 3 and then both texts: 12 bytes of
        // numbers and 12 of texts, 24 in all.
        record.U32(static_cast<uint32_t>(number1)).U32(static_cast<uint32_t>(number2)).U32(
            static_cast<uint32_t>(number3));
        record.Text(TextOf(name1)).Text(TextOf(name2));
        // Nothing goes to the server yet; the record waits behind `ca` for op 2.
        AppendOpChainRecord(call, ca, record.bytes());
        return;
    }
    if (op != 2)
        return;
    // No field of the answer is read, only the return code and message count. The chain is used up
    // by the send, and the anchor is NULL afterwards even when the server reports an error.
    AnswerChain answer;
    SendOpChain(call, ca, kQuotaChain, nullptr, &answer);
}
