// The page's report options: totals, subtotals, category labels and positions per axis, unclassified
// values, date format and template, break split, performance, the drill-detail switch, the current
// month and day, the ABC analysis, and the small accessors of titles, tables, catalog saving and
// output limits.
//
// The options live in the layout; these operations translate between the interface's small values
// and the layout's bits and fields. Every setter checks all of its values before it changes anything,
// so a refused call (code 38, or 39 to 42 for the ABC analysis) leaves the options as they were.
#include <cstdlib>
#include <iterator>

#include "callframe.h"
#include "document/layout.h"
#include "document/orcondlist.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

constexpr int kCodeNoSession = 1;
constexpr int kCodeParam = 38;       // KEST_ERROR_PARAM
constexpr int kCodeAbcLabel = 39;    // KEST_ERROR_ABC_LABEL
constexpr int kCodeAbcBorder = 40;   // KEST_ERROR_ABC_BORDER
constexpr int kCodeAbcVarBorder = 41; // KEST_ERROR_ABC_VARBORDER
constexpr int kCodeAbcVarLabel = 42; // KEST_ERROR_ABC_VARLABEL
constexpr int kCodeMonth = 50;       // KEST_ERROR_MONTH
constexpr int kCodeSystemDate = 96;

constexpr int kOn = 1;
constexpr int kOff = 2;

// The bits of one axis's options: the first word is the layout's m_OptionInf, the second m_OptionInf2.
struct AxisBits {
    std::uint32_t noTransactionFirst;   // nShowNoTransactionData 0
    std::uint16_t noTransactionSecond;  // nShowNoTransactionData 2
    std::uint32_t categoryAll;          // set for nDisplayCategoryAll 0
    std::uint32_t subTotal;             // set for nSubTotal 0
    std::uint32_t total;                // set for nTotal 0
    std::uint32_t pos;                  // set for nPos 1
    std::uint16_t each;                 // set for nEach 0
};
// Filled by position, so the order must follow the fields of AxisBits. The bits of both axes, of
// the unclassified values and of the break split share the layout's two words without overlapping:
// kUnclassifiedBits lies in the first word, kBreakSplitBit in the second. A new bit must stay
// clear of all of these.
constexpr AxisBits kRowBits{0x0002, 0x0080, 0x4000, 0x0004, 0x0008, 0x0010, 0x0020};
constexpr AxisBits kColumnBits{0x0100, 0x0002, 0x8000, 0x0200, 0x0400, 0x0800, 0x0001};

// The unclassified-value option's bit of each value 0..6.
constexpr std::uint32_t kUnclassifiedBits[] = {0x00040, 0x01000, 0x00020, 0x02000, 0x00080, 0x10000, 0x20000};

// The date format's bits of each value of its three parts.
constexpr std::uint16_t kDateFirstBits[] = {0x01, 0x02, 0x04};
// Value 2 sets 0x08 as well as 0x20, so a reader must test 0x20 first to tell it from value 1.
constexpr std::uint16_t kDateSecondBits[] = {0x00, 0x08, 0x28};
constexpr std::uint16_t kDateThirdBits[] = {0x00, 0x10};

constexpr std::uint16_t kBreakSplitBit = 0x0040;

// Compared as a plain integer: 40199999 is too old, 40200000 is enough.
constexpr int kFirstBreakSplitServer = 40200000;
constexpr int kDrillDetailUsable = 100;
constexpr int kDrillDetailUnusable = 101;

constexpr int kYearLowest = 1800;
constexpr int kYearHighest = 2100;
constexpr int kMonthsOfYear = 12;

constexpr int kAbcTextLimit = 80;
// The limits apply to the numbers as read, not to their two-decimal texts: 0.009 is refused
// although it would be written as 0.01.
constexpr double kAbcBorderLowest = 0.01;
constexpr double kAbcBorderHighest = 100.0;
constexpr double kAbcVarBorderHighest = 99.99;

// A range test with both ends included: IsOneOf(12, 1, 12) holds, IsOneOf(13, 1, 12) does not.
bool IsOneOf(int value, int low, int high) {
    return value >= low && value <= high;
}

// A switch value of the interface, 0 or 1.
bool IsBinary(int value) {
    return value == 0 || value == 1;
}

template <std::size_t N> bool IsIndex(int value, const std::uint16_t (&)[N]) {
    return value >= 0 && static_cast<std::size_t>(value) < N;
}

void RequireParam(bool valid) {
    if (!valid)
        throw lumo::Refusal(kCodeParam);
}

// The pages's operations that clear the server message need a bound session.
CZovEdizSession* BoundSession(CZovEdizSession* session) {
    if (session == nullptr)
        throw lumo::Refusal(kCodeNoSession);
    return session;
}

// Also serves as the session check: with no session it throws code 1, so an operation that calls
// it first may use m_pSession afterwards without a test of its own.
void ClearMessage(CZovEdizSession* session) {
    BoundSession(session)->ClearServerMessage();
}

// One overload per word width: the reference binds just to a variable of the exact type, so the
// first option word must be held as 32 bits and the second as 16.
void SetBit(std::uint32_t& word, std::uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

void SetBit(std::uint16_t& word, std::uint16_t bit, bool on) {
    word = static_cast<std::uint16_t>(on ? (word | bit) : (word & ~bit));
}

// Takes each last, while GetAxisOptions takes it third. All six values are int, so a mixed-up
// order compiles without complaint.
void SetAxisOptions(CQDEPLayoutNew& layout, const AxisBits& bits, int showNoTransactionData, int displayCategoryAll,
                    int subTotal, int total, int pos, int each) {
    RequireParam(IsOneOf(showNoTransactionData, 0, 2) && IsBinary(displayCategoryAll) && IsBinary(subTotal) &&
                 IsBinary(total) && IsBinary(pos) && IsBinary(each));
    // Both words are changed as copies and written back whole, so the bits of the other axis and
    // of the other options survive.
    auto first = static_cast<std::uint32_t>(layout.GetOptionInf());
    std::uint16_t second = layout.GetOptionInf2();
    // Three values share two bits in two words: 0 sets the first, 2 sets the second, 1 leaves both
    // clear. Both are written each time, so a former value cannot linger.
    SetBit(first, bits.noTransactionFirst, showNoTransactionData == 0);
    SetBit(second, bits.noTransactionSecond, showNoTransactionData == 2);
    SetBit(first, bits.categoryAll, displayCategoryAll == 0);
    SetBit(first, bits.subTotal, subTotal == 0);
    SetBit(first, bits.total, total == 0);
    SetBit(first, bits.pos, pos == 1);
    SetBit(second, bits.each, each == 0);
    // This call stores the option word and the time display type together, so the present type is
    // handed back to keep the date format.
    layout.SetOptionInf(first, layout.GetTimeDisplayType());
    layout.SetOptionInf2(second);
}

// Reverses SetAxisOptions. Apart from pos, a set bit stands for a value other than 1, so two empty
// words read as 1 everywhere and as 0 for pos. If both no-transaction bits are set, the one in the
// first word wins and the value is 0.
void GetAxisOptions(CQDEPLayoutNew& layout, const AxisBits& bits, int* showNoTransactionData,
                    int* displayCategoryAll, int* each, int* subTotal, int* total, int* pos) {
    const auto first = static_cast<std::uint32_t>(layout.GetOptionInf());
    const std::uint16_t second = layout.GetOptionInf2();
    *showNoTransactionData = (first & bits.noTransactionFirst) != 0 ? 0 : (second & bits.noTransactionSecond) != 0 ? 2 : 1;
    *displayCategoryAll = (first & bits.categoryAll) != 0 ? 0 : 1;
    *each = (second & bits.each) != 0 ? 0 : 1;
    *subTotal = (first & bits.subTotal) != 0 ? 0 : 1;
    *total = (first & bits.total) != 0 ? 0 : 1;
    *pos = (first & bits.pos) != 0 ? 1 : 0;
}

// The month must be 1 to 12, as it indexes the table; the caller checks it beforehand.
int DaysOfMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2024 are leap years, 1900 and 2100 are not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The ABC analysis stores its kind and flag inverted: interface 0 is stored as 1 and 1 as 0.
int InvertedAbc(int value) {
    // For 0 and 1 this is its own inverse, so the getter and the setter share it. Any other value
    // becomes 1.
    return value == 1 ? 0 : 1;
}

// Reads the leading number and ignores what follows it; text with no number, the empty one
// included, gives 0.
double Number(const LUMCString& text) {
    return std::strtod(text, nullptr);
}

// The checks of the labels, borders and variable texts, in the order the codes rank (39 .. 42).
void CheckAbcOption(CZovEdizDocPageNew::StringArray& labels, CZovEdizDocPageNew::StringArray& borders,
                    const LUMCString& varBorder, const LUMCString& varLabel) {
    // A length of exactly 80 passes. Each label is compared with the earlier ones, so two equal
    // labels are found at the second.
    for (int i = 0; i < labels.GetSize(); ++i) {
        if (labels.GetAt(i).GetLength() > kAbcTextLimit)
            throw lumo::Refusal(kCodeAbcLabel);
        for (int j = 0; j < i; ++j)
            if (labels.GetAt(j) == labels.GetAt(i))
                throw lumo::Refusal(kCodeAbcLabel);
    }
    // Equality is judged on the two-decimal text, the form in which SortBorder gives the borders:
    // 10 and 10.001 are both 10.00 and refused.
    for (int i = 0; i < borders.GetSize(); ++i) {
        LUMCString text;
        text.Format("%.2f", Number(borders.GetAt(i)));
        for (int j = 0; j < i; ++j) {
            LUMCString earlier;
            earlier.Format("%.2f", Number(borders.GetAt(j)));
            if (earlier == text)
                throw lumo::Refusal(kCodeAbcBorder);
        }
    }
    // One border must be 100 itself. The unrounded number is compared, so 99.999 does not do,
    // although its text would be 100.00. An empty border list fails here too, with code 40.
    bool hundred = false;
    for (int i = 0; i < borders.GetSize(); ++i) {
        const double value = Number(borders.GetAt(i));
        if (value < kAbcBorderLowest || value > kAbcBorderHighest)
            throw lumo::Refusal(kCodeAbcBorder);
        hundred = hundred || value == kAbcBorderHighest;
    }
    if (!hundred)
        throw lumo::Refusal(kCodeAbcBorder);
    // An empty variable border reads as 0 and passes; 0 and 99.99 are both allowed.
    const double variable = Number(varBorder);
    if (variable < 0 || variable > kAbcVarBorderHighest)
        throw lumo::Refusal(kCodeAbcVarBorder);
    if (varLabel.GetLength() > kAbcTextLimit)
        throw lumo::Refusal(kCodeAbcVarLabel);
    for (int i = 0; i < labels.GetSize(); ++i)
        if (labels.GetAt(i) == varLabel)
            throw lumo::Refusal(kCodeAbcVarLabel);
}

} // namespace

// ---- Rows and columns ---------------------------------------------------------------------------

void CZovEdizDocPageNew::GetReportOptionRow(int* showNoTransactionData, int* displayCategoryAll, int* each,
                                            int* subTotal, int* total, int* pos) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReportOptionRow");
    GetAxisOptions(m_Layout, kRowBits, showNoTransactionData, displayCategoryAll, each, subTotal, total, pos);
}

void CZovEdizDocPageNew::SetReportOptionRow(int showNoTransactionData, int displayCategoryAll, int subTotal, int total,
                                            int pos, int each) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetReportOptionRow");
    SetAxisOptions(m_Layout, kRowBits, showNoTransactionData, displayCategoryAll, subTotal, total, pos, each);
}

void CZovEdizDocPageNew::GetReportOptionColumn(int* showNoTransactionData, int* displayCategoryAll, int* each,
                                               int* subTotal, int* total, int* pos) {
    GetAxisOptions(m_Layout, kColumnBits, showNoTransactionData, displayCategoryAll, each, subTotal, total, pos);
}

void CZovEdizDocPageNew::SetReportOptionColumn(int showNoTransactionData, int displayCategoryAll, int subTotal,
                                               int total, int pos, int each) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetReportOptionColumn");
    SetAxisOptions(m_Layout, kColumnBits, showNoTransactionData, displayCategoryAll, subTotal, total, pos, each);
}

// ---- Unclassified values, date format and template ----------------------------------------------

void CZovEdizDocPageNew::GetReportOptionUnclassifiedValue(int* value) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReportOptionUnclassifiedValue");
    const auto word = static_cast<std::uint32_t>(m_Layout.GetOptionInf());
    // The lowest value whose bit is set wins: a word with 0x1000 and 0x0020 gives 1, not 2. With
    // none of the bits set, *value stays as the caller left it.
    for (int i = 0; i < static_cast<int>(std::size(kUnclassifiedBits)); ++i)
        if ((word & kUnclassifiedBits[i]) != 0) {
            *value = i;
            return;
        }
}

void CZovEdizDocPageNew::SetReportOptionUnclassifiedValue(int value) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetReportOptionUnclassifiedValue");
    RequireParam(value >= 0 && value < static_cast<int>(std::size(kUnclassifiedBits)));
    // All seven bits are cleared first, because the getter stops at the first one it finds: a
    // leftover bit of a lower value would hide the new one.
    auto word = static_cast<std::uint32_t>(m_Layout.GetOptionInf());
    for (std::uint32_t bit : kUnclassifiedBits)
        word &= ~bit;
    word |= kUnclassifiedBits[value];
    m_Layout.SetOptionInf(word, m_Layout.GetTimeDisplayType());
}

void CZovEdizDocPageNew::GetReportOptionDateFormat(int* a, int* b, int* c) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReportOptionDateFormat");
    const std::uint16_t type = m_Layout.GetTimeDisplayType();
    // If none of the three bits is set, *a is left untouched, while b and c fall back to 0.
    for (int i = 0; i < static_cast<int>(std::size(kDateFirstBits)); ++i)
        if ((type & kDateFirstBits[i]) != 0) {
            *a = i;
            break;
        }
    *b = (type & 0x20) != 0 ? 2 : (type & 0x08) != 0 ? 1 : 0;
    *c = (type & 0x10) != 0 ? 1 : 0;
}

void CZovEdizDocPageNew::SetReportOptionDateFormat(int a, int b, int c) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetReportOptionDateFormat");
    RequireParam(IsIndex(a, kDateFirstBits) && IsIndex(b, kDateSecondBits) && IsIndex(c, kDateThirdBits));
    // For example (1, 2, 1) gives 0x02 | 0x28 | 0x10 = 0x3A, which the getter reads back as 1, 2,
    // 1. The type is built anew, so no bits of the former one are carried over.
    const auto type = static_cast<std::uint16_t>(kDateFirstBits[a] | kDateSecondBits[b] | kDateThirdBits[c]);
    m_Layout.SetOptionInf(m_Layout.GetOptionInf(), type);
}

void CZovEdizDocPageNew::GetReportOptionDateTemplate(int* a, int* b, int* c) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReportOptionDateTemplate");
    int first = 0;
    int second = 0;
    int third = 0;
    m_Layout.GetTemplateOption(&first, &second, &third);
    *a = first != 0 ? 1 : 0;
    *b = second != 0 ? 1 : 0;
    // c may be null when the caller does not want it, unlike a and b. A stored value outside 0 to
    // 3 leaves *c untouched; 3 is given as 4.
    if (c != nullptr && IsOneOf(third, 0, 3))
        *c = third + 1;
}

// The third value is stored less one.
void CZovEdizDocPageNew::SetReportOptionDateTemplate(int a, int b, int c) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetReportOptionDateTemplate");
    RequireParam(IsBinary(a) && IsBinary(b) && IsOneOf(c, 1, 4));
    m_Layout.SetTemplateOption(a, b, c - 1);
}

// ---- Break split, performance and drill detail --------------------------------------------------

void CZovEdizDocPageNew::GetReportOptionBreakslit(int* value) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReportOptionBreakslit");
    *value = (m_Layout.GetOptionInf2() & kBreakSplitBit) != 0 ? kOn : kOff;
}

// Whether the server can split at breaks is CanUseReportOptionBreakslit's question, not this one's.
void CZovEdizDocPageNew::SetReportOptionBreakslit(int value) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetReportOptionBreakslit");
    // Comes before the value check, so an unbound page gives code 1 whatever the value, and the
    // old server message is cleared even if the value is then refused.
    ClearMessage(m_pSession);
    RequireParam(value == kOn || value == kOff);
    std::uint16_t word = m_Layout.GetOptionInf2();
    SetBit(word, kBreakSplitBit, value == kOn);
    m_Layout.SetOptionInf2(word);
}

void CZovEdizDocPageNew::CanUseReportOptionBreakslit(int* usable) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CanUseReportOptionBreakslit");
    *usable = BoundSession(m_pSession)->GetServerVersion() >= kFirstBreakSplitServer ? kOn : kOff;
}

void CZovEdizDocPageNew::GetReportOptionPerformance(int* a, int* b) {
    int first = 0;
    int second = 0;
    m_Layout.GetHugeMasterOption(&first, &second);
    *a = first == 0 ? kOn : kOff;
    *b = second == 0 ? kOn : kOff;
}

// Both values are stored less one.
void CZovEdizDocPageNew::SetReportOptionPerformance(int a, int b) {
    RequireParam(IsOneOf(a, kOn, kOff) && IsOneOf(b, kOn, kOff));
    m_Layout.SetHugeMasterOption(a - 1, b - 1);
}

void CZovEdizDocPageNew::GetDrillDetail(int* state) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDrillDetail");
    // On takes both a condition in the list and the list's own switch; an empty list reads as off
    // whatever its switch says.
    CQDEPOrCondListNew* list = m_Layout.GetOrCondList();
    *state = list->GetCount() > 0 && list->IsUse() != 0 ? kOn : kOff;
}

// Without OR conditions there is nothing to switch, and the value is not looked at.
void CZovEdizDocPageNew::SetDrillDetail(int mode) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetDrillDetail");
    // Runs before the early return, so even a call that changes nothing needs a session and clears
    // its message.
    ClearMessage(m_pSession);
    CQDEPOrCondListNew* list = m_Layout.GetOrCondList();
    if (list->GetCount() == 0)
        return;
    RequireParam(mode == kOn || mode == kOff);
    list->SetIsUse(mode == kOn ? 1 : 0);
}

// Asks just for the presence of OR conditions, not whether they are switched on: GetDrillDetail
// may say off while this says usable. When this says unusable, SetDrillDetail leaves the switch
// alone.
void CZovEdizDocPageNew::CanUseDrillDetail(int* result) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CanUseDrillDetail");
    *result = m_Layout.GetOrCondList()->GetCount() > 0 ? kDrillDetailUsable : kDrillDetailUnusable;
}

// ---- Current month and current day --------------------------------------------------------------

void CZovEdizDocPageNew::GetDefaultCurrentMonth(int* year, int* month) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDefaultCurrentMonth");
    // Clearing first does two things: it refuses an unbound page before m_pSession is used below,
    // and it drops older text, so the message carried by a failure is not left over from an
    // earlier call.
    ClearMessage(m_pSession);
    std::int32_t serverYear = 0;
    std::int32_t serverMonth = 0;
    // A result of 0 means failure and throws before *year and *month are written, so the caller's
    // values change just on success.
    if (CQDEIGetInfo().GetCurrentMonth(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), &serverYear, &serverMonth) ==
        0)
        throw CZovEdizException(m_pSession->GetServerMessage(), 1, kCodeMonth);
    *year = serverYear;
    *month = serverMonth;
}

// Year and month are checked before the mode, so a reset needs valid ones too.
void CZovEdizDocPageNew::SetCurrentMonth(int kind, int year, int month) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetCurrentMonth");
    RequireParam(IsOneOf(year, kYearLowest, kYearHighest) && IsOneOf(month, 1, kMonthsOfYear) &&
                 (kind == kOn || kind == kOff));
    if (kind == kOn)
        m_Layout.SetTogetsu(kOn, 0, 0);
    else
        m_Layout.SetTogetsu(kOff, year, month);
}

void CZovEdizDocPageNew::GetCurrentMonth(int* kind, int* year, int* month) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetCurrentMonth");
    int mode = 0;
    long storedYear = 0;
    long storedMonth = 0;
    m_Layout.GetTogetsu(&mode, &storedYear, &storedMonth);
    *year = static_cast<int>(storedYear);
    *month = static_cast<int>(storedMonth);
    // A stored mode other than 1 or 2 leaves *kind as the caller set it, yet the stored year and
    // month are still given.
    if (mode == kOn) {
        *kind = kOn;
        *year = 0;
        *month = 0;
    } else if (mode == kOff) {
        *kind = kOff;
    }
}

void CZovEdizDocPageNew::ChangeCurrentMonth(LUMCTime& month) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::ChangeCurrentMonth");
    ClearMessage(m_pSession);
    // The range of SetCurrentMonth is not applied here, and this call cannot reset: the month is
    // stored as a set one.
    m_Layout.SetTogetsu(kOff, month.GetYear(), month.GetMonth());
}

void CZovEdizDocPageNew::GetDefaultCurrentDay(int* year, int* month, int* day) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDefaultCurrentDay");
    ClearMessage(m_pSession);
    std::int32_t serverYear = 0;
    std::int32_t serverMonth = 0;
    std::int32_t serverDay = 0;
    if (CQDEIGetInfo().GetSystemDate(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), &serverYear, &serverMonth,
                                     &serverDay) == 0)
        throw lumo::Refusal(kCodeSystemDate);
    *year = serverYear;
    *month = serverMonth;
    *day = serverDay;
}

// A reset looks at no other value; a set day must exist in the Gregorian calendar.
void CZovEdizDocPageNew::SetCurrentDay(int kind, int year, int month, int day) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetCurrentDay");
    ClearMessage(m_pSession);
    if (kind == kOn) {
        m_Layout.SetTojitsu(kOn, 0, 0, 0);
        return;
    }
    // The order of the tests matters: && stops at a bad month before DaysOfMonth would index its
    // table with it. 29 February 2024 passes, while the same day in 2023 is refused because 29 is
    // above 28.
    RequireParam(kind == kOff && IsOneOf(year, kYearLowest, kYearHighest) && IsOneOf(month, 1, kMonthsOfYear) &&
                 IsOneOf(day, 1, DaysOfMonth(year, month)));
    m_Layout.SetTojitsu(kOff, year, month, day);
}

void CZovEdizDocPageNew::GetCurrentDay(int* kind, int* year, int* month, int* day) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetCurrentDay");
    int mode = 0;
    long storedYear = 0;
    long storedMonth = 0;
    long storedDay = 0;
    m_Layout.GetTojitsu(&mode, &storedYear, &storedMonth, &storedDay);
    *kind = mode;
    const bool reset = mode == kOn;
    *year = reset ? 0 : static_cast<int>(storedYear);
    *month = reset ? 0 : static_cast<int>(storedMonth);
    *day = reset ? 0 : static_cast<int>(storedDay);
}

// ---- ABC analysis -------------------------------------------------------------------------------

void CZovEdizDocPageNew::GetReportOptionABC(StringArray* labels, StringArray* borders, int* kind,
                                            LUMCString* varBorder, LUMCString* varLabel, int* flag) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReportOptionABC");
    int storedKind = 0;
    int storedFlag = 0;
    // The layout fills the lists and texts directly; just kind and flag need translating. A stored
    // 0, as SetReportOptionABC passes when it switches the analysis off, reads as 1.
    m_Layout.GetABCOption(labels, borders, &storedKind, varBorder, varLabel, &storedFlag);
    *kind = InvertedAbc(storedKind);
    *flag = InvertedAbc(storedFlag);
}

// Without labels the analysis is switched off: what is given is stored unchecked, with empty variable
// texts. Otherwise the borders are stored ascending, each with the label of its index.
void CZovEdizDocPageNew::SetReportOptionABC(StringArray& labels, StringArray& borders, int kind, LUMCString varBorder,
                                            LUMCString varLabel, int flag) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetReportOptionABC");
    if (labels.GetSize() == 0) {
        m_Layout.SetABCOption(labels, borders, 0, LUMCString(), LUMCString(), 0);
        return;
    }
    // Runs before kind and flag are looked at, so a bad label together with a bad kind gives code
    // 39, not 38.
    CheckAbcOption(labels, borders, varBorder, varLabel);
    // The sorted lists are local, so a refusal further down leaves the layout untouched. With
    // labels A, B and borders 100, 70 the layout is given B with 70.00 and A with 100.00.
    StringArray sortedLabels;
    StringArray sortedBorders;
    if (SortBorder(labels, borders, &sortedLabels, &sortedBorders) == 0)
        throw lumo::Refusal(kCodeAbcBorder);
    RequireParam(IsBinary(kind) && IsBinary(flag));
    m_Layout.SetABCOption(sortedLabels, sortedBorders, InvertedAbc(kind), varBorder, varLabel, InvertedAbc(flag));
}

// ---- Title, comment, tables, query type and masks -----------------------------------------------

void CZovEdizDocPageNew::SetTitleString(LUMCString title) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetTitleString");
    m_Layout.SetHeadingString(title);
}

void CZovEdizDocPageNew::SetTitleString(CString title) {
    SetTitleString(MfcToLumc(title));
}

LUMCString CZovEdizDocPageNew::GetTitleString() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTitleString");
    // Starts as null and is tested below, so a layout that gives no heading yields an empty title.
    const char* text = nullptr;
    m_Layout.GetHeadingString(&text);
    return LUMCString(text == nullptr ? "" : text);
}

void CZovEdizDocPageNew::SetCommentString(LUMCString comment) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetCommentString");
    m_Layout.SetCommentString(comment);
}

void CZovEdizDocPageNew::SetCommentString(CString comment) {
    SetCommentString(MfcToLumc(comment));
}

LUMCString CZovEdizDocPageNew::GetCommentString() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetCommentString");
    return m_Layout.GetCommentString();
}

void CZovEdizDocPageNew::GetConditionString(LUMCString* text) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetConditionString");
    *text = m_Layout.GetCondList()->GetConditionString();
}

void CZovEdizDocPageNew::GetParentTableList(StringArray* tables) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetParentTableList");
    m_Layout.GetPatblid(tables);
}

// A layout type outside 0..2 counts as the cross table.
int CZovEdizDocPageNew::GetQueryType() {
    // 1 and 2 change places between the layout's numbering and the interface's, so the raw layout
    // type must not be passed on.
    switch (m_Layout.GetLayoutType()) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

int CZovEdizDocPageNew::IsMaskDataColumn(COLTYPE type, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::IsMaskDataColumn");
    constexpr int kMasked = 3;
    return m_Layout.GetDataMaskMode(type, static_cast<unsigned int>(index)) == kMasked ? 1 : 0;
}

// Calculates nothing itself: it tells whether the data list holds at least one expression item,
// and stops at the first.
int CZovEdizDocPageNew::DoCalculate() {
    CQDEPDataListNew* data = m_Layout.GetDataList();
    for (int i = 0; i < data->GetCount(); ++i) {
        // Reset for each index, so an entry that yields no object is skipped and the former one is
        // not tested again.
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item != nullptr && item->IsExpObject() != 0)
            return 1;
    }
    return 0;
}

// ---- Catalog saving and output limits -----------------------------------------------------------

int CZovEdizDocPageNew::CanSaveCatalog() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CanSaveCatalog");
    // An open result table is enough by itself, so setting the flag to 0 does not turn saving off
    // while the table is open.
    return m_ResultTable.IsTBLOpened() != 0 || m_CanSaveCatalog != 0 ? 1 : 0;
}

void CZovEdizDocPageNew::SetCanSaveCatalog(int flag) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetCanSaveCatalog");
    m_CanSaveCatalog = flag;
}

int CZovEdizDocPageNew::GetOutputRecordNumber() {
    return static_cast<int>(m_OutputRecordNumber);
}

void CZovEdizDocPageNew::SetOutputRecordNumber(unsigned int number) {
    m_OutputRecordNumber = number;
}

int CZovEdizDocPageNew::GetOutputLimit() {
    return m_OutputLimit;
}

void CZovEdizDocPageNew::SetOutputLimit(int limit) {
    // Not checked here: zero and negative limits are kept as given.
    m_OutputLimit = limit;
}
