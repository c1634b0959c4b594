// The time-span list of a layout: the column list's family (axis_list.h) with time display columns as
// entries, the time-span kind and its condition texts, and the record "TCT".
//
// It differs from the column list where the layout needs it to: insertion appends, a cut rewires only
// the chain of an owner that leaves, assignment binds the copies to this list's own session and
// document, and the record carries the kind (from version 14; writing with 13 writes 14).
#include <fstream>

#include "axis_list.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/displaytime.h"
#include "objects/record_io.h"
#include "session/apiresource.h"
#include "session/session.h"

using lum_document::AxisList;
using lum_document::ListAccess;

namespace {

// The record version that brought the kind line; writing with 13 writes it.
constexpr std::uint16_t kVersionKind = 14;

// The message of each time-span kind 1..5.
constexpr const char* kKindMessages[] = {"LUM45018I", "LUM45019I", "LUM45020I", "LUM45021I", "LUM45022I"};

// The kind's text from the message catalogue; empty for a kind without one, and without a session,
// whose client context the catalogue needs.
LUMCString KindText(int kind, CZovEdizSession* session) {
    // The range check keeps kind - 1 inside the five-entry table: kind 5 reads entry 4, while 0, 7
    // or -1 give the empty text.
    if (kind < 1 || kind > 5 || session == nullptr) {
        return LUMCString();
    }
    return CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), kKindMessages[kind - 1], "", "");
}

LUMCString InParentheses(const LUMCString& text) {
    return "(" + text + ")";
}

} // namespace

// Kind 0 makes GetConditionDetail add nothing until a kind is set.
CQDEPTimeSpanListNew::CQDEPTimeSpanListNew()
    : m_pSession(nullptr), m_pDocument(nullptr), m_SaveCatalogVersion(ZOV_NONE_WORD), m_TimeSpanKind(0) {}

// The members start unbound and the entries are then copied, so the new list stays usable after
// the source is destroyed. The kind is taken here because the shared axis code is not handed it.
CQDEPTimeSpanListNew::CQDEPTimeSpanListNew(const CQDEPTimeSpanListNew& other)
    : m_pSession(nullptr), m_pDocument(nullptr), m_SaveCatalogVersion(ZOV_NONE_WORD),
      m_TimeSpanKind(other.m_TimeSpanKind) {
    ListAccess::Axis(*this).CopyConstruct(ListAccess::Axis(other));
}

void CQDEPTimeSpanListNew::operator=(const CQDEPTimeSpanListNew& other) {
    if (this == &other) {
        return;
    }
    // The copies are bound to the session this list had before the call, and only then does the
    // list take over the source's session. Assigning from a list with a session to one without
    // therefore leaves the copied points with a null session.
    ListAccess::Axis(*this).Assign(ListAccess::Axis(other), AxisList::CopyBinding::kOwn);
    m_TimeSpanKind = other.m_TimeSpanKind;
}

CQDEPTimeSpanListNew::~CQDEPTimeSpanListNew() {
    DeleteContents();
}

void CQDEPTimeSpanListNew::DeleteContents() {
    ListAccess::Axis(*this).DeleteContents();
}

int CQDEPTimeSpanListNew::Initialize() {
    return ListAccess::Axis(*this).Initialize();
}

void CQDEPTimeSpanListNew::SetSession(CZovEdizSession* session) {
    ListAccess::Axis(*this).SetSession(session);
}

CZovEdizSession* CQDEPTimeSpanListNew::GetSession() {
    return m_pSession;
}

void CQDEPTimeSpanListNew::SetDocument(CZovEdizDoc* document) {
    ListAccess::Axis(*this).SetDocument(document);
}

CZovEdizDoc* CQDEPTimeSpanListNew::GetDocument() {
    return m_pDocument;
}

void CQDEPTimeSpanListNew::SetSaveCatalogVersion(unsigned short version) {
    ListAccess::Axis(*this).SetSaveCatalogVersion(version);
}

// After a write this is the version really written, not the one asked for: 13 becomes 14, and
// 0xFFFF becomes 23.
unsigned short CQDEPTimeSpanListNew::GetSaveCatalogVersion() {
    return m_SaveCatalogVersion;
}

LUMCArray<void*, void*>* CQDEPTimeSpanListNew::GetDisplayPointArray() {
    return &m_DisplayPointArray;
}

LUMCArray<void*, void*>* CQDEPTimeSpanListNew::GetAdminPointArray() {
    return &m_AdminPointArray;
}

LUMCArray<unsigned int, unsigned int>* CQDEPTimeSpanListNew::GetAdminUniqueID() {
    return &m_AdminUniqueID;
}

LUMCArray<unsigned int, unsigned int>* CQDEPTimeSpanListNew::GetDisplayUniqueID() {
    return &m_DisplayUniqueID;
}

int CQDEPTimeSpanListNew::GetDisplay(LUMCArray<void*, void*>* entries) {
    return ListAccess::Axis(*this).GetDisplay(entries);
}

int CQDEPTimeSpanListNew::GetDisplay(CPtrArray* entries) {
    return ListAccess::Axis(*this).GetDisplay(entries);
}

int CQDEPTimeSpanListNew::GetViewPoint(LUMCArray<void*, void*>* points) {
    return ListAccess::Axis(*this).GetViewPoint(points);
}

int CQDEPTimeSpanListNew::GetViewPoint(CPtrArray* points) {
    return ListAccess::Axis(*this).GetViewPoint(points);
}

CQDELAdminPointObjectNew* CQDEPTimeSpanListNew::GetViewPointFromGroupingId(const QDEO_GroupingId& id) {
    return ListAccess::Axis(*this).GetViewPointFromGroupingId(id);
}

int CQDEPTimeSpanListNew::InsertString(CQDELAdminPointObjectNew* point, LUMCArray<LUMCString, LUMCString const&>& routes,
                                       LUMCArray<LUMCString, LUMCString const&>& tables,
                                       CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent,
                                       CQDELDisprayColObjectNew* column) {
    // With kAppend the 0 in the position slot has no effect; entries come out in call order. A
    // null column inserts nothing and returns 0.
    return ListAccess::Axis(*this).InsertString(AxisList::Placement::kAppend, 0, point, routes, tables, child, parent,
                                                column);
}

int CQDEPTimeSpanListNew::InsertString(CQDELAdminPointObjectNew* point, CStringArray& routes, CStringArray& tables,
                                       CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent,
                                       CQDELDisprayColObjectNew* column) {
    // The native arrays are local copies, so nothing the other overload does to them reaches the
    // caller's arrays.
    lum_document::TextArray nativeRoutes;
    lum_document::TextArray nativeTables;
    MfcToLumc(routes, &nativeRoutes);
    MfcToLumc(tables, &nativeTables);
    return InsertString(point, nativeRoutes, nativeTables, child, parent, column);
}

int CQDEPTimeSpanListNew::DeleteObject(int index) {
    // The count is taken after the removal: deleting one of two entries returns 1. A bad index
    // returns 0, and so does removing the last entry, so 0 alone does not tell the two apart.
    return ListAccess::Axis(*this).Remove(index) != 0 ? GetCount() : 0;
}

int CQDEPTimeSpanListNew::Cut(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point) {
    // An owner that still has other entries stays linked in the list and the caller gets a copy of
    // it. When its only entry is cut, the owner itself is handed out and its neighbours are
    // joined: cutting b from a, b, c links a to c. Either way the caller must delete the point it
    // receives.
    return ListAccess::Axis(*this).Cut(AxisList::CutLinks::kOwnChainWhenLeaving, index, column, point);
}

CQDELDisprayColObjectNew* CQDEPTimeSpanListNew::Paste(int position, CQDELDisprayColObjectNew* column,
                                                      CQDELAdminPointObjectNew* point) {
    // A position equal to the count puts the column at the end.
    return ListAccess::Axis(*this).Paste(position, column, point);
}

int CQDEPTimeSpanListNew::GetTimeSpanKind() {
    return m_TimeSpanKind;
}

void CQDEPTimeSpanListNew::SetTimeSpanKind(int kind) {
    // Stored without a range check; a kind outside 1..5 is kept and shows as empty text.
    m_TimeSpanKind = kind;
}

LUMCString CQDEPTimeSpanListNew::GetConditionString() {
    // Looked up once, since all entries share the kind. With kind 1 and the text "from-start", the
    // entries Year and Month give "Year(from-start) AND Month(from-start)"; a kind without text
    // still leaves its parentheses, as in "Year()".
    const LUMCString kind = InParentheses(KindText(m_TimeSpanKind, m_pSession));
    LUMCString out;
    for (std::size_t i = 0; i < m_DisplayPointArray.size(); ++i) {
        if (i > 0) {
            out += " AND ";
        }
        // A null entry loses only its heading; its " AND " and the kind still appear.
        if (auto* entry = static_cast<CQDELDisprayColObjectNew*>(m_DisplayPointArray[i]); entry != nullptr) {
            out += entry->GetHead();
        }
        out += kind;
    }
    return out;
}

// The period text comes from a time display column; any other entry gives none.
void CQDEPTimeSpanListNew::GetConditionDetail(LUMCArray<LUMCString, LUMCString const&>& lines, int n) {
    // Only kind 0 is silent here. An unknown kind such as 7 still adds its lines, with empty
    // parentheses.
    if (m_TimeSpanKind == 0) {
        return;
    }
    const LUMCString kind = InParentheses(KindText(m_TimeSpanKind, m_pSession));
    for (void* element : m_DisplayPointArray) {
        auto* entry = static_cast<CQDELDisprayColObjectNew*>(element);
        // Unlike in GetConditionString, a null entry is left out entirely.
        if (entry == nullptr) {
            continue;
        }
        LUMCString period;
        // The array holds untyped pointers, so this check is what permits the downcast below.
        if (entry->IsKindOf("CQDELDisplayTimeObjectNew") != 0) {
            static_cast<CQDELDisplayTimeObjectNew*>(entry)->GetFootStringSTARTEND(&period, n, m_TimeSpanKind);
        }
        // Appended behind the lines the caller already has, in the form "Year(from-start): " and
        // then the period, which stays empty for other kinds of column.
        lines.Add(entry->GetHead() + kind + ": " + period);
    }
}

void CQDEPTimeSpanListNew::Serialize2(std::fstream* stream, short mode) {
    // Mode 1 writes; any other value reads and so changes the list.
    if (mode == 1) {
        // The kind goes on its own line after the version, ahead of the ids. Version 12 cannot be
        // written and raises code 79.
        ListAccess::Axis(*this).Write(stream, lumo::kTagTimeSpanList, &m_TimeSpanKind, kVersionKind);
    } else {
        // A version 13 record has no kind line and sets the kind to 0. A foreign tag or a version
        // outside the readable range, such as 11 or 24, raises code 76 and leaves the kind as it
        // was.
        ListAccess::Axis(*this).Read(stream, lumo::kTagTimeSpanList, &m_TimeSpanKind, kVersionKind);
    }
}
