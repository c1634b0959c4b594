// OldFormatAccess: the old-format library's way to the fields of the current document and page that
// the conversion carries (the current classes name it their friend). Internal to LUM_OO_9000.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "objects/docpage.h"

class CQDELDisprayColObject;
class CQDELCloseObject;
class CQDELAdminPointObject;
class CQDELTimePointObject;
class CQDELDataDetailObject;
class CQDEOAlarmObject;
class CQDEPANDORConditionList;
class CQDEPDataList;
class CQDEPOrCondList;
class CQDEPCondList;
class CQDEOANDORObjectGroup;
class CQDEPLayout;
namespace lum_oldformat {
class AndOrNode;
class AxisList;
} // namespace lum_oldformat

class OldFormatAccess {
public:
    // The objects of a layout, field for field between the old and the current classes (the
    // conversions of the old classes call these). Owned members are made anew on the target side.
    static void CopyTo(const CQDELDisprayColObject& from, CQDELDisprayColObjectNew& to);
    static void CopyFrom(CQDELDisprayColObject& to, const CQDELDisprayColObjectNew& from);
    static void CopyTo(const CQDELCloseObject& from, CQDELCloseObjectNew& to);
    static void CopyFrom(CQDELCloseObject& to, const CQDELCloseObjectNew& from);
    static void CopyTo(const CQDELAdminPointObject& from, CQDELAdminPointObjectNew& to);
    static void CopyFrom(CQDELAdminPointObject& to, const CQDELAdminPointObjectNew& from);
    static void CopyTo(const CQDELTimePointObject& from, CQDELTimePointObjectNew& to);
    static void CopyFrom(CQDELTimePointObject& to, const CQDELTimePointObjectNew& from);
    static void CopyTo(const CQDEOAlarmObject& from, CQDEOAlarmObjectNew& to);
    static void CopyFrom(CQDEOAlarmObject& to, const CQDEOAlarmObjectNew& from);
    static void CopyTo(const CQDELDataDetailObject& from, CQDELDataDetailObjectNew& to);
    static void CopyFrom(CQDELDataDetailObject& to, const CQDELDataDetailObjectNew& from);
    static void CopyTo(const CQDEPDataList& from, CQDEPDataListNew& to);
    static void CopyFrom(CQDEPDataList& to, const CQDEPDataListNew& from);
    static void CopyTo(const CQDEPOrCondList& from, CQDEPOrCondListNew& to);
    static void CopyFrom(CQDEPOrCondList& to, const CQDEPOrCondListNew& from);
    // The AND/OR tree; leaves are matched by the items paired by position in the two arrays.
    static void CopyTo(const CQDEPANDORConditionList& from, CQDEPANDORConditionListNew& to,
                       const std::vector<void*>& newItems, const std::vector<void*>& oldItems);
    static void CopyFrom(CQDEPANDORConditionList& to, const CQDEPANDORConditionListNew& from,
                         const std::vector<void*>& newItems, const std::vector<void*>& oldItems);
    // The column, row and time-span lists (the current three have the same fields); a time-span
    // list matches its display columns by view-point ids and carries no links.
    template <class Current> static void ListTo(const lum_oldformat::AxisList& from, Current& to, bool timeSpan);
    template <class Current> static void ListFrom(lum_oldformat::AxisList& to, const Current& from, bool timeSpan);
    // Their points and the display columns named (by position) in `columns` / `displays`.
    static void AxisTo(const lum_oldformat::AxisList& from, const std::vector<CQDELDisprayColObject*>& columns,
                       LUMCArray<void*, void*>& points, LUMCArray<void*, void*>& displays, bool timeSpan);
    static void AxisFrom(lum_oldformat::AxisList& to, const LUMCArray<void*, void*>& points,
                         const LUMCArray<void*, void*>& displays, std::vector<CQDELDisprayColObject*>& columns,
                         bool timeSpan);
    static void CopyTo(const CQDEPCondList& from, CQDEPCondListNew& to);
    static void CopyFrom(CQDEPCondList& to, CQDEPCondListNew& from);
    // The six lists, then the scalar fields; what only the current layout has keeps its values.
    static void CopyTo(CQDEPLayout& from, CQDEPLayoutNew& to);
    static void CopyFrom(CQDEPLayout& to, CQDEPLayoutNew& from);
    // A current control point of the old point's class (template, time point, other), bound to the
    // session and document and filled from it; an old point of the current point's class, filled.
    static CQDELAdminPointObjectNew* MakeCurrent(const CQDELAdminPointObject& from, CZovEdizSession* session,
                                                 CZovEdizDoc* document);
    static CQDELAdminPointObject* MakeOld(const CQDELAdminPointObjectNew& from, CZovEdizSession* session);
    static void SetTimeSpanKind(CQDEPTimeSpanListNew& list, int kind) { list.m_TimeSpanKind = kind; }
    static int TimeSpanKind(const CQDEPTimeSpanListNew& list) { return list.m_TimeSpanKind; }

private:
    static void OperandsTo(const std::vector<lum_oldformat::AndOrNode*>& from, LUMCArray<void*, void*>& to,
                           CZovedizObject* parent, const std::vector<void*>& newItems,
                           const std::vector<void*>& oldItems);
    static void OperandsFrom(std::vector<lum_oldformat::AndOrNode*>& to, const LUMCArray<void*, void*>& from,
                             CQDEOANDORObjectGroup* parent, const std::vector<void*>& newItems,
                             const std::vector<void*>& oldItems);

public:
    struct DocumentFields {
        CZovEdizSession* session = nullptr;
        LUMCString server;
        LUMCString creator;
        LUMCString path;
        int loaded = 0;
        std::int32_t time = 0;
        std::int32_t timeSpan = 0;
        std::uint16_t supported = 0; // the highest version the reader takes
        std::uint16_t stream = 0;    // the version read
        std::uint16_t load = 0;
        std::uint16_t save = 0;
    };
    static DocumentFields Fields(CZovEdizDoc& doc) {
        DocumentFields f;
        f.session = doc.m_pSession;
        f.server = doc.m_ServerName;
        f.creator = doc.m_Creator;
        f.path = doc.m_DocumentPath;
        f.loaded = doc.m_IsLoaded;
        f.time = doc.m_DocTime.GetTime();
        f.timeSpan = doc.m_TimeSpan;
        f.supported = doc.m_SupportedCatalogVersion;
        f.stream = doc.m_StreamCatalogVersion;
        f.load = doc.m_LoadCatalogVersion;
        f.save = doc.m_SaveCatalogVersion;
        return f;
    }
    // Every field but the session, which stays the document's own.
    static void SetFields(CZovEdizDoc& doc, const DocumentFields& f) {
        doc.m_SupportedCatalogVersion = f.supported;
        doc.m_ServerName = f.server;
        doc.m_Creator = f.creator;
        doc.m_DocumentPath = f.path;
        doc.m_IsLoaded = f.loaded;
        doc.m_DocTime = LUMCTime(f.time);
        doc.m_TimeSpan = f.timeSpan;
        doc.m_StreamCatalogVersion = f.stream;
        doc.m_LoadCatalogVersion = f.load;
        doc.m_SaveCatalogVersion = f.save;
    }
    static LUMCArray<void*, void*>& Pages(CZovEdizDoc& doc) { return doc.m_DocPageArray; }

    struct PageFields {
        CZovEdizSession* session = nullptr;
        std::int32_t time = 0;
        std::int32_t timeSpan = 0;
        std::uint16_t load = 0;
        std::uint16_t save = 0;
    };
    static PageFields Fields(CZovEdizDocPageNew& page) {
        return {page.m_pSession, page.m_Time.GetTime(), page.m_TimeSpan, page.m_LoadCatalogVersion,
                page.m_SaveCatalogVersion};
    }
    static void SetFields(CZovEdizDocPageNew& page, const PageFields& f) {
        page.m_pSession = f.session;
        page.m_Time = LUMCTime(f.time);
        page.m_TimeSpan = f.timeSpan;
        page.m_LoadCatalogVersion = f.load;
        page.m_SaveCatalogVersion = f.save;
    }
};
