// The call frame of the report document's public methods (internal to LUM_A_9000).
//
// Every public method of CZovEdizDoc runs a selection of these steps, always in this order:
//   1  start record without session      DocFrame frame(this, kDocExecute, "Execute");
//                                        frame.StartWithoutSession();
//   2  start record with the arguments   frame.Start("(%x,%d)", ...);     (1 and 2 at once: Enter)
//   3  session check                     frame.CheckSession();            no session, or one without its
//                                        communication context: ERROR "INVALID CALL", code 1
//   4  server-message reset              frame.ClearServerMessage();
//   5  information records               frame.Info("Query Type:%d", type);
//   6-8, 10 gate, body, release, re-wrap frame.Gated(RewrapRule::kA, kMessageId, [&] { ...body... });
//   9  end record                        frame.Exit("r:%d", result);       never on a failing path
// The gate is the session's busy mark (EnterThread): a second long-running call fails at once with 81.
// It is released on every way out of the body, by return or by any exception. A CZovEdizException of
// the body is thrown again with its message and code and the on-server flag of the method's rule:
//   rule A  the caught flag; for a session of client kind 5 the catalogue text of the method's message
//           id is appended to the message first;
//   rule B  on server exactly when the message is not empty.
// Exceptions of other kinds pass unchanged.
//
// Record texts: the label ("CZovEdizDoc::<method> ENTER", "... EXIT", "... INVALID CALL") names the
// record; the formatted arguments or result are its text. A format may be empty.
#pragma once

#include <cstdarg>
#include <string>

#include "engine/fwd.h"
#include "session/exception.h"

namespace lum_document {

// Function ids of the document's methods; an _Internal method shares the id of its public method.
enum DocFunctionId : unsigned {
    kDocConstructor = 2000,
    kDocDestructor = 2001,
    kDocSetSession = 2010,
    kDocLoadDocument = 2011,
    kDocGetTitle = 2012,
    kDocGetCreator = 2013,
    kDocGetTime = 2014,
    kDocGetServer = 2015,
    kDocGetTimeSpan = 2016,
    kDocExecute = 2017,
    kDocInvalidateExecution = 2018,
    kDocDownLoadData = 2019,
    kDocTerminateDownLoading = 2020,
    kDocGetFieldNumber = 2021,
    kDocGetRecordNumber = 2022,
    kDocGetRecordData = 2023,
    kDocSaveData = 2024,
    kDocGetControlPoint = 2025,
    kDocRemoveControlPoint = 2026,
    kDocGetDataItem = 2027,
    kDocRemoveDataItem = 2028,
    kDocChangeCurrentMonth = 2029,
    kDocGetControlPointNumber = 2030,
    kDocGetDataItemNumber = 2031,
    kDocGetControlPoint2 = 2032,
    kDocGetDataItem2 = 2033,
    kDocGetMasterKind = 2034,
    kDocStartMoveDataItem = 2035,
    kDocEndMoveDataItem = 2036,
    kDocStartMoveControlPoint = 2037,
    kDocEndMoveControlPoint = 2038,
    kDocStartAddDataItem = 2039,
    kDocEndAddDataItem = 2040,
    kDocStartAddControlPoint = 2041,
    kDocEndAddControlPoint = 2042,
    kDocGetReportOptionUnclassifiedValue = 2043,
    kDocSetReportOptionUnclassifiedValue = 2044,
    kDocGetReportOptionRow = 2045,
    kDocSetReportOptionRow = 2046,
    kDocGetReportOptionColumn = 2051,
    kDocSetReportOptionColumn = 2052,
    kDocSetQueryType = 2056,
    kDocSaveDocument = 2060,
    kDocRemoveControlPointMaster = 2061,
    kDocGetDefaultCurrentMonth = 2069,
    kDocCheckLayout = 2075,
    kDocStartDrillDetail = 2090,
    kDocCreateDrillDetailDoc = 2091,
    kDocEndDrillDetail = 2092,
    kDocCancelExecute = 2093,
    kDocCheckPointerOnDocControlPoint = 2098,
    kDocCheckPointerOnDocDataItem = 2099,
    kDocGetReportOptionRelaxColnum = 2100,
    kDocSetReportOptionRelaxColnum = 2101,
    kDocGetConditionInfoString = 2102,
    kDocGetTableListForHint = 2104,
    kDocGetJoinedTableListForHint = 2105,
    kDocGetHint = 2106,
    kDocSetHint = 2107,
    kDocGetExpDataItem = 2108,
    kDocAddExpDataItem = 2109,
    kDocCancelAddExpDataItem = 2110,
    kDocGetAvailableCPList = 2111,
    kDocAddCPWithoutSelectRoute = 2112,
    kDocMoveCPWithoutSelectRoute = 2113,
    kDocGetTargetTableDIList = 2114,
    kDocAddDIWithoutSelectRoute = 2115,
    kDocMoveDIWithoutSelectRoute = 2116,
    kDocCreateDrillThroughDoc = 2117,
    kDocCreateDrillAcrossDoc = 2118,
    kDocCreateDrillThroughDocEx = 2119,
    kDocCreateDrillAcrossDocEx = 2120,
    kDocGetSchemaList = 2121,
    kDocGetCatalogVersion = 2122,
    kDocSaveQdeAndCsvFiles = 2132,
    kDocIsLayoutTextData = 2134,
    kDocStartAddControlPointDataAllValue = 2135,
    kDocLayoutBlockInformation = 2136,
    kDocCheckDesupportItem = 2138,
};

// Codes the frame raises.
inline constexpr int kDocCodeNoSession = 1;
inline constexpr int kDocCodeBusy = 81;

// How step 10 sets the on-server flag of the exception it throws again.
enum class RewrapRule {
    kA, // the caught flag; client kind 5 appends the catalogue text of the method's message id
    kB, // on server exactly when the message is not empty
};

// A CZovEdizException thrown again by a rule (`messageId` is read for rule A only; null: none).
CZovEdizException Rewrapped(const CZovEdizException& caught, RewrapRule rule, CZovEdizSession* session,
                            const char* messageId);

// The session's busy mark for one gated call: 81 at once when another call holds it; released when the
// scope ends. REQUIRES a session (step 3 ran before).
class SessionGate {
public:
    explicit SessionGate(CZovEdizSession* session);
    ~SessionGate();
    SessionGate(const SessionGate&) = delete;
    SessionGate& operator=(const SessionGate&) = delete;

private:
    CZovEdizSession* session_;
};

class DocFrame {
public:
    // `method` is the bare method name ("Execute"); the session is the one the records carry in steps
    // 2 to 10 (a document method passes its own session member).
    DocFrame(const void* document, CZovEdizSession* session, unsigned id, const char* method);
    // The same frame for a method of another class of the library (`className`::`method`).
    DocFrame(const void* object, CZovEdizSession* session, unsigned id, const char* method, const char* className);

    void StartWithoutSession();
    void Start(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Steps 1 and 2.
    void Enter(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Steps 1 and 2 with the arguments in both records (the lookups of the active page).
    void EnterWithArguments(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void CheckSession();
    // Step 3 of the placing starts: the error record has type 0, function id 0, an empty text and the
    // label followed by a line break as its format.
    void CheckSessionWithBareRecord();
    // The records of this frame carry an empty text instead of the labels (the operations that make
    // items and place them without route choice).
    DocFrame& WithoutLabels() {
        labelled_ = false;
        return *this;
    }
    void ClearServerMessage();
    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Exit(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Steps 6, 7, 8 and 10 around `body`.
    template <class Body> decltype(auto) Gated(RewrapRule rule, const char* messageId, Body&& body) {
        SessionGate gate(session_);
        return Rewrapping(rule, messageId, body);
    }
    // Step 10 alone, for the methods that re-wrap without the gate.
    template <class Body> decltype(auto) Rewrapping(RewrapRule rule, const char* messageId, Body&& body) {
        try {
            return body();
        } catch (const CZovEdizException& caught) {
            throw Rewrapped(caught, rule, session_, messageId);
        }
    }

    CZovEdizSession* Session() const { return session_; }

private:
    void Write(unsigned type, const void* session, const std::string& label, const char* format, std::va_list args)
        __attribute__((format(printf, 5, 0)));
    // The record text of this frame: the method's name and `suffix`, or nothing without labels.
    std::string Label(const char* suffix) const { return labelled_ ? method_ + suffix : std::string(); }

    const void* document_;
    CZovEdizSession* session_;
    unsigned id_;
    std::string method_; // "CZovEdizDoc::<method>"
    bool labelled_ = true;
};

} // namespace lum_document
