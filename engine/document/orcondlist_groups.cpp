// CQDEPOrCondListNew: the groups of the OR-condition list, their display form and the block "PORC".
//
// A group is a run of entries ANDed together; groups are ORed. The expression text names each entry by
// its placeholder, "(???0 AND ???1 ) OR (???2 )", and the command converter puts each entry's
// condition in its place. The display form, which the footing prints, replaces each placeholder by the
// entry's heading and value and starts a new line after every OR.
//
// The block carries the text, the positions, the unique ids of the entries and the in-use flag; the
// page record turns the ids back into entries after the layout block.
#include <fstream>
#include <string>

#include "document/orcondlist.h"
#include "footing.h"
#include "list_support.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/record_io.h"

namespace {

constexpr char kPlaceholder[] = "???";
constexpr char kOr[] = "OR";
constexpr std::size_t kOrAndBlank = 3; // "OR " between two groups
constexpr unsigned short kTimePointType = 6;
constexpr unsigned short kTimeTemplateType = 11;

CQDELDisprayColObjectNew* Entry(void* entry) {
    return static_cast<CQDELDisprayColObjectNew*>(entry);
}

// What stands in brackets behind an entry's heading: a time control point's condition period, else the
// entry's first label without its trailing blanks.
std::string ValueText(CZovEdizSession* session, CQDELDisprayColObjectNew& entry) {
    CQDELAdminPointObjectNew* point = entry.GetAdmitOb();
    if (point != nullptr) {
        const unsigned short type = point->GetType();
        if (type == kTimePointType || type == kTimeTemplateType)
            return lum_document::PeriodWording(session, lum_document::ConditionPeriodOf(*point));
    }
    LUMCArray<void*, void*> labels;
    LUMCString noMaster;
    entry.GetLabel(&labels, 0, 0, noMaster, 0);
    if (labels.GetSize() == 0)
        return {};
    return lum_document::TrimFootingText(static_cast<const char*>(labels.GetAt(0)));
}

} // namespace

// ---- Groups ---------------------------------------------------------------------------------------

void CQDEPOrCondListNew::MakeProtStr(int number, LUMCString* text) {
    *text = LUMCString(kPlaceholder + std::to_string(number));
}

void CQDEPOrCondListNew::MakeCondStr(LUMCArray<void*, void*>& group) {
    const int first = m_DisplayPointArray.GetSize();
    std::string text = m_ProtString.bytes().empty() ? "(" : " OR (";
    for (int k = 0; k < group.GetSize(); ++k) {
        LUMCString placeholder;
        MakeProtStr(first + k, &placeholder);
        text += placeholder.bytes() + " ";
        if (k + 1 < group.GetSize())
            text += "AND ";
    }
    m_ProtString = LUMCString(m_ProtString.bytes() + text + ")");
}

void CQDEPOrCondListNew::MakeDispPos(LUMCArray<void*, void*>& group) {
    const int first = m_DisplayPointArray.GetSize();
    for (int k = 0; k < group.GetSize(); ++k)
        m_DisplayPosition.Add(static_cast<unsigned long>(first + k));
}

// An empty group would put "()" into the expression with no entry behind it, which no condition can
// be made of: it is refused and the list stays as it was.
int CQDEPOrCondListNew::ORAddCond(LUMCArray<void*, void*>& group) {
    if (group.GetSize() == 0)
        return 0;
    MakeCondStr(group);
    MakeDispPos(group);
    for (void* column : group) {
        if (CQDELAdminPointObjectNew* point = Entry(column)->GetAdmitOb()) {
            point->SetParentViewPoint(nullptr);
            point->SetChildViewPoint(nullptr);
            point->SetSession(m_pSession);
            point->SetDocument(m_pDocument);
        }
        m_DisplayPointArray.Add(column);
    }
    return 1;
}

int CQDEPOrCondListNew::ORAddCond(CPtrArray& group) {
    LUMCArray<void*, void*> native;
    MfcToLumc(group, &native);
    return ORAddCond(native);
}

int CQDEPOrCondListNew::GetProt(CQDELDisprayColObjectNew* entry, LUMCString* placeholder) {
    for (int i = 0; i < m_DisplayPointArray.GetSize(); ++i) {
        if (m_DisplayPointArray.GetAt(i) != entry)
            continue;
        const int number = i < m_DisplayPosition.GetSize() ? static_cast<int>(m_DisplayPosition.GetAt(i)) : i;
        MakeProtStr(number, placeholder);
        return 1;
    }
    return 0;
}

// ---- Display form ---------------------------------------------------------------------------------

void CQDEPOrCondListNew::GetDispString(LUMCArray<LUMCString, LUMCString const&>* lines) {
    lines->RemoveAll();
    std::string rest = m_ProtString.bytes();
    std::string line;
    for (int i = 0; i < m_DisplayPosition.GetSize();) {
        LUMCString placeholder;
        MakeProtStr(i, &placeholder);
        const std::size_t p = rest.find(placeholder.bytes());
        if (p == std::string::npos)
            break; // an expression that does not name every entry shows what it names
        const std::size_t q = rest.find(kOr);
        if (q != std::string::npos && p > q) {
            line += rest.substr(0, q);
            lines->Add(LUMCString(line));
            line.clear();
            rest.erase(0, std::min(rest.size(), q + kOrAndBlank));
            continue;
        }
        line += rest.substr(0, p);
        if (i < m_DisplayPointArray.GetSize()) {
            CQDELDisprayColObjectNew& entry = *Entry(m_DisplayPointArray.GetAt(i));
            line += entry.GetHead().bytes() + "(" + ValueText(m_pSession, entry) + ")";
        }
        rest.erase(0, p + placeholder.bytes().size());
        ++i;
    }
    if (!line.empty())
        lines->Add(LUMCString(line + rest));
}

// ---- MFC forms ------------------------------------------------------------------------------------

void CQDEPOrCondListNew::GetDisplay(CPtrArray* entries) {
    LumcToMfc(m_DisplayPointArray, entries);
}

void CQDEPOrCondListNew::GetAdminPointArray(CPtrArray* points) {
    LUMCArray<void*, void*> native;
    GetAdminPointArray(&native);
    LumcToMfc(native, points);
}

// ---- The block "PORC" -----------------------------------------------------------------------------

// No field depends on the version. Reading takes every field before it changes the list, and appends
// the arrays to what the list holds.
void CQDEPOrCondListNew::Serialize2(std::fstream* stream, short mode) {
    if (mode == 1) {
        const std::uint16_t version = lum_document::ListSaveVersion(m_SaveCatalogVersion);
        SetSaveCatalogVersion(version);
        lum_document::RefuseListVersion(version);
        lum_document::FillUniqueIds<CQDELDisprayColObjectNew>(m_DisplayPointArray, &m_DisplayUniqueID);
        lumo::RecordWriter out(*stream);
        out.VersionedPart(lumo::kTagOrCondList, version);
        out.Text(m_ProtString);
        out.Array(m_DisplayPosition);
        out.Array(m_DisplayUniqueID);
        out.Int(m_IsUse);
        return;
    }
    lumo::RecordReader in(*stream);
    lum_document::ReadListHead(in, lumo::kTagOrCondList);
    LUMCString text = in.Text();
    LUMCArray<unsigned long, unsigned long> positions;
    in.Array(&positions);
    LUMCArray<unsigned int, unsigned int> uids;
    in.Array(&uids);
    const int use = in.Int();
    m_ProtString = text;
    m_DisplayPosition.Append(positions);
    m_DisplayUniqueID.Append(uids);
    m_IsUse = use;
}
