// The routes of a time point and its closing-date objects kept in step with them: setting a route
// fetches the closing-date settings of the route's table (unless the same key and route are already
// held) into the route's object, which is then in use; removing a route takes its object out of use,
// deleting it deletes the object; either moves the use index to an object with the same closing
// settings. Also the hand-out of the objects (all, or those in use), the count of distinct settings in
// use, the settings that apply, the time display columns made from the dictionary, and the copy of the
// whole period state from another time point of the dimension.
//
// Two closing-date settings are the same when their fiscal start month, start day and effective start
// month agree. Internal failures are recorded in the session (with an empty text) when there is one.
#include <memory>
#include <string>
#include <vector>

#include "closeobject_list.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/closeobject.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

using lumo::CloseObjectAt;
using PtrList = CControlPoint::PtrList;

// Internal errors recorded in the session.
constexpr int kNoOutputArray = 0x40000000;   // GetCloseObject without an array
constexpr int kCloseDateWalk = 0x40001000;   // GetCloseDate: an object met looking for one in use
constexpr int kCloseDateChosen = 0x40001001; // GetCloseDate: the object at the use index
constexpr int kCopySource = 0x40002000;      // CopyPeriodFrom: an object of the source
constexpr int kCopyTarget = 0x40002001;      // CopyPeriodFrom: an object of this point
constexpr int kCopySurplus = 0x40002002;     // CopyPeriodFrom: a surplus object of this point
constexpr int kUsableObject = 0x40003000;    // GetCanUseCloseObject: an object of the list

// The trace records of SetRoute carry no function id of the interfaces.
constexpr unsigned kRouteTraceFunction = 0;
constexpr char kRouteTraceLabel[] = "CQDELTimePointObjectNew::SetRoute";

// The dictionary's time display columns are columns of type 2.
constexpr unsigned short kTimeColumnType = 2;

bool SameClosingSettings(const DICCloseDateInfo& a, const DICCloseDateInfo& b) {
    return a.startMonth == b.startMonth && a.startDay == b.startDay && a.effectiveStartMonth == b.effectiveStartMonth;
}

DICCloseDateInfo SettingsOf(CQDELCloseObjectNew* object) {
    DICCloseDateInfo settings{};
    object->GetCloseDate(&settings);
    return settings;
}
bool InUse(CQDELCloseObjectNew* object) {
    int use = 0;
    object->GetUse(&use);
    return use != 0;
}
bool HasKey(CQDELCloseObjectNew* object, const LUMCString& key) {
    LUMCString own;
    object->GetPtblid(&own);
    return own.bytes() == key.bytes();
}

// The index of the first object of `list` with the route key `key`, or -1.
int FindKey(const PtrList& list, const LUMCString& key) {
    for (int i = 0; i < list.GetSize(); ++i)
        if (HasKey(CloseObjectAt(list, i), key))
            return i;
    return -1;
}

// The index of the first object with the same closing settings as `settings` (only those in use when
// asked), or -1.
int FindSameSettings(const PtrList& list, const DICCloseDateInfo& settings, bool inUseOnly) {
    for (int i = 0; i < list.GetSize(); ++i) {
        CQDELCloseObjectNew* object = CloseObjectAt(list, i);
        if ((!inUseOnly || InUse(object)) && SameClosingSettings(SettingsOf(object), settings))
            return i;
    }
    return -1;
}

void RecordInternalError(CZovEdizSession* session, int code) {
    if (session != nullptr)
        session->SetInternalErrorInfo(code, LUMCString());
}

} // namespace

// ---- Routes -------------------------------------------------------------------------------------

// The base keeps the route table first, whatever follows: a refused fetch leaves the table changed and
// the closing-date objects as they were, and answers 0. Without a session nothing can be fetched, as
// when the server refuses.
int CQDELTimePointObjectNew::SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::SetRoute");
    CZovEdizSession* session = GetSession();
    KestApiTrace(session, this, KEST_TRACE_START_FUNCTION, kRouteTraceFunction, kRouteTraceLabel, "%s",
                 "CQDELTimePointObjectNew::SetRoute() ENTER");
    CQDELAdminPointObjectNew::SetRoute(key, route, heading, comment);

    // Fetches the settings of the route's table; `step` names the call in the trace.
    const auto fetch = [&](const char* step, DICCloseDateInfo* settings) {
        int fetched = 0;
        if (session != nullptr) {
            CQDEIGetInfo info;
            fetched =
                info.GetCloseDate(session->GetCVT(), session->GetRegMegPtr(), GetViewPointId(), key, route, settings);
        }
        if (fetched == 0) {
            KestApiTrace(session, this, KEST_TRACE_TRACE, kRouteTraceFunction, kRouteTraceLabel,
                         "GetCloseDate()-%s returned FALSE in CQDELTimePointObjectNew::SetRoute()", step);
            KestApiTrace(session, this, KEST_TRACE_TRACE, kRouteTraceFunction, kRouteTraceLabel,
                         "Server Error Message = %s", session != nullptr ? session->GetServerMessage() : "");
            return false;
        }
        KestApiTrace(session, this, KEST_TRACE_TRACE, kRouteTraceFunction, kRouteTraceLabel,
                     "GetCloseDate()-%s returned TRUE in CQDELTimePointObjectNew::SetRoute()", step);
        return true;
    };

    DICCloseDateInfo settings{};
    const int at = FindKey(m_arrCloseObject, key);
    if (at >= 0) {
        CQDELCloseObjectNew* object = CloseObjectAt(m_arrCloseObject, at);
        LUMCString heldRoute;
        object->GetRelname(&heldRoute);
        if (heldRoute.bytes() == route.bytes())
            settings = SettingsOf(object);
        else if (!fetch("1", &settings))
            return 0;
        object->SetCloseInfo(key, route, settings, heading, comment);
        object->SetUse(1);
        return 1;
    }

    if (!fetch("2", &settings))
        return 0;
    CQDELCloseObjectNew* object = nullptr;
    const int empty = FindKey(m_arrCloseObject, LUMCString());
    if (empty >= 0) {
        object = CloseObjectAt(m_arrCloseObject, empty);
    } else {
        auto made = std::make_unique<CQDELCloseObjectNew>(GetSession());
        object = made.get();
        m_arrCloseObject.Add(made.release());
    }
    object->SetCloseInfo(key, route, settings, heading, comment);
    object->SetTimeObject(this);
    object->SetUse(1);
    return 1;
}

// The use index follows the objects that stay: down by one when the deleted object stood before it,
// to the first remaining object with the same closing settings (in use or not) when it was the
// deleted one.
int CQDELTimePointObjectNew::DeleteRoute(LUMCString& key) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::DeleteRoute");
    CQDELAdminPointObjectNew::DeleteRoute(key);
    const int at = FindKey(m_arrCloseObject, key);
    if (at < 0)
        return 1;
    const DICCloseDateInfo settings = SettingsOf(CloseObjectAt(m_arrCloseObject, at));
    delete CloseObjectAt(m_arrCloseObject, at);
    m_arrCloseObject.RemoveAt(at);
    if (at < m_iUseIndex)
        --m_iUseIndex;
    else if (at == m_iUseIndex)
        m_iUseIndex = FindSameSettings(m_arrCloseObject, settings, false);
    return 1;
}

// The object stays with its settings and cached dates; only objects in use can take over the use
// index.
void CQDELTimePointObjectNew::RemoveRoute(LUMCString& key) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::RemoveRoute");
    CQDELAdminPointObjectNew::RemoveRoute(key);
    const int at = FindKey(m_arrCloseObject, key);
    if (at < 0)
        return;
    CQDELCloseObjectNew* object = CloseObjectAt(m_arrCloseObject, at);
    object->SetUse(0);
    if (at == m_iUseIndex)
        m_iUseIndex = FindSameSettings(m_arrCloseObject, SettingsOf(object), true);
}

// ---- Closing-date objects -----------------------------------------------------------------------

int CQDELTimePointObjectNew::CheckCloseObject(CQDELCloseObjectNew* object) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::CheckCloseObject");
    if (object == nullptr)
        return 2;
    return object->IsKindOf(LUMCString("CQDELCloseObjectNew")) != 0 ? 1 : 4;
}

int CQDELTimePointObjectNew::CheckCloseObjectArray(PtrList* objects) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::CheckCloseObjectArray");
    return objects != nullptr ? 1 : 2;
}

void CQDELTimePointObjectNew::GetCloseObject(int* status, PtrList* objects) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetCloseObject");
    *status = CheckCloseObjectArray(objects);
    if (*status == 2) {
        RecordInternalError(GetSession(), kNoOutputArray);
        return;
    }
    objects->RemoveAll();
    objects->InsertAt(0, &m_arrCloseObject);
}

void CQDELTimePointObjectNew::GetCloseObject(int* status, CPtrArray* objects) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetCloseObject(MFC)");
    PtrList list;
    GetCloseObject(status, &list);
    if (*status == 1)
        LumcToMfc(list, objects);
}

// A null output is refused as GetCloseObject refuses it, rather than written through.
void CQDELTimePointObjectNew::GetCanUseCloseObject(int* status, PtrList* objects) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetCanUseCloseObject");
    *status = CheckCloseObjectArray(objects);
    if (*status != 1)
        return;
    objects->RemoveAll();
    for (int i = 0; i < m_arrCloseObject.GetSize(); ++i) {
        CQDELCloseObjectNew* object = CloseObjectAt(m_arrCloseObject, i);
        *status = CheckCloseObject(object);
        if (*status != 1) {
            RecordInternalError(GetSession(), kUsableObject);
            return;
        }
        if (InUse(object))
            objects->Add(object);
    }
}

void CQDELTimePointObjectNew::GetCanUseCloseObject(int* status, CPtrArray* objects) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetCanUseCloseObject(MFC)");
    PtrList list;
    GetCanUseCloseObject(status, &list);
    if (*status == 1)
        LumcToMfc(list, objects);
}

// Each object in use that matches no earlier one starts a kind.
int CQDELTimePointObjectNew::GetKindCloseInfo(int* status) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetKindCloseInfo");
    PtrList objects;
    GetCanUseCloseObject(status, &objects);
    if (*status != 1)
        return 0;
    std::vector<bool> marked(static_cast<std::size_t>(objects.GetSize()), false);
    int kinds = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        if (marked[static_cast<std::size_t>(i)])
            continue;
        ++kinds;
        const DICCloseDateInfo settings = SettingsOf(CloseObjectAt(objects, i));
        for (int k = i; k < objects.GetSize(); ++k)
            if (SameClosingSettings(SettingsOf(CloseObjectAt(objects, k)), settings))
                marked[static_cast<std::size_t>(k)] = true;
    }
    return kinds;
}

// The settings of the object at the use index; without one fixed, of the first object in use.
int CQDELTimePointObjectNew::GetCloseDate(int* status, DICCloseDateInfo* settings) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetCloseDate");
    PtrList objects;
    GetCloseObject(status, &objects);
    if (*status != 1)
        return 0;
    int index = GetUseIndex();
    if (index == -1) {
        for (int i = 0; i < objects.GetSize() && index == -1; ++i) {
            *status = CheckCloseObject(CloseObjectAt(objects, i));
            if (*status != 1) {
                RecordInternalError(GetSession(), kCloseDateWalk);
                return 0;
            }
            if (InUse(CloseObjectAt(objects, i)))
                index = i;
        }
        if (index == -1)
            return 0;
    }
    if (index < 0 || index >= objects.GetSize())
        return 0;
    CQDELCloseObjectNew* object = CloseObjectAt(objects, index);
    *status = CheckCloseObject(object);
    if (*status != 1) {
        RecordInternalError(GetSession(), kCloseDateChosen);
        return 0;
    }
    *settings = SettingsOf(object);
    return 1;
}

// ---- Time display columns -----------------------------------------------------------------------

// The first call with `create` makes one time display column per column the dictionary lists; the
// dictionary is not asked while the point holds columns. A null output is refused with 0.
int CQDELTimePointObjectNew::GetDispray(PtrList* columns, int create) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetDispray");
    if (columns == nullptr)
        return 0;
    columns->RemoveAll();
    if (m_arrDispray.GetSize() == 0 && create != 0) {
        CZovEdizSession* session = GetSession();
        if (session == nullptr)
            return 0;
        CQDEIDictionaryInfo::StringList headings;
        CQDEIDictionaryInfo::FlagList numbers;
        CQDEIDictionaryInfo::IdList ids;
        CQDEIDictionaryInfo::IdList counts;
        CQDEIDictionaryInfo info;
        if (info.GetDispColTime(session->GetCVT(), session->GetRegMegPtr(), GetViewPointId(), &headings, &numbers, &ids,
                                &counts) == 0)
            return 0;
        for (int i = 0; i < ids.GetSize(); ++i) {
            auto column = std::make_unique<CQDELDisplayTimeObjectNew>();
            const LUMCString heading = i < headings.GetSize() ? headings.GetAt(i) : LUMCString();
            column->SetData(ids.GetAt(i), heading, kTimeColumnType, this);
            AddDispray(column.release());
        }
    }
    columns->InsertAt(0, &m_arrDispray);
    return columns->GetSize();
}

// ---- Copy of the period state -------------------------------------------------------------------

// This point's closing-date objects take the source's by index (made when missing; surplus ones stay,
// out of use). The first failed check stops the copy; what was copied before it stays.
void CQDELTimePointObjectNew::CopyPeriodFrom(int* status, CQDELTimePointObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::CopyPeriodFrom");
    m_iAggPeriodSet = source.m_iAggPeriodSet;
    m_DateAggFrom = source.m_DateAggFrom;
    m_DateAggTo = source.m_DateAggTo;
    m_iAllFlagAgg = source.m_iAllFlagAgg;
    m_iCondPeriodSet = source.m_iCondPeriodSet;
    m_DateCondFrom = source.m_DateCondFrom;
    m_DateCondTo = source.m_DateCondTo;
    m_SoutaiDateAggFrom = source.m_SoutaiDateAggFrom;
    m_SoutaiDateAggTo = source.m_SoutaiDateAggTo;
    m_SoutaiDateCondFrom = source.m_SoutaiDateCondFrom;
    m_SoutaiDateCondTo = source.m_SoutaiDateCondTo;
    m_iAllFlagCond = source.m_iAllFlagCond;
    m_iUseIndex = source.m_iUseIndex;
    m_tUpdateTime = source.m_tUpdateTime;

    *status = 1;
    const int count = source.m_arrCloseObject.GetSize();
    for (int i = 0; i < count; ++i) {
        CQDELCloseObjectNew* from = CloseObjectAt(source.m_arrCloseObject, i);
        *status = CheckCloseObject(from);
        if (*status != 1) {
            RecordInternalError(GetSession(), kCopySource);
            return;
        }
        LUMCString key, route, heading, comment;
        DICCloseDateInfo settings{};
        DICDateInfo oldest{}, latest{};
        int use = 0;
        from->GetCloseInfo(&key, &route, &settings, &heading, &comment);
        from->GetOldDate(status, &oldest, 0);
        from->GetLastDate(status, &latest, 0);
        from->GetUse(&use);
        if (*status != 1)
            return;
        if (i >= m_arrCloseObject.GetSize())
            m_arrCloseObject.Add(std::make_unique<CQDELCloseObjectNew>(GetSession()).release());
        CQDELCloseObjectNew* to = CloseObjectAt(m_arrCloseObject, i);
        *status = CheckCloseObject(to);
        if (*status != 1) {
            RecordInternalError(GetSession(), kCopyTarget);
            return;
        }
        to->SetCloseInfo(key, route, settings, heading, comment);
        to->SetOldDate(oldest);
        to->SetLastDate(latest);
        to->SetUse(use);
        to->SetTimeObject(this);
    }
    for (int i = count; i < m_arrCloseObject.GetSize(); ++i) {
        CQDELCloseObjectNew* surplus = CloseObjectAt(m_arrCloseObject, i);
        *status = CheckCloseObject(surplus);
        if (*status != 1) {
            RecordInternalError(GetSession(), kCopySurplus);
            return;
        }
        surplus->SetUse(0);
    }

    m_iCalendertype1 = source.m_iCalendertype1;
    m_iCalendertype2 = source.m_iCalendertype2;
    m_iIsUseCase = source.m_iIsUseCase;
    m_bIsStartTimeSpecified = source.m_bIsStartTimeSpecified;
    m_DefaultCloseTime = source.m_DefaultCloseTime;
    m_CloseTime = source.m_CloseTime;
}
