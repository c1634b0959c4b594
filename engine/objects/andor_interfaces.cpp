// CAndOrGroup and CAndOrItem: the public interfaces of the nodes of an AND/OR condition tree.
//
// The interfaces' own virtual bodies are harmless defaults (empty texts, 0, nothing); the nodes of
// andor.cpp override them. Each public method runs its `_Internal` twin and hands a failure on with
// its message and code, on-server 1 only when the message is not empty. Unlike the other public
// interfaces these write no API trace, make no destroyed-object check and need no session: a node
// asks no server.
#include <fstream>

#include "andor_internal.h"
#include "callframe.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/andorgroup.h"
#include "objects/andoritem.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"

namespace {

// Gives clients checked access to the nodes of a condition tree through two parallel interfaces. A
// call goes from the public method through Public into its `_Internal` twin, which calls the
// virtual getter or setter, so an overriding node supplies the data while the checks stay here.
// Connectives are filtered in both directions, and an output without a valid value is left as the
// caller set it.
constexpr int kErrorParam = 38; // KEST_ERROR_PARAM
constexpr int kAnd = 1;
constexpr int kOr = 2;
constexpr int kObjectKindDataItem = 2;
constexpr int kObjectKindControlPoint = 3;

// Hands out only 1 and 2. With a stored 5, or the default 0, a caller's variable holding -7 keeps
// -7, so callers must initialise it.
void StoreConnective(int stored, int* connective) {
    if ((stored == kAnd || stored == kOr) && connective != nullptr)
        *connective = stored;
}

// Refuses 0, 3 or -1 alike with code 38. It has to run before the setter, so that a refused value
// leaves the node's connective as it was.
void CheckConnective(int connective) {
    if (connective != kAnd && connective != kOr)
        throw lumo::Refusal(kErrorParam);
}

// The on-server flag is derived anew from the message: code 5 with a text leaves as on-server even
// if thrown with false, and code 24 with an empty text as not on-server even if thrown with true.
// A std::runtime_error passes unchanged.
template <class Call> void Public(Call&& call) {
    lumo::Translating(lumo::OnServer::kWhenMessage, call);
}

} // namespace

// ---- CAndOrGroup --------------------------------------------------------------------------------

CAndOrGroup::CAndOrGroup() {
    // Extends the chain begun by the root's constructor to "CZovedizObject::CAndOrGroup::". A
    // group's record stores its operands' chains, so this text ends up in saved documents.
    m_strClassName += "CAndOrGroup::";
}

CAndOrGroup::CAndOrGroup(const CAndOrGroup& other) = default;

CAndOrGroup::~CAndOrGroup() = default;

void CAndOrGroup::Serialize2(std::fstream* stream, short mode) {
    CZovedizObject::Serialize2(stream, mode);
}
LUMCString CAndOrGroup::GetFootString() {
    return LUMCString();
}
void CAndOrGroup::SetNotFlag(int) {}
int CAndOrGroup::GetNotFlag() {
    return 0;
}
int CAndOrGroup::GetAndOr() {
    return 0;
}
void CAndOrGroup::SetAndOr(int) {}
void CAndOrGroup::GetRightObject(LUMCArray<void*, void*>*, LUMCArray<unsigned int, unsigned int>*) {}
void CAndOrGroup::GetLeftObject(CZovedizObject**, int*) {}

void CAndOrGroup::GetConditionString(std::string* text) {
    Public([&] { GetConditionString_Internal(text); });
}
void CAndOrGroup::GetCondAndOr(int* connective) {
    Public([&] { GetCondAndOr_Internal(connective); });
}
void CAndOrGroup::SetCondAndOr(int connective) {
    Public([&] { SetCondAndOr_Internal(connective); });
}
void CAndOrGroup::GetCondNot(bool* negated) {
    Public([&] { GetCondNot_Internal(negated); });
}
void CAndOrGroup::SetCondNot(bool negated) {
    Public([&] { SetCondNot_Internal(negated); });
}

void CAndOrGroup::GetConditionString_Internal(std::string* text) {
    LUMO_DUMP_SCOPE("CAndOrGroup::GetConditionString_Internal");
    if (text == nullptr)
        return;
    // Cleared before the virtual call, so that a caller finds an empty text and not the old one if
    // GetFootString throws.
    text->clear();
    *text = GetFootString().bytes();
}
void CAndOrGroup::GetCondAndOr_Internal(int* connective) {
    LUMO_DUMP_SCOPE("CAndOrGroup::GetCondAndOr_Internal");
    StoreConnective(GetAndOr(), connective);
}
void CAndOrGroup::SetCondAndOr_Internal(int connective) {
    LUMO_DUMP_SCOPE("CAndOrGroup::SetCondAndOr_Internal");
    CheckConnective(connective);
    SetAndOr(connective);
}
void CAndOrGroup::GetCondNot_Internal(bool* negated) {
    LUMO_DUMP_SCOPE("CAndOrGroup::GetCondNot_Internal");
    // Any flag but 0 reads as negated, so -3 gives true; SetCondNot_Internal stores only 1 or 0.
    if (negated != nullptr)
        *negated = GetNotFlag() != 0;
}
void CAndOrGroup::SetCondNot_Internal(bool negated) {
    LUMO_DUMP_SCOPE("CAndOrGroup::SetCondNot_Internal");
    SetNotFlag(negated ? 1 : 0);
}

// ---- CAndOrItem ---------------------------------------------------------------------------------

CAndOrItem::CAndOrItem() {
    m_strClassName += "CAndOrItem::";
}

// The copy takes over the finished chain. The default constructor's body does not run, so the
// class name is not appended twice.
CAndOrItem::CAndOrItem(const CAndOrItem& other) = default;

CAndOrItem::~CAndOrItem() = default;

void CAndOrItem::Serialize2(std::fstream* stream, short mode) {
    CZovedizObject::Serialize2(stream, mode);
}
void CAndOrItem::GetTargetObject(CZovedizObject**, int*) {}
LUMCString CAndOrItem::GetFootString(bool) {
    return LUMCString();
}
int CAndOrItem::GetAndOr() {
    return 0;
}
void CAndOrItem::SetAndOr(int) {}
void CAndOrItem::GetLeftObject(CZovedizObject**, int*) {}

void CAndOrItem::GetConditionString(std::string* text, bool ignoreTrueFalse) {
    Public([&] { GetConditionString_Internal(text, ignoreTrueFalse); });
}
void CAndOrItem::GetCondAndOr(int* connective) {
    Public([&] { GetCondAndOr_Internal(connective); });
}
void CAndOrItem::SetCondAndOr(int connective) {
    Public([&] { SetCondAndOr_Internal(connective); });
}
// Overloads the virtual by the type of the first argument: a void** comes here, a CZovedizObject**
// goes to the virtual.
void CAndOrItem::GetTargetObject(void** object, int* kind) {
    Public([&] { GetTargetObject_Internal(object, kind); });
}

void CAndOrItem::GetConditionString_Internal(std::string* text, bool ignoreTrueFalse) {
    LUMO_DUMP_SCOPE("CAndOrItem::GetConditionString_Internal");
    if (text == nullptr)
        return;
    text->clear();
    *text = GetFootString(ignoreTrueFalse).bytes();
}
void CAndOrItem::GetCondAndOr_Internal(int* connective) {
    LUMO_DUMP_SCOPE("CAndOrItem::GetCondAndOr_Internal");
    StoreConnective(GetAndOr(), connective);
}
void CAndOrItem::SetCondAndOr_Internal(int connective) {
    LUMO_DUMP_SCOPE("CAndOrItem::SetCondAndOr_Internal");
    CheckConnective(connective);
    SetAndOr(connective);
}

// A display column stands for its control point, the object a client can ask further.
void CAndOrItem::GetTargetObject_Internal(void** object, int* kind) {
    LUMO_DUMP_SCOPE("CAndOrItem::GetTargetObject_Internal");
    CZovedizObject* target = nullptr;
    // Stays -1 when the virtual writes nothing, as the interface's default does; then neither
    // branch below is taken and both outputs keep the caller's values.
    int targetKind = -1;
    GetTargetObject(&target, &targetKind);
    if (targetKind == QDEO_KIND_DISPLAY) {
        // A null column gives a null object while the kind is still reported as 3, so a client
        // must test the object too.
        CQDELDisprayColObjectNew* column = lumo::andor::AsDisplayColumn(target);
        CControlPoint* point = column != nullptr ? column->GetAdmitOb() : nullptr;
        if (object != nullptr)
            *object = point;
        if (kind != nullptr)
            *kind = kObjectKindControlPoint;
    } else if (targetKind == QDEO_KIND_DATADETAIL) {
        // Converted to CDataItem* before the type is lost in void*: the client gets the address of
        // that base, which need not be the address of the whole object.
        if (object != nullptr)
            *object = static_cast<CDataItem*>(lumo::andor::AsDataItem(target));
        if (kind != nullptr)
            *kind = kObjectKindDataItem;
    }
}
