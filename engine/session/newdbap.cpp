// CQDEDNewDBAP: each method one call of the database-I/O client on the session's client handle, its
// rcode turned into the method's result.
#include "session/newdbap.h"

#include "session/apitrace.h"
#include "session/session.h"

namespace {

constexpr unsigned kTraceReadRecord = 20010;
constexpr unsigned kTraceCloseCursor = 20014;
constexpr int32_t kRcNotFound = 4;
constexpr int32_t kRcEnd = 10;

// The rcode and message of one client call.
struct Outcome {
    // Everything starts zeroed, so a call that writes no message leaves two empty strings, which
    // can be traced and registered as they are.
    int32_t rcode = 0;
    char msgId[DBAP_MSGID_SIZE] = {};
    char msgText[DBAP_MSGTEXT_SIZE] = {};
};

// 1 on rcode 0; otherwise the message registered and 0.
int OneOnSuccess(CZovEdizSession* session, const Outcome& o) {
    if (o.rcode == 0)
        return 1;
    session->RegisterMessage(o.msgId, o.msgText);
    return 0;
}

// The checks: 0 on rcode 0, 4 on rcode 4 (nothing registered), else the message registered and 1.
int ZeroOnSuccess(CZovEdizSession* session, const Outcome& o) {
    if (o.rcode == 0)
        return 0;
    if (o.rcode == kRcNotFound)
        return 4;
    session->RegisterMessage(o.msgId, o.msgText);
    return 1;
}

// Both the kind and the character set must match. A null parameter, or one that meets only one
// condition, selects the plain request.
bool Extended(const DBAP_EXPRM* parameter) {
    return parameter != nullptr && parameter->kind == DBAP_EXPRM_KIND_RAW_DATA &&
           parameter->charset == DBAP_EXPRM_CHARSET_UTF8;
}

} // namespace

int CQDEDNewDBAP::NewDBIOR_BGNTRN(CZovEdizSession* session) {
    Outcome o;
    DBAPBGNTRN(session->GetCVT(), &o.rcode, o.msgId, o.msgText);
    return OneOnSuccess(session, o);
}

int CQDEDNewDBAP::NewDBIOR_CHKDB(CZovEdizSession* session, int32_t dbKind, const LUMCString& dbName, int32_t* dbState) {
    Outcome o;
    DBAPCHKDB(session->GetCVT(), &o.rcode, dbKind, dbName, dbState, o.msgId, o.msgText);
    return ZeroOnSuccess(session, o);
}

int CQDEDNewDBAP::NewDBIOR_CHKTBL(CZovEdizSession* session, const LUMCString& dbName, const LUMCString& tableName) {
    Outcome o;
    DBAPCHKTBL(session->GetCVT(), &o.rcode, dbName, tableName, o.msgId, o.msgText);
    return ZeroOnSuccess(session, o);
}

int CQDEDNewDBAP::NewDBIOR_CNTSEL(CZovEdizSession* session, const LUMCString& dbName, DBAP_COMMAND* command,
                                  int32_t* columnCount) {
    Outcome o;
    DBAPCNTSEL(session->GetCVT(), &o.rcode, dbName, command, columnCount, o.msgId, o.msgText);
    return OneOnSuccess(session, o);
}

int CQDEDNewDBAP::NewDBIOR_INFSEL(CZovEdizSession* session, const LUMCString& dbName, DBAP_COMMAND* command,
                                  yssrv_values* values, DBAP_EXPRM* parameter) {
    Outcome o;
    // The same predicate decides in NewDBIOR_OPNITB, so describing and opening with one parameter
    // use the same request family. The plain call drops the parameter altogether.
    if (Extended(parameter))
        DBAPINFSELEX(session->GetCVT(), &o.rcode, dbName, command, values, parameter, o.msgId, o.msgText);
    else
        DBAPINFSEL(session->GetCVT(), &o.rcode, dbName, command, values, o.msgId, o.msgText);
    return OneOnSuccess(session, o);
}

int CQDEDNewDBAP::NewDBIOR_OPNITB(CZovEdizSession* session, YSSRV_CURSOR* cursor, const LUMCString& dbName,
                                  DBAP_COMMAND* command, yssrv_values* values, yssrv_dataarea* data, int32_t openOption,
                                  int32_t* recordCount, DBAP_EXPRM* parameter) {
    Outcome o;
    // The client takes openOption before values and data, unlike this method's own parameter
    // order.
    if (Extended(parameter))
        DBAPOPNITBEX(session->GetCVT(), &o.rcode, cursor, dbName, command, openOption, values, data, parameter,
                     recordCount, o.msgId, o.msgText);
    else
        DBAPOPNITB(session->GetCVT(), &o.rcode, cursor, dbName, command, openOption, values, data, recordCount, o.msgId,
                   o.msgText);
    return OneOnSuccess(session, o);
}

// Returns the rcode itself, not 1 or 0: 0 means a record was read, 10 the end, anything else a
// failure. A caller that tests for truth as with the other methods would take a good read for a
// failure.
int CQDEDNewDBAP::NewDBIOR_REDREC(CZovEdizSession* session, YSSRV_CURSOR* cursor) {
    Outcome o;
    DBAPREDREC(session->GetCVT(), &o.rcode, cursor, o.msgId, o.msgText);
    // The end is an ordinary outcome, so 10 is neither traced nor registered.
    if (o.rcode != 0 && o.rcode != kRcEnd) {
        KestApiTrace(session, this, KEST_TRACE_INTERNAL_ERROR, kTraceReadRecord, "",
                     "CQDEDNewDBAP::NewDBIOR_REDREC line=316 fault. l_rc=%d,msgid=%s,msgtext=%s", o.rcode, o.msgId,
                     o.msgText);
        session->RegisterMessage(o.msgId, o.msgText);
    }
    return o.rcode;
}

int CQDEDNewDBAP::NewDBIOR_CLSITB(CZovEdizSession* session, YSSRV_CURSOR* cursor) {
    Outcome o;
    DBAPCLSITB(session->GetCVT(), &o.rcode, cursor, o.msgId, o.msgText);
    // Success leaves before the trace, so the OneOnSuccess call at the end only takes its failure
    // branch: it registers the message and returns 0.
    if (o.rcode == 0)
        return 1;
    // The format string is fixed text that the tests compare whole; rewording it changes the trace
    // records they expect.
    KestApiTrace(session, this, KEST_TRACE_INTERNAL_ERROR, kTraceCloseCursor, "",
                 "CQDEDNewDBAP::NewDBIOR_CLSITB line=340 fault.l_rc=%d,msgid=%s,msgtext=%s", o.rcode, o.msgId,
                 o.msgText);
    return OneOnSuccess(session, o);
}

int CQDEDNewDBAP::NewDBIOR_ENDTRN(CZovEdizSession* session, int32_t endMode) {
    Outcome o;
    DBAPENDTRN(session->GetCVT(), &o.rcode, endMode, o.msgId, o.msgText);
    return OneOnSuccess(session, o);
}
