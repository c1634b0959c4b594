// CZovEdizDocPageNew as an object: construction, binding to a session and a document, contents,
// catalog versions, the lookup of objects by unique id, the plain accessors and the server work tables
// that the page drops when it goes away.
//
// The page never deletes its session or its document. What it owns beyond its embedded layout and
// result table (the command object, the drill document until it is handed out, the drill objects) is
// never shared by a copy: a copy or an assignment starts without any of them, so no object is freed
// twice.
#include "objects/docpage.h"

#include "command/newclass.h"
#include "document/document.h"
#include "dump_scope.h"
#include "objects/controlpoint.h"
#include "objects/groupobject.h"
#include "session/session.h"

namespace {
constexpr char kChainElement[] = "CZovEdizDocPageNew::";
constexpr char kReleaseCommand[] = "LUMLHZ ";
constexpr char kDataFuncNone[] = "NULL";
} // namespace

CZovEdizDocPageNew::CZovEdizDocPageNew() : CZovEdizDocPageNew(nullptr) {}

CZovEdizDocPageNew::CZovEdizDocPageNew(CZovEdizDoc* document)
    : m_pCommand(nullptr), m_pSession(nullptr), m_TimeSpan(0), m_FetchCount(0), m_TotalNumber(0), m_CanSaveCatalog(0),
      m_pDocument(nullptr), m_LoadCatalogVersion(0), m_SaveCatalogVersion(ZOV_NONE_WORD), m_LoadDataNumber(0),
      m_DataFunc(kDataFuncNone), m_IsFlowInspector(0), m_OutputLimit(0), m_OutputRecordNumber(0), m_ReservedValue1(0),
      m_ReservedValue2(0), m_ReservedValue3(0), m_ReservedValue4(0), m_ReservedValue5(0), m_pDrillDoc(nullptr),
      m_DrillFrameType(0), m_DrillKind(0), m_DrillDocHandedOut(0), m_pDrillJumpDCO(nullptr), m_DrillJumpInsertIndex(0) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CZovEdizDocPageNew");
    m_strClassName += kChainElement;
    if (document != nullptr)
        SetSession(document->GetSession(), document);
}

// Member by member, but the copy starts without a command object, drill document or drill objects:
// those stay with the source, which alone deletes them.
CZovEdizDocPageNew::CZovEdizDocPageNew(const CZovEdizDocPageNew& other)
    : CZovedizObject(other), m_ResultTable(other.m_ResultTable), m_Layout(other.m_Layout), m_pCommand(nullptr),
      m_pSession(other.m_pSession), m_Time(other.m_Time.GetTime()), m_TimeSpan(other.m_TimeSpan),
      m_FetchCount(other.m_FetchCount), m_StartTime(other.m_StartTime.GetTime()),
      m_WorkTableName(other.m_WorkTableName), m_ReleaseTableList(other.m_ReleaseTableList),
      m_TotalNumber(other.m_TotalNumber), m_CanSaveCatalog(other.m_CanSaveCatalog), m_pDocument(other.m_pDocument),
      m_LoadCatalogVersion(other.m_LoadCatalogVersion), m_SaveCatalogVersion(other.m_SaveCatalogVersion),
      m_ObjectTable(other.m_ObjectTable), m_LoadDataNumber(other.m_LoadDataNumber), m_DataFunc(other.m_DataFunc),
      m_IsFlowInspector(other.m_IsFlowInspector), m_OutputLimit(other.m_OutputLimit),
      m_OutputRecordNumber(other.m_OutputRecordNumber), m_ReservedText1(other.m_ReservedText1),
      m_ReservedText2(other.m_ReservedText2), m_ReservedText3(other.m_ReservedText3),
      m_ReservedText4(other.m_ReservedText4), m_ReservedText5(other.m_ReservedText5),
      m_ReservedValue1(other.m_ReservedValue1), m_ReservedValue2(other.m_ReservedValue2),
      m_ReservedValue3(other.m_ReservedValue3), m_ReservedValue4(other.m_ReservedValue4),
      m_ReservedValue5(other.m_ReservedValue5), m_pDrillDoc(nullptr), m_DrillFrameType(other.m_DrillFrameType),
      m_DrillCell1(other.m_DrillCell1), m_DrillCell2(other.m_DrillCell2), m_DrillCell3(other.m_DrillCell3),
      m_DrillKind(other.m_DrillKind), m_DrillDocHandedOut(0), m_pDrillJumpDCO(other.m_pDrillJumpDCO),
      m_DrillJumpTargetPtblIds(other.m_DrillJumpTargetPtblIds), m_DrillJumpInsertIndex(other.m_DrillJumpInsertIndex),
      m_DrillDetailParentTables(other.m_DrillDetailParentTables) {}

// As the copy: this page first lets go of its own command object and drill objects, then takes the
// source's settings and none of the source's owned objects.
CZovEdizDocPageNew& CZovEdizDocPageNew::operator=(const CZovEdizDocPageNew& other) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::operator=");
    if (this == &other)
        return *this;
    delete m_pCommand;
    m_pCommand = nullptr;
    ReleaseDrillObjects();
    CZovedizObject::operator=(other);
    m_ResultTable = other.m_ResultTable;
    m_Layout = other.m_Layout;
    m_pSession = other.m_pSession;
    m_Time = other.m_Time;
    m_TimeSpan = other.m_TimeSpan;
    m_FetchCount = other.m_FetchCount;
    m_StartTime = other.m_StartTime;
    m_WorkTableName = other.m_WorkTableName;
    m_ReleaseTableList = other.m_ReleaseTableList;
    m_TotalNumber = other.m_TotalNumber;
    m_CanSaveCatalog = other.m_CanSaveCatalog;
    m_pDocument = other.m_pDocument;
    m_LoadCatalogVersion = other.m_LoadCatalogVersion;
    m_SaveCatalogVersion = other.m_SaveCatalogVersion;
    m_ObjectTable = other.m_ObjectTable;
    m_LoadDataNumber = other.m_LoadDataNumber;
    m_DataFunc = other.m_DataFunc;
    m_IsFlowInspector = other.m_IsFlowInspector;
    m_OutputLimit = other.m_OutputLimit;
    m_OutputRecordNumber = other.m_OutputRecordNumber;
    m_ReservedText1 = other.m_ReservedText1;
    m_ReservedText2 = other.m_ReservedText2;
    m_ReservedText3 = other.m_ReservedText3;
    m_ReservedText4 = other.m_ReservedText4;
    m_ReservedText5 = other.m_ReservedText5;
    m_ReservedValue1 = other.m_ReservedValue1;
    m_ReservedValue2 = other.m_ReservedValue2;
    m_ReservedValue3 = other.m_ReservedValue3;
    m_ReservedValue4 = other.m_ReservedValue4;
    m_ReservedValue5 = other.m_ReservedValue5;
    m_DrillFrameType = other.m_DrillFrameType;
    m_DrillCell1 = other.m_DrillCell1;
    m_DrillCell2 = other.m_DrillCell2;
    m_DrillCell3 = other.m_DrillCell3;
    m_DrillKind = other.m_DrillKind;
    m_pDrillJumpDCO = other.m_pDrillJumpDCO;
    m_DrillJumpTargetPtblIds = other.m_DrillJumpTargetPtblIds;
    m_DrillJumpInsertIndex = other.m_DrillJumpInsertIndex;
    m_DrillDetailParentTables = other.m_DrillDetailParentTables;
    return *this;
}

// The work tables go first, while the session is still known; the layout and the result table are
// destroyed last, as members.
CZovEdizDocPageNew::~CZovEdizDocPageNew() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::~CZovEdizDocPageNew");
    if (m_pSession != nullptr)
        FreeTable();
    DeleteContents();
    ReleaseDrillObjects();
}

void CZovEdizDocPageNew::ReleaseDrillObjects() {
    if (m_pDrillDoc != nullptr && m_DrillDocHandedOut == 0)
        delete m_pDrillDoc;
    m_pDrillDoc = nullptr;
    for (CControlPoint* target : m_DrillJumpTargets)
        delete target;
    m_DrillJumpTargets.clear();
    for (int i = 0; i < m_DrillJumpWorkObjects.GetSize(); ++i)
        delete static_cast<StringArray*>(m_DrillJumpWorkObjects.GetAt(i));
    m_DrillJumpWorkObjects.RemoveAll();
    for (CGroupObject* group : m_DrillDetailGroups)
        delete group;
    m_DrillDetailGroups.clear();
}

// ---- Binding, contents and catalog versions -----------------------------------------------------

void CZovEdizDocPageNew::SetSession(CZovEdizSession* session, CZovEdizDoc* document) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetSession");
    m_pSession = session;
    m_pDocument = document;
    m_Layout.SetSession(session);
    m_Layout.SetDocument(document);
}

CZovEdizSession* CZovEdizDocPageNew::GetSession() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetSession");
    return m_pSession;
}

CZovEdizDoc* CZovEdizDocPageNew::GetDocumentPtr() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDocumentPtr");
    return m_pDocument;
}

// The page's settings, release list and drill state stay.
void CZovEdizDocPageNew::DeleteContents() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::DeleteContents");
    if (m_pSession != nullptr)
        m_ResultTable.CloseTBL();
    m_Layout.DeleteContents();
    delete m_pCommand;
    m_pCommand = nullptr;
}

int CZovEdizDocPageNew::Initialize() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::Initialize");
    return m_Layout.Initialize();
}

// With the check mode on, a layout that names something the dictionary no longer has fails the check;
// the mask modes are refreshed either way.
int CZovEdizDocPageNew::CheckExistAll() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CheckExistAll");
    if (m_Layout.GetCheckMode() != 0 && m_Layout.CheckExistAll() == 0)
        return 0;
    return m_Layout.CheckMaskModeAll();
}

CZovedizObject* CZovEdizDocPageNew::GetObjectForUniqueID(unsigned int uid) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetObjectForUniqueID");
    for (int i = 0; i < m_ObjectTable.GetSize(); ++i) {
        auto* object = static_cast<CZovedizObject*>(m_ObjectTable.GetAt(i));
        if (object != nullptr && object->GetUID() == uid)
            return object;
    }
    return nullptr;
}

unsigned short CZovEdizDocPageNew::GetLoadCatalogVersion() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetLoadCatalogVersion");
    return m_LoadCatalogVersion;
}

void CZovEdizDocPageNew::SetLoadCatalogVersion(unsigned short version) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetLoadCatalogVersion");
    m_LoadCatalogVersion = version;
}

unsigned short CZovEdizDocPageNew::GetSaveCatalogVersion() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetSaveCatalogVersion");
    return m_SaveCatalogVersion;
}

void CZovEdizDocPageNew::SetSaveCatalogVersion(unsigned short version) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetSaveCatalogVersion");
    m_SaveCatalogVersion = version;
    m_Layout.SetSaveCatalogVersion(version);
}

// ---- Plain accessors ----------------------------------------------------------------------------

CQDEPLayoutNew* CZovEdizDocPageNew::GetLayoutObject() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetLayoutObject");
    return &m_Layout;
}

CQDETBLServer* CZovEdizDocPageNew::GetTableObject() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTableObject");
    return &m_ResultTable;
}

CQDEZNewClass* CZovEdizDocPageNew::GetAggCommandObject() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetAggCommandObject");
    return m_pCommand;
}

LUMCTime& CZovEdizDocPageNew::GetTime() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTime");
    return m_Time;
}

int32_t& CZovEdizDocPageNew::GetTimeSpan() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTimeSpan");
    return m_TimeSpan;
}

LUMCString CZovEdizDocPageNew::GetWorkTableName() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetWorkTableName");
    return m_WorkTableName;
}

int CZovEdizDocPageNew::GetTotalNumber() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTotalNumber");
    return m_TotalNumber;
}

void CZovEdizDocPageNew::SetIsFlowInspector(int flag) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetIsFlowInspector");
    m_IsFlowInspector = flag;
}

int CZovEdizDocPageNew::GetIsFlowInspector() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetIsFlowInspector");
    return m_IsFlowInspector;
}

int CZovEdizDocPageNew::IsDrawCateEveryCol() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::IsDrawCateEveryCol");
    return (m_Layout.GetOptionInf() & 0x8000) != 0 ? 1 : 0;
}

int CZovEdizDocPageNew::IsDrawCateEveryRow() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::IsDrawCateEveryRow");
    return (m_Layout.GetOptionInf() & 0x4000) != 0 ? 1 : 0;
}

// ---- Server work tables -------------------------------------------------------------------------

void CZovEdizDocPageNew::AddReleaseTableList(LUMCString name) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::AddReleaseTableList");
    for (int i = 0; i < m_ReleaseTableList.GetSize(); ++i)
        if (m_ReleaseTableList.GetAt(i) == name)
            return;
    m_ReleaseTableList.Add(name);
}

void CZovEdizDocPageNew::AddReleaseTableList(StringArray& names) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::AddReleaseTableList");
    for (int i = 0; i < names.GetSize(); ++i)
        AddReleaseTableList(names.GetAt(i));
}

void CZovEdizDocPageNew::GetReleaseTableList(StringArray* names) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReleaseTableList");
    *names = m_ReleaseTableList;
}

// A drop that fails (the table may never have been made) must not keep the others from going.
void CZovEdizDocPageNew::FreeTable() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::FreeTable");
    if (m_pSession == nullptr || m_pSession->GetServerVersion() < kFirstReleasingServer)
        return;
    const StringArray names(m_ReleaseTableList);
    for (int i = 0; i < names.GetSize(); ++i) {
        LUMCString command(kReleaseCommand);
        command += names.GetAt(i);
        long result = 0;
        m_pSession->ExecuteCommand(command, &result, "", "");
    }
}

void CZovEdizDocPageNew::FreeTableAndForget() {
    FreeTable();
    m_ReleaseTableList.RemoveAll();
}
