// CQDELDisplayTimeObjectNew: the display column of a time control point: copies, the record, and the
// texts of the point's periods that result headings and foot notes show (the condition text, the start
// and end texts, the side-heading text of the aggregation period) with the headings under which the
// column can appear.
//
// Dates are shown as "year/month", or "year/month/day" when the period's start is daily (unit 7);
// relative dates as an offset from the current day or month in the words of the message catalogue.
#include "objects/displaytime.h"

#include <cstdint>
#include <string>

#include "code_page.h"
#include "cond_truefalse.h"
#include "display_text.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/period_wording.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace {

// A time template has no period of its own to show.
constexpr unsigned short kTimeTemplateType = 11;
// Period kinds of the time point's all-flags.
constexpr int kWholeRange = 0;
constexpr int kAbsolute = 1;
constexpr int kRelative = 2;
constexpr char kWholeRangeText[] = "ALL";
// A heading-list entry is at most this many bytes.
constexpr std::size_t kHeadEntryLimit = 64;


// Parts of GetFootStringSTARTEND.
bool AsksStart(int part) {
    return part == 1 || part == 4;
}
bool AsksEnd(int part) {
    return part == 3 || part == 5;
}
constexpr int kStartAndEnd = 2;

// A period as the time point gives it; a control point of another class gives nothing, which shows
// as no period at all.
struct Period {
    DICDateInfo from{};
    DICDateInfo to{};
    DICDateInfo relativeFrom{};
    DICDateInfo relativeTo{};
    int kind = -1;
};

// The stored period, without falling back on the other period: the column shows what was set.
Period ConditionPeriod(CQDELAdminPointObjectNew& point) {
    Period p;
    point.GetDateCond(&p.from, &p.to, &p.relativeFrom, &p.relativeTo, &p.kind, 0);
    return p;
}
Period AggregationPeriod(CQDELAdminPointObjectNew& point) {
    Period p;
    point.GetDateAgg(&p.from, &p.to, &p.relativeFrom, &p.relativeTo, &p.kind, 0);
    return p;
}

// A text of the message catalogue, through the control point's session (none without one).
std::string CatalogueText(CQDELAdminPointObjectNew& point, const char* id) {
    CZovEdizSession* session = point.GetSession();
    return CQDEDApiResource::LUMAPI_LoadString(session != nullptr ? session->GetCVT() : nullptr, id, "", "").bytes();
}

// The texts of one period, with the catalogue of the control point's session.
class PeriodText {
public:
    PeriodText(CQDELAdminPointObjectNew& point, const Period& period)
        : point_(point), period_(period), daily_(period.from.unit == lumo::kDailyDateUnit) {}

    // A single absolute date, daily or monthly by the period's start.
    std::string Date(const DICDateInfo& date) const { return lumo::PeriodDateText(date, daily_); }
    std::string Absolute() const { return Date(period_.from) + " - " + Date(period_.to); }
    std::string Relative() const { return Offset(period_.relativeFrom) + "-" + Offset(period_.relativeTo); }
    std::string Offset(const DICDateInfo& date) const {
        return lumo::RelativeOffsetText(date, [this](const char* id) { return Catalogue(id); });
    }
    // The whole period: "ALL", the absolute or the relative period; nothing for another kind.
    std::string Whole() const {
        switch (period_.kind) {
        case kWholeRange:
            return kWholeRangeText;
        case kAbsolute:
            return Absolute();
        case kRelative:
            return Relative();
        default:
            return {};
        }
    }
    std::string Catalogue(const char* id) const { return CatalogueText(point_, id); }

private:
    CQDELAdminPointObjectNew& point_;
    const Period& period_;
    bool daily_;
};

} // namespace

CQDELDisplayTimeObjectNew::CQDELDisplayTimeObjectNew() {
    m_strClassName += "CQDELDisplayTimeObjectNew::";
}

// No fields of its own: the display column's assignment, whatever the source's class.
CQDELDisprayColObjectNew& CQDELDisplayTimeObjectNew::operator=(const CQDELDisprayColObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::operator=");
    return CQDELDisprayColObjectNew::operator=(source);
}

// The display column's record "LDCO": the page's class-name chain line tells the loader the class.
void CQDELDisplayTimeObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::Serialize2");
    CQDELDisprayColObjectNew::Serialize2(stream, mode);
}

// ---- Period texts -------------------------------------------------------------------------------

// An all-true or all-false condition shows its catalogue text instead of the period (unless the
// caller ignores the setting). A column without a control point shows its heading alone.
void CQDELDisplayTimeObjectNew::GetFootString(LUMCString* out, int maximum, bool ignoreSetting) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::GetFootString");
    std::string text = m_strHead.bytes() + ": ";
    if (m_pAdmitOb != nullptr) {
        const int setting = ignoreSetting ? 0 : m_pAdmitOb->GetCondTrueFalse();
        if (setting != 0) {
            text += lumo::CondTrueFalseText(m_pAdmitOb->GetSession(), setting);
        } else {
            if (m_pAdmitOb->GetType() == kTimeTemplateType)
                return;
            const Period period = ConditionPeriod(*m_pAdmitOb);
            text += PeriodText(*m_pAdmitOb, period).Whole();
        }
    }
    *out = lumo::CutDisplayText(LUMCString(std::move(text)), maximum);
}

// Parts 1 and 4 the start, 2 the whole period, 3 and 5 the end; any other part an empty text, but for
// the whole time range, which is "ALL" whatever the part.
void CQDELDisplayTimeObjectNew::GetFootStringSTARTEND(LUMCString* out, int maximum, int part) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::GetFootStringSTARTEND");
    std::string text;
    if (m_pAdmitOb != nullptr) {
        const Period period = ConditionPeriod(*m_pAdmitOb);
        const PeriodText texts(*m_pAdmitOb, period);
        if (period.kind == kWholeRange) {
            text = kWholeRangeText;
        } else if (period.kind == kAbsolute) {
            text = AsksStart(part)        ? texts.Date(period.from)
                   : part == kStartAndEnd ? texts.Absolute()
                   : AsksEnd(part)        ? texts.Date(period.to)
                                          : std::string();
        } else if (period.kind == kRelative) {
            text = AsksStart(part)        ? texts.Offset(period.relativeFrom)
                   : part == kStartAndEnd ? texts.Relative()
                   : AsksEnd(part)        ? texts.Offset(period.relativeTo)
                                          : std::string();
        }
    }
    *out = lumo::CutDisplayText(LUMCString(std::move(text)), maximum);
}

void CQDELDisplayTimeObjectNew::GetFootStringSIDEHEAD(LUMCString* out, int maximum) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::GetFootStringSIDEHEAD");
    std::string text = m_strHead.bytes() + ": ";
    if (m_pAdmitOb != nullptr) {
        if (m_pAdmitOb->GetType() == kTimeTemplateType)
            return;
        const Period period = AggregationPeriod(*m_pAdmitOb);
        text += PeriodText(*m_pAdmitOb, period).Whole();
    }
    *out = lumo::CutDisplayText(LUMCString(std::move(text)), maximum);
}

// The control point's heading, the column's own when it differs, then "point heading(route heading)"
// for each usable closing-date object, each text once; every entry is cut to 64 bytes on a character
// boundary of the ANSI code page. A column without a control point has no closing dates to ask for:
// the result is that of a null object, and the list stays empty.
void CQDELDisplayTimeObjectNew::CreateHeadList(int* status, TextList* headings) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::CreateHeadList");
    headings->RemoveAll();
    if (m_pAdmitOb == nullptr) {
        *status = 2;
        return;
    }
    CControlPoint::PtrList objects;
    m_pAdmitOb->GetCanUseCloseObject(status, &objects);
    if (*status != 1)
        return;
    const LUMCString pointHeading = m_pAdmitOb->GetHead();
    headings->Add(pointHeading);
    if (m_strHead.bytes() != pointHeading.bytes())
        headings->Add(m_strHead);
    for (int i = 0; i < objects.GetSize(); ++i) {
        LUMCString routeHeading;
        static_cast<CQDELCloseObjectNew*>(objects[i])->GetRouteHead(&routeHeading);
        const std::string entry = pointHeading.bytes() + "(" + routeHeading.bytes() + ")";
        bool held = false;
        for (int k = 0; k < headings->GetSize() && !held; ++k)
            held = (*headings)[k].bytes() == entry;
        if (!held)
            headings->Add(LUMCString(entry));
    }
    const std::uint32_t codePage = qv::platform::GetACP();
    for (int k = 0; k < headings->GetSize(); ++k) {
        const std::string& entry = (*headings)[k].bytes();
        if (entry.size() > kHeadEntryLimit)
            (*headings)[k] =
                LUMCString(entry.substr(0, qv::platform::CharBoundaryPrefix(codePage, entry, kHeadEntryLimit)));
    }
}

void CQDELDisplayTimeObjectNew::CreateHeadList(int* status, CStringArray* headings) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::CreateHeadList(MFC)");
    TextList list;
    CreateHeadList(status, &list);
    LumcToMfc(list, headings);
}
