/*
 * Turns a retrieval request into the settings and the query expression of a search. querycfg reads
 * the dates and the folder, lets SetCondition fill a ConditionArray, checks the item names against
 * the item definitions and has BuildExpression split the conditions: host and log type values
 * become filters in g_search, while text, date and time conditions become bracketed parts joined
 * by AND. The folder is opened and the query file written after that, so a refused condition
 * touches neither.
 */
#include "ezrsv_query.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "al_apkind.h"
#include "ar_fmt.h"
#include "ezrsv_handlers.h"
#include "ezrsv_record.h"
#include "ezrsv_server.h"
#include "qevasrc/qevaCharLength.h"

namespace qv::ezrsv {
namespace {

constexpr std::string_view kMetaCharacters = "\"$&'()*+,-.?[\\]^{|}~";
// The ends at which a range that runs past the end of a month, year or day is cut in two. 31
// serves for each month, since no day text sorts above it.
constexpr const char* kLastDay = "31";
constexpr const char* kFirstDay = "01";
constexpr const char* kLastDate = "12/31";
constexpr const char* kFirstDate = "01/01";
constexpr const char* kLastTime = "23:59:59";
constexpr const char* kFirstTime = "00:00:00";
constexpr int kMonths = 12;
constexpr size_t kMonthDayMin = 3; // "MM/DD"; shorter is a day of the month

// `$<item> >= "<from>" AND $<item> <= "<to>"`
void AppendRange(std::string* out, const std::string& item, std::string_view from, std::string_view to) {
    out->append("$").append(item).append(" >= \"").append(from).append("\" AND $").append(item);
    out->append(" <= \"").append(to).append("\"");
}

std::string Month(int month) {
    char text[3] = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '\0'};
    return text;
}

// One alternative of a date condition, without its opening "(" and with its closing ")".
void AppendDateAlternative(std::string* out, const std::string& item, const CondValue& v) {
    const std::string& f = v.from;
    const std::string& t = v.to;
    // Compared as text, which needs both ends in the same zero-padded form. From "11/15" to
    // "02/10" wraps and becomes "11/15" to "12/31" OR "01/01" to "02/10".
    bool wraps = f.compare(t) > 0;
    if (f.size() >= kMonthDayMin) {
        if (!wraps) {
            AppendRange(out, item, f, t);
        } else {
            AppendRange(out, item, f, kLastDate);
            out->append(") OR (");
            AppendRange(out, item, kFirstDate, t);
        }
        out->append(")");
        return;
    }
    // A bare day is spelled out for each month: "25" to "05" wraps and gives "01/25" to "01/31" OR
    // "01/01" to "01/05" for January, and 24 ranges over the year.
    for (int month = 1; month <= kMonths; ++month) {
        std::string mm = Month(month);
        if (month > 1)
            out->append(") OR (");
        if (!wraps) {
            AppendRange(out, item, mm + "/" + f, mm + "/" + t);
        } else {
            AppendRange(out, item, mm + "/" + f, mm + "/" + kLastDay);
            out->append(") OR (");
            AppendRange(out, item, mm + "/" + kFirstDay, mm + "/" + t);
        }
    }
    out->append(")");
}

void AppendTimeAlternative(std::string* out, const std::string& item, const CondValue& v) {
    // A night range such as "22:00:00" to "06:00:00" becomes two, up to 23:59:59 and from
    // 00:00:00; equal ends stay a single range.
    if (v.from.compare(v.to) <= 0) {
        AppendRange(out, item, v.from, v.to);
    } else {
        AppendRange(out, item, v.from, kLastTime);
        out->append(") OR (");
        AppendRange(out, item, kFirstTime, v.to);
    }
    out->append(")");
}

int AppendTextPart(std::string* part, const Condition& c) {
    for (size_t j = 0; j < c.values.size(); ++j) {
        const char* op = nullptr;
        const char* join = nullptr;
        // join depends on logic alone, so the values of one condition share one joining word even
        // when their kinds differ.
        if (SetOperator(c.logic, c.values[j].kind, &op, &join) != 0)
            return kQueryFailed;
        std::string escaped;
        if (EscapeValue(c.values[j].text, &escaped) != 0 || escaped.size() > kEscapedValueMax)
            return kQueryFailed;
        if (j > 0)
            part->append(" ").append(join).append(" ");
        part->append("$").append(c.name).append(" ").append(op).append(" \"").append(escaped).append("\"");
    }
    part->append(")");
    return 0;
}

void AppendRangePart(std::string* part, const Condition& c) {
    for (size_t j = 0; j < c.values.size(); ++j) {
        // Opens an alternative that the helper closes itself; the bracket appended after the loop
        // closes the one BuildExpression put before the part. A wrapping range adds further
        // alternatives of its own.
        part->append(j == 0 ? "(" : " OR (");
        if (c.type == kCondDate)
            AppendDateAlternative(part, c.name, c.values[j]);
        else
            AppendTimeAlternative(part, c.name, c.values[j]);
    }
    part->append(")");
}

// Replaces the host-name filter by the condition; kQueryFailed for an over-long value.
int SetHostFilter(const Condition& c, SearchSettings* s) {
    // Collected aside and moved into s after the last value has passed, so an over-long one leaves
    // the old filter whole.
    std::vector<std::string> values;
    std::vector<int32_t> kinds;
    for (const CondValue& v : c.values) {
        if (v.text.size() > kHostValueMax)
            return kQueryFailed;
        values.push_back(v.text);
        kinds.push_back(v.kind);
    }
    s->host_values = std::move(values);
    s->host_kinds = std::move(kinds);
    s->host_count = static_cast<int32_t>(c.values.size());
    s->host_logic = c.logic;
    return 0;
}

int SetLogTypeFilter(const Condition& c, SearchSettings* s) {
    // Only the texts are taken over; kind and logic of a log type condition have no effect on the
    // filter.
    std::vector<std::string> values;
    for (const CondValue& v : c.values) {
        if (v.text.size() > kLogTypeValueMax)
            return kQueryFailed;
        values.push_back(v.text);
    }
    s->logtype_values = std::move(values);
    s->logtype_count = static_cast<int32_t>(c.values.size());
    return 0;
}

// Removes the old query file and writes the expression, no line end. 0 or -1.
int WriteQueryFile(const std::string& path, const std::string& expression) {
    unlink(path.c_str());
    return WriteTextFile(path, expression, true);
}

// A text item of the request; false when it is missing.
bool RequestText(APRLIST* request, uint16_t tag, std::string_view* text) {
    const char* p = static_cast<const char*>(ALgetextlist(request, tag));
    if (p == nullptr)
        return false;
    *text = std::string_view(p, strlen(p));
    return true;
}

// The characters a column label of the query language may hold: letters, digits, "!", "@", "_",
// "`" and every byte of a multi-byte character. None of them can end the label or open or close
// a part of the expression.
bool IsLabelText(std::string_view name) {
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        bool ok = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' ||
                  c == '@' || c == '_' || c == '`';
        if (!ok)
            return false;
    }
    return true;
}

// Must name the same types that BuildExpression writes into the expression; a type added there but
// not here would bring its name in unchecked.
bool UsesItemName(const Condition& c, const SearchSettings& s) {
    if (c.type == kCondText || c.type == kCondDate || c.type == kCondTime)
        return true;
    return c.type == kCondTextOrLogType && c.item != s.logtype_item;
}

int Internal() {
    AR_lfmt(nullptr, kMsgInternal, "querycfg", nullptr);
    return kQueryFailed;
}

} // namespace

int SetOperator(int32_t logic, int32_t kind, const char** op, const char** join) {
    if ((logic != 1 && logic != 2) || (kind != 1 && kind != 2) || op == nullptr || join == nullptr)
        return -1;
    // Logic 1 takes what fits one of the values, logic 2 what fits none of them, which is why the
    // negated operators are joined by AND: with OR, two different values would let nearly
    // everything through.
    if (logic == 1) {
        *join = "OR";
        *op = kind == 1 ? "==" : "=";
    } else {
        *join = "AND";
        *op = kind == 1 ? "!==" : "!=";
    }
    return 0;
}

// A backslash goes before each single-byte character of kMetaCharacters: a"b.c becomes a\"b\.c.
// Multi-byte characters are copied whole. Text with a byte that starts no whole character is
// refused and escaped is left empty.
int EscapeValue(std::string_view value, std::string* escaped) {
    escaped->clear();
    escaped->reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        // Stepped as the query engine reading the expression steps; a byte that begins no whole
        // character there could hide the next one from the escape.
        size_t length =
            static_cast<size_t>(ttlGetCharLengthWithin(QEVA_CODE_UTF8, value.data() + i, value.data() + value.size()));
        if (length == 0) {
            escaped->clear();
            return -1;
        }
        if (length == 1 && kMetaCharacters.find(value[i]) != std::string_view::npos)
            escaped->push_back('\\');
        escaped->append(value.substr(i, length));
        i += length;
    }
    return 0;
}

std::string FormatDateTime(std::string_view digits) {
    static constexpr struct {
        size_t before;
        char mark;
    } kMarks[] = {{4, '/'}, {6, '/'}, {8, ' '}, {10, ':'}, {12, ':'}};
    std::string text;
    size_t n = std::min(digits.size(), kDateDigitsMax);
    for (size_t i = 0; i < n; ++i) {
        // Marks go in front of a digit, not after one, so short input ends without a stray mark:
        // "20240131" gives "2024/01/31" with no trailing space.
        for (const auto& m : kMarks) {
            if (m.before == i)
                text.push_back(m.mark);
        }
        text.push_back(digits[i]);
    }
    return text;
}

int CheckItemNames(const ConditionArray& conditions, const SearchSettings& settings,
                   const std::vector<std::string>& items) {
    for (const Condition& c : conditions.conditions) {
        if (!UsesItemName(c, settings))
            continue;
        // Both tests count: the list shows that the item exists, and IsLabelText keeps out a
        // listed name whose characters could end the label.
        if (!IsLabelText(c.name) || std::find(items.begin(), items.end(), c.name) == items.end())
            return kQueryFailed;
    }
    return 0;
}

int BuildExpression(const ConditionArray& conditions, SearchSettings* settings, std::string* expression) {
    try {
        expression->clear();
        int parts = 0;
        for (const Condition& c : conditions.conditions) {
            if (c.type == kCondHost) {
                if (SetHostFilter(c, settings) != 0)
                    return kQueryFailed;
                continue;
            }
            // The same type is a filter when it names the log type item and a text condition
            // otherwise, so this test has to come before text is worked out.
            if (c.type == kCondTextOrLogType && c.item == settings->logtype_item) {
                if (SetLogTypeFilter(c, settings) != 0)
                    return kQueryFailed;
                continue;
            }
            bool text = c.type == kCondText || c.type == kCondTextOrLogType;
            if (!text && c.type != kCondDate && c.type != kCondTime)
                continue;
            // With a kind 1, logic 1 value "err" for item A and a time range for item B, the parts
            // read ($A == "err") AND (($B >= "08:00:00" AND $B <= "09:00:00")).
            std::string part = parts == 0 ? "(" : " AND (";
            if (text) {
                int rc = AppendTextPart(&part, c);
                if (rc != 0)
                    return rc;
            } else {
                AppendRangePart(&part, c);
            }
            // Written with the first part only, so a request made of filters alone leaves the
            // expression empty, on which querycfg writes no query file.
            if (++parts == 1)
                expression->append(kQueryNumber);
            expression->append(part);
            // Held against the engine's limit here, so a request it cannot take is refused
            // before any search command runs.
            if (expression->size() > kQueryNumber.size() + kExpressionMax)
                return kQueryFailed;
        }
    } catch (const std::bad_alloc&) {
        return kQueryNoMemory;
    }
    return 0;
}

int querycfg(APRLIST* request) {
    SearchSettings& s = g_search;
    std::string_view from, to, folder;
    if (!RequestText(request, AP_TAG_FROMDATETIME, &from) || !RequestText(request, AP_TAG_TODATETIME, &to) ||
        !RequestText(request, AP_TAG_SEARCHDIR, &folder)) {
        FreeFilters(&s);
        return Internal();
    }
    // A cut folder would search another folder.
    if (folder.size() > kSearchDirMax) {
        FreeFilters(&s);
        return Internal();
    }
    s.start_date = std::string(from.substr(0, kDateLength));
    s.start_bound = FormatDateTime(from);
    s.end_date = std::string(to.substr(0, kDateLength));
    s.end_bound = FormatDateTime(to);

    ConditionArray conditions;
    ConditionCursor cursor = MakeConditionCursor(request);
    int rc = SetCondition(request, &conditions, &cursor);
    // Placed after SetCondition whatever its result, and before BuildExpression, which stores this
    // request's filters in the same settings.
    FreeFilters(&s);
    if (rc == kCondNoMemory) {
        AR_lfmt(nullptr, kMsgNoMemory, nullptr);
        return kQueryNoMemory;
    }
    if (rc != 0)
        return Internal();

    // The item names go into the expression as they came: only the items of the item
    // definitions are taken, so that no name can change what the expression says.
    std::vector<std::string> items;
    bool read = false;
    try {
        read = ItemNames(&items);
    } catch (const std::bad_alloc&) {
        FreeCondArry(&conditions);
        AR_lfmt(nullptr, kMsgNoMemory, nullptr);
        return kQueryNoMemory;
    }
    if (!read) {
        FreeCondArry(&conditions);
        AR_lfmt(nullptr, kMsgReadFile, ItemFilePath().c_str(), nullptr);
        return kQueryFailed;
    }
    std::string expression;
    rc = CheckItemNames(conditions, s, items);
    if (rc == 0)
        rc = BuildExpression(conditions, &s, &expression);
    FreeCondArry(&conditions);
    if (rc == 0) {
        // Last, so that a request refused for its conditions opens nothing.
        std::string resolved;
        FolderHandle opened;
        // An empty folder text selects normalize_dir. Path and handle are stored after the open
        // has succeeded, so they stay a matching pair.
        if (OpenRequestFolder("querycfg", folder.empty() ? s.normalize_dir : std::string(folder), &resolved, &opened) !=
            kReachOpened) {
            FreeFilters(&s);
            return kQueryFailed; // traced or reported with message 1009 already
        }
        s.search_dir = std::move(resolved);
        s.search_folder = std::move(opened);
    }
    if (rc == 0 && !expression.empty()) {
        std::string path = g_server.dirs.cfg + kQueryFileName;
        if (WriteQueryFile(path, expression) != 0) {
            AR_lfmt(nullptr, kMsgWriteFile, path.c_str(), nullptr);
            rc = kQueryFailed;
        } else {
            // Set after the write has succeeded, so a failed write does not get its path recorded
            // here.
            s.query_path = path;
        }
    } else if (rc == 0) {
        // No text, date or time condition was given. The empty path records that, while a query
        // file from an earlier request may still lie on disk.
        s.query_path.clear();
    } else if (rc == kQueryNoMemory) {
        AR_lfmt(nullptr, kMsgNoMemory, nullptr);
    } else {
        AR_lfmt(nullptr, kMsgInternal, "querycfg", nullptr);
    }
    // BuildExpression may have set a filter before a later condition failed, so a failure ends
    // with FreeFilters.
    if (rc != 0)
        FreeFilters(&s);
    return rc;
}

} // namespace qv::ezrsv
