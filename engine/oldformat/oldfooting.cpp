// CQDEPLayout: the footing lines and the automatic comment of an old layout, which tell its
// conditions in words. Nothing is kept between calls: the catalogue words are read anew for every
// entry that needs them, with the layout's session.
#include <string>

#include "footing.h"
#include "mfc_array.h"
#include "objects/period_wording.h"
#include "oldlayout.h"

namespace {

using lum_oldformat::Strings;

// Turns the conditions of a layout into lines of text. GetFoottingString walks the condition
// entries and picks DataItemLine or ControlPointLine by the type of the entry, then cuts the
// result to the length allowed. GetAutoCreateCommentString puts the layout heading and three lines
// of joined headings before those same footing lines. The helpers append a separator after every
// part and leave it to Close to tidy the end, so a new part should end in ", " as well.
constexpr std::uint16_t kTimePointType = 6;
constexpr std::uint16_t kTimeTemplateType = 11;
constexpr char kIdeographicSpace[] = "\x81\x40";

// Trailing white space, then trailing ideographic spaces (compared as bytes, as the old layout did).
std::string TrimmedHeading(std::string text) {
    const std::size_t last = text.find_last_not_of(" \t\n\r\f\v");
    // Text of nothing but white space has no last character to keep and becomes empty.
    text.erase(last == std::string::npos ? 0 : last + 1);
    // One two-byte space goes per pass. Since white space was handled first, a plain space
    // standing before an ideographic one remains.
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, kIdeographicSpace) == 0)
        text.erase(text.size() - 2);
    return text;
}

void Close(std::string* line) {
    lum_document::TrimFootingTail(line);
}

// Codes 1 and 2 form one group, 3 and 4 the other; any other code, 0 included, means no bound. The
// group reads differently by position: in the first operator this one puts the value before an
// arrow, in the second after a back arrow.
bool IsLower(std::uint16_t code) {
    return code == 1 || code == 2;
}
bool IsUpper(std::uint16_t code) {
    return code == 3 || code == 4;
}

// The range by its two operators: the lower bound before an arrow, the upper after a back arrow.
std::string Range(const std::string& value1, std::uint16_t operator1, const std::string& value2,
                  std::uint16_t operator2) {
    // With operators 1 and 1 and the values 10 and 20 the text is "10 -->  <-- 20, ".
    if (IsLower(operator1)) {
        if (IsLower(operator2))
            return value1 + " --> " + " <-- " + value2 + ", ";
        return value1 + " --> " + ", ";
    }
    if (IsUpper(operator1)) {
        if (IsUpper(operator2))
            return " <-- " + value1 + ", " + value2 + " --> " + ", ";
        return " <-- " + value1 + ", ";
    }
    if (IsLower(operator2))
        return " <-- " + value2 + ", ";
    if (IsUpper(operator2))
        return value2 + " --> " + ", ";
    // Neither operator names a bound, so the range adds nothing to the line.
    return {};
}

struct ListMarks {
    const char* opening;
    const char* closing;
};

ListMarks MarksOf(std::uint16_t kind) {
    // The position in the table is the kind, 0 to 8, so the order of the entries must not change.
    // Kind 5 with A and B gives "NOT *( A, B ), " before the line is closed.
    static constexpr ListMarks kMarks[] = {
        {"", ""},          {"*( ", " ), "},     {"*( ", " )*, "},     {"( ", " )*, "},
        {"", ", "},        {"NOT *( ", " ), "}, {"NOT *( ", " )*, "}, {"NOT ( ", " )*, "},
        {"NOT ( ", " ), "}};
    // A kind beyond the table gets the empty marks of kind 0 instead of reading past the end.
    return kind < std::size(kMarks) ? kMarks[kind] : kMarks[0];
}

std::string DataItemLine(CQDELDataDetailObject& item) {
    std::string line = item.GetHead() + ": ";
    int notNull = 0, range = 0, list = 0, null = 0;
    item.GetConditionType(&notNull, &range, &list, &null);
    // NOT NULL stands alone. Otherwise range, list and NULL may all apply, and they are joined in
    // that order.
    if (notNull != 0) {
        line += "NOT NULL";
    } else {
        if (range != 0) {
            std::uint16_t form = 0, operator1 = 0, operator2 = 0;
            std::string value1, value2;
            item.GetDataDetail(form, value1, operator1, value2, operator2);
            line += Range(value1, operator1, value2, operator2);
        }
        if (list != 0) {
            std::uint16_t kind = 0;
            CPtrArray strings;
            item.GetDataDetail(&kind, &strings);
            const ListMarks marks = MarksOf(kind);
            line += marks.opening;
            for (int i = 0; i < strings.GetSize(); ++i)
                line += *static_cast<const std::string*>(strings.GetAt(i)) + ", ";
            // Takes off the separator after the last string, so that the closing mark follows the
            // value directly.
            Close(&line);
            line += marks.closing;
        }
        if (null != 0)
            line += "NULL";
    }
    Close(&line);
    return line;
}

std::string PeriodText(CZovEdizSession* session, const CQDELTimePointObject& point) {
    DICDateInfo from{}, to{}, relativeFrom{}, relativeTo{};
    // If the call leaves this at -1, no case matches and the period text is empty.
    int all = -1;
    point.GetDateCond(&from, &to, &relativeFrom, &relativeTo, &all, 0);
    switch (all) {
    case 0:
        return "ALL";
    case 1: {
        // The unit of the start date decides the form of both dates.
        const bool daily = from.unit == lumo::kDailyDateUnit;
        return lumo::PeriodDateText(from, daily) + " - " + lumo::PeriodDateText(to, daily);
    }
    case 2: {
        const auto word = [session](const char* id) { return lum_document::FootingWord(session, id); };
        return lumo::RelativeOffsetText(relativeFrom, word) + "-" + lumo::RelativeOffsetText(relativeTo, word);
    }
    default:
        return {};
    }
}

// The categories in the condition: positions a point has none of are filled in first, none chosen.
const lum_oldformat::Words& ConditionPositions(CQDELAdminPointObject& point) {
    // This changes the point even though the caller only wants text. Only an empty list is filled;
    // one that is merely shorter than the categories stays so, which is why the loop in
    // ControlPointLine checks the index.
    if (point.m_condPositions.empty())
        point.m_condPositions.assign(point.m_categoryIds.size(), 0);
    return point.m_condPositions;
}

std::string ControlPointLine(CZovEdizSession* session, const CQDELDisprayColObject& column, int maxLen) {
    std::string line = column.GetHead() + ": ";
    CQDELAdminPointObject* point = column.m_owner;
    // A column without a point still gives its heading and colon.
    if (point == nullptr)
        return line;
    const std::uint16_t type = point->GetType();
    if (type == kTimePointType) {
        // The type code alone is not relied on: if the object is of another class, the line ends
        // after the heading.
        if (const auto* time = dynamic_cast<const CQDELTimePointObject*>(point))
            line += PeriodText(session, *time);
        return line;
    }
    if (type == kTimeTemplateType)
        return line + "...";
    const lum_oldformat::Words& positions = ConditionPositions(*point);
    for (std::size_t k = 0; k < point->m_categoryIds.size(); ++k) {
        if (k >= positions.size() || positions[k] == 0)
            continue;
        // The length is tested before a label is added, so the line can pass maxLen by one label:
        // with a limit of 20, a line of 19 bytes still takes the next one. GetFoottingString cuts
        // the excess.
        if (static_cast<long long>(line.size()) >= maxLen)
            continue;
        // Labels are matched to categories by position; a category without a label adds only the
        // separator.
        const std::string label = k < column.m_labels.size() ? column.m_labels[k] : std::string();
        line += TrimmedHeading(label) + ", ";
    }
    Close(&line);
    return line;
}

// The headings joined by ", " while they fit in maxLen, closed.
std::string HeadingLine(const Strings& headings, int maxLen) {
    std::string line;
    for (const std::string& heading : headings) {
        const std::string text = TrimmedHeading(heading);
        // The separator to be added is not counted. With a limit of 10, "Code, " has 6 bytes and
        // "Name" brings it to exactly 10, so both fit. The first heading that does not fit ends
        // the line, even if a shorter one follows. The cast keeps the comparison signed, so a
        // negative limit admits nothing.
        if (static_cast<long long>(line.size() + text.size()) > maxLen)
            break;
        line += text + ", ";
    }
    Close(&line);
    return line;
}

Strings ColumnHeadings(const std::vector<CQDELDisprayColObject*>& columns) {
    Strings headings;
    for (const CQDELDisprayColObject* column : columns) {
        // Empty slots are passed over and leave no gap between the headings.
        if (column != nullptr)
            headings.push_back(column->GetHead());
    }
    return headings;
}

} // namespace

void CQDEPLayout::GetFoottingString(Strings& lines, int maxLen, int) {
    lines.clear();
    for (CObject* entry : m_condList.m_entries) {
        std::string line;
        if (auto* item = dynamic_cast<CQDELDataDetailObject*>(entry))
            line = DataItemLine(*item);
        else if (const auto* column = dynamic_cast<const CQDELDisprayColObject*>(entry))
            line = ControlPointLine(m_session, *column, maxLen);
        else
            continue; // an empty slot
        // The final limit on every line, needed because the builders above may return more than
        // maxLen.
        lines.push_back(lum_document::CutFootingLine(line, maxLen));
    }
}

void CQDEPLayout::GetAutoCreateCommentString(Strings* lines, int maxLen) {
    lines->clear();
    // The layout heading goes in uncut. This line and the three after it are added even when their
    // lists are empty, so the footing starts at the fifth line.
    lines->push_back(m_heading);
    Strings items;
    for (const CQDELDataDetailObject* item : m_dataList.m_items) {
        if (item != nullptr)
            items.push_back(item->GetHead());
    }
    lines->push_back(HeadingLine(items, maxLen));
    lines->push_back(HeadingLine(ColumnHeadings(m_rowList.m_columns), maxLen));
    lines->push_back(HeadingLine(ColumnHeadings(m_columnList.m_columns), maxLen));
    // A separate list is needed because GetFoottingString empties its target and would wipe the
    // four lines already there.
    Strings footing;
    GetFoottingString(footing, maxLen, 1);
    lines->insert(lines->end(), footing.begin(), footing.end());
}
