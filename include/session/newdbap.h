// CQDEDNewDBAP: the database-I/O calls of a session (library LUM_D_9000).
//
// One method per function of the database-I/O client (clients/lumvw_dbap.h), each called with the
// session's client handle (GetCVT) and a message id and text of its own. A failure's message goes
// into the session's server-message buffer (RegisterMessage; the first message since the buffer was
// last cleared wins). The class has no data: callers construct one on the stack for a call.
//
// Results, two conventions:
//   NewDBIOR_CHKDB, NewDBIOR_CHKTBL   0 success; 4 on rcode 4, nothing registered (the caller turns it
//                                     into its own code); 1 any other failure, registered;
//   NewDBIOR_REDREC                   the client's rcode itself: 0 a record, 10 the end (nothing
//                                     registered), any other rcode traced and registered;
//   every other method                1 success; 0 failure, registered (NewDBIOR_CLSITB also traced).
// Traces are INTERNAL_ERROR records of the API trace (function ids 20010 and 20014), written before
// the message is registered. No method raises.
//
// NewDBIOR_INFSEL and NewDBIOR_OPNITB send the extended requests exactly when the parameter's kind is
// 2 and its character-set code 505 (a query over raw data in UTF-8), the plain ones otherwise (a null
// parameter included).
//
// Threads: the methods run on the thread of the session's current call and take no lock; the
// session's thread gate keeps a second call away.
#pragma once

#include <cstdint>

#include "clients/lumvw_dbap.h"
#include "lumcstring.h"
#include "qv_export.h"

class CZovEdizSession;

class QV_EXPORT CQDEDNewDBAP {
public:
    CQDEDNewDBAP() = default;
    CQDEDNewDBAP(const CQDEDNewDBAP&) = default;
    // Copies nothing: there is nothing to copy.
    CQDEDNewDBAP& operator=(const CQDEDNewDBAP&) { return *this; }

    int NewDBIOR_BGNTRN(CZovEdizSession* session);
    int NewDBIOR_CHKDB(CZovEdizSession* session, int32_t dbKind, const LUMCString& dbName, int32_t* dbState);
    int NewDBIOR_CHKTBL(CZovEdizSession* session, const LUMCString& dbName, const LUMCString& tableName);
    int NewDBIOR_CNTSEL(CZovEdizSession* session, const LUMCString& dbName, DBAP_COMMAND* command,
                        int32_t* columnCount);
    int NewDBIOR_INFSEL(CZovEdizSession* session, const LUMCString& dbName, DBAP_COMMAND* command, yssrv_values* values,
                        DBAP_EXPRM* parameter);
    int NewDBIOR_OPNITB(CZovEdizSession* session, YSSRV_CURSOR* cursor, const LUMCString& dbName, DBAP_COMMAND* command,
                        yssrv_values* values, yssrv_dataarea* data, int32_t openOption, int32_t* recordCount,
                        DBAP_EXPRM* parameter);
    int NewDBIOR_REDREC(CZovEdizSession* session, YSSRV_CURSOR* cursor);
    int NewDBIOR_CLSITB(CZovEdizSession* session, YSSRV_CURSOR* cursor);
    int NewDBIOR_ENDTRN(CZovEdizSession* session, int32_t endMode);
};
