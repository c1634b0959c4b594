// The data-mart functions (creation in its five forms, the completion poll, the five lists) and the
// PowerCube: operations 4080 and 4081 of the mart service.
#include <cstring>

#include "clients/lumvw_mart.h"
#include "mart_call.h"
#include "mart_format.h"
#include "mart_list.h"

namespace lumvw_mart {
namespace {

// What every data-mart creation sends: the fields at 40 to 60 and the first seven texts.
struct MartTarget {
    // The initialisers below fill this struct by position, so the fields keep the order of the
    // exported parameters. selectText is left out because the creations send it at different
    // places. The pointers are borrowed from the caller's arguments.
    int32_t databaseKind;
    const char* databaseName;
    const char* name2;
    const char* name3;
    int32_t value1;
    const char* schemaName;
    const char* martName;
    const char* sourceSchema;
    // Sent as four words: switches[0] at 48, switches[1] at 52, switches[2] at 56 and switches[3]
    // at 60.
    int32_t switches[4];
    const char* name7;
};

// Builds the part the creations share and returns the request still open: the caller adds its own
// words from 64 up and its remaining texts. fixedEnd is the offset just past the last fixed word,
// so it grows by 4 with each word a caller adds. With none added it is 60 + 4 = 64.
Request CreationRequest(uint16_t sub, size_t fixedEnd, const MartTarget& t) {
    Request r(kOpDatamart, sub, fixedEnd);
    r.Word(40, static_cast<uint32_t>(t.databaseKind)).Word(44, static_cast<uint32_t>(t.value1));
    for (size_t i = 0; i < 4; ++i)
        r.Word(48 + 4 * i, static_cast<uint32_t>(t.switches[i]));
    // Short takes no offset, unlike Word, so a text's place comes from the order of the calls. A
    // caller's own texts can only follow name7.
    r.Short(t.databaseName).Short(t.name2).Short(t.name3).Short(t.schemaName).Short(t.martName).Short(t.sourceSchema);
    r.Short(t.name7);
    return r;
}

// Give this the same pointer as the later HeadTable call, so that the flag word and the table
// agree. A null pointer gives 0, and HeadTable is still called with it.
uint32_t HeadFlag(const MartHeadInfo* headInfo) {
    return headInfo != nullptr ? kHeadFlagPresent : 0;
}

// Results 1 and 2 are 0 unless an answer of status 0 gives them.
void CreateDatamart(Call& call, const Request& request, uint32_t* result1, uint32_t* result2) {
    *result1 = 0;
    *result2 = 0;
    // The chain outlives the AnswerBlock made from its first block. When Exchange returns false
    // the answer is not looked at, and both results keep the 0 set above.
    AnswerChain answer(call.cv());
    if (call.Exchange(request, &answer))
        call.TakeMartAnswer(AnswerBlock(answer.first()), kMartMessageAt, result1, result2);
}

// Copies size() + 1 bytes so the terminator goes along: a name of 5 characters writes 6 bytes. No
// buffer size comes in, so the caller must provide room for the longest name.
void CopyName(char* out, const std::string& name) {
    std::memcpy(out, name.c_str(), name.size() + 1);
}

// Shared by the three lists that return a name and nothing else: schemas, mart schemas and tables.
// The other two also return values and pass their own ListKind.
constexpr ListKind kMartNames{EntryForm::kName, kMartNameMax, false};

// Fetches at most one entry per call, handing the caller's context through. name is written only
// when NextListEntry returns true; otherwise this function leaves the buffer as it was.
void NameList(Call& call, void** context, const Request& request, char* name) {
    ListEntry entry;
    if (NextListEntry(call, context, kMartNames, request, &entry))
        CopyName(name, entry.name);
}

} // namespace
} // namespace lumvw_mart

using namespace lumvw_mart;

// creationId and busy are in-out: their current values go out in the request, so the caller must
// set them before the call. They are not cleared first, as CreateDatamart does with its results,
// because that would wipe the input.
extern "C" void DICAPIsDatamartCreated(PUMCVT* cv, int32_t* rcode, uint32_t* creationId, uint32_t* busy, char* MsgID,
                                       char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubIsDatamartCreated);
    Request request(kOpDatamart, kSubIsDatamartCreated, 48);
    request.Word(40, *creationId).Word(44, *busy);
    AnswerChain answer(cv);
    if (call.Exchange(request, &answer))
        call.TakeMartAnswer(AnswerBlock(answer.first()), kMartMessageAt, creationId, busy);
}

// The plainest creation: the shared words and texts, with the SELECT text as an eighth short text.
// It adds no word of its own, so its fixed part ends at 64.
extern "C" void DICAPCreateDatamart(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                    int32_t databaseKind, const char* databaseName, const char* name2,
                                    const char* name3, int32_t value1, const char* schemaName, const char* martName,
                                    const char* sourceSchema, const char* selectText, int32_t switch1, int32_t switch2,
                                    int32_t switch3, int32_t switch4, const char* name7, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubCreateDatamart);
    // The braces follow the field order: selectText is skipped and name7 comes after the nested
    // switches. Two neighbouring texts swapped here would still compile.
    const MartTarget target{databaseKind, databaseName, name2,
                            name3,        value1,       schemaName,
                            martName,     sourceSchema, {switch1, switch2, switch3, switch4},
                            name7};
    Request request = CreationRequest(kSubCreateDatamart, 64, target);
    request.Short(selectText);
    CreateDatamart(call, request, result1, result2);
}

extern "C" void DICAPCreateDatamart_V21L20(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                           int32_t databaseKind, const char* databaseName, const char* name2,
                                           const char* name3, int32_t value1, const char* schemaName,
                                           const char* martName, const char* sourceSchema, const char* selectText,
                                           int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                           const char* name7, int32_t creationMode, int32_t keyId,
                                           const char* resultSchema, const char* resultTable,
                                           const MartHeadInfo* headInfo, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubV21L20);
    DumpRecord(kMartSource, __LINE__, "[DICAPCreateDatamart_V21L20] start.\n");
    const MartTarget target{databaseKind, databaseName, name2,
                            name3,        value1,       schemaName,
                            martName,     sourceSchema, {switch1, switch2, switch3, switch4},
                            name7};
    // Three words more than the plain creation: 64 + 3 * 4 = 76.
    Request request = CreationRequest(kSubV21L20, 76, target);
    // The order in the request is the reverse of the parameter order: keyId goes to 64 and
    // creationMode to 68. Both are int32_t, so the compiler would not notice a swap.
    request.Word(64, static_cast<uint32_t>(keyId)).Word(68, static_cast<uint32_t>(creationMode));
    request.Word(72, HeadFlag(headInfo));
    // The result schema and table come before the SELECT text, and the head table closes the
    // request.
    request.Short(resultSchema).Short(resultTable).Short(selectText).HeadTable(headInfo);
    CreateDatamart(call, request, result1, result2);
}

// The fixed part is laid out as in V21L20 and ends at 76. The difference lies in the texts, where
// the user id and password go between the result table and the SELECT text.
extern "C" void DICAPCreateDatamart_V30L20(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                           int32_t databaseKind, const char* databaseName, const char* name2,
                                           const char* name3, int32_t value1, const char* schemaName,
                                           const char* martName, const char* sourceSchema, const char* selectText,
                                           int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                           const char* name7, int32_t creationMode, int32_t keyId,
                                           const char* resultSchema, const char* resultTable,
                                           const MartHeadInfo* headInfo, const char* userId, const char* password,
                                           char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubV30L20);
    DumpRecord(kMartSource, __LINE__, "[DICAPCreateDatamart_V30L20] start.\n");
    const MartTarget target{databaseKind, databaseName, name2,
                            name3,        value1,       schemaName,
                            martName,     sourceSchema, {switch1, switch2, switch3, switch4},
                            name7};
    Request request = CreationRequest(kSubV30L20, 76, target);
    request.Word(64, static_cast<uint32_t>(keyId)).Word(68, static_cast<uint32_t>(creationMode));
    request.Word(72, HeadFlag(headInfo));
    request.Short(resultSchema).Short(resultTable);
    DumpRecord(kMartSource, __LINE__, "[DICAPCreateDatamart_V30L20] userid=%s\n", userId);
    // The literal stands in for the password, so the record shows that the argument was handled
    // without writing its value. Keep the real argument out of the trace.
    DumpRecord(kMartSource, __LINE__, "[DICAPCreateDatamart_V30L20] password=%s\n", "xxxx");
    request.Short(userId).Short(password).Short(selectText).HeadTable(headInfo);
    CreateDatamart(call, request, result1, result2);
}

namespace {

// The newer creations: the SELECT text as a long string, switch 5 at 72 and (sub-code 10) switch 6.
void CreateDatamartLong(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2, uint16_t sub,
                        const char* function, const MartTarget& target, const char* selectText, int32_t creationMode,
                        const int32_t* switch5, const int32_t* switch6, int32_t keyId, const char* resultSchema,
                        const char* resultTable, const MartHeadInfo* headInfo, const char* userId, const char* password,
                        char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, sub);
    // The function name becomes part of the format string, so it must not contain a percent sign.
    DumpRecord(kMartSource, __LINE__, (std::string("[") + function + "] start.\n").c_str());
    // The pointer decides whether the layout has a sixth switch, not the value behind it: a
    // switch6 of 0 is still sent, as a 0 at 76.
    const bool sixth = switch6 != nullptr;
    // Without switch 6 the last word is the head flag at 76, so the fixed part ends at 80. With it
    // the flag moves to 80 and the end to 84.
    Request request = CreationRequest(sub, sixth ? 84 : 80, target);
    request.Word(64, static_cast<uint32_t>(keyId)).Word(68, static_cast<uint32_t>(creationMode));
    // Both layouts carry this word, so switch5 must point to a value; only switch6 may be null.
    request.Word(72, static_cast<uint32_t>(*switch5));
    if (sixth)
        request.Word(76, static_cast<uint32_t>(*switch6));
    // The head flag stays the last word in both layouts. A fixed 76 would collide with switch 6 in
    // the longer one.
    request.Word(sixth ? 80 : 76, HeadFlag(headInfo));
    // The text order is that of V30L20, but the SELECT text goes in through Long instead of Short.
    request.Short(resultSchema).Short(resultTable).Short(userId).Short(password).Long(selectText).HeadTable(headInfo);
    CreateDatamart(call, request, result1, result2);
    // The name is joined in first and %d is left for DumpRecord to fill. The record is written
    // after a failed exchange too, with the code the call holds by then.
    DumpRecord(kMartSource, __LINE__, (std::string("[") + function + "] end. rcode=%d\n").c_str(), call.rcode());
}

} // namespace

// Passes a null switch6, which selects the layout ending at 80 with the head flag at 76.
extern "C" void DICAPCreateDatamart_V40L10(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                           int32_t databaseKind, const char* databaseName, const char* name2,
                                           const char* name3, int32_t value1, const char* schemaName,
                                           const char* martName, const char* sourceSchema, const char* selectText,
                                           int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                           const char* name7, int32_t creationMode, int32_t switch5, int32_t keyId,
                                           const char* resultSchema, const char* resultTable,
                                           const MartHeadInfo* headInfo, const char* userId, const char* password,
                                           char* MsgID, char* MsgText) {
    const MartTarget target{databaseKind, databaseName, name2,
                            name3,        value1,       schemaName,
                            martName,     sourceSchema, {switch1, switch2, switch3, switch4},
                            name7};
    CreateDatamartLong(cv, rcode, result1, result2, kSubV40L10, "DICAPCreateDatamart_V40L10", target, selectText,
                       creationMode, &switch5, nullptr, keyId, resultSchema, resultTable, headInfo, userId, password,
                       MsgID, MsgText);
}

// Passes the address of switch6 whatever its value, which selects the layout ending at 84.
extern "C" void DICAPCreateDatamart_V60L10(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                           int32_t databaseKind, const char* databaseName, const char* name2,
                                           const char* name3, int32_t value1, const char* schemaName,
                                           const char* martName, const char* sourceSchema, const char* selectText,
                                           int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                           const char* name7, int32_t creationMode, int32_t switch5, int32_t switch6,
                                           int32_t keyId, const char* resultSchema, const char* resultTable,
                                           const MartHeadInfo* headInfo, const char* userId, const char* password,
                                           char* MsgID, char* MsgText) {
    const MartTarget target{databaseKind, databaseName, name2,
                            name3,        value1,       schemaName,
                            martName,     sourceSchema, {switch1, switch2, switch3, switch4},
                            name7};
    CreateDatamartLong(cv, rcode, result1, result2, kSubV60L10, "DICAPCreateDatamart_V60L10", target, selectText,
                       creationMode, &switch5, &switch6, keyId, resultSchema, resultTable, headInfo, userId, password,
                       MsgID, MsgText);
}

// Returns at most one database per call. Its entries carry a number besides the name, so it does
// not go through NameList and copies both outputs itself, together or not at all.
extern "C" void DICAPInfDatabaseEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context, char* name,
                                   uint32_t* value, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubDatabases);
    // One word at 40, so the fixed part ends at 44. The other lists keep this size, as their extra
    // filters are texts.
    Request request(kOpDatamart, kSubDatabases, 44);
    request.Word(40, static_cast<uint32_t>(databaseKind));
    ListEntry entry;
    if (NextListEntry(call, context, {EntryForm::kValueName, kMartNameMax, false}, request, &entry)) {
        CopyName(name, entry.name);
        *value = entry.value1;
    }
}

// Works like the database list, but narrows the request by database name and reads two numbers per
// entry. name, value1 and value2 are set only when an entry was delivered.
extern "C" void DICAPInfDBSpaceEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                                  const char* databaseName, char* name, uint32_t* value1, uint32_t* value2, char* MsgID,
                                  char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubDbSpaces);
    Request request(kOpDatamart, kSubDbSpaces, 44);
    request.Word(40, static_cast<uint32_t>(databaseKind)).Short(databaseName);
    ListEntry entry;
    if (NextListEntry(call, context, {EntryForm::kTwoValuesName, kMartNameMax, false}, request, &entry)) {
        CopyName(name, entry.name);
        *value1 = entry.value1;
        *value2 = entry.value2;
    }
}

// Differs from DICAPInfMartSchema only in the sub-code. The two requests are built separately, so
// a change to one has to be repeated in the other if they are to stay alike.
extern "C" void DICAPInfSchemaEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                                 const char* databaseName, char* name, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubSchemas);
    Request request(kOpDatamart, kSubSchemas, 44);
    request.Word(40, static_cast<uint32_t>(databaseKind)).Short(databaseName);
    NameList(call, context, request, name);
}

extern "C" void DICAPInfMartSchema(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                                   const char* databaseName, char* name, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubMartSchemas);
    Request request(kOpDatamart, kSubMartSchemas, 44);
    request.Word(40, static_cast<uint32_t>(databaseKind)).Short(databaseName);
    NameList(call, context, request, name);
}

// The schema name follows the database name. Both are short texts without an offset, so only their
// order tells them apart.
extern "C" void DICAPInfTableEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                                const char* databaseName, const char* schemaName, char* name, char* MsgID,
                                char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpDatamart, kSubTables);
    Request request(kOpDatamart, kSubTables, 44);
    request.Word(40, static_cast<uint32_t>(databaseKind)).Short(databaseName).Short(schemaName);
    NameList(call, context, request, name);
}

// Shares no fields with the creations and builds its request alone. It passes TakeMartAnswer no
// result pointers, so rcode and the two message buffers are all the caller gets back.
extern "C" void DICAPCreatePowerCube(PUMCVT* cv, int32_t* rcode, const char* cubeName, const char* outputDirectory,
                                     const char* workDirectory, const char* resultSchema, const char* resultTable,
                                     int32_t timeKind, int32_t timeColumn, const char* timeFormat,
                                     const char* drillThrough, int32_t value, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpPowerCube, kSubOnly);
    DumpRecord(kMartSource, __LINE__, "[DICAPCreatePowerCube] start.\n");
    DumpRecord(kMartSource, __LINE__,
               "[DICAPCreatePowerCube] para. cubename=(%s) output_dir=(%s) tmp_dir=(%s) result_Schema=(%s) "
               "result_Table=(%s)\n",
               cubeName, outputDirectory, workDirectory, resultSchema, resultTable);
    DumpRecord(kMartSource, __LINE__,
               "[DICAPCreatePowerCube] para2. time_format=(%s) time_col=(%d) drillthrough=(%s)\n", timeFormat,
               timeColumn, drillThrough);
    // Three words at 40, 44 and 48 end the fixed part at 52.
    Request request(kOpPowerCube, kSubOnly, 52);
    request.Word(40, static_cast<uint32_t>(timeKind))
        .Word(44, static_cast<uint32_t>(timeColumn))
        .Word(48, static_cast<uint32_t>(value));
    // Seven texts in parameter order; the numbers declared between and after them have already
    // gone into the words.
    request.Short(cubeName).Short(outputDirectory).Short(workDirectory).Short(resultSchema).Short(resultTable);
    request.Short(timeFormat).Short(drillThrough);
    AnswerChain answer(cv);
    if (call.Exchange(request, &answer))
        call.TakeMartAnswer(AnswerBlock(answer.first()), kMartMessageAt);
    // Stands outside the check of Exchange, so a failed call gets its end record as well.
    DumpRecord(kMartSource, __LINE__, "[DICAPCreatePowerCube] end. rcode=%d\n", call.rcode());
}
