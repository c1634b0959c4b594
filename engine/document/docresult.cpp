// CZovEdizDoc: the result accessors, which hand the active page's answers through (column counts and
// titles, cells of the current record, categories, record and field counts, whole records, the
// control points and data items of the layout by location and index), and the removal of pages.
//
// The document adds only what a page cannot know: whether there is an active page at all, and for the
// counting and lookup methods the records of the call frame. Without an active page the untraced
// accessors answer as a page without a result would ("" and 0, 1 repeat, category -1), the counts of
// control points and data items are 0, and the traced methods that would hand out a record, a field
// count or an object raise code 1. The page's own codes (1, 11, 13, 15, 17, 18) reach the client as
// the page raised them, without an end record.
#include <string>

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

namespace {

// The text handed out where no page answers.
const char kNoText[] = "";

// The answer of `call` on the active page, or `none` without one.
template <class Result, class Call> Result OnActivePage(CZovEdizDoc* doc, Result none, Call&& call) {
    CZovEdizDocPageNew* page = doc->GetActiveDocument();
    return page == nullptr ? none : call(page);
}

// A cell or title text of the active page; "" and 0 without one.
template <class Call> int TextOfActivePage(CZovEdizDoc* doc, const char** text, Call&& call) {
    CZovEdizDocPageNew* page = doc->GetActiveDocument();
    if (page == nullptr) {
        *text = kNoText;
        return 0;
    }
    return call(page);
}

// GetRecordNumber and GetFieldNumber: steps 1 to 3, then the page's count.
int TracedCount(CZovEdizDoc* doc, unsigned id, const char* method, int (CZovEdizDocPageNew::*count)()) {
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.Enter("%s", "");
    frame.CheckSession();
    const int result = (RequiredActivePage(doc)->*count)();
    frame.Exit("r:%d", result);
    return result;
}

// GetControlPointNumber and GetDataItemNumber: no session check; 0 without an active page.
int TracedLocationCount(CZovEdizDoc* doc, unsigned id, const char* method, int location,
                        int (CZovEdizDocPageNew::*count)(int)) {
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.EnterWithArguments("locate=%d", location);
    CZovEdizDocPageNew* page = doc->GetActiveDocument();
    const int result = page == nullptr ? 0 : (page->*count)(location);
    frame.Exit("return %d", result);
    return result;
}

// GetControlPoint2 and GetDataItem2: no session check; the index-th object at the location.
template <class Object>
Object* TracedLookup(CZovEdizDoc* doc, unsigned id, const char* method, int location, int index,
                     Object* (CZovEdizDocPageNew::*lookup)(int, int)) {
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.Enter("(%d,%d)", location, index);
    Object* object = (RequiredActivePage(doc)->*lookup)(location, index);
    frame.Exit("r:" KEST_TRACE_PTR, KestTracePointer(object));
    return object;
}

} // namespace

// ---- Columns, cells and categories --------------------------------------------------------------

void CZovEdizDoc::ResetMaxCellLength() {
    if (CZovEdizDocPageNew* page = GetActiveDocument())
        page->ResetMaxCellLength();
}

int CZovEdizDoc::SetMaxCellLength(COLTYPE type, int index, int length) {
    return OnActivePage(this, 0, [&](CZovEdizDocPageNew* page) { return page->SetMaxCellLength(type, index, length); });
}

int CZovEdizDoc::GetMaxCellLength(COLTYPE type, int index) {
    return OnActivePage(this, 0, [&](CZovEdizDocPageNew* page) { return int{page->GetMaxCellLength(type, index)}; });
}

int CZovEdizDoc::GetNumCol(COLTYPE type) {
    return OnActivePage(this, 0, [&](CZovEdizDocPageNew* page) { return page->GetNumCol(type); });
}

int CZovEdizDoc::GetTextCol(COLTYPE type, int index, const char** text) {
    return TextOfActivePage(this, text, [&](CZovEdizDocPageNew* page) { return page->GetTextCol(type, index, text); });
}

int CZovEdizDoc::GetDefinedLengthCell(COLTYPE type, int index) {
    return OnActivePage(this, 0, [&](CZovEdizDocPageNew* page) { return page->GetDefinedLengthCell(type, index); });
}

int CZovEdizDoc::GetNumRepeat() {
    return OnActivePage(this, 1, [](CZovEdizDocPageNew* page) { return page->GetNumRepeat(); });
}

long CZovEdizDoc::GetIdCate(COLTYPE type, int index, long repeat) {
    return OnActivePage(this, -1L, [&](CZovEdizDocPageNew* page) { return page->GetIdCate(type, index, repeat); });
}

int CZovEdizDoc::GetTextData(long repeat, int column, const char** text) {
    return TextOfActivePage(this, text,
                            [&](CZovEdizDocPageNew* page) { return page->GetTextData(repeat, column, text); });
}

int CZovEdizDoc::GetTextDataWithoutComma(long repeat, int column, const char** text) {
    return TextOfActivePage(
        this, text, [&](CZovEdizDocPageNew* page) { return page->GetTextDataWithoutComma(repeat, column, text); });
}

int CZovEdizDoc::GetTextSide(int column, const char** text) {
    return TextOfActivePage(this, text, [&](CZovEdizDocPageNew* page) { return page->GetTextSide(column, text); });
}

int CZovEdizDoc::IsDisplayAsCharacter(COLTYPE type, int index) {
    return OnActivePage(this, 1, [&](CZovEdizDocPageNew* page) { return page->IsDisplayAsCharacter(type, index); });
}

int CZovEdizDoc::GetControlIDCol(COLTYPE type, int index, unsigned long* id) {
    return OnActivePage(this, 0, [&](CZovEdizDocPageNew* page) { return page->GetControlIDCol(type, index, id); });
}

int CZovEdizDoc::IsMaskDataColumn(COLTYPE type, int index) {
    return OnActivePage(this, 0, [&](CZovEdizDocPageNew* page) { return page->IsMaskDataColumn(type, index); });
}

// Without a page there are no OR conditions in use.
void CZovEdizDoc::GetDrillDetail(int* state) {
    constexpr int kNotInUse = 2;
    if (CZovEdizDocPageNew* page = GetActiveDocument())
        page->GetDrillDetail(state);
    else
        *state = kNotInUse;
}

int CZovEdizDoc::IsDrawCateEveryCol() {
    return OnActivePage(this, 0, [](CZovEdizDocPageNew* page) { return page->IsDrawCateEveryCol(); });
}

int CZovEdizDoc::IsDrawCateEveryRow() {
    return OnActivePage(this, 0, [](CZovEdizDocPageNew* page) { return page->IsDrawCateEveryRow(); });
}

int CZovEdizDoc::GetTextCate(COLTYPE type, int index, long id, LUMCString* text) {
    return OnActivePage(this, 0, [&](CZovEdizDocPageNew* page) { return page->GetTextCate(type, index, id, text); });
}

int CZovEdizDoc::GetTotalTextCate(COLTYPE type, int index, long id, LUMCString* text) {
    return OnActivePage(this, 0,
                        [&](CZovEdizDocPageNew* page) { return page->GetTotalTextCate(type, index, id, text); });
}

int CZovEdizDoc::GetTextCate(COLTYPE type, int index, long id, CString* text) {
    LUMCString engine;
    const int result = GetTextCate(type, index, id, &engine);
    LumcToMfc(engine, text);
    return result;
}

int CZovEdizDoc::GetTotalTextCate(COLTYPE type, int index, long id, CString* text) {
    LUMCString engine;
    const int result = GetTotalTextCate(type, index, id, &engine);
    LumcToMfc(engine, text);
    return result;
}

// ---- Record counts and whole records ------------------------------------------------------------

long CZovEdizDoc::GetNumRec() {
    return OnActivePage(this, 0L, [](CZovEdizDocPageNew* page) { return page->GetNumRec(); });
}

long CZovEdizDoc::GetReadRecNum() {
    return OnActivePage(this, 0L, [](CZovEdizDocPageNew* page) { return page->GetReadRecNum(); });
}

int CZovEdizDoc::GetTotalNumber() {
    return OnActivePage(this, 0, [](CZovEdizDocPageNew* page) { return page->GetTotalNumber(); });
}

int CZovEdizDoc::GetRecordNumber() {
    return TracedCount(this, lum_document::kDocGetRecordNumber, "GetRecordNumber",
                       &CZovEdizDocPageNew::GetRecordNumber);
}

int CZovEdizDoc::GetFieldNumber() {
    return TracedCount(this, lum_document::kDocGetFieldNumber, "GetFieldNumber", &CZovEdizDocPageNew::GetFieldNumber);
}

void CZovEdizDoc::GetRecordData(int record, std::string* data, int mode) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetRecordData, "GetRecordData");
    frame.Enter("(%d,xxxx,%d)", record, mode);
    frame.CheckSession();
    *data = RequiredActivePage(this)->GetRecordData(record, mode).bytes();
    frame.Exit("%s", "");
}

CString CZovEdizDoc::GetRecordData(int record, int mode) {
    std::string data;
    GetRecordData(record, &data, mode);
    return CString(data.c_str());
}

// ---- Control points and data items by location ---------------------------------------------------

int CZovEdizDoc::GetControlPointNumber(int location) {
    return TracedLocationCount(this, lum_document::kDocGetControlPointNumber, "GetControlPointNumber", location,
                               &CZovEdizDocPageNew::GetControlPointNumber);
}

int CZovEdizDoc::GetDataItemNumber(int location) {
    return TracedLocationCount(this, lum_document::kDocGetDataItemNumber, "GetDataItemNumber", location,
                               &CZovEdizDocPageNew::GetDataItemNumber);
}

CControlPoint* CZovEdizDoc::GetControlPoint2(int location, int index) {
    return TracedLookup(this, lum_document::kDocGetControlPoint2, "GetControlPoint2", location, index,
                        &CZovEdizDocPageNew::GetControlPoint2);
}

CDataItem* CZovEdizDoc::GetDataItem2(int location, int index) {
    return TracedLookup(this, lum_document::kDocGetDataItem2, "GetDataItem2", location, index,
                        &CZovEdizDocPageNew::GetDataItem2);
}

// ---- Page removal -------------------------------------------------------------------------------

namespace {

// True when a condition item of the working list names an entry of the page's condition list: the
// entries go with the page.
bool NamesEntriesOf(CQDEPANDORConditionListNew& working, CZovEdizDocPageNew* page) {
    if (page == nullptr)
        return false;
    LUMCArray<void*, void*> targets;
    LUMCArray<unsigned int, unsigned int> kinds;
    working.GetAllObject(&targets, &kinds);
    const LUMCArray<void*, void*>& entries = *page->GetLayoutObject()->GetCondList()->GetDetailArray();
    for (void* target : targets)
        for (void* entry : entries)
            if (target != nullptr && target == entry)
                return true;
    return false;
}

} // namespace

// The active index stays where it is, so removing a page before the active one makes the next page
// active, unless the index would then stand behind the last page: removing the active last page makes
// the page before it active, and so does removing an earlier page while the last one is active, so a
// document with pages always has an active one. The slot leaves the array before the page is deleted,
// so that nothing the page's destructor reaches finds it there half destroyed.
int CZovEdizDoc::RemoveDocument(int index) {
    if (index < 0 || index > m_DocPageArray.GetSize() - 1)
        return 0;
    auto* page = static_cast<CZovEdizDocPageNew*>(m_DocPageArray.GetAt(index));
    if (NamesEntriesOf(m_TempAndOrListObject, page))
        m_TempAndOrListObject.DeleteContents();
    m_DocPageArray.RemoveAt(index);
    delete page;
    const int last = m_DocPageArray.GetSize() - 1;
    if (last >= 0 && m_ActivePageIndex > last)
        m_ActivePageIndex = last;
    return 1;
}

int CZovEdizDoc::RemoveDocument(CZovEdizDocPageNew* page) {
    if (page == nullptr)
        return 0;
    for (int i = 0; i < m_DocPageArray.GetSize(); ++i)
        if (m_DocPageArray.GetAt(i) == page)
            return RemoveDocument(i);
    return 0;
}

int CZovEdizDoc::RemoveAllDocument() {
    LUMCArray<void*, void*> pages;
    GetDocumentPageArray(&pages);
    m_DocPageArray.RemoveAll();
    m_TempAndOrListObject.DeleteContents();
    for (void* page : pages)
        delete static_cast<CZovEdizDocPageNew*>(page);
    m_ActivePageIndex = 0;
    return 1;
}
