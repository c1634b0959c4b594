// The SELECT generation of a detail-list page, phase by phase (see selpass.h for the conventions).
//
// Requests go through the command object's aggregation handle in this order: BeginAggInfo,
// SetKeyID, SetCurrentTime, SetCurrentDate, MakeHint, GetDispColFld, GetFieldName, GetExpressionEx,
// CreateCodebyInfo, then per row control point CreateWhereInfoMas, SetWhereCondTimeEX or
// ChangeWhereInfoTime, or CreateWhereInfo, then the requests of the page's conditions
// (selpass_conditions.cpp), then GetJoinInfoEx (GetJoinInfo on older servers), CreateWhereCommand
// and EndAggInfo; last the server's WHERE rendering is read from its segment.
#include <algorithm>
#include <string>

#include "document/lists.h"
#include "engine/fwd.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "selpass.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace lumz {
namespace {

// Server versions the pass tells apart.
constexpr int32_t kServerFromVersion = 40300000; // joins with a FROM text the server made
constexpr int32_t kHintVersion = 60100000;       // optimizer hints

// SetKeyID's kind for the key of a SELECT.
constexpr int32_t kSelectKeyKind = 2;
// The current-month and current-day settings are in force with this flag.
constexpr int kSettingInForce = 2;
// Data items of this database kind live in a text database.
constexpr unsigned long kTextDatabase = 8;

// Option word 1.
constexpr unsigned long kNoRowTotal = 0x2;
constexpr unsigned long kStyle10000 = 0x10000;
constexpr unsigned long kStyle20000 = 0x20000;
constexpr unsigned long kStyle20 = 0x20;
constexpr unsigned long kStyle2000 = 0x2000;
// Option word 2.
constexpr unsigned short kRowTotalKind4 = 0x80;

// The table style of the first set bit: the field-name style index (GetFieldName) and the code
// style of the category block and the WHERE information.
struct TableStyle {
    unsigned long bit;
    unsigned int fieldStyle;
    unsigned int codeStyle;
};
constexpr TableStyle kTableStyles[] = {
    {0x40, 0, 2}, {0x1000, 1, 5}, {0x2000, 2, 4}, {0x20, 3, 1}, {0x80, 4, 3}, {0x10000, 5, 6}, {0x20000, 6, 7},
};
// No style bit: an index GetFieldName maps to no code, so a layout without a style declares no
// columns; code style 0.
constexpr unsigned int kNoFieldStyle = 7;

// The pass's own message, for a failure that left the session's buffer empty.
constexpr char kRefusedStepMessage[] = "LUM45159I";

constexpr char kTotalTextMessage[] = "LUM45007I";
constexpr char kSubtotalTextMessage[] = "LUM45006I";

} // namespace

using namespace selpass;

// The record date of a control point as the requests take it: year, month and day, the rest 0.
void SelectPass::RecordDateOf(CQDELAdminPointObjectNew* point, unsigned int* flag, DICDateInfo* record) {
    *record = DICDateInfo{};
    *flag = point->GetIsRecordDate() != 0 ? 1 : 0;
    if (*flag == 0)
        return;
    int year = 0;
    int month = 0;
    int day = 0;
    point->GetRecordDate(&year, &month, &day, 0);
    record->year = static_cast<uint16_t>(year);
    record->month = static_cast<uint16_t>(month);
    record->day = static_cast<uint16_t>(day);
}

SelectPass::SelectPass(CQDEFSelCommand& owner, int* status, CZovEdizSession* session, CQDEPLayoutNew* layout)
    : owner(owner), status(status), session(session), layout(layout), cv(session->GetCVT()),
      messages(session->GetRegMegPtr()), version(session->GetServerVersion()) {}

int SelectPass::Run() {
    using Phase = bool (SelectPass::*)();
    static constexpr Phase kPhases[] = {
        &SelectPass::Start,         &SelectPass::AdminPoints,       &SelectPass::OptionWords,
        &SelectPass::PointsByPlace, &SelectPass::RowDisplayColumns, &SelectPass::RowFieldNames,
        &SelectPass::DataItems,     &SelectPass::CategoryBlock,     &SelectPass::RowWhereInformation,
        &SelectPass::Conditions,    &SelectPass::JoinsFromAndWhere, &SelectPass::Statements,
    };
    for (Phase phase : kPhases)
        if (!(this->*phase)())
            return 0;
    return 1;
}

bool SelectPass::AttentionRequested() const {
    return session->GetExecStatePtr()->attention.load() != 0;
}

bool SelectPass::GoOn() {
    return AttentionRequested() ? Fail() : true;
}

bool SelectPass::Fail() {
    // A request the client refused before sending it, one the server refused without a word, or a
    // point or condition the pass cannot send leaves the buffer empty, and the page would show the
    // failure without a reason. A cancel and a time query's stop (the status word) are the caller's
    // to tell of. The reason goes in before the end of the block, which is not the failing step.
    EndedWithReason();
    owner.m_command.EndAggInfo(cv, messages);
    return false;
}

bool SelectPass::EndedWithReason() {
    if (!AttentionRequested() && *status == 1)
        conditions::GiveReason(cv, messages, kRefusedStepMessage);
    return false;
}

// ---- Phase 0 ---------------------------------------------------------------------------------------

bool SelectPass::Start() {
    if (AttentionRequested())
        return false;
    // A block the server would not open has nothing to end.
    if (owner.m_command.BeginAggInfo(cv, messages) == 0)
        return EndedWithReason();
    owner.m_agginfo = 1;
    owner.m_displaycolumns = 0;
    if (!GoOn())
        return false;
    if (owner.m_command.SetKeyID(cv, messages, static_cast<int32_t>(owner.GetKeyId()), kSelectKeyKind) == 0)
        return Fail();
    if (!GoOn())
        return false;
    int mode = 0;
    long year = 0;
    long month = 0;
    long day = 0;
    layout->GetTogetsu(&mode, &year, &month);
    if (mode == kSettingInForce && year != 0 && month != 0 &&
        owner.m_command.SetCurrentTime(cv, messages, static_cast<int32_t>(year), static_cast<int32_t>(month)) == 0)
        return Fail();
    layout->GetTojitsu(&mode, &year, &month, &day);
    if (mode == kSettingInForce && year != 0 && month != 0 && day != 0 &&
        owner.m_command.SetCurrentDate(cv, messages, static_cast<int32_t>(year), static_cast<int32_t>(month),
                                       static_cast<int32_t>(day)) == 0)
        return Fail();
    return GoOn();
}

// ---- Phase 1 ---------------------------------------------------------------------------------------

bool SelectPass::AdminPoints() {
    layout->GetAllAdmitID(&points, &places);
    TextList tables;
    layout->GetPatblid(&tables);
    if (tables.GetSize() > 0)
        partTable = tables.GetAt(0);
    for (int i = 0; i < points.GetSize(); ++i) {
        LUMCString route;
        layout->GetRoute(PointAt(points, i), partTable, places.GetAt(i), &route);
        routes.Add(route);
    }
    TextList hintTables;
    TextList hints;
    layout->GetHintSentence(&hintTables, &hints);
    for (int i = 0; i < hintTables.GetSize() && i < hints.GetSize(); ++i) {
        if (hintTables.GetAt(i) == partTable) {
            hint = "/*+";
            hint += hints.GetAt(i);
            hint += "*/";
            break;
        }
    }
    if (!hint.IsEmpty() && version >= kHintVersion) {
        std::string buffer(static_cast<const char*>(hint));
        if (owner.m_command.MakeHint(cv, messages, static_cast<int32_t>(buffer.size()), buffer.c_str()) == 0)
            return Fail();
    }
    return GoOn();
}

// ---- Phase 2 ---------------------------------------------------------------------------------------

bool SelectPass::OptionWords() {
    option = layout->GetOptionInf();
    // A text database knows neither of the two styles: they become the nearest it has, on a copy of
    // the word (the layout keeps its own).
    CQDEPDataListNew* data = layout->GetDataList();
    bool textDatabase = false;
    for (int i = 0; i < data->GetCount() && !textDatabase; ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        textDatabase = item != nullptr && item->GetDBType() == kTextDatabase;
    }
    if (textDatabase) {
        if ((option & kStyle10000) != 0)
            option = (option & ~kStyle10000) | kStyle20;
        else if ((option & kStyle20000) != 0)
            option = (option & ~kStyle20000) | kStyle2000;
    }
    if ((option & kNoRowTotal) != 0)
        rowTotalKind = 0;
    else if ((layout->GetOptionInf2() & kRowTotalKind4) != 0)
        rowTotalKind = 4;
    else
        rowTotalKind = 1;
    fieldStyle = kNoFieldStyle;
    codeStyle = 0;
    for (const TableStyle& style : kTableStyles) {
        if ((option & style.bit) != 0) {
            fieldStyle = style.fieldStyle;
            codeStyle = style.codeStyle;
            break;
        }
    }
    return GoOn();
}

// ---- Phase 3 ---------------------------------------------------------------------------------------

bool SelectPass::PointsByPlace() {
    int rowCount = 0;
    for (int i = 0; i < places.GetSize(); ++i)
        if (places.GetAt(i) == 2)
            ++rowCount;
    rowDates.assign(static_cast<size_t>(std::max(layout->GetRowList()->GetCount(), rowCount)), DICDateInfo{});
    for (int i = 0; i < points.GetSize(); ++i) {
        CQDELAdminPointObjectNew* point = PointAt(points, i);
        if (places.GetAt(i) == 3) {
            conditionPoints.Add(point);
            conditionIds.Add(point->GetViewPointId());
            conditionRoutes.Add(routes.GetAt(i));
        } else if (places.GetAt(i) == 2) {
            const int k = rowPoints.GetSize();
            rowPoints.Add(point);
            rowIds.Add(point->GetViewPointId());
            rowRoutes.Add(routes.GetAt(i));
            rowTotalKinds.Add(rowTotalKind);
            unsigned long key1 = 0;
            unsigned long key2 = 0;
            if (layout->GetSortInf(point, &key1, &key2) == 0)
                key1 = key2 = 0;
            rowSortKeys1.Add(key1);
            rowSortKeys2.Add(key2);
            unsigned int flag = 0;
            RecordDateOf(point, &flag, &rowDates[static_cast<size_t>(k)]);
            rowDateFlags.Add(flag);
        }
    }
    return GoOn();
}

// ---- Phase 4 ---------------------------------------------------------------------------------------

bool SelectPass::RowDisplayColumns() {
    PointerList columns;
    NumberList kinds;
    NumberList columnPlaces;
    layout->GetAllDisplayID(&columns, &kinds, &columnPlaces);
    for (int i = 0; i < columns.GetSize(); ++i) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(i));
        if (column == nullptr || columnPlaces.GetAt(i) != 2)
            continue;
        for (int k = 0; k < rowPoints.GetSize(); ++k) {
            if (column->GetAdmitOb() != PointAt(rowPoints, k))
                continue;
            rowColumns.Add(column);
            rowColumnIds.Add(column->GetId());
            rowColumnKinds.Add(kinds.GetAt(i));
            rowColumnPointIds.Add(rowIds.GetAt(k));
            rowColumnRoutes.Add(rowRoutes.GetAt(k));
            rowColumnPoints.Add(PointAt(rowPoints, k));
        }
    }
    std::vector<DICDateInfo> dates(static_cast<size_t>(rowColumns.GetSize()), DICDateInfo{});
    IdList requestIds;
    NumberList flags;
    for (int i = 0; i < rowColumns.GetSize(); ++i) {
        CQDELAdminPointObjectNew* point = PointAt(rowColumnPoints, i);
        unsigned short type = 0;
        layout->GetType(point, &type);
        // Only these types have display columns of their own on the server; the others are asked
        // for their first.
        const bool ownColumns = type == kMasterType3 || type == kMasterType4 || type == kType5 ||
                                type == kTimePointType || type == kTimeTemplateType;
        requestIds.Add(ownColumns ? rowColumnIds.GetAt(i) : 1);
        unsigned int flag = 0;
        RecordDateOf(point, &flag, &dates[static_cast<size_t>(i)]);
        flags.Add(flag);
    }
    const TextList unused;
    if (owner.m_command.GetDispColFld(cv, messages, rowColumnPointIds, rowColumnRoutes, partTable, requestIds, unused,
                                      flags, dates.data(), &displayTexts) == 0)
        return Fail();
    return GoOn();
}

// ---- Phase 5 ---------------------------------------------------------------------------------------

bool SelectPass::RowFieldNames() {
    if (owner.m_command.GetFieldName(cv, messages, rowIds, partTable, rowSortKeys1, rowSortKeys2, rowTotalKinds, 1,
                                     fieldStyle, 1, rowRoutes, rowDateFlags, rowDates.data(), &fieldNames, &drillFields,
                                     &drillLevels) == 0)
        return Fail();
    if (!GoOn())
        return false;
    for (int i = 0; i < rowColumns.GetSize(); ++i)
        for (int k = 0; k < rowPoints.GetSize() && k < drillFields.GetSize() && k < drillLevels.GetSize(); ++k)
            if (PointAt(rowPoints, k) == PointAt(rowColumnPoints, i)) {
                rowColumnDrillFields.Add(drillFields.GetAt(k));
                rowColumnDrillLevels.Add(drillLevels.GetAt(k));
            }
    return true;
}

// ---- Phase 6 ---------------------------------------------------------------------------------------

bool SelectPass::DataItems() {
    const int count = layout->GetDataList()->GetCount();
    itemDates.assign(static_cast<size_t>(count), DICDateInfo{});
    NumberList kinds, types;
    TextList unusedTexts;
    CQDEPLayoutNew::UShortArray words[19];
    CQDEPLayoutNew::UShortArray& places16 = words[0];
    CQDEPLayoutNew::UShortArray& digits = words[1];
    // An item that cannot describe itself would be left out of the SELECT without a word: the page
    // would show fewer columns than its layout has.
    if (layout->GetAllDataID(&itemIds, &kinds, &places16, &digits, &types, &itemTables, &itemParents, &itemPaths,
                             &itemDateFlags, itemDates.data(), count, &words[2], &words[3], &words[4], &words[5],
                             &words[6], &words[7], &words[8], &words[9], &words[10], &words[11], &words[12], &words[13],
                             &words[14], &words[15], &words[16], &words[17], &words[18]) == 0)
        return Fail();
    if (itemTables.GetSize() > 0) {
        NumberList everyItem;
        for (int i = 0; i < itemTables.GetSize(); ++i)
            everyItem.Add(1);
        if (owner.m_command.GetExpressionEx(cv, messages, partTable, itemIds, itemTables, itemPaths, everyItem,
                                            itemDateFlags, itemDates.data(), &expressions) == 0)
            return Fail();
    }
    return GoOn();
}

// ---- Phase 7 ---------------------------------------------------------------------------------------

bool SelectPass::CategoryBlock() {
    totalText = CQDEDApiResource::LUMAPI_LoadString(cv, kTotalTextMessage, "", "");
    subTotalText = CQDEDApiResource::LUMAPI_LoadString(cv, kSubtotalTextMessage, "", "");
    if (rowPoints.GetSize() > 0 &&
        owner.m_command.CreateCodebyInfo(cv, messages, totalText, 1, subTotalText, codeStyle) == 0)
        return Fail();
    return GoOn();
}

// ---- Phase 8 ---------------------------------------------------------------------------------------

bool SelectPass::RowWhereInformation() {
    for (int k = 0; k < rowPoints.GetSize(); ++k) {
        CQDELAdminPointObjectNew* point = PointAt(rowPoints, k);
        const uint32_t id = static_cast<uint32_t>(rowIds.GetAt(k));
        const LUMCString& route = rowRoutes.GetAt(k);
        IdList ids;
        PointerList objects;
        IdList marks;
        unsigned int type = 0;
        layout->GetCategoryInf(point, &ids, &objects, &marks, &type);
        const bool sortAuto = layout->IsSortAuto(point) != 0;
        if (sortAuto) {
            ids.RemoveAll();
            objects.RemoveAll();
            marks.RemoveAll();
        }
        // The selected categories: every one not hidden by the -1 mark. The three lists come from
        // the point's own lists and may differ in length; an entry is taken only where both exist.
        IdList selectedIds;
        NumberList idKinds;
        PointerList selectedObjects;
        NumberList objectKinds;
        for (int i = 0; i < marks.GetSize(); ++i) {
            if (static_cast<uint32_t>(marks.GetAt(i)) == ZOV_HIDDEN_PLACE)
                continue;
            if (i < ids.GetSize()) {
                selectedIds.Add(ids.GetAt(i));
                idKinds.Add(1);
            }
            if (i < objects.GetSize()) {
                selectedObjects.Add(objects.GetAt(i));
                objectKinds.Add(1);
            }
        }
        if (type == kMasterType3 || type == kMasterType4) {
            if (owner.m_command.CreateWhereInfoMas(cv, messages, id, route, codeStyle, selectedObjects, objectKinds) ==
                0)
                return Fail();
        } else if (IsTime(type)) {
            const unsigned int level = k < drillLevels.GetSize() ? drillLevels.GetAt(k) : 0;
            if (level > 1)
                continue;
            // A point of a time type that is no time point has no period to give.
            Period period;
            if (!ReadPeriod(point, true, &period))
                return Fail();
            if (type == kTimeTemplateType)
                period.from = period.to = DICDateInfo{};
            if (SendPeriod(id, route, period) == 0)
                return Fail();
        } else {
            if (sortAuto || ids.GetSize() == 0 || marks.GetSize() == 0)
                continue;
            if (owner.m_command.CreateWhereInfo(cv, messages, id, route, codeStyle, selectedIds, idKinds) == 0)
                return Fail();
        }
        if (!GoOn())
            return false;
    }
    return true;
}

// ---- Phase 14 --------------------------------------------------------------------------------------

bool SelectPass::JoinsFromAndWhere() {
    const bool serverFromKnown = version >= kServerFromVersion;
    const int joined =
        serverFromKnown
            ? owner.m_command.GetJoinInfoEx(cv, messages, partTable, rowIds, &baseAlias, &baseSchema, &baseTable,
                                            &joinAliases, &joinSchemas, &joinTables, &keyRightAliases, &keyRightColumns,
                                            &keyLeftAliases, &keyLeftColumns, &serverFromFlag, &serverFrom)
            : owner.m_command.GetJoinInfo(cv, messages, partTable, rowIds, &baseAlias, &baseSchema, &baseTable,
                                          &joinAliases, &joinSchemas, &joinTables, &keyRightAliases, &keyRightColumns,
                                          &keyLeftAliases, &keyLeftColumns);
    if (joined == 0)
        return Fail();
    if (!GoOn())
        return false;
    if (serverFromFlag != 0 && serverFromKnown) {
        fromClause = "FROM ";
        fromClause += serverFrom;
    } else {
        CQDEFFrom from;
        from.SetCommand(baseSchema, baseTable, baseAlias);
        for (int k = 0; k < joinTables.GetSize() && k < joinSchemas.GetSize() && k < joinAliases.GetSize(); ++k)
            from.SetCommand(joinSchemas.GetAt(k), joinTables.GetAt(k), joinAliases.GetAt(k));
        from.MakeCommand(fromClause);
        const int keys = std::min(
            {keyRightAliases.GetSize(), keyRightColumns.GetSize(), keyLeftAliases.GetSize(), keyLeftColumns.GetSize()});
        for (int k = 0; k < keys; ++k)
            where.SetCommand1(keyLeftAliases.GetAt(k), keyLeftColumns.GetAt(k), keyRightAliases.GetAt(k),
                              keyRightColumns.GetAt(k));
    }
    if (!ConditionPredicates())
        return false;
    if (owner.m_command.CreateWhereCommand(cv, messages) == 0 || AttentionRequested())
        return Fail();
    // The block is ended from here on, refused or not.
    if (owner.m_command.EndAggInfo(cv, messages) == 0)
        return EndedWithReason();
    LUMCString serverWhere;
    if (owner.MakeWhereInfo(session, &serverWhere) == 0)
        return EndedWithReason();
    if (!serverWhere.IsEmpty())
        where.SetCommand4(serverWhere);
    where.MakeCommandForMart(martWhereClause);
    where.MakeCommand(whereClause);
    return true;
}

// ---- Phase 15 --------------------------------------------------------------------------------------

bool SelectPass::Statements() {
    owner.m_displaycolumns = displayTexts.GetSize();
    CQDEFDisp display;
    for (const TextList* texts : {&displayTexts, &expressions})
        for (const LUMCString& text : *texts) {
            display.SetCommand(text);
            owner.m_columnnames.Add(text);
        }
    LUMCString displayPart;
    display.MakeCommand(displayPart);
    LUMCString statement;
    LUMCString martStatement;
    // No display column and no data item, or no FROM clause: there is no statement to make.
    if (owner.MakeCommand(displayPart, fromClause, whereClause, "", &statement) == 0)
        return EndedWithReason();
    if (owner.MakeCommand(displayPart, fromClause, martWhereClause, "", &martStatement) == 0)
        return EndedWithReason();
    owner.m_selectcommand = statement;
    owner.m_martselect = martStatement;
    owner.m_resultschemas.RemoveAll();
    owner.m_resulttables.RemoveAll();
    owner.m_resultschemas.Add(baseSchema);
    owner.m_resulttables.Add(baseTable);
    owner.m_resultschemas.InsertAt(1, &joinSchemas);
    owner.m_resulttables.InsertAt(1, &joinTables);
    for (int i = 0; i < rowColumns.GetSize(); ++i) {
        const unsigned int kind = rowColumnKinds.GetAt(i);
        if (kind == 1)
            owner.m_sidetypes.Add(4);
        else if (kind == 2)
            owner.m_sidetypes.Add(3);
        if (i < rowColumnDrillLevels.GetSize()) {
            owner.m_sidelevels.Add(rowColumnDrillLevels.GetAt(i));
            owner.m_sidefields.Add(rowColumnDrillFields.GetAt(i));
        }
    }
    owner.MakeResultColInfo(0, static_cast<unsigned int>(owner.m_displaycolumns),
                            static_cast<unsigned int>(itemIds.GetSize()), 0);
    return true;
}

} // namespace lumz
