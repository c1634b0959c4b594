// CControlPoint: the aggregation and condition periods of a time control point in the two public
// number forms, and their copy through the levels of the time dimension.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "callframe.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/controlpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "serveraccess/getinfo.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

// CheckTimePoint compares GetType() with this dictionary type, and a point of another type is
// refused with kCodeType.
constexpr unsigned short kTimeDicType = 6;
constexpr int kCodeType = 19;
constexpr int kCodeParam = 38;
// The walk through the dimension reports this one status for each level it refuses; the two codes
// below tell whether the level was met on the way up or on the way down.
constexpr int kStatusNotTimeLevel = 4;
constexpr int kNotTimeLevelAbove = 0x37001001;
constexpr int kNotTimeLevelBelow = 0x37001002;

// Values of the all-flag, which is kept separately for the aggregation and the condition. The
// flag, not the content of the dates, decides which stored dates the readers look at.
constexpr int kAllPeriods = 0;
constexpr int kAbsolute = 1;
constexpr int kRelative = 2;

// Period kinds of the public number form: 0 and 1 carry calendar dates, 2 and 3 carry offsets, and
// 28 carries no dates. ReportAbsolute, both setters and GetPeriodEx_Internal must agree on them.
constexpr int kKindMonths = 0;
constexpr int kKindDays = 1;
constexpr int kKindRelativeMonths = 2;
constexpr int kKindRelativeDays = 3;
constexpr int kKindAll = 28;

// Words of a date record: the unit tells whether an end counts months or days, and the form is 0
// for a calendar date and 2 for an offset.
constexpr std::uint16_t kUnitMonth = 4;
constexpr std::uint16_t kUnitDay = 7;
constexpr std::uint16_t kFormOffset = 2;

// Directions of an offset in the public form. In the record the direction survives only as the
// sign of the number.
constexpr int kBefore = 1;
constexpr int kAfter = 2;

// The record's words are unsigned; an offset is a signed number in its 16-bit two's complement.
std::int16_t Signed(std::uint16_t word) {
    // A stored 65533 comes back as -3. Without this step ReportOffset would take each earlier
    // offset for a large later one.
    return static_cast<std::int16_t>(word);
}

// The day is stored even when the unit is the month: kind 0 with 2008/4/15 gives unit 4 and still
// day 15. The readers hide it by looking at the unit. The values are cut to 16 bits here without a
// range check, so callers pass what they want stored.
DICDateInfo Calendar(std::uint16_t unit, int year, int month, int day) {
    DICDateInfo date{};
    date.form = 0;
    date.unit = unit;
    date.year = static_cast<std::uint16_t>(year);
    date.month = static_cast<std::uint16_t>(month);
    date.day = static_cast<std::uint16_t>(day);
    return date;
}

// Only the word that matches the unit is filled and the others stay 0. Unit month, direction 1 and
// count 3 give -3, stored in the month word as 65533. A count of 0 gives the same record for both
// directions, so the direction is lost and reads back as 2.
DICDateInfo Offset(std::uint16_t unit, int direction, int count) {
    const int offset = direction == kBefore ? -count : count;
    DICDateInfo date{};
    date.form = kFormOffset;
    date.unit = unit;
    if (unit == kUnitMonth)
        date.month = static_cast<std::uint16_t>(offset);
    else
        date.day = static_cast<std::uint16_t>(offset);
    return date;
}

// Offset takes any direction other than 1 as "after", so wrong directions have to be stopped here.
// The limit of 999 also keeps the signed number well inside 16 bits.
bool ValidOffset(int direction, int count) {
    return (direction == kBefore || direction == kAfter) && count >= 0 && count <= 999;
}

// Called before a period is read or stored, so a refused point keeps its periods and the caller's
// outputs stay as they were.
void CheckTimePoint(CControlPoint& point) {
    if (point.GetType() != kTimeDicType)
        throw lumo::Refusal(kCodeType);
}

// Kind 1 (with days) when both years are set and both ends count days, else kind 0.
void ReportAbsolute(const DICDateInfo& from, const DICDateInfo& to, int* kind, int* fromYear, int* fromMonth,
                    int* fromDay, int* toYear, int* toMonth, int* toDay) {
    *fromYear = from.year;
    *fromMonth = from.month;
    *toYear = to.year;
    *toMonth = to.month;
    // One end counting months, or a year of 0, is enough to fall back to kind 0. The two day
    // outputs are not written then: GetPeriod has set them to 0 beforehand, while GetPeriodEx
    // leaves the caller's values in them.
    if (from.year != 0 && to.year != 0 && from.unit == kUnitDay && to.unit == kUnitDay) {
        *kind = kKindDays;
        *fromDay = from.day;
        *toDay = to.day;
    } else {
        *kind = kKindMonths;
    }
}

// Splits the signed word into direction and size: -3 months gives direction 1, 3 months, 0 days.
// Zero counts as "after", so it reports direction 2. The count of the unit not in use is written
// as 0.
void ReportOffset(const DICDateInfo& date, bool days, int* direction, int* months, int* dayCount) {
    const int offset = Signed(days ? date.day : date.month);
    *direction = offset < 0 ? kBefore : kAfter;
    *months = days ? 0 : std::abs(offset);
    *dayCount = days ? std::abs(offset) : 0;
}

// Copies the periods of `source` into every level above it (nearest first), then every level below.
// The links come from a document file and may loop: a level met twice is refused like a level that
// is no time point, instead of being walked forever. With `classTest`, a time template is refused as
// well.
void CopyPeriodThroughDimension(CControlPoint& source, bool classTest) {
    // A point that is not of the time-point class passes the type check by its number alone; it
    // has no levels to copy to, so the walk ends quietly.
    auto* self = dynamic_cast<CQDELTimePointObjectNew*>(&source);
    if (self == nullptr)
        return;
    CZovEdizSession* session = source.GetSession();
    // The starting point is in the set from the beginning, so links that lead back to it are
    // refused like any other repeated level.
    std::set<const CQDELAdminPointObjectNew*> visited{self};
    // Does not return, which is why the code after each call may use the level. The code is put
    // into the session before the error is made, so that the error text can carry it.
    const auto refuse = [&](int code) {
        if (session != nullptr)
            session->SetInternalErrorInfo(code, LUMCString());
        throw lumo::InternalError(session, kStatusNotTimeLevel);
    };
    // Both passes share one set: a level copied on the way up and met again on the way down counts
    // as a loop too.
    for (const bool above : {true, false}) {
        const int code = above ? kNotTimeLevelAbove : kNotTimeLevelBelow;
        CQDELAdminPointObjectNew* level = above ? self->GetParentViewPoint() : self->GetChildViewPoint();
        for (; level != nullptr; level = above ? level->GetParentViewPoint() : level->GetChildViewPoint()) {
            if (!visited.insert(level).second)
                refuse(code);
            auto* time = dynamic_cast<CQDELTimePointObjectNew*>(level);
            // The class name is asked in addition to the cast because a time template may pass the
            // cast; with classTest off, the cast alone decides.
            const bool timeClass = level->IsKindOf(LUMCString("CQDELTimePointObjectNew")) != 0 &&
                                   level->IsKindOf(LUMCString("CQDELTimeTemplateObjectNew")) == 0;
            if (time == nullptr || (classTest && !timeClass))
                refuse(code);
            int status = 0;
            // The copy is always taken from the starting point, not from the neighbouring level.
            // Status 1 means success. An error leaves the levels copied so far with the new
            // period, as nothing is rolled back.
            time->CopyPeriodFrom(&status, *self);
            if (status != 1)
                throw lumo::InternalError(session, status);
        }
    }
}

} // namespace

// Reads the older, shorter form. The flag is fetched first and then selects how the two dates are
// shown. The outputs are set to 0 only after the type check, so a refused call leaves them
// untouched, while an unknown period number returns zeros without an error.
void CControlPoint::GetPeriod(int period, int* kind, int* fromYear, int* fromMonth, int* fromDay, int* toYear,
                              int* toMonth, int* toDay) {
    lumo::DumpLine("LUM_O - CControlPoint::GetPeriod Start");
    if (CZovEdizSession* session = GetSession())
        session->ClearServerMessage();
    CheckTimePoint(*this);
    *kind = *fromYear = *fromMonth = *fromDay = *toYear = *toMonth = *toDay = 0;
    DICDateInfo from{}, to{};
    int allFlag = 0;
    // Periods 1 and 2 both mean the aggregation period and 3 means the condition period;
    // GetPeriodEx_Internal divides them the same way.
    if (period == 1 || period == 2) {
        allFlag = GetAllFlagAgg();
        GetDateAgg(&from, &to);
    } else if (period == 3) {
        allFlag = GetAllFlagCond();
        GetDateCond(&from, &to);
    } else {
        lumo::DumpLine("LUM_O - CControlPoint::GetPeriod End");
        return;
    }
    // A flag outside the three known values falls through and leaves kind 0 with zero dates.
    if (allFlag == kAllPeriods)
        *kind = kKindAll;
    else if (allFlag == kAbsolute)
        ReportAbsolute(from, to, kind, fromYear, fromMonth, fromDay, toYear, toMonth, toDay);
    else if (allFlag == kRelative)
        *kind = kKindDays; // the older form cannot show an offset: a relative period reads as kind 1, no dates
    lumo::DumpLine("LUM_O - CControlPoint::GetPeriod End");
}

void CControlPoint::GetPeriodEx(int period, int* kind, int* fromYear, int* fromMonth, int* fromDay, int* toYear,
                                int* toMonth, int* toDay, int* fromDirection, int* fromMonths, int* fromDays,
                                int* toDirection, int* toMonths, int* toDays) {
    GetPeriodEx_Internal(period, kind, fromYear, fromMonth, fromDay, toYear, toMonth, toDay, fromDirection, fromMonths,
                         fromDays, toDirection, toMonths, toDays);
}

// Writes only the outputs that belong to the kind found: calendar fields for 0 and 1, offset
// fields for 2 and 3, and just the kind for 28. The rest keep what the caller put there, so
// callers that read all fourteen must preset them.
void CControlPoint::GetPeriodEx_Internal(int period, int* kind, int* fromYear, int* fromMonth, int* fromDay,
                                         int* toYear, int* toMonth, int* toDay, int* fromDirection, int* fromMonths,
                                         int* fromDays, int* toDirection, int* toMonths, int* toDays) {
    if (CZovEdizSession* session = GetSession())
        session->ClearServerMessage();
    CheckTimePoint(*this);
    // Unlike GetPeriod, which answers an unknown period number with zeros, this form refuses it.
    if (period < 1 || period > 3)
        throw lumo::Refusal(kCodeParam);
    DICDateInfo from{}, to{}, relativeFrom{}, relativeTo{};
    int allFlag = 0;
    // These overloads deliver the calendar dates, the offsets and the flag in one call, so the
    // flag can pick the pair that counts.
    if (period == 3)
        GetDateCond(&from, &to, &relativeFrom, &relativeTo, &allFlag, 0);
    else
        GetDateAgg(&from, &to, &relativeFrom, &relativeTo, &allFlag, 0);
    if (allFlag == kAllPeriods) {
        *kind = kKindAll;
    } else if (allFlag == kAbsolute) {
        ReportAbsolute(from, to, kind, fromYear, fromMonth, fromDay, toYear, toMonth, toDay);
    } else if (allFlag == kRelative) {
        // Both ends have to count days for kind 3. Otherwise the month words of both are read, and
        // an end that was stored in days would show 0 months.
        const bool days = relativeFrom.unit == kUnitDay && relativeTo.unit == kUnitDay;
        *kind = days ? kKindRelativeDays : kKindRelativeMonths;
        ReportOffset(relativeFrom, days, fromDirection, fromMonths, fromDays);
        ReportOffset(relativeTo, days, toDirection, toMonths, toDays);
    }
}

// Changes the period of this point and of the levels linked to it. The document's other pages are
// not touched here; ChangePeriod is the call that carries a period to them.
void CControlPoint::SetPeriodEx(int period, int kind, int fromYear, int fromMonth, int fromDay, int toYear, int toMonth,
                                int toDay, int fromDirection, int fromMonths, int fromDays, int toDirection,
                                int toMonths, int toDays) {
    SetPeriodEx_Internal(period, kind, fromYear, fromMonth, fromDay, toYear, toMonth, toDay, fromDirection, fromMonths,
                         fromDays, toDirection, toMonths, toDays);
}

// The period number is checked but not used: both periods are always set alike.
void CControlPoint::SetPeriodEx_Internal(int period, int kind, int fromYear, int fromMonth, int fromDay, int toYear,
                                         int toMonth, int toDay, int fromDirection, int fromMonths, int fromDays,
                                         int toDirection, int toMonths, int toDays) {
    if (CZovEdizSession* session = GetSession())
        session->ClearServerMessage();
    CheckTimePoint(*this);
    // Checked although unused afterwards, so that 0 or 4 is refused before anything is stored.
    if (period < 1 || period > 3)
        throw lumo::Refusal(kCodeParam);
    DICDateInfo from{}, to{};
    switch (kind) {
    case kKindMonths:
    case kKindDays: {
        // The unit is what later tells kind 0 from kind 1 when reading, since both store the flag
        // kAbsolute and full dates.
        const std::uint16_t unit = kind == kKindMonths ? kUnitMonth : kUnitDay;
        from = Calendar(unit, fromYear, fromMonth, fromDay);
        to = Calendar(unit, toYear, toMonth, toDay);
        // Flags and dates are set for aggregation and condition together. If one of the four calls
        // were dropped, periods 1 and 3 would read back differently.
        SetAllFlagAgg(kAbsolute);
        SetAllFlagCond(kAbsolute);
        SetDateCond(from, to);
        SetDateAgg(from, to);
        break;
    }
    case kKindRelativeMonths:
    case kKindRelativeDays: {
        const bool days = kind == kKindRelativeDays;
        // Only the count that matches the kind is used and checked; the other one may hold any
        // number. Kind 3 with 5 months and 10 days stores 10 days.
        const int fromCount = days ? fromDays : fromMonths;
        const int toCount = days ? toDays : toMonths;
        // Both ends are checked before the first setter runs, so a bad end date cannot leave a
        // half-changed period behind.
        if (!ValidOffset(fromDirection, fromCount) || !ValidOffset(toDirection, toCount))
            throw lumo::Refusal(kCodeParam);
        const std::uint16_t unit = days ? kUnitDay : kUnitMonth;
        from = Offset(unit, fromDirection, fromCount);
        to = Offset(unit, toDirection, toCount);
        SetAllFlagAgg(kRelative);
        SetAllFlagCond(kRelative);
        // Offsets go through their own setters, apart from those for calendar dates;
        // GetPeriodEx_Internal likewise gets them as a separate pair.
        SetSoutaiDateCond(from, to);
        SetSoutaiDateAgg(from, to);
        break;
    }
    case kKindAll:
        // Only the flags change. The dates stay stored and are just no longer shown, whereas
        // ChangePeriod overwrites them for the same kind.
        SetAllFlagAgg(kAllPeriods);
        SetAllFlagCond(kAllPeriods);
        break;
    default:
        throw lumo::Refusal(kCodeParam);
    }
    // Comes last because the levels copy from this point's stored period. When a level is refused
    // here, this point already has its new period and keeps it.
    CopyPeriodThroughDimension(*this, true);
}

namespace {

constexpr int kDbTypeText = 8;
constexpr int kCodeTextDatabase = 150;
constexpr int kTemplateDicType = 11;
constexpr int kTemplateClientKind = 5;
// Lowest value of GetServerVersion() with which ChangePeriod accepts a time template; the client
// kind must match as well.
constexpr std::int32_t kTemplateServerVersion = 60160000;
// Places reported by PlaceIn that CheckAllPeriodsAllowed treats as belonging to a single page.
constexpr int kPlaceColumns = 2;
constexpr int kPlaceCondition = 3;

CZovEdizDocPageNew* PageAt(LUMCArray<void*, void*>& pages, int index) {
    return static_cast<CZovEdizDocPageNew*>(pages.GetAt(index));
}

// The place of `point` in the page's layout: its axis, 4 when the time-span list shows it first, else 0.
int PlaceIn(CZovEdizDocPageNew* page, CQDELAdminPointObjectNew* point) {
    CQDEPLayoutNew* layout = page == nullptr ? nullptr : page->GetLayoutObject();
    if (layout == nullptr)
        return 0;
    // -1 means the layout's axes do not hold the point, and only then is the time span tried.
    const int place = layout->GetLocateAPO(point);
    if (place != -1)
        return place;
    CQDEPTimeSpanListNew* span = layout->GetTimeSpanList();
    if (span == nullptr || span->GetCount() == 0)
        return 0;
    // Looks at the first column of the span only; a point that stands further back in it is
    // reported as 0. The pointer starts as null because the call may leave it unset.
    CQDELDisprayColObjectNew* column = nullptr;
    span->GetObjectA(0, &column);
    return column != nullptr && column->GetAdmitOb() == point ? 4 : 0;
}

// A missing page, layout or data list has nothing to refuse and passes. Otherwise the first data
// item of database type 8 ends the search with code 150.
void RefuseTextDatabase(CZovEdizDocPageNew* page) {
    CQDEPLayoutNew* layout = page == nullptr ? nullptr : page->GetLayoutObject();
    CQDEPDataListNew* data = layout == nullptr ? nullptr : layout->GetDataList();
    if (data == nullptr)
        return;
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item != nullptr && item->GetDBType() == kDbTypeText)
            throw lumo::Refusal(kCodeTextDatabase);
    }
}

// All periods are refused while the examined pages aggregate a text database: the page the control
// point is found on, or every page when it lies in the row heads or time span of several pages.
void CheckAllPeriodsAllowed(CControlPoint& point) {
    CZovEdizDoc* document = point.GetDocument();
    LUMCArray<void*, void*> pages;
    if (document != nullptr)
        document->GetDocumentPageArray(&pages);
    // Reached both without a document and with a document that has no pages.
    if (pages.GetSize() == 0)
        throw lumo::Refusal(1);
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(&point);
    int found = -1;
    int place = 0;
    // Stops at the first page that shows the point, so `place` belongs to page `found` after the
    // loop. Place 0 counts as not found.
    for (int i = 0; i < pages.GetSize() && found < 0; ++i) {
        place = self == nullptr ? 0 : PlaceIn(PageAt(pages, i), self);
        if (place != 0)
            found = i;
    }
    if (found < 0)
        throw CZovEdizException("Not Found ControlPoint in the layout.", false, 1);
    // With two pages and the point in the columns of page 0, a text item on page 1 does no harm;
    // with the point in the rows, the same item refuses the change, because the loop below
    // examines both pages.
    if (pages.GetSize() == 1 || place == kPlaceColumns || place == kPlaceCondition) {
        RefuseTextDatabase(PageAt(pages, found));
        return;
    }
    for (int i = 0; i < pages.GetSize(); ++i)
        RefuseTextDatabase(PageAt(pages, i));
}

} // namespace

// Changes the period, then spreads it in two steps: to the linked levels of the dimension and to
// the rows of the document's pages. Checks come first, so a refused type or a refused "all
// periods" changes nothing. Unlike SetPeriodEx it takes no offsets, but it accepts a time template
// under the conditions below.
void CControlPoint::ChangePeriod(int kind, int fromYear, int fromMonth, int fromDay, int toYear, int toMonth,
                                 int toDay) {
    lumo::ApiFrame frame(this, lumo::kCpChangePeriod);
    frame.Enter("condition:%d from_year:%d from_month:%d from_day:%d to_year:%d to_month:%d to_day:%d", kind, fromYear,
                fromMonth, fromDay, toYear, toMonth, toDay);
    frame.ClearServerMessage();
    const unsigned short type = GetType();
    CZovEdizSession* session = GetSession();
    // The session is tested first because the next two conditions use it; a template without a
    // session is refused like any other wrong type.
    const bool timeTemplate = type == kTemplateDicType && session != nullptr &&
                              session->GetKestKind() == kTemplateClientKind &&
                              session->GetServerVersion() >= kTemplateServerVersion;
    if (type != kTimeDicType && !timeTemplate)
        throw lumo::Refusal(kCodeType);
    // Must stay ahead of the setters: a text database refuses the change while the old flags and
    // dates are still in place.
    if (kind == kKindAll)
        CheckAllPeriodsAllowed(*this);

    // Nothing reads the dates while all periods are chosen, nor for a kind this method does not know.
    std::uint16_t unit = kUnitMonth;
    if (kind == kKindMonths || kind == kKindDays) {
        unit = kind == kKindMonths ? kUnitMonth : kUnitDay;
        SetAllFlagAgg(kAbsolute);
        SetAllFlagCond(kAbsolute);
    } else if (kind == kKindAll) {
        SetAllFlagAgg(kAllPeriods);
        SetAllFlagCond(kAllPeriods);
    }
    // Dates are stored for every kind, including 28, where the given numbers replace the old dates
    // with unit month. Going back to a calendar kind therefore needs new dates.
    const DICDateInfo from = Calendar(unit, fromYear, fromMonth, fromDay);
    const DICDateInfo to = Calendar(unit, toYear, toMonth, toDay);
    SetDateAgg(from, to);
    SetDateCond(from, to);
    // Passing false lets a time template in the chain take the period if it passes the cast. An
    // error thrown here skips the page copy and leaves the condition list as it was.
    CopyPeriodThroughDimension(*this, false);
    if (CZovEdizDoc* document = GetDocument())
        document->CopyToAllPage_Row(this);

    // The condition list serves as a mark that some period is chosen: "all periods" empties it,
    // any other kind makes sure it has at least one entry. Existing entries are kept, so a second
    // change does not add another "Dummy".
    if (kind == kKindAll)
        m_arrSetCondition.RemoveAll();
    else if (m_arrSetCondition.GetSize() == 0) {
        m_arrSetCondition.Add(LUMCString("Dummy"));
    }
    frame.Exit("%s", "");
}

// ---- Record dates ----------------------------------------------------------------------------------

namespace {

constexpr int kCodeRecordDate = 37;
constexpr int kTimeTemplateDicType = 11;

// 2000 and 2008 are leap years; 1900 and 2100 are divisible by 100 but not by 400 and are not.
bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Accepts real calendar days of the years 1800 to 2100. 2008/2/29 passes and 1900/2/29 is refused.
bool ValidDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1800 || year > 2100 || month < 1 || month > 12)
        return false;
    // The month must have been checked before this point, since it is the index into the table.
    const int length = month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
    return day >= 1 && day <= length;
}

// The levels linked above `point` (nearest first), then those below; each level once, so that a loop
// of links read from a file ends the walk.
std::vector<CQDELAdminPointObjectNew*> DimensionLevels(CControlPoint& point) {
    // Walks like CopyPeriodThroughDimension but forgives more: a repeated level ends that
    // direction quietly and the class of a level does not matter.
    std::vector<CQDELAdminPointObjectNew*> levels;
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(&point);
    if (self == nullptr)
        return levels;
    // The insert in the loop condition both records the level and tells whether it is new. The
    // starting point is entered first, so it is never part of the result.
    std::set<const CQDELAdminPointObjectNew*> visited{self};
    for (const bool above : {true, false})
        for (CQDELAdminPointObjectNew* level = above ? self->GetParentViewPoint() : self->GetChildViewPoint();
             level != nullptr && visited.insert(level).second;
             level = above ? level->GetParentViewPoint() : level->GetChildViewPoint())
            levels.push_back(level);
    return levels;
}

// Zeros for a point without record date; otherwise `read` answers, and a zero answer fails with the
// server's message when there is one.
template <class Read> void ReadRecordDate(CControlPoint& point, int* year, int* month, int* day, Read read) {
    *year = *month = *day = 0;
    if (point.GetIsRecordDate() == 0)
        return;
    CZovEdizSession* session = point.GetSession();
    // Cleared before the read, so that a message found after a failure comes from this read and
    // not from an earlier call.
    if (session != nullptr)
        session->ClearServerMessage();
    if (read() == 0)
        throw lumo::ServerFailure(session, kCodeRecordDate);
}

void CheckTimeOrTemplate(CControlPoint& point) {
    const unsigned short type = point.GetType();
    if (type != kTimeDicType && type != kTimeTemplateDicType)
        throw lumo::Refusal(kCodeType);
}

// Day 0 is stored as day kind 1, day 1 as any other value.
void ReportStartTime(const DICCloseTimeInfo& time, int* day, int* hour, int* minute, int* second, int* reserved) {
    *day = time.values[1] == 1 ? 0 : 1;
    *hour = time.values[2];
    *minute = time.values[3];
    *second = time.values[4];
    *reserved = 0;
}

} // namespace

// Sets the record date on this point, on the levels above and below it, and then on the rows of
// the document's pages. A point without record date is refused before anything changes; the linked
// levels are not asked whether they have one.
void CControlPoint::SetBaseDate(int year, int month, int day) {
    lumo::ApiFrame frame(this, lumo::kCpSetBaseDate);
    frame.Enter("year:%d month:%d day:%d", year, month, day);
    frame.ClearServerMessage();
    if (GetIsRecordDate() == 0)
        throw lumo::Refusal(kCodeType);
    SetRecordDate(year, month, day);
    for (CQDELAdminPointObjectNew* level : DimensionLevels(*this))
        level->SetRecordDate(year, month, day);
    // Runs after the levels are set, so the pages are given the finished state.
    if (CZovEdizDoc* document = GetDocument())
        document->CopyToAllPage_Row(this);
    frame.Exit("%s", "");
}

void CControlPoint::GetRecordDateInfo(int* year, int* month, int* day) {
    lumo::DumpLine("LUM_O - CControlPoint::GetRecordDateInfo Start");
    // The read writes straight into the caller's outputs, which ReadRecordDate has set to 0
    // beforehand.
    ReadRecordDate(*this, year, month, day, [&] { return GetRecordDate(year, month, day, 1); });
    lumo::DumpLine("LUM_O - CControlPoint::GetRecordDateInfo End");
}

bool CControlPoint::GetIsRecordDateInfo() {
    lumo::DumpLine("LUM_O - CControlPoint::GetIsRecordDateInfo ");
    return GetIsRecordDate() != 0;
}

// Same rules as GetRecordDateInfo, with the default date as the source: zeros without a record
// date, an error with code 37 when the read answers 0.
void CControlPoint::GetDefaultRecordDateInfo(int* year, int* month, int* day) {
    lumo::DumpLine("LUM_O - CControlPoint::GetDefaultRecordDateInfo Start");
    ReadRecordDate(*this, year, month, day, [&] { return GetDefaultRecordDate(year, month, day); });
    lumo::DumpLine("LUM_O - CControlPoint::GetDefaultRecordDateInfo End");
}

// This control point only: the levels and pages keep their own record dates.
void CControlPoint::SetRecordDateInfo(int year, int month, int day) {
    lumo::DumpLine("LUM_O - CControlPoint::SetRecordDateInfo Start");
    // An impossible date such as 2009/2/29 is refused before the stored date is touched.
    if (!ValidDate(year, month, day))
        throw lumo::Refusal(kCodeParam);
    SetRecordDate(year, month, day);
    lumo::DumpLine("LUM_O - CControlPoint::SetRecordDateInfo End");
}

// ---- Start time ------------------------------------------------------------------------------------

// The default is read from the dictionary once. A failed read is kept as well, as 0, 0, 0, 0, 0 (day 1,
// 00:00:00): kept as -1 in its first value it would read as never asked, and a refusing server would be
// asked again on every call.
void CControlPoint::GetDefaultStartTime(int* day, int* hour, int* minute, int* second, int* reserved) {
    lumo::ApiFrame frame(this, lumo::kCpGetDefaultStartTime);
    frame.Enter("%s", "");
    CheckTimeOrTemplate(*this);
    DICCloseTimeInfo time{};
    GetDefaultCloseTime(&time);
    // -1 in the first value marks a default that was never asked for; any other value is used as
    // it is, without a call to the server.
    if (time.values[0] == -1) {
        CZovEdizSession* session = GetSession();
        int ok = 0;
        // Without a session `ok` stays 0, so the zeros are kept for such a point too and the
        // question is not repeated.
        if (session != nullptr) {
            CQDEIGetInfo info;
            ok = info.GetCloseTime(session->GetCVT(), session->GetRegMegPtr(),
                                   static_cast<std::int32_t>(GetViewPointId()), &time);
        }
        if (ok == 0)
            time = DICCloseTimeInfo{{0, 0, 0, 0, 0}};
        // Stored after the fallback has been applied, so both an answer and a failure take the
        // place of the -1.
        SetDefaultCloseTime(time);
    }
    ReportStartTime(time, day, hour, minute, second, reserved);
    frame.Exit("StartTime %d-%d:%d:%d", *day, *hour, *minute, *second);
}

// The time is reported whether or not it was specified; the caller has to look at `specified` to
// know if it counts.
void CControlPoint::GetSpecifiedStartTime(bool* specified, int* day, int* hour, int* minute, int* second,
                                          int* reserved) {
    lumo::ApiFrame frame(this, lumo::kCpGetSpecifiedStartTime);
    frame.Enter("%s", "");
    CheckTimeOrTemplate(*this);
    *specified = GetIsStartTimeSpecified();
    DICCloseTimeInfo time{};
    GetCloseTime(&time);
    ReportStartTime(time, day, hour, minute, second, reserved);
    frame.Exit("StartTime %d-%d:%d:%d", *day, *hour, *minute, *second);
}

// The first value of the record is left as it was: the aggregation command sends it as stored.
void CControlPoint::ChangeStartTime(bool specified, int day, int hour, int minute, int second, int /*reserved*/) {
    lumo::ApiFrame frame(this, lumo::kCpChangeStartTime);
    frame.EnterWithout("StartTime %d-%d:%d:%d", day, hour, minute, second);
    CheckTimeOrTemplate(*this);
    // All numbers are checked before the first setter, so a refusal leaves both the flag and the
    // time alone.
    if ((day != 0 && day != 1) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw lumo::Refusal(kCodeParam);
    SetIsStartTimeSpecified(specified);
    DICCloseTimeInfo time{};
    // The stored record is read first and only values 1 to 4 are replaced, so building it from
    // zeros instead would lose the first value.
    GetCloseTime(&time);
    // Reverse of ReportStartTime: day 0 becomes 1 and day 1 becomes 0, so a changed time reads
    // back with the same day.
    time.values[1] = day == 0 ? 1 : 0;
    time.values[2] = hour;
    time.values[3] = minute;
    time.values[4] = second;
    SetCloseTime(time);
    frame.Exit("%s", "");
}

// ---- Fiscal-year start ---------------------------------------------------------------------------

namespace {

// Compares public types, not dictionary types: ControlPointTypeOf gives 5 for dictionary type 6
// and 6 for dictionary type 11.
bool FiscalType(CControlPoint& point) {
    const unsigned long type = point.GetControlPointType();
    return type == 5 || type == 6;
}

// The order of the returned list matters, as SetFiscalYearStartDateInfo hands a position in it to
// SetUseIndex. Any status other than 1 logs the caller's end line first, so the trace is closed
// before the error leaves.
CControlPoint::PtrList UsableCloseObjects(CControlPoint& point, const char* errEnd) {
    int status = 0;
    CControlPoint::PtrList objects;
    point.GetCanUseCloseObject(&status, &objects);
    if (status != 1) {
        lumo::DumpLine(errEnd);
        throw lumo::InternalError(point.GetSession(), status);
    }
    return objects;
}

// The fiscal-year flag reported and matched with the start: the tenth word of the record.
unsigned FiscalFlag(const DICCloseDateInfo& settings) {
    return settings.effectiveStartMonth;
}

// The list holds untyped pointers, so the entries must be closing-date objects. The four texts are
// only there because the call fills them; just the settings are returned.
DICCloseDateInfo SettingsOf(void* object) {
    LUMCString key, relation, heading, comment;
    DICCloseDateInfo settings{};
    static_cast<CQDELCloseObjectNew*>(object)->GetCloseInfo(&key, &relation, &settings, &heading, &comment);
    return settings;
}

} // namespace

// Fills three parallel lists, where one index across all three describes one selectable start, and
// then reports the start in use. A point without fiscal types gets empty lists and zeros, not an
// error.
void CControlPoint::GetFiscalYearStartDateInfo(UIntList* months, UIntList* days, UIntList* flags, int* month, int* day,
                                               int* flag) {
    static constexpr const char* kErrEnd = "LUM_O - CControlPoint::GetFiscalYearStartDateInfo Err End";
    lumo::DumpLine("LUM_O - CControlPoint::GetFiscalYearStartDateInfo Start");
    months->RemoveAll();
    days->RemoveAll();
    flags->RemoveAll();
    *month = *day = *flag = 0;
    if (!FiscalType(*this)) {
        lumo::DumpLine("LUM_O - CControlPoint::GetFiscalYearStartDateInfo End");
        return;
    }
    const PtrList objects = UsableCloseObjects(*this, kErrEnd);
    for (int i = 0; i < objects.GetSize(); ++i) {
        const DICCloseDateInfo settings = SettingsOf(objects.GetAt(i));
        months->Add(settings.startMonth);
        days->Add(settings.startDay);
        flags->Add(FiscalFlag(settings));
    }
    int status = 0;
    DICCloseDateInfo inUse{};
    // Two answers are needed: the status tells whether the call failed, and the return value
    // whether it delivered a date.
    const int read = GetCloseDate(&status, &inUse);
    if (status != 1) {
        lumo::DumpLine(kErrEnd);
        throw lumo::InternalError(GetSession(), status);
    }
    // Without a selected object the three numbers stay 0, even if the call above filled the
    // record.
    if (GetUseIndex() != -1 && read != 0) {
        *month = inUse.startMonth;
        *day = inUse.startDay;
        *flag = static_cast<int>(FiscalFlag(inUse));
    }
    lumo::DumpLine("LUM_O - CControlPoint::GetFiscalYearStartDateInfo End");
}

// Goes through the list form with temporary lists; the caller's vectors are replaced only after it
// has succeeded, so an error leaves them unchanged.
void CControlPoint::GetFiscalYearStartDateInfo(std::vector<unsigned int>* months, std::vector<unsigned int>* days,
                                               std::vector<unsigned int>* flags, int* month, int* day, int* flag) {
    UIntList m, d, f;
    GetFiscalYearStartDateInfo(&m, &d, &f, month, day, flag);
    months->assign(m.begin(), m.end());
    days->assign(d.begin(), d.end());
    flags->assign(f.begin(), f.end());
}

// The last matching closing-date object stays selected; no match is refused with the selection kept.
void CControlPoint::SetFiscalYearStartDateInfo(int month, int day, int flag) {
    lumo::DumpLine("LUM_O - CControlPoint::SetFiscalYearStartDateInfo Start");
    // A point of another type is passed over without an error, which differs from the refusal of
    // an unknown start further down.
    if (!FiscalType(*this)) {
        lumo::DumpLine("LUM_O - CControlPoint::SetFiscalYearStartDateInfo Error End");
        return;
    }
    const PtrList objects = UsableCloseObjects(*this, "LUM_O - CControlPoint::SetFiscalYearStartDateInfo Error End");
    int match = -1;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const DICCloseDateInfo settings = SettingsOf(objects.GetAt(i));
        // Month, day and flag must all match. There is no break, so with equal starts at positions
        // 0 and 2 the result is 2.
        if (settings.startMonth == month && settings.startDay == day && static_cast<int>(FiscalFlag(settings)) == flag)
            match = i;
    }
    if (match < 0)
        throw lumo::Refusal(kCodeParam);
    // Only the position is stored; it counts in the list just read from GetCanUseCloseObject.
    SetUseIndex(match);
    lumo::DumpLine("LUM_O - CControlPoint::SetFiscalYearStartDateInfo End");
}
