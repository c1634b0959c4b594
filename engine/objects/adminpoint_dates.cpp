// The record date of a control point (its own, else the dictionary's default for it), which of the
// linked control points of a dimension had its record date set last, and for time control points the
// time range: the data/group pairs of the usable closing-date objects and their oldest and latest date.
//
// Dates keep year, month and day as signed 16-bit numbers; the outputs widen them to int.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "adminpoint_support.h"
#include "callframe.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

using lumo::Refusal;
using lumo::adminpoint::DumpPointLine;
using PtrList = CControlPoint::PtrList;

constexpr int kErrorType = 19;       // KEST_ERROR_TYPE
constexpr int kErrorValue = 24;      // KEST_ERROR_VALUE
constexpr int kErrorParam = 38;      // KEST_ERROR_PARAM
constexpr int kErrorTimeRange = 113; // the dictionary gives no date of the route
constexpr unsigned long kTimeControlPoint = 5;
constexpr std::uint16_t kDailyUnit = 7;

int Signed(std::uint16_t value) {
    return static_cast<std::int16_t>(value);
}

void WriteDate(const DICDateInfo& date, int* year, int* month, int* day) {
    *year = Signed(date.year);
    *month = Signed(date.month);
    *day = Signed(date.day);
}

} // namespace

// ---- Record dates -------------------------------------------------------------------------------

void CQDELAdminPointObjectNew::SetIsRecordDate(int flag) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetIsRecordDate");
    m_iIsRecordDate = flag;
}

int CQDELAdminPointObjectNew::GetIsRecordDate() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetIsRecordDate");
    return m_iIsRecordDate;
}

// Asked of the dictionary while the cached year is 0, so a default without a year is asked for again.
// A refused request (or no session to ask through) caches nothing.
int CQDELAdminPointObjectNew::GetDefaultRecordDate(int* year, int* month, int* day) {
    DumpPointLine("GetDefaultRecordDate", " Start");
    if (m_DefaultRecordDate.year == 0) {
        DICDateInfo fetched{};
        int result = 0;
        if (m_pSession != nullptr) {
            CQDEIGetInfo info;
            result = info.GetAggDefaultRecordDateInfo(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), m_dwViewPointId,
                                                      &fetched);
        }
        if (result == 0) {
            *year = 0;
            *month = 0;
            *day = 0;
            DumpPointLine("GetDefaultRecordDate", " Error End");
            return 0;
        }
        m_DefaultRecordDate = fetched;
    }
    WriteDate(m_DefaultRecordDate, year, month, day);
    DumpPointLine("GetDefaultRecordDate", " End");
    return 1;
}

// Each value is kept as its low 16 bits, unchecked; the time of setting decides which point of a
// dimension was set last.
void CQDELAdminPointObjectNew::SetRecordDate(int year, int month, int day) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetRecordDate");
    m_RecordDate.year = static_cast<std::uint16_t>(year);
    m_RecordDate.month = static_cast<std::uint16_t>(month);
    m_RecordDate.day = static_cast<std::uint16_t>(day);
    m_tRecordDateSet = LUMCTime::GetTickCount();
}

// A record date whose year is 0 is none: with `useDefault` the dictionary's default stands in.
int CQDELAdminPointObjectNew::GetRecordDate(int* year, int* month, int* day, int useDefault) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetRecordDate");
    if (useDefault != 0 && m_RecordDate.year == 0)
        return GetDefaultRecordDate(year, month, day);
    WriteDate(m_RecordDate, year, month, day);
    return 1;
}

// The parents, then the children: a point set strictly later than the best so far becomes the best,
// so the asking point wins ties. Links read from a damaged document can loop: a point met twice ends
// its walk.
int CQDELAdminPointObjectNew::IsMostRecentInRecordDate() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::IsMostRecentInRecordDate");
    const CQDELAdminPointObjectNew* best = this;
    std::unordered_set<const CQDELAdminPointObjectNew*> seen{this};
    const auto walk = [&](CQDELAdminPointObjectNew* CQDELAdminPointObjectNew::*link) {
        for (CQDELAdminPointObjectNew* point = this->*link; point != nullptr && seen.insert(point).second;
             point = point->*link)
            if (point->m_tRecordDateSet > best->m_tRecordDateSet)
                best = point;
    };
    walk(&CQDELAdminPointObjectNew::m_pParentViewPoint);
    walk(&CQDELAdminPointObjectNew::m_pChildViewPoint);
    return best == this ? 1 : 0;
}

// ---- Time range ---------------------------------------------------------------------------------

// The route heading and comment of every usable closing-date object, into both vectors and the base's
// lists, which bound the index of the oldest and latest dates until the next call.
void CQDELAdminPointObjectNew::GetAvailableTimeInfo(std::vector<std::string>* data, std::vector<std::string>* groups) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetAvailableTimeInfo");
    lumo::ApiFrame frame(this, lumo::kCpGetAvailableTimeInfo);
    frame.Enter("%s", "");
    if (GetControlPointType() != kTimeControlPoint)
        throw Refusal(kErrorType);
    if (data == nullptr || groups == nullptr)
        throw Refusal(kErrorParam);
    data->clear();
    groups->clear();
    m_arrAvailableTimeData.RemoveAll();
    m_arrAvailableTimeGroup.RemoveAll();
    int status = 1;
    PtrList objects;
    GetCanUseCloseObject(&status, &objects);
    if (status != 1)
        throw frame.InternalError(status);
    for (int i = 0; i < objects.GetSize(); ++i) {
        auto* object = static_cast<CQDELCloseObjectNew*>(objects[i]);
        LUMCString heading, comment;
        object->GetRouteHead(&heading);
        object->GetRouteComment(&comment);
        m_arrAvailableTimeData.Add(heading);
        m_arrAvailableTimeGroup.Add(comment);
        data->push_back(heading.bytes());
        groups->push_back(comment.bytes());
        frame.Trace("data=%s, group=%s", heading.bytes().c_str(), comment.bytes().c_str());
    }
    if (objects.GetSize() > 0)
        frame.Exit("%s", "");
}

namespace {

// Which cached date of a closing-date object the time range reads.
using DateReader = int (CQDELCloseObjectNew::*)(int* status, DICDateInfo* date, int refresh);

// The index names an entry of the last GetAvailableTimeInfo list; the object is taken from the usable
// objects as they are now, and an index beyond them (a route left in between) is refused like one
// beyond the list. The day is written only for a daily date.
void TimeOfRange(CQDELAdminPointObjectNew& point, lumo::ApiFrame& frame, int listed, int index, int* year, int* month,
                 int* day, DateReader read) {
    if (point.GetControlPointType() != kTimeControlPoint)
        throw Refusal(kErrorType);
    if (index < 0 || index >= listed)
        throw Refusal(kErrorValue);
    if (year == nullptr || month == nullptr || day == nullptr)
        throw Refusal(kErrorParam);
    int status = 1;
    PtrList objects;
    point.GetCanUseCloseObject(&status, &objects);
    if (status != 1)
        throw frame.InternalError(status);
    if (index >= objects.GetSize())
        throw Refusal(kErrorValue);
    frame.ClearServerMessage();
    DICDateInfo date{};
    const int result = (static_cast<CQDELCloseObjectNew*>(objects[index])->*read)(&status, &date, 1);
    if (status != 1)
        throw frame.InternalError(status);
    if (result == 0)
        throw frame.ServerFailure(kErrorTimeRange);
    *year = Signed(date.year);
    *month = Signed(date.month);
    if (date.unit == kDailyUnit)
        *day = Signed(date.day);
    frame.Exit("year=%d, month=%d, day=%d", *year, *month, *day);
}

} // namespace

void CQDELAdminPointObjectNew::GetOldestTime(int index, int* year, int* month, int* day) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetOldestTime");
    lumo::ApiFrame frame(this, lumo::kCpGetOldestTime);
    frame.Enter("index=%d", index);
    TimeOfRange(*this, frame, m_arrAvailableTimeData.GetSize(), index, year, month, day,
                &CQDELCloseObjectNew::GetOldDate);
}

void CQDELAdminPointObjectNew::GetLatestTime(int index, int* year, int* month, int* day) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetLatestTime");
    lumo::ApiFrame frame(this, lumo::kCpGetLatestTime);
    frame.Enter("index=%d", index);
    TimeOfRange(*this, frame, m_arrAvailableTimeData.GetSize(), index, year, month, day,
                &CQDELCloseObjectNew::GetLastDate);
}
