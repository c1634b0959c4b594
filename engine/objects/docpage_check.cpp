// The page's layout check: before a query is built, CheckLayout decides whether the engine can run the
// page's layout. The checks run in a fixed order and the first that fails gives the result; 1 means
// every check passed.
//
// The check is not read-only: time control points without a fixed closing-date object get the one in
// use (the three closing-date steps), and a passing layout has the admin points of its row and column
// lists relisted in the order of their first entry. The status argument is written only by the
// closing-date queries; a value other than 1 there means the check could not complete.
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document/layout.h"
#include "document/lists.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "serveraccess/dictionaryinfo.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

// Results of the check, one per step that can fail.
enum LayoutCheck : int {
    kLayoutNormal = 1,             // KEST_LAYOUT_NORMAL
    kLayoutItemGone = 0x2,         // a placed item no longer exists
    kLayoutNoData = 0x4,           // no data item
    kLayoutManyTables = 0x8,       // several parent tables for a detail list or a layout without columns
    kLayoutSortManyTables = 0x10,  // sort or ABC setting with several parent tables
    kLayoutSortRowOption = 0x20,   // sort or ABC setting the row options do not allow; column kind query failed
    kLayoutCloseInfo = 0x40,       // closing-date information of a time control point unusable
    kLayoutAbcColumns = 0x80,      // ABC setting with column entries on an older server
    kLayoutAbcBorder = 0x100,      // ABC borders lack 100
    kLayoutAnalysisNoRows = 0x200, // analysis settings without row entries
    kLayoutNoTotal = 0x400,        // sort or analysis with columns but without totals
    kLayoutFixedChain = 0x800,     // the row chain starts with a fixed item
    kLayoutOptions = 0x1000,       // option combination refused for layout type 2
    kLayoutMethod = 0x2000,        // aggregation method refused for layout type 2
    kLayoutPrevNoTime = 0x4000,    // previous-period comparison without a time control point on the columns
    kLayoutPrevServer = 0x4001,    // previous-period comparison rejected by the server
    kLayoutSelfReference = 0x4002, // a calculated item refers to itself
    kLayoutTrueFalse = 0x4004,     // condition set to 2 where the tree's all-AND test holds
    kLayoutDbType8 = 0x80000,      // DB-type-8 page of calculated or form-0x107 items without rows or columns
    kLayoutCondFile = 0x100000,    // a condition read from a file
};

// Server versions from which the ABC analysis works alongside column entries, and from which layout
// type 2 has its own option and method checks.
constexpr std::int32_t kAbcWithColumnsServer = 40300000;
constexpr std::int32_t kLayoutType2Server = 40200000;

// Internal dictionary types of control points.
constexpr unsigned short kTypeTime = 6;
constexpr unsigned short kTypeTimeTemplate = 11;
constexpr unsigned short kTypeViewPoint = 3;

constexpr unsigned long kDbType8 = 8;
constexpr unsigned short kFormStandalone = 0x107;
constexpr int kCondSetToTwo = 2;
constexpr int kReadsCondFile = 1;

// Bits of the layout's option words.
constexpr std::uint32_t kOptRowSubTotal = 0x4;
constexpr std::uint32_t kOptRowTotal = 0x8;
constexpr std::uint32_t kOptRowPos = 0x10;
constexpr std::uint32_t kOptColumnTotalShown = 0x400;
constexpr std::uint16_t kOpt2ColumnTotalByPoint = 0x1;
constexpr std::uint16_t kOpt2RowEach = 0x20;
constexpr std::uint16_t kOpt2Type2Checks = 0x40;

// The aggregation methods a layout of type 2 with its own checks accepts.
constexpr int kType2Methods[] = {0, 1, 2, 3, 4, 6, 18};

// The unit codes the server reads for the previous-period units 0..4.
constexpr unsigned int kPrevUnitCode[] = {1, 2, 3, 4, 7};

using Items = std::vector<CQDELDataDetailObjectNew*>;
using Points = std::vector<CQDELAdminPointObjectNew*>;

Items DataItems(CQDEPDataListNew* list) {
    Items out;
    for (void* entry : *list->GetDataArray())
        if (entry != nullptr)
            out.push_back(static_cast<CQDELDataDetailObjectNew*>(entry));
    return out;
}

// The control points of a list's display entries, one per entry, in entry order.
Points EntryPoints(LUMCArray<void*, void*>* entries) {
    Points out;
    for (void* entry : *entries)
        if (entry != nullptr)
            if (CQDELAdminPointObjectNew* point = static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb())
                out.push_back(point);
    return out;
}

bool IsTimePoint(CControlPoint* point) {
    const unsigned short type = point->GetType();
    return type == kTypeTime || type == kTypeTimeTemplate;
}

// A data item whose sort setting carries none of the three kinds counts as unsorted (kind 1).
unsigned short SortKind(CQDELDataDetailObjectNew* item) {
    unsigned short first = 1;
    unsigned short second = 0;
    unsigned short third = 0;
    item->GetSortInformation(&first, &second, &third);
    return first;
}

int AbcValue(CQDELDataDetailObjectNew* item) {
    int accumulate = 0;
    int ratio = 0;
    int abc = 0;
    item->GetORForm(&accumulate, &ratio, &abc);
    return abc;
}

// The data-item test of the sort steps: a sorted item, or an ABC item on a server that cannot combine
// the ABC analysis with it.
bool SortOrAbcRefused(const Items& items, std::int32_t version) {
    for (CQDELDataDetailObjectNew* item : items)
        if (SortKind(item) != 1 || (AbcValue(item) != 0 && version < kAbcWithColumnsServer))
            return true;
    return false;
}

// The closing-date steps over the time control points of one axis that have no closing-date object
// fixed yet: 0 when every one is settled, else the step's result.
int SettleClosingDates(const Points& points, int* status, int kindQueryFailure) {
    for (CQDELAdminPointObjectNew* point : points) {
        if (!IsTimePoint(point) || point->GetUseIndex() != -1)
            continue;
        auto* time = dynamic_cast<CQDELTimePointObjectNew*>(point);
        if (time == nullptr)
            return kLayoutCloseInfo; // a time control point without closing-date objects has no kind
        const int kinds = time->GetKindCloseInfo(status);
        if (*status != 1)
            return kindQueryFailure;
        if (kinds != 1)
            return kLayoutCloseInfo;
        CControlPoint::PtrList objects;
        time->GetCloseObject(status, &objects);
        if (*status != 1)
            return kLayoutCloseInfo;
        for (int i = 0; i < objects.GetSize(); ++i) {
            int use = 0;
            static_cast<CQDELCloseObjectNew*>(objects.GetAt(i))->GetUse(&use);
            if (use != 0) {
                time->SetUseIndex(i);
                break;
            }
        }
    }
    return 0;
}

// The condition-list control points of the display entries (kind 1).
Points ConditionPoints(CQDEPCondListNew* list) {
    Points out;
    for (int i = 0; i < list->GetCount(); ++i) {
        void* entry = list->GetDetailArray()->GetAt(i);
        if (entry != nullptr && list->GetItemKind(i) == CQDEPCondListNew::kKindDisplay)
            if (CQDELAdminPointObjectNew* point = static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb())
                out.push_back(point);
    }
    return out;
}

Items ConditionItems(CQDEPCondListNew* list) {
    Items out;
    for (int i = 0; i < list->GetCount(); ++i) {
        void* entry = list->GetDetailArray()->GetAt(i);
        if (entry != nullptr && list->GetItemKind(i) == CQDEPCondListNew::kKindDataItem)
            out.push_back(static_cast<CQDELDataDetailObjectNew*>(entry));
    }
    return out;
}

// The row chain test: the last chain end among the row entries' control points (a view point shown
// twice counts once) is followed back to the first point of its chain. Links read from a file can
// loop, so the walk stops at a point it has met.
bool RowChainStartsFixed(const Points& rowPoints) {
    Points kept;
    std::set<std::uint32_t> viewPoints;
    for (CQDELAdminPointObjectNew* point : rowPoints) {
        if (point->GetType() == kTypeViewPoint) {
            if (!viewPoints.insert(point->GetViewPointId()).second)
                continue;
        }
        kept.push_back(point);
    }
    CQDELAdminPointObjectNew* end = nullptr;
    for (CQDELAdminPointObjectNew* point : kept)
        if (point->GetChildViewPoint() == nullptr)
            end = point;
    if (end == nullptr)
        return false;
    std::set<CQDELAdminPointObjectNew*> met{end};
    CQDELAdminPointObjectNew* first = end;
    while (CQDELAdminPointObjectNew* parent = first->GetParentViewPoint()) {
        if (!met.insert(parent).second)
            break;
        first = parent;
    }
    return first->IsFixedItem() != 0;
}

void SplitTableId(const LUMCString& id, LUMCString* schema, LUMCString* table) {
    const std::string& bytes = id.bytes();
    const std::size_t dot = bytes.find('.');
    if (dot == std::string::npos) {
        *schema = LUMCString();
        *table = LUMCString();
        return;
    }
    *schema = LUMCString(bytes.substr(0, dot).c_str());
    *table = LUMCString(bytes.substr(dot + 1).c_str());
}

void TraceServerError(CZovEdizSession* session, const void* page) {
    KestApiTrace(session, page, KEST_TRACE_ERROR, 0, "CZovEdizDocPageNew::CheckLayout", "SERVER ERROR msg=%s",
                 session != nullptr ? session->GetServerMessage() : "");
}

} // namespace

int CZovEdizDocPageNew::CheckLayout(int* status, std::string* text1, std::string* text2) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CheckLayout");
    if (text1 != nullptr)
        text1->clear();
    if (text2 != nullptr)
        text2->clear();
    CQDEPLayoutNew& layout = m_Layout;
    const std::int32_t version = m_pSession != nullptr ? m_pSession->GetServerVersion() : 0;
    const std::uint32_t option = static_cast<std::uint32_t>(layout.GetOptionInf());
    const std::uint16_t option2 = layout.GetOptionInf2();
    CQDEPColumnListNew* columns = layout.GetColumnList();
    CQDEPRowListNew* rows = layout.GetRowList();
    CQDEPCondListNew* conditions = layout.GetCondList();

    if (layout.IsExistAll() == 0)
        return kLayoutItemGone;
    const Items items = DataItems(layout.GetDataList());
    if (items.empty())
        return kLayoutNoData;

    const int queryType = GetQueryType();
    StringArray parents;
    GetParentTableList(&parents);
    if (queryType != 0 && parents.GetSize() > 1)
        return kLayoutManyTables;
    if (queryType == 0 && parents.GetSize() > 1 && SortOrAbcRefused(items, version))
        return kLayoutSortManyTables;
    if (queryType == 0) {
        const bool rowOptionsClear =
            (option2 & kOpt2RowEach) == 0 && (option & kOptRowSubTotal) == 0 && (option & kOptRowTotal) == 0;
        const bool rowsAllowSorting = rowOptionsClear || (option & kOptRowPos) != 0;
        if (!rowsAllowSorting && SortOrAbcRefused(items, version))
            return kLayoutSortRowOption;
    }

    const Points columnPoints = EntryPoints(columns->GetDisplayPointArray());
    const Points rowPoints = EntryPoints(rows->GetDisplayPointArray());
    if (const int failed = SettleClosingDates(columnPoints, status, kLayoutSortRowOption))
        return failed;
    if (const int failed = SettleClosingDates(rowPoints, status, kLayoutCloseInfo))
        return failed;
    if (const int failed = SettleClosingDates(ConditionPoints(conditions), status, kLayoutCloseInfo))
        return failed;

    bool sortFlag = false;
    bool analysisFlag = false;
    bool abcFlag = false;
    for (CQDELDataDetailObjectNew* item : items) {
        if (SortKind(item) != 1)
            sortFlag = true;
        int accumulate = 0;
        int ratio = 0;
        int abc = 0;
        item->GetORForm(&accumulate, &ratio, &abc);
        int difference = 0;
        item->GetDiffOption(&difference);
        int rank = 0;
        int rankMode = 0;
        int divideMode = 0;
        int divideNum = 0;
        item->GetRankInfo(&rank, &rankMode, &divideMode, &divideNum);
        if (accumulate != 0 || ratio != 0 || abc != 0 || difference != 0 || rank != 0)
            analysisFlag = true;
        if (abc != 0) {
            abcFlag = true;
            break;
        }
    }

    if (queryType == 0) {
        if (abcFlag) {
            if (version < kAbcWithColumnsServer && columns->GetCount() > 0)
                return kLayoutAbcColumns;
            StringArray labels;
            StringArray borders;
            int kind = 0;
            LUMCString varBorder;
            LUMCString varLabel;
            int value = 0;
            layout.GetABCOption(&labels, &borders, &kind, &varBorder, &varLabel, &value);
            bool hasHundred = false;
            for (const LUMCString& border : borders)
                if (std::atof(border) == 100.0)
                    hasHundred = true;
            if (!hasHundred)
                return kLayoutAbcBorder;
        }
        if (analysisFlag && rows->GetCount() == 0)
            return kLayoutAnalysisNoRows;
        const bool ordered = version < kAbcWithColumnsServer ? analysisFlag : sortFlag;
        if (ordered && !columnPoints.empty()) {
            const bool totals = (option2 & kOpt2ColumnTotalByPoint) != 0 ? columnPoints.front()->GetIsDispTotal() != 0
                                                                         : (option & kOptColumnTotalShown) != 0;
            if (!totals)
                return kLayoutNoTotal;
        }
        if (analysisFlag && RowChainStartsFixed(rowPoints))
            return kLayoutFixedChain;
    }

    if (version >= kLayoutType2Server && layout.GetLayoutType() == 2 && (option2 & kOpt2Type2Checks) != 0) {
        if ((option & (kOptRowSubTotal | kOptRowTotal)) != 0 && (option & kOptRowPos) == 0)
            return kLayoutOptions;
        for (CQDELDataDetailObjectNew* item : items) {
            int method = -1; // a form without a method code is none of the accepted ones
            item->GetAggMethod(&method);
            bool accepted = false;
            for (int allowed : kType2Methods)
                accepted = accepted || method == allowed;
            if (!accepted)
                return kLayoutMethod;
        }
    }

    for (CQDELDataDetailObjectNew* item : items)
        if (item->IsExpObject() != 0 && item->RecursiveEvaluateExpression(item) == 0) {
            if (text1 != nullptr)
                *text1 = item->GetHead().bytes();
            return kLayoutSelfReference;
        }

    bool comparesWithPrevious = false;
    for (CQDELDataDetailObjectNew* item : items)
        comparesWithPrevious = comparesWithPrevious || item->GetIsCompPrev() != 0;
    if (queryType == 0 && comparesWithPrevious) {
        bool timeOnColumns = false;
        for (CQDELAdminPointObjectNew* point : columnPoints)
            timeOnColumns = timeOnColumns || IsTimePoint(point);
        if (!timeOnColumns)
            return kLayoutPrevNoTime;
        StringArray tables;
        layout.GetPatblid(&tables);
        for (const LUMCString& tableId : tables) {
            CQDEIDictionaryInfo::UintList values;
            CQDEIDictionaryInfo::UintList codes;
            unsigned int lastCode = 0;
            for (CQDELDataDetailObjectNew* item : items) {
                LUMCString parent;
                item->GetPTID(&parent);
                if (parent != tableId || item->GetIsCompPrev() == 0)
                    continue;
                int unit = 0;
                int count = 0;
                int method = 0;
                int unitKind = 0;
                item->GetPrevAggInfo(&unit, &count, &method, &unitKind);
                if (unit >= 0 && unit < static_cast<int>(std::size(kPrevUnitCode)))
                    lastCode = kPrevUnitCode[unit];
                values.Add(static_cast<unsigned int>(count));
                codes.Add(lastCode);
            }
            if (values.GetSize() == 0)
                continue;
            CQDEIDictionaryInfo::IdList ids;
            CQDEIDictionaryInfo::StringList routes;
            LUMCString key = tableId;
            for (CQDELAdminPointObjectNew* point : columnPoints) {
                LUMCString route;
                LUMCString heading;
                LUMCString comment;
                point->GetRoute(key, &route, &heading, &comment);
                ids.Add(point->GetViewPointId());
                routes.Add(route);
            }
            LUMCString schema;
            LUMCString table;
            SplitTableId(tableId, &schema, &table);
            if (m_pSession == nullptr) {
                TraceServerError(m_pSession, this);
                return kLayoutPrevServer;
            }
            int evaluable = 0;
            if (CQDEIDictionaryInfo().EvalDateAgg(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), &evaluable, schema,
                                                  table, values, codes, ids, routes) == 0) {
                TraceServerError(m_pSession, this);
                return kLayoutPrevServer;
            }
            if (evaluable == 0)
                return kLayoutPrevServer;
        }
    }

    if (conditions->IsAllAnd2() != 0) {
        for (CQDELDataDetailObjectNew* item : ConditionItems(conditions))
            if (item->GetCondTrueFalse() == kCondSetToTwo)
                return kLayoutTrueFalse;
        for (CQDELAdminPointObjectNew* point : ConditionPoints(conditions))
            if (point->GetCondTrueFalse() == kCondSetToTwo)
                return kLayoutTrueFalse;
    }

    bool hasDbType8 = false;
    bool allCalculatedOrStandalone = true;
    for (CQDELDataDetailObjectNew* item : items) {
        hasDbType8 = hasDbType8 || item->GetDBType() == kDbType8;
        if (!item->IsExpDataItem() && item->GetForm() != kFormStandalone)
            allCalculatedOrStandalone = false;
    }
    const bool flatQuery = queryType == 0 || (queryType == 1 && (option2 & kOpt2Type2Checks) != 0);
    if (hasDbType8 && flatQuery && columns->GetCount() == 0 && rows->GetCount() == 0 && allCalculatedOrStandalone)
        return kLayoutDbType8;

    for (CQDELDataDetailObjectNew* item : ConditionItems(conditions)) {
        int mode = 0;
        item->GetUseReadCondFile(mode);
        if (mode == kReadsCondFile)
            return kLayoutCondFile;
    }

    columns->RelistAPObjects();
    rows->RelistAPObjects();
    return kLayoutNormal;
}
