// The call frame of the object model's public interfaces (internal to LUM_O_9000): CControlPoint,
// CDataItem, CGroupObject, CAndOrGroup and CAndOrItem, and the public operations their
// implementations answer.
//
// A traced method runs, in this order:
//   ApiFrame frame(this, kCpGetCategoryNumber);    // the id names the method; the table gives the rest
//   frame.Enter("locate:%d", locate);              // START twice (without, then with the session), then
//                                                  // the destroyed-object check: ERROR record, code 1
//   ... own checks: throw Refusal(19) ...
//   frame.ClearServerMessage();                    // before the first server request
//   ... if (!ok) throw frame.ServerFailure(20);    // the session's server message, on-server when any
//   ... if (status) throw frame.InternalError(status); // 128 "Internal Error (%d:%d) - %s"
//   frame.Exit("return value:%d", n);              // END; a method that throws writes none
// Record types come from the table (2 and 3, or 5 and 6 for constructors, destructors, the GetName
// methods, GetDefaultDataFormat; IsNumType starts with 5 and ends with 3). Texts are formatted into
// at most 255 characters.
//
// Destroyed objects. Reading a mark inside an object that may already be freed is itself a fault, so
// the interface objects with a mark (CControlPoint, CDataItem, CGroupObject) are kept in a process-wide
// registry of live objects: their constructors register, their destructors append "DELETED::" to the
// chain and unregister. The frame asks the registry before it reads anything of the object: an address
// that is not registered gets its ERROR record without a session (its session cannot be read) and the
// refusal; a registered object carrying the mark (it is being destroyed) gets the record with its
// session. The refusal is CZovEdizException code 1 with an empty message and on-server 0, after which
// nothing of the method runs. Limits: only non-virtual methods can be guarded (a virtual call on a freed
// object fails before any check), and an address reused by a new object counts as that object; the
// scripting API guards its handles with a table of its own.
//
// Dump lines: every method of the object model writes "LUM_O - <class>::<method> Start" and " End"
// through the engine base's dump log (component 5) with DumpLine.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "objects/zovedizobject.h"
#include "session/exception.h"

namespace lumo {

// ---- Function ids -------------------------------------------------------------------------------
enum ApiFunctionId : unsigned {
    kCpConstructor = 3000,
    kCpDestructor = 3001,
    kCpGetCategoryNumber = 3010,
    kCpGetCategory = 3011,
    kCpReloadCategory = 3012,
    kCpChangeCategory = 3013,
    kCpChangeCondition = 3014,
    kCpChangePeriod = 3015,
    kCpSetBaseDate = 3016,
    kCpGetName = 3023,
    kCpSetDisplayType = 3031,
    kCpGetControlPointInformation = 3046,
    kCpGetControlPointGroupInformation = 3047,
    kCpGetControlPointCodeInformation = 3048,
    kCpGetControlPointLabelInformation = 3049,
    kCpGetControlPointSortKeyInformation = 3050,
    kCpGetControlPointSchemaInformation = 3051,
    kCpGetControlPointTableInformation = 3052,
    kCpCheckExist = 3053,
    kCpGetRouteHeading = 3054,
    kCpGetAvailableTimeInfo = 3055,
    kCpGetOldestTime = 3056,
    kCpGetLatestTime = 3057,
    kCpCanUseDisplayTotalLabelOption = 3058,
    kCpGetDisplayTotalLabelOption = 3059,
    kCpSetDisplayTotalLabelOption = 3060,
    kCpGetRequiredCondFlag = 3061,
    kCpSetRequiredCondFlag = 3062,
    kCpGetWebData = 3063,
    kCpSetWebData = 3064,
    kCpCanUseOriginalDataTypeOption = 3065,
    kCpGetOriginalDataTypeOption = 3066,
    kCpSetOriginalDataTypeOption = 3067,
    kCpIsNumType = 3068,
    kCpSetCondition = 3069,
    kCpGetCondTrueFalse = 3072,
    kCpSetCondTrueFalse = 3073,
    kCpGetDBType = 3074,
    kCpGetConditionString = 3075,
    kCpGetHead = 3076,
    kCpIsSetCondition = 3077,
    kCpGetCategory2 = 3078,
    kCpChangeCategory2 = 3079,
    kCpChangeCondition2 = 3080,
    kCpSetChangedCategory = 3081,
    kCpGetDefaultStartTime = 3082,
    kCpGetSpecifiedStartTime = 3083,
    kCpChangeStartTime = 3084,
    kCpGetLoadedCategoryNumber = 3085,
    kCpInitializeDisplayObject = 3086,
    kCpStartEditSpecification = 3087,
    kCpEndEditSpecification = 3088,
    kCpInitializeCategory = 3089,

    kDiConstructor = 4000,
    kDiDestructor = 4001,
    kDiSetBaseDate = 4010,
    kDiGetCondition = 4011,
    kDiChangeCondition = 4012,
    kDiGetName = 4013,
    kDiGetSort = 4015,
    kDiGetDefaultRecordDateInfo = 4018,
    kDiGetDefaultDataFormat = 4023,
    kDiGetOriginalDataFormat = 4024,
    kDiSetAggMethodDetail = 4028,
    kDiGetAggMethod = 4029,
    kDiSetAggMethod = 4030,
    kDiGetDataItemInformation = 4040,
    kDiGetDataItemGroupInformation = 4041,
    kDiGetDataItemSchemaInformation = 4042,
    kDiGetDataItemTableInformation = 4043,
    kDiCheckExist = 4044,
    kDiGetCompPrevInfo = 4045,
    kDiSetCompPrevInfo = 4046,
    kDiGetRequiredCondFlag = 4047,
    kDiSetRequiredCondFlag = 4048,
    kDiIsExpDataItem = 4049,
    kDiGetExpression = 4050,
    kDiGetDataItemListForExp = 4051,
    kDiCanUseRounding = 4052,
    kDiGetRounding = 4053,
    kDiSetRounding = 4054,
    kDiGetWebData = 4055,
    kDiSetWebData = 4056,
    kDiSetExpression = 4057,
    kDiGetNamePlus = 4058,
    kDiGetCondTrueFalse = 4059,
    kDiSetCondTrueFalse = 4060,
    kDiGetDBType = 4061,
    kDiGetGroupId = 4062,
    kDiGetItemname = 4063,
    kDiGetTablename = 4064,
    kDiGetConditionString = 4065,
    kDiValidateExpression = 4066,
    kDiIsSetCondition = 4068,

    kGroupGetName = 8010,
    kGroupGetControlPointEntryInformation = 8011,
    kGroupGetDataItemEntryInformation = 8012,
    kGroupGetId = 8013,
    kGroupGetTablename = 8014,
};

// What the destroyed-object check of a method writes into its ERROR record, or that it makes none.
enum class DestroyedCheck : std::uint8_t {
    kInvalidCall,  // "INVALID CALL"
    kInavlidCall,  // "INAVLID CALL", as the method has always written it (readers compare traces)
    kEmptyText,    // ""
    kSessionCheck, // "INVALID CALL", and an object without a session is refused as well
    kNone,         // no check
};

struct ApiFunction {
    unsigned id;
    const char* name; // "Class::Method", the records' label
    DestroyedCheck check;
    unsigned startType;
    unsigned endType;
};

// The table row of an id (every id above has one).
const ApiFunction& FindApiFunction(unsigned id);

// ---- Live-object registry -----------------------------------------------------------------------
void RegisterLiveObject(const void* object);
void UnregisterLiveObject(const void* object);
bool IsLiveObject(const void* object);

// ---- Exceptions ---------------------------------------------------------------------------------
inline constexpr int kCodeInvalidCall = 1; // a call on a destroyed object, or without a session
inline constexpr int kCodeBusy = 81;       // the session's thread gate is held
inline constexpr int kCodeInternalError = 128;

// A client-side refusal: empty message, on-server 0.
CZovEdizException Refusal(int code);
// A failed server request: the session's server message, on-server 1 when it is not empty (no session:
// empty and 0).
CZovEdizException ServerFailure(CZovEdizSession* session, int code);
// A failed internal step: code 128 "Internal Error (status:code) - text" with the session's internal
// error code and text (0 and empty without a session).
CZovEdizException InternalError(CZovEdizSession* session, int status);

// How a translating method sets the on-server flag of the exception it throws from a caught one.
enum class OnServer : std::uint8_t {
    kWhenMessage, // 1 when the message is not empty
    kAsCaught,    // the caught exception's flag
    kNever,       // 0
};
CZovEdizException Translated(const CZovEdizException& caught, OnServer rule);

// Runs `call`; a CZovEdizException leaving it is thrown again with its message and code and the flag
// of `rule`. Exceptions of other kinds pass unchanged.
template <class Call> decltype(auto) Translating(OnServer rule, Call&& call) {
    try {
        return call();
    } catch (const CZovEdizException& caught) {
        throw Translated(caught, rule);
    }
}

// The session's thread gate for one call: code 81 at once when another gated call of the session
// holds it (code 1 when there is no session); released when the scope ends, by return or exception.
class ThreadGate {
public:
    explicit ThreadGate(CZovEdizSession* session);
    ~ThreadGate();
    ThreadGate(const ThreadGate&) = delete;
    ThreadGate& operator=(const ThreadGate&) = delete;

private:
    CZovEdizSession* session_ = nullptr;
};

// A gated method: the gate around a translating call.
template <class Call> decltype(auto) Gated(CZovEdizSession* session, OnServer rule, Call&& call) {
    ThreadGate gate(session);
    return Translating(rule, call);
}

// ---- The frame ----------------------------------------------------------------------------------
class ApiFrame {
public:
    // An interface object with a session: the session is read (its virtual GetSession) only when the
    // registry holds the object, out of line, so that nothing of a freed object is loaded.
    template <class Object> ApiFrame(Object* object, unsigned id) : ApiFrame(object, id, &SessionOf<Object>) {}
    // Records without a session (constructors, destructors, objects without one).
    static ApiFrame WithoutSession(const CZovedizObject* object, unsigned id);

    // The START record without and then with the session, then the destroyed-object check.
    void Enter(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The START record with the session only, then the check.
    void EnterOnce(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The START record without the session carrying the text, the one with the session empty; the check.
    void EnterWithout(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Exit(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Whether the registry held the object when the frame began: only then may it be read.
    bool IsLive() const { return live_; }
    CZovEdizSession* Session() const { return session_; }
    void ClearServerMessage();
    CZovEdizException ServerFailure(int code) const { return lumo::ServerFailure(session_, code); }
    CZovEdizException InternalError(int status) const { return lumo::InternalError(session_, status); }

private:
    using SessionReader = CZovEdizSession* (*)(const CZovedizObject* object);
    template <class Object> static CZovEdizSession* SessionOf(const CZovedizObject* object) {
        return static_cast<Object*>(const_cast<CZovedizObject*>(object))->GetSession();
    }
    // Asks the registry; `sessionOf` (null: no session) is called only for a live object.
    ApiFrame(const CZovedizObject* object, unsigned id, SessionReader sessionOf);
    void CheckDestroyed();
    void Write(unsigned type, const void* session, const char* format, std::va_list args)
        __attribute__((format(printf, 4, 0)));

    const CZovedizObject* object_;
    const ApiFunction& function_;
    bool live_;
    CZovEdizSession* session_ = nullptr;
};

// ---- Dump lines ---------------------------------------------------------------------------------
inline constexpr std::int32_t kDumpComponent = 5;
// One line of the dump log (a line end is added).
void DumpLine(const char* text);

} // namespace lumo
