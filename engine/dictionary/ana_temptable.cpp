// The server's temporary result tables: create, drop, activate, inactivate, comment, record
// numbers, table names, and the three cursor lists of existing tables and cardinals.
//
// Requests (every byte not named is zero; names in 40-byte fields):
//   3280 DICAPCreateTempTable       33176  324 set id, 328 first name, 368 second name, 408 text to
//                                          the end; answer u32 at 324                 pass-through
//   3281 DICAPDropTempTable         404    324 schema, 364 table                      pass-through
//   3287 DICAPActivateTempTable     404    as 3281                                    traced, error-16
//   3288 DICAPINActivateTempTable   404    as 3281                                    traced, error-16
//   3286 DICAPGetTempTableComment   404    as 3281; polling; answer comment at 324    traced (3)
//   3283 DICAPGetTableRecNum        404    as 3281; answer three u32 at 324, 328, 332 pass-through
//   3251 DICAPGetTableName          328    324 table number; answer names at 324, 364 pass-through
//   3285 DICAPGetExistingTempTable  328    cursor list: 3 u32, 4 texts               pass-through
//   3282 DICAPGetCardinalTempTable  328    324 set id; cursor list: 4 u32, 4 texts   pass-through
//   3289 DICAPGetCardinalTempTableCond 408 324 set id, 328, 368 conditions; 2 u32, 2 texts
// The cursor lists deliver the list value at 340 of the first answer block with every record.
#include <initializer_list>
#include <string>
#include <vector>

#include "ana_list.h"
#include "ana_own_trace.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Several calls reuse this offset for answers too: the new table's u32 and the first of the two
// names are both read at 324.
constexpr size_t kIdAt = 324;
constexpr size_t kNameWidth = 40;
constexpr size_t kSchemaAt = 324;
constexpr size_t kTableAt = 364;
constexpr uint32_t kNamesRequestSize = 404;
// Ends right after the one u32 at 324: 324 + 4 = 328.
constexpr uint32_t kIdRequestSize = 328;

constexpr AnaRow kCreateRow{"DICAPCreateTempTable", 3280, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kDropRow{"DICAPDropTempTable", 3281, AnaTransport::kSynchronous, AnaRule::kPassThrough};
// The last value is the trace level. Rows without one belong to calls that write no start line.
constexpr AnaRow kActivateRow{"DICAPActivateTempTable", 3287, AnaTransport::kSynchronous, AnaRule::kError16, 9};
constexpr AnaRow kInactivateRow{"DICAPINActivateTempTable", 3288, AnaTransport::kSynchronous, AnaRule::kError16, 9};
// The name in a row is what the trace prints between << and >>, so the prefix here shows up in
// this call's start and end lines.
constexpr AnaRow kCommentRow{"VWTTTCM:DICAPGetTempTableComment", 3286, AnaTransport::kPolling, AnaRule::kPassThrough,
                             3};
constexpr AnaRow kRecNumRow{"DICAPGetTableRecNum", 3283, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kTableNameRow{"DICAPGetTableName", 3251, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kExistingRow{"DICAPGetExistingTempTable", 3285, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kCardinalRow{"DICAPGetCardinalTempTable", 3282, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kCardinalCondRow{"DICAPGetCardinalTempTableCond", 3289, AnaTransport::kSynchronous,
                                  AnaRule::kPassThrough};

// The fixed fields end at 408 and the text field takes the remaining 33176 - 408 = 32768 bytes, so
// this size and the text offset must change together.
constexpr uint32_t kCreateSize = 33176;
constexpr size_t kCreateFirstAt = 328;
constexpr size_t kCreateSecondAt = 368;
constexpr size_t kCreateTextAt = 408; // to the end of the block: 32767 bytes and a NUL

// Ends with the second condition: 368 + 40 = 408.
constexpr uint32_t kCardinalCondSize = 408;
constexpr size_t kCondition1At = 328;
constexpr size_t kCondition2At = 368;

constexpr size_t kRecNum1At = 324;
constexpr size_t kCommentAt = 324;

// A 404-byte request of a schema and a table name.
Request NamesRequest(AnaCall& call, const char* schemaName, const char* tableName) {
    // Both names fit exactly: 324 + 40 = 364 for the second field, and 364 + 40 = 404 for the end
    // of the block.
    Request request = call.NewRequest(kNamesRequestSize);
    // A request that could not be made is returned empty and unfilled. Callers hand it on
    // unchecked, and the exchange then fails with the memory error.
    if (request) {
        request.writer().FixedText(kSchemaAt, kNameWidth, TextOf(schemaName));
        request.writer().FixedText(kTableAt, kNameWidth, TextOf(tableName));
    }
    return request;
}

// For calls whose answer carries nothing but the server's result. The answer chain is dropped on
// return, and the outcome reaches the caller through the rcode and message outputs bound to
// `call`.
void SendNames(AnaCall& call, const char* schemaName, const char* tableName) {
    AnswerChain answer;
    call.Exchange(NamesRequest(call, schemaName, tableName), &answer);
}

// Shared body of activate and inactivate. The row alone tells them apart: it supplies the request
// number and the traced name, and its error-16 rule turns a server code such as 10 into 16.
void ActivateCall(PUMCVT* cv, const AnaRow& row, int32_t* rcode, const char* schemaName, const char* tableName,
                  char* MsgID, char* MsgText) {
    AnaCall call(cv, row, rcode, MsgID, MsgText);
    call.TraceStart("schema_name=%s,table_name=%s\n", TraceText(schemaName), TraceText(tableName));
    SendNames(call, schemaName, tableName);
}

// Cursor-list records: u32 fields into `numbers` (in record order), texts into 40-byte outputs.
AnaRecordReader CursorRecord(std::initializer_list<int32_t*> numbers, std::initializer_list<char*> texts) {
    // The pointers are copied into vectors because an initializer_list does not own its elements,
    // and the returned reader may be called after the lists are gone. The outputs themselves stay
    // the caller's and must be valid while records are read.
    return [numbers = std::vector<int32_t*>(numbers), texts = std::vector<char*>(texts)](
               const BlockReader& block, size_t at, size_t* size) {
        AnaRecord record(block, at);
        // Values are decoded into locals first and stored after the whole record has been read, so
        // a record that breaks off leaves every output as it was.
        std::vector<uint32_t> values(numbers.size());
        std::vector<std::string> strings(texts.size());
        // `record` moves forward with each read, so all u32 fields must come before the texts, in
        // the order of the server's record.
        for (uint32_t& v : values)
            if (!record.U32(&v))
                return false;
        for (std::string& s : strings)
            if (!record.Text(&s))
                return false;
        // Position i of the record goes to pointer i of the list, so a caller reorders outputs by
        // reordering its list. Each pointer is written without a null check and must be real.
        for (size_t i = 0; i < numbers.size(); ++i)
            *numbers[i] = static_cast<int32_t>(values[i]);
        // Cuts to 39 characters and a NUL; a 45-character name arrives as its first 39.
        for (size_t i = 0; i < texts.size(); ++i)
            CopyText(texts[i], kNameWidth, strings[i]);
        *size = record.size();
        return true;
    };
}

// Sets just the name that prefixes the dump lines in the trace; everything else keeps the defaults
// of CursorLayout.
CursorLayout ListLayout(const char* name) {
    CursorLayout layout;
    layout.dumpName = name;
    return layout;
}

// Stores the list value when a record was delivered. Otherwise the caller's variable keeps what it
// held, for example at the end of the list.
void ListValue(const uint32_t& value, int32_t* out, bool delivered) {
    if (delivered)
        *out = static_cast<int32_t>(value);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// Sends the id, two names and the text in one fixed-size block and returns the u32 the server
// answers. `result` is written on success alone, so the caller's earlier value survives a failure.
extern "C" void DICAPCreateTempTable(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* firstName,
                                     const char* secondName, const char* text, int32_t* result, char* MsgID,
                                     char* MsgText) {
    AnaCall call(cv, kCreateRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kCreateSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    // The cast keeps the bits: -1 travels as 0xFFFFFFFF and would come back as -1 through the
    // opposite cast.
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.FixedText(kCreateFirstAt, kNameWidth, TextOf(firstName));
    w.FixedText(kCreateSecondAt, kNameWidth, TextOf(secondName));
    // A longer text is cut without an error: of 40000 characters the first 32767 are sent,
    // followed by the NUL.
    w.FixedText(kCreateTextAt, kCreateSize - kCreateTextAt, TextOf(text));
    AnswerChain answer;
    // The request is moved into the exchange, so it must not be used after this line.
    if (!call.Exchange(std::move(request), &answer))
        return;
    uint32_t value = 0;
    // An answer shorter than 328 bytes has no room for the value and is reported as malformed.
    if (!BlockReader(answer.first()).U32(kIdAt, &value))
        return call.Malformed();
    *result = static_cast<int32_t>(value);
}

// Under the pass-through rule a server code such as 10 reaches the caller unchanged, unlike in the
// activate calls.
extern "C" void DICAPDropTempTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                   char* MsgID, char* MsgText) {
    AnaCall call(cv, kDropRow, rcode, MsgID, MsgText);
    SendNames(call, schemaName, tableName);
}

extern "C" void DICAPActivateTempTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                       char* MsgID, char* MsgText) {
    ActivateCall(cv, kActivateRow, rcode, schemaName, tableName, MsgID, MsgText);
}

extern "C" void DICAPINActivateTempTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                         char* MsgID, char* MsgText) {
    ActivateCall(cv, kInactivateRow, rcode, schemaName, tableName, MsgID, MsgText);
}

extern "C" void DICAPGetTempTableComment(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                         char* comment, char* MsgID, char* MsgText) {
    AnaCall call(cv, kCommentRow, rcode, MsgID, MsgText);
    call.TraceStart("schema_name=%s,table_name=%s\n", TraceText(schemaName), TraceText(tableName));
    // Emptied before anything is sent, so a failed request, a server error or a malformed answer
    // leaves an empty string and not old or uninitialised bytes. The caller's buffer must hold
    // LUMVW_TEMP_COMMENT_SIZE bytes.
    CopyText(comment, LUMVW_TEMP_COMMENT_SIZE, {});
    AnswerChain answer;
    if (!call.Exchange(NamesRequest(call, schemaName, tableName), &answer))
        return;
    std::string text;
    const BlockReader block(answer.first());
    // An answer that ends at 324 means an empty comment, not an error. SIZE_MAX sets no width of
    // its own, so the text ends at its NUL or at the end of the block.
    if (block.length() > kCommentAt && !block.Text(kCommentAt, SIZE_MAX, &text))
        return call.Malformed();
    CopyText(comment, LUMVW_TEMP_COMMENT_SIZE, text);
}

extern "C" void DICAPGetTableRecNum(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                    int32_t* first, int32_t* second, int32_t* third, char* MsgID, char* MsgText) {
    AnaCall call(cv, kRecNumRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    // Transported, not Exchange, because Exchange also fails on a server error and the values
    // would then be lost. Here the server's result is judged further down.
    if (!call.Transported(NamesRequest(call, schemaName, tableName), &answer))
        return;
    // The three values come with any server rcode: the result-size estimate reads them so.
    const BlockReader block(answer.first());
    uint32_t values[3] = {};
    // All three must lie inside the block, which takes at least 336 bytes. They are stored
    // together or not at all, so a short answer cannot leave a mix of old and new numbers.
    const bool inside = block.U32(kRecNum1At, &values[0]) && block.U32(kRecNum1At + 4, &values[1]) &&
                        block.U32(kRecNum1At + 8, &values[2]);
    if (inside) {
        *first = static_cast<int32_t>(values[0]);
        *second = static_cast<int32_t>(values[1]);
        *third = static_cast<int32_t>(values[2]);
    }
    // ServerResult stands first so that it runs in every case and sets the rcode. A short answer
    // counts as malformed just when the server reported success; otherwise the server's own error
    // stays.
    if (call.ServerResult(block) && !inside)
        call.Malformed();
}

extern "C" void DICAPGetTableName(PUMCVT* cv, int32_t* rcode, int32_t tableNumber, char* firstName, char* secondName,
                                  char* MsgID, char* MsgText) {
    AnaCall call(cv, kTableNameRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kIdRequestSize);
    if (!request)
        return;
    request.writer().U32(kIdAt, static_cast<uint32_t>(tableNumber));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    // Both names are read before either is copied, so a malformed second name leaves both outputs
    // untouched.
    std::string names[2];
    // Reads at 324 and 364. A block that ends at or before a field's start gives an empty name,
    // not an error.
    for (size_t i = 0; i < 2; ++i)
        if (block.length() > kIdAt + kNameWidth * i && !block.Text(kIdAt + kNameWidth * i, kNameWidth, &names[i]))
            return call.Malformed();
    // An empty name leaves the caller's buffer as it was, so callers should fill the buffers with
    // a known value first.
    if (!names[0].empty())
        CopyText(firstName, kNameWidth, names[0]);
    if (!names[1].empty())
        CopyText(secondName, kNameWidth, names[1]);
}

// One call delivers one record. `ca` starts as null, carries the cursor between calls and is null
// again at the end of the list, which is reported as rcode 10; op 1 fetches and op 2 closes.
extern "C" void DICAPGetExistingTempTable(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* listValue,
                                          char* schemaName, char* tableName, char* text3, char* text4,
                                          int32_t* value1, int32_t* value2, int32_t* value3, char* MsgID,
                                          char* MsgText) {
    AnaCall call(cv, kExistingRow, rcode, MsgID, MsgText);
    // Passed as a function because most calls need no request: records already received are served
    // from the cursor. This list has no selection, so the four bytes at 324 stay zero.
    const auto build = [](AnaCall& c) { return c.NewRequest(kIdRequestSize); };
    uint32_t value = 0;
    CursorList(call, ListLayout("DICAPGetExistingTempTable"), op, ca, build,
               CursorRecord({value1, value2, value3}, {schemaName, tableName, text3, text4}), &value);
    // Closing succeeds without a record, so op 2 is excluded; otherwise the initial 0 would
    // overwrite the caller's list value. call.ok() must be asked after CursorList has run.
    ListValue(value, listValue, call.ok() && op != 2);
}

extern "C" void DICAPGetCardinalTempTable(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t op, void** ca,
                                          int32_t* listValue, char* text1, char* text2, char* text3, char* text4,
                                          int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                          char* MsgID, char* MsgText) {
    AnaCall call(cv, kCardinalRow, rcode, MsgID, MsgText);
    // The id matters when the list is opened; later calls that continue from `ca` send no new
    // request for it.
    const auto build = [aggId](AnaCall& c) {
        Request request = c.NewRequest(kIdRequestSize);
        if (request)
            request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
        return request;
    };
    uint32_t value = 0;
    // The record's third number goes to the fourth output and its fourth to the third.
    CursorList(call, ListLayout("DICAPGetCardinalTempTable"), op, ca, build,
               CursorRecord({value1, value2, value4, value3}, {text1, text2, text3, text4}), &value);
    ListValue(value, listValue, call.ok() && op != 2);
}

extern "C" void DICAPGetCardinalTempTableCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t op, void** ca,
                                              const char* condition1, const char* condition2, int32_t* listValue,
                                              int32_t* value1, int32_t* value2, char* text1, char* text2, char* MsgID,
                                              char* MsgText) {
    AnaCall call(cv, kCardinalCondRow, rcode, MsgID, MsgText);
    // Captures the condition pointers, not their texts, so both strings must stay readable while
    // the request is built.
    const auto build = [aggId, condition1, condition2](AnaCall& c) {
        Request request = c.NewRequest(kCardinalCondSize);
        if (request) {
            request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
            // Each condition has a 40-byte field with room for 39 characters and the NUL; the rest
            // of a longer one is dropped.
            request.writer().FixedText(kCondition1At, kNameWidth, TextOf(condition1));
            request.writer().FixedText(kCondition2At, kNameWidth, TextOf(condition2));
        }
        return request;
    };
    uint32_t value = 0;
    CursorList(call, ListLayout("DICAPGetCardinalTempTableCond"), op, ca, build,
               CursorRecord({value1, value2}, {text1, text2}), &value);
    ListValue(value, listValue, call.ok() && op != 2);
}
