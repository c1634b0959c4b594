// The conversions by which the dictionary's numbers become the attributes of a control-point row and
// of a data-item row. Every list of control points (the join tree, the parent points, the points of
// a group) and every list of data items converts through these tables, so that one code means one
// attribute everywhere.
//
// Control points: kind code -> icon type, dictionary type, marker flag, data-type code -> data type
// and record-date flag, server type code -> point type. The dictionary sends kind codes 1 to 3 and
// dictionary types 1 and 2 only; any other value becomes 0 in that element, so the row keeps its
// place in the parallel lists.
// Data items: data-type code -> data type (65535 for a code the table does not hold), kind value ->
// item kind, class code -> record-date flag.
#pragma once

#include <cstdint>

namespace lumi {

struct CodeRow {
    uint32_t code;
    uint32_t value;
};

// The value of `code` in `table`, or `otherwise` when the table does not hold it.
template <size_t N> constexpr uint32_t MapCode(const CodeRow (&table)[N], uint32_t code, uint32_t otherwise) {
    for (const CodeRow& row : table)
        if (row.code == code)
            return row.value;
    return otherwise;
}

// ---- control points ----------------------------------------------------------------------------

inline constexpr CodeRow kIconTypes[] = {{1, 1}, {2, 3}, {3, 2}};
inline constexpr CodeRow kDictionaryTypes[] = {{1, 1}, {2, 2}};
inline constexpr CodeRow kPointDataTypes[] = {{1, 1}, {2, 2}, {27, 2}, {4, 4}, {28, 2}};
inline constexpr CodeRow kPointTypes[] = {{1, 4}, {2, 3},   {3, 1},   {103, 1}, {4, 5},    {5, 7},  {6, 8},
                                          {7, 6}, {72, 11}, {73, 11}, {74, 11}, {170, 11}, {80, 12}};
inline constexpr uint32_t kUnknownPointType = 10;
inline constexpr uint32_t kRecordDateCode = 28;
// An icon type or dictionary type the dictionary does not send.
inline constexpr uint32_t kUnknownPointCode = 0;

constexpr unsigned int IconTypeOf(uint32_t kindCode) {
    return MapCode(kIconTypes, kindCode, kUnknownPointCode);
}
constexpr unsigned long DictionaryTypeOf(uint32_t dictionaryType) {
    return MapCode(kDictionaryTypes, dictionaryType, kUnknownPointCode);
}
constexpr unsigned int MarkerFlagOf(uint32_t marker) {
    return marker == 1 ? 1 : 0;
}
constexpr unsigned long PointDataTypeOf(uint32_t dataTypeCode) {
    return MapCode(kPointDataTypes, dataTypeCode, 0);
}
constexpr unsigned int PointRecordDateOf(uint32_t dataTypeCode) {
    return dataTypeCode == kRecordDateCode ? 1 : 0;
}
constexpr unsigned short PointTypeOf(uint32_t serverTypeCode) {
    return static_cast<unsigned short>(MapCode(kPointTypes, serverTypeCode, kUnknownPointType));
}

// The attributes of one control point, converted from the dictionary's fields.
struct PointAttributes {
    unsigned int iconType = 0;
    unsigned long dictionaryType = 0;
    unsigned int markerFlag = 0;
    unsigned long dataType = 0;
    unsigned int recordDateFlag = 0;
    unsigned short pointType = kUnknownPointType;
};

constexpr PointAttributes ConvertPoint(uint32_t kindCode, uint32_t dictionaryType, uint32_t marker,
                                       uint32_t dataTypeCode, uint32_t serverTypeCode) {
    PointAttributes a;
    a.iconType = IconTypeOf(kindCode);
    a.dictionaryType = DictionaryTypeOf(dictionaryType);
    a.markerFlag = MarkerFlagOf(marker);
    a.dataType = PointDataTypeOf(dataTypeCode);
    a.recordDateFlag = PointRecordDateOf(dataTypeCode);
    a.pointType = PointTypeOf(serverTypeCode);
    return a;
}

// ---- data items --------------------------------------------------------------------------------

inline constexpr CodeRow kItemDataTypes[] = {{21, 1}, {22, 2}, {23, 2}, {31, 3}, {32, 3}, {33, 3}, {34, 3}, {40, 4},
                                             {51, 5}, {52, 5}, {61, 5}, {62, 5}, {81, 6}, {82, 7}, {91, 8}, {92, 9}};
inline constexpr uint32_t kUnknownItemDataType = 65535;
inline constexpr uint32_t kItemKindValueGroup = 2; // the kind value that makes item kind 1
inline constexpr uint32_t kRecordDateClass = 3;

constexpr unsigned int ItemDataTypeOf(uint32_t dataTypeCode) {
    return MapCode(kItemDataTypes, dataTypeCode, kUnknownItemDataType);
}
constexpr unsigned int ItemKindOf(uint32_t kindValue) {
    return kindValue == kItemKindValueGroup ? 1 : 4;
}
constexpr unsigned int ItemRecordDateOf(uint32_t classCode) {
    return classCode == kRecordDateClass ? 1 : 0;
}

} // namespace lumi
