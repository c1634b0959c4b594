// CDataItem: the aggregation method of a data item with the table of method codes and stored form
// codes, the analyses each method allows, and the sort option for details. The operations that need
// a document's active page (the analyses with the fixed control point, the sort) live elsewhere.
#include <cstdint>

#include "callframe.h"
#include "dataitem_internal.h"
#include "objects/dataitem.h"
#include "session/session.h"

namespace {

// The stored form code of each interface method code 0 to 18; the two lists are in different orders,
// so the conversion goes through the table both ways. 19 (a calculated item) has no form of its own.
constexpr uint16_t kFormOfMethod[] = {
    0x101, // 0 SUM
    0x112, // 1 RULE
    0x102, // 2 AVG
    0x103, // 3 MAX
    0x104, // 4 MIN
    0x107, // 5 FREQ(*)
    0x105, // 6 COUNT
    0x106, // 7 MISS
    0x111, // 8 DCOUNT
    0x108, // 9 POSIT
    0x109, // 10 RANGE
    0x10A, // 11 VAR
    0x10B, // 12 SD
    0x10C, // 13 SE
    0x10D, // 14 GEOM
    0x10E, // 15 HARM
    0x10F, // 16 KURT
    0x110, // 17 SKEW
    0x11C, // 18 NOP
};
constexpr int kMethodCount = static_cast<int>(sizeof kFormOfMethod / sizeof kFormOfMethod[0]);

// The analyses a method allows; MAX and MIN differ for character items.
struct Analyses {
    bool accumulate, ratio, abc, rank, difference;
};

Analyses AnalysesOf(int method, bool character) {
    switch (method) {
    case KEST_DATAITEM_METHOD_SUM:
    case KEST_DATAITEM_METHOD_FREQ:
    case KEST_DATAITEM_METHOD_COUNT:
    case KEST_DATAITEM_METHOD_DCOUNT:
        return {true, true, true, true, false};
    case KEST_DATAITEM_METHOD_RULE:
    case KEST_DATAITEM_METHOD_MISS:
        return {false, false, false, true, false};
    case KEST_DATAITEM_METHOD_AVG:
        return {false, false, false, true, true};
    case KEST_DATAITEM_METHOD_MAX:
        return {false, false, false, !character, !character};
    case KEST_DATAITEM_METHOD_MIN:
        return {false, false, false, true, !character};
    case KEST_DATAITEM_METHOD_POSIT:
        return {false, false, false, !character, false};
    default:
        return {false, false, false, false, false};
    }
}

// The server version from which the detail sort option exists.
constexpr int32_t kDetailSortVersion = 40300000;

} // namespace

void CDataItem::GetAggMethod(int* method) {
    lumo::DataItemDump dump("GetAggMethod");
    lumo::ApiFrame frame(this, lumo::kDiGetAggMethod);
    frame.Enter("%s", "");
    if (IsExpDataItem()) {
        *method = KEST_DATAITEM_METHOD_EXP;
        frame.Exit("%s", "nMethod=KEST_DATAITEM_METHOD_EXP");
        return;
    }
    // A form without an interface code (the running and accumulated sums) leaves the caller's value.
    const uint16_t form = GetForm();
    for (int code = 0; code < kMethodCount; ++code)
        if (kFormOfMethod[code] == form)
            *method = code;
    frame.Exit("nMethod=%d", *method);
}

void CDataItem::SetAggMethod(int method) {
    lumo::DataItemDump dump("SetAggMethod");
    lumo::ApiFrame frame(this, lumo::kDiSetAggMethod);
    frame.Enter("nMethod=%d", method);
    frame.ClearServerMessage();

    // Every check runs before anything changes.
    if (IsExpDataItem())
        throw lumo::Refusal(lumo::kErrorType);
    const bool character = lumo::IsCharacterItem(*this);
    if (character && GetIsUsedInExpression() > 0 && !lumo::IsOneOf(method, {5, 6, 7, 8, 9}))
        throw lumo::Refusal(lumo::kErrorUsedInExpression);
    if (character && !lumo::IsOneOf(method, {3, 4, 5, 6, 7, 8, 18}))
        throw lumo::Refusal(lumo::kErrorParam);
    if (GetDBType() == lumo::kTextDatabaseType) {
        const bool offered =
            character ? lumo::IsOneOf(method, {5, 6}) : lumo::IsOneOf(method, {0, 2, 3, 4, 5, 6, 9, 10});
        if (!offered)
            throw lumo::Refusal(lumo::kErrorTextDatabase);
    }
    if (method < 0 || method >= kMethodCount)
        throw lumo::Refusal(lumo::kErrorParam);

    SetForm(kFormOfMethod[method]);
    // A NOP item keeps no condition after aggregation.
    if (method == KEST_DATAITEM_METHOD_NOP)
        lumo::SwitchHavingConditionOff(*this);
    ChangeDataFormat();
    frame.Exit("%s", "");
}

void CDataItem::CanUsePostAggregation(int method, bool* accumulate, bool* ratio, bool* abc, bool* rank,
                                      bool* difference) {
    lumo::DataItemDump dump("CanUsePostAggregation");
    *accumulate = *ratio = *abc = *rank = *difference = false;
    if (method < 0 || method > KEST_DATAITEM_METHOD_EXP)
        throw lumo::Refusal(lumo::kErrorParam);
    const Analyses allowed = AnalysesOf(method, lumo::IsCharacterItem(*this));
    *accumulate = allowed.accumulate;
    *ratio = allowed.ratio;
    *abc = allowed.abc;
    *rank = allowed.rank;
    *difference = allowed.difference;
}

// Without a session no server is known to offer the option.
void CDataItem::CanUseSortOptionForDetail(int* usable) {
    lumo::DataItemDump dump("CanUseSortOptionForDetail");
    CZovEdizSession* session = GetSession();
    *usable = session != nullptr && session->GetServerVersion() >= kDetailSortVersion ? 1 : 2;
}

void CDataItem::CanUseSortWithABC(int* usable) {
    lumo::DataItemDump dump("CanUseSortWithABC");
    CanUseSortOptionForDetail(usable);
}

void CDataItem::GetSortOptionForDetail(int* option) {
    lumo::DataItemDump dump("GetSortOptionForDetail");
    *option = GetDetailSortType() == 1 ? 1 : 2;
}

void CDataItem::SetSortOptionForDetail(int option) {
    lumo::DataItemDump dump("SetSortOptionForDetail");
    if (option == 1)
        SetDetailSortType(1);
    else if (option == 2)
        SetDetailSortType(0);
    else
        throw lumo::Refusal(lumo::kErrorParam);
}
