// CDataItem: the record date of a record-date item (its table holds one record per date and a report
// reads those of one date) and the comparison of any item with a previous period (the value of an
// earlier period, the ratio to it, the difference from it or the rate of change).
//
// The interface counts the period unit (1 year ... 5 day) and the method (1 value ... 4 rate) from 1
// and the unit kind as 1 percent or 2 plain ratio; the item stores the first two from 0 and the kind
// as 0 or 1, the kind only for the ratio and the rate. A changed comparison changes the item's
// default output format, so it is computed again.
#include <string>

#include "callframe.h"
#include "dataitem_internal.h"
#include "group_internal.h"
#include "lumvw.h"
#include "objects/dataitem.h"
#include "session/session.h"

namespace {

constexpr int kErrorRecordDate = 37; // KEST_ERROR_RECORDDATE: the record date cannot be read

constexpr int kFirstYear = 1800;
constexpr int kLastYear = 2100;
constexpr int kMaxPeriods = 999;
constexpr int kUnits = 5;   // year, half year, quarter, month, day
constexpr int kMethods = 4; // value, ratio, difference, rate of change

// The methods whose result is a ratio, with a unit kind.
bool IsRatioMethod(int method) {
    return method == 2 || method == 4;
}

void ClearServerMessage(CDataItem& item) {
    if (CZovEdizSession* session = item.GetSession())
        session->ClearServerMessage();
}

// A record date that could not be read: the session's message, on server when there is one.
CZovEdizException RecordDateFailure(CDataItem& item) {
    return lumo::ServerFailure(item.GetSession(), kErrorRecordDate);
}

} // namespace

void CDataItem::SetBaseDate(int year, int month, int day) {
    lumo::DataItemDump dump("SetBaseDate");
    lumo::ApiFrame frame(this, lumo::kDiSetBaseDate);
    frame.Enter("yymmdd:[%d/%d/%d]", year, month, day);
    frame.ClearServerMessage();
    if (GetIsRecordDate() == 0)
        throw lumo::Refusal(lumo::kErrorType);
    // The scripting API's date goes to the item as given: the server judges it when the page runs.
    SetRecordDate(year, month, day);
    frame.Exit("%s", "");
}

void CDataItem::GetRecordDateInfo(int* year, int* month, int* day) {
    lumo::DataItemDump dump("GetRecordDateInfo");
    if (GetIsRecordDate() == 0) {
        *year = *month = *day = 0;
        dump.ErrorEnd();
        return;
    }
    ClearServerMessage(*this);
    if (GetRecordDate(year, month, day, 1) == 0)
        throw RecordDateFailure(*this);
}

void CDataItem::SetRecordDateInfo(int year, int month, int day) {
    lumo::DataItemDump dump("SetRecordDateInfo");
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
        day > LastDayOfMonth(year, month))
        throw lumo::Refusal(lumo::kErrorParam);
    SetRecordDate(year, month, day);
}

bool CDataItem::GetIsRecordDateInfo() {
    lumo::DataItemDump dump("GetIsRecordDateInfo");
    return GetIsRecordDate() == 1;
}

void CDataItem::GetDefaultRecordDateInfo(int* year, int* month, int* day) {
    lumo::DataItemDump dump("GetDefaultRecordDateInfo");
    lumo::ApiFrame frame(this, lumo::kDiGetDefaultRecordDateInfo);
    frame.Enter("%s", "");
    if (GetIsRecordDate() == 0) {
        *year = *month = *day = 0;
        dump.ErrorEnd();
        return;
    }
    frame.ClearServerMessage();
    if (GetDefaultRecordDate(year, month, day) == 0)
        throw frame.ServerFailure(kErrorRecordDate);
    frame.Exit("[yymmdd:%d/%d/%d]", *year, *month, *day);
}

void CDataItem::GetCompPrevInfo(bool* on, int* unit, int* count, int* method, int* unitKind) {
    lumo::DataItemDump dump("GetCompPrevInfo");
    lumo::ApiFrame frame(this, lumo::kDiGetCompPrevInfo);
    frame.EnterOnce("%s", "START");
    *on = false;
    *unit = *count = *method = *unitKind = 1;
    if (GetIsCompPrev() != 0) {
        *on = true;
        int storedUnit = 0, storedMethod = 0, storedKind = 0;
        GetPrevAggInfo(&storedUnit, count, &storedMethod, &storedKind);
        *unit = storedUnit >= 0 && storedUnit < kUnits ? storedUnit + 1 : 1;
        *method = storedMethod >= 0 && storedMethod < kMethods ? storedMethod + 1 : 1;
        *unitKind = storedKind == 1 ? 2 : 1;
    }
    frame.Exit("%d,%d,%d,%d,%d", *on ? 1 : 0, *unit, *count, *method, *unitKind);
}

void CDataItem::SetCompPrevInfo(bool on, int unit, int count, int method, int unitKind) {
    lumo::DataItemDump dump("SetCompPrevInfo");
    lumo::ApiFrame frame(this, lumo::kDiSetCompPrevInfo);
    frame.EnterOnce("%d,%d,%d,%d,%d", on ? 1 : 0, unit, count, method, unitKind);
    const auto refuse = [&frame](int code) {
        frame.Error("%s", "ERROR");
        return lumo::Refusal(code);
    };

    // A character item compares only what it counts; a calculated item has no periods of its own.
    // A form without a method code (the running sums) counts as SUM.
    int itemMethod = KEST_DATAITEM_METHOD_SUM;
    GetAggMethod(&itemMethod);
    if (lumo::IsCharacterItem(*this) &&
        !lumo::IsOneOf(itemMethod, {KEST_DATAITEM_METHOD_FREQ, KEST_DATAITEM_METHOD_COUNT, KEST_DATAITEM_METHOD_MISS}))
        throw refuse(lumo::kErrorType);
    if (IsExpDataItem())
        throw refuse(lumo::kErrorType);
    if (!on) {
        SetIsCompPrev(0);
        dump.ErrorEnd();
        return;
    }
    if (count < 1 || count > kMaxPeriods || unit < 1 || unit > kUnits || method < 1 || method > kMethods ||
        (IsRatioMethod(method) && unitKind != 1 && unitKind != 2))
        throw refuse(lumo::kErrorParam);

    const int storedKind = IsRatioMethod(method) && unitKind == 2 ? 1 : 0;
    SetIsCompPrev(1);
    SetPrevAggInfo(unit - 1, count, method - 1, storedKind);

    // The format that the analyses and the comparison give. Its refusal of a unit kind for the value
    // and the difference comes after the comparison is stored, as it always has.
    int accumulate = 0, ratio = 0, abc = 0;
    GetORForm(&accumulate, &ratio, &abc);
    int rank = 0, rankMode = 0, divideMode = 0, divideNum = 0;
    GetRankInfo(&rank, &rankMode, &divideMode, &divideNum);
    int difference = 0;
    GetDiffOption(&difference);
    int type = 0, precision = 0, scale = 0;
    GetDefaultDataFormat(itemMethod, accumulate != 0 ? 1 : 0, ratio != 0 ? 1 : 0, abc != 0 ? 1 : 0, rank != 0 ? 1 : 2,
                         difference != 0 ? 1 : 2, 1, method, unitKind, &type, &precision, &scale);
    SetDataFormat(type, precision, scale, GetIntoMode() != 0 ? 1 : 0);
    frame.Exit("%d,%d,%d,%d,%d", 1, unit - 1, count, method - 1, storedKind);
}

// Year, month and day of a dictionary date text "YYYY/MM/DD", read as the C library reads numbers;
// a missing or empty part is 0.
bool CDataItem::DivideTimeString(std::string text, int* year, int* month, int* day) {
    lumo::DataItemDump dump("DivideTimeString");
    lumo::DivideEntryDateText(text, year, month, day);
    return true;
}
