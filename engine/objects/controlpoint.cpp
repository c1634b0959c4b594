// CControlPoint: construction, copy and destruction with their trace records and the destroyed mark,
// the base answers of the virtual operations that an implementation keeps, the MFC forms of the array
// operations, the public type, the name, the existence check and the free conditions.
#include "objects/controlpoint.h"

#include <fstream>

#include "callframe.h"
#include "controlpoint_internal.h"
#include "lumcmfc_convert.h"
#include "lumvw.h"

#pragma GCC diagnostic ignored "-Wunused-parameter" // the base answers ignore their arguments

// ---- Construction, copy, destruction ------------------------------------------------------------

CControlPoint::CControlPoint() {
    // The frame covers the whole body, so the Enter and Exit records enclose both the naming and
    // the registration.
    lumo::ApiFrame frame = lumo::ApiFrame::WithoutSession(this, lumo::kCpConstructor);
    frame.Enter("%s", "");
    // The name is appended, not assigned, so whatever the base constructor put there stays in
    // front. The destructor appends its mark to the same text in the same way.
    m_strClassName += "CControlPoint::";
    lumo::RegisterLiveObject(this);
    frame.Exit("%s", "");
}

// The copy is a new object at its own address, so it has to register itself as the default
// constructor does; the destructor unregisters either kind. A member added to the class needs a
// place both in this list and in the assignment below.
CControlPoint::CControlPoint(const CControlPoint& other)
    : CZovedizObject(other), m_arrAvailableTimeData(other.m_arrAvailableTimeData),
      m_arrAvailableTimeGroup(other.m_arrAvailableTimeGroup), m_strSetCondition(other.m_strSetCondition),
      m_arrSetCondition(other.m_arrSetCondition) {
    lumo::RegisterLiveObject(this);
}

// Assignment replaces the contents but not the identity: the target was registered when it was
// constructed, so nothing is registered here. The self-check keeps the base and the lists from
// being assigned onto themselves.
CControlPoint& CControlPoint::operator=(const CControlPoint& other) {
    if (this != &other) {
        CZovedizObject::operator=(other);
        m_arrAvailableTimeData = other.m_arrAvailableTimeData;
        m_arrAvailableTimeGroup = other.m_arrAvailableTimeGroup;
        m_strSetCondition = other.m_strSetCondition;
        m_arrSetCondition = other.m_arrSetCondition;
    }
    return *this;
}

// The mark is set while the object is still registered, so a call made during the destruction is
// refused with the object's session; once it is unregistered, nothing of it is read.
CControlPoint::~CControlPoint() {
    // By the time this body runs, the derived part is already destroyed, so a virtual call made
    // from here would reach this class's base answers and not those of the implementation.
    lumo::ApiFrame frame = lumo::ApiFrame::WithoutSession(this, lumo::kCpDestructor);
    frame.Enter("%s", "");
    m_strClassName += "DELETED::";
    frame.Exit("%s", "");
    lumo::ForgetEditingCopies(this);
    lumo::UnregisterLiveObject(this);
}

// ---- Type, name, existence, free conditions -----------------------------------------------------

unsigned long CControlPoint::GetControlPointType() {
    lumo::DumpLine("LUM_O - CControlPoint::GetControlPointType Start");
    // The implementation's internal type goes through the same mapping that the category order
    // kind uses, where only results 1 to 3 are accepted. Clients see the mapped number, not what
    // GetType returns.
    const unsigned long type = lumo::ControlPointTypeOf(GetType());
    lumo::DumpLine("LUM_O - CControlPoint::GetControlPointType End");
    return type;
}

LUMCString CControlPoint::GetName() {
    lumo::DumpLine("LUM_O - CControlPoint::GetName Start");
    // The name is whatever the virtual GetHead supplies. A point that does not override it has an
    // empty name.
    LUMCString head = GetHead();
    lumo::DumpLine("LUM_O - CControlPoint::GetName End");
    return head;
}

// Called through pointers that may be stale: the sanitizer's type check of the call would read the
// object before the frame could refuse it.
__attribute__((no_sanitize("vptr"))) bool CControlPoint::CheckExist() {
    return CheckExist_Internal();
}

__attribute__((no_sanitize("vptr"))) bool CControlPoint::CheckExist_Internal() {
    lumo::ApiFrame frame(this, lumo::kCpCheckExist);
    // Liveness is asked first because GetName makes a virtual call, which reads the object. For a
    // stale pointer the heading stays empty and the object is left alone.
    const LUMCString heading = frame.IsLive() ? GetName() : LUMCString();
    frame.EnterOnce("ControlPoint:%s", static_cast<const char*>(heading));
    // Any nonzero flag counts as existing. The base flag is 0, so a point that does not override
    // GetExistFlag reports false.
    const bool exists = GetExistFlag() != 0;
    frame.Exit("%s", exists ? "return true" : "return false");
    return exists;
}

void CControlPoint::GetFreeCond(TextList* out) {
    // A null list is quietly ignored here, whereas GetCategory refuses a null output by throwing.
    // Otherwise the caller's list is replaced, not extended.
    if (out == nullptr)
        return;
    *out = m_arrSetCondition;
}

// ---- The base's own MFC forms: convert, call the engine form, convert back ----------------------

int CControlPoint::GetCategoryInfo(CDWordArray* ids, PtrList* labels, int reload, int mode, CString& key,
                                   unsigned long option) {
    IdList order;
    // The engine form takes the key by non-const reference, so it needs a named local. Anything
    // the engine writes into that local is dropped; the caller's key keeps its value.
    LUMCString engineKey = MfcToLumc(key);
    // The IdList argument selects the engine overload, which is virtual, so the implementation
    // answers. The labels list has the same type in both forms and is passed straight through.
    const int result = GetCategoryInfo(&order, labels, reload, mode, engineKey, option);
    // The conversion runs whatever the result was, so a result of 0 does not mean that the output
    // was skipped. If the engine form throws, this line is not reached and the ids are untouched.
    LumcToMfc(order, ids);
    return result;
}

int CControlPoint::GetCondInfo(CDWordArray* ids, CWordArray* flags, PtrList* labels, int reload, int mode, CString& key,
                               unsigned long option) {
    IdList engineIds;
    WordList engineFlags;
    LUMCString engineKey = MfcToLumc(key);
    // One call fills both lists, so the ids and flags converted below belong to the same answer.
    const int result = GetCondInfo(&engineIds, &engineFlags, labels, reload, mode, engineKey, option);
    LumcToMfc(engineIds, ids);
    LumcToMfc(engineFlags, flags);
    return result;
}

int CControlPoint::SetCategoryInfo(CDWordArray& places) {
    IdList enginePlaces;
    // Places are signed values carried in unsigned 32-bit elements: the hidden marker -1 travels
    // as 0xFFFFFFFF and -2 as 0xFFFFFFFE. All 32 bits have to survive the conversion.
    MfcToLumc(places, &enginePlaces);
    // This form only stores the places. ChangeCategory makes the same call but then copies the
    // change to the document's other pages itself.
    return SetCategoryInfo(enginePlaces);
}

void CControlPoint::SetCondInfo(CWordArray& flags) {
    WordList engineFlags;
    MfcToLumc(flags, &engineFlags);
    // The flags stand in category order, 1 for in the condition and 0 for out of it.
    SetCondInfo(engineFlags);
}

int CControlPoint::GetRouteArray(CStringArray* keys, CStringArray* routes) {
    TextList engineKeys;
    TextList engineRoutes;
    const int result = GetRouteArray(&engineKeys, &engineRoutes);
    LumcToMfc(engineKeys, keys);
    LumcToMfc(engineRoutes, routes);
    return result;
}

int CControlPoint::SetRoute(CString& key, CString& route, CString& heading, CString& comment) {
    LUMCString engineKey = MfcToLumc(key);
    LUMCString engineRoute = MfcToLumc(route);
    LUMCString engineHeading = MfcToLumc(heading);
    LUMCString engineComment = MfcToLumc(comment);
    // All four texts are bound by non-const reference, hence the locals above. Nothing is
    // converted back, so changes the engine makes to them do not reach the caller.
    return SetRoute(engineKey, engineRoute, engineHeading, engineComment);
}

int CControlPoint::GetRoute(CString& key, CString* route, CString* heading, CString* comment) {
    LUMCString engineKey = MfcToLumc(key);
    LUMCString engineRoute;
    LUMCString engineHeading;
    LUMCString engineComment;
    const int result = GetRoute(engineKey, &engineRoute, &engineHeading, &engineComment);
    // The three texts are converted even when the result is 0. With the base answer they are still
    // empty at this point.
    LumcToMfc(engineRoute, route);
    LumcToMfc(engineHeading, heading);
    LumcToMfc(engineComment, comment);
    return result;
}

// ---- Base answers of the virtual operations, in slot order --------------------------------------
// Nothing: outputs are left as they were.

void CControlPoint::Serialize2(std::fstream* stream, short mode) {
    // Naming the base class makes this a direct call; an unqualified one would dispatch back to
    // this function or its override.
    CZovedizObject::Serialize2(stream, mode);
}
// The std::string form of GetCategory2 calls this with a fresh label, so with the base answer its
// caller receives an empty text and no refusal.
void CControlPoint::GetCategory2(int master, int locate, int order, LUMCString* out) {}
void CControlPoint::GetRouteHeading(TextList* headings) {}
void CControlPoint::GetAvailableTimeInfo(std::vector<std::string>* data, std::vector<std::string>* groups) {}
// The date parts are not written here, so a caller has to initialise them before the call.
void CControlPoint::GetOldestTime(int index, int* year, int* month, int* day) {}
void CControlPoint::GetLatestTime(int index, int* year, int* month, int* day) {}
bool CControlPoint::CanUseDisplayTotalLabelOption(int master) {
    return false;
}
bool CControlPoint::GetDisplayTotalLabelOption(int master) {
    return false;
}
void CControlPoint::SetDisplayTotalLabelOption(int master, bool display) {}
bool CControlPoint::IsNumType(int master) {
    return false;
}
bool CControlPoint::GetRequiredCondFlag() {
    return false;
}
void CControlPoint::SetRequiredCondFlag(bool required) {}
bool CControlPoint::CanUseOriginalDataTypeOption() {
    return false;
}
bool CControlPoint::GetOriginalDataTypeOption() {
    return false;
}
void CControlPoint::SetOriginalDataTypeOption(bool original) {}
std::string CControlPoint::GetWebData(int master) {
    return std::string();
}
void CControlPoint::SetWebData(int master, const std::string& data) {}
bool CControlPoint::IsSetCondition() {
    return false;
}
LUMCString CControlPoint::GetHead() {
    return LUMCString();
}
void CControlPoint::InitializeCategory(int target) {}
// ChangeCategory2 passes move as true. SetChangedCategory passes false, so that each named
// category gets its place while the others stay put.
void CControlPoint::ChangeCategory2Inside(const LUMCString& label, int master, int disp, int order, bool move) {}
void CControlPoint::ChangeCondition2Inside(const LUMCString& label, int master, int target) {}
unsigned short CControlPoint::GetType() {
    return 0;
}
std::uint32_t CControlPoint::GetDicType() {
    return 0;
}
// The element index is the category. With flags 1, 0, 1, asking for locate 3 and order 1 finds
// category 2, the second one whose flag is 1.
void CControlPoint::GetCondPos(WordList* flags) {}
// The element index is the category and the value its place. Stored places 1, 0, 0xFFFFFFFF mean
// that category 1 is shown first, category 0 second, and category 2 is hidden.
void CControlPoint::GetCatePos(IdList* places) {}
// ChosenColumn ignores the return value and searches the list alone. As the base adds no column,
// GetConditionString then yields an empty text.
int CControlPoint::GetDispray(PtrList* columns, int create) {
    return 0;
}
int CControlPoint::CreateDisplayObject() {
    return 0;
}
int CControlPoint::CheckDispColOb(CQDELDisprayColObjectNew* column) {
    return 0;
}
void CControlPoint::ResetCateID() {}
// The overloads do not forward to one another, so each one in use needs its own override.
// Overriding one in a derived class also hides the others there unless a using declaration brings
// them in.
int CControlPoint::GetCategoryInfo(long limit, IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                   unsigned long option) {
    return 0;
}
int CControlPoint::GetCategoryInfo(IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                   unsigned long option) {
    return 0;
}
int CControlPoint::GetCondInfo(long limit, IdList* ids, WordList* flags, PtrList* labels, int reload, int mode,
                               LUMCString& key, unsigned long option) {
    return 0;
}
int CControlPoint::GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int reload, int mode, LUMCString& key,
                               unsigned long option) {
    return 0;
}
// A count of 0 makes GetCategoryNumber answer 0, while GetCategory, ChangeCategory and
// ChangeCondition refuse.
std::uint32_t CControlPoint::GetCateIDNum() {
    return 0;
}
void CControlPoint::CopyToCond() {}
// ChangeCategory sends the complete list of places, not just the changed ones, and ignores the
// result. An implementation that must stop it has to throw.
int CControlPoint::SetCategoryInfo(IdList& places) {
    return 0;
}
void CControlPoint::SetCondInfo(WordList& flags) {}
void CControlPoint::SetAllFlagAgg(int flag) {}
void CControlPoint::SetAllFlagCond(int flag) {}
void CControlPoint::SetDateAgg(DICDateInfo from, DICDateInfo to) {}
void CControlPoint::SetDateCond(DICDateInfo from, DICDateInfo to) {}
// The answer is -1 where the other integer answers are 0 or 1, so it must be checked before it is
// used as an index.
int CControlPoint::GetUseIndex() {
    return -1;
}
void CControlPoint::SetUseIndex(int index) {}
void CControlPoint::GetCanUseCloseObject(int* status, PtrList* objects) {}
std::uint32_t CControlPoint::GetDataType() {
    return 0;
}
int CControlPoint::GetDefaultRecordDate(int* year, int* month, int* day) {
    return 0;
}
void CControlPoint::SetRecordDate(int year, int month, int day) {}
// Nonzero is reported to clients as order kind 2, and 0 as kind 1. While it is nonzero, places do
// not count: GetCategoryNumber gives 0 for locate 0 to 2 and ChangeCategory refuses.
int CControlPoint::GetSortAuto() {
    return 0;
}
void CControlPoint::SetSortAuto(int sortAuto) {}
int CControlPoint::GetAllFlagAgg() {
    return 0;
}
int CControlPoint::GetAllFlagCond() {
    return 0;
}
// The long and the short form are independent base answers. An implementation that overrides one
// still has the empty other.
void CControlPoint::GetDateAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                               int* allFlag, int mode) {}
void CControlPoint::GetDateAgg(DICDateInfo* from, DICDateInfo* to) {}
void CControlPoint::GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                                int* allFlag, int mode) {}
void CControlPoint::GetDateCond(DICDateInfo* from, DICDateInfo* to) {}
void CControlPoint::SetSession(CZovEdizSession* session) {}
CZovEdizSession* CControlPoint::GetSession() {
    return nullptr;
}
void CControlPoint::SetDocument(CZovEdizDoc* document) {}
// CopyToAllPages tests for this null and then does nothing, so a point without a document can
// still be changed.
CZovEdizDoc* CControlPoint::GetDocument() {
    return nullptr;
}
int CControlPoint::GetRecordDate(int* year, int* month, int* day, int useDefault) {
    return 0;
}
int CControlPoint::GetIsRecordDate() {
    return 0;
}
int CControlPoint::GetCloseDate(int* status, DICCloseDateInfo* settings) {
    return 0;
}
void CControlPoint::SetFixedItem(int fixed) {}
std::uint32_t CControlPoint::GetViewPointId() {
    return 0;
}
int CControlPoint::GetRouteArray(TextList* keys, TextList* routes) {
    return 0;
}
int CControlPoint::SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) {
    return 0;
}
int CControlPoint::GetRoute(LUMCString& key, LUMCString* route, LUMCString* heading, LUMCString* comment) {
    return 0;
}
int CControlPoint::GetIsDispTotal() {
    return 0;
}
void CControlPoint::SetIsDispTotal(int display) {}
void CControlPoint::SetSoutaiDateAgg(DICDateInfo from, DICDateInfo to) {}
void CControlPoint::GetSoutaiDateAgg(DICDateInfo* from, DICDateInfo* to) {}
void CControlPoint::SetSoutaiDateCond(DICDateInfo from, DICDateInfo to) {}
void CControlPoint::GetSoutaiDateCond(DICDateInfo* from, DICDateInfo* to) {}
int CControlPoint::GetExistFlag() {
    return 0;
}
QDEO_ControlPointInfo* CControlPoint::GetControlPointInfoPtr() {
    return nullptr;
}
void CControlPoint::CreateControlPointInfo() {}
int CControlPoint::GetCondTrueFalse() {
    return 0;
}
void CControlPoint::SetCondTrueFalse(int value) {}
bool CControlPoint::GetIsStartTimeSpecified() {
    return false;
}
void CControlPoint::SetIsStartTimeSpecified(bool specified) {}
void CControlPoint::GetDefaultCloseTime(DICCloseTimeInfo* closeTime) {}
void CControlPoint::SetDefaultCloseTime(DICCloseTimeInfo closeTime) {}
void CControlPoint::GetCloseTime(DICCloseTimeInfo* closeTime) {}
void CControlPoint::SetCloseTime(DICCloseTimeInfo closeTime) {}
// The base answers 1 here, and SetIsUseCase below stores nothing, so the answer stays 1 until an
// implementation overrides this.
int CControlPoint::GetIsUseCase() {
    return 1;
}
void CControlPoint::SetIsUseCase(int useCase) {}
