// The judgement of a document's layout as a multidimensional cube (internal to LUM_A_9000; the
// methods are CZovEdizDoc::CanCreatePowerCube and GetCreatePowerCubeInfo, doccube.cpp).
//
// A cube is made from a one-page document whose rows are its dimensions and whose data items are
// its measures; at most one row head may be a time dimension (a time point or a time template), and
// its date format is what the cube's time dimension is told. The reason codes below are the
// methods' answers; 1 means a cube can be made.
#pragma once

#include <string>

namespace lum_document {

enum CubeReason : int {
    kCubeOk = 1,
    kCubeSeveralPages = 2,
    kCubeColumnHeads = 3,
    kCubeDateFormat = 4, // date format not (0, 1, 0), or an English client without time display bit 0x20
    kCubeShowNoTransactionData = 5,
    kCubeEqualTitles = 6,
    kCubeTotals = 7,
    kCubeNoRowHead = 8,
    kCubeSecondTimeHead = 9,
    kCubeTimeUnit = 10, // a time point by week (72, 73), or a template of mixed or unknown units
    kCubeQueryType = 11,
    kCubeUnclassifiedValue = 12,
    kCubeDateTemplate = 13,
    kCubeCodeAndName = 14,
    kCubeShownAsData = 15,
    kCubeCharacterData = 16,
    kCubeAbcForm = 17,
};

// The public control-point types of the time dimensions (CControlPoint::GetControlPointType).
inline constexpr unsigned long kCubeTimePoint = 5;
inline constexpr unsigned long kCubeTimeTemplate = 6;
// The time type answered when there is no time dimension.
inline constexpr int kCubeNoTimeType = 7;

// The date format of a time point of view point `viewPointId`: true with the format ("" for a view
// point the cube does not know), false for the week view points, which a cube cannot take.
inline bool TimePointDateFormat(unsigned long viewPointId, std::string* format) {
    switch (viewPointId) {
    case 71:
        *format = "YYYY";
        return true;
    case 72: // weeks
    case 73:
        return false;
    case 74:
        *format = "YYYY/MM";
        return true;
    case 77:
        *format = "YYYY/MM/DD";
        return true;
    default:
        format->clear();
        return true;
    }
}

// The date formats of a time template's categories, in order: true with the format of their one
// unit (year, month or day); false when the units differ or one is none of those, with the format
// of the last category whose unit is known ("" when none is).
inline bool TemplateDateFormat(const unsigned int* units, int count, std::string* format) {
    constexpr unsigned int kYear = 1, kMonth = 4, kDay = 7;
    bool single = true;
    bool met = false;
    unsigned int first = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned int unit = units[i];
        if (unit == kYear)
            *format = "YYYY";
        else if (unit == kMonth)
            *format = "YYYY/MM";
        else if (unit == kDay)
            *format = "YYYY/MM/DD";
        else
            single = false;
        if (met && unit != first)
            single = false;
        if (!met) {
            met = true;
            first = unit;
        }
    }
    return single;
}

} // namespace lum_document
