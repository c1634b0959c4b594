// CDataItem: construction, copy and destruction with their trace records and the destroyed mark, the
// base answers of the virtual operations and the MFC forms that convert to the engine forms.
#include "objects/dataitem.h"

#include <fstream>

#include "callframe.h"
#include "lumcmfc_convert.h"

// ---- Construction, copy, destruction ------------------------------------------------------------

CDataItem::CDataItem() {
    // The frame is the form without a session: while this constructor runs, a virtual call reaches
    // the answers of this class, and GetSession here returns null.
    lumo::ApiFrame frame = lumo::ApiFrame::WithoutSession(this, lumo::kDiConstructor);
    frame.Enter("%s", "");
    // Each constructor appends its own part to what its base class left, so the name reads from
    // base to derived. A full data item ends up as
    // "CZovedizObject::CDataItem::CQDELDataDetailObjectNew::".
    m_strClassName += "CDataItem::";
    lumo::RegisterLiveObject(this);
    frame.Exit("%s", "");
}

// A copy is a live object of its own, so the frame accepts calls on it.
CDataItem::CDataItem(const CDataItem& other) : CZovedizObject(other) {
    // No name part is appended here, unlike in the default constructor: a copy is expected to
    // report the same class name as its source.
    lumo::RegisterLiveObject(this);
}

// Assignment leaves the registration alone. The target was registered by its constructor and stays
// so until its destructor runs.
CDataItem& CDataItem::operator=(const CDataItem& other) {
    CZovedizObject::operator=(other);
    return *this;
}

// The mark is set while the object is still registered, so a call made during the destruction is
// refused with the object's session; once it is unregistered, nothing of it is read.
CDataItem::~CDataItem() {
    // The destructors of derived classes have finished by now, so their members are gone and
    // virtual calls reach this class. The class name is still usable because it belongs to the
    // base, which is destroyed after this body.
    lumo::ApiFrame frame = lumo::ApiFrame::WithoutSession(this, lumo::kDiDestructor);
    frame.Enter("%s", "");
    m_strClassName += "DELETED::";
    frame.Exit("%s", "");
    lumo::UnregisterLiveObject(this);
}

// This class adds nothing of its own to the stream, so the record at this level is exactly that of
// the base class, for whichever mode is passed.
void CDataItem::Serialize2(std::fstream* stream, short mode) {
    CZovedizObject::Serialize2(stream, mode);
}

// ---- The MFC forms: convert, call the engine form, convert back ---------------------------------

void CDataItem::SetDataDetail(unsigned short form, CString& value1, unsigned short op1, CString& value2,
                              unsigned short op2) {
    // The engine form takes its strings by reference but gets these local copies. Whatever it
    // writes into them is not carried back to the caller's strings.
    LUMCString engineValue1 = MfcToLumc(value1);
    LUMCString engineValue2 = MfcToLumc(value2);
    SetDataDetail(form, engineValue1, op1, engineValue2, op2);
}

void CDataItem::SetDataDetail(unsigned short& kind, CStringArray& values) {
    // The kind is handed on by reference, so a change made by the engine form reaches the caller,
    // while changes to the array stay in the local copy.
    StringArray engineValues;
    MfcToLumc(values, &engineValues);
    SetDataDetail(kind, engineValues);
}

void CDataItem::SetHead(CString head) {
    // The converted argument selects the engine overload of the same name. Passing the MFC string
    // on unconverted would call this function again without end.
    SetHead(MfcToLumc(head));
}

int CDataItem::GetDataDetail(unsigned short& form, CString& value1, unsigned short& op1, CString& value2,
                             unsigned short& op2) {
    // The engine strings start empty and not with the caller's text, so an engine form cannot see
    // what the caller passed in. The three numbers go through by reference without conversion.
    // Both strings are converted back whatever the result is, so a result of 0 does not keep the
    // caller's old text.
    LUMCString engineValue1;
    LUMCString engineValue2;
    const int result = GetDataDetail(form, engineValue1, op1, engineValue2, op2);
    LumcToMfc(engineValue1, &value1);
    LumcToMfc(engineValue2, &value2);
    return result;
}

void CDataItem::GetPTID(CString* id) {
    LUMCString engineId;
    // The address of an engine string selects the engine overload, which a derived class can
    // override. The caller's pointer is used just for converting back.
    GetPTID(&engineId);
    LumcToMfc(engineId, id);
}

void CDataItem::GetTID(CString& id) {
    LUMCString engineId;
    GetTID(engineId);
    LumcToMfc(engineId, &id);
}

void CDataItem::GetID(CString& id) {
    LUMCString engineId;
    GetID(engineId);
    LumcToMfc(engineId, &id);
}

// ---- Base answers of the virtual operations, in slot order --------------------------------------
// Nothing: outputs are left as they were.

bool CDataItem::IsExpDataItem() {
    // With these answers an item counts as not calculated, has an empty expression and takes part
    // in no condition, until a derived class overrides them.
    return false;
}
std::string CDataItem::GetExpression() {
    return std::string();
}
// Neither list is cleared, so a caller that passes filled lists gets them back with the old
// entries.
void CDataItem::GetDataItemListForExp(std::vector<std::string>*, std::vector<std::string>*) {}
// The expression is dropped and 0 is returned, so a later GetExpression on this class still gives
// an empty string.
int CDataItem::SetExpression(const std::string&) {
    return 0;
}
bool CDataItem::GetRequiredCondFlag() {
    return false;
}
void CDataItem::SetRequiredCondFlag(bool) {}
bool CDataItem::CanUseRounding() {
    return false;
}
int CDataItem::GetRounding() {
    return 0;
}
// The base setters store nothing. What a caller sets is not found again by the matching getter
// unless a derived class overrides both.
void CDataItem::SetRounding(int) {}
std::string CDataItem::GetWebData() {
    return std::string();
}
void CDataItem::SetWebData(const std::string&) {}
int CDataItem::GetIsUsedInExpression() {
    return 0;
}
// Output pointers are not touched in the base answers, not even to read or check them. A caller
// has to give its variables a value first or it would read uninitialised ones.
void CDataItem::GetNamePlus(std::string*) {}
bool CDataItem::IsSetCondition() {
    return false;
}
int CDataItem::GetCondTrueFalse() {
    return 0;
}
void CDataItem::SetCondTrueFalse(int) {}
unsigned int CDataItem::GetGroupId() {
    return 0;
}
void CDataItem::SetConditionType(int, int, int, int) {}
void CDataItem::SetDataDetail(unsigned short, LUMCString&, unsigned short, LUMCString&, unsigned short) {}
void CDataItem::SetDataDetail(unsigned short&, StringArray&) {}
unsigned short CDataItem::GetForm() {
    return 0;
}
void CDataItem::GetORForm(int*, int*, int*) {}
unsigned short CDataItem::GetDataTypeOriginal() {
    return 0;
}
unsigned short CDataItem::GetPosition() {
    return 0;
}
unsigned short CDataItem::GetPlace() {
    return 0;
}
int CDataItem::GetIsRecordDate() {
    return 0;
}
void CDataItem::SetRecordDate(int, int, int) {}
// The result 0 comes with the outputs unwritten, so a caller should look at the result before it
// uses them.
int CDataItem::GetRecordDate(int*, int*, int*, int) {
    return 0;
}
void CDataItem::GetSortInformation(unsigned short*, unsigned short*, unsigned short*) {}
unsigned long CDataItem::GetWidth() {
    return 0;
}
int CDataItem::GetComma() {
    return 0;
}
void CDataItem::GetAccuracy(unsigned short*, unsigned short*, unsigned short*) {}
int CDataItem::GetIntoMode() {
    return 0;
}
int CDataItem::GetDefaultRecordDate(int*, int*, int*) {
    return 0;
}
void CDataItem::SetSortInformation(unsigned short, unsigned short, unsigned short) {}
void CDataItem::SetForm(unsigned short) {}
void CDataItem::SetORFrom(int, int, int) {}
void CDataItem::SetComma(int) {}
void CDataItem::SetWidth(unsigned long) {}
void CDataItem::SetIntoMode(int) {}
void CDataItem::SetAccuracy(unsigned short, unsigned short, unsigned short) {}
// Returns a new empty string by value, so changing the result has no effect on the item.
LUMCString CDataItem::GetHead() {
    return LUMCString();
}
void CDataItem::SetHead(LUMCString) {}
int CDataItem::GetConditionType(int*, int*, int*, int*) {
    return 0;
}
// This is the answer the MFC form gets when no derived class overrides it: result 0 and strings
// still empty.
int CDataItem::GetDataDetail(unsigned short&, LUMCString&, unsigned short&, LUMCString&, unsigned short&) {
    return 0;
}
unsigned short CDataItem::GetCharDataKind() {
    return 0;
}
int CDataItem::GetCharDataString(StringArray*) {
    return 0;
}
int CDataItem::GetConditionTypeHaving(int*, int*, int*, int*, int*) {
    return 0;
}
void CDataItem::SetConditionTypeHaving(int, int, int, int, int) {}
int CDataItem::GetDataDetailHaving(unsigned short&, LUMCString&, unsigned short&, LUMCString&, unsigned short&) {
    return 0;
}
int CDataItem::GetDataDetailHaving(unsigned short*, PointerArray*) {
    return 0;
}
void CDataItem::SetDataDetailHaving(unsigned short, LUMCString&, unsigned short, LUMCString&, unsigned short) {}
void CDataItem::SetDataDetailHaving(unsigned short&, StringArray&) {}
unsigned short CDataItem::GetCharDataKindHaving() {
    return 0;
}
int CDataItem::GetCharDataStringHaving(StringArray*) {
    return 0;
}
void CDataItem::SetIsHaving(int) {}
// The pointer is not kept, so GetSession on this class stays null even after SetSession. An item
// that works with a session needs both overridden, as the data detail item has.
void CDataItem::SetSession(CZovEdizSession*) {}
CZovEdizSession* CDataItem::GetSession() {
    return nullptr;
}
void CDataItem::GetPTID(LUMCString*) {}
void CDataItem::GetTID(LUMCString&) {}
void CDataItem::GetID(LUMCString&) {}
void CDataItem::GetFootStringHaving(LUMCString*, int) {}
void CDataItem::GetRankInfo(int*, int*, int*, int*) {}
void CDataItem::GetDiffOption(int*) {}
void CDataItem::SetRankInfo(int, int, int, int) {}
void CDataItem::SetDiffOption(int) {}
unsigned short CDataItem::GetDetailSortType() {
    return 0;
}
void CDataItem::SetDetailSortType(unsigned short) {}
int CDataItem::GetExistFlag() {
    return 0;
}
int CDataItem::GetIsCompPrev() {
    return 0;
}
void CDataItem::SetIsCompPrev(int) {}
void CDataItem::GetPrevAggInfo(int*, int*, int*, int*) {}
void CDataItem::SetPrevAggInfo(int, int, int, int) {}
// The flag is a reference output and keeps the caller's value, so it has to be set before the
// call.
void CDataItem::GetUseReadCondFile(int&) {}
void CDataItem::SetUseReadCondFile(int) {}
void CDataItem::CheckImportedCondFileParam(const std::string&, int, int, int) {}
void CDataItem::GetImportedCondFilePath(LUMCString&) {}
void CDataItem::ReadCondition(const std::string&, int, int, int, std::vector<std::string>&, int) {}
// The three path helpers return an empty string, not the path they were given. A caller cannot
// take the result as the unchanged input.
LUMCString CDataItem::getFullPath(LUMCString, LUMCString) {
    return LUMCString();
}
LUMCString CDataItem::getRelativePath(LUMCString, LUMCString) {
    return LUMCString();
}
LUMCString CDataItem::getFileDir(LUMCString) {
    return LUMCString();
}
void CDataItem::SetImportedCondFilePath(LUMCString&) {}
void CDataItem::CheckImportedCondFilePath(const std::string&) {}
void CDataItem::SetConditionStringsAtExecutionTime(const StringArray&) {}
// The array is neither cleared nor filled, so entries already in it remain.
void CDataItem::GetConditionStringsAtExecutionTime(StringArray&) {}
void CDataItem::SetImportedCondFile(const std::string&, int, int, int) {}
void CDataItem::GetImportedCondFile(std::string&, int&, int&, int&) {}
void CDataItem::GetPrevCondition(const std::string&, std::string&, int) {}
void CDataItem::MakeCondition(std::vector<std::string>&, std::string&) {}
