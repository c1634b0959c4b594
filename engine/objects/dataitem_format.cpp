// CDataItem: the output format of a data item (type, precision, scale, into mode) with the defaults
// that follow from its method and analyses, the display format (width, digit grouping) and the text
// of a column's data type.
//
// The interface's format type codes differ from the stored ones: 2 and 3 are swapped against 4 and 3,
// 7 and 8 against 8 and 7, so every conversion goes through the one table below.
#include <algorithm>
#include <cstdint>
#include <string>

#include "callframe.h"
#include "dataitem_internal.h"
#include "objects/dataitem.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace {

// Interface format types.
constexpr int kSmallint = 0;
constexpr int kInteger = 1;
constexpr int kDecimal = 2;
constexpr int kNumeric = 3;
constexpr int kFloat = 4;
constexpr int kNoType = 5;

// The stored code of "no type set".
constexpr uint16_t kStoredNoType = 0xFFFF;

struct TypeCodes {
    int type;        // the interface's
    uint16_t stored; // the item's (also the column's dictionary type)
};
constexpr TypeCodes kTypeCodes[] = {
    {kSmallint, 1},           {kInteger, 2}, {kDecimal, 4}, {kNumeric, 3}, {kFloat, 5},
    {kNoType, kStoredNoType}, {6, 6},        {7, 8},        {8, 7},        {9, 9},
};

// The interface type of a stored code; false for a code the table does not hold.
bool InterfaceTypeOf(uint16_t stored, int* type) {
    for (const TypeCodes& codes : kTypeCodes)
        if (codes.stored == stored) {
            *type = codes.type;
            return true;
        }
    return false;
}

// Limits of a DECIMAL or NUMERIC format.
constexpr int kMaxPrecision = 38;

struct Format {
    int type, precision, scale;
};

// The format of method `method` (with rank off) for a column of dictionary type t, precision p and
// scale s; `ratioAlone` is the ratio without the ABC analysis.
Format MethodFormat(int method, bool ratioAlone, int t, int p, int s) {
    const bool decimal = t == 3 || t == 4;
    const bool floating = t == 5;
    switch (method) {
    case KEST_DATAITEM_METHOD_SUM:
        if (ratioAlone)
            return {kDecimal, 5, 2};
        if (decimal)
            return {kDecimal, std::min(p + 7, kMaxPrecision), s};
        if (floating)
            return {kFloat, 0, 0};
        return {kInteger, 0, 0};
    case KEST_DATAITEM_METHOD_RULE:
    case KEST_DATAITEM_METHOD_MAX:
    case KEST_DATAITEM_METHOD_MIN:
    case KEST_DATAITEM_METHOD_NOP: {
        // The column's own type; a code outside the table counts as DECIMAL.
        int type = kDecimal;
        InterfaceTypeOf(static_cast<uint16_t>(t), &type);
        return {type, p, s};
    }
    case KEST_DATAITEM_METHOD_AVG:
    case KEST_DATAITEM_METHOD_GEOM:
    case KEST_DATAITEM_METHOD_HARM:
        if (t == 2)
            return {kDecimal, 12, 2};
        if (decimal)
            return p + 2 <= kMaxPrecision ? Format{kDecimal, p + 2, s + 2}
                                          : Format{kDecimal, kMaxPrecision, s + kMaxPrecision - p};
        if (floating)
            return {kFloat, 0, 0};
        return {kDecimal, 7, 2};
    case KEST_DATAITEM_METHOD_FREQ:
    case KEST_DATAITEM_METHOD_COUNT:
        return ratioAlone ? Format{kDecimal, 5, 2} : Format{kInteger, 0, 0};
    case KEST_DATAITEM_METHOD_RANGE:
        if (decimal)
            return {kDecimal, std::min(p + 1, kMaxPrecision), s};
        if (floating)
            return {kFloat, 0, 0};
        return {kInteger, 0, 0};
    case KEST_DATAITEM_METHOD_VAR:
    case KEST_DATAITEM_METHOD_SD:
    case KEST_DATAITEM_METHOD_SE:
    case KEST_DATAITEM_METHOD_KURT:
    case KEST_DATAITEM_METHOD_SKEW:
        return {kFloat, 0, 0};
    case KEST_DATAITEM_METHOD_EXP:
        return {kDecimal, 18, 2};
    default: // MISS, DCOUNT, POSIT: a count whatever the analyses
        return {kInteger, 0, 0};
    }
}

// The two catalogue texts that name a stored type code, and whether the precision (and scale)
// follow in parentheses.
struct TypeText {
    uint16_t stored;
    const char* first;
    const char* second;
    int numbers; // 0 none, 1 "(precision)", 2 "(precision,scale)"
};
constexpr TypeText kTypeTexts[] = {
    {1, "LUM45048I", "LUM45051I", 0}, {2, "LUM45048I", "LUM45052I", 0}, {3, "LUM45048I", "LUM45053I", 2},
    {4, "LUM45048I", "LUM45054I", 2}, {5, "LUM45048I", "LUM45055I", 0}, {6, "LUM45049I", "LUM45056I", 1},
    {7, "LUM45049I", "LUM45057I", 1}, {8, "LUM45050I", "LUM45058I", 1}, {9, "LUM45050I", "LUM45059I", 1},
};

} // namespace

unsigned long CDataItem::GetDataType() {
    lumo::DataItemDump dump("GetDataType");
    return lumo::IsCharacterItem(*this) ? 2 : 1;
}

void CDataItem::GetDataFormat(int* type, int* precision, int* scale, int* intoMode) {
    lumo::DataItemDump dump("GetDataFormat");
    unsigned short stored = 0, storedPrecision = 0, storedScale = 0;
    GetAccuracy(&stored, &storedPrecision, &storedScale);
    if (!InterfaceTypeOf(stored, type))
        *type = kNoType;
    *precision = storedPrecision;
    *scale = storedScale;
    *intoMode = GetIntoMode() != 0 ? 1 : 0;
}

void CDataItem::SetDataFormat(int type, int precision, int scale, int intoMode) {
    lumo::DataItemDump dump("SetDataFormat");
    int method = -1;
    GetAggMethod(&method);
    // Character items outside the counting methods, and NOP items, keep the column's own type: the
    // format is reset and the arguments are not looked at.
    if ((lumo::IsCharacterItem(*this) && !lumo::IsOneOf(method, {5, 6, 7, 8})) || method == KEST_DATAITEM_METHOD_NOP) {
        SetAccuracy(kStoredNoType, GetPosition(), GetPlace());
        dump.ErrorEnd();
        return;
    }
    uint16_t stored = 0;
    switch (type) {
    case kSmallint:
    case kInteger:
    case kFloat:
        stored = type == kSmallint ? 1 : type == kInteger ? 2 : 5;
        precision = 0;
        scale = 0;
        break;
    case kDecimal:
    case kNumeric:
        if (precision < 1 || precision > kMaxPrecision)
            throw lumo::Refusal(lumo::kErrorPrecision);
        if (scale < 0 || scale > precision)
            throw lumo::Refusal(lumo::kErrorScale);
        stored = type == kDecimal ? 4 : 3;
        break;
    default:
        throw lumo::Refusal(lumo::kErrorParam);
    }
    SetAccuracy(stored, static_cast<unsigned short>(precision), static_cast<unsigned short>(scale));
    // The format is stored already when a bad into mode is refused.
    if (intoMode != 0 && intoMode != 1)
        throw lumo::Refusal(lumo::kErrorParam);
    SetIntoMode(intoMode);
}

void CDataItem::GetOriginalDataFormat(int* type, int* precision, int* scale) {
    lumo::DataItemDump dump("GetOriginalDataFormat");
    lumo::ApiFrame frame(this, lumo::kDiGetOriginalDataFormat);
    frame.Enter("%s", "");
    if (IsExpDataItem())
        throw lumo::Refusal(lumo::kErrorType);
    // A column code outside 1 to 9 leaves the caller's type.
    const uint16_t original = GetDataTypeOriginal();
    if (original >= 1 && original <= 9)
        InterfaceTypeOf(original, type);
    *precision = GetPosition();
    *scale = GetPlace();
    frame.Exit("nDataType=%d, nPrecision=%d, nScale=%d", *type, *precision, *scale);
}

void CDataItem::GetDefaultDataFormat(int method, int accumulate, int ratio, int abc, int rank, int difference,
                                     int compPrev, int prevMethod, int prevUnitKind, int* type, int* precision,
                                     int* scale) {
    lumo::DataItemDump dump("GetDefaultDataFormat");
    lumo::ApiFrame frame(this, lumo::kDiGetDefaultDataFormat);
    lumo::EmptyEnterWithoutSession(this, lumo::kDiGetDefaultDataFormat);
    frame.EnterOnce("nAggMethod=%d, bIsUse_Acc=%d, bIsUse_Ratio=%d, bIsUse_ABC=%d, bIsUse_Rank=%d, bIsUse_Diff=%d, "
                    "bIsUse_CompPrev=%d, nPrevMethod=%d, nPrevUnitKind=%d",
                    method, accumulate, ratio, abc, rank, difference, compPrev, prevMethod, prevUnitKind);
    const auto flag = [](int v) { return v == 0 || v == 1; };
    const auto onOff = [](int v) { return v == 1 || v == 2; };
    if (method < 0 || method > KEST_DATAITEM_METHOD_EXP || !flag(accumulate) || !flag(ratio) || !flag(abc) ||
        !onOff(rank) || !onOff(difference) || !onOff(compPrev) ||
        (compPrev == 1 && (prevMethod < 1 || prevMethod > 4 || !onOff(prevUnitKind))))
        throw lumo::Refusal(lumo::kErrorParam);

    const int t = GetDataTypeOriginal();
    const int p = GetPosition();
    const int s = GetPlace();
    Format format = rank == 1 ? Format{kInteger, 0, 0} : MethodFormat(method, ratio == 1 && abc == 0, t, p, s);
    // The ratio to, or the rate of change from, a previous period.
    if (compPrev == 1 && (prevMethod == 2 || prevMethod == 4))
        format = prevUnitKind == 2 ? Format{kDecimal, 5, 2} : Format{kDecimal, 7, 0};
    *type = format.type;
    *precision = format.precision;
    *scale = format.scale;
    frame.Exit("nDataType=%d, nPrecision=%d, nScale=%d", *type, *precision, *scale);
}

// The short forms may be called through stale pointers: the sanitizer's type check of the call to
// the long form would read the object before its frame could refuse it.
__attribute__((no_sanitize("vptr"))) void CDataItem::GetDefaultDataFormat(int method, int accumulate, int ratio,
                                                                          int abc, int rank, int difference, int* type,
                                                                          int* precision, int* scale) {
    lumo::DataItemDump dump("GetDefaultDataFormat");
    GetDefaultDataFormat(method, accumulate, ratio, abc, rank, difference, 2, 1, 1, type, precision, scale);
}

__attribute__((no_sanitize("vptr"))) void
CDataItem::GetDefaultDataFormat(int method, int accumulate, int ratio, int abc, int* type, int* precision, int* scale) {
    lumo::DataItemDump dump("GetDefaultDataFormat");
    GetDefaultDataFormat(method, accumulate, ratio, abc, 2, 2, type, precision, scale);
}

// A form without an interface method code (the running and accumulated sums) counts as SUM.
void CDataItem::ChangeDataFormat() {
    lumo::DataItemDump dump("ChangeDataFormat");
    int method = KEST_DATAITEM_METHOD_SUM;
    GetAggMethod(&method);
    int accumulate = 0, ratio = 0, abc = 0;
    GetORForm(&accumulate, &ratio, &abc);
    int type = 0, precision = 0, scale = 0, intoMode = 0;
    GetDataFormat(&type, &precision, &scale, &intoMode);
    int rank = 0, rankMode = 0, divideMode = 0, divideNum = 0;
    GetRankInfo(&rank, &rankMode, &divideMode, &divideNum);
    int difference = 0;
    GetDiffOption(&difference);
    GetDefaultDataFormat(method, accumulate != 0 ? 1 : 0, ratio != 0 ? 1 : 0, abc != 0 ? 1 : 0, rank != 0 ? 1 : 2,
                         difference != 0 ? 1 : 2, &type, &precision, &scale);
    SetDataFormat(type, precision, scale, intoMode);
}

void CDataItem::GetDisplayFormat(int* widthSet, int* width, int* comma) {
    lumo::DataItemDump dump("GetDisplayFormat");
    const unsigned long stored = GetWidth();
    if ((stored & 0xFFFF) == 0xFFFF) {
        *widthSet = 0;
        *width = 0;
    } else {
        *widthSet = 1;
        *width = static_cast<int>(stored);
    }
    *comma = GetComma() != 0 ? 1 : 0;
}

void CDataItem::SetDisplayFormat(int widthSet, int width, int comma) {
    lumo::DataItemDump dump("SetDisplayFormat");
    constexpr int kMaxWidth = 256;
    constexpr unsigned long kNoWidth = 0xFFFFFFFFul;
    if (width < 0 || width > kMaxWidth)
        throw lumo::Refusal(lumo::kErrorParam);
    if (widthSet == 0)
        SetWidth(kNoWidth);
    else if (widthSet == 1)
        SetWidth(static_cast<unsigned long>(width));
    else
        throw lumo::Refusal(lumo::kErrorParam);
    // The width is stored already when a bad switch is refused.
    if (comma != 0 && comma != 1)
        throw lumo::Refusal(lumo::kErrorParam);
    SetComma(comma);
}

std::string CDataItem::CreateDataTypeString(int type, long precision, long scale) {
    lumo::DataItemDump dump("CreateDataTypeString");
    for (const TypeText& text : kTypeTexts) {
        if (text.stored != type)
            continue;
        CZovEdizSession* session = GetSession();
        void* context = session != nullptr ? session->GetCVT() : nullptr;
        std::string out = CQDEDApiResource::LUMAPI_LoadString(context, text.first, "", "").bytes() + " " +
                          CQDEDApiResource::LUMAPI_LoadString(context, text.second, "", "").bytes();
        if (text.numbers == 1)
            out += "(" + std::to_string(precision) + ")";
        else if (text.numbers == 2)
            out += "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
        return out;
    }
    return std::string();
}
