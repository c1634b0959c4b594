// CQDEPLayoutNew: the footing and comment texts of a layout, which say in words which conditions a
// page applies. The output writers print the sectioned footing under a report; the document's condition
// text and default comment and the layout block read them too.
//
// Nothing here fails or changes the layout. Every line is cut to the caller's byte limit on a
// character boundary; the words that are not fixed literals are catalogue texts read with the layout's
// session.
#include "footing.h"

#include <cstdint>
#include <string>
#include <vector>

#include "code_page.h"
#include "document/layout.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/period_wording.h"
#include "objects/displaycolumn.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace lum_document {

namespace {

constexpr char kEllipsis[] = " ...";
constexpr int kEllipsisRoom = 6;
constexpr char kIdeographicSpace[] = "\x81\x40";

} // namespace

std::string CutFootingLine(const std::string& line, int maxLen) {
    if (maxLen >= 0 && line.size() <= static_cast<std::size_t>(maxLen))
        return line;
    if (maxLen <= kEllipsisRoom)
        return kEllipsis;
    const std::size_t keep = static_cast<std::size_t>(maxLen - kEllipsisRoom);
    std::size_t end = 0;
    while (end < keep) {
        const bool lead = qv::platform::IsDBCSLeadByte(static_cast<unsigned char>(line[end])) && end + 1 < line.size();
        end += lead ? 2 : 1;
    }
    return line.substr(0, end) + kEllipsis;
}

// Blanks and ideographic spaces are taken off in turn until neither ends the text, so a label that
// ends in both loses all of them whatever their order. The ideographic spaces go as whole characters:
// a 0x81 0x40 whose 0x81 is the second byte of another character is that character and an "@".
std::string TrimFootingText(std::string text) {
    for (std::size_t before = std::string::npos; before != text.size();) {
        before = text.size();
        const std::size_t last = text.find_last_not_of(" \n\t");
        text.erase(last == std::string::npos ? 0 : last + 1);
        std::size_t keep = 0;
        for (std::size_t at = 0; at < text.size();) {
            const bool lead =
                qv::platform::IsDBCSLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size();
            const std::size_t width = lead ? 2 : 1;
            if (width != 2 || text.compare(at, 2, kIdeographicSpace) != 0)
                keep = at + width;
            at += width;
        }
        text.erase(keep);
    }
    return text;
}

void TrimFootingTail(std::string* text) {
    if (!text->empty() && text->back() == ' ')
        text->pop_back();
    if (!text->empty() && text->back() == ',')
        text->pop_back();
}

std::string FootingWord(CZovEdizSession* session, const char* id) {
    if (session == nullptr)
        return {};
    return CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), id, "", "").bytes();
}

ConditionPeriod ConditionPeriodOf(CQDELAdminPointObjectNew& point) {
    ConditionPeriod p;
    point.GetDateCond(&p.from, &p.to, &p.relativeFrom, &p.relativeTo, &p.kind, 0);
    return p;
}

std::string RelativeDateWording(CZovEdizSession* session, const DICDateInfo& date) {
    return lumo::RelativeOffsetText(date, [session](const char* id) { return FootingWord(session, id); });
}

std::string PeriodWording(CZovEdizSession* session, const ConditionPeriod& period) {
    switch (period.kind) {
    case 0:
        return "ALL";
    case 1: {
        const bool daily = period.from.unit == lumo::kDailyDateUnit;
        return lumo::PeriodDateText(period.from, daily) + " - " + lumo::PeriodDateText(period.to, daily);
    }
    case 2:
        return RelativeDateWording(session, period.relativeFrom) + "-" +
               RelativeDateWording(session, period.relativeTo);
    default:
        return {};
    }
}

} // namespace lum_document

namespace {

using lum_document::FootingWord;
using lum_document::TrimFootingTail;
using StringArray = CQDEPLayoutNew::StringArray;

constexpr unsigned short kTimePointType = 6;
constexpr unsigned short kTimeTemplateType = 11;
constexpr char kAllTrueWord[] = "LUM45105I";
constexpr char kAllFalseWord[] = "LUM45106I";
constexpr char kConditionsWord[] = "LUM45023I";
constexpr char kHavingWord[] = "LUM45024I";
constexpr char kOrConditionsWord[] = "LUM45025I";

// Condition type bits of a data item.
struct ConditionBits {
    bool notNull = false;
    bool range = false;
    bool list = false;
    bool null = false;
};

bool IsBound(unsigned short code) {
    return code >= 1 && code <= 4;
}

// The range of the two bounds under a report: X before an arrow for the lower operators (1, 2), after
// a back arrow for the upper ones (3, 4); Y only where it closes the same range.
std::string ArrowRange(const std::string& x, unsigned short m, const std::string& y, unsigned short n) {
    const bool nLow = n == 1 || n == 2;
    const bool nHigh = n == 3 || n == 4;
    if (m == 1 || m == 2)
        return x + " --> " + (nLow ? " <-- " + y : std::string());
    if (m == 3 || m == 4)
        return " <-- " + x + (nHigh ? ", " + y + " --> " : std::string());
    if (nLow)
        return " <-- " + y;
    if (nHigh)
        return y + " --> ";
    return {};
}

// The range of a having condition as comparisons.
std::string ComparisonRange(const std::string& x, unsigned short m, const std::string& y, unsigned short n) {
    const auto upper = [&]() -> std::string {
        if (n == 1)
            return " <=" + y;
        if (n == 2)
            return " <" + y;
        return {};
    };
    switch (m) {
    case 1:
        return x + "<= " + upper();
    case 2:
        return x + "< " + upper();
    case 3:
        return " <=" + x + (n == 3 ? ", " + y + "< " : n == 4 ? ", " + y + "<= " : std::string());
    case 4:
        return " <" + x + (n == 3 ? ", " + y + "< " : n == 4 ? ", " + y + "<= " : std::string());
    default:
        if (n == 3)
            return y + "< ";
        if (n == 4)
            return y + "<= ";
        return upper();
    }
}

// A value list in the marks of its kind; the values as the data item hands them out.
std::string ValueList(unsigned short kind, const LUMCArray<void*, void*>& values) {
    struct Marks {
        const char* opening;
        const char* closing;
    };
    static constexpr Marks kMarks[] = {
        {"", ""},          {"*( ", " ), "},     {"*( ", " )*, "},     {"( ", " )*, "},
        {"", ", "},        {"NOT *( ", " ), "}, {"NOT *( ", " )*, "}, {"NOT ( ", " )*, "},
        {"NOT ( ", " ), "}};
    const Marks& marks = kind < std::size(kMarks) ? kMarks[kind] : kMarks[0];
    std::string text = marks.opening;
    for (void* value : values)
        text += static_cast<const LUMCString*>(value)->bytes() + ", ";
    TrimFootingTail(&text);
    return text + marks.closing;
}

// The condition of a data item, before aggregation (arrow form) or after it (comparison form): "NOT
// NULL" alone, else the range, the value list and "NULL" in this order.
std::string DataCondition(CQDELDataDetailObjectNew& item, const ConditionBits& bits, bool having) {
    if (bits.notNull)
        return "NOT NULL";
    std::string text;
    if (bits.range) {
        unsigned short form = 0, m = 0, n = 0;
        LUMCString x, y;
        if (having)
            item.GetDataDetailHaving(form, x, m, y, n);
        else
            item.GetDataDetail(form, x, m, y, n);
        text += having ? ComparisonRange(x.bytes(), m, y.bytes(), n) : ArrowRange(x.bytes(), m, y.bytes(), n);
        if (IsBound(m) || IsBound(n))
            text += ", ";
    }
    if (bits.list) {
        unsigned short kind = 0;
        LUMCArray<void*, void*> values;
        if (having)
            item.GetDataDetailHaving(&kind, &values);
        else
            item.GetDataDetail(&kind, &values);
        text += ValueList(kind, values);
    }
    if (bits.null)
        text += "NULL";
    return text;
}

// The word of a condition true/false setting (1 all true, 2 all false), empty for any other.
std::string SettingWord(CZovEdizSession* session, int setting) {
    if (setting == 1)
        return FootingWord(session, kAllTrueWord);
    if (setting == 2)
        return FootingWord(session, kAllFalseWord);
    return {};
}

// The line of a control point's condition: its period, "..." for a time template, or the labels of
// the categories in the condition, added while the line is shorter than maxLen.
std::string ControlPointLine(CZovEdizSession* session, CQDELDisprayColObjectNew& entry, int maxLen) {
    std::string line = entry.GetHead().bytes() + ": ";
    CQDELAdminPointObjectNew* point = entry.GetAdmitOb();
    if (point == nullptr)
        return line;
    const int setting = point->GetCondTrueFalse();
    if (setting != 0)
        return line + SettingWord(session, setting);
    const unsigned short type = point->GetType();
    if (type == kTimePointType)
        return line + lum_document::PeriodWording(session, lum_document::ConditionPeriodOf(*point));
    if (type == kTimeTemplateType)
        return line + "...";
    CControlPoint::IdList ids;
    CControlPoint::WordList flags;
    LUMCString noKey;
    point->GetCondInfo(&ids, &flags, nullptr, 0, 0, noKey, 0);
    for (int k = 0; k < flags.GetSize(); ++k) {
        if (flags.GetAt(k) == 0)
            continue;
        if (line.size() >= static_cast<std::size_t>(maxLen < 0 ? 0 : maxLen))
            break;
        LUMCString label;
        entry.GetLabel(k, &label);
        line += lum_document::TrimFootingText(label.bytes()) + ", ";
    }
    TrimFootingTail(&line);
    return line;
}

// The line of a data item's condition before aggregation.
std::string DataItemLine(CZovEdizSession* session, CQDELDataDetailObjectNew& item) {
    std::string line = item.GetHead().bytes() + ": ";
    const int setting = item.GetCondTrueFalse();
    if (setting != 0)
        return line + SettingWord(session, setting);
    int fromFile = 0;
    item.GetUseReadCondFile(fromFile);
    if (fromFile == 1) {
        LUMCString path;
        item.GetImportedCondFilePath(path);
        return line + path.bytes();
    }
    int notNull = 0, range = 0, list = 0, null = 0;
    item.GetConditionType(&notNull, &range, &list, &null);
    line += DataCondition(item, {notNull != 0, range != 0, list != 0, null != 0}, false);
    TrimFootingTail(&line);
    return line;
}

void CopyLines(const StringArray& from, CStringArray* to) {
    to->RemoveAll();
    for (int i = 0; i < from.GetSize(); ++i)
        to->Add(LumcToMfc(from.GetAt(i)));
}

} // namespace

void CQDEPLayoutNew::GetFoottingString(StringArray& lines, int maxLen, int) {
    lines.RemoveAll();
    for (int i = 0; i < m_CondList.GetCount(); ++i) {
        CZovedizObject* object = nullptr;
        int kind = 0;
        m_CondList.GetObjectA(i, &object, &kind);
        std::string line;
        if (kind == static_cast<int>(CQDEPCondListNew::kKindDisplay))
            line = ControlPointLine(m_pSession, *static_cast<CQDELDisprayColObjectNew*>(object), maxLen);
        else
            line = DataItemLine(m_pSession, *static_cast<CQDELDataDetailObjectNew*>(object));
        lines.Add(LUMCString(lum_document::CutFootingLine(line, maxLen)));
    }
}

void CQDEPLayoutNew::GetFoottingString(CStringArray& lines, int maxLen, int unused) {
    StringArray native;
    GetFoottingString(native, maxLen, unused);
    CopyLines(native, &lines);
}

void CQDEPLayoutNew::GetFoottingStringEx(StringArray& lines, int maxLen) {
    lines.RemoveAll();
    const bool timeSpanCounts = m_TimeSpanList.GetCount() > 0 && m_TimeSpanList.GetTimeSpanKind() != 0;
    const bool conditions = m_CondList.GetCount() > 0 || timeSpanCounts;
    if (conditions) {
        lines.Add(LUMCString(FootingWord(m_pSession, kConditionsWord)));
        std::string expression = m_CondList.GetConditionString().bytes();
        if (timeSpanCounts) {
            if (m_CondList.GetCount() > 0)
                expression = "(" + expression + ")" + " AND ";
            expression += m_TimeSpanList.GetConditionString().bytes();
        }
        lines.Add(LUMCString(expression));
    }
    m_CondList.GetConditionDetail(lines, maxLen);
    if (timeSpanCounts)
        m_TimeSpanList.GetConditionDetail(lines, maxLen);

    bool having = false;
    for (int i = 0; i < m_DataList.GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        m_DataList.GetObjectA(i, &item);
        int notNull = 0, range = 0, list = 0, null = 0, none = 0;
        item->GetConditionTypeHaving(&notNull, &range, &list, &null, &none);
        if (none != 0)
            continue;
        if (!having) {
            if (conditions)
                lines.Add(LUMCString());
            lines.Add(LUMCString(FootingWord(m_pSession, kHavingWord)));
            having = true;
        }
        std::string line = item->GetHead().bytes() + ": ";
        line += DataCondition(*item, {notNull != 0, range != 0, list != 0, null != 0}, true);
        TrimFootingTail(&line);
        lines.Add(LUMCString(lum_document::CutFootingLine(line, maxLen)));
    }

    if (m_OrCondList.GetCount() > 0 && m_OrCondList.IsUse() != 0) {
        if (conditions || having)
            lines.Add(LUMCString());
        lines.Add(LUMCString(FootingWord(m_pSession, kOrConditionsWord)));
        StringArray orLines;
        m_OrCondList.GetDispString(&orLines);
        lines.Append(orLines);
    }
}

void CQDEPLayoutNew::GetFoottingStringEx(CStringArray& lines, int maxLen) {
    StringArray native;
    GetFoottingStringEx(native, maxLen);
    CopyLines(native, &lines);
}

// Heading; the headings of the data items, of the row entries and of the column entries, one line
// each, as many as fit in maxLen; then the footing and the time-span details.
void CQDEPLayoutNew::GetAutoCreateCommentString(StringArray* lines, int maxLen) {
    lines->RemoveAll();
    lines->Add(m_HeadingString);
    const auto headingLine = [maxLen](const std::vector<std::string>& headings) {
        std::string line;
        for (const std::string& heading : headings) {
            const std::string text = lum_document::TrimFootingText(heading);
            if (static_cast<long long>(line.size() + text.size()) > maxLen)
                break;
            line += text + ", ";
        }
        if (!line.empty())
            TrimFootingTail(&line);
        return LUMCString(line);
    };
    std::vector<std::string> headings;
    for (int i = 0; i < m_DataList.GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        m_DataList.GetObjectA(i, &item);
        headings.push_back(item->GetHead().bytes());
    }
    lines->Add(headingLine(headings));
    for (LUMCArray<void*, void*>* entries : {m_RowList.GetDisplayPointArray(), m_ColumnList.GetDisplayPointArray()}) {
        headings.clear();
        for (void* entry : *entries)
            headings.push_back(static_cast<CQDELDisprayColObjectNew*>(entry)->GetHead().bytes());
        lines->Add(headingLine(headings));
    }
    StringArray footing;
    GetFoottingString(footing, maxLen, 0);
    lines->Append(footing);
    m_TimeSpanList.GetConditionDetail(*lines, maxLen);
}

void CQDEPLayoutNew::GetAutoCreateCommentString(CStringArray* lines, int maxLen) {
    StringArray native;
    GetAutoCreateCommentString(&native, maxLen);
    CopyLines(native, lines);
}
