// CQDELTimePointObjectNew: construction, copies and clearing with the owned closing-date objects,
// the two periods with the rules by which one follows the other for command building, the update
// time of a dimension chain, and the initialisation after creation or load.
//
// Every closing-date object in m_arrCloseObject was made by this point and is deleted only by it;
// copies and assignments make closing-date objects of their own and link them to themselves.
#include "objects/timepoint.h"

#include <memory>
#include <unordered_set>

#include "dump_scope.h"
#include "closeobject_list.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

constexpr char kChainElement[] = "CQDELTimePointObjectNew::";
// 1996-06-06 08:00:00 UTC: earlier than any update a user makes.
constexpr std::int32_t kNeverUpdated = 834048000;

// An absolute date before it is set: calendar form, no year, month 1.
constexpr DICDateInfo kUnsetDate = {0, 0, 0, 1, 0, {0, 0, 0}};
// A relative date before it is set: period form, months, no step.
constexpr DICDateInfo kUnsetRelativeDate = {2, 4, 0, 0, 0, {0, 0, 0}};
// The default closing time: its first value -1 until the dictionary gives one.
constexpr DICCloseTimeInfo kUnsetDefaultCloseTime = {{-1, 0, 0, 0, 0}};

using lumo::CloseObjectAt;
using lumo::DeleteCloseObjects;

// Appends to `to` a copy of every closing-date object of `from`, made with and linked to `owner`; an
// entry without an object stays an empty entry in its place, which the readers report as they do
// on the source.
void CopyCloseObjects(const CControlPoint::PtrList& from, CQDELTimePointObjectNew* owner, CControlPoint::PtrList* to) {
    for (int i = 0; i < from.GetSize(); ++i) {
        const CQDELCloseObjectNew* source = CloseObjectAt(from, i);
        if (source == nullptr) {
            to->Add(nullptr);
            continue;
        }
        auto copy = std::make_unique<CQDELCloseObjectNew>(owner->GetSession());
        *copy = *source;
        copy->SetTimeObject(owner);
        to->Add(copy.release());
    }
}

} // namespace

// ---- Construction, copy, destruction ------------------------------------------------------------

CQDELTimePointObjectNew::CQDELTimePointObjectNew(CZovEdizSession* session)
    : CQDELAdminPointObjectNew(nullptr, nullptr), m_iAggPeriodSet(0), m_DateAggFrom(kUnsetDate),
      m_DateAggTo(kUnsetDate), m_iAllFlagAgg(0), m_tUpdateTime(kNeverUpdated), m_SoutaiDateAggFrom(kUnsetRelativeDate),
      m_SoutaiDateAggTo(kUnsetRelativeDate), m_iCondPeriodSet(0), m_DateCondFrom(kUnsetDate), m_DateCondTo(kUnsetDate),
      m_iAllFlagCond(0), m_SoutaiDateCondFrom(kUnsetRelativeDate), m_SoutaiDateCondTo(kUnsetRelativeDate),
      m_iUseIndex(-1), m_iCalendertype1(0), m_iCalendertype2(0), m_nLoadedRecordVersion(0),
      m_bIsStartTimeSpecified(false), m_DefaultCloseTime(kUnsetDefaultCloseTime), m_CloseTime{}, m_iIsUseCase(1) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::CQDELTimePointObjectNew");
    m_strClassName += kChainElement;
    SetSession(session);
}

// Member-wise but for the closing-date objects, which the copy makes for itself: two points sharing
// them would both delete them.
CQDELTimePointObjectNew::CQDELTimePointObjectNew(const CQDELTimePointObjectNew& other)
    : CQDELAdminPointObjectNew(other), m_iAggPeriodSet(other.m_iAggPeriodSet), m_DateAggFrom(other.m_DateAggFrom),
      m_DateAggTo(other.m_DateAggTo), m_iAllFlagAgg(other.m_iAllFlagAgg), m_tUpdateTime(other.m_tUpdateTime.GetTime()),
      m_SoutaiDateAggFrom(other.m_SoutaiDateAggFrom), m_SoutaiDateAggTo(other.m_SoutaiDateAggTo),
      m_iCondPeriodSet(other.m_iCondPeriodSet), m_DateCondFrom(other.m_DateCondFrom), m_DateCondTo(other.m_DateCondTo),
      m_iAllFlagCond(other.m_iAllFlagCond), m_SoutaiDateCondFrom(other.m_SoutaiDateCondFrom),
      m_SoutaiDateCondTo(other.m_SoutaiDateCondTo), m_iUseIndex(other.m_iUseIndex),
      m_iCalendertype1(other.m_iCalendertype1), m_iCalendertype2(other.m_iCalendertype2),
      m_nLoadedRecordVersion(other.m_nLoadedRecordVersion), m_bIsStartTimeSpecified(other.m_bIsStartTimeSpecified),
      m_DefaultCloseTime(other.m_DefaultCloseTime), m_CloseTime(other.m_CloseTime), m_iIsUseCase(other.m_iIsUseCase) {
    CopyCloseObjects(other.m_arrCloseObject, this, &m_arrCloseObject);
}

// A copy replaces what this point held, also on a time template, whose own clearing keeps it.
CQDELTimePointObjectNew& CQDELTimePointObjectNew::operator=(CQDELTimePointObjectNew& source) {
    if (this != &source) {
        CQDELTimePointObjectNew::DeleteContents();
        CQDELTimePointObjectNew::operator=(static_cast<CQDELAdminPointObjectNew&>(source));
        m_nLoadedRecordVersion = source.m_nLoadedRecordVersion;
    }
    return *this;
}

CQDELTimePointObjectNew::~CQDELTimePointObjectNew() {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::~CQDELTimePointObjectNew");
    DeleteCloseObjects(m_arrCloseObject);
}

void CQDELTimePointObjectNew::SetSession(CZovEdizSession* session) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::SetSession");
    m_pSession = session;
    for (int i = 0; i < m_arrCloseObject.GetSize(); ++i)
        if (CQDELCloseObjectNew* object = CloseObjectAt(m_arrCloseObject, i); object != nullptr)
            object->SetSession(session);
}

// Dates, relative dates, all-flags, the use index, calendar types, closing times and flags stay.
void CQDELTimePointObjectNew::DeleteContents() {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::DeleteContents");
    m_iAggPeriodSet = 0;
    m_iCondPeriodSet = 0;
    DeleteCloseObjects(m_arrCloseObject);
    m_tUpdateTime = LUMCTime(kNeverUpdated);
    CQDELAdminPointObjectNew::DeleteContents();
}

// A source that is not a time point has no time fields to give: only the control-point part is
// assigned then.
CQDELAdminPointObjectNew& CQDELTimePointObjectNew::operator=(CQDELAdminPointObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::operator=");
    if (this == &source)
        return *this;
    DeleteContents();
    CQDELAdminPointObjectNew::operator=(source);
    auto* time = dynamic_cast<CQDELTimePointObjectNew*>(&source);
    if (time != nullptr) {
        m_iAggPeriodSet = time->m_iAggPeriodSet;
        m_DateAggFrom = time->m_DateAggFrom;
        m_DateAggTo = time->m_DateAggTo;
        m_iAllFlagAgg = time->m_iAllFlagAgg;
        m_SoutaiDateAggFrom = time->m_SoutaiDateAggFrom;
        m_SoutaiDateAggTo = time->m_SoutaiDateAggTo;
        m_iCondPeriodSet = time->m_iCondPeriodSet;
        m_DateCondFrom = time->m_DateCondFrom;
        m_DateCondTo = time->m_DateCondTo;
        m_iAllFlagCond = time->m_iAllFlagCond;
        m_SoutaiDateCondFrom = time->m_SoutaiDateCondFrom;
        m_SoutaiDateCondTo = time->m_SoutaiDateCondTo;
        m_iUseIndex = time->m_iUseIndex;

        for (int i = 0; i < m_arrCloseObject.GetSize(); ++i)
            if (CQDELCloseObjectNew* object = CloseObjectAt(m_arrCloseObject, i); object != nullptr)
                object->DeleteContents();
        DeleteCloseObjects(m_arrCloseObject);
        CopyCloseObjects(time->m_arrCloseObject, this, &m_arrCloseObject);

        m_iCalendertype1 = time->m_iCalendertype1;
        m_iCalendertype2 = time->m_iCalendertype2;
        m_tUpdateTime = time->m_tUpdateTime;
        m_iIsUseCase = time->m_iIsUseCase;
        m_bIsStartTimeSpecified = time->m_bIsStartTimeSpecified;
        m_DefaultCloseTime = time->m_DefaultCloseTime;
        m_CloseTime = time->m_CloseTime;
    }
    return *this;
}

// ---- Initialisation -----------------------------------------------------------------------------

// A point that was created rather than read (or read from a record before version 2) gets one
// closing-date object per route and its absolute dates, entered in fiscal terms, turned into
// calendar dates by the first route's settings. Without a session nothing can be fetched: a route
// then fails as a refused request would.
int CQDELTimePointObjectNew::Initialize(CZovEdizSession* session, CZovEdizDoc* document) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::Initialize");
    CQDELAdminPointObjectNew::Initialize(session, document);
    SetSession(session);
    const auto fail = [this] {
        DeleteCloseObjects(m_arrCloseObject);
        return 0;
    };
    if (m_nLoadedRecordVersion < 2) {
        m_iAllFlagAgg = 1;
        m_iAllFlagCond = 1;
        m_iUseIndex = 0;
        CQDEIGetInfo info;
        for (int i = 0; i < m_arrRouteKey.GetSize(); ++i) {
            auto object = std::make_unique<CQDELCloseObjectNew>(GetSession());
            DICCloseDateInfo settings{};
            LUMCString none;
            LUMCString route = i < m_arrRoute.GetSize() ? m_arrRoute[i] : LUMCString();
            object->SetCloseInfo(m_arrRouteKey[i], route, settings, none, none);
            object->SetTimeObject(this);
            CZovEdizSession* bound = GetSession();
            if (bound == nullptr ||
                info.GetCloseDate(bound->GetCVT(), bound->GetRegMegPtr(), GetViewPointId(), m_arrRouteKey[i], route,
                                  &settings) == 0)
                return fail();
            object->SetCloseDate(settings);
            m_arrCloseObject.Add(object.release());
        }
        if (m_arrCloseObject.GetSize() > 0) {
            DICCloseDateInfo settings{};
            CloseObjectAt(m_arrCloseObject, 0)->GetCloseDate(&settings);
            void* client = GetSession() != nullptr ? GetSession()->GetCVT() : nullptr;
            for (DICDateInfo* date : {&m_DateCondFrom, &m_DateCondTo, &m_DateAggFrom, &m_DateAggTo})
                if (info.ConvDateToReal(client, settings, *date, date) == 0)
                    return fail();
        }
    }
    for (int i = 0; i < m_arrCloseObject.GetSize(); ++i)
        if (CloseObjectAt(m_arrCloseObject, i)->Initialize(session) == 0) {
            return 0;
        }
    return 1;
}

// ---- Periods ------------------------------------------------------------------------------------

void CQDELTimePointObjectNew::SetDateAgg(DICDateInfo from, DICDateInfo to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::SetDateAgg");
    m_DateAggFrom = from;
    m_DateAggTo = to;
    m_iAggPeriodSet = 1;
}

void CQDELTimePointObjectNew::SetDateCond(DICDateInfo from, DICDateInfo to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::SetDateCond");
    m_DateCondFrom = from;
    m_DateCondTo = to;
    m_iCondPeriodSet = 1;
}

void CQDELTimePointObjectNew::GetDateAgg(DICDateInfo* from, DICDateInfo* to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetDateAgg");
    *from = m_DateAggFrom;
    *to = m_DateAggTo;
}

void CQDELTimePointObjectNew::GetDateCond(DICDateInfo* from, DICDateInfo* to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetDateCond");
    *from = m_DateCondFrom;
    *to = m_DateCondTo;
}

void CQDELTimePointObjectNew::SetSoutaiDateAgg(DICDateInfo from, DICDateInfo to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::SetSoutaiDateAgg");
    m_SoutaiDateAggFrom = from;
    m_SoutaiDateAggTo = to;
}

void CQDELTimePointObjectNew::GetSoutaiDateAgg(DICDateInfo* from, DICDateInfo* to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetSoutaiDateAgg");
    *from = m_SoutaiDateAggFrom;
    *to = m_SoutaiDateAggTo;
}

void CQDELTimePointObjectNew::SetSoutaiDateCond(DICDateInfo from, DICDateInfo to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::SetSoutaiDateCond");
    m_SoutaiDateCondFrom = from;
    m_SoutaiDateCondTo = to;
}

void CQDELTimePointObjectNew::GetSoutaiDateCond(DICDateInfo* from, DICDateInfo* to) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetSoutaiDateCond");
    *from = m_SoutaiDateCondFrom;
    *to = m_SoutaiDateCondTo;
}

// With a fallback, a point whose aggregation period is empty (no years, whole range) reports the
// condition period when that one has both years.
void CQDELTimePointObjectNew::GetDateAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom,
                                         DICDateInfo* relativeTo, int* allFlag, int mode) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetDateAgg");
    if (mode != 0 && m_DateAggFrom.year == 0 && m_DateAggTo.year == 0 && m_iAllFlagAgg == 0 &&
        m_DateCondFrom.year != 0 && m_DateCondTo.year != 0) {
        *from = m_DateCondFrom;
        *to = m_DateCondTo;
        *allFlag = 0;
    } else {
        *from = m_DateAggFrom;
        *to = m_DateAggTo;
        *allFlag = m_iAllFlagAgg;
    }
    *relativeFrom = m_SoutaiDateAggFrom;
    *relativeTo = m_SoutaiDateAggTo;
}

// The mirror of the six-argument GetDateAgg, except that the fallback reports the aggregation
// all-flag.
void CQDELTimePointObjectNew::GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom,
                                          DICDateInfo* relativeTo, int* allFlag, int mode) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetDateCond");
    if (mode != 0 && m_DateCondFrom.year == 0 && m_DateCondTo.year == 0 && m_iAllFlagCond == 0 &&
        m_DateAggFrom.year != 0 && m_DateAggTo.year != 0) {
        *from = m_DateAggFrom;
        *to = m_DateAggTo;
        *allFlag = m_iAllFlagAgg;
    } else {
        *from = m_DateCondFrom;
        *to = m_DateCondTo;
        *allFlag = m_iAllFlagCond;
    }
    *relativeFrom = m_SoutaiDateCondFrom;
    *relativeTo = m_SoutaiDateCondTo;
}

// While the aggregation period has not been set it follows the condition period (when asked to
// and that one is set) and stays unset, so that it keeps following; asked not to follow, or with
// nothing to follow, it is fixed as it stands. The returned years are cleared for the whole range.
int CQDELTimePointObjectNew::GetTimeInfoAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom,
                                            DICDateInfo* relativeTo, DICCloseDateInfo* /*closeDate*/, int follow) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetTimeInfoAgg");
    if (m_iAggPeriodSet == 0) {
        if (m_iCondPeriodSet == 1 && follow == 1) {
            m_DateAggFrom = m_DateCondFrom;
            m_DateAggTo = m_DateCondTo;
            SetAllFlagAgg(GetAllFlagCond());
        } else if (follow == 0 || m_iCondPeriodSet == 0) {
            m_iAggPeriodSet = 1;
        }
    }
    *from = m_DateAggFrom;
    *to = m_DateAggTo;
    *relativeFrom = m_SoutaiDateAggFrom;
    *relativeTo = m_SoutaiDateAggTo;
    if (GetAllFlagAgg() == 0) {
        from->year = 0;
        to->year = 0;
    }
    return 1;
}

int CQDELTimePointObjectNew::GetTimeInfoCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom,
                                             DICDateInfo* relativeTo, DICCloseDateInfo* /*closeDate*/, int follow) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::GetTimeInfoCond");
    if (m_iCondPeriodSet == 0) {
        if (m_iAggPeriodSet == 1 && follow == 1) {
            m_DateCondFrom = m_DateAggFrom;
            m_DateCondTo = m_DateAggTo;
            SetAllFlagCond(GetAllFlagAgg());
        } else if (follow == 0 || m_iAggPeriodSet == 0) {
            m_iCondPeriodSet = 1;
        }
    }
    *from = m_DateCondFrom;
    *to = m_DateCondTo;
    *relativeFrom = m_SoutaiDateCondFrom;
    *relativeTo = m_SoutaiDateCondTo;
    if (GetAllFlagCond() == 0) {
        from->year = 0;
        to->year = 0;
    }
    return 1;
}

// The chain of parent view points holds time points. A parent of another class ends the walk (it
// has no update time), and a point met twice (links read from a damaged document can loop) ends it
// too.
int CQDELTimePointObjectNew::IsMostRecentInDim() {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::IsMostRecentInDim");
    const CQDELTimePointObjectNew* best = this;
    std::unordered_set<const CQDELAdminPointObjectNew*> seen{this};
    for (CQDELAdminPointObjectNew* parent = GetParentViewPoint(); parent != nullptr && seen.insert(parent).second;
         parent = parent->GetParentViewPoint()) {
        const auto* time = dynamic_cast<const CQDELTimePointObjectNew*>(parent);
        if (time == nullptr)
            break;
        if (time->m_tUpdateTime > best->m_tUpdateTime)
            best = time;
    }
    return best == this ? 1 : 0;
}

// In the slot of the control point's display-column array check a time point checks its
// closing-date array.
int CQDELTimePointObjectNew::CheckDispColArray(PtrList* objects) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::CheckDispColArray");
    return objects != nullptr ? 1 : 2;
}
