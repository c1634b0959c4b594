// CZovEdizDoc: the document object itself (document/document.h): construction and destruction, the
// session binding, the pages and the active page, the release list of server work tables, the small
// accessors, and the answers the command converter and the object model ask early (DoCalculate,
// DoBeginMerge, GetMasterKind).
//
// Ownership: the document deletes its pages and the merge command object; it never owns the session,
// with which it is registered exactly while it is bound to it. Destruction drops the work tables of
// the release list (servers of kFirstReleasingServer and later) and then deletes the pages, which drop
// their own, both while the session is still bound.
#include <string.h> // explicit_bzero
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "command/newclass.h"
#include "docframe.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumcarray.h"
#include "mfc_types.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

using lum_document::DocFrame;

namespace {

// Catalog versions not yet set.
constexpr std::uint16_t kVersionNotSet = 0xFFFF;
// The first server version whose work tables the document drops, and the command that drops one.
constexpr std::int32_t kFirstReleasingServer = 30200000;
constexpr char kDropTableCommand[] = "LUMLHZ ";

constexpr int kCodeBadPage = 24;    // KEST_ERROR_VALUE
constexpr int kCodeNoMonth = 50;    // KEST_ERROR_MONTH
constexpr int kCodeNoActive = 1;    // no active page, as no session
constexpr int kCodeNoDataItem = 11; // KEST_ERROR_CATALOG

// The serial numbers of the documents of this process, from 1; after 4294967295 they begin again
// at 1 (0 is never given), which no process lives to see.
std::uint32_t NextSerialNumber() {
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
    while (serial == 0)
        serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return serial;
}

CZovEdizDocPageNew* PageAt(LUMCArray<void*, void*>& pages, int index) {
    return static_cast<CZovEdizDocPageNew*>(pages[static_cast<std::size_t>(index)]);
}

bool FileExists(const LUMCString& path) {
    struct stat status {};
    return ::stat(path, &status) == 0;
}

// One number of the document information, in seconds. It is only given for a page that has something to
// report: its data axis holds a data item.
void ReportSeconds(CZovEdizDoc* doc, CZovEdizSession* session, unsigned id, const char* method, long value,
                   long* seconds) {
    DocFrame frame(doc, session, id, method);
    frame.Enter("%s", "");
    frame.CheckSession();
    frame.ClearServerMessage();
    CZovEdizDocPageNew* page = doc->GetActiveDocument();
    if (page == nullptr)
        throw CZovEdizException("", false, kCodeNoActive);
    if (page->GetDataItemNumber(4) == 0)
        throw CZovEdizException("", false, kCodeNoDataItem);
    *seconds = value;
    frame.Exit("r:%ld", *seconds);
}

} // namespace

// ---- Construction and destruction ---------------------------------------------------------------

CZovEdizDoc::CZovEdizDoc()
    : m_pSession(nullptr), m_TimeSpan(0), m_HeaderValue{}, m_IsQdexInfo(0), m_AvailableCPListFilled(0), m_IsLoaded(0),
      m_pMergeCommand(nullptr), m_SupportedCatalogVersion(0), m_StreamCatalogVersion(0),
      m_LoadCatalogVersion(kVersionNotSet), m_SaveCatalogVersion(kVersionNotSet), m_ActivePageIndex(0),
      m_SerialNumber(NextSerialNumber()) {
    DocFrame frame(this, nullptr, lum_document::kDocConstructor, "CZovEdizDoc");
    frame.StartWithoutSession();
    SetCreationTime();
    m_DocPageArray.RemoveAll();
    AddDocument();
    m_ActivePageIndex = 0;
    m_MergeTableName.Empty();
    m_LoadCatalogVersion = kVersionNotSet;
    m_SaveCatalogVersion = kVersionNotSet;
    m_strClassName += "CZovEdizDoc::";
    frame.Exit("%s", "");
}

CZovEdizDoc::~CZovEdizDoc() {
    DocFrame frame(this, m_pSession, lum_document::kDocDestructor, "~CZovEdizDoc");
    frame.Enter("%s", "");
    M_FreeTable();
    DeleteContents();
    for (void* page : m_DocPageArray)
        delete static_cast<CZovEdizDocPageNew*>(page);
    m_DocPageArray.RemoveAll();
    if (m_pSession != nullptr)
        m_pSession->RemoveDocument(this);
    // The connection block's values in clear go with the document, wiped.
    for (LUMCString* value : {&m_QdexUser, &m_QdexPassword, &m_QdexServer})
        if (!value->bytes().empty())
            explicit_bzero(const_cast<char*>(value->bytes().data()), value->bytes().size());
    frame.Exit("%s", "");
}

// ---- Session binding ----------------------------------------------------------------------------

void CZovEdizDoc::SetSession(CZovEdizSession* session) {
    DocFrame frame(this, session, lum_document::kDocSetSession, "SetSession");
    frame.Enter("(" KEST_TRACE_PTR ")", KestTracePointer(session));
    // Null detaches; a session without its communication context is refused as the frame refuses.
    if (session != nullptr)
        frame.CheckSession();
    if (m_pSession != nullptr && m_pSession != session)
        m_pSession->RemoveDocument(this);
    m_pSession = session;
    if (session != nullptr)
        session->AddDocument(this);
    m_ControlPointList.SetSession(session, this);
    m_DataItemList.SetSession(session, this);
    for (void* page : m_DocPageArray)
        if (page != nullptr)
            static_cast<CZovEdizDocPageNew*>(page)->SetSession(session, this);
    frame.Exit("%s", "");
}

// ---- Pages --------------------------------------------------------------------------------------

int CZovEdizDoc::AddDocument() {
    m_DocPageArray.Add(new CZovEdizDocPageNew(this));
    return 1;
}

int CZovEdizDoc::GetDocumentPageNumber() {
    return m_DocPageArray.GetSize();
}

int CZovEdizDoc::GetDocPageNumber() {
    return m_DocPageArray.GetSize();
}

void CZovEdizDoc::GetDocumentPageArray(LUMCArray<void*, void*>* pages) {
    pages->RemoveAll();
    for (void* page : m_DocPageArray)
        pages->Add(page);
}

void CZovEdizDoc::GetDocumentPageArray(CPtrArray* pages) {
    pages->SetSize(0);
    LUMCArray<void*, void*> engine;
    GetDocumentPageArray(&engine);
    pages->SetSize(engine.GetSize());
    for (int i = 0; i < engine.GetSize(); ++i)
        pages->SetAt(i, engine.GetAt(i));
}

int CZovEdizDoc::GetActivePageIndex() {
    return m_ActivePageIndex;
}

int CZovEdizDoc::SetActivePageIndex(int index) {
    if (index < 0 || index > m_DocPageArray.GetSize() - 1)
        return 0;
    m_ActivePageIndex = index;
    return 1;
}

int CZovEdizDoc::GetActiveDocPage() {
    return m_ActivePageIndex + 1;
}

void CZovEdizDoc::SetActiveDocPage(int number) {
    if (SetActivePageIndex(number - 1) == 0)
        throw CZovEdizException("", false, kCodeBadPage);
}

CZovEdizDocPageNew* CZovEdizDoc::GetActiveDocument() {
    if (m_ActivePageIndex < 0 || m_ActivePageIndex >= m_DocPageArray.GetSize())
        return nullptr;
    return PageAt(m_DocPageArray, m_ActivePageIndex);
}

void CZovEdizDoc::DeleteContents() {
    // The working AND/OR list names condition entries of the pages, which go now.
    m_TempAndOrListObject.DeleteContents();
    for (void* page : m_DocPageArray)
        if (page != nullptr)
            static_cast<CZovEdizDocPageNew*>(page)->DeleteContents();
    delete m_pMergeCommand;
    m_pMergeCommand = nullptr;
    m_IsLoaded = 0;
    m_ActivePageIndex = 0;
}

// ---- Small accessors ----------------------------------------------------------------------------

int CZovEdizDoc::GetIsQdexInfo() {
    return m_IsQdexInfo;
}

// A client that asks for the list may change what it offers: the available control points are taken
// again from it when next asked for.
CControlPointList* CZovEdizDoc::GetControlPointList() {
    m_AvailableCPList.clear();
    m_AvailableCPListFilled = 0;
    return &m_ControlPointList;
}

CDataItemList* CZovEdizDoc::GetDataItemList() {
    return &m_DataItemList;
}

void CZovEdizDoc::SetCreationTime() {
    m_DocTime = LUMCTime::GetTickCount();
}

unsigned short CZovEdizDoc::GetLoadCatalogVersion() {
    return m_LoadCatalogVersion;
}

void CZovEdizDoc::SetLoadCatalogVersion(unsigned short version) {
    m_LoadCatalogVersion = version;
}

unsigned short CZovEdizDoc::GetSaveCatalogVersion() {
    return m_SaveCatalogVersion;
}

void CZovEdizDoc::SetSaveCatalogVersion(unsigned short version) {
    m_SaveCatalogVersion = version;
    for (void* page : m_DocPageArray)
        if (page != nullptr)
            static_cast<CZovEdizDocPageNew*>(page)->SetSaveCatalogVersion(version);
}

void CZovEdizDoc::GetDefaultCurrentMonth(int* year, int* month) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetDefaultCurrentMonth, "GetDefaultCurrentMonth");
    frame.Enter("%s", "");
    frame.CheckSession();
    frame.ClearServerMessage();
    std::int32_t y = 0;
    std::int32_t m = 0;
    if (CQDEIGetInfo().GetCurrentMonth(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), &y, &m) == 0)
        throw CZovEdizException(m_pSession->GetServerMessage(), true, kCodeNoMonth);
    *year = y;
    *month = m;
    frame.Exit("r:%ld,%ld", static_cast<long>(*year), static_cast<long>(*month));
}

void CZovEdizDoc::GetTime(long* seconds) {
    ReportSeconds(this, m_pSession, lum_document::kDocGetTime, "GetTime", m_DocTime.GetTime(), seconds);
}

void CZovEdizDoc::GetTimeSpan(long* seconds) {
    ReportSeconds(this, m_pSession, lum_document::kDocGetTimeSpan, "GetTimeSpan", m_TimeSpan, seconds);
}

CTime CZovEdizDoc::GetTime() {
    long seconds = 0;
    GetTime(&seconds);
    return CTime(static_cast<int64_t>(seconds));
}

CTimeSpan CZovEdizDoc::GetTimeSpan() {
    long seconds = 0;
    GetTimeSpan(&seconds);
    return CTimeSpan(static_cast<int64_t>(seconds));
}

// No upper bound: the first free name wins, and a folder holds finitely many files.
LUMCString CZovEdizDoc::CreateOutPutFile(LUMCString directory, LUMCString name, LUMCString extension) {
    LUMCString path = directory + name + "." + extension;
    for (long suffix = 1; FileExists(path); ++suffix) {
        LUMCString number;
        number.Format("_%ld.", suffix);
        path = directory + name + number + extension;
    }
    return path;
}

LUMCString CZovEdizDoc::GetMergeTableName() {
    return m_MergeTableName;
}

// ---- Release list -------------------------------------------------------------------------------

void CZovEdizDoc::M_AddReleaseTableList(LUMCString name) {
    for (const LUMCString& present : m_ReleaseTableList)
        if (present == name)
            return;
    m_ReleaseTableList.Add(name);
}

void CZovEdizDoc::M_AddReleaseTableList(StringArray& names) {
    for (const LUMCString& name : names)
        M_AddReleaseTableList(name);
}

void CZovEdizDoc::M_GetReleaseTableList(StringArray* names) {
    names->RemoveAll();
    for (const LUMCString& name : m_ReleaseTableList)
        names->Add(name);
}

// Runs inside the destructor: a failing drop is passed over so that the others and the destruction
// still happen; the table stays on the server, which is all a failed drop can mean.
void CZovEdizDoc::M_FreeTable() {
    if (m_pSession == nullptr || m_pSession->GetServerVersion() < kFirstReleasingServer)
        return;
    const StringArray names = m_ReleaseTableList;
    for (const LUMCString& name : names) {
        const LUMCString command = LUMCString(kDropTableCommand) + name;
        long returnValue = 0;
        try {
            m_pSession->ExecuteCommand(command, &returnValue, "", "");
        } catch (const CZovEdizException&) {
            continue;
        }
    }
}

void CZovEdizDoc::ReleaseWorkTables() {
    M_FreeTable();
    m_ReleaseTableList.RemoveAll();
    for (void* page : m_DocPageArray)
        if (page != nullptr)
            static_cast<CZovEdizDocPageNew*>(page)->FreeTableAndForget();
}

// ---- Answers for the converter and the object model ---------------------------------------------

int CZovEdizDoc::DoCalculate() {
    for (void* slot : m_DocPageArray) {
        auto* page = static_cast<CZovEdizDocPageNew*>(slot);
        if (page == nullptr)
            continue;
        CQDEPDataListNew* data = page->GetLayoutObject()->GetDataList();
        for (void* item : *data->GetDataArray())
            if (item != nullptr && static_cast<CQDELDataDetailObjectNew*>(item)->IsExpObject())
                return 1;
    }
    return 0;
}

int CZovEdizDoc::DoBeginMerge() {
    return m_pMergeCommand == nullptr ? 0 : m_pMergeCommand->DoBeginMerge();
}

int CZovEdizDoc::GetMasterKind(int location, int index) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetMasterKind, "GetMasterKind");
    frame.EnterWithArguments("locate=%d, index=%d", location, index);
    CZovEdizDocPageNew* page = GetActiveDocument();
    if (page == nullptr)
        throw CZovEdizException("", false, kCodeNoActive);
    const int kind = page->GetMasterKind(location, index);
    frame.Exit("return %d", kind);
    return kind;
}
