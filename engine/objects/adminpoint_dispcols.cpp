// The display columns of a control point: created from the dictionary the first time they are asked
// for (bit 2 of m_nGetInfoFlag, set before the request, so a failed creation is not tried again),
// handed out as pointers the point keeps owning, taken over from a loaded document, and the heading
// list that decides whether category labels are masked.
#include <cstdint>
#include <memory>

#include "adminpoint_support.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

using lumo::adminpoint::ColumnAt;
using lumo::adminpoint::DumpPointLine;
using PtrList = CControlPoint::PtrList;
using TextList = CControlPoint::TextList;

constexpr std::uint16_t kColumnsAsked = 2;
constexpr unsigned int kMasterColumnType = 1;

} // namespace

int CQDELAdminPointObjectNew::CreateDisplayObject() {
    DumpPointLine("CreateDispColObject", " Start");
    if (m_arrDispray.GetSize() != 0 || (m_nGetInfoFlag & kColumnsAsked) != 0) {
        DumpPointLine("CreateDispColObject", " End");
        return 1;
    }
    // Without a session nothing can be asked, so nothing has been tried: a later call may ask.
    if (m_pSession == nullptr) {
        DumpPointLine("CreateDispColObject", " Error End");
        return 0;
    }
    m_nGetInfoFlag |= kColumnsAsked;

    CQDEIDictionaryInfo::StringList headings;
    CQDEIDictionaryInfo::FlagList types;
    CQDEIDictionaryInfo::IdList ids;
    CQDEIDictionaryInfo info;
    void* cv = m_pSession->GetCVT();
    CQDEDRegisterMessage* messages = m_pSession->GetRegMegPtr();
    const char* routeKey = nullptr;
    const char* routeText = nullptr;
    int result = 0;
    if (CQDEIGetInfo().IsDataAllValue(m_dwViewPointId) == 0)
        result = info.GetDispCol(cv, messages, m_dwViewPointId, &headings, &types, &ids);
    else if (lumo::adminpoint::FirstRoute(m_arrRouteKey, m_arrRoute, &routeKey, &routeText))
        result =
            info.GetDispColDataAllValue(cv, messages, m_dwViewPointId, routeKey, routeText, &headings, &types, &ids);
    if (result == 0) {
        DumpPointLine("CreateDispColObject", " Error End");
        return 0;
    }
    for (int i = 0; i < ids.GetSize(); ++i) {
        auto column = std::make_unique<CQDELDisprayColObjectNew>();
        const LUMCString heading = i < headings.GetSize() ? headings.GetAt(i) : LUMCString();
        const unsigned int type = i < types.GetSize() ? types.GetAt(i) : 0;
        column->SetData(ids.GetAt(i), heading, static_cast<unsigned short>(type), this);
        m_arrDispray.Add(column.get());
        column.release();
        if (type == kMasterColumnType)
            m_nMaster = static_cast<std::uint16_t>(i);
    }
    DumpPointLine("CreateDispColObject", " End");
    return 1;
}

int CQDELAdminPointObjectNew::GetDispray(PtrList* columns, int create) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetDispray");
    if (columns == nullptr)
        return 0;
    columns->RemoveAll();
    if (create != 0 && CreateDisplayObject() == 0)
        return 0;
    *columns = m_arrDispray;
    return columns->GetSize();
}

int CQDELAdminPointObjectNew::GetDispray(CPtrArray* columns, int create) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetDispray(MFC)");
    PtrList engineColumns;
    const int result = GetDispray(&engineColumns, create);
    LumcToMfc(engineColumns, columns);
    return result;
}

// The list holds display columns only: anything else is left with the caller, as a null pointer is.
int CQDELAdminPointObjectNew::AddDispray(CZovedizObject* column) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::AddDispray");
    if (auto* displayColumn = dynamic_cast<CQDELDisprayColObjectNew*>(column); displayColumn != nullptr)
        m_arrDispray.Add(displayColumn);
    return m_arrDispray.GetSize();
}

// Any object may come in under the column's type: it is seen only as the object root it certainly is.
int CQDELAdminPointObjectNew::CheckDispColOb(CQDELDisprayColObjectNew* column) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CheckDispColOb");
    if (column == nullptr)
        return 2;
    const auto* object = reinterpret_cast<const CZovedizObject*>(column);
    return object->IsKindOf(LUMCString("CQDELDisprayColObjectNew")) != 0 ? 1 : 4;
}

int CQDELAdminPointObjectNew::CheckDispColArray(PtrList* columns) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CheckDispColArray");
    return columns != nullptr ? 1 : 2;
}

// The headings of the display columns as the dictionary lists them, then the point's own heading as
// the dictionary describes it. An all-value point stops at its first failed request, with nothing.
void CQDELAdminPointObjectNew::MakeHeadingList(TextList* headings) {
    DumpPointLine("MakeHeadingList", " Start");
    if (headings != nullptr)
        headings->RemoveAll();
    if (headings == nullptr || m_pSession == nullptr) {
        DumpPointLine("MakeHeadingList", " Error End");
        return;
    }
    void* cv = m_pSession->GetCVT();
    CQDEDRegisterMessage* messages = m_pSession->GetRegMegPtr();
    const std::uint32_t viewPointId = GetViewPointId();
    LUMCString heading, comment, firstTime, secondTime, text1, schema, name2, name3, name4, name7, text5, lastText;
    std::int32_t code1 = 0, columnType = 0, code2 = 0, code3 = 0, number3 = 0, number4 = 0;
    CQDEIDictionaryInfo::StringList list;
    CQDEIDictionaryInfo::FlagList types;
    CQDEIDictionaryInfo::IdList ids;
    CQDEIGetInfo info;
    CQDEIDictionaryInfo dictionary;
    if (info.IsDataAllValue(viewPointId) != 0) {
        const char* table = nullptr;
        const char* column = nullptr;
        if (!lumo::adminpoint::FirstRoute(m_arrRouteKey, m_arrRoute, &table, &column) ||
            info.GetDetailAggInfoDataAllValue(cv, messages, viewPointId, table, column, &heading, &comment, &firstTime,
                                              &secondTime, &text1, &code1, &columnType, &code2, &schema, &name2, &name3,
                                              &name4, &name7, &code3, &number3, &text5, &number4, &lastText) == 0 ||
            dictionary.GetDispColDataAllValue(cv, messages, viewPointId, table, column, &list, &types, &ids) == 0) {
            DumpPointLine("MakeHeadingList", " Error End");
            return;
        }
    } else {
        info.GetDetailAggInfo2(cv, messages, viewPointId, &heading, &comment, &firstTime, &secondTime, &text1, &code1,
                               &columnType, &code2, &schema, &name2, &name3, &name4, &name7, &code3, &number3, &text5,
                               &number4, &lastText);
        dictionary.GetDispCol(cv, messages, viewPointId, &list, &types, &ids);
    }
    list.Add(heading);
    *headings = list;
    DumpPointLine("MakeHeadingList", " End");
}

void CQDELAdminPointObjectNew::GetText(const char** text) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetText");
    if (text != nullptr)
        *text = m_strHead;
}

unsigned short CQDELAdminPointObjectNew::GetType() {
    return m_nType;
}
