// The call frame of the public interfaces: the function-id table, the live-object registry, the
// exceptions of the frame, the thread gate and the dump lines.
#include "callframe.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <unordered_set>

#include "lumcsysc.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace lumo {

namespace {

// Frames each public call on an object with trace records and a check that the object still
// exists. An ApiFrame finds the call's row by its id, asks the registry whether the object is
// live, and reads the session from it only then. One of the Enter methods writes the start records
// and then runs CheckDestroyed, which throws a refusal for a destroyed object; Exit writes the end
// record. The registry must therefore be told of each object's construction and destruction.
// ThreadGate and the exception makers stand beside the frame and use the session directly.
constexpr char kInvalidCallText[] = "INVALID CALL";
// Two spellings of the text are in use, and the row decides which one its error record gets. They
// are separate trace texts, so merging them would change the records of the kInavlidCall rows.
constexpr char kInavlidCallText[] = "INAVLID CALL";
// CheckDestroyed passes this to IsKindOf: an object that is still registered but answers to this
// name counts as destroyed.
constexpr char kDeletedMark[] = "DELETED";

// The record types for start and end are chosen per row and independently of each other:
// CControlPoint::IsNumType starts with kStart2 and ends with kEnd.
constexpr unsigned kStart = KEST_TRACE_START_FUNCTION;
constexpr unsigned kEnd = KEST_TRACE_END_FUNCTION;
constexpr unsigned kStart2 = KEST_TRACE_START_FUNCTION2;
constexpr unsigned kEnd2 = KEST_TRACE_END_FUNCTION2;

using C = DestroyedCheck;

// Sorted by id.
constexpr ApiFunction kFunctions[] = {
    {kCpConstructor, "CControlPoint::CControlPoint", C::kNone, kStart2, kEnd2},
    {kCpDestructor, "CControlPoint::~CControlPoint", C::kNone, kStart2, kEnd2},
    {kCpGetCategoryNumber, "CControlPoint::GetCategoryNumber", C::kInvalidCall, kStart, kEnd},
    {kCpGetCategory, "CControlPoint::GetCategory", C::kInvalidCall, kStart, kEnd},
    {kCpReloadCategory, "CControlPoint::ReloadCategory", C::kInvalidCall, kStart, kEnd},
    {kCpChangeCategory, "CControlPoint::ChangeCategory", C::kInvalidCall, kStart, kEnd},
    {kCpChangeCondition, "CControlPoint::ChangeCondition", C::kInvalidCall, kStart, kEnd},
    {kCpChangePeriod, "CControlPoint::ChangePeriod", C::kInvalidCall, kStart, kEnd},
    {kCpSetBaseDate, "CControlPoint::SetBaseDate", C::kInvalidCall, kStart, kEnd},
    {kCpGetName, "CControlPoint::GetName", C::kSessionCheck, kStart2, kEnd2},
    {kCpSetDisplayType, "CControlPoint::SetDisplayType", C::kSessionCheck, kStart, kEnd},
    {kCpGetControlPointInformation, "CControlPoint::GetControlPointInformation", C::kInvalidCall, kStart, kEnd},
    {kCpGetControlPointGroupInformation, "CControlPoint::GetControlPointGroupInformation", C::kInvalidCall, kStart,
     kEnd},
    {kCpGetControlPointCodeInformation, "CControlPoint::GetControlPointCodeInformation", C::kInvalidCall, kStart, kEnd},
    {kCpGetControlPointLabelInformation, "CControlPoint::GetControlPointLabelInformation", C::kInvalidCall, kStart,
     kEnd},
    {kCpGetControlPointSortKeyInformation, "CControlPoint::GetControlPointSortKeyInformation", C::kInvalidCall, kStart,
     kEnd},
    {kCpGetControlPointSchemaInformation, "CControlPoint::GetControlPointSchemaInformation", C::kInvalidCall, kStart,
     kEnd},
    {kCpGetControlPointTableInformation, "CControlPoint::GetControlPointTableInformation", C::kInvalidCall, kStart,
     kEnd},
    {kCpCheckExist, "CControlPoint::CheckExist", C::kInavlidCall, kStart, kEnd},
    {kCpGetRouteHeading, "CControlPoint::GetRouteHeading", C::kNone, kStart, kEnd},
    {kCpGetAvailableTimeInfo, "CControlPoint::GetAvailableTimeInfo", C::kInavlidCall, kStart, kEnd},
    {kCpGetOldestTime, "CControlPoint::GetOldestTime", C::kInavlidCall, kStart, kEnd},
    {kCpGetLatestTime, "CControlPoint::GetLatestTime", C::kInavlidCall, kStart, kEnd},
    {kCpCanUseDisplayTotalLabelOption, "CControlPoint::CanUseDisplayTotalLabelOption", C::kInavlidCall, kStart, kEnd},
    {kCpGetDisplayTotalLabelOption, "CControlPoint::GetDisplayTotalLabelOption", C::kInavlidCall, kStart, kEnd},
    {kCpSetDisplayTotalLabelOption, "CControlPoint::SetDisplayTotalLabelOption", C::kInavlidCall, kStart, kEnd},
    {kCpGetRequiredCondFlag, "CControlPoint::GetRequiredCondFlag", C::kInavlidCall, kStart, kEnd},
    {kCpSetRequiredCondFlag, "CControlPoint::SetRequiredCondFlag", C::kInavlidCall, kStart, kEnd},
    {kCpGetWebData, "CControlPoint::GetWebData", C::kEmptyText, kStart, kEnd},
    {kCpSetWebData, "CControlPoint::SetWebData", C::kEmptyText, kStart, kEnd},
    {kCpCanUseOriginalDataTypeOption, "CControlPoint::CanUseOriginalDataTypeOption", C::kInavlidCall, kStart, kEnd},
    {kCpGetOriginalDataTypeOption, "CControlPoint::GetOriginalDataTypeOption", C::kInavlidCall, kStart, kEnd},
    {kCpSetOriginalDataTypeOption, "CControlPoint::SetOriginalDataTypeOption", C::kInavlidCall, kStart, kEnd},
    {kCpIsNumType, "CControlPoint::IsNumType", C::kInavlidCall, kStart2, kEnd},
    {kCpSetCondition, "CControlPoint::SetCondition", C::kInavlidCall, kStart, kEnd},
    {kCpGetCondTrueFalse, "CControlPoint::GetCondTrueFalse", C::kNone, kStart, kEnd},
    {kCpSetCondTrueFalse, "CControlPoint::SetCondTrueFalse", C::kNone, kStart, kEnd},
    {kCpGetDBType, "CControlPoint::GetDBType", C::kInavlidCall, kStart, kEnd},
    {kCpGetConditionString, "CControlPoint::GetConditionString", C::kEmptyText, kStart, kEnd},
    {kCpGetHead, "CControlPoint::GetHead", C::kEmptyText, kStart, kEnd},
    {kCpIsSetCondition, "CControlPoint::IsSetCondition", C::kInavlidCall, kStart, kEnd},
    {kCpGetCategory2, "CControlPoint::GetCategory2", C::kInvalidCall, kStart, kEnd},
    {kCpChangeCategory2, "CControlPoint::ChangeCategory2", C::kInvalidCall, kStart, kEnd},
    {kCpChangeCondition2, "CControlPoint::ChangeCondition2", C::kInvalidCall, kStart, kEnd},
    {kCpSetChangedCategory, "CControlPoint::SetChangedCategory", C::kInvalidCall, kStart, kEnd},
    {kCpGetDefaultStartTime, "CControlPoint::GetDefaultStartTime", C::kEmptyText, kStart, kEnd},
    {kCpGetSpecifiedStartTime, "CControlPoint::GetSpecifiedStartTime", C::kEmptyText, kStart, kEnd},
    {kCpChangeStartTime, "CControlPoint::ChangeStartTime", C::kEmptyText, kStart, kEnd},
    {kCpGetLoadedCategoryNumber, "CControlPoint::GetLoadedCategoryNumber", C::kEmptyText, kStart, kEnd},
    {kCpInitializeDisplayObject, "CControlPoint::InitializeDisplayObject", C::kEmptyText, kStart, kEnd},
    {kCpStartEditSpecification, "CControlPoint::StartEditSpecification", C::kEmptyText, kStart, kEnd},
    {kCpEndEditSpecification, "CControlPoint::EndEditSpecification", C::kEmptyText, kStart, kEnd},
    {kCpInitializeCategory, "CControlPoint::InitializeCategory", C::kInvalidCall, kStart, kEnd},

    {kDiConstructor, "CDataItem::CDataItem", C::kNone, kStart2, kEnd2},
    {kDiDestructor, "CDataItem::~CDataItem", C::kNone, kStart2, kEnd2},
    {kDiSetBaseDate, "CDataItem::SetBaseDate", C::kInvalidCall, kStart, kEnd},
    {kDiGetCondition, "CDataItem::GetCondition", C::kInvalidCall, kStart, kEnd},
    {kDiChangeCondition, "CDataItem::ChangeCondition", C::kInvalidCall, kStart, kEnd},
    {kDiGetName, "CDataItem::GetName", C::kEmptyText, kStart2, kEnd2},
    {kDiGetSort, "CDataItem::GetSort", C::kInavlidCall, kStart, kEnd},
    {kDiGetDefaultRecordDateInfo, "CDataItem::GetDefaultRecordDateInfo", C::kInvalidCall, kStart, kEnd},
    {kDiGetDefaultDataFormat, "CDataItem::GetDefaultDataFormat", C::kInvalidCall, kStart2, kEnd2},
    {kDiGetOriginalDataFormat, "CDataItem::GetOriginalDataFormat", C::kInvalidCall, kStart, kEnd},
    {kDiSetAggMethodDetail, "CDataItem::SetAggMethodDetail", C::kInvalidCall, kStart, kEnd},
    {kDiGetAggMethod, "CDataItem::GetAggMethod", C::kInavlidCall, kStart, kEnd},
    {kDiSetAggMethod, "CDataItem::SetAggMethod", C::kInavlidCall, kStart, kEnd},
    {kDiGetDataItemInformation, "CDataItem::GetDataItemInformation", C::kInvalidCall, kStart, kEnd},
    {kDiGetDataItemGroupInformation, "CDataItem::GetDataItemGroupInformation", C::kInvalidCall, kStart, kEnd},
    {kDiGetDataItemSchemaInformation, "CDataItem::GetDataItemSchemaInformation", C::kInvalidCall, kStart, kEnd},
    {kDiGetDataItemTableInformation, "CDataItem::GetDataItemTableInformation", C::kEmptyText, kStart, kEnd},
    {kDiCheckExist, "CDataItem::CheckExist", C::kInvalidCall, kStart, kEnd},
    {kDiGetCompPrevInfo, "CDataItem::GetCompPrevInfo", C::kNone, kStart, kEnd},
    {kDiSetCompPrevInfo, "CDataItem::SetCompPrevInfo", C::kNone, kStart, kEnd},
    {kDiGetRequiredCondFlag, "CDataItem::GetRequiredCondFlag", C::kInavlidCall, kStart, kEnd},
    {kDiSetRequiredCondFlag, "CDataItem::SetRequiredCondFlag", C::kInavlidCall, kStart, kEnd},
    {kDiIsExpDataItem, "CDataItem::IsExpDataItem", C::kInavlidCall, kStart, kEnd},
    {kDiGetExpression, "CDataItem::GetExpression", C::kInavlidCall, kStart, kEnd},
    {kDiGetDataItemListForExp, "CDataItem::GetDataItemListForExp", C::kInavlidCall, kStart, kEnd},
    {kDiCanUseRounding, "CDataItem::CanUseRounding", C::kEmptyText, kStart, kEnd},
    {kDiGetRounding, "CDataItem::GetRounding", C::kEmptyText, kStart, kEnd},
    {kDiSetRounding, "CDataItem::SetRounding", C::kEmptyText, kStart, kEnd},
    {kDiGetWebData, "CDataItem::GetWebData", C::kEmptyText, kStart, kEnd},
    {kDiSetWebData, "CDataItem::SetWebData", C::kEmptyText, kStart, kEnd},
    {kDiSetExpression, "CDataItem::SetExpression", C::kInavlidCall, kStart, kEnd},
    {kDiGetNamePlus, "CDataItem::GetNamePlus", C::kEmptyText, kStart, kEnd},
    {kDiGetCondTrueFalse, "CDataItem::GetCondTrueFalse", C::kNone, kStart, kEnd},
    {kDiSetCondTrueFalse, "CDataItem::SetCondTrueFalse", C::kNone, kStart, kEnd},
    {kDiGetDBType, "CDataItem::GetDBType", C::kEmptyText, kStart, kEnd},
    {kDiGetGroupId, "CDataItem::GetGroupId", C::kEmptyText, kStart, kEnd},
    {kDiGetItemname, "CDataItem::GetItemname", C::kNone, kStart, kEnd},
    {kDiGetTablename, "CDataItem::GetTablename", C::kNone, kStart, kEnd},
    {kDiGetConditionString, "CDataItem::GetConditionString", C::kEmptyText, kStart, kEnd},
    {kDiValidateExpression, "CDataItem::ValidateExpression", C::kInavlidCall, kStart, kEnd},
    {kDiIsSetCondition, "CDataItem::IsSetCondition", C::kInvalidCall, kStart, kEnd},

    {kGroupGetName, "CGroupObject::GetName", C::kInvalidCall, kStart2, kEnd2},
    {kGroupGetControlPointEntryInformation, "CGroupObject::GetControlPointEntryInformation", C::kInvalidCall, kStart,
     kEnd},
    {kGroupGetDataItemEntryInformation, "CGroupObject::GetDataItemEntryInformation", C::kInvalidCall, kStart, kEnd},
    {kGroupGetId, "CGroupObject::GetId", C::kNone, kStart, kEnd},
    {kGroupGetTablename, "CGroupObject::GetTablename", C::kNone, kStart, kEnd},
};

// Each id must be larger than the one before it, so a duplicate fails as well as a wrong order:
// two neighbouring rows with equal ids already meet the >= test.
constexpr bool SortedById() {
    for (std::size_t i = 1; i < std::size(kFunctions); ++i)
        if (kFunctions[i - 1].id >= kFunctions[i].id)
            return false;
    return true;
}
// The lookup is a binary search, which could miss rows in an unsorted table without any sign. A
// row added in the wrong place stops the build here instead.
static_assert(SortedById(), "the function table is looked up by id");

// A row for an id the table lacks: plain records and the usual check.
constexpr ApiFunction kUnlisted{0, "", C::kInvalidCall, kStart, kEnd};

// Leaked on purpose: objects destroyed during the process's exit still unregister.
struct Registry {
    // Guards the set; the three functions that touch it hold this lock for the whole access.
    std::mutex lock;
    // Holds bare addresses that are compared and not followed, so an entry can be looked up
    // whatever has become of the memory behind it.
    std::unordered_set<const void*> objects;
};
// The registry is made on the first call, which C++ guarantees to happen once even with several
// threads. Objects constructed during static initialization can therefore register too.
Registry& LiveObjects() {
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

// The search stops at the first row whose id is not smaller than the one asked for. For an id that
// falls between two rows this is the next larger row, hence the second comparison. An unknown id
// gets kUnlisted, so its records carry id 0 and an empty name, not the id passed in. The reference
// points into static data and stays valid.
const ApiFunction& FindApiFunction(unsigned id) {
    const auto* found = std::lower_bound(std::begin(kFunctions), std::end(kFunctions), id,
                                         [](const ApiFunction& row, unsigned key) { return row.id < key; });
    return found != std::end(kFunctions) && found->id == id ? *found : kUnlisted;
}

// ---- Live-object registry -----------------------------------------------------------------------

void RegisterLiveObject(const void* object) {
    Registry& r = LiveObjects();
    std::lock_guard<std::mutex> guard(r.lock);
    // Registering an address twice leaves one entry, so a single unregister removes it. The
    // address must be the one ApiFrame later asks about, that of the CZovedizObject part, because
    // only addresses are compared.
    r.objects.insert(object);
}

void UnregisterLiveObject(const void* object) {
    Registry& r = LiveObjects();
    std::lock_guard<std::mutex> guard(r.lock);
    // Erasing an address that is not in the set does nothing, so an object that did not register
    // can still be unregistered.
    r.objects.erase(object);
}

// Compares the address alone and reads nothing from the object, which allows the question for a
// pointer to a destroyed one. The answer describes the moment of the lookup, as the lock is
// released on return.
bool IsLiveObject(const void* object) {
    Registry& r = LiveObjects();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.objects.count(object) != 0;
}

// ---- Exceptions ---------------------------------------------------------------------------------

CZovEdizException Refusal(int code) {
    // A refusal is decided on this side: it has no message and is not marked as coming from the
    // server, so the code is all a caller has to go by.
    return CZovEdizException("", false, code);
}

CZovEdizException ServerFailure(CZovEdizSession* session, int code) {
    // Without a session there is no server text to fetch, and the exception is built from an empty
    // one.
    const char* message = session != nullptr ? session->GetServerMessage() : "";
    // The message is read at index 0 below, so null is turned into an empty text first.
    if (message == nullptr)
        message = "";
    // The exception counts as coming from the server only if there is a text. With an empty
    // message just the code remains, as in a refusal.
    return CZovEdizException(message, message[0] != '\0', code);
}

CZovEdizException InternalError(CZovEdizSession* session, int status) {
    // These values stand if there is no session: status 5 then gives "Internal Error (5:0) - "
    // with nothing after the dash.
    int sessionCode = 0;
    LUMCString sessionText;
    if (session != nullptr)
        session->GetInternalErrorInfo(&sessionCode, &sessionText);
    LUMCString message;
    // The cast is needed because Format takes variable arguments, where %s expects a plain
    // character pointer and not a string object.
    message.Format("Internal Error (%d:%d) - %s", status, sessionCode, static_cast<const char*>(sessionText));
    // The return code is the same for every status; the status and the session's own code appear
    // only in the text.
    return CZovEdizException(message, false, kCodeInternalError);
}

// Makes a new exception with the caught one's message and return code; the rule decides only
// whether it is marked as coming from the server.
CZovEdizException Translated(const CZovEdizException& caught, OnServer rule) {
    LUMCString message;
    caught.GetErrorMessage(&message);
    // Starts as false, which is already the result for kNever; the other two rules overwrite it.
    bool onServer = false;
    switch (rule) {
    case OnServer::kWhenMessage:
        // Goes by the text alone: a caught exception with a message is marked as from the server
        // even if it was not before, and one without loses the mark.
        onServer = message.IsEmpty() == 0;
        break;
    case OnServer::kAsCaught:
        onServer = caught.IsOnServer();
        break;
    case OnServer::kNever:
        break;
    }
    return CZovEdizException(message, onServer, caught.GetReturnCode());
}

// ---- Thread gate --------------------------------------------------------------------------------

ThreadGate::ThreadGate(CZovEdizSession* session) : session_(session) {
    // Must come before the next test, which calls the session. The destructor relies on it too and
    // uses the session without checking.
    if (session_ == nullptr)
        throw Refusal(kCodeInvalidCall);
    // Throwing from the constructor means the destructor does not run. A thread that was refused
    // entry therefore does not call ExitThread, and each exit matches a successful entry.
    if (session_->EnterThread() == 0)
        throw Refusal(kCodeBusy);
}

ThreadGate::~ThreadGate() {
    // Runs on every way out of the guarded scope, including an exception, so a failing call does
    // not leave the session entered.
    session_->ExitThread();
}

// ---- The frame ----------------------------------------------------------------------------------

ApiFrame::ApiFrame(const CZovedizObject* object, unsigned id, SessionReader sessionOf)
    : object_(object), function_(FindApiFunction(id)), live_(IsLiveObject(object)) {
    // The reader takes the session out of the object, so it may run only for a registered one; for
    // a destroyed object it would read freed memory. A null reader means that the caller wants no
    // session.
    if (live_ && sessionOf != nullptr)
        session_ = sessionOf(object);
}

// Leaving out the reader does not leave out the registry lookup, so the frame still refuses an
// object that is no longer live.
ApiFrame ApiFrame::WithoutSession(const CZovedizObject* object, unsigned id) {
    return ApiFrame(object, id, nullptr);
}

void ApiFrame::Write(unsigned type, const void* session, const char* format, std::va_list args) {
    // Longer texts are cut: vsnprintf writes at most 255 characters and the closing zero, so a
    // record's text has that upper limit.
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    // The finished text goes in as an argument of "%s". Passed as the format itself, a percent
    // sign in a name or value would be read as a directive.
    KestApiTrace(session, object_, type, function_.id, function_.name, "%s", text);
}

void ApiFrame::Enter(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // Formatting uses up an argument list, and the text is formatted twice here. The second record
    // needs its own copy, taken before the first one is written.
    std::va_list again;
    va_copy(again, args);
    // The record without a session comes first and the session's own second, both with the same
    // type and text.
    Write(function_.startType, nullptr, format, args);
    Write(function_.startType, session_, format, again);
    va_end(again);
    va_end(args);
    // Comes after the records, so a refused call still shows its start in the trace, and after
    // both va_end calls, because it may throw.
    CheckDestroyed();
}

// Writes the start record for the session alone, where Enter writes two; the check for a destroyed
// object is the same.
void ApiFrame::EnterOnce(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Write(function_.startType, session_, format, args);
    va_end(args);
    CheckDestroyed();
}

void ApiFrame::EnterWithout(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The text goes only into the record without a session. The session's record that follows has
    // the same type, id and name but an empty text.
    Write(function_.startType, nullptr, format, args);
    va_end(args);
    KestApiTrace(session_, object_, function_.startType, function_.id, function_.name, "%s", "");
    CheckDestroyed();
}

// Writes one record, whichever Enter method came before, with the end type of the row. It makes no
// check of the object, so it does not throw a refusal.
void ApiFrame::Exit(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Write(function_.endType, session_, format, args);
    va_end(args);
}

void ApiFrame::Trace(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The type is fixed here and not taken from the row; the id and name still are, which ties the
    // record to its call.
    Write(KEST_TRACE_TRACE, session_, format, args);
    va_end(args);
}

// Only records the error. Unlike CheckDestroyed it throws nothing, so the caller decides how the
// call goes on.
void ApiFrame::Error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Write(KEST_TRACE_ERROR, session_, format, args);
    va_end(args);
}

// ServerFailure takes its text from the session, so a message left from an earlier call would
// otherwise be reported for a later failure.
void ApiFrame::ClearServerMessage() {
    if (session_ != nullptr)
        session_->ClearServerMessage();
}

// An object the registry does not hold is never read: its record goes without a session.
void ApiFrame::CheckDestroyed() {
    const char* text = nullptr;
    // The row chooses the text and whether there is a check at all. With kNone the function
    // returns even for an object that is not registered, as a constructor or destructor row needs.
    switch (function_.check) {
    case C::kNone:
        return;
    case C::kInvalidCall:
    case C::kSessionCheck:
        text = kInvalidCallText;
        break;
    case C::kInavlidCall:
        text = kInavlidCallText;
        break;
    case C::kEmptyText:
        // The record is still written and the call still refused; only the text is empty.
        text = "";
        break;
    }
    // The registry's answer comes first, because IsKindOf is a call on the object and may be made
    // only if it is live.
    bool refused = !live_;
    // Rows with kSessionCheck look only at whether a session was found and do not ask for the
    // mark; the other checked rows ask the object itself.
    if (!refused)
        refused = function_.check == C::kSessionCheck ? session_ == nullptr : object_->IsKindOf(kDeletedMark) != 0;
    if (!refused)
        return;
    // The error record is written before the throw, since nothing after it would run. Whatever the
    // text, the caller gets the same code, kCodeInvalidCall.
    KestApiTrace(session_, object_, KEST_TRACE_ERROR, function_.id, function_.name, "%s", text);
    throw Refusal(kCodeInvalidCall);
}

// ---- Dump lines ---------------------------------------------------------------------------------

void DumpLine(const char* text) {
    // The dump function takes its arguments as integers, so the pointer is converted and "%s"
    // turns it back into text. The remaining argument places are filled with 0.
    LumcErrorLog_Dump0(kDumpComponent, nullptr, 0, "%s\n", reinterpret_cast<intptr_t>(text), 0, 0, 0, 0);
}

} // namespace lumo
