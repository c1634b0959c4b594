// CQDELDataDetailObjectNew: the record "LDDO" in which a data item and its alarm rules are saved in a
// report document and read back from it, across the record versions 12 to 23.
#include <fstream>
#include <memory>
#include <string_view>

#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "dump_scope.h"
#include "objects/alarmobject.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "objects/record_io.h"

namespace {

// The record versions that brought lines behind the forty-three of every version.
constexpr std::uint16_t kVersionPrevPeriod = 16; // comparison with a previous period
constexpr std::uint16_t kVersionExpression = 17; // rounding, calculated items, position in the data list
constexpr std::uint16_t kVersionCharHaving = 18; // character items keep their having condition
constexpr std::uint16_t kVersionWebData = 21;
constexpr std::uint16_t kVersionCondFile = 22; // reserves, true/false mode, condition file

// Below version 18 the stored method word knew no 284; it is saved as 259.
constexpr std::uint16_t kFormNewer = 0x011C;
constexpr std::uint16_t kFormOlder = 0x0103;

// The character column types (CHAR, VARCHAR, NCHAR, NVARCHAR).
constexpr std::uint16_t kFirstCharType = 6;
constexpr std::uint16_t kLastCharType = 9;

constexpr int kCodeSave = 31; // KEST_ERROR_SAVE: a record that needs the item's document

// An alarm rule's class-name line names its class so; the least a rule takes in the stream is that
// line, the text between its two NUL bytes.
constexpr std::string_view kAlarmClass = "::CQDEOAlarmObjectNew";
constexpr std::streamoff kLeastRuleBytes = static_cast<std::streamoff>(kAlarmClass.size()) + 2;

using StringArray = CQDELDataDetailObjectNew::StringArray;
using PointerArray = CQDELDataDetailObjectNew::PointerArray;

// The item's 1-based position in the data list of the first page of the document that holds it (0
// when none does), and that list (null when none).
int PositionInDocument(CQDELDataDetailObjectNew* item, CZovEdizDoc* document, CQDEPDataListNew** list) {
    LUMCArray<void*, void*> pages;
    document->GetDocumentPageArray(&pages);
    for (void* entry : pages) {
        if (entry == nullptr)
            continue;
        CQDEPDataListNew* data = static_cast<CZovEdizDocPageNew*>(entry)->GetLayoutObject()->GetDataList();
        const int position = item->GetIndexOnDataField(data);
        if (position > 0) {
            *list = data;
            return position;
        }
    }
    return 0;
}

// The list a calculated item's used items are numbered against: the one that holds the item, else the
// active page's, whose items a calculated item being placed refers to.
CQDEPDataListNew* ListForUsedItems(CQDEPDataListNew* holding, CZovEdizDoc* document) {
    if (holding != nullptr)
        return holding;
    CZovEdizDocPageNew* active = document->GetActiveDocument();
    return active == nullptr ? nullptr : active->GetLayoutObject()->GetDataList();
}

void DestroyRules(PointerArray* rules) {
    for (void* rule : *rules)
        delete static_cast<CQDEOAlarmObjectNew*>(rule);
    rules->RemoveAll();
}

} // namespace

void CQDELDataDetailObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::Serialize2");
    CDataItem::Serialize2(stream, mode);
    if (mode != 1) {
        lumo::RecordReader in(*stream);
        const std::uint16_t version = in.Part(lumo::kTagDataItem, lumo::kCatalogVersionHighest);
        m_iLoadCatalogVersion = version;
        m_strID = in.Text();
        m_strTID = in.Text();
        m_strPTID = in.Text();
        m_strRelID = in.Text();
        m_strHead = in.Text();
        m_nForm = in.Word();
        for (std::uint16_t& accuracy : m_nAccuracy)
            accuracy = in.Word();
        m_nComma = in.Word();
        m_strCondValue1 = in.Text();
        m_nCondOp1 = in.Word();
        m_strCondValue2 = in.Text();
        m_nCondOp2 = in.Word();
        m_dwWidth = in.ULong();
        m_nCharDataKind = in.Word();
        in.Array(&m_arrCharData);
        m_nCondType = in.Word();
        m_iIsRecordDate = in.Word() == 1 ? 1 : 0;
        for (std::uint16_t& sort : m_nSortInfo)
            sort = in.Word();
        m_iIntoMode = in.Int();
        m_iIsHaving = in.Int();
        m_strHavingValue1 = in.Text();
        m_nHavingOp1 = in.Word();
        m_strHavingValue2 = in.Text();
        m_nHavingOp2 = in.Word();
        m_nCharDataKindHaving = in.Word();
        in.Array(&m_arrCharDataHaving);
        m_nCondTypeHaving = in.Word();
        m_iAlarmNormalCell = in.Int();
        m_iAlarmTotal = in.Int();
        m_iAlarmReserve = in.Int();

        // The count comes from the file: one the rest of the stream cannot hold is refused before a
        // rule is made. A damaged rule leaves no rules at all.
        const std::int32_t rules = in.Int();
        const std::streamoff left = lumo::RemainingBytes(*stream);
        if (rules < 0 || (left >= 0 && rules > left / kLeastRuleBytes))
            lumo::ThrowRecordError(lumo::kCodeBadRecord);
        try {
            for (std::int32_t i = 0; i < rules; ++i) {
                if (in.Text().bytes().find(kAlarmClass) == std::string::npos)
                    lumo::ThrowRecordError(lumo::kCodeBadRecord);
                auto rule = std::make_unique<CQDEOAlarmObjectNew>();
                rule->Serialize2(stream, mode);
                m_arrAlarmList.Add(rule.release());
            }
        } catch (const CZovEdizException&) {
            DestroyRules(&m_arrAlarmList);
            throw;
        }

        m_nLankType = in.Word();
        m_dwLankDivideNum = in.ULong();
        m_nAverageDiffType = in.Word();
        m_nDetailSortType = in.Word();
        // Fields of newer versions: an older record gives them these values, not the constructor's.
        const bool prevPeriod = version >= kVersionPrevPeriod;
        m_iIsCompPrev = prevPeriod ? in.Int() : 0;
        m_iPrevPeriodCount = prevPeriod ? in.Int() : 0;
        m_iPrevPeriodUnit = prevPeriod ? in.Int() : 0;
        m_iPrevMethod = prevPeriod ? in.Int() : 0;
        m_iPrevUnitKind = prevPeriod ? in.Int() : 0;
        if (version >= kVersionExpression) {
            m_iApproxMethod = in.Int();
            m_iIsRequiredCond = in.Int();
            m_iIsDispResult = in.Int();
            m_strReserve1 = in.Text();
            m_strExpFormat = in.Text();
            // A count of calculated items using this one: below 0 it counts nothing and is damage.
            const std::int32_t useCount = in.Int();
            if (useCount < 0)
                lumo::ThrowRecordError(lumo::kCodeBadRecord);
            m_iIsUsedInExpression = useCount;
            m_iIndexOnDataField = in.Int();
            // Positions only: the page turns them into item links once all its items are loaded.
            in.Array(&m_arrUseDataIds);
        } else {
            m_iApproxMethod = 0;
            m_iIsRequiredCond = 0;
            m_iIsDispResult = 1;
            m_strReserve1 = LUMCString();
            m_strExpFormat = LUMCString();
            m_iIsUsedInExpression = 0;
            m_iIndexOnDataField = 0;
            m_arrUseDataIds.RemoveAll();
        }
        if (version >= kVersionWebData) {
            m_strWebData = in.Text();
            m_strReserve2 = in.Text();
            m_iReserve1 = in.Int();
            m_iReserve2 = in.Int();
        }
        if (version >= kVersionCondFile) {
            m_strReserve3 = in.Text();
            m_strReserve4 = in.Text();
            m_strReserve5 = in.Text();
            m_strReserve6 = in.Text();
            m_lReserve1 = in.Long();
            m_lReserve2 = in.Long();
            m_lReserve3 = in.Long();
            m_iCond_TrueFalse = in.Int();
            m_dwDBType = in.ULong();
            m_dwGroupId = in.ULong();
            m_iUseReadCondFile = in.Int();
            m_strImportedCondFilePath = in.Text();
            m_iImportedCondStartLine = in.Int();
            m_iImportedCondEndLine = in.Int();
            m_iImportedCondColumn = in.Int();
        } else {
            m_iCond_TrueFalse = 0;
        }
        return;
    }

    lumo::RecordWriter out(*stream);
    const std::uint16_t version = out.CatalogPart(lumo::kTagDataItem, &m_nSaveCatalogVersion);
    out.Text(m_strID);
    out.Text(m_strTID);
    out.Text(m_strPTID);
    out.Text(m_strRelID);
    out.Text(m_strHead);
    out.Word(version < kVersionCharHaving && m_nForm == kFormNewer ? kFormOlder : m_nForm);
    for (std::uint16_t accuracy : m_nAccuracy)
        out.Word(accuracy);
    out.Word(m_nComma);
    out.Text(m_strCondValue1);
    out.Word(m_nCondOp1);
    out.Text(m_strCondValue2);
    out.Word(m_nCondOp2);
    out.ULong(m_dwWidth);
    out.Word(m_nCharDataKind);
    out.Array(m_arrCharData);
    out.Word(m_nCondType);
    out.Word(m_iIsRecordDate != 0 ? 1 : 0);
    for (std::uint16_t sort : m_nSortInfo)
        out.Word(sort);
    out.Int(m_iIntoMode);
    // Older versions know no having condition on a character item: the record carries none, and the
    // item keeps its own, so that saving a copy in an older format loses nothing of the open document.
    if (version < kVersionCharHaving && m_nDataTypeOriginal >= kFirstCharType && m_nDataTypeOriginal <= kLastCharType) {
        out.Int(0);
        out.Text(LUMCString());
        out.Word(0);
        out.Text(LUMCString());
        out.Word(0);
        out.Word(0);
        out.Array(StringArray());
        out.Word(0);
    } else {
        out.Int(m_iIsHaving);
        out.Text(m_strHavingValue1);
        out.Word(m_nHavingOp1);
        out.Text(m_strHavingValue2);
        out.Word(m_nHavingOp2);
        out.Word(m_nCharDataKindHaving);
        out.Array(m_arrCharDataHaving);
        out.Word(m_nCondTypeHaving);
    }
    out.Int(m_iAlarmNormalCell);
    out.Int(m_iAlarmTotal);
    out.Int(m_iAlarmReserve);
    out.Int(m_arrAlarmList.GetSize());
    for (void* entry : m_arrAlarmList) {
        auto* rule = static_cast<CQDEOAlarmObjectNew*>(entry);
        out.Text(rule->GetClassNameA());
        rule->Serialize2(stream, mode);
    }
    out.Word(m_nLankType);
    out.ULong(m_dwLankDivideNum);
    out.Word(m_nAverageDiffType);
    out.Word(m_nDetailSortType);
    if (version >= kVersionPrevPeriod) {
        out.Int(m_iIsCompPrev);
        out.Int(m_iPrevPeriodCount);
        out.Int(m_iPrevPeriodUnit);
        out.Int(m_iPrevMethod);
        out.Int(m_iPrevUnitKind);
    }
    if (version >= kVersionExpression) {
        out.Int(m_iApproxMethod);
        out.Int(m_iIsRequiredCond);
        out.Int(m_iIsDispResult);
        out.Text(m_strReserve1);
        out.Text(m_strExpFormat);
        out.Int(m_iIsUsedInExpression);
        // The positions are those of the data list that holds the item.
        if (m_pDocument == nullptr)
            lumo::ThrowRecordError(kCodeSave);
        CQDEPDataListNew* list = nullptr;
        out.Int(PositionInDocument(this, m_pDocument, &list));
        // A conversion that fails leaves the positions the item holds, which are then written.
        if (IsExpObject() != 0)
            if (CQDEPDataListNew* target = ListForUsedItems(list, m_pDocument))
                ExpObArrayToIdArray(target);
        out.Array(m_arrUseDataIds);
    }
    if (version >= kVersionWebData) {
        out.Text(m_strWebData);
        out.Text(m_strReserve2);
        out.Int(m_iReserve1);
        out.Int(m_iReserve2);
    }
    if (version >= kVersionCondFile) {
        out.Text(m_strReserve3);
        out.Text(m_strReserve4);
        out.Text(m_strReserve5);
        out.Text(m_strReserve6);
        out.Long(m_lReserve1);
        out.Long(m_lReserve2);
        out.Long(m_lReserve3);
        out.Int(m_iCond_TrueFalse);
        out.ULong(m_dwDBType);
        out.ULong(m_dwGroupId);
        out.Int(m_iUseReadCondFile);
        out.Text(m_strImportedCondFilePath);
        out.Int(m_iImportedCondStartLine);
        out.Int(m_iImportedCondEndLine);
        out.Int(m_iImportedCondColumn);
    }
}
