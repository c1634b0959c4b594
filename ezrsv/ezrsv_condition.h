// The search conditions of a SESTRREQ as the server reads them from the gathered item list.
//
// Each condition is read in list order, always taking the next occurrence of each tag: every tag
// keeps its own cursor (ConditionCursor). Per condition: 0x6202 item number, 0x8203 item name,
// 0x6209 type, 0x620f logic, 0x6217 value count; per value 0x6210 match kind and the value fields
// of the type (0x8211 for types 2 to 4, 0x821f/0x8220 for 5, 0x8221/0x8222 for 6, none else).
//
// The counts come from the peer: a negative count, or one larger than the items of the matching
// tag actually present, is refused before anything is allocated for it. A value holding CR or LF
// is refused (the query definition line runs to its line end), and so are dates and times that
// hold anything but digits and their separator, or are longer than their field.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "al_aprdata.h"

namespace qv::ezrsv {

inline constexpr size_t kItemNameMax = 128; // bytes of an item name
inline constexpr size_t kDateValueMax = 5;  // "MM/DD" or "DD"
inline constexpr size_t kTimeValueMax = 16; // "HH:MM:SS"

// Condition types.
inline constexpr int32_t kCondText = 2;
inline constexpr int32_t kCondTextOrLogType = 3;
inline constexpr int32_t kCondHost = 4;
inline constexpr int32_t kCondDate = 5;
inline constexpr int32_t kCondTime = 6;

// Results of SetCondItem / SetCondition.
inline constexpr int kCondMissingArgument = -1; // also a value text that cannot be copied
inline constexpr int kCondNoMemory = -2;
inline constexpr int kCondMissingTag = -3;
inline constexpr int kCondRefused = -4; // a count or a value the server does not take

struct CondValue {
    int32_t kind = 0; // 1 exact, 2 partial
    std::string text; // types 2 to 4
    std::string from; // types 5 and 6
    std::string to;
};

struct Condition {
    int32_t item = 0;
    std::string name;
    int32_t type = 0;
    int32_t logic = 0;
    std::vector<CondValue> values;
};

struct ConditionArray {
    std::vector<Condition> conditions;
    int32_t count = 0;
};

// One cursor per tag of the conditions.
struct ConditionCursor {
    APRLISTITER item, name, type, logic, count, kind, value, from_date, to_date, from_time, to_time;
};

// A cursor with every tag at the start of the list.
ConditionCursor MakeConditionCursor(APRLIST* list);

// Reads 0x6216 and every condition. 0, or the negative result of the first failing condition
// (kCondMissingTag also for a missing 0x6216) after freeing what was read.
int SetCondition(APRLIST* list, ConditionArray* array, ConditionCursor* cursor);
// Reads one condition with its values; 0 or one of the kCond results.
int SetCondItem(APRLIST* list, Condition* condition, ConditionCursor* cursor);
// Frees every value and condition and sets the count to 0.
void FreeCondArry(ConditionArray* array);

} // namespace qv::ezrsv
