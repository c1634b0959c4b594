// CQDELAdminPointObjectNew: the record "LAPO" in which a control point is saved in a report document
// and read back from it.
#include <fstream>

#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/record_io.h"

namespace {

// The record versions that brought the lines behind the twenty-eight of every version. The version
// 17 records carry one number between the display option and the required-condition flag whose
// meaning is lost; it is written as 0 and skipped when read.
constexpr std::uint16_t kVersionDispAsData = 14;
constexpr std::uint16_t kVersionUnknownNumber = 17;
constexpr std::uint16_t kVersionRequiredCond = 17;
constexpr std::uint16_t kVersionExtras = 21;
constexpr std::uint16_t kVersionCondTrueFalse = 22;

// Flags are saved as 1 or 0 and only a saved 1 sets one.
std::uint16_t FlagLine(int flag) {
    return flag != 0 ? 1 : 0;
}
int FlagOf(std::uint16_t line) {
    return line == 1 ? 1 : 0;
}

std::uint32_t UidOf(const CQDELAdminPointObjectNew* point) {
    return point != nullptr ? point->GetUID() : ZOV_NONE_ID;
}

} // namespace

void CQDELAdminPointObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::Serialize2");
    CControlPoint::Serialize2(stream, mode);
    if (mode != 1) {
        lumo::RecordReader in(*stream);
        const std::uint16_t version = in.Part(lumo::kTagControlPoint, lumo::kCatalogVersionHighest);
        m_dwViewPointId = in.ULong();
        m_strHead = in.Text();
        m_nType = in.Word();
        m_dwDataType = in.ULong();
        // A record damaged from here on leaves no half-read lists behind.
        try {
            in.Array(&m_arrDisprayUID);
            m_nMaster = in.Word();
            m_nLoadedSortFlag = in.Word();
            m_dwLoadedSortKey = in.ULong();
            m_dwLoadedSortOrder = in.ULong();
            m_iSortAuto = static_cast<int>(in.ULong());
            in.Array(&m_arrCateID);
            in.Array(&m_arrCateKind);
            in.Array(&m_arrCatePos);
            in.Array(&m_arrCondPos);
            in.Array(&m_arrRouteKey);
            in.Array(&m_arrRoute);
            in.Array(&m_arrRouteHeading);
            in.Array(&m_arrRouteComment);
            m_uParentAdminUID = in.UInt();
            m_uChildAdminUID = in.UInt();
            m_strPathInDimension = in.Text();
            m_iIsRecordDate = FlagOf(in.Word());
            m_iFixedItem = FlagOf(in.Word());
            m_iIsDispTotal = FlagOf(in.Word());
            m_nBaseCaseType = in.Word();
            m_nWhereInCondType = in.Word();
            m_iIsDispAsData = version >= kVersionDispAsData ? in.Int() : 0;
            if (version == kVersionUnknownNumber)
                in.Int();
            m_iIsRequiredCond = version >= kVersionRequiredCond ? in.Int() : 0;
            m_iCond_TrueFalse = version >= kVersionCondTrueFalse ? in.Int() : 0;
            if (version >= kVersionExtras) {
                m_strExtra1 = in.Text();
                m_strExtra2 = in.Text();
                m_iExtra1 = in.Int();
                m_iExtra2 = in.Int();
            }
        } catch (const CZovEdizException&) {
            m_strHead = LUMCString();
            m_arrDisprayUID.RemoveAll();
            m_arrCateID.RemoveAll();
            m_arrCateKind.RemoveAll();
            m_arrCatePos.RemoveAll();
            m_arrCondPos.RemoveAll();
            m_arrRouteKey.RemoveAll();
            m_arrRoute.RemoveAll();
            m_arrRouteHeading.RemoveAll();
            m_arrRouteComment.RemoveAll();
            m_strPathInDimension = LUMCString();
            throw;
        }
        return;
    }

    // The display columns are saved with the control point's catalog version.
    const std::uint16_t saveCatalog = GetSaveCatalogVersion();
    SetSaveCatalogVersion(saveCatalog == lumo::kCatalogVersionNotSet ? lumo::kCatalogVersionHighest : saveCatalog);
    std::uint16_t settled = GetSaveCatalogVersion();
    lumo::RecordWriter out(*stream);
    const std::uint16_t version = out.CatalogPart(lumo::kTagControlPoint, &settled);
    out.ULong(m_dwViewPointId);
    out.Text(m_strHead);
    out.Word(m_nType);
    out.ULong(m_dwDataType);
    m_arrDisprayUID.RemoveAll();
    for (void* column : m_arrDispray)
        m_arrDisprayUID.Add(static_cast<CQDELDisprayColObjectNew*>(column)->GetUID());
    out.Array(m_arrDisprayUID);
    out.Word(m_nMaster);
    // Bound to a session, the control point knows its sort keys and saves its choice; loaded without
    // one, it saves what it read. An index outside the keys it holds chooses none.
    if (m_pSession != nullptr) {
        const bool chosen = m_nSortIndex != ZOV_NONE_WORD && m_nSortIndex < m_arrSortKeyId.GetSize() &&
                            m_nSortIndex < m_arrSortKeyOrder.GetSize();
        out.Word(chosen ? 0 : 1);
        out.ULong(chosen ? static_cast<std::uint32_t>(m_arrSortKeyId[m_nSortIndex]) : ZOV_NONE_ID);
        out.ULong(chosen ? static_cast<std::uint32_t>(m_arrSortKeyOrder[m_nSortIndex]) : ZOV_NONE_ID);
    } else {
        out.Word(m_nLoadedSortFlag);
        out.ULong(m_dwLoadedSortKey);
        out.ULong(m_dwLoadedSortOrder);
    }
    out.ULong(static_cast<std::uint32_t>(m_iSortAuto));
    out.Array(m_arrCateID);
    out.Array(m_arrCateKind);
    out.Array(m_arrCatePos);
    out.Array(m_arrCondPos);
    out.Array(m_arrRouteKey);
    out.Array(m_arrRoute);
    out.Array(m_arrRouteHeading);
    out.Array(m_arrRouteComment);
    m_uParentAdminUID = UidOf(m_pParentViewPoint);
    m_uChildAdminUID = UidOf(m_pChildViewPoint);
    out.UInt(m_uParentAdminUID);
    out.UInt(m_uChildAdminUID);
    out.Text(m_strPathInDimension);
    out.Word(FlagLine(m_iIsRecordDate));
    out.Word(FlagLine(m_iFixedItem));
    out.Word(FlagLine(m_iIsDispTotal));
    out.Word(m_nBaseCaseType);
    out.Word(m_nWhereInCondType);
    // Exactly the lines the reader takes at this version, so every version reads back as written.
    if (version >= kVersionDispAsData)
        out.Int(m_iIsDispAsData);
    if (version == kVersionUnknownNumber)
        out.Int(0);
    if (version >= kVersionRequiredCond)
        out.Int(m_iIsRequiredCond);
    if (version >= kVersionCondTrueFalse)
        out.Int(m_iCond_TrueFalse);
    if (version >= kVersionExtras) {
        out.Text(m_strExtra1);
        out.Text(m_strExtra2);
        out.Int(m_iExtra1);
        out.Int(m_iExtra2);
    }
}
