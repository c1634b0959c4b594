// The wording of conditions under a report (internal to LUM_A_9000): the cut, trim and tail rules of
// footing lines, and the period texts of time control points that the layout's footings and the
// OR-condition list's display form share.
//
// The cut, the tail rule and the catalogue word serve the old-format layout's texts too (exported).
// Lines are bytes in the ANSI code page; lengths are byte counts. Catalogue words are read with the
// session's client handle and two empty inserts; without a session every word is the empty text (a
// layout or list not yet bound has no catalogue to ask).
#pragma once

#include <string>

#include "engine/fwd.h"
#include "lumvw.h"
#include "qv_export.h"

namespace lum_document {

// A line longer than maxLen bytes keeps its whole characters up to the first character boundary at or
// after maxLen - 6 and gets " ..."; with maxLen 6 or less it becomes " ...". A shorter line stays.
QV_EXPORT std::string CutFootingLine(const std::string& line, int maxLen);
// Trailing blanks, line feeds, tabs and ideographic spaces (0x81 0x40, whole characters) off the end.
std::string TrimFootingText(std::string text);
// One trailing blank, then one trailing comma, off the end.
QV_EXPORT void TrimFootingTail(std::string* text);

// The catalogue text of message `id`; empty without a session.
QV_EXPORT std::string FootingWord(CZovEdizSession* session, const char* id);

// A time control point's condition period as GetDateCond gives it.
struct ConditionPeriod {
    DICDateInfo from{};
    DICDateInfo to{};
    DICDateInfo relativeFrom{};
    DICDateInfo relativeTo{};
    int kind = -1; // 0 all, 1 absolute, 2 relative
};
ConditionPeriod ConditionPeriodOf(CQDELAdminPointObjectNew& point);

// "ALL" for kind 0; the absolute dates ("y/m/d - y/m/d" when the start is daily, else "y/m - y/m");
// the two relative texts joined by "-"; nothing for any other kind.
std::string PeriodWording(CZovEdizSession* session, const ConditionPeriod& period);
// One relative date: the catalogue word of offset 0, +1 or -1, else the magnitude, the unit word and
// the later or earlier word. Days for unit 7 (the day field), else months (the month field).
std::string RelativeDateWording(CZovEdizSession* session, const DICDateInfo& date);

} // namespace lum_document
