// What the command converter, the page and the document read of a layout: the control points of the
// axes with their routes, sorts, categories and periods, the display entries of all axes, every
// attribute of every data item, the conditions of the condition list, expression texts, parent and
// related tables, the heading lines and the operation-log records of the data items.
//
// None of these changes the layout; SetConditonAtExecutionTime changes the condition list's data
// items, GetExpressionStr lets each item it resolves keep its position, and GetTimeInfoAgg may copy
// a period along the time point's dimension. Failure is an answer (0 or false), never an exception.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "code_page.h"
#include "document/layout.h"
#include "lumcmfc_convert.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"
#include "serveraccess/getinfo.h"
#include "serveraccess/regmessage.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

using StringArray = CQDEPLayoutNew::StringArray;
using PointerArray = CQDEPLayoutNew::PointerArray;
using UIntArray = CQDEPLayoutNew::UIntArray;
using UShortArray = CQDEPLayoutNew::UShortArray;

constexpr unsigned short kTimePointType = 6;
constexpr unsigned short kTimeTemplateType = 11;
// The unit codes of a DICDateInfo: 7 for a date in days, 4 for one in months. SelectPeriod tests
// the dates for 7 and answers with one of the two.
constexpr unsigned short kDayUnit = 7;
constexpr unsigned long kMonthUnit = 4;
constexpr int kInternalErrorCloseObject = 0x0A000000;

// Axis codes of GetAllAdmitID and GetAllDisplayID.
constexpr unsigned int kAxisColumn = 1;
constexpr unsigned int kAxisRow = 2;
// The codes and not the positions tell the axis: GetAllAdmitID lists conditions, rows, columns,
// while GetAllDisplayID lists columns, rows, conditions.
constexpr unsigned int kAxisCondition = 3;

bool IsTimeType(unsigned short type) {
    return type == kTimePointType || type == kTimeTemplateType;
}

// The index is not checked: it must lie within 0 to count - 1, as a negative one would turn into a
// huge size_t.
CQDELDataDetailObjectNew* ItemAt(LUMCArray<void*, void*>& entries, int index) {
    return static_cast<CQDELDataDetailObjectNew*>(entries[static_cast<std::size_t>(index)]);
}

// The data-item entries of a condition list, in list order (the others are display columns).
std::vector<CQDELDataDetailObjectNew*> DataItemConditions(CQDEPCondListNew& list) {
    std::vector<CQDELDataDetailObjectNew*> items;
    // Entries are bare void pointers, so the class is asked by name through the common base before
    // the cast to the data-item type. Null entries are passed over as well. For the entries
    // column, A, column, B the result is A, B.
    static const LUMCString kDataItemClass("CQDELDataDetailObjectNew");
    for (void* entry : *list.GetDetailArray()) {
        if (entry != nullptr && static_cast<CZovedizObject*>(entry)->IsKindOf(kDataItemClass) != 0) {
            items.push_back(static_cast<CQDELDataDetailObjectNew*>(entry));
        }
    }
    return items;
}

// Table id, parent table id, relation id and record date, as GetAllDataID and GetCondDataInf give
// them (only the year, month and day of the record are written, and only when there is one).
struct TableAndRecordDate {
    LUMCString tableId;
    LUMCString parentTableId;
    LUMCString relationId;
    unsigned int recordDateFlag = 0;
    int year = 0;
    int month = 0;
    int day = 0;
};

TableAndRecordDate TablesOf(CQDELDataDetailObjectNew& item) {
    TableAndRecordDate out;
    item.GetTID(out.tableId);
    item.GetPTID(&out.parentTableId);
    item.GetRelID(&out.relationId);
    out.recordDateFlag = item.GetIsRecordDate() != 0 ? 1 : 0;
    if (out.recordDateFlag != 0) {
        item.GetRecordDate(&out.year, &out.month, &out.day, 0);
    }
    return out;
}

void WriteRecordDate(const TableAndRecordDate& from, DICDateInfo* date) {
    date->year = static_cast<std::uint16_t>(from.year);
    date->month = static_cast<std::uint16_t>(from.month);
    date->day = static_cast<std::uint16_t>(from.day);
}

bool Contains(const StringArray& texts, const LUMCString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// ---- Control points of the axes ------------------------------------------------------------------

void CQDEPLayoutNew::GetAllAdmitID(PointerArray* points, UIntArray* axes) {
    points->RemoveAll();
    axes->RemoveAll();
    // The two outputs are parallel: axes[i] belongs to points[i], so both must grow in the same
    // step. The pointers are handed out uncopied and are good only as long as the lists keep their
    // points.
    const auto add = [points, axes](LUMCArray<void*, void*>* group, unsigned int axis) {
        for (void* point : *group) {
            points->Add(point);
            axes->Add(axis);
        }
    };
    add(m_CondList.GetAdminPointArray(), kAxisCondition);
    add(m_RowList.GetAdminPointArray(), kAxisRow);
    add(m_ColumnList.GetAdminPointArray(), kAxisColumn);
}

void CQDEPLayoutNew::GetAllAdmitID(CPtrArray* points, CUIntArray* axes) {
    PointerArray enginePoints;
    UIntArray engineAxes;
    GetAllAdmitID(&enginePoints, &engineAxes);
    LumcToMfc(enginePoints, points);
    LumcToMfc(engineAxes, axes);
}

void CQDEPLayoutNew::GetAllDisplayID(PointerArray* displays, UIntArray* types, UIntArray* axes) {
    PointerArray columns;
    PointerArray rows;
    PointerArray conditions;
    m_ColumnList.GetDisplay(&columns);
    m_RowList.GetDisplay(&rows);
    // The condition list hands out its control points' display columns only: a data-item condition
    // takes no position.
    m_CondList.GetDisplay(&conditions);
    displays->RemoveAll();
    types->RemoveAll();
    axes->RemoveAll();
    const auto add = [displays, types, axes](const PointerArray& group, unsigned int axis) {
        for (void* entry : group) {
            displays->Add(entry);
            // A null entry is kept with type 0 instead of being skipped, which holds the three
            // arrays in step.
            types->Add(entry != nullptr ? static_cast<CQDELDisprayColObjectNew*>(entry)->GetType() : 0U);
            axes->Add(axis);
        }
    };
    add(columns, kAxisColumn);
    add(rows, kAxisRow);
    add(conditions, kAxisCondition);
}

void CQDEPLayoutNew::GetAllDisplayID(CPtrArray* displays, CUIntArray* types, CUIntArray* axes) {
    PointerArray engineDisplays;
    UIntArray engineTypes;
    UIntArray engineAxes;
    displays->RemoveAll();
    types->RemoveAll();
    axes->RemoveAll();
    GetAllDisplayID(&engineDisplays, &engineTypes, &engineAxes);
    LumcToMfc(engineDisplays, displays);
    LumcToMfc(engineTypes, types);
    LumcToMfc(engineAxes, axes);
}

int CQDEPLayoutNew::GetType(CQDELAdminPointObjectNew* point, unsigned short* type) {
    *type = point->GetType();
    return 1;
}

int CQDEPLayoutNew::GetRoute(CQDELAdminPointObjectNew* point, LUMCString& tableId, unsigned int, LUMCString* route) {
    LUMCString heading;
    LUMCString comment;
    // Heading and comment are required by the call and dropped here. An answer other than 1
    // becomes 0 with an empty route, so the caller cannot take up a half-filled text.
    if (point->GetRoute(tableId, route, &heading, &comment) == 1) {
        return 1;
    }
    route->Empty();
    return 0;
}

int CQDEPLayoutNew::GetRoute(CQDELAdminPointObjectNew* point, CString& tableId, unsigned int unused, CString* route) {
    LUMCString engineTableId = MfcToLumc(tableId);
    LUMCString engineRoute;
    const int result = GetRoute(point, engineTableId, unused, &engineRoute);
    // On 0 the caller's CString stays as it was, whereas the engine form empties its output.
    if (result == 1) {
        LumcToMfc(engineRoute, route);
    }
    return result;
}

int CQDEPLayoutNew::GetSortInf(CQDELAdminPointObjectNew* point, unsigned long* key, unsigned long* direction) {
    return point->GetSortInfo(key, direction);
}

int CQDEPLayoutNew::IsSortAuto(CQDELAdminPointObjectNew* point) {
    return point->GetSortAuto();
}

// Only the categories the control point holds are handed out: the converter must not cause a
// dictionary request here.
int CQDEPLayoutNew::GetCategoryInf(CQDELAdminPointObjectNew* point, ULongArray* ids, PointerArray* objects,
                                   ULongArray* codes, unsigned int* type) {
    *type = point->GetType();
    // The type is already written at this point, so a caller can tell a time point from its 0;
    // ids, objects and codes are left untouched.
    if (IsTimeType(point->GetType())) {
        return 0;
    }
    LUMCString noSearch;
    point->GetCategoryInfo(ids, codes, 0, 0, noSearch, 0);
    // The point gives ids with codes in one overload and places with objects in the other, hence
    // two calls with the same search arguments. The places are dropped.
    ULongArray places;
    point->GetCategoryInfo(&places, objects, 0, 0, noSearch, 0);
    return 1;
}

int CQDEPLayoutNew::GetCondAggrInf(CQDELAdminPointObjectNew* point, ULongArray* ids, PointerArray* objects,
                                   UShortArray* marks, unsigned int* type) {
    marks->RemoveAll();
    *type = point->GetType();
    // A time point is answered with 1 and no marks, unlike in GetCategoryInf, which answers 0.
    // Since ids and objects are not cleared here, they keep what the caller had in them.
    if (IsTimeType(point->GetType())) {
        return 1;
    }
    LUMCString noSearch;
    return point->GetCondInfo(ids, marks, objects, 1, 0, noSearch, 0);
}

int CQDEPLayoutNew::GetCondAggrInf(CQDELAdminPointObjectNew* point, ULongArray* ids, PointerArray* objects,
                                   UShortArray* marks, unsigned int* type, long value) {
    marks->RemoveAll();
    *type = point->GetType();
    if (IsTimeType(point->GetType())) {
        return 1;
    }
    LUMCString noSearch;
    return point->GetCondInfo(value, ids, marks, objects, 1, 0, noSearch, 0) == 1 ? 1 : 0;
}

int CQDEPLayoutNew::GetCondAggrInf(CQDELAdminPointObjectNew* point, CDWordArray* ids, CPtrArray* objects,
                                   CWordArray* marks, unsigned int* type, long value) {
    ULongArray engineIds;
    PointerArray engineObjects;
    UShortArray engineMarks;
    // Ids and objects are taken in first because the engine form leaves them alone for a time
    // point; without this the copy back would hand out empty arrays. The marks are cleared in
    // either case and need no copy in.
    MfcToLumc(*ids, &engineIds);
    MfcToLumc(*objects, &engineObjects);
    const int result = GetCondAggrInf(point, &engineIds, &engineObjects, &engineMarks, type, value);
    LumcToMfc(engineIds, ids);
    LumcToMfc(engineObjects, objects);
    LumcToMfc(engineMarks, marks);
    return result;
}

// ---- Periods of a time control point ---------------------------------------------------------------

namespace {

// The period a time point's all-flag selects: 1 the absolute pair, 2 the relative pair, 0 the whole
// range (form and year 0, the rest as the caller gave it); another flag writes nothing. The unit of
// the answer: days only when both ends are in days, months for the whole range.
unsigned long SelectPeriod(int allFlag, const DICDateInfo (&pairs)[4], DICDateInfo* from, DICDateInfo* to) {
    // pairs holds the absolute from and to in 0 and 1, the relative from and to in 2 and 3. The
    // array reference fixes the length at four, so a shorter array does not compile.
    if (allFlag == 1) {
        *from = pairs[0];
        *to = pairs[1];
    } else if (allFlag == 2) {
        *from = pairs[2];
        *to = pairs[3];
    } else if (allFlag == 0) {
        // Month, day and unit are not touched, so only form and year 0 mark the whole range.
        from->form = 0;
        from->year = 0;
        to->form = 0;
        to->year = 0;
    }
    if (allFlag == 0) {
        return kMonthUnit;
    }
    // This reads the ends after the copy above. Both units 7 give 7; 7 and 4 give 4. For a flag
    // other than 0, 1 and 2 the caller's own dates decide, so they must be set before the call.
    return from->unit == kDayUnit && to->unit == kDayUnit ? kDayUnit : kMonthUnit;
}

// True when (year, month) of a lies before that of b, both read as signed 16-bit numbers.
bool EarlierMonth(const DICDateInfo& a, const DICDateInfo& b) {
    const auto key = [](const DICDateInfo& d) {
        // A pair compares the year first: 2023/12 lies before 2024/1. As signed numbers, 0xFFFF
        // reads as -1 and sorts before 0.
        return std::make_pair(static_cast<std::int16_t>(d.year), static_cast<std::int16_t>(d.month));
    };
    return key(a) < key(b);
}

} // namespace

int CQDEPLayoutNew::GetTimeInfoCond(int* rc, CQDELTimePointObjectNew* point, unsigned long* unit, DICDateInfo* from,
                                    DICDateInfo* to, unsigned long*, unsigned long*, DICDateInfo*, LUMCString*,
                                    unsigned long*, DICDateInfo*, LUMCString*, DICCloseDateInfo* closing) {
    DICDateInfo pairs[4] = {};
    DICCloseDateInfo unusedClosing = {};
    // The closing data of this call is discarded; what the caller gets comes from GetCloseDate
    // further down. On this early 0 no output is written, *rc included.
    if (point->GetTimeInfoCond(&pairs[0], &pairs[1], &pairs[2], &pairs[3], &unusedClosing, 1) == 0) {
        return 0;
    }
    *unit = SelectPeriod(point->GetAllFlagCond(), pairs, from, to);
    point->GetCloseDate(rc, closing);
    // On 0 the unit and the period have already been written, so the caller has to go by the
    // answer and not by the outputs.
    return *rc == 1 ? 1 : 0;
}

int CQDEPLayoutNew::GetTimeInfoCond(int* rc, CQDELTimePointObjectNew* point, unsigned long* unit, DICDateInfo* from,
                                    DICDateInfo* to, unsigned long* value6, unsigned long* value7, DICDateInfo* date8,
                                    CString* text9, unsigned long* value10, DICDateInfo* date11, CString* text12,
                                    DICCloseDateInfo* closing) {
    LUMCString engineText9;
    LUMCString engineText12;
    const int result = GetTimeInfoCond(rc, point, unit, from, to, value6, value7, date8, &engineText9, value10, date11,
                                       &engineText12, closing);
    // The engine form takes the two texts unnamed and never writes them; success therefore empties
    // them, and failure keeps the caller's values.
    if (result != 0 && *rc == 1) {
        text9->Empty();
        text12->Empty();
    }
    return result;
}

int CQDEPLayoutNew::GetTimeInfoAgg(int* rc, CQDELTimePointObjectNew* point, unsigned long* unit, DICDateInfo* from,
                                   DICDateInfo* to, unsigned long*, unsigned long*, DICDateInfo*, LUMCString*,
                                   unsigned long*, DICDateInfo*, LUMCString*, DICCloseDateInfo* closing) {
    // The work has two stages. SelectPeriod gives the answer for an absolute or relative period,
    // and also for the whole range when the data items use at most one parent table. The whole
    // range over several tables is then replaced by the months with data, asked from the point's
    // closing-date objects.
    DICDateInfo pairs[4] = {};
    DICCloseDateInfo unusedClosing = {};
    if (point->GetTimeInfoAgg(&pairs[0], &pairs[1], &pairs[2], &pairs[3], &unusedClosing, 0) == 0) {
        return 0;
    }
    const int allFlag = point->GetAllFlagAgg();
    *unit = SelectPeriod(allFlag, pairs, from, to);
    point->GetCloseDate(rc, closing);
    if (*rc != 1) {
        return 0;
    }
    StringArray tables;
    GetPatblid(&tables);
    // GetPatblid counts distinct parent tables and leaves out expression items, so items from A, B
    // and A make 2 and go on, while items from A alone end here.
    if (allFlag != 0 || tables.GetSize() <= 1) {
        return 1;
    }

    // The whole range over several tables: the months that hold data of any closing-date object.
    LUMCArray<void*, void*> closeObjects;
    point->GetCloseObject(rc, &closeObjects);
    if (*rc != 1) {
        return 0;
    }
    const int useIndex = point->GetUseIndex();
    // An index outside the array gives nullptr, which CheckCloseObject judges before the pointer
    // is used for the settings.
    auto* inUse = useIndex >= 0 && useIndex < closeObjects.GetSize()
                      ? static_cast<CQDELCloseObjectNew*>(closeObjects[static_cast<std::size_t>(useIndex)])
                      : nullptr;
    *rc = point->CheckCloseObject(inUse);
    if (*rc != 1) {
        if (m_pSession != nullptr) {
            m_pSession->SetInternalErrorInfo(kInternalErrorCloseObject, LUMCString());
        }
        return 0;
    }
    DICCloseDateInfo settings = {};
    // The settings of the object in use serve for converting the dates of all the objects, so
    // their months follow one closing rule and can be compared.
    inUse->GetCloseDate(&settings);

    // A time template has no data dates of its own to ask for: its objects leave the range alone.
    bool haveRange = false;
    DICDateInfo rangeFrom = {};
    DICDateInfo rangeTo = {};
    if (point->GetType() != kTimeTemplateType) {
        CQDEIGetInfo info;
        for (void* object : closeObjects) {
            auto* closeObject = static_cast<CQDELCloseObjectNew*>(object);
            DICDateInfo oldest = {};
            DICDateInfo latest = {};
            // Each call reports failure in two ways, by 0 and by *rc, and the || chain reads *rc
            // right after the call that set it. One object without dates ends the query; no range
            // over the others is given.
            if (closeObject == nullptr || closeObject->GetOldDate(rc, &oldest, 1) == 0 || *rc != 1 ||
                closeObject->GetLastDate(rc, &latest, 1) == 0 || *rc != 1) {
                return 0;
            }
            DICDateInfo monthFrom = {};
            DICDateInfo monthTo = {};
            if (info.ConvDayToMonth(settings, oldest, latest, &monthFrom, &monthTo) == 0) {
                return 0;
            }
            // The result spans the ranges of all the objects. With 2023/4 to 2024/3 first and
            // 2022/10 to 2023/9 second, the start moves to 2022/10 and the end stays at 2024/3.
            // Without the haveRange test the zeroed rangeFrom would count as the earliest month.
            if (!haveRange || EarlierMonth(monthFrom, rangeFrom)) {
                rangeFrom = monthFrom;
            }
            if (!haveRange || EarlierMonth(rangeTo, monthTo)) {
                rangeTo = monthTo;
            }
            haveRange = true;
        }
    }
    // The copy runs before the months are handed out, so when it fails, from and to still hold the
    // whole range of SelectPeriod. It also runs for a time template, which brings no range of its
    // own.
    if (CopyPeriodToOthersInDimFrom(rc, point) != 1 || *rc != 1) {
        return 0;
    }
    if (haveRange) {
        *from = rangeFrom;
        *to = rangeTo;
    }
    *unit = kMonthUnit;
    return 1;
}

// ---- Data items --------------------------------------------------------------------------------------

int CQDEPLayoutNew::GetAllDataID(StringArray* ids, UIntArray* kinds, UShortArray* places, UShortArray* digits,
                                 UIntArray* types, StringArray* tableIds, StringArray* parentTableIds,
                                 StringArray* relationIds, UIntArray* recordDateFlags, DICDateInfo* recordDates,
                                 int recordCount, UShortArray* orForm1, UShortArray* orForm2, UShortArray* orForm3,
                                 UShortArray* averageDiffTypes, UShortArray* lankTypes, UShortArray* lankDivideNums,
                                 UShortArray* compPrevs, UShortArray* prevAgg1, UShortArray* prevAgg2,
                                 UShortArray* prevAgg3, UShortArray* prevAgg4, UShortArray* approxMethods,
                                 UShortArray* sort1, UShortArray* sort2, UShortArray* sort3,
                                 UShortArray* detailSortTypes, UShortArray* intoModes) {
    const int count = m_DataList.GetCount();
    // The arrays get their full size first because the loop assigns by index and hands out
    // references to elements; entry i of each array then belongs to data item i.
    for (StringArray* a : {ids, tableIds, parentTableIds, relationIds}) {
        a->SetSize(count);
    }
    for (UIntArray* a : {kinds, types, recordDateFlags}) {
        a->SetSize(count);
    }
    for (UShortArray* a :
         {places, digits, orForm1, orForm2, orForm3, averageDiffTypes, lankTypes, lankDivideNums, compPrevs, prevAgg1,
          prevAgg2, prevAgg3, prevAgg4, approxMethods, sort1, sort2, sort3, detailSortTypes, intoModes}) {
        a->SetSize(count);
    }
    const auto word = [](int value) { return static_cast<unsigned short>(value); };
    for (int i = 0; i < count; ++i) {
        CQDELDataDetailObjectNew& item = *ItemAt(*m_DataList.GetDataArray(), i);
        unsigned short kind = 0;
        unsigned short second = 0;
        unsigned short position = 0;
        // One item without detail ends the whole query with 0, so ids and tables are never handed
        // out in part.
        if (item.GetDataDetail(&kind, &second, &position) == 0) {
            for (StringArray* a : {ids, tableIds, parentTableIds, relationIds}) {
                a->RemoveAll();
            }
            for (UIntArray* a : {kinds, types, recordDateFlags}) {
                a->RemoveAll();
            }
            places->RemoveAll();
            digits->RemoveAll();
            return 0;
        }
        item.GetID(ids->GetAt(i));
        kinds->GetAt(i) = kind;
        unsigned short resultType = 0;
        // GetAccuracy gives digits before places, the reverse of this method's parameters. Both
        // are written straight into the arrays, and only the type waits for the choice below.
        item.GetAccuracy(&resultType, &digits->GetAt(i), &places->GetAt(i));
        // With result type 1 and original type 8, layout type 2 yields 8 and another layout type
        // yields 1; an original type outside 6 to 9 yields the result type in either case.
        const unsigned short originalType = item.GetDataTypeOriginal();
        // The aggregation command without a column axis shows date and time items in their own type.
        types->GetAt(i) = m_LayoutType == 2 && originalType >= 6 && originalType <= 9 ? originalType : resultType;
        const TableAndRecordDate tables = TablesOf(item);
        tableIds->GetAt(i) = tables.tableId;
        parentTableIds->GetAt(i) = tables.parentTableId;
        relationIds->GetAt(i) = tables.relationId;
        recordDateFlags->GetAt(i) = tables.recordDateFlag;
        // recordDates is a plain array of recordCount elements. An item past its end still sets
        // its flag: with recordCount 2 the third item can report 1 but gets no date.
        if (tables.recordDateFlag != 0 && recordDates != nullptr && i < recordCount) {
            WriteRecordDate(tables, &recordDates[i]);
        }
        int accumulate = 0;
        int ratio = 0;
        int abc = 0;
        item.GetORForm(&accumulate, &ratio, &abc);
        orForm1->GetAt(i) = word(accumulate);
        orForm2->GetAt(i) = word(ratio);
        orForm3->GetAt(i) = word(abc);
        averageDiffTypes->GetAt(i) = item.GetAverageDiffType();
        lankTypes->GetAt(i) = item.GetLankType();
        lankDivideNums->GetAt(i) = item.GetLankDivideNum();
        compPrevs->GetAt(i) = word(item.GetIsCompPrev());
        int prev[4] = {};
        item.GetPrevAggInfo(&prev[0], &prev[1], &prev[2], &prev[3]);
        prevAgg1->GetAt(i) = word(prev[0]);
        prevAgg2->GetAt(i) = word(prev[1]);
        prevAgg3->GetAt(i) = word(prev[2]);
        prevAgg4->GetAt(i) = word(prev[3]);
        approxMethods->GetAt(i) = word(item.GetApproxMethod());
        item.GetSortInformation(&sort1->GetAt(i), &sort2->GetAt(i), &sort3->GetAt(i));
        detailSortTypes->GetAt(i) = item.GetDetailSortType();
        intoModes->GetAt(i) = word(item.GetIntoMode());
    }
    return 1;
}

int CQDEPLayoutNew::GetAllDataID(CStringArray* ids, CUIntArray* kinds, CWordArray* places, CWordArray* digits,
                                 CUIntArray* types, CStringArray* tableIds, CStringArray* parentTableIds,
                                 CStringArray* relationIds, CUIntArray* recordDateFlags, DICDateInfo* recordDates,
                                 int recordCount, CWordArray* orForm1, CWordArray* orForm2, CWordArray* orForm3,
                                 CWordArray* averageDiffTypes, CWordArray* lankTypes, CWordArray* lankDivideNums,
                                 CWordArray* compPrevs, CWordArray* prevAgg1, CWordArray* prevAgg2,
                                 CWordArray* prevAgg3, CWordArray* prevAgg4, CWordArray* approxMethods,
                                 CWordArray* sort1, CWordArray* sort2, CWordArray* sort3, CWordArray* detailSortTypes,
                                 CWordArray* intoModes) {
    // texts, numbers and words fix the order in which the outputs pair up with the engine arrays:
    // words[5] is averageDiffTypes and has to match engineWords[5] in the call below. A new output
    // must be added at the same place in both.
    CStringArray* const texts[] = {ids, tableIds, parentTableIds, relationIds};
    CUIntArray* const numbers[] = {kinds, types, recordDateFlags};
    CWordArray* const words[] = {places,    digits,         orForm1,   orForm2,  orForm3,  averageDiffTypes,
                                 lankTypes, lankDivideNums, compPrevs, prevAgg1, prevAgg2, prevAgg3,
                                 prevAgg4,  approxMethods,  sort1,     sort2,    sort3,    detailSortTypes,
                                 intoModes};
    for (CStringArray* a : texts) {
        a->RemoveAll();
    }
    for (CUIntArray* a : numbers) {
        a->RemoveAll();
    }
    for (CWordArray* a : words) {
        a->RemoveAll();
    }
    StringArray engineTexts[4];
    UIntArray engineNumbers[3];
    UShortArray engineWords[19];
    const int result = GetAllDataID(
        &engineTexts[0], &engineNumbers[0], &engineWords[0], &engineWords[1], &engineNumbers[1], &engineTexts[1],
        &engineTexts[2], &engineTexts[3], &engineNumbers[2], recordDates, recordCount, &engineWords[2], &engineWords[3],
        &engineWords[4], &engineWords[5], &engineWords[6], &engineWords[7], &engineWords[8], &engineWords[9],
        &engineWords[10], &engineWords[11], &engineWords[12], &engineWords[13], &engineWords[14], &engineWords[15],
        &engineWords[16], &engineWords[17], &engineWords[18]);
    // The MFC arrays were emptied at the start and stay empty on failure. The record dates are the
    // exception: the engine form writes them directly into the caller's array, also before a later
    // item fails.
    if (result != 1) {
        return result;
    }
    for (int i = 0; i < 4; ++i) {
        LumcToMfc(engineTexts[i], texts[i]);
    }
    for (int i = 0; i < 3; ++i) {
        LumcToMfc(engineNumbers[i], numbers[i]);
    }
    for (int i = 0; i < 19; ++i) {
        LumcToMfc(engineWords[i], words[i]);
    }
    return result;
}

int CQDEPLayoutNew::GetCondDataInf(int index, LUMCString* id, unsigned int* dataType, unsigned short* conditionKind,
                                   unsigned short* operator1, LUMCString* value1, unsigned short* operator2,
                                   LUMCString* value2, unsigned short* charDataKind, StringArray* texts,
                                   LUMCString* tableId, LUMCString* parentTableId, LUMCString* relationId,
                                   unsigned int* recordDateFlag, DICDateInfo* recordDate, unsigned short* dbType) {
    const std::vector<CQDELDataDetailObjectNew*> items = DataItemConditions(m_CondList);
    // index counts data-item conditions only: for the entries column, A, column, B, index 1 is B.
    // The sign is tested before the cast, since -1 would become a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        return 0;
    }
    return GetCondDataInf(items[static_cast<std::size_t>(index)], id, dataType, conditionKind, operator1, value1,
                          operator2, value2, charDataKind, texts, tableId, parentTableId, relationId, recordDateFlag,
                          recordDate, dbType);
}

int CQDEPLayoutNew::GetCondDataInf(CQDELDataDetailObjectNew* item, LUMCString* id, unsigned int* dataType,
                                   unsigned short* conditionKind, unsigned short* operator1, LUMCString* value1,
                                   unsigned short* operator2, LUMCString* value2, unsigned short* charDataKind,
                                   StringArray* texts, LUMCString* tableId, LUMCString* parentTableId,
                                   LUMCString* relationId, unsigned int* recordDateFlag, DICDateInfo* recordDate,
                                   unsigned short* dbType) {
    const std::vector<CQDELDataDetailObjectNew*> items = DataItemConditions(m_CondList);
    // The item must itself stand in the condition list; an equal item from elsewhere is refused,
    // as the comparison is by address.
    if (item == nullptr || std::find(items.begin(), items.end(), item) == items.end()) {
        return 0;
    }
    item->GetID(*id);
    *dataType = item->GetDataTypeOriginal();
    int notNull = 0;
    int range = 0;
    int list = 0;
    int null = 0;
    if (item->GetConditionType(&notNull, &range, &list, &null) == 0) {
        return 0;
    }
    // The kind is 1 alone for not-null, which rules out the rest; otherwise it is a sum of 2 for a
    // range, 4 for a list and 8 for null. A range with null gives 10, a list with null 12, and
    // none of them 0.
    if (notNull != 0) {
        *conditionKind = 1;
    } else {
        *conditionKind = 0;
        if (range != 0) {
            *conditionKind = 2;
            unsigned short form = 0;
            // The operators and values are written for a range only; for the other kinds they keep
            // the caller's contents. The form is dropped.
            if (item->GetDataDetail(form, *value1, *operator1, *value2, *operator2) == 0) {
                return 0;
            }
        }
        if (list != 0) {
            *conditionKind |= 4;
            *charDataKind = item->GetCharDataKind();
            int readMode = 0;
            item->GetUseReadCondFile(readMode);
            // Read mode 1 takes the strings set for execution time. Items whose GetCondTrueFalse
            // is not 0 are those that SetConditonAtExecutionTime passes over, so they answer with
            // the stored strings.
            if (readMode == 1 && item->GetCondTrueFalse() == 0) {
                item->GetConditionStringsAtExecutionTime(*texts);
            } else {
                item->GetCharDataString(texts);
            }
        }
        if (null != 0) {
            *conditionKind |= 8;
        }
    }
    const TableAndRecordDate tables = TablesOf(*item);
    *tableId = tables.tableId;
    *parentTableId = tables.parentTableId;
    *relationId = tables.relationId;
    *recordDateFlag = tables.recordDateFlag;
    if (tables.recordDateFlag != 0) {
        WriteRecordDate(tables, recordDate);
    }
    *dbType = static_cast<unsigned short>(item->GetDBType());
    return 1;
}

// The outputs not written by the engine form keep the caller's values; the texts are replaced whatever
// the answer.
int CQDEPLayoutNew::GetCondDataInf(int index, CString* id, unsigned int* dataType, unsigned short* conditionKind,
                                   unsigned short* operator1, CString* value1, unsigned short* operator2,
                                   CString* value2, unsigned short* charDataKind, CStringArray* texts, CString* tableId,
                                   CString* parentTableId, CString* relationId, unsigned int* recordDateFlag,
                                   DICDateInfo* recordDate, unsigned short* dbType) {
    CString* const strings[] = {id, value1, value2, tableId, parentTableId, relationId};
    LUMCString engineStrings[6];
    for (int i = 0; i < 6; ++i) {
        // The caller's strings go in and come back, so one the engine form does not write returns
        // unchanged: with kind 1, value1 passes through both copies as it was.
        MfcToLumc(*strings[i], &engineStrings[i]);
    }
    texts->RemoveAll();
    StringArray engineTexts;
    const int result = GetCondDataInf(index, &engineStrings[0], dataType, conditionKind, operator1, &engineStrings[1],
                                      operator2, &engineStrings[2], charDataKind, &engineTexts, &engineStrings[3],
                                      &engineStrings[4], &engineStrings[5], recordDateFlag, recordDate, dbType);
    for (int i = 0; i < 6; ++i) {
        LumcToMfc(engineStrings[i], strings[i]);
    }
    LumcToMfc(engineTexts, texts);
    return result;
}

bool CQDEPLayoutNew::SetConditonAtExecutionTime(CQDEDRegisterMessage* messages) {
    for (CQDELDataDetailObjectNew* item : DataItemConditions(m_CondList)) {
        if (item->GetCondTrueFalse() != 0) {
            continue;
        }
        // An exception of the item ends here as false. Items after the failing one are not set,
        // and those before it keep their new conditions.
        try {
            item->SetConditonAtExecutionTime();
        } catch (const CZovEdizException& failure) {
            LUMCString text;
            failure.GetErrorMessage(&text);
            if (messages != nullptr) {
                messages->RegisterMessage(nullptr, nullptr, text, text.GetLength());
            }
            return false;
        }
    }
    return true;
}

int CQDEPLayoutNew::GetExpressionStr(LUMCString& text, CQDELDataDetailObjectNew* item, CQDEPDataListNew* list) {
    text.Empty();
    // An item that is no expression is a success with an empty text; an expression without a
    // format is a failure.
    if (item->IsExpObject() == 0) {
        return 1;
    }
    const LUMCString format = item->GetExpFormat();
    if (format.IsEmpty() != 0) {
        return 0;
    }
    std::string_view rest(static_cast<const char*>(format));
    for (int i = 0; i < item->GetSizeUseDataObjects(); ++i) {
        // Each used item takes the next question mark. With the format ?+?*2 and items at
        // positions 0 and 3, text grows from DATA0 to DATA0+DATA3 and ends as DATA0+DATA3*2. Fewer
        // marks than items give 0 with a partial text; surplus marks are kept as they are.
        const std::size_t mark = rest.find('?');
        if (mark == std::string_view::npos) {
            return 0;
        }
        CQDELDataDetailObjectNew* used = item->GetAtUseDataObjects(i);
        // A missing item becomes DATA-1 and does not fail the call.
        const int position = used != nullptr ? used->GetIndexOnDataField(list) : -1;
        LUMCString reference;
        reference.Format("DATA%d", position);
        text += LUMCString(std::string(rest.substr(0, mark)).c_str());
        text += reference;
        rest.remove_prefix(mark + 1);
    }
    text += LUMCString(std::string(rest).c_str());
    return 1;
}

namespace {

// CopyField takes an array of exactly this size, so text3, text4 and text5 must be equally long; a
// change to one alone stops the build.
constexpr std::size_t kOpeInfoField = sizeof(DICOpeInfo_DT::text3);

// Copies text into a fixed field, cut on a character boundary so that it fits with its NUL.
void CopyField(std::string_view text, char (&field)[kOpeInfoField]) {
    // The code page lets the cut respect multi-byte characters: a two-byte character that would
    // begin on the last usable byte is left out whole. One byte is held back for the NUL.
    const std::size_t length = qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), text, kOpeInfoField - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// A copy of the text the caller releases with FreeDataInfoForBeginOperation.
const char* NewText(const LUMCString& text) {
    const std::size_t length = static_cast<std::size_t>(text.GetLength());
    char* copy = new char[length + 1];
    std::memcpy(copy, static_cast<const char*>(text), length);
    copy[length] = '\0';
    return copy;
}

} // namespace

int CQDEPLayoutNew::GetDataInfoForBeginOperation(DICOpeInfo_DT* records, CQDEPDataListNew* list) {
    for (int i = 0; i < list->GetCount(); ++i) {
        CQDELDataDetailObjectNew& item = *ItemAt(*list->GetDataArray(), i);
        // records must hold at least list->GetCount() elements. The expression is resolved before
        // record i allocates anything. On 0 the records before i already own their texts and still
        // have to be released; record i and those after it are unwritten, so their pointers must
        // be null beforehand if the whole array is released.
        DICOpeInfo_DT& record = records[i];
        LUMCString expression;
        if (GetExpressionStr(expression, &item, list) == 0) {
            return 0;
        }
        LUMCString tableId;
        LUMCString itemId;
        item.GetTID(tableId);
        item.GetID(itemId);
        const std::string_view table(static_cast<const char*>(tableId));
        // S.T gives S and T, and only the first dot counts, so A.B.C gives A and B.C. A table id
        // without a dot goes into both fields whole.
        const std::size_t dot = table.find('.');
        const std::string_view schemaPart = dot == std::string_view::npos ? table : table.substr(0, dot);
        const std::string_view tablePart = dot == std::string_view::npos ? table : table.substr(dot + 1);
        record.text1 = NewText(item.GetHead());
        record.text2 = NewText(expression);
        CopyField(schemaPart, record.text3);
        CopyField(tablePart, record.text4);
        CopyField(static_cast<const char*>(itemId), record.text5);
    }
    return 1;
}

void CQDEPLayoutNew::FreeDataInfoForBeginOperation(DICOpeInfo_DT* records, int count) {
    for (int i = 0; i < count; ++i) {
        delete[] records[i].text1;
        delete[] records[i].text2;
        // Null pointers make a second release harmless, as delete[] on null does nothing. The
        // records themselves stay the caller's.
        records[i].text1 = nullptr;
        records[i].text2 = nullptr;
    }
}

// ---- Tables ----------------------------------------------------------------------------------------

int CQDEPLayoutNew::GetPatblid(StringArray* tables) {
    for (void* entry : *m_DataList.GetDataArray()) {
        auto* item = static_cast<CQDELDataDetailObjectNew*>(entry);
        if (item == nullptr || item->IsExpObject() != 0) {
            continue;
        }
        LUMCString parent;
        item->GetPTID(&parent);
        // The array is not emptied first: ids already in it stay and count as seen. New ones
        // follow in order of first appearance, so parents A, B, A add A and B.
        if (!Contains(*tables, parent)) {
            tables->Add(parent);
        }
    }
    return 1;
}

int CQDEPLayoutNew::GetPatblid(CStringArray* tables) {
    StringArray engineTables;
    const int result = GetPatblid(&engineTables);
    LumcToMfc(engineTables, tables);
    return result;
}

int CQDEPLayoutNew::GetPatblid2(StringArray* tables) {
    return GetPatblid(tables);
}
int CQDEPLayoutNew::GetPatblid2(CStringArray* tables) {
    return GetPatblid(tables);
}

int CQDEPLayoutNew::GetRelatedTableList(LUMCString& parentTable, StringArray* tables, StringArray* relations) {
    tables->RemoveAll();
    relations->RemoveAll();
    for (void* entry : *m_DataList.GetDataArray()) {
        auto* item = static_cast<CQDELDataDetailObjectNew*>(entry);
        if (item == nullptr) {
            continue;
        }
        LUMCString parent;
        item->GetPTID(&parent);
        LUMCString table;
        item->GetTID(table);
        // Relations run parallel to tables, and a table reached by several items keeps the
        // relation of the first one. Expression items are not left out here, unlike in GetPatblid.
        if (parent == parentTable && !Contains(*tables, table)) {
            LUMCString relation;
            item->GetRelID(&relation);
            tables->Add(table);
            relations->Add(relation);
        }
    }
    return 1;
}

int CQDEPLayoutNew::GetRelatedTableList(CString& parentTable, CStringArray* tables, CStringArray* relations) {
    LUMCString engineParent = MfcToLumc(parentTable);
    StringArray engineTables;
    StringArray engineRelations;
    const int result = GetRelatedTableList(engineParent, &engineTables, &engineRelations);
    LumcToMfc(engineTables, tables);
    LumcToMfc(engineRelations, relations);
    return result;
}

// ---- Heading -----------------------------------------------------------------------------------------

int CQDEPLayoutNew::GetHeadingStringArray(StringArray& lines) {
    std::string rest(static_cast<const char*>(m_HeadingString));
    if (!rest.empty()) {
        // The added line feed lets the loop take the last line like the others, which leaves rest
        // empty after it. Title\r\nsecond thus gives Title, second and a final empty line, 3 in
        // all; an empty heading gives one empty line.
        rest += '\n';
    }
    for (std::size_t feed = rest.find('\n'); feed != std::string::npos; feed = rest.find('\n')) {
        std::string line = rest.substr(0, feed);
        // Everything from the first carriage return on is cut, not just a trailing one: a\rb
        // yields a.
        if (const std::size_t ret = line.find('\r'); ret != std::string::npos) {
            line.resize(ret);
        }
        lines.Add(LUMCString(line.c_str()));
        rest.erase(0, feed + 1);
        // Takes the carriage return of a \n\r pair along with the feed; left in place, it would
        // cut the next line to nothing at its first character.
        if (!rest.empty() && rest.front() == '\r') {
            rest.erase(0, 1);
        }
    }
    lines.Add(LUMCString(rest.c_str()));
    // lines is not emptied at the start, so the size counts what the caller already had in it.
    return lines.GetSize();
}
