// CQDELDisprayColObjectNew: one shown column of a control point, its labels and flags, its texts for
// foot notes, and its record "LDCO".
#include "objects/displaycolumn.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "code_page.h"
#include "cond_truefalse.h"
#include "display_text.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/record_io.h"
#include "session/apiresource.h"
#include "session/session.h"
#include "state_flags.h"

namespace {

constexpr char kClassName[] = "CQDELDisprayColObjectNew::";
constexpr char kControlPointClass[] = "CQDELAdminPointObjectNew";

// Record versions from which the "LDCO" record carries more lines.
constexpr std::uint16_t kVersionTotalLabel = 18; // the total-label flag
constexpr std::uint16_t kVersionWebData = 21;    // web data, reserved text 1, reserved ints
constexpr std::uint16_t kVersionReserved = 22;   // reserved texts 2 to 5, reserved longs

constexpr std::string_view kIdeographicSpace = "\x81\x40";

// A label as it goes into a foot note: without trailing blanks, line feeds and tabs, then without
// trailing ideographic spaces.
std::string TrimmedLabel(const char* label) {
    std::string text = label != nullptr ? label : "";
    const std::size_t end = text.find_last_not_of(" \n\t");
    text.erase(end == std::string::npos ? 0 : end + 1);
    while (text.size() >= kIdeographicSpace.size() &&
           std::string_view(text).substr(text.size() - kIdeographicSpace.size()) == kIdeographicSpace)
        text.erase(text.size() - kIdeographicSpace.size());
    return text;
}

void* LabelAddress(const LUMCString& label) {
    return const_cast<char*>(static_cast<const char*>(label));
}

} // namespace

namespace lumo {

LUMCString CutDisplayText(const LUMCString& text, int maximum) {
    const std::string& bytes = text.bytes();
    if (maximum < 0 || bytes.size() <= static_cast<std::size_t>(maximum))
        return text;
    const std::size_t cut = maximum > 6 ? static_cast<std::size_t>(maximum - 6) : 0;
    // Walk whole characters: a cut inside a two-byte character keeps its second byte.
    std::size_t end = 0;
    while (end < cut) {
        const bool lead =
            qv::platform::IsDBCSLeadByte(static_cast<unsigned char>(bytes[end])) && end + 1 < bytes.size();
        end += lead ? 2 : 1;
    }
    return LUMCString(bytes.substr(0, end) + " ...");
}

} // namespace lumo

// ---- Construction and assignment ----------------------------------------------------------------

// The save catalog version and the control point's unique id start as "not set": a control point
// sets the version before every write, and the write sets the unique id.
CQDELDisprayColObjectNew::CQDELDisprayColObjectNew()
    : m_dwId(0), m_nType(0), m_pAdmitOb(nullptr), m_uAdminUID(ZOV_NONE_ID), m_dwWidth(ZOV_NONE_ID), m_nMaxCellLength(0),
      m_nFlag(lumo::kFlagOpen), m_iIsDispTotalLabel(1), m_nSaveCatalogVersion(ZOV_NONE_WORD), m_iReserve1(0),
      m_iReserve2(0), m_lReserve1(0), m_lReserve2(0), m_lReserve3(0), m_iIsDispMaster(0) {
    m_strClassName += kClassName;
}

void CQDELDisprayColObjectNew::SetData(unsigned long id, LUMCString heading, unsigned short type,
                                       CQDELAdminPointObjectNew* point) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetData");
    m_dwId = static_cast<std::uint32_t>(id);
    m_strHead = heading;
    m_nType = type;
    m_pAdmitOb = point;
}

CQDELDisprayColObjectNew& CQDELDisprayColObjectNew::operator=(const CQDELDisprayColObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::operator=");
    if (this == &source)
        return *this;
    m_dwId = source.m_dwId;
    m_strHead = source.m_strHead;
    m_arrLabel = source.m_arrLabel;
    m_nType = source.m_nType;
    m_dwWidth = source.m_dwWidth;
    m_nMaxCellLength = source.m_nMaxCellLength;
    m_nFlag = source.m_nFlag;
    m_iIsDispTotalLabel = source.m_iIsDispTotalLabel;
    m_strWebData = source.m_strWebData;
    m_strReserve1 = source.m_strReserve1;
    m_iReserve1 = source.m_iReserve1;
    m_iReserve2 = source.m_iReserve2;
    m_strReserve2 = source.m_strReserve2;
    m_strReserve3 = source.m_strReserve3;
    m_strReserve4 = source.m_strReserve4;
    m_strReserve5 = source.m_strReserve5;
    m_lReserve1 = source.m_lReserve1;
    m_lReserve2 = source.m_lReserve2;
    m_lReserve3 = source.m_lReserve3;
    m_iIsDispMaster = source.m_iIsDispMaster;
    return *this;
}

// ---- Identity and heading -----------------------------------------------------------------------

void CQDELDisprayColObjectNew::GetData(unsigned long& id, LUMCString& heading, unsigned short& type) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetData");
    id = m_dwId;
    heading = m_strHead;
    type = m_nType;
}

CString CQDELDisprayColObjectNew::mfc_GetHead() {
    return LumcToMfc(m_strHead);
}

void CQDELDisprayColObjectNew::SetHead(CString& heading) {
    m_strHead = MfcToLumc(heading);
}

void CQDELDisprayColObjectNew::GetText(const char** text) {
    *text = m_strHead;
}
void CQDELDisprayColObjectNew::GetText(LUMCString& text) {
    text = m_strHead;
}
void CQDELDisprayColObjectNew::GetText(CString& text) {
    LumcToMfc(m_strHead, &text);
}

// ---- Labels -------------------------------------------------------------------------------------

CStringArray CQDELDisprayColObjectNew::mfc_GetLabel() {
    CStringArray labels;
    LumcToMfc(m_arrLabel, &labels);
    return labels;
}

void CQDELDisprayColObjectNew::SetLabel(TextList& labels) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetLabel");
    m_arrLabel = labels;
}
void CQDELDisprayColObjectNew::SetLabel(CStringArray& labels) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetLabel(MFC)");
    MfcToLumc(labels, &m_arrLabel);
}

CQDELDisprayColObjectNew::TextList* CQDELDisprayColObjectNew::GetLabelPtr() {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetLabelPtr");
    m_arrLabel.RemoveAll();
    return &m_arrLabel;
}

void CQDELDisprayColObjectNew::GetLabel(int index, LUMCString* out) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetLabel");
    if (index < 0 || index >= m_arrLabel.GetSize())
        out->Empty();
    else
        *out = m_arrLabel.GetAt(index);
}

// Labels are fetched through the control point only while the column has none; the pointers handed
// out stay valid while the labels are unchanged.
int CQDELDisprayColObjectNew::GetLabel(PtrList* out, int reload, int mode, LUMCString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetLabel");
    out->RemoveAll();
    if (reload != 0 && m_arrLabel.GetSize() == 0 && m_pAdmitOb != nullptr) {
        CControlPoint::IdList ids;
        CControlPoint::IdList places;
        m_pAdmitOb->GetCategoryInfo(&ids, &places, reload, mode, key, option);
    }
    for (const LUMCString& label : m_arrLabel)
        out->Add(LabelAddress(label));
    return 1;
}

int CQDELDisprayColObjectNew::GetLabel(long limit, PtrList* out, int reload, int mode, LUMCString& key,
                                       unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetLabel");
    out->RemoveAll();
    if (reload != 0 && m_arrLabel.GetSize() == 0 && m_pAdmitOb != nullptr) {
        CControlPoint::IdList ids;
        CControlPoint::IdList places;
        const int result = m_pAdmitOb->GetCategoryInfo(limit, &ids, &places, reload, mode, key, option);
        if (result != 1)
            return result;
    }
    for (const LUMCString& label : m_arrLabel)
        out->Add(LabelAddress(label));
    return 1;
}

int CQDELDisprayColObjectNew::GetLabel(CPtrArray* out, int reload, int mode, CString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetLabel(MFC)");
    LUMCString nativeKey = MfcToLumc(key);
    PtrList labels;
    const int result = GetLabel(&labels, reload, mode, nativeKey, option);
    LumcToMfc(labels, out);
    return result;
}

int CQDELDisprayColObjectNew::GetLabel(long limit, CPtrArray* out, int reload, int mode, CString& key,
                                       unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetLabel(MFC)");
    LUMCString nativeKey = MfcToLumc(key);
    PtrList labels;
    const int result = GetLabel(limit, &labels, reload, mode, nativeKey, option);
    LumcToMfc(labels, out);
    return result;
}

// ---- The control point --------------------------------------------------------------------------

// Any object may come in under the control point's type, so it is seen only as the object root it
// certainly is (at the same address in every class of the model): no member of the control point
// is reached before the class test.
int CQDELDisprayColObjectNew::CheckAdmitOb(CQDELAdminPointObjectNew* point) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::CheckAdmitOb");
    if (point == nullptr)
        return 2;
    const auto* object = reinterpret_cast<const CZovedizObject*>(point);
    return object->IsKindOf(LUMCString(kControlPointClass)) != 0 ? 1 : 4;
}

// Without a control point there is no view point whose existence could be kept or asked.
void CQDELDisprayColObjectNew::SetExistFlag(int exists) {
    if (m_pAdmitOb != nullptr)
        m_pAdmitOb->SetExistFlag(exists);
}
int CQDELDisprayColObjectNew::GetExistFlag() {
    return m_pAdmitOb != nullptr ? m_pAdmitOb->GetExistFlag() : 0;
}

// ---- Display settings ---------------------------------------------------------------------------

void CQDELDisprayColObjectNew::SetWidth(unsigned long width) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetWidth");
    m_dwWidth = static_cast<std::uint32_t>(width);
}
unsigned long CQDELDisprayColObjectNew::GetWidth() {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetWidth");
    return m_dwWidth;
}

void CQDELDisprayColObjectNew::SetOpenFlag(int open) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetOpenFlag");
    m_nFlag = lumo::WithOpenMark(m_nFlag, open);
}
int CQDELDisprayColObjectNew::GetOpenFlag() {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetOpenFlag");
    return m_nFlag & lumo::kFlagOpen;
}
void CQDELDisprayColObjectNew::SetSelectedFlag(int selected) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetSelectedFlag");
    m_nFlag = lumo::WithSelectedMark(m_nFlag, selected);
}
int CQDELDisprayColObjectNew::GetSelectedFlag() {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetSelectedFlag");
    return m_nFlag & lumo::kFlagSelected;
}

unsigned short CQDELDisprayColObjectNew::GetSaveCatalogVersion() {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetSaveCatalogVersion");
    return m_nSaveCatalogVersion;
}
void CQDELDisprayColObjectNew::SetSaveCatalogVersion(unsigned short version) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetSaveCatalogVersion");
    m_nSaveCatalogVersion = version;
}

std::string CQDELDisprayColObjectNew::GetWebData() {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetWebData");
    return m_strWebData.bytes();
}
void CQDELDisprayColObjectNew::SetWebData(std::string data) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::SetWebData");
    m_strWebData = LUMCString(std::move(data));
}

// The heading, ": ", then the labels of the categories in the condition (or the catalogue text of
// an all-true or all-false setting), cut to the maximum length. Only the categories the control
// point holds are listed: a foot note makes no dictionary request.
void CQDELDisprayColObjectNew::GetFootString(LUMCString* out, int maximum, bool ignoreSetting) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::GetFootString");
    std::string text = m_strHead.bytes() + ": ";
    if (m_pAdmitOb != nullptr) {
        CControlPoint::IdList ids;
        CControlPoint::WordList selected;
        CControlPoint::PtrList labels;
        LUMCString key;
        m_pAdmitOb->GetCondInfo(&ids, &selected, &labels, 0, 0, key, 0);
        const int setting = ignoreSetting ? 0 : m_pAdmitOb->GetCondTrueFalse();
        if (setting != 0) {
            text += lumo::CondTrueFalseText(m_pAdmitOb->GetSession(), setting);
        } else {
            const std::size_t count = std::min(selected.size(), labels.size());
            for (std::size_t i = 0; i < count && text.size() < static_cast<std::size_t>(maximum); ++i) {
                if (selected[i] == 0)
                    continue;
                text += TrimmedLabel(static_cast<const char*>(labels[i]));
                text += ", ";
            }
        }
    }
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.back() == ',')
        text.pop_back();
    *out = lumo::CutDisplayText(LUMCString(std::move(text)), maximum);
}

// ---- The record "LDCO" --------------------------------------------------------------------------

// Writing stores the control point's unique id as the column's own; a column without a control
// point writes the "none" id. Reading appends the labels, reads into the control point's unique id
// (the page links the column later) and leaves the link, the maximum cell length, the flags and
// the save catalog version as they were. A damaged record changes none of the column's fields.
void CQDELDisprayColObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELDisprayColObjectNew::Serialize2");
    CZovedizObject::Serialize2(stream, mode);
    if (mode == 1) {
        lumo::RecordWriter out(*stream);
        const std::uint16_t version = out.CatalogPart(lumo::kTagDisplayColumn, &m_nSaveCatalogVersion);
        m_uAdminUID = m_pAdmitOb != nullptr ? m_pAdmitOb->GetUID() : ZOV_NONE_ID;
        out.UInt(m_dwId);
        out.Text(m_strHead);
        out.Word(m_nType);
        out.UInt(m_uAdminUID);
        out.UInt(m_dwWidth);
        out.Array(m_arrLabel);
        if (version >= kVersionTotalLabel)
            out.Int(m_iIsDispTotalLabel);
        if (version >= kVersionWebData) {
            out.Text(m_strWebData);
            out.Text(m_strReserve1);
            out.Int(m_iReserve1);
            out.Int(m_iReserve2);
        }
        if (version >= kVersionReserved) {
            out.Text(m_strReserve2);
            out.Text(m_strReserve3);
            out.Text(m_strReserve4);
            out.Text(m_strReserve5);
            out.Long(m_lReserve1);
            out.Long(m_lReserve2);
            out.Long(m_lReserve3);
        }
        return;
    }
    lumo::RecordReader in(*stream);
    const std::uint16_t version = in.Part(lumo::kTagDisplayColumn, lumo::kCatalogVersionHighest);
    CQDELDisprayColObjectNew read(*this);
    read.m_arrLabel.RemoveAll();
    read.m_dwId = in.UInt();
    read.m_strHead = in.Text();
    read.m_nType = in.Word();
    read.m_uAdminUID = in.UInt();
    read.m_dwWidth = in.UInt();
    in.Array(&read.m_arrLabel);
    read.m_iIsDispTotalLabel = version >= kVersionTotalLabel ? in.Int() : 1;
    if (version >= kVersionWebData) {
        read.m_strWebData = in.Text();
        read.m_strReserve1 = in.Text();
        read.m_iReserve1 = in.Int();
        read.m_iReserve2 = in.Int();
    }
    if (version >= kVersionReserved) {
        read.m_strReserve2 = in.Text();
        read.m_strReserve3 = in.Text();
        read.m_strReserve4 = in.Text();
        read.m_strReserve5 = in.Text();
        read.m_lReserve1 = in.Long();
        read.m_lReserve2 = in.Long();
        read.m_lReserve3 = in.Long();
    }
    TextList labels = m_arrLabel;
    labels.insert(labels.end(), read.m_arrLabel.begin(), read.m_arrLabel.end());
    CQDELDisprayColObjectNew::operator=(read);
    m_arrLabel = std::move(labels);
    m_uAdminUID = read.m_uAdminUID;
}
