// What the public operations of CDataItem share (internal to LUM_O_9000): their dump lines, the
// kinds of item that decide which methods, formats and conditions an item may have, and the first
// ENTER record of the traced methods whose two ENTER records differ.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>

#include "callframe.h"
#include "objects/dataitem.h"
#include "session/apitrace.h"

namespace lumo {

// Refusal codes of the data-item interface.
inline constexpr int kErrorType = 19;              // KEST_ERROR_TYPE: not for this kind of item
inline constexpr int kErrorValue = 24;             // KEST_ERROR_VALUE: a value the condition cannot take
inline constexpr int kErrorParam = 38;             // KEST_ERROR_PARAM: an argument outside its values
inline constexpr int kErrorPrecision = 43;         // KEST_ERROR_PRECISION
inline constexpr int kErrorScale = 44;             // KEST_ERROR_SCALE
inline constexpr int kErrorUsedInExpression = 104; // not for a character item, or one calculated items use
inline constexpr int kErrorTextDatabase = 150;     // not offered by a text database

// The dump lines of one CDataItem method: "LUM_O - CDataItem::<method> Start" now and " End" on every
// way out, or " Error End" once ErrorEnd() has been called (an early return).
class DataItemDump {
public:
    explicit DataItemDump(const char* method) : method_(method) { Line("Start"); }
    ~DataItemDump() { Line(end_); }
    DataItemDump(const DataItemDump&) = delete;
    DataItemDump& operator=(const DataItemDump&) = delete;

    void ErrorEnd() { end_ = "Error End"; }

private:
    void Line(const char* what) const { DumpLine((std::string("LUM_O - CDataItem::") + method_ + " " + what).c_str()); }

    const char* method_;
    const char* end_ = "End";
};

inline bool IsOneOf(int value, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// A character item: its column is CHAR, VARCHAR, NCHAR or NVARCHAR. Every other item is numeric.
inline bool IsCharacterItem(CDataItem& item) {
    const unsigned short type = item.GetDataTypeOriginal();
    return type >= 6 && type <= 9;
}

// The database type under which an item belongs to a text database, as CDataItem::GetDBType answers.
inline constexpr long kTextDatabaseType = 0x10008;

// The first ENTER record of a method that writes an empty text without a session and its arguments
// with the session (the frame's EnterOnce writes the second and makes the destroyed-object check).
inline void EmptyEnterWithoutSession(const CZovedizObject* object, unsigned id) {
    const ApiFunction& function = FindApiFunction(id);
    KestApiTrace(nullptr, object, function.startType, function.id, function.name, "%s", "");
}

// The condition after aggregation switched off (kind "no condition").
inline void SwitchHavingConditionOff(CDataItem& item) {
    item.SetIsHaving(0);
    item.SetConditionTypeHaving(0, 0, 0, 0, 1);
}

} // namespace lumo
