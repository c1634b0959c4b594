// The fixed-length requests: the transaction's begin and end, and the database and table checks.
#include "dbap_call.h"

using namespace lumvw_dbap;

namespace {

// The BGNTRN block ends at 312, where the fields would start, so there is nothing to fill.
void NoFields(Request&) {}
void NoResults(const AnswerView&) {}

} // namespace

extern "C" QV_EXPORT void DBAPBGNTRN(void* cv, int32_t* rcode, char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    Call(cv, kBgnTrn, kBgnTrnSize, rcode, msgId, msgText, NoFields, NoResults);
}

// The end mode is passed on unchecked as the single word at 312; judging it is left to the server.
extern "C" QV_EXPORT void DBAPENDTRN(void* cv, int32_t* rcode, int32_t endMode, char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    Call(
        cv, kEndTrn, kCursorRequestSize, rcode, msgId, msgText,
        [&](Request& r) { r.PutU32(kFieldsAt, static_cast<uint32_t>(endMode)); }, NoResults);
}

// A missing dbState is refused before anything is sent. The state is set to 0 ahead of the name
// check, so every later failure leaves 0 there and only a complete answer replaces it.
extern "C" QV_EXPORT void DBAPCHKDB(void* cv, int32_t* rcode, int32_t dbKind, const char* dbName, int32_t* dbState,
                                    char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    if (dbState == nullptr)
        return MissingRecord(rcode, msgText, kChkDb);
    *dbState = 0;
    if (!NameFits(dbName))
        return NameTooLong(rcode, msgText, kChkDb);
    Call(
        cv, kChkDb, kChkDbSize, rcode, msgId, msgText,
        [&](Request& r) {
            r.PutU32(kChkDbKindAt, static_cast<uint32_t>(dbKind));
            r.PutName(kChkDbNameAt, dbName);
        },
        [&](const AnswerView& a) { TakeWord(a, kChkDb, dbState, rcode, msgText); });
}

// Both names are checked before the block is built, as PutName would otherwise cut them and the
// server would check another table. The answer has no result fields: the rcode alone tells the
// outcome.
extern "C" QV_EXPORT void DBAPCHKTBL(void* cv, int32_t* rcode, const char* dbName, const char* tableName, char* msgId,
                                     char* msgText) {
    Begin(rcode, msgId, msgText);
    if (!NameFits(dbName) || !NameFits(tableName))
        return NameTooLong(rcode, msgText, kChkTbl);
    Call(
        cv, kChkTbl, kChkTblSize, rcode, msgId, msgText,
        [&](Request& r) {
            r.PutName(kChkTblDbAt, dbName);
            r.PutName(kChkTblTableAt, tableName);
        },
        NoResults);
}
