// CQDEICommand's server work tables: create, drop, activate and inactivate one table, the three
// lists of tables, and a table's counts, its comment and the schema of the partial area.
#include <algorithm>
#include <iterator>

#include "access_frame.h"
#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/command.h"

namespace lumi {
namespace {

using TextList = CQDEICommand::TextList;
using IdList = CQDEICommand::IdList;

// The record states GetTableRecNum keeps; any other value leaves the caller's word.
constexpr int32_t kFirstStates[] = {0, 1};
// Checked against the second word of the answer. An answer of 1, 3, 7 stores state 1 and the count
// 7 but leaves the caller's second state as it was.
constexpr int32_t kSecondStates[] = {0, 1, 2};
// The third number of a cardinal record and the kind of a cond record that are delivered.
constexpr int32_t kCardinalThirdNumbers[] = {0, 1, 2};
// Compared with the first number of a cond record; a record of kind 3 is dropped with its number
// and both texts.
constexpr int32_t kCondKinds[] = {1, 2};

// Tells whether value is among the listed ones. The array is taken by reference so that its length
// is deduced, and a list above can grow without a change here; a plain pointer would not compile.
template <size_t N> bool OneOf(const int32_t (&values)[N], int32_t value) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// The received fields of one list record: texts into the client's 40-byte outputs.
struct ListRecord {
    // Kept as a member because the client calls need an address to write it to.
    int32_t listValue = 0; // comes with every record; not kept
    char texts[4][kNameField] = {};
    int32_t numbers[4] = {};
};

void Add(TextList* list, const char* text) {
    list->Add(LUMCString(text));
}
// A received -1 is added as 4294967295.
void Add(IdList* list, int32_t number) {
    list->Add(static_cast<uint32_t>(number)); // the server's u32, never sign-extended
}

// Empties engine and MFC lists alike.
template <class... Lists> void RemoveAll(Lists*... lists) {
    (lists->RemoveAll(), ...);
}

// Shared path of the requests addressed by a schema and a table name. A name that does not fit its
// field gives 0 before anything is sent, and no message is registered, so the caller has only the
// return value to go by. Otherwise send runs through Requests, whose result is returned. No block
// handle is involved, so these requests also work before BeginAggInfo.
template <class Send> int NamesRequest(CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                       const LUMCString& tableName, Send&& send) {
    if (!AllFit(kNameField, schemaName, tableName))
        return 0;
    return Requests(messages, send);
}

} // namespace
} // namespace lumi

using namespace lumi;

// Creates a work table under the open command block, whose handle goes with the request. The two
// names share one size limit and the third text has its own, much larger one; when one of them
// does not fit, nothing is sent and 0 is returned.
int CQDEICommand::CreateTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& firstName,
                                  const LUMCString& secondName, const LUMCString& thirdName, int32_t* number) {
    if (!AllFit(kNameField, firstName, secondName) || !AllFit(kTempTableTextField, thirdName))
        return 0;
    // The number arrives here first and reaches the caller in the last step below, which runs on
    // success, so a failed request leaves *number as it was.
    int32_t received = 0;
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPCreateTempTable(Client(cv), &a.rcode, Handle(), firstName, secondName, thirdName, &received, a.msgId,
                                 a.msgText);
        },
        [&] { *number = received; });
}

// The table is found by its two names alone; unlike CreateTempTable, no handle is sent, so the
// command block does not have to be the one that created it.
int CQDEICommand::DropTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                const LUMCString& tableName) {
    return NamesRequest(messages, schemaName, tableName, [&](Answer& a) {
        DICAPDropTempTable(Client(cv), &a.rcode, schemaName, tableName, a.msgId, a.msgText);
    });
}

// Takes the same path as DropTempTable, with the same refusal of long names; only the client call
// differs.
int CQDEICommand::ActivateTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                    const LUMCString& tableName) {
    return NamesRequest(messages, schemaName, tableName, [&](Answer& a) {
        DICAPActivateTempTable(Client(cv), &a.rcode, schemaName, tableName, a.msgId, a.msgText);
    });
}

int CQDEICommand::InactivateTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                      const LUMCString& tableName) {
    return NamesRequest(messages, schemaName, tableName, [&](Answer& a) {
        DICAPINActivateTempTable(Client(cv), &a.rcode, schemaName, tableName, a.msgId, a.msgText);
    });
}

// Reads the server's list of work tables record by record. ReadList is given three steps: empty
// the lists, fetch one record, deliver it. The seven lists grow together, so index i describes the
// same table in each. If a later record fails, those already delivered are removed again and 0 is
// returned; an empty list on the server is a success with empty lists.
int CQDEICommand::GetExistingTempTable(void* cv, CQDEDRegisterMessage* messages, TextList* texts1, TextList* texts2,
                                       TextList* texts3, TextList* texts4, IdList* numbers1, IdList* numbers2,
                                       IdList* numbers3) {
    // One buffer serves the whole read: each fetch overwrites it, so the deliver step has to copy
    // the values out before the next fetch.
    ListRecord r;
    return ReadList(
        messages, [&] { RemoveAll(texts1, texts2, texts3, texts4, numbers1, numbers2, numbers3); },
        [&](Answer& a, int32_t mode, void** context) {
            // This list has three numbers to a record, so r.numbers[3] stays unused. No handle is
            // passed, in contrast to the two cardinal lists.
            DICAPGetExistingTempTable(Client(cv), &a.rcode, mode, context, &r.listValue, r.texts[0], r.texts[1],
                                      r.texts[2], r.texts[3], &r.numbers[0], &r.numbers[1], &r.numbers[2], a.msgId,
                                      a.msgText);
        },
        [&] {
            Add(texts1, r.texts[0]);
            Add(texts2, r.texts[1]);
            Add(texts3, r.texts[2]);
            Add(texts4, r.texts[3]);
            Add(numbers1, r.numbers[0]);
            Add(numbers2, r.numbers[1]);
            Add(numbers3, r.numbers[2]);
        });
}

// Works like GetExistingTempTable but sends the block's handle, has a fourth number and filters
// the records. Thirds of 0, 5 and 2 deliver two records, and the result is still 1.
int CQDEICommand::GetCardinalTempTable(void* cv, CQDEDRegisterMessage* messages, TextList* texts1, TextList* texts2,
                                       TextList* texts3, TextList* texts4, IdList* numbers1, IdList* numbers2,
                                       IdList* numbers3, IdList* numbers4) {
    ListRecord r;
    return ReadList(
        messages, [&] { RemoveAll(texts1, texts2, texts3, texts4, numbers1, numbers2, numbers3, numbers4); },
        [&](Answer& a, int32_t mode, void** context) {
            // The order here is the client's, not that of the wire, where the fourth number comes
            // before the third. The filter below relies on numbers[2] being the third.
            DICAPGetCardinalTempTable(Client(cv), &a.rcode, Handle(), mode, context, &r.listValue, r.texts[0],
                                      r.texts[1], r.texts[2], r.texts[3], &r.numbers[0], &r.numbers[1], &r.numbers[2],
                                      &r.numbers[3], a.msgId, a.msgText);
        },
        [&] {
            // A record without a third number the lists can hold is skipped whole: the lists stay
            // parallel.
            if (!OneOf(kCardinalThirdNumbers, r.numbers[2]))
                return;
            Add(texts1, r.texts[0]);
            Add(texts2, r.texts[1]);
            Add(texts3, r.texts[2]);
            Add(texts4, r.texts[3]);
            Add(numbers1, r.numbers[0]);
            Add(numbers2, r.numbers[1]);
            Add(numbers3, r.numbers[2]);
            Add(numbers4, r.numbers[3]);
        });
}

// Reads the cond records for a pair of names under the open block. Kind, number and two texts of a
// record go into four parallel lists.
int CQDEICommand::GetCardinalTempTableCond(void* cv, CQDEDRegisterMessage* messages, const LUMCString& firstName,
                                           const LUMCString& secondName, IdList* kinds, IdList* numbers,
                                           TextList* texts1, TextList* texts2) {
    // A refusal returns before ReadList has emptied anything, so the lists keep what the caller
    // had in them.
    if (!AllFit(kNameField, firstName, secondName))
        return 0;
    ListRecord r;
    return ReadList(
        messages, [&] { RemoveAll(kinds, numbers, texts1, texts2); },
        [&](Answer& a, int32_t mode, void** context) {
            DICAPGetCardinalTempTableCond(Client(cv), &a.rcode, Handle(), mode, context, firstName, secondName,
                                          &r.listValue, &r.numbers[0], &r.numbers[1], r.texts[0], r.texts[1],
                                          a.msgId, a.msgText);
        },
        [&] {
            // Tested before the first Add, so a skipped record leaves no trace in one list alone.
            // Kinds 1, 3, 2 with numbers 100, 300, 200 give kinds 1, 2 and numbers 100, 200.
            if (!OneOf(kCondKinds, r.numbers[0]))
                return;
            Add(kinds, r.numbers[0]);
            Add(numbers, r.numbers[1]);
            Add(texts1, r.texts[0]);
            Add(texts2, r.texts[1]);
        });
}

// Fetches two states and a record count for one table. The states are stored only when they are
// known values, and the method still returns 1 when one is not; a caller who needs to tell this
// must preset the word.
int CQDEICommand::GetTableRecNum(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                 const LUMCString& tableName, int32_t* state1, int32_t* state2,
                                 int32_t* recordCount) {
    // The answer is collected here because a failed answer can carry numbers too; they must not
    // reach the caller.
    int32_t received[3] = {};
    const int result = NamesRequest(messages, schemaName, tableName, [&](Answer& a) {
        DICAPGetTableRecNum(Client(cv), &a.rcode, schemaName, tableName, &received[0], &received[1], &received[2],
                            a.msgId, a.msgText);
    });
    if (result == 0)
        return 0;
    // The states are judged separately: a first state of 2 is left out while the second state and
    // the count of the same answer are stored.
    if (OneOf(kFirstStates, received[0]))
        *state1 = received[0];
    if (OneOf(kSecondStates, received[1]))
        *state2 = received[1];
    *recordCount = received[2];
    return 1;
}

// Fetches the comment of one table. On a refusal or failure the caller's string keeps its old
// text, unlike GetPartialSchemaName, which empties it first.
int CQDEICommand::GetTempTableComment(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                      const LUMCString& tableName, LUMCString* comment) {
    // Zero-filled, so it reads as an empty string until the client writes to it.
    char received[LUMVW_TEMP_COMMENT_SIZE] = {};
    const int result = NamesRequest(messages, schemaName, tableName, [&](Answer& a) {
        DICAPGetTempTableComment(Client(cv), &a.rcode, schemaName, tableName, received, a.msgId, a.msgText);
    });
    if (result == 1)
        *comment = received;
    return result;
}

// Takes no names and sends no handle. The output is emptied before the request, so after a failure
// the caller finds an empty name and not the one from an earlier call.
int CQDEICommand::GetPartialSchemaName(void* cv, CQDEDRegisterMessage* messages, LUMCString* schemaName) {
    *schemaName = "";
    char received[LUMVW_SCHEMA_NAME_SIZE] = {};
    return OneRequest(
        messages,
        [&](Answer& a) { DICAPGetPartialSchemaName(Client(cv), &a.rcode, received, a.msgId, a.msgText); },
        [&] { *schemaName = received; });
}

// ---- The MFC forms -------------------------------------------------------------------------------

int CQDEICommand::CreateTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& firstName,
                                  const CString& secondName, const CString& thirdName, int32_t* number) {
    // The converted arguments select the engine overload. Passing the CString values on unchanged
    // would select this method again and recurse without end.
    return CreateTempTable(cv, messages, MfcToLumc(firstName), MfcToLumc(secondName), MfcToLumc(thirdName), number);
}

int CQDEICommand::DropTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                                const CString& tableName) {
    return DropTempTable(cv, messages, MfcToLumc(schemaName), MfcToLumc(tableName));
}

int CQDEICommand::ActivateTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                                    const CString& tableName) {
    return ActivateTempTable(cv, messages, MfcToLumc(schemaName), MfcToLumc(tableName));
}

int CQDEICommand::InactivateTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                                      const CString& tableName) {
    return InactivateTempTable(cv, messages, MfcToLumc(schemaName), MfcToLumc(tableName));
}

// Runs the engine form into local lists and copies them over afterwards, so the MFC arrays are not
// touched while records are still coming in.
int CQDEICommand::GetExistingTempTable(void* cv, CQDEDRegisterMessage* messages, CStringArray* texts1,
                                       CStringArray* texts2, CStringArray* texts3, CStringArray* texts4,
                                       CDWordArray* numbers1, CDWordArray* numbers2, CDWordArray* numbers3) {
    // Emptied before the call because the copies below depend on success: after a failure the
    // arrays are empty, not filled with earlier contents.
    RemoveAll(texts1, texts2, texts3, texts4, numbers1, numbers2, numbers3);
    TextList t[4];
    IdList n[3];
    const int result = GetExistingTempTable(cv, messages, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2]);
    // Same order as t and n, so that one index pairs a local list with its target. Reordering one
    // side alone would swap columns without an error.
    CStringArray* texts[] = {texts1, texts2, texts3, texts4};
    CDWordArray* numbers[] = {numbers1, numbers2, numbers3};
    // Four texts but three numbers, hence two loops; a shared one would run past the end of n.
    for (size_t i = 0; i < 4; ++i)
        CopyOnSuccess(result, t[i], texts[i]);
    for (size_t i = 0; i < 3; ++i)
        CopyOnSuccess(result, n[i], numbers[i]);
    return result;
}

int CQDEICommand::GetCardinalTempTable(void* cv, CQDEDRegisterMessage* messages, CStringArray* texts1,
                                       CStringArray* texts2, CStringArray* texts3, CStringArray* texts4,
                                       CDWordArray* numbers1, CDWordArray* numbers2, CDWordArray* numbers3,
                                       CDWordArray* numbers4) {
    RemoveAll(texts1, texts2, texts3, texts4, numbers1, numbers2, numbers3, numbers4);
    TextList t[4];
    IdList n[4];
    const int result = GetCardinalTempTable(cv, messages, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2], &n[3]);
    CStringArray* texts[] = {texts1, texts2, texts3, texts4};
    CDWordArray* numbers[] = {numbers1, numbers2, numbers3, numbers4};
    // With four texts and four numbers one loop covers both kinds.
    for (size_t i = 0; i < 4; ++i) {
        CopyOnSuccess(result, t[i], texts[i]);
        CopyOnSuccess(result, n[i], numbers[i]);
    }
    return result;
}

int CQDEICommand::GetCardinalTempTableCond(void* cv, CQDEDRegisterMessage* messages, const CString& firstName,
                                           const CString& secondName, CDWordArray* kinds, CDWordArray* numbers,
                                           CStringArray* texts1, CStringArray* texts2) {
    // Done before the names are checked by the engine form, so here a name that is too long also
    // leaves empty arrays.
    RemoveAll(kinds, numbers, texts1, texts2);
    IdList k, n;
    TextList t1, t2;
    const int result =
        GetCardinalTempTableCond(cv, messages, MfcToLumc(firstName), MfcToLumc(secondName), &k, &n, &t1, &t2);
    CopyOnSuccess(result, k, kinds);
    CopyOnSuccess(result, n, numbers);
    CopyOnSuccess(result, t1, texts1);
    CopyOnSuccess(result, t2, texts2);
    return result;
}

int CQDEICommand::GetTableRecNum(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                                 const CString& tableName, int32_t* state1, int32_t* state2, int32_t* recordCount) {
    // The output pointers go straight through, so the rule that unknown states leave the caller's
    // word holds for this form as well.
    return GetTableRecNum(cv, messages, MfcToLumc(schemaName), MfcToLumc(tableName), state1, state2, recordCount);
}

int CQDEICommand::GetTempTableComment(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                                      const CString& tableName, CString* comment) {
    // The engine form writes to a temporary string, which is converted into comment only on
    // success.
    return MfcOnSuccess<LUMCString>(comment, [&](LUMCString* engine) {
        return GetTempTableComment(cv, messages, MfcToLumc(schemaName), MfcToLumc(tableName), engine);
    });
}

int CQDEICommand::GetPartialSchemaName(void* cv, CQDEDRegisterMessage* messages, CString* schemaName) {
    // The emptying done by the engine form affects the temporary alone. After a failure the
    // caller's CString therefore keeps its old text, where an LUMCString would be empty.
    return MfcOnSuccess<LUMCString>(schemaName,
                                    [&](LUMCString* engine) { return GetPartialSchemaName(cv, messages, engine); });
}
