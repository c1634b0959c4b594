// CZovEdizDoc: the texts that go with a report and the document information (document/document.h):
// the title (the layout heading) and comment of the pages, the default comment made from every page's
// automatic comment lines, the condition texts, the working copy of the active page's AND/OR list,
// the header values (title from the file name, creator, server), the parent tables, and the layout
// check that runs every page's check before an execution.
//
// The title is every page's; the comment, the condition texts and the AND/OR list are the active
// page's. The title and comment methods re-wrap by rule B and run no session check; they, like the
// AND/OR list, need an active page (code 1 without one).
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "code_page.h"
#include "docframe.h"
#include "docresult.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

using lum_document::DocFrame;
using lum_document::RequiredActivePage;
using lum_document::RewrapRule;

namespace {

constexpr int kCodeNoDataItem = 11;      // KEST_ERROR_CATALOG
constexpr int kCodeNotWorkingList = 1;   // SetAndOrList with a list it did not hand out
constexpr int kCodePageInternal = 128;   // a page's check could not complete
constexpr int kCodeTimePoint = 0x40000;  // the document's own time-point check
constexpr int kLayoutNormal = 1;         // KEST_LAYOUT_NORMAL
constexpr int kNoLengthLimit = INT_MAX;  // the comment and footing lines are taken whole
constexpr unsigned short kTypeTime = 6;  // internal dictionary type of a time control point
constexpr unsigned long kDbTypeTime = 8; // a data item whose time points the document checks itself
constexpr char kLineBreak[] = "\r\n";
constexpr char kUnknownTitle[] = "?";

CZovEdizDocPageNew* PageAt(CZovEdizDoc* doc, int index) {
    LUMCArray<void*, void*> pages;
    doc->GetDocumentPageArray(&pages);
    return static_cast<CZovEdizDocPageNew*>(pages[static_cast<std::size_t>(index)]);
}

std::vector<CZovEdizDocPageNew*> Pages(CZovEdizDoc* doc) {
    std::vector<CZovEdizDocPageNew*> out;
    for (int i = 0; i < doc->GetDocumentPageNumber(); ++i)
        if (CZovEdizDocPageNew* page = PageAt(doc, i))
            out.push_back(page);
    return out;
}

// Appends `text` to `out`, with a line break between them when both are not empty.
void AppendLine(std::string* out, const std::string& text) {
    if (!out->empty() && !text.empty())
        *out += kLineBreak;
    *out += text;
}

// The file name of a document path: the part after the last separator, "/" or "\", that is not the
// second byte of a double-byte character (one whose preceding byte is a lead byte of the code page).
std::string FileNameOf(const std::string& path) {
    for (std::size_t i = path.size(); i-- > 0;) {
        const char c = path[i];
        if (c != '/' && c != '\\')
            continue;
        if (i > 0 && qv::platform::IsDBCSLeadByte(static_cast<unsigned char>(path[i - 1])))
            continue;
        return path.substr(i + 1);
    }
    return path;
}

// The frame of the document information: start records, session check, server-message reset and the
// data-item requirement of the active page; the end record is the caller's.
CZovEdizDocPageNew* EnterInformation(DocFrame& frame, CZovEdizDoc* doc) {
    frame.Enter("%s", "");
    frame.CheckSession();
    frame.ClearServerMessage();
    CZovEdizDocPageNew* page = RequiredActivePage(doc);
    if (page->GetDataItemNumber(4) == 0)
        throw CZovEdizException("", false, kCodeNoDataItem);
    return page;
}

// The number of top-level operands of an AND/OR tree.
int OperandCount(CQDEPANDORConditionListNew& list) {
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    list.GetObjectA(nullptr, &members, &kinds);
    return members.GetSize();
}

// The time control points of a list's display entries.
std::vector<CQDELAdminPointObjectNew*> TimePointsOf(LUMCArray<void*, void*>* entries) {
    std::vector<CQDELAdminPointObjectNew*> out;
    for (void* entry : *entries)
        if (entry != nullptr)
            if (CQDELAdminPointObjectNew* point = static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb())
                if (point->GetType() == kTypeTime)
                    out.push_back(point);
    return out;
}

std::vector<CQDELAdminPointObjectNew*> ConditionTimePoints(CQDEPCondListNew* list) {
    LUMCArray<void*, void*> displays;
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetItemKind(i) == CQDEPCondListNew::kKindDisplay)
            displays.Add(list->GetDetailArray()->GetAt(i));
    return TimePointsOf(&displays);
}

bool HasTimeDataItem(CZovEdizDocPageNew* page) {
    for (void* entry : *page->GetLayoutObject()->GetDataList()->GetDataArray())
        if (entry != nullptr && static_cast<CQDELDataDetailObjectNew*>(entry)->GetDBType() == kDbTypeTime)
            return true;
    return false;
}

// The document's time-point check over its pages, once some page uses a data item of database type 8:
// the time control points must have a period kind other than 0 (all) where the query needs one.
bool TimePointsHavePeriods(const std::vector<CZovEdizDocPageNew*>& pages) {
    bool anyMarked = false;
    for (CZovEdizDocPageNew* page : pages)
        anyMarked = anyMarked || HasTimeDataItem(page);
    if (!anyMarked)
        return true;
    for (CZovEdizDocPageNew* page : pages) {
        CQDEPLayoutNew* layout = page->GetLayoutObject();
        if (HasTimeDataItem(page)) {
            for (CQDELAdminPointObjectNew* point : TimePointsOf(layout->GetColumnList()->GetDisplayPointArray()))
                if (point->GetAllFlagAgg() == 0)
                    return false;
            for (CQDELAdminPointObjectNew* point : ConditionTimePoints(layout->GetCondList()))
                if (point->GetAllFlagCond() == 0)
                    return false;
        }
        for (CQDELAdminPointObjectNew* point : TimePointsOf(layout->GetRowList()->GetDisplayPointArray()))
            if (point->GetAllFlagAgg() == 0)
                return false;
        CQDEPTimeSpanListNew* spans = layout->GetTimeSpanList();
        if (spans->GetCount() > 0) {
            void* first = spans->GetDisplayPointArray()->GetAt(0);
            CQDELAdminPointObjectNew* point =
                first != nullptr ? static_cast<CQDELDisprayColObjectNew*>(first)->GetAdmitOb() : nullptr;
            if (point != nullptr && point->GetAllFlagCond() == 0)
                return false;
        }
    }
    return true;
}

} // namespace

// ---- Title and comment ----------------------------------------------------------------------------

void CZovEdizDoc::GetReportTitle(std::string* title) {
    DocFrame(this, m_pSession, 0, "GetReportTitle").Rewrapping(RewrapRule::kB, nullptr, [&] {
        CZovEdizDocPageNew* page = RequiredActivePage(this);
        title->clear();
        *title = page->GetTitleString().bytes();
    });
}

void CZovEdizDoc::SetReportTitle(const char* text) {
    DocFrame(this, m_pSession, 0, "SetReportTitle").Rewrapping(RewrapRule::kB, nullptr, [&] {
        RequiredActivePage(this);
        const LUMCString title(text == nullptr ? "" : text);
        for (CZovEdizDocPageNew* page : Pages(this))
            page->SetTitleString(title);
    });
}

void CZovEdizDoc::GetReportComment(std::string* comment) {
    DocFrame(this, m_pSession, 0, "GetReportComment").Rewrapping(RewrapRule::kB, nullptr, [&] {
        CZovEdizDocPageNew* page = RequiredActivePage(this);
        comment->clear();
        *comment = page->GetCommentString().bytes();
    });
}

void CZovEdizDoc::SetReportComment(const char* text) {
    DocFrame(this, m_pSession, 0, "SetReportComment").Rewrapping(RewrapRule::kB, nullptr, [&] {
        RequiredActivePage(this)->SetCommentString(LUMCString(text == nullptr ? "" : text));
    });
}

// Per page: its heading (first page only), its label when there are several pages, the line of row and
// column headings with the data headings, and the footing and time-span lines.
void CZovEdizDoc::GetDefaultReportComment(std::string* comment) {
    DocFrame(this, m_pSession, 0, "GetDefaultReportComment").Rewrapping(RewrapRule::kB, nullptr, [&] {
        void* context = m_pSession != nullptr ? m_pSession->GetCVT() : nullptr;
        const std::string pageWord = CQDEDApiResource::LUMAPI_LoadString(context, "LUM45038I", "", "").bytes();
        const std::string byWord = CQDEDApiResource::LUMAPI_LoadString(context, "LUM45039I", "", "").bytes();
        const std::vector<CZovEdizDocPageNew*> pages = Pages(this);
        std::string result;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            CQDEPLayoutNew::StringArray lines;
            pages[i]->GetLayoutObject()->GetAutoCreateCommentString(&lines, kNoLengthLimit);
            const auto line = [&](int k) { return k < lines.GetSize() ? lines[k].bytes() : std::string(); };
            if (i == 0 && !line(0).empty())
                AppendLine(&result, line(0));
            if (pages.size() > 1) {
                LUMCString label;
                label.Format("[%s%d]", pageWord.c_str(), static_cast<int>(i + 1));
                if (!(i == 0 && line(0).empty()))
                    result += kLineBreak;
                result += label.bytes();
            }
            std::string heads = line(2);
            if (!heads.empty() && !line(3).empty())
                heads += " ,";
            heads += line(3);
            if (!heads.empty())
                heads += byWord + " ";
            heads += line(1);
            if (!heads.empty())
                AppendLine(&result, heads);
            for (int k = 4; k < lines.GetSize(); ++k)
                AppendLine(&result, lines[k].bytes());
        }
        *comment = result;
    });
}

void CZovEdizDoc::SetTitleString(LUMCString text) {
    for (CZovEdizDocPageNew* page : Pages(this))
        page->SetTitleString(text);
}

void CZovEdizDoc::SetTitleString(CString text) {
    SetTitleString(MfcToLumc(text));
}

void CZovEdizDoc::SetCommentString(LUMCString text) {
    for (CZovEdizDocPageNew* page : Pages(this))
        page->SetCommentString(text);
}

void CZovEdizDoc::SetCommentString(CString text) {
    SetCommentString(MfcToLumc(text));
}

// ---- Condition texts ------------------------------------------------------------------------------

void CZovEdizDoc::GetConditionString(LUMCString* text) {
    RequiredActivePage(this)->GetConditionString(text);
}

void CZovEdizDoc::GetConditionString(std::string* text) {
    LUMCString engine;
    GetConditionString(&engine);
    text->clear();
    *text = engine.bytes();
}

void CZovEdizDoc::GetConditionString(CString* text) {
    std::string bytes;
    GetConditionString(&bytes);
    *text = CString(bytes.c_str());
}

// Appends to what the caller's text already holds.
void CZovEdizDoc::GetConditionInfoString(std::string* text) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetConditionInfoString, "GetConditionInfoString");
    frame.Start("%s", "START");
    CQDEPLayoutNew::StringArray lines;
    RequiredActivePage(this)->GetLayoutObject()->GetFoottingStringEx(lines, kNoLengthLimit);
    for (const LUMCString& line : lines)
        *text += line.bytes() + kLineBreak;
    frame.Exit("%s", text->c_str());
}

// ---- The working AND/OR list ----------------------------------------------------------------------

CAndOrList* CZovEdizDoc::GetAndOrList() {
    KestApiTrace(m_pSession, this, KEST_TRACE_START_FUNCTION, 0, "CZovEdizDoc::GetAndOrList", "%s",
                 "CZovEdizDoc::GetAndOrList()-start");
    KestApiTrace(m_pSession, this, KEST_TRACE_START_FUNCTION, 0, "CZovEdizDoc::GetAndOrList_Internal", "%s",
                 "CZovEdizDoc::GetAndOrList_Internal()-start");
    if (OperandCount(m_TempAndOrListObject) == 0) {
        m_TempAndOrListObject = *RequiredActivePage(this)->GetLayoutObject()->GetCondList()->GetAndOrListObject();
        KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, 0, "CZovEdizDoc::GetAndOrList_Internal",
                     "m_TempAndOrListObject.m_ObjectArray.GetSize()=%d", OperandCount(m_TempAndOrListObject));
    }
    KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, 0, "CZovEdizDoc::GetAndOrList_Internal", "%s",
                 "CZovEdizDoc::GetAndOrList_Internal()-end");
    CAndOrList* list = &m_TempAndOrListObject;
    // The record keeps the pointer's low 32 bits, as a 32-bit trace field does.
    KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, 0, "CZovEdizDoc::GetAndOrList", "pAndOrList=%d",
                 static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list))));
    KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, 0, "CZovEdizDoc::GetAndOrList", "%s",
                 "CZovEdizDoc::GetAndOrList()-end");
    return list;
}

// Null discards the client's edits; the working list goes back to the active page; any other list is
// refused and nothing changes.
void CZovEdizDoc::SetAndOrList(CAndOrList* list) {
    DocFrame(this, m_pSession, 0, "SetAndOrList").Rewrapping(RewrapRule::kB, nullptr, [&] {
        if (list == nullptr) {
            m_TempAndOrListObject.DeleteContents();
            return;
        }
        if (list != &m_TempAndOrListObject)
            throw CZovEdizException("", false, kCodeNotWorkingList);
        *RequiredActivePage(this)->GetLayoutObject()->GetCondList()->GetAndOrListObject() = m_TempAndOrListObject;
        m_TempAndOrListObject.DeleteContents();
    });
}

// ---- Document information -------------------------------------------------------------------------

void CZovEdizDoc::GetTitle(std::string* title) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetTitle, "GetTitle");
    EnterInformation(frame, this);
    *title = m_DocumentPath.bytes().empty() ? std::string(kUnknownTitle) : FileNameOf(m_DocumentPath.bytes());
    frame.Exit("r:%s", title->c_str());
}

void CZovEdizDoc::GetCreator(std::string* creator) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetCreator, "Creator");
    EnterInformation(frame, this);
    *creator = m_Creator.bytes();
    frame.Exit("r:%s", creator->c_str());
}

void CZovEdizDoc::GetServer(std::string* server) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetServer, "GetServer");
    EnterInformation(frame, this);
    *server = m_ServerName.bytes();
    frame.Exit("r:%s", server->c_str());
}

CString CZovEdizDoc::GetTitle() {
    std::string text;
    GetTitle(&text);
    return CString(text.c_str());
}

CString CZovEdizDoc::GetCreator() {
    std::string text;
    GetCreator(&text);
    return CString(text.c_str());
}

CString CZovEdizDoc::GetServer() {
    std::string text;
    GetServer(&text);
    return CString(text.c_str());
}

void CZovEdizDoc::GetParentTableList(StringArray* tables) {
    RequiredActivePage(this)->GetParentTableList(tables);
}

void CZovEdizDoc::GetParentTableList(CStringArray* tables) {
    StringArray engine;
    GetParentTableList(&engine);
    tables->RemoveAll();
    for (const LUMCString& table : engine)
        tables->Add(LumcToMfc(table));
}

void CZovEdizDoc::GetParentTableList(std::vector<std::string>* tables) {
    StringArray engine;
    GetParentTableList(&engine);
    tables->clear();
    for (const LUMCString& table : engine)
        tables->push_back(table.bytes());
}

// ---- Layout check ---------------------------------------------------------------------------------

// Every page's own check in page order (the first failing page ends the call), then the document's
// time-point check over all pages.
int CZovEdizDoc::CheckLayout(std::string* text1, std::string* text2) {
    DocFrame frame(this, m_pSession, lum_document::kDocCheckLayout, "CheckLayout");
    frame.Enter("%s", "");
    frame.CheckSession();
    const std::vector<CZovEdizDocPageNew*> pages = Pages(this);
    for (CZovEdizDocPageNew* page : pages) {
        int status = 1;
        const int code = page->CheckLayout(&status, text1, text2);
        if (status != 1) {
            int number = 0;
            LUMCString text;
            m_pSession->GetInternalErrorInfo(&number, &text);
            LUMCString message;
            message.Format("Internal Error (%d:%d) - %s", status, number, static_cast<const char*>(text));
            throw CZovEdizException(message, false, kCodePageInternal);
        }
        if (code != kLayoutNormal) {
            frame.Exit("code=%d", code);
            return code;
        }
    }
    if (!TimePointsHavePeriods(pages))
        return kCodeTimePoint;
    frame.Exit("%s", "code=KEST_LAYOUT_NORMAL");
    return kLayoutNormal;
}
