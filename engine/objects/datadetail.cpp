// CQDELDataDetailObjectNew: the fields and their defaults, construction, copying with child items reused
// by identity, clearing and destruction, binding to a session and a document, the identity setters, the
// save catalog version and the decimal digit limit, Initialize with the column description from the
// dictionary, and the once-per-item decision whether the item's values are masked.
#include "objects/datadetailobject.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "callframe.h"
#include "datadetail_internal.h"
#include "lumcmfc_convert.h"
#include "objects/alarmobject.h"
#include "platform_standins.h"
#include "serveraccess/getinfo.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace {

constexpr uint16_t kUnknown16 = 65535;
constexpr int kDefaultDecimalDigits = 38;
// Condition type bits the column's data type gives a new item: the range for numbers, the
// character-value list for texts, "other" for anything else (a calculated item).
constexpr uint16_t kCondRange = 2;
constexpr uint16_t kCondList = 4;
constexpr uint16_t kCondOther = 1;
// Records read from this version on carry their own condition type bits.
constexpr int kVersionWithCondType = 4;
// Mask mode: 1 not yet decided, 2 values shown, 3 masked.
constexpr int kMaskUndecided = 1;
constexpr int kMaskShown = 2;
constexpr int kMaskMasked = 3;

// The integer of the engine profile's "DecimalMaxDegit" as the platform's profile-integer reading
// takes it: a signed decimal number at the start of the value (0 when there is none), 38 when the
// file or the key is missing. No bounds: the value is the administrator's.
int DecimalDigitLimit() {
    const std::string value =
        lumc::ReadProfileString("ZovEdiz.ini", "SystemDefault", "DecimalMaxDegit", std::to_string(kDefaultDecimalDigits), 255);
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

uint16_t CondTypeOfDataType(uint16_t dataType) {
    if (dataType >= 1 && dataType <= 5)
        return kCondRange;
    if (dataType >= 6 && dataType <= 9)
        return kCondList;
    return kCondOther;
}

} // namespace

// ---- Construction, copy, destruction ------------------------------------------------------------

CQDELDataDetailObjectNew::CQDELDataDetailObjectNew() : CQDELDataDetailObjectNew(nullptr, nullptr) {}

CQDELDataDetailObjectNew::CQDELDataDetailObjectNew(CZovEdizSession* session, CZovEdizDoc* document)
    : m_pSession(session), m_pDocument(document), m_iLoadCatalogVersion(0), m_nDataKind(0), m_dwDicType(1),
      m_nDataTypeOriginal(kUnknown16), m_nPlace(kUnknown16), m_nPosition(kUnknown16), m_nAttribute(0),
      m_nAccuracy{kUnknown16, kUnknown16, kUnknown16}, m_dwWidth(0xFFFFFFFFu), m_nForm(0), m_nCondOp1(0),
      m_nCondOp2(0), m_nComma(1), m_nCharDataKind(0), m_iIsHaving(0), m_nHavingOp1(0), m_nHavingOp2(0),
      m_nCharDataKindHaving(0), m_nCondTypeHaving(0), m_iExistFlag(1), m_nMaxCellLength(0), m_nStateFlag(0),
      m_nCondType(0), m_iIsRecordDate(0), m_DefaultRecordDate{}, m_RecordDate{}, m_nSortInfo{1, 0, 0},
      m_iDecimalMaxDegit(DecimalDigitLimit()), m_iMaskMode(kMaskUndecided), m_iIntoMode(0),
      m_nSaveCatalogVersion(kUnknown16), m_iAlarmNormalCell(1), m_iAlarmTotal(0), m_iAlarmReserve(0), m_nLankType(0),
      m_dwLankDivideNum(10), m_nAverageDiffType(0), m_nDetailSortType(0), m_iIsCompPrev(0), m_iPrevPeriodCount(1),
      m_iPrevPeriodUnit(0), m_iPrevMethod(0), m_iPrevUnitKind(0), m_iApproxMethod(0), m_iIsRequiredCond(0),
      m_iIsDispResult(1), m_iCond_TrueFalse(0), m_iCond_TrueFalseSaved(0), m_iUseReadCondFile(0),
      m_iImportedCondStartLine(0), m_iImportedCondEndLine(0), m_iImportedCondColumn(0), m_iIsUsedInExpression(0),
      m_iIndexOnDataField(0), m_iReserve1(0), m_iReserve2(0), m_lReserve1(0), m_lReserve2(0), m_lReserve3(0),
      m_dwDBType(0), m_dwGroupId(0) {
    lumo::DataDetailDump("CQDELDataDetailObjectNew", "Start");
    m_strClassName += "CQDELDataDetailObjectNew::";
    lumo::DataDetailDump("CQDELDataDetailObjectNew", "End");
}

// The chain and unique id come with the interface's copy; every other value as the assignment gives
// it, with child items and alarm rules of its own. What the assignment leaves alone starts as new.
CQDELDataDetailObjectNew::CQDELDataDetailObjectNew(const CQDELDataDetailObjectNew& other)
    : CDataItem(other), m_pSession(nullptr), m_pDocument(nullptr), m_iLoadCatalogVersion(0),
      m_iDecimalMaxDegit(DecimalDigitLimit()) {
    lumo::DataDetailDump("CQDELDataDetailObjectNew", "Start");
    *this = other;
    lumo::DataDetailDump("CQDELDataDetailObjectNew", "End");
}

CQDELDataDetailObjectNew::~CQDELDataDetailObjectNew() {
    lumo::DataDetailDump("~CQDELDataDetailObjectNew", "Start");
    DeleteContents();
    lumo::DataDetailDump("~CQDELDataDetailObjectNew", "End");
}

void CQDELDataDetailObjectNew::operator=(const CQDELDataDetailObjectNew& source) {
    lumo::DataDetailDump("operator=", "Start");
    // Assigning an item to itself would first empty the very child list it copies from.
    if (this == &source) {
        lumo::DataDetailDump("operator=", "Error End");
        return;
    }
    m_pDocument = source.m_pDocument;

    PointerArray spare = m_arrChildObjects; // the children that may be reused
    m_arrChildObjects.RemoveAll();
    DeleteContents(); // the alarm rules; the child list is already empty

    m_strID = source.m_strID;
    m_strTID = source.m_strTID;
    m_strTableComment = source.m_strTableComment;
    m_strHead = source.m_strHead;
    m_nDataKind = source.m_nDataKind;
    m_nDataTypeOriginal = source.m_nDataTypeOriginal;
    m_nPlace = source.m_nPlace;
    m_nPosition = source.m_nPosition;
    m_nAttribute = source.m_nAttribute;
    for (int i = 0; i < 3; ++i)
        m_nAccuracy[i] = source.m_nAccuracy[i];
    m_dwWidth = source.m_dwWidth;
    m_nForm = source.m_nForm;
    m_strCondValue1 = source.m_strCondValue1;
    m_nCondOp1 = source.m_nCondOp1;
    m_strCondValue2 = source.m_strCondValue2;
    m_nCondOp2 = source.m_nCondOp2;
    m_nComma = source.m_nComma;
    m_nCharDataKind = source.m_nCharDataKind;
    m_arrCharData.RemoveAll();
    m_arrCharData.Append(source.m_arrCharData);
    m_dwDicType = source.m_dwDicType;
    m_iExistFlag = source.m_iExistFlag;
    m_strPTID = source.m_strPTID;
    m_strRelID = source.m_strRelID;
    m_nMaxCellLength = source.m_nMaxCellLength;
    m_nStateFlag = source.m_nStateFlag;
    m_nCondType = source.m_nCondType;
    m_iIsRecordDate = source.m_iIsRecordDate;
    m_DefaultRecordDate = source.m_DefaultRecordDate;
    m_RecordDate = source.m_RecordDate;
    for (int i = 0; i < 3; ++i)
        m_nSortInfo[i] = source.m_nSortInfo[i];
    m_iMaskMode = source.m_iMaskMode;
    m_iIntoMode = source.m_iIntoMode;

    // Children of equal item and table id keep their objects (callers may hold them); the rest go.
    for (void* entry : source.m_arrChildObjects) {
        const auto* from = static_cast<const CQDELDataDetailObjectNew*>(entry);
        CQDELDataDetailObjectNew* child = nullptr;
        for (int i = 0; i < spare.GetSize(); ++i) {
            auto* candidate = static_cast<CQDELDataDetailObjectNew*>(spare.GetAt(i));
            if (candidate->m_strID == from->m_strID && candidate->m_strTID == from->m_strTID) {
                child = candidate;
                spare.RemoveAt(i);
                break;
            }
        }
        if (child == nullptr)
            child = new CQDELDataDetailObjectNew();
        *child = *from;
        m_arrChildObjects.Add(child);
    }
    for (void* left : spare)
        delete static_cast<CQDELDataDetailObjectNew*>(left);

    m_pSession = source.m_pSession;
    m_nSaveCatalogVersion = source.m_nSaveCatalogVersion;
    m_iIsHaving = source.m_iIsHaving;
    m_strHavingValue1 = source.m_strHavingValue1;
    m_nHavingOp1 = source.m_nHavingOp1;
    m_strHavingValue2 = source.m_strHavingValue2;
    m_nHavingOp2 = source.m_nHavingOp2;
    m_nCharDataKindHaving = source.m_nCharDataKindHaving;
    m_arrCharDataHaving.RemoveAll();
    m_arrCharDataHaving.Append(source.m_arrCharDataHaving);
    m_nCondTypeHaving = source.m_nCondTypeHaving;
    m_iAlarmNormalCell = source.m_iAlarmNormalCell;
    m_iAlarmTotal = source.m_iAlarmTotal;
    m_iAlarmReserve = source.m_iAlarmReserve;

    for (void* entry : source.m_arrAlarmList) {
        auto* rule = new CQDEOAlarmObjectNew();
        *rule = *static_cast<const CQDEOAlarmObjectNew*>(entry);
        m_arrAlarmList.Add(rule);
    }

    m_nLankType = source.m_nLankType;
    m_dwLankDivideNum = source.m_dwLankDivideNum;
    m_nAverageDiffType = source.m_nAverageDiffType;
    m_nDetailSortType = source.m_nDetailSortType;
    m_iIsCompPrev = source.m_iIsCompPrev;
    m_iPrevPeriodCount = source.m_iPrevPeriodCount;
    m_iPrevPeriodUnit = source.m_iPrevPeriodUnit;
    m_iPrevMethod = source.m_iPrevMethod;
    m_iPrevUnitKind = source.m_iPrevUnitKind;
    m_iApproxMethod = source.m_iApproxMethod;
    m_iIsRequiredCond = source.m_iIsRequiredCond;
    m_iIsDispResult = source.m_iIsDispResult;
    m_strReserve1 = source.m_strReserve1;
    m_strExpFormat = source.m_strExpFormat;
    m_iIsUsedInExpression = source.m_iIsUsedInExpression;
    m_iIndexOnDataField = source.m_iIndexOnDataField;
    // The same used items and positions; their use counters stay as they are.
    m_arrUseDataObjects = source.m_arrUseDataObjects;
    m_arrUseDataIds = source.m_arrUseDataIds;
    m_strWebData = source.m_strWebData;
    m_strReserve2 = source.m_strReserve2;
    m_iReserve1 = source.m_iReserve1;
    m_iReserve2 = source.m_iReserve2;
    m_strReserve3 = source.m_strReserve3;
    m_strReserve4 = source.m_strReserve4;
    m_strReserve5 = source.m_strReserve5;
    m_strReserve6 = source.m_strReserve6;
    m_lReserve1 = source.m_lReserve1;
    m_lReserve2 = source.m_lReserve2;
    m_lReserve3 = source.m_lReserve3;
    m_iCond_TrueFalse = source.m_iCond_TrueFalse;
    m_iCond_TrueFalseSaved = source.m_iCond_TrueFalseSaved;
    m_dwDBType = source.m_dwDBType;
    m_dwGroupId = source.m_dwGroupId;
    m_iUseReadCondFile = source.m_iUseReadCondFile;
    m_strImportedCondFilePath = source.m_strImportedCondFilePath;
    m_iImportedCondStartLine = source.m_iImportedCondStartLine;
    m_iImportedCondEndLine = source.m_iImportedCondEndLine;
    m_iImportedCondColumn = source.m_iImportedCondColumn;
    lumo::DataDetailDump("operator=", "End");
}

void CQDELDataDetailObjectNew::DeleteContents() {
    lumo::DataDetailDump("DeleteContents", "Start");
    for (void* child : m_arrChildObjects)
        delete static_cast<CQDELDataDetailObjectNew*>(child);
    m_arrChildObjects.RemoveAll();
    for (void* rule : m_arrAlarmList)
        delete static_cast<CQDEOAlarmObjectNew*>(rule);
    m_arrAlarmList.RemoveAll();
    lumo::DataDetailDump("DeleteContents", "End");
}

// ---- Binding ------------------------------------------------------------------------------------

void CQDELDataDetailObjectNew::SetSession(CZovEdizSession* session) {
    lumo::DataDetailDump("SetSession", "Start");
    m_pSession = session;
    lumo::DataDetailDump("SetSession", "End");
}

CZovEdizSession* CQDELDataDetailObjectNew::GetSession() {
    return m_pSession;
}

void CQDELDataDetailObjectNew::SetDocument(CZovEdizDoc* document) {
    lumo::DataDetailDump("SetDocument", "Start");
    m_pDocument = document;
    lumo::DataDetailDump("SetDocument", "End");
}

CZovEdizDoc* CQDELDataDetailObjectNew::GetDocument() {
    return m_pDocument;
}

int CQDELDataDetailObjectNew::Initialize(CZovEdizSession* session, CZovEdizDoc*) {
    lumo::DataDetailDump("Initialize", "Start");
    SetSession(session);
    int result = 0;
    if (IsExpObject()) {
        m_nDataTypeOriginal = kUnknown16;
        m_nPlace = kUnknown16;
        m_nPosition = kUnknown16;
        m_nAttribute = 0;
        result = 1;
    } else if (m_pSession != nullptr) {
        LUMCString itemName, heading, comment, unit;
        int32_t dataType = 0, precision = 0, scale = 0, attribute = 0;
        result = CQDEIGetInfo().GetDetailDataInfo(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), m_strID, m_strTID,
                                                  &itemName, &heading, &comment, &dataType, &unit, &precision, &scale,
                                                  &attribute);
        // A refused description writes nothing: the column codes stay as they were.
        if (result != 0) {
            m_nDataTypeOriginal = static_cast<uint16_t>(dataType);
            m_nPosition = static_cast<uint16_t>(precision);
            m_nPlace = static_cast<uint16_t>(scale);
            m_nAttribute = static_cast<uint16_t>(attribute);
        }
    }
    // Only from a data type just learnt: after a refused description the bits stay unknown (0), so
    // that the first use asks the dictionary for the column.
    if (result != 0 && m_iLoadCatalogVersion < kVersionWithCondType)
        m_nCondType = CondTypeOfDataType(m_nDataTypeOriginal);
    lumo::DataDetailDump("Initialize", result != 0 ? "End" : "Error End");
    return result;
}

// The authority and the masking switch are the caller's session's; the mark and the description are
// asked through the item's own. A failed description leaves the text empty (shown, unless the mark
// is empty too); without a session of its own nothing can be asked, and the empty mark and text
// decide "masked", the safe side.
int CQDELDataDetailObjectNew::GetMaskMode(CZovEdizSession* session) {
    lumo::DataDetailDump("GetMaskMode", "Start");
    if (m_iMaskMode != kMaskUndecided) {
        lumo::DataDetailDump("GetMaskMode", "End");
        return m_iMaskMode;
    }
    if (session == nullptr) {
        lumo::DataDetailDump("GetMaskMode", "Error End");
        return m_iMaskMode;
    }
    if (session->GetUserAuthority() == 1 || !session->IsMasking()) {
        m_iMaskMode = kMaskShown;
    } else {
        LUMCString mark;
        LUMCString comment;
        if (m_pSession != nullptr) {
            mark = CQDEDApiResource::LUMAPI_LoadString(m_pSession->GetCVT(), "LUM45037I", "", "");
            LUMCString itemName, heading, unit;
            int32_t dataType = 0, precision = 0, scale = 0, attribute = 0;
            CQDEIGetInfo().GetDetailDataInfo(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), m_strID, m_strTID,
                                             &itemName, &heading, &comment, &dataType, &unit, &precision, &scale,
                                             &attribute);
        }
        const bool marked = (comment.GetLength() > 0 && comment[0] == '*') || comment.Left(2) == mark.Left(2);
        m_iMaskMode = marked ? kMaskMasked : kMaskShown;
    }
    lumo::DataDetailDump("GetMaskMode", "End");
    return m_iMaskMode;
}

void CQDELDataDetailObjectNew::SetMaskMode(int mode) {
    m_iMaskMode = mode;
}

// ---- Identity, save catalog version, digit limit ------------------------------------------------

void CQDELDataDetailObjectNew::SetData(LUMCString id, LUMCString tableId, LUMCString head, unsigned short dataKind,
                                       unsigned short dataTypeOriginal, unsigned long dicType) {
    lumo::DataDetailDump("SetData(LUMMFC)", "Start");
    m_strID = id;
    m_strTID = tableId;
    m_strHead = head;
    m_nDataKind = dataKind;
    m_nDataTypeOriginal = dataTypeOriginal;
    m_dwDicType = static_cast<uint32_t>(dicType);
    lumo::DataDetailDump("SetData(LUMMFC)", "End");
}

void CQDELDataDetailObjectNew::SetData(CString id, CString tableId, CString head, unsigned short dataKind,
                                       unsigned short dataTypeOriginal, unsigned long dicType) {
    lumo::DataDetailDump("SetData(MFC)", "Start");
    SetData(MfcToLumc(id), MfcToLumc(tableId), MfcToLumc(head), dataKind, dataTypeOriginal, dicType);
    lumo::DataDetailDump("SetData(MFC)", "End");
}

void CQDELDataDetailObjectNew::GetData(LUMCString* id, LUMCString* tableId, unsigned short* dataKind,
                                       unsigned short* dataTypeOriginal, unsigned long* dicType) {
    lumo::DataDetailDump("GetData(LUMMFC)", "Start");
    *id = m_strID;
    *tableId = m_strTID;
    *dataKind = m_nDataKind;
    *dataTypeOriginal = m_nDataTypeOriginal;
    *dicType = m_dwDicType;
    lumo::DataDetailDump("GetData(LUMMFC)", "End");
}

void CQDELDataDetailObjectNew::GetData(CString* id, CString* tableId, unsigned short* dataKind,
                                       unsigned short* dataTypeOriginal, unsigned long* dicType) {
    lumo::DataDetailDump("GetData(MFC)", "Start");
    LUMCString engineId;
    LUMCString engineTableId;
    GetData(&engineId, &engineTableId, dataKind, dataTypeOriginal, dicType);
    LumcToMfc(engineId, id);
    LumcToMfc(engineTableId, tableId);
    lumo::DataDetailDump("GetData(MFC)", "End");
}

unsigned short CQDELDataDetailObjectNew::GetSaveCatalogVersion() {
    return m_nSaveCatalogVersion;
}

void CQDELDataDetailObjectNew::SetSaveCatalogVersion(unsigned short version) {
    m_nSaveCatalogVersion = version;
}

void CQDELDataDetailObjectNew::SetMaxDecimalDegit(int digits) {
    m_iDecimalMaxDegit = digits;
}
