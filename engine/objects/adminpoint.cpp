// CQDELAdminPointObjectNew as a whole: construction, copy and destruction, assignment and detail
// copy with the rebuild of the display columns, clearing, comparison, the identity setters and the
// save catalog version; the open and selected marks, the command options, the view-point checks
// and the description cache.
#include "objects/adminpoint.h"

#include <memory>

#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/controlpointinfo.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects/groupingid.h"
#include "state_flags.h"

namespace {

constexpr char kClassName[] = "CQDELAdminPointObjectNew::";
constexpr char kTimeColumnClass[] = "CQDELDisplayTimeObjectNew";
// The classes a control point may be linked to as its parent or child view point.
constexpr const char* kViewPointClasses[] = {"CQDELAdminPointObjectNew", "CQDELTimePointObjectNew",
                                             "CQDELTimeTemplateObjectNew"};
// When the record date was set, until a record or the user sets it.
constexpr std::int32_t kRecordDateSetDefault = 834048000;

CQDELDisprayColObjectNew* Column(void* element) {
    return static_cast<CQDELDisprayColObjectNew*>(element);
}

// The columns a control point has taken aside while it rebuilds its list: those not taken back are
// destroyed when the rebuild ends, also when it ends by an exception.
class ColumnsAside {
public:
    explicit ColumnsAside(CControlPoint::PtrList* from) : columns_(*from) { from->RemoveAll(); }
    ~ColumnsAside() {
        for (void* column : columns_)
            delete Column(column);
    }
    ColumnsAside(const ColumnsAside&) = delete;
    ColumnsAside& operator=(const ColumnsAside&) = delete;

    // The first column with the id, which the caller now owns; null when there is none.
    CQDELDisprayColObjectNew* Take(std::uint32_t id) {
        for (void*& column : columns_)
            if (column != nullptr && Column(column)->GetId() == id) {
                CQDELDisprayColObjectNew* taken = Column(column);
                column = nullptr;
                return taken;
            }
        return nullptr;
    }

private:
    CControlPoint::PtrList columns_;
};

// Fills `columns` (empty) for `owner` after the source's columns, in their order: a column aside
// with the same display-column id is reused, else a new one is made, of the time class when the
// source's is one and `keepTimeClass` is set. A column belongs to the list from the moment it is
// assigned.
void RebuildColumns(CControlPoint::PtrList* columns, const CControlPoint::PtrList& sourceColumns,
                    CQDELAdminPointObjectNew* owner, bool keepTimeClass, ColumnsAside* aside) {
    for (void* element : sourceColumns) {
        CQDELDisprayColObjectNew* from = Column(element);
        std::unique_ptr<CQDELDisprayColObjectNew> column(aside->Take(from->GetId()));
        if (!column) {
            if (keepTimeClass && from->IsKindOf(LUMCString(kTimeColumnClass)) != 0)
                column = std::make_unique<CQDELDisplayTimeObjectNew>();
            else
                column = std::make_unique<CQDELDisprayColObjectNew>();
        }
        *column = *from;
        column->SetAdmitOb(owner);
        columns->Add(column.get());
        column.release();
    }
}

void DestroyColumns(CControlPoint::PtrList* columns) {
    for (void* column : *columns)
        delete Column(column);
    columns->RemoveAll();
}

// The object root of a pointer that may point to any object of the model: reached only through
// the root, which every class of the model has at the same address, before the class is known.
const CZovedizObject* AsObject(const CQDELAdminPointObjectNew* point) {
    return reinterpret_cast<const CZovedizObject*>(point);
}

// 1 for null or an object of the class of the chain `own`, 4 for any other object.
int CheckLinkedViewPoint(const LUMCString& own, const CQDELAdminPointObjectNew* point) {
    if (point == nullptr)
        return 1;
    const CZovedizObject* object = AsObject(point);
    bool viewPoint = false;
    for (const char* name : kViewPointClasses)
        viewPoint = viewPoint || object->IsKindOf(LUMCString(name)) != 0;
    if (!viewPoint)
        return 4;
    return object->GetClassNameA().bytes() == own.bytes() ? 1 : 4;
}

template <class List> void InsertAtFront(List* into, const List& from) {
    into->insert(into->begin(), from.begin(), from.end());
}

} // namespace

// ---- Construction, copy and destruction ---------------------------------------------------------

// The save catalog version, the loaded sort values and the link ids start as "not set".
CQDELAdminPointObjectNew::CQDELAdminPointObjectNew(CZovEdizSession* session, CZovEdizDoc* document)
    : m_pSession(session), m_pDocument(document), m_nLoadedSortFlag(1), m_dwLoadedSortKey(ZOV_NONE_ID),
      m_dwLoadedSortOrder(ZOV_NONE_ID), m_nSaveCatalogVersion(ZOV_NONE_WORD), m_iCond_TrueFalse(0),
      m_iCond_TrueFalseSaved(0), m_dwViewPointId(0), m_nType(0), m_dwDataType(0), m_nMaster(0),
      m_nSortIndex(ZOV_NONE_WORD), m_iSortAuto(1), m_dwDicType(0), m_nIconType(0), m_nStateFlag(0), m_iExistFlag(1),
      m_nGetInfoFlag(0), m_pParentViewPoint(nullptr), m_pChildViewPoint(nullptr), m_uParentAdminUID(ZOV_NONE_ID),
      m_uChildAdminUID(ZOV_NONE_ID), m_iIsRecordDate(0), m_DefaultRecordDate{}, m_RecordDate{},
      m_tRecordDateSet(kRecordDateSetDefault), m_iFixedItem(0), m_iMaskMode(1), m_iIsDispTotal(1), m_nBaseCaseType(0),
      m_nWhereInCondType(1), m_pControlPointInfo(nullptr), m_iIsDispAsData(0), m_iIsRequiredCond(0), m_iExtra1(0),
      m_iExtra2(0) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CQDELAdminPointObjectNew");
    m_strClassName += kClassName;
}

// Every value is copied, but the copy owns what it destroys: display columns of its own, equal to
// the source's and of the same classes, and no description record (it asks the dictionary again).
// The chain comes with the root, so a derived class's copy keeps its own class.
CQDELAdminPointObjectNew::CQDELAdminPointObjectNew(const CQDELAdminPointObjectNew& other)
    : CControlPoint(other), m_pSession(other.m_pSession), m_pDocument(other.m_pDocument),
      m_nLoadedSortFlag(other.m_nLoadedSortFlag), m_dwLoadedSortKey(other.m_dwLoadedSortKey),
      m_dwLoadedSortOrder(other.m_dwLoadedSortOrder), m_nSaveCatalogVersion(other.m_nSaveCatalogVersion),
      m_iCond_TrueFalse(other.m_iCond_TrueFalse), m_iCond_TrueFalseSaved(other.m_iCond_TrueFalseSaved),
      m_dwViewPointId(other.m_dwViewPointId), m_strHead(other.m_strHead), m_nType(other.m_nType),
      m_dwDataType(other.m_dwDataType), m_nMaster(other.m_nMaster), m_arrCondPos(other.m_arrCondPos),
      m_arrCateKind(other.m_arrCateKind), m_arrCatePos(other.m_arrCatePos), m_arrCateID(other.m_arrCateID),
      m_arrDisprayUID(other.m_arrDisprayUID), m_nSortIndex(other.m_nSortIndex),
      m_arrSortKeyName(other.m_arrSortKeyName), m_arrSortKeyId(other.m_arrSortKeyId),
      m_arrSortKeyOrder(other.m_arrSortKeyOrder), m_iSortAuto(other.m_iSortAuto), m_dwDicType(other.m_dwDicType),
      m_nIconType(other.m_nIconType), m_nStateFlag(other.m_nStateFlag), m_iExistFlag(other.m_iExistFlag),
      m_arrRouteKey(other.m_arrRouteKey), m_arrRoute(other.m_arrRoute), m_nGetInfoFlag(other.m_nGetInfoFlag),
      m_arrRouteHeading(other.m_arrRouteHeading), m_arrRouteComment(other.m_arrRouteComment),
      m_pParentViewPoint(other.m_pParentViewPoint), m_pChildViewPoint(other.m_pChildViewPoint),
      m_uParentAdminUID(other.m_uParentAdminUID), m_uChildAdminUID(other.m_uChildAdminUID),
      m_strPathInDimension(other.m_strPathInDimension), m_iIsRecordDate(other.m_iIsRecordDate),
      m_DefaultRecordDate(other.m_DefaultRecordDate), m_RecordDate(other.m_RecordDate),
      m_tRecordDateSet(other.m_tRecordDateSet.GetTime()), m_iFixedItem(other.m_iFixedItem),
      m_iMaskMode(other.m_iMaskMode), m_iIsDispTotal(other.m_iIsDispTotal), m_nBaseCaseType(other.m_nBaseCaseType),
      m_nWhereInCondType(other.m_nWhereInCondType), m_pControlPointInfo(nullptr),
      m_iIsDispAsData(other.m_iIsDispAsData), m_iIsRequiredCond(other.m_iIsRequiredCond),
      m_strExtra1(other.m_strExtra1), m_strExtra2(other.m_strExtra2), m_iExtra1(other.m_iExtra1),
      m_iExtra2(other.m_iExtra2) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CQDELAdminPointObjectNew");
    // A constructor that throws runs no destructor: the columns made so far go here.
    try {
        ColumnsAside none(&m_arrDispray);
        RebuildColumns(&m_arrDispray, other.m_arrDispray, this, true, &none);
    } catch (...) {
        DestroyColumns(&m_arrDispray);
        throw;
    }
}

CQDELAdminPointObjectNew::~CQDELAdminPointObjectNew() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::~CQDELAdminPointObjectNew");
    CQDELAdminPointObjectNew::DeleteContents();
}

// ---- Identity and save catalog version ----------------------------------------------------------

void CQDELAdminPointObjectNew::SetData(unsigned long id, LUMCString head, unsigned long dataType, unsigned short type,
                                       unsigned long dicType) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetData");
    m_dwViewPointId = static_cast<std::uint32_t>(id);
    m_strHead = head;
    m_dwDataType = static_cast<std::uint32_t>(dataType);
    m_nType = type;
    m_dwDicType = static_cast<std::uint32_t>(dicType);
}
void CQDELAdminPointObjectNew::SetData(unsigned long id, const CString& head, unsigned long dataType,
                                       unsigned short type, unsigned long dicType) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetData(MFC)");
    SetData(id, MfcToLumc(head), dataType, type, dicType);
}

void CQDELAdminPointObjectNew::GetData(unsigned long* id, LUMCString& head, unsigned long* dataType) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetData");
    *id = m_dwViewPointId;
    head = m_strHead;
    *dataType = m_dwDataType;
}
void CQDELAdminPointObjectNew::GetData(unsigned long* id, CString& head, unsigned long* dataType) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetData(MFC)");
    LUMCString native;
    GetData(id, native, dataType);
    LumcToMfc(native, &head);
}

unsigned short CQDELAdminPointObjectNew::GetSaveCatalogVersion() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetSaveCatalogVersion");
    return m_nSaveCatalogVersion;
}

void CQDELAdminPointObjectNew::SetSaveCatalogVersion(unsigned short version) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetSaveCatalogVersion");
    m_nSaveCatalogVersion = version;
    for (void* column : m_arrDispray)
        Column(column)->SetSaveCatalogVersion(version);
}

// ---- Whole object -------------------------------------------------------------------------------

// Assigning an object to itself would clear it before reading it, so it changes nothing.
CQDELAdminPointObjectNew& CQDELAdminPointObjectNew::operator=(CQDELAdminPointObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::operator=");
    if (this == &source)
        return *this;
    // The columns stay aside while a derived class's DeleteContents runs, so they can be reused.
    ColumnsAside aside(&m_arrDispray);
    DeleteContents();
    m_dwViewPointId = source.m_dwViewPointId;
    m_strHead = source.m_strHead;
    m_nType = source.m_nType;
    m_nMaster = source.m_nMaster;
    m_dwDataType = source.m_dwDataType;
    m_dwDicType = source.m_dwDicType;
    RebuildColumns(&m_arrDispray, source.m_arrDispray, this, true, &aside);
    // A derived class's DeleteContents may keep its arrays: the source's elements go in front.
    InsertAtFront(&m_arrCondPos, source.m_arrCondPos);
    InsertAtFront(&m_arrCatePos, source.m_arrCatePos);
    InsertAtFront(&m_arrCateID, source.m_arrCateID);
    InsertAtFront(&m_arrCateKind, source.m_arrCateKind);
    InsertAtFront(&m_arrSortKeyName, source.m_arrSortKeyName);
    InsertAtFront(&m_arrSortKeyId, source.m_arrSortKeyId);
    InsertAtFront(&m_arrSortKeyOrder, source.m_arrSortKeyOrder);
    InsertAtFront(&m_arrRouteKey, source.m_arrRouteKey);
    InsertAtFront(&m_arrRoute, source.m_arrRoute);
    InsertAtFront(&m_arrRouteHeading, source.m_arrRouteHeading);
    InsertAtFront(&m_arrRouteComment, source.m_arrRouteComment);
    // Not copied: the document, the loaded sort values, the unique ids of the record and the
    // description record.
    m_pSession = source.m_pSession;
    m_nSaveCatalogVersion = source.m_nSaveCatalogVersion;
    m_iCond_TrueFalse = source.m_iCond_TrueFalse;
    m_iCond_TrueFalseSaved = source.m_iCond_TrueFalseSaved;
    m_nSortIndex = source.m_nSortIndex;
    m_iSortAuto = source.m_iSortAuto;
    m_nIconType = source.m_nIconType;
    m_nStateFlag = source.m_nStateFlag;
    m_iExistFlag = source.m_iExistFlag;
    m_nGetInfoFlag = source.m_nGetInfoFlag;
    m_pParentViewPoint = source.m_pParentViewPoint;
    m_pChildViewPoint = source.m_pChildViewPoint;
    m_strPathInDimension = source.m_strPathInDimension;
    CopyDetailOptions(source);
    return *this;
}

// The settings of another control point of the same view point; this one keeps its view point id,
// type, icon, routes, links, path, session, document, save catalog version, true/false mode, loaded
// sort values, record unique ids and description record.
void CQDELAdminPointObjectNew::CopyDetailInfo(CQDELAdminPointObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CopyDetailInfo");
    if (this == &source)
        return;
    m_strHead = source.m_strHead;
    m_nMaster = source.m_nMaster;
    m_dwDataType = source.m_dwDataType;
    m_dwDicType = source.m_dwDicType;
    {
        ColumnsAside aside(&m_arrDispray);
        RebuildColumns(&m_arrDispray, source.m_arrDispray, this, false, &aside);
    }
    m_arrCondPos = source.m_arrCondPos;
    m_arrCatePos = source.m_arrCatePos;
    m_arrCateID = source.m_arrCateID;
    m_arrCateKind = source.m_arrCateKind;
    m_arrSortKeyName = source.m_arrSortKeyName;
    m_arrSortKeyId = source.m_arrSortKeyId;
    m_arrSortKeyOrder = source.m_arrSortKeyOrder;
    m_nSortIndex = source.m_nSortIndex;
    m_iSortAuto = source.m_iSortAuto;
    m_nStateFlag = source.m_nStateFlag;
    m_iExistFlag = source.m_iExistFlag;
    m_nGetInfoFlag = source.m_nGetInfoFlag;
    CopyDetailOptions(source);
}

// What both copies take over last: record dates and the display and command options.
void CQDELAdminPointObjectNew::CopyDetailOptions(const CQDELAdminPointObjectNew& source) {
    m_iIsRecordDate = source.m_iIsRecordDate;
    m_DefaultRecordDate = source.m_DefaultRecordDate;
    m_RecordDate = source.m_RecordDate;
    m_tRecordDateSet = source.m_tRecordDateSet;
    m_iFixedItem = source.m_iFixedItem;
    m_iMaskMode = source.m_iMaskMode;
    m_iIsDispTotal = source.m_iIsDispTotal;
    m_nBaseCaseType = source.m_nBaseCaseType;
    m_nWhereInCondType = source.m_nWhereInCondType;
    m_iIsDispAsData = source.m_iIsDispAsData;
    m_iIsRequiredCond = source.m_iIsRequiredCond;
    m_strExtra1 = source.m_strExtra1;
    m_strExtra2 = source.m_strExtra2;
    m_iExtra1 = source.m_iExtra1;
    m_iExtra2 = source.m_iExtra2;
}

void CQDELAdminPointObjectNew::DeleteContents() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::DeleteContents");
    DestroyColumns(&m_arrDispray);
    m_arrCondPos.RemoveAll();
    m_arrCateKind.RemoveAll();
    m_arrCatePos.RemoveAll();
    m_arrCateID.RemoveAll();
    m_arrSortKeyName.RemoveAll();
    m_arrSortKeyId.RemoveAll();
    m_arrSortKeyOrder.RemoveAll();
    m_arrRouteKey.RemoveAll();
    m_arrRoute.RemoveAll();
    m_arrRouteHeading.RemoveAll();
    m_arrRouteComment.RemoveAll();
    m_pParentViewPoint = nullptr;
    m_pChildViewPoint = nullptr;
    m_dwViewPointId = 0;
    m_nType = 0;
    m_dwDataType = 0;
    m_nMaster = 0;
    m_nIconType = 0;
    m_nStateFlag = 0;
    m_nGetInfoFlag = 0;
    m_strHead.Empty();
    m_strPathInDimension.Empty();
    m_nSortIndex = ZOV_NONE_WORD;
    m_iSortAuto = 1;
    m_iExistFlag = 1;
    DeleteControlPointInfo();
}

int CQDELAdminPointObjectNew::IsEqualTo(CQDELAdminPointObjectNew& other) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::IsEqualTo");
    const int count = GetGroupingCount();
    if (count == 0 || count != other.GetGroupingCount())
        return 0;
    QDEO_GroupingId mine;
    QDEO_GroupingId theirs;
    GetGroupingId(0u, &mine);
    other.GetGroupingId(0u, &theirs);
    return mine.m_strKey.bytes() == theirs.m_strKey.bytes() && mine.m_strRoute.bytes() == theirs.m_strRoute.bytes() &&
                   mine.m_dwId == theirs.m_dwId
               ? 1
               : 0;
}

// ---- Open and selected marks, command options ---------------------------------------------------

void CQDELAdminPointObjectNew::SetOpenFlag(int open) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetOpenFlag");
    m_nStateFlag = lumo::WithOpenMark(m_nStateFlag, open);
}
int CQDELAdminPointObjectNew::GetOpenFlag() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetOpenFlag");
    return m_nStateFlag & lumo::kFlagOpen;
}
void CQDELAdminPointObjectNew::SetSelectedFlag(int selected) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetSelectedFlag");
    m_nStateFlag = lumo::WithSelectedMark(m_nStateFlag, selected);
}
int CQDELAdminPointObjectNew::GetSelectedFlag() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetSelectedFlag");
    return m_nStateFlag & lumo::kFlagSelected;
}

unsigned short CQDELAdminPointObjectNew::GetBaseCaseType() {
    return m_nBaseCaseType;
}
void CQDELAdminPointObjectNew::SetBaseCaseType(unsigned short type) {
    m_nBaseCaseType = type;
}
unsigned short CQDELAdminPointObjectNew::GetWhereInCondType() {
    return m_nWhereInCondType;
}
void CQDELAdminPointObjectNew::SetWhereInCondType(unsigned short type) {
    m_nWhereInCondType = type;
}

// ---- View-point checks --------------------------------------------------------------------------

// A control point is linked only to one of exactly its own class: 1 for null or the same chain, 4
// for another object.
int CQDELAdminPointObjectNew::CheckParentViewPoint(CQDELAdminPointObjectNew* point) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CheckParentViewPoint");
    return CheckLinkedViewPoint(m_strClassName, point);
}
int CQDELAdminPointObjectNew::CheckChildViewPoint(CQDELAdminPointObjectNew* point) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CheckChildViewPoint");
    return CheckLinkedViewPoint(m_strClassName, point);
}

// ---- Description cache --------------------------------------------------------------------------

void CQDELAdminPointObjectNew::CreateControlPointInfo() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CreateControlPointInfo");
    DeleteControlPointInfo();
    m_pControlPointInfo = new QDEO_ControlPointInfo();
}

void CQDELAdminPointObjectNew::DeleteControlPointInfo() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::DeleteControlPointInfo");
    if (m_pControlPointInfo == nullptr)
        return;
    delete m_pControlPointInfo->m_pRelated1;
    delete m_pControlPointInfo->m_pRelated2;
    delete m_pControlPointInfo;
    m_pControlPointInfo = nullptr;
}
