// CZovEdizDoc: the report options and current dates of the document's pages.
//
// The values live in the pages' layouts, and each page checks every value it is given before it
// changes anything. The getters read the active page. A setter of an option that the pages of one
// report share walks every page in order (empty slots skipped) and stops at the first page that
// refuses: that page's exception is thrown again on server exactly when it carries a message (rule
// B), the pages before it keep the new value, that page and the ones after it the old one. The current
// day, the break, performance and relaxed column count options and the period kind belong to the
// active page alone.
//
// A document whose pages were all removed has no active page: the active-page methods raise code 1
// (the performance options do nothing), and the walks find nothing to walk.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "docframe.h"
#include "docresult.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/docpage.h"
#include "session/apitrace.h"

using lum_document::DocFrame;
using lum_document::RequiredActivePage;
using lum_document::RewrapRule;

namespace {

constexpr int kCodeParam = 38; // KEST_ERROR_PARAM

// The client's period kinds 1..6 as the time-span kinds of a layout.
constexpr int kTimeSpanKindOfPeriod[] = {0, 4, 1, 2, 3, 5};

// The six options of one axis in the setter's order and in the getter's (nEach third).
constexpr char kAxisSetFormat[] =
    "nShowNoTransactionData=%d, nDisplayCategoryAll=%d, nSubTotal=%d, nTotal=%d, nPos=%d, nEach=%d";
constexpr char kAxisGetFormat[] =
    "nShowNoTransactionData=%d, nDisplayCategoryAll=%d, nEach=%d, nSubTotal=%d, nTotal=%d, nPos=%d";

using AxisSetter = void (CZovEdizDocPageNew::*)(int, int, int, int, int, int);
using AxisGetter = void (CZovEdizDocPageNew::*)(int*, int*, int*, int*, int*, int*);

// `step` on every page in order; the first refusal stops the walk and is thrown again by rule B.
template <class Step> void OnEveryPage(CZovEdizDoc* doc, Step&& step) {
    LUMCArray<void*, void*> pages;
    doc->GetDocumentPageArray(&pages);
    try {
        for (void* page : pages)
            if (page != nullptr)
                step(static_cast<CZovEdizDocPageNew*>(page));
    } catch (const CZovEdizException& caught) {
        throw lum_document::Rewrapped(caught, RewrapRule::kB, doc->GetSession(), nullptr);
    }
}

void GetAxisOptions(CZovEdizDoc* doc, unsigned id, const char* method, AxisGetter getter, int* showNoTransactionData,
                    int* displayCategoryAll, int* each, int* subTotal, int* total, int* pos) {
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.Enter("%s", "");
    frame.CheckSession();
    (RequiredActivePage(doc)->*getter)(showNoTransactionData, displayCategoryAll, each, subTotal, total, pos);
    frame.Exit(kAxisGetFormat, *showNoTransactionData, *displayCategoryAll, *each, *subTotal, *total, *pos);
}

void SetAxisOptions(CZovEdizDoc* doc, unsigned id, const char* method, AxisSetter setter, int showNoTransactionData,
                    int displayCategoryAll, int subTotal, int total, int pos, int each) {
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.EnterWithArguments(kAxisSetFormat, showNoTransactionData, displayCategoryAll, subTotal, total, pos, each);
    frame.CheckSession();
    OnEveryPage(doc, [&](CZovEdizDocPageNew* page) {
        (page->*setter)(showNoTransactionData, displayCategoryAll, subTotal, total, pos, each);
    });
    frame.Exit("%s", "");
}

std::vector<std::string> ToStrings(const CZovEdizDoc::StringArray& from) {
    std::vector<std::string> out;
    for (const LUMCString& text : from)
        out.push_back(text.bytes());
    return out;
}

CZovEdizDoc::StringArray ToEngine(const std::vector<std::string>& from) {
    CZovEdizDoc::StringArray out;
    for (const std::string& text : from)
        out.Add(LUMCString(text.c_str()));
    return out;
}

} // namespace

// ---- Rows and columns ---------------------------------------------------------------------------

void CZovEdizDoc::GetReportOptionRow(int* nShowNoTransactionData, int* nDisplayCategoryAll, int* nEach, int* nSubTotal,
                                     int* nTotal, int* nPos) {
    GetAxisOptions(this, lum_document::kDocGetReportOptionRow, "GetReportOptionRow",
                   &CZovEdizDocPageNew::GetReportOptionRow, nShowNoTransactionData, nDisplayCategoryAll, nEach,
                   nSubTotal, nTotal, nPos);
}

void CZovEdizDoc::SetReportOptionRow(int nShowNoTransactionData, int nDisplayCategoryAll, int nSubTotal, int nTotal,
                                     int nPos, int nEach) {
    SetAxisOptions(this, lum_document::kDocSetReportOptionRow, "SetReportOptionRow",
                   &CZovEdizDocPageNew::SetReportOptionRow, nShowNoTransactionData, nDisplayCategoryAll, nSubTotal,
                   nTotal, nPos, nEach);
}

void CZovEdizDoc::GetReportOptionColumn(int* nShowNoTransactionData, int* nDisplayCategoryAll, int* nEach,
                                        int* nSubTotal, int* nTotal, int* nPos) {
    GetAxisOptions(this, lum_document::kDocGetReportOptionColumn, "GetReportOptionColumn",
                   &CZovEdizDocPageNew::GetReportOptionColumn, nShowNoTransactionData, nDisplayCategoryAll, nEach,
                   nSubTotal, nTotal, nPos);
}

void CZovEdizDoc::SetReportOptionColumn(int nShowNoTransactionData, int nDisplayCategoryAll, int nSubTotal, int nTotal,
                                        int nPos, int nEach) {
    SetAxisOptions(this, lum_document::kDocSetReportOptionColumn, "SetReportOptionColumn",
                   &CZovEdizDocPageNew::SetReportOptionColumn, nShowNoTransactionData, nDisplayCategoryAll, nSubTotal,
                   nTotal, nPos, nEach);
}

// ---- Unclassified value, date format and template -----------------------------------------------

void CZovEdizDoc::GetReportOptionUnclassifiedValue(int* value) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetReportOptionUnclassifiedValue,
                   "GetReportOptionUnclassifiedValue");
    frame.Enter("(" KEST_TRACE_PTR ")", KestTracePointer(value));
    RequiredActivePage(this)->GetReportOptionUnclassifiedValue(value);
    frame.Exit("return:%d", *value);
}

// A refusal is recorded as an error before it is thrown again.
void CZovEdizDoc::SetReportOptionUnclassifiedValue(int value) {
    constexpr unsigned kId = lum_document::kDocSetReportOptionUnclassifiedValue;
    DocFrame frame(this, m_pSession, kId, "SetReportOptionUnclassifiedValue");
    frame.Enter("(%d)", value);
    try {
        OnEveryPage(this, [&](CZovEdizDocPageNew* page) { page->SetReportOptionUnclassifiedValue(value); });
    } catch (const CZovEdizException&) {
        KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kId, "", "%s", "");
        throw;
    }
    frame.Exit("%s", "");
}

void CZovEdizDoc::GetReportOptionDateFormat(int* first, int* second, int* third) {
    RequiredActivePage(this)->GetReportOptionDateFormat(first, second, third);
}

void CZovEdizDoc::SetReportOptionDateFormat(int first, int second, int third) {
    OnEveryPage(this, [&](CZovEdizDocPageNew* page) { page->SetReportOptionDateFormat(first, second, third); });
}

// The third value is not written through a null pointer.
void CZovEdizDoc::GetReportOptionDateTemplate(int* first, int* second, int* third) {
    RequiredActivePage(this)->GetReportOptionDateTemplate(first, second, third);
}

void CZovEdizDoc::SetReportOptionDateTemplate(int first, int second, int third) {
    OnEveryPage(this, [&](CZovEdizDocPageNew* page) { page->SetReportOptionDateTemplate(first, second, third); });
}

// ---- ABC classes --------------------------------------------------------------------------------

void CZovEdizDoc::GetReportOptionABC(StringArray* labels, StringArray* borders, int* kind, LUMCString* varBorder,
                                     LUMCString* varLabel, int* flag) {
    RequiredActivePage(this)->GetReportOptionABC(labels, borders, kind, varBorder, varLabel, flag);
}

void CZovEdizDoc::GetReportOptionABC(CStringArray* labels, CStringArray* borders, int* kind, CString* varBorder,
                                     CString* varLabel, int* flag) {
    StringArray engineLabels;
    StringArray engineBorders;
    LUMCString engineVarBorder;
    LUMCString engineVarLabel;
    GetReportOptionABC(&engineLabels, &engineBorders, kind, &engineVarBorder, &engineVarLabel, flag);
    LumcToMfc(engineLabels, labels);
    LumcToMfc(engineBorders, borders);
    LumcToMfc(engineVarBorder, varBorder);
    LumcToMfc(engineVarLabel, varLabel);
}

void CZovEdizDoc::GetReportOptionABC(std::vector<std::string>* labels, std::vector<std::string>* borders, int* kind,
                                     std::string* varBorder, std::string* varLabel, int* flag) {
    StringArray engineLabels;
    StringArray engineBorders;
    LUMCString engineVarBorder;
    LUMCString engineVarLabel;
    GetReportOptionABC(&engineLabels, &engineBorders, kind, &engineVarBorder, &engineVarLabel, flag);
    *labels = ToStrings(engineLabels);
    *borders = ToStrings(engineBorders);
    *varBorder = engineVarBorder.bytes();
    *varLabel = engineVarLabel.bytes();
}

// Labels and borders pair by position; a border without a label gets an empty one (the page's sort).
void CZovEdizDoc::SetReportOptionABC(StringArray& labels, StringArray& borders, int kind, LUMCString varBorder,
                                     LUMCString varLabel, int flag) {
    OnEveryPage(this, [&](CZovEdizDocPageNew* page) {
        page->SetReportOptionABC(labels, borders, kind, varBorder, varLabel, flag);
    });
}

void CZovEdizDoc::SetReportOptionABC(CStringArray& labels, CStringArray& borders, int kind, CString varBorder,
                                     CString varLabel, int flag) {
    StringArray engineLabels;
    StringArray engineBorders;
    MfcToLumc(labels, &engineLabels);
    MfcToLumc(borders, &engineBorders);
    SetReportOptionABC(engineLabels, engineBorders, kind, MfcToLumc(varBorder), MfcToLumc(varLabel), flag);
}

void CZovEdizDoc::SetReportOptionABC(std::vector<std::string>& labels, std::vector<std::string>& borders, int kind,
                                     const char* varBorder, const char* varLabel, int flag) {
    StringArray engineLabels = ToEngine(labels);
    StringArray engineBorders = ToEngine(borders);
    SetReportOptionABC(engineLabels, engineBorders, kind, LUMCString(varBorder == nullptr ? "" : varBorder),
                       LUMCString(varLabel == nullptr ? "" : varLabel), flag);
}

// ---- Current month and day ----------------------------------------------------------------------

void CZovEdizDoc::GetCurrentMonth(int* kind, int* year, int* month) {
    RequiredActivePage(this)->GetCurrentMonth(kind, year, month);
}

void CZovEdizDoc::SetCurrentMonth(int kind, int year, int month) {
    OnEveryPage(this, [&](CZovEdizDocPageNew* page) { page->SetCurrentMonth(kind, year, month); });
}

void CZovEdizDoc::ChangeCurrentMonth(LUMCTime& month) {
    DocFrame frame(this, m_pSession, lum_document::kDocChangeCurrentMonth, "ChangeCurrentMonth");
    frame.Enter("(%ld)", static_cast<long>(month.GetTime()));
    frame.CheckSession();
    OnEveryPage(this, [&](CZovEdizDocPageNew* page) { page->ChangeCurrentMonth(month); });
    frame.Exit("%s", "");
}

// The engine's times are 32-bit seconds: the low 32 bits are the time.
void CZovEdizDoc::ChangeCurrentMonth(long seconds) {
    LUMCTime month(static_cast<std::int32_t>(seconds));
    ChangeCurrentMonth(month);
}

// The engine's times are 32-bit: the low 32 bits of the MFC time's seconds, as the older releases passed them.
void CZovEdizDoc::ChangeCurrentMonth(CTime& time) {
    ChangeCurrentMonth(static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(time.GetTime()))));
}

void CZovEdizDoc::GetCurrentDay(int* kind, int* year, int* month, int* day) {
    RequiredActivePage(this)->GetCurrentDay(kind, year, month, day);
}

void CZovEdizDoc::SetCurrentDay(int kind, int year, int month, int day) {
    RequiredActivePage(this)->SetCurrentDay(kind, year, month, day);
}

void CZovEdizDoc::GetDefaultCurrentDay(int* year, int* month, int* day) {
    RequiredActivePage(this)->GetDefaultCurrentDay(year, month, day);
}

// ---- Break, performance and relaxed column count ------------------------------------------------

void CZovEdizDoc::GetReportOptionBreakslit(int* value) {
    RequiredActivePage(this)->GetReportOptionBreakslit(value);
}

void CZovEdizDoc::CanUseReportOptionBreakslit(int* usable) {
    RequiredActivePage(this)->CanUseReportOptionBreakslit(usable);
}

void CZovEdizDoc::SetReportOptionBreakslit(int value) {
    RequiredActivePage(this)->SetReportOptionBreakslit(value);
}

void CZovEdizDoc::GetReportOptionPerformance(int* first, int* second) {
    if (CZovEdizDocPageNew* page = GetActiveDocument())
        page->GetReportOptionPerformance(first, second);
}

void CZovEdizDoc::SetReportOptionPerformance(int first, int second) {
    if (CZovEdizDocPageNew* page = GetActiveDocument())
        page->SetReportOptionPerformance(first, second);
}

bool CZovEdizDoc::GetReportOptionRelaxColnum() {
    DocFrame frame(this, m_pSession, lum_document::kDocGetReportOptionRelaxColnum, "GetReportOptionRelaxColnum");
    frame.Start("%s", "");
    const bool relaxed = RequiredActivePage(this)->GetLayoutObject()->GetRelaxColnumOption() != 0;
    frame.Exit("%s", relaxed ? "return true" : "return false");
    return relaxed;
}

void CZovEdizDoc::SetReportOptionRelaxColnum(bool value) {
    DocFrame frame(this, m_pSession, lum_document::kDocSetReportOptionRelaxColnum, "SetReportOptionRelaxColnum");
    frame.Start("%d", value ? 1 : 0);
    RequiredActivePage(this)->GetLayoutObject()->SetRelaxColnumOption(value ? 1 : 0);
    frame.Exit("%s", "");
}

// ---- Query type and period kind -----------------------------------------------------------------

int CZovEdizDoc::GetQueryType() {
    return RequiredActivePage(this)->GetQueryType();
}

void CZovEdizDoc::SetQueryType(int mode) {
    DocFrame frame(this, m_pSession, lum_document::kDocSetQueryType, "SetQueryType");
    frame.EnterWithArguments("query_mode = %d", mode);
    frame.CheckSession();
    OnEveryPage(this, [&](CZovEdizDocPageNew* page) { page->SetQueryType(mode); });
    frame.Exit("%s", "");
}

// A page without a time-span entry has no period to change, whatever the kind.
void CZovEdizDoc::ChangePeriodKind(int kind) {
    CQDEPTimeSpanListNew* spans = RequiredActivePage(this)->GetLayoutObject()->GetTimeSpanList();
    if (spans->GetCount() == 0)
        return;
    if (kind < 1 || kind > static_cast<int>(std::size(kTimeSpanKindOfPeriod)))
        throw CZovEdizException("", false, kCodeParam);
    spans->SetTimeSpanKind(kTimeSpanKindOfPeriod[kind - 1]);
}
