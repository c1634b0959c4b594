// CZovEdizDoc: the drill step, drill jump and drill detail, forwarded to the active page (docdrill.h).
#include "docdrill.h"

#include <utility>
#include <vector>

#include "docframe.h"
#include "document/document.h"
#include "objects/docpage.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

using namespace lum_document;

// The frame of a drill operation: without a session `noSessionCode`; the server message cleared; the
// body's CZovEdizException thrown again on server exactly when it carries a text.
template <class Body> decltype(auto) Drill(CZovEdizDoc* doc, int noSessionCode, Body&& body) {
    // The session is tested before the body runs, so its code wins over the page codes: an unbound
    // two-page document answers StartDrillJump with 13, not 97.
    CZovEdizSession* session = doc->GetSession();
    if (session == nullptr)
        throw CZovEdizException("", false, noSessionCode);
    // Cleared before the body, so that a text left by an earlier call cannot be taken for this
    // operation's.
    session->ClearServerMessage();
    try {
        // The decltype(auto) return lets one frame serve bodies that return a document and bodies
        // that return nothing. Exceptions of other types pass through unchanged.
        return body();
    } catch (const CZovEdizException& caught) {
        throw Rewrapped(caught, RewrapRule::kB, session, nullptr);
    }
}

CZovEdizDocPageNew* ActivePage(CZovEdizDoc* doc) {
    // A document can have a page and still no active one, for example one page with active index
    // 3. The callers dereference the result without a test of their own.
    CZovEdizDocPageNew* page = doc->GetActiveDocument();
    if (page == nullptr)
        throw CZovEdizException("", false, kDrillCodeNoActivePage);
    return page;
}

// A drill starts on the page of a one-page document.
CZovEdizDocPageNew* OnlyPage(CZovEdizDoc* doc) {
    // The count is tested before the active page, so a document without pages raises 97 and not
    // 102; two pages raise 97 even when one of them is active.
    if (doc->GetDocumentPageNumber() != 1)
        throw CZovEdizException("", false, kDrillCodeNotOnePage);
    return ActivePage(doc);
}

// The drill-detail bodies refuse a bound session whose context is gone as the call frame does.
void RequireLiveSession(CZovEdizDoc* doc, DocFrame& frame) {
    // EndDrillDetail has no Drill frame around it, so its code 13 for an unbound document comes
    // from this test. It stands before CheckSession, which deals with the bound session.
    if (doc->GetSession() == nullptr)
        throw CZovEdizException("", false, kDrillCodeNoSession);
    frame.CheckSession();
}

} // namespace

// ---- Drill step and drill jump ------------------------------------------------------------------

CZovEdizDoc* CZovEdizDoc::CreateDrillStepDoc(int frameType, unsigned int column, unsigned int row) {
    return Drill(this, kDrillCodeNoSession, [&] { return CreateDrillStepDoc_Internal(frameType, column, row); });
}

CZovEdizDoc* CZovEdizDoc::CreateDrillStepDoc_Internal(int frameType, unsigned int column, unsigned int row) {
    // The frame is set up again here, so a direct call of this form gets the same session check
    // and code as the public one.
    return Drill(this, kDrillCodeNoSession, [&] { return OnlyPage(this)->CreateDrillStepDoc(frameType, column, row); });
}

void CZovEdizDoc::StartDrillJump(int frameType, unsigned int column, unsigned int row, CControlPoint** source,
                                 std::vector<CControlPoint*>* targets) {
    Drill(this, kDrillCodeNoSession, [&] { StartDrillJump_Internal(frameType, column, row, source, targets); });
}

void CZovEdizDoc::StartDrillJump_Internal(int frameType, unsigned int column, unsigned int row, CControlPoint** source,
                                          std::vector<CControlPoint*>* targets) {
    Drill(this, kDrillCodeNoSession, [&] { OnlyPage(this)->StartDrillJump(frameType, column, row, source, targets); });
}

CZovEdizDoc* CZovEdizDoc::CreateDrillJumpDoc(CControlPoint* target) {
    // A missing session and a missing active page share code 102 here. The page count is not
    // tested: a create on a two-page document reaches the page, which decides whether a drill was
    // started.
    return Drill(this, kDrillCodeNoActivePage, [&] { return CreateDrillJumpDoc_Internal(target); });
}

CZovEdizDoc* CZovEdizDoc::CreateDrillJumpDoc_Internal(CControlPoint* target) {
    return Drill(this, kDrillCodeNoActivePage, [&] { return ActivePage(this)->CreateDrillJumpDoc(target); });
}

void CZovEdizDoc::EndDrillJump() {
    EndDrillJump_Internal();
}

void CZovEdizDoc::EndDrillJump_Internal() {
    // Ending needs no session and does not clear the server message. Without an active page there
    // is nothing to end, and the page's own exceptions leave as they were raised.
    if (CZovEdizDocPageNew* page = GetActiveDocument())
        page->EndDrillJump();
}

// ---- Drill detail -------------------------------------------------------------------------------

void CZovEdizDoc::StartDrillDetail(std::vector<unsigned int> rows, std::vector<unsigned int> columns,
                                   std::vector<CGroupObject*>* groups) {
    // The vectors are moved through both levels instead of copied, so each body may run just once.
    Drill(this, kDrillCodeNoSession, [&] { StartDrillDetail_Internal(std::move(rows), std::move(columns), groups); });
}

void CZovEdizDoc::StartDrillDetail_Internal(std::vector<unsigned int> rows, std::vector<unsigned int> columns,
                                            std::vector<CGroupObject*>* groups) {
    // The start record is written before the checks. The end record is written on the last line
    // alone, so a refused call shows a start without an end.
    DocFrame frame(this, m_pSession, kDocStartDrillDetail, "StartDrillDetail");
    frame.Start("%s", "");
    RequireLiveSession(this, frame);
    Drill(this, kDrillCodeNoSession,
          [&] { OnlyPage(this)->StartDrillDetail(std::move(rows), std::move(columns), groups); });
    frame.Exit("%s", "");
}

CZovEdizDoc* CZovEdizDoc::CreateDrillDetailDoc(CGroupObject* group) {
    return Drill(this, kDrillCodeNoActivePage, [&] { return CreateDrillDetailDoc_Internal(group); });
}

// The start and end records name the method differently, as the trace has always shown them.
CZovEdizDoc* CZovEdizDoc::CreateDrillDetailDoc_Internal(CGroupObject* group) {
    // Each record has its own temporary frame because the two names differ. There is no
    // live-session check here, so a session whose context is gone still gets as far as the page.
    DocFrame(this, m_pSession, kDocCreateDrillDetailDoc, "CreateDrillDetail")
        .Start("(" KEST_TRACE_PTR ")", KestTracePointer(group));
    CZovEdizDoc* document =
        Drill(this, kDrillCodeNoActivePage, [&] { return ActivePage(this)->CreateDrillDetailDoc(group); });
    DocFrame(this, m_pSession, kDocCreateDrillDetailDoc, "CreateDrillDetailDoc")
        .Exit("(" KEST_TRACE_PTR ")", KestTracePointer(document));
    return document;
}

void CZovEdizDoc::EndDrillDetail() {
    EndDrillDetail_Internal();
}

void CZovEdizDoc::EndDrillDetail_Internal() {
    DocFrame frame(this, m_pSession, kDocEndDrillDetail, "EndDrillDetail");
    frame.Start("%s", "");
    RequireLiveSession(this, frame);
    if (CZovEdizDocPageNew* page = GetActiveDocument())
        page->EndDrillDetail();
    frame.Exit("%s", "");
}

void CZovEdizDoc::CanUseDrillDetail(int* result) {
    CanUseDrillDetail_Internal(result);
}

void CZovEdizDoc::CanUseDrillDetail_Internal(int* result) {
    // Needs no session and answers 101 instead of raising when no page is active. The result
    // pointer is written without a test, so it must not be null.
    if (CZovEdizDocPageNew* page = GetActiveDocument())
        page->CanUseDrillDetail(result);
    else
        *result = kDrillDetailNotUsable;
}

void CZovEdizDoc::SetDrillDetail(int mode) {
    // The outer frame tests the session first, so callers of this form see code 1; the 13 of the
    // inner frame shows when the _Internal form is called directly.
    Drill(this, kDrillCodeNoSessionForSetting, [&] { SetDrillDetail_Internal(mode); });
}

void CZovEdizDoc::SetDrillDetail_Internal(int mode) {
    // A missing active page is no error here: the mode is dropped and the call ends normally.
    Drill(this, kDrillCodeNoSession, [&] {
        if (CZovEdizDocPageNew* page = GetActiveDocument())
            page->SetDrillDetail(mode);
    });
}
