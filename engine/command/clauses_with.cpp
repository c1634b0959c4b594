// The WITH clause of the aggregation statement: its options by statement form, the catalogue labels
// of the totals and the ranks of the ABC analysis.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clauses_internal.h"
#include "command/clauses.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace {

// The first version with the newer word: 40300000 already gets it, 40299999 does not.
constexpr int32_t kVersionAbcDefine = 40300000; // " ABCZDEFINE(" instead of " ABCZ("

// A label of the totals: the catalogue text, quoted with its inner quotes doubled (a text holding a
// quote would otherwise end the literal early).
std::string Label(CZovEdizSession* session, const char* messageId) {
    // Without a session there is no language to look the label up in, so an empty text is quoted
    // and the option still gets its argument.
    if (session == nullptr)
        return lumz::clauses::Quoted({});
    const LUMCString text = CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), messageId, "", "");
    return lumz::clauses::Quoted(text.bytes());
}

// The word of value kind out of a table of words; "" for a value outside the table.
template <size_t N> std::string_view Option(int kind, const char* const (&words)[N]) {
    // The position in the table is the enumeration value, so the words must stay in the order of
    // the enumeration. They bring their own leading space, which is why "" adds nothing to the
    // clause. The view points into a string literal and so outlives the braced table of the call.
    return kind >= 0 && static_cast<size_t>(kind) < N ? words[kind] : "";
}

// Takes any value and reports success. A kind outside its enumeration is not refused here; it
// simply matches no word when the clause is made.
template <class Kind> int Store(Kind& field, Kind kind) {
    field = kind;
    return 1;
}

// A position outside the table gives "", which leaves the option without parentheses, as in "
// CTOTAL".
std::string Position(KINDCPOS position) {
    return std::string(Option(position, {"(HEAD)", "(TAIL)"}));
}

} // namespace

// The two flags choose the statement form in MakeCommand. The list with bottom totals is tested
// first, so it wins when both are set.
CQDESWith::CQDESWith(int crossTable, int listBottom) : m_crossTable(crossTable), m_listBottom(listBottom) {}

int CQDESWith::SetKindTotal(KINDTOTAL kind) {
    return Store(m_total, kind);
}
int CQDESWith::SetKindSub(KINDSUB kind) {
    return Store(m_sub, kind);
}
int CQDESWith::SetKindBot(KINDBOT kind) {
    return Store(m_bot, kind);
}
int CQDESWith::SetKindCdata(KINDCDATA kind) {
    return Store(m_cdata, kind);
}
int CQDESWith::SetKindFdata(KINDFDATA kind) {
    return Store(m_fdata, kind);
}
int CQDESWith::SetKindUnmatch(KINDUNMATCH kind) {
    return Store(m_unmatch, kind);
}
int CQDESWith::SetKindDcount(KINDDCOUNT kind) {
    return Store(m_dcount, kind);
}
int CQDESWith::SetSort(KINDSORT kind) {
    return Store(m_sort, kind);
}
int CQDESWith::ABCSetNull(KINDNULL kind) {
    return Store(m_null, kind);
}

// The position is kept for every kind but written only with KINDCTOTAL_POSITION.
int CQDESWith::SetKindCTotal(KINDCTOTAL kind, KINDCPOS position) {
    m_ctotal = kind;
    m_ctotalPosition = position;
    return 1;
}

int CQDESWith::SetKindCSub(KINDCSUB kind, KINDCPOS position) {
    m_csub = kind;
    m_csubPosition = position;
    return 1;
}

// A second number of 0 means that there is none: 5 and 0 give FIXEDFNUMBER(5), 5 and 3 give
// FIXEDFNUMBER(5 3).
int CQDESWith::SetFixedNumber(KINDFIXED kind, int first, int second) {
    m_fixed = kind;
    m_fixedFirst = first;
    m_fixedSecond = second;
    return 1;
}

int CQDESWith::SetHead(KINDHEAD kind, int count) {
    m_head = kind;
    m_headCount = count;
    return 1;
}

int CQDESWith::SetTail(KINDTAIL kind, int count) {
    m_tail = kind;
    m_tailCount = count;
    return 1;
}

// All values are checked before anything is stored, so a refused call keeps the ranks of an
// earlier one. A value without a name gets an empty name, and surplus names are ignored.
int CQDESWith::ABCSetRank(const TextList& names, const TextList& values) {
    for (const LUMCString& value : values)
        if (!lumz::clauses::IsDecimal(value.bytes()))
            return 0;
    // Each pair goes before the first placed pair of a greater value: ascending, equal values in
    // their input order.
    std::vector<std::pair<std::string_view, std::string_view>> pairs; // value, name
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string_view value = values[i].bytes();
        const std::string_view name = i < names.size() ? names[i].bytes() : std::string_view();
        auto at = pairs.begin();
        // Stepping over equal values keeps their input order. With 90 A, 70 B and 90 C, B goes in
        // front of A, and C passes both to give 70, 90 A, 90 C.
        while (at != pairs.end() && lumz::clauses::CompareDecimal(at->first, value) <= 0)
            ++at;
        pairs.insert(at, {value, name});
    }
    std::string text = "RANK(";
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i != 0)
            text += ',';
        // The value goes in unquoted and as it was typed, so 070.00 keeps its zeros. The decimal
        // check above is what keeps other text out of the statement.
        text.append(pairs[i].first).append(lumz::clauses::Quoted(pairs[i].second));
    }
    m_rank = LUMCString(text + ")");
    return 1;
}

// This text is written only together with ranks; alone it does not bring in the ABC option. A
// refused value keeps the previous text.
int CQDESWith::ABCSetZRank(const LUMCString& value, const LUMCString& name) {
    if (!lumz::clauses::IsDecimal(value.bytes()))
        return 0;
    m_zrank = LUMCString("ZRANK(" + value.bytes() + lumz::clauses::Quoted(name.bytes()) + ")");
    return 1;
}

// The clause is built in a local text and replaces the caller's text at the end. The helpers below
// append to it, so the order of their calls is the order of the options.
int CQDESWith::MakeCommand(LUMCString& out, CZovEdizSession* session) const {
    std::string text = "WITH";
    const auto dtotal = [&] { text += Option(m_dcount, {"", " DTOTAL(NULL)", " DTOTAL(SUMMARY)"}); };
    // Kind 0 writes the word with its label, kind 1 the negative word, and another value nothing.
    // The label is looked up only for kind 0.
    const auto total = [&](int kind, const char* word, const char* none, const char* messageId) {
        if (kind == 0)
            text.append(" ").append(word).append("(").append(Label(session, messageId)).append(")");
        else if (kind == 1)
            text += none;
    };
    const auto sub = [&] { total(m_sub, "SUBTOTAL", " NOSUBTOTAL", "LUM45003I"); };
    const auto grand = [&] { total(m_total, "TOTAL", " NOTOTAL", "LUM45002I"); };
    // Fixed numbers, sort, and unless the sort kind suppresses them the HEAD and TAIL limits.
    const auto ordering = [&] {
        if (m_fixed == KINDFIXED_NUMBER) {
            text += " FIXEDFNUMBER(" + std::to_string(m_fixedFirst);
            if (m_fixedSecond != 0)
                text += " " + std::to_string(m_fixedSecond);
            text += ")";
        }
        // A sort kind outside the table writes no SORT but still lets HEAD and TAIL follow; only
        // KINDSORT_NONE stops them.
        text += Option(m_sort, {" SORT(ASCENDING)", " SORT(DESCENDING)"});
        if (m_sort == KINDSORT_NONE)
            return;
        if (m_head == KINDHEAD_COUNT && m_headCount != 0)
            text += " HEAD(" + std::to_string(m_headCount) + ")";
        if (m_tail == KINDTAIL_COUNT && m_tailCount != 0)
            text += " TAIL(" + std::to_string(m_tailCount) + ")";
    };

    if (m_listBottom != 0) {
        dtotal();
        total(m_bot, "BOTTOTAL", " NOBOTTOTAL", "LUM45004I");
        sub();
        grand();
        ordering();
        text += " QDCALL";
    } else if (m_crossTable != 0) {
        dtotal();
        text += Option(m_fdata, {" FDATA(SUPPLEMENT)", " FDATA(NOSUPPLEMENT)", " FDATA(ONLY)"});
        sub();
        grand();
        text += Option(m_cdata, {" CDATA(SUPPLEMENT)", " CDATA(NOSUPPLEMENT)", " CDATA(NOCREATE)", " CDATA(ONLY)",
                                 " CDATA(ONLYCREATE)"});
        if (m_csub == KINDCSUB_POSITION)
            text += " CSUBTOTAL" + Position(m_csubPosition);
        else if (m_csub == KINDCSUB_NONE)
            text += " NOCSUBTOTAL";
        if (m_ctotal == KINDCTOTAL_POSITION)
            text += " CTOTAL" + Position(m_ctotalPosition);
        else if (m_ctotal == KINDCTOTAL_NONE)
            text += " NOCTOTAL";
        ordering();
        if (!m_rank.IsEmpty()) {
            // Without a session the version counts as 0, which selects the older word.
            const int32_t version = session != nullptr ? session->GetServerVersion() : 0;
            text += version >= kVersionAbcDefine ? " ABCZDEFINE(" : " ABCZ(";
            // The space is written even when the second text is empty, giving "RANK(1'A') )".
            text += m_rank.bytes() + " " + m_zrank.bytes();
            if (m_null == KINDNULL_WITH)
                text += " NULL";
            text += ")";
        }
        text += " QDCALL";
    } else {
        if (m_unmatch == KINDUNMATCH_EXCLUDE || m_unmatch == KINDUNMATCH_EXCLUDE_TOO)
            text += " UNMATCH(EXCLUDE)";
        ordering();
    }
    out = LUMCString(text);
    return 1;
}
