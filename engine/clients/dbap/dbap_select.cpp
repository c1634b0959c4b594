// The SELECT requests: the column count and the column description (plain and extended form).
#include <cstring>

#include "dbap_call.h"

using namespace lumvw_dbap;

namespace {

// Where the fields of a description request lie: the plain form, or the extended one with the
// parameter in front of the column header.
struct DescribeLayout {
    // Code that is sent as the function and named in the error texts; both layouts go through the
    // same steps in Describe and differ in these values alone.
    uint32_t function;
    uint32_t base;
    size_t exprmAt; // 0: none
    size_t headerAt;
    size_t commandAt;
};
constexpr DescribeLayout kPlain{kInfSel, kInfSelBase, 0, kInfSelHeaderAt, kInfSelCommandAt};
constexpr DescribeLayout kExtended{kInfSelEx, kInfSelExBase, kInfSelExExprmAt, kInfSelExHeaderAt, kInfSelExCommandAt};

// The record length and the first twelve bytes of every entry; each entry's value slot stays.
void TakeDescription(const AnswerView& answer, uint32_t function, uint32_t columns, yssrv_values* values,
                     int32_t* rcode, char* msgText) {
    // Both checks run before the first write, so an answer too short for its columns leaves the
    // caller's record as it was. Two columns need 328 + 2 * 16 = 360 bytes.
    uint32_t recordLength = 0;
    if (!answer.Holds(kInfEntriesAt + size_t{YSSRV_ENTRY_SIZE} * columns) ||
        !answer.U32(kRecordLengthAt, &recordLength))
        return Malformed(rcode, msgText, function);
    // Bytes 12 to 15 of the 16-byte header hold the record length; the twelve before them stay the
    // caller's.
    yssrv_PutU32(yssrv_Bytes(values) + 12, recordLength);
    // The loop runs to the caller's column count, which the length check above has covered for the
    // answer.
    for (uint32_t i = 0; i < columns; ++i)
        std::memcpy(yssrv_Entry(values, static_cast<int>(i)), answer.data() + kInfEntriesAt + YSSRV_ENTRY_SIZE * i,
                    kEntryTakenBytes);
}

// Runs the checks from the cheapest on and returns at the first that fails, so a refused request
// never reaches Call. Begin comes first because each later exit only adds to the outcome it has
// set up.
void Describe(void* cv, int32_t* rcode, const char* dbName, const DBAP_COMMAND* command, yssrv_values* values,
              const DBAP_EXPRM* parameter, const DescribeLayout& at, char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    if (!CheckSelect(command, dbName, at.function, rcode, msgText))
        return;
    // The parameter is required only where the layout has a place for it; the plain form passes
    // null and gets through.
    if (values == nullptr || (at.exprmAt != 0 && parameter == nullptr))
        return MissingRecord(rcode, msgText, at.function);
    // The count comes from the caller's record, not from the answer, so the caller must have set
    // it before asking for the description.
    uint32_t columns = 0, length = 0;
    if (!ColumnCount(values, &columns))
        return BadColumnCount(rcode, msgText, at.function);
    // The command's length may be read here because CheckSelect has already refused a null
    // command. In the plain form a text of 18 characters makes 384 + 18 = 402 bytes.
    if (!CommandRequestLength(at.base, 0, command->length, &length))
        return CommandTooLong(rcode, msgText, at.function);
    // The first lambda fills the request, the second takes the results from the answer. Both
    // capture by reference and so are valid only while this function runs.
    Call(
        cv, at.function, length, rcode, msgId, msgText,
        [&](Request& r) {
            r.PutName(kFieldsAt, dbName);
            if (at.exprmAt != 0)
                r.PutExprm(at.exprmAt, *parameter);
            // Only the header travels; the column entries are what the answer brings.
            r.PutBytes(at.headerAt, yssrv_Bytes(values), YSSRV_HEADER_SIZE);
            r.PutCommand(at.commandAt, *command);
        },
        [&](const AnswerView& a) { TakeDescription(a, at.function, columns, values, rcode, msgText); });
}

} // namespace

extern "C" QV_EXPORT void DBAPCNTSEL(void* cv, int32_t* rcode, const char* dbName, const DBAP_COMMAND* command,
                                     int32_t* columnCount, char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    // The output is checked and set to 0 before the other checks, so a refused or failed call
    // leaves 0 and not an old count.
    if (columnCount == nullptr)
        return MissingRecord(rcode, msgText, kCntSel);
    *columnCount = 0;
    if (!CheckSelect(command, dbName, kCntSel, rcode, msgText))
        return;
    uint32_t length = 0;
    if (!CommandRequestLength(kCntSelBase, 0, command->length, &length))
        return CommandTooLong(rcode, msgText, kCntSel);
    Call(
        cv, kCntSel, length, rcode, msgId, msgText,
        [&](Request& r) {
            r.PutName(kFieldsAt, dbName);
            r.PutCommand(kCntSelCommandAt, *command);
        },
        [&](const AnswerView& a) { TakeWord(a, kCntSel, columnCount, rcode, msgText); });
}

extern "C" QV_EXPORT void DBAPINFSEL(void* cv, int32_t* rcode, const char* dbName, const DBAP_COMMAND* command,
                                     yssrv_values* values, char* msgId, char* msgText) {
    // The null parameter is accepted because kPlain has 0 as its parameter offset.
    Describe(cv, rcode, dbName, command, values, nullptr, kPlain, msgId, msgText);
}

extern "C" QV_EXPORT void DBAPINFSELEX(void* cv, int32_t* rcode, const char* dbName, const DBAP_COMMAND* command,
                                       yssrv_values* values, const DBAP_EXPRM* parameter, char* msgId, char* msgText) {
    Describe(cv, rcode, dbName, command, values, parameter, kExtended, msgId, msgText);
}
