// CQDELDataDetailObjectNew: the data item, the one implementation of CDataItem (library LUM_O_9000).
//
// One data column of a fact table of the server's dictionary (or, for a calculated item, an
// expression over other items of the same data list) with everything a report says about it:
// aggregation method and the analyses after it, data format, sort, record date, the condition
// before aggregation and the having condition after it, an imported condition file, alarm rules.
// The layout's data list keeps the items of a page; the document stream saves an item as the record
// "LDDO" with its alarm rules nested inside it.
//
// Ownership: the item owns its child items and its alarm rules and destroys them with itself; it
// does not own the items it uses as a calculated item (other items of the same data list), nor its
// session and document. Copies made by assignment rebuild the owned objects.
//
// Operations that are not public interfaces report by their result (1 success, 0 failure) and leave
// the server's message in the session's buffer. The old-format reader fills the fields one to one.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "lumvw.h"
#include "mfc_types.h"
#include "objects/dataitem.h"
#include "qv_export.h"

class QV_EXPORT CQDELDataDetailObjectNew : public CDataItem {
    friend class OldFormatAccess;
    friend class DataDetailProbe; // the unit tests: fields that no accessor shows as stored

public:
    // Both may be null; the fields take their defaults.
    CQDELDataDetailObjectNew();
    CQDELDataDetailObjectNew(CZovEdizSession* session, CZovEdizDoc* document);
    // An independent copy owning copies of the source's child items and alarm rules.
    CQDELDataDetailObjectNew(const CQDELDataDetailObjectNew& other);
    // Copies the settings, reusing child items of equal item and table ids; no result.
    void operator=(const CQDELDataDetailObjectNew& source);
    // Destroys every child item and alarm rule and empties both lists.
    void DeleteContents();

    // ---- Virtual operations: the interface's slots, in its order --------------------------------
    ~CQDELDataDetailObjectNew() override;
    void Serialize2(std::fstream* stream, short mode) override;
    bool IsExpDataItem() override;
    std::string GetExpression() override;
    void GetDataItemListForExp(std::vector<std::string>* names, std::vector<std::string>* aliases) override;
    int SetExpression(const std::string& expression) override;
    bool GetRequiredCondFlag() override;
    void SetRequiredCondFlag(bool required) override;
    bool CanUseRounding() override;
    int GetRounding() override;
    void SetRounding(int rounding) override;
    std::string GetWebData() override;
    void SetWebData(const std::string& data) override;
    int GetIsUsedInExpression() override;
    void GetNamePlus(std::string* name) override;
    bool IsSetCondition() override;
    int GetCondTrueFalse() override;
    void SetCondTrueFalse(int mode) override;
    unsigned int GetGroupId() override;
    void SetConditionType(int notNull, int range, int list, int null) override;
    void SetDataDetail(unsigned short form, CString& value1, unsigned short op1, CString& value2,
                       unsigned short op2) override;
    void SetDataDetail(unsigned short& kind, CStringArray& values) override;
    void SetDataDetail(unsigned short form, LUMCString& value1, unsigned short op1, LUMCString& value2,
                       unsigned short op2) override;
    void SetDataDetail(unsigned short& kind, StringArray& values) override;
    unsigned short GetForm() override;
    void GetORForm(int* accumulate, int* ratio, int* abc) override;
    unsigned short GetDataTypeOriginal() override;
    unsigned short GetPosition() override;
    unsigned short GetPlace() override;
    int GetIsRecordDate() override;
    void SetRecordDate(int year, int month, int day) override;
    int GetRecordDate(int* year, int* month, int* day, int useDefault) override;
    void GetSortInformation(unsigned short* first, unsigned short* second, unsigned short* third) override;
    unsigned long GetWidth() override;
    int GetComma() override;
    void GetAccuracy(unsigned short* type, unsigned short* precision, unsigned short* scale) override;
    int GetIntoMode() override;
    int GetDefaultRecordDate(int* year, int* month, int* day) override;
    void SetSortInformation(unsigned short first, unsigned short second, unsigned short third) override;
    void SetForm(unsigned short form) override;
    void SetORFrom(int accumulate, int ratio, int abc) override;
    void SetComma(int comma) override;
    void SetWidth(unsigned long width) override;
    void SetIntoMode(int mode) override;
    void SetAccuracy(unsigned short type, unsigned short precision, unsigned short scale) override;
    LUMCString GetHead() override;
    void SetHead(CString head) override;
    void SetHead(LUMCString head) override;
    int GetConditionType(int* notNull, int* range, int* list, int* null) override;
    int GetDataDetail(unsigned short& form, CString& value1, unsigned short& op1, CString& value2,
                      unsigned short& op2) override;
    int GetDataDetail(unsigned short& form, LUMCString& value1, unsigned short& op1, LUMCString& value2,
                      unsigned short& op2) override;
    unsigned short GetCharDataKind() override;
    int GetCharDataString(StringArray* values) override;
    int GetConditionTypeHaving(int* notNull, int* range, int* list, int* null, int* none) override;
    void SetConditionTypeHaving(int notNull, int range, int list, int null, int none) override;
    int GetDataDetailHaving(unsigned short& form, LUMCString& value1, unsigned short& op1, LUMCString& value2,
                            unsigned short& op2) override;
    int GetDataDetailHaving(unsigned short* kind, PointerArray* values) override;
    void SetDataDetailHaving(unsigned short form, LUMCString& value1, unsigned short op1, LUMCString& value2,
                             unsigned short op2) override;
    void SetDataDetailHaving(unsigned short& kind, StringArray& values) override;
    unsigned short GetCharDataKindHaving() override;
    int GetCharDataStringHaving(StringArray* values) override;
    void SetIsHaving(int having) override;
    void SetSession(CZovEdizSession* session) override;
    CZovEdizSession* GetSession() override;
    void GetPTID(CString* id) override;
    void GetPTID(LUMCString* id) override;
    void GetTID(CString& id) override;
    void GetTID(LUMCString& id) override;
    void GetID(CString& id) override;
    void GetID(LUMCString& id) override;
    void GetFootStringHaving(LUMCString* text, int maxLength) override;
    void GetRankInfo(int* rank, int* rankMode, int* divideMode, int* divideNum) override;
    void GetDiffOption(int* difference) override;
    void SetRankInfo(int rank, int rankMode, int divideMode, int divideNum) override;
    void SetDiffOption(int difference) override;
    unsigned short GetDetailSortType() override;
    void SetDetailSortType(unsigned short type) override;
    int GetExistFlag() override;
    int GetIsCompPrev() override;
    void SetIsCompPrev(int on) override;
    void GetPrevAggInfo(int* unit, int* count, int* method, int* unitKind) override;
    void SetPrevAggInfo(int unit, int count, int method, int unitKind) override;
    void GetUseReadCondFile(int& mode) override;
    void SetUseReadCondFile(int mode) override;
    void CheckImportedCondFileParam(const std::string& path, int startLine, int endLine, int column) override;
    void GetImportedCondFilePath(LUMCString& path) override;
    void ReadCondition(const std::string& path, int startLine, int endLine, int column,
                       std::vector<std::string>& values, int kind) override;
    LUMCString getFullPath(LUMCString folder, LUMCString path) override;
    LUMCString getRelativePath(LUMCString folder, LUMCString path) override;
    LUMCString getFileDir(LUMCString path) override;
    void SetImportedCondFilePath(LUMCString& path) override;
    void CheckImportedCondFilePath(const std::string& path) override;
    void SetConditionStringsAtExecutionTime(const StringArray& values) override;
    void GetConditionStringsAtExecutionTime(StringArray& values) override;

private:
    void SetImportedCondFile(const std::string& path, int startLine, int endLine, int column) override;
    void GetImportedCondFile(std::string& path, int& startLine, int& endLine, int& column) override;
    void GetPrevCondition(const std::string& previous, std::string& result, int kind) override;
    void MakeCondition(std::vector<std::string>& values, std::string& condition) override;

public:
    // ---- Virtual operations of the implementation, behind the interface's ----------------------
    virtual int GetDataDetailHaving(unsigned short& form, CString& value1, unsigned short& op1, CString& value2,
                                    unsigned short& op2);
    virtual void SetDataDetailHaving(unsigned short form, CString& value1, unsigned short op1, CString& value2,
                                     unsigned short op2);
    virtual void SetDataDetailHaving(unsigned short& kind, CStringArray& values);
    virtual void SetDocument(CZovEdizDoc* document);
    virtual CZovEdizDoc* GetDocument();
    // Binds the item and reads its column description (1 for a calculated item); the document is
    // not used.
    virtual int Initialize(CZovEdizSession* session, CZovEdizDoc* document);
    virtual void GetItemname(std::string* name);
    virtual void GetTablename(std::string* name);
    // False when the method is not among those the item's database type offers.
    virtual bool CheckAggMethod();
    virtual CString mfc_GetHead();

    // ---- Binding, identity and the save catalog version -----------------------------------------
    // 2 values shown, 3 masked; decided once (1 makes the next call decide again).
    int GetMaskMode(CZovEdizSession* session);
    void SetMaskMode(int mode);
    void SetData(LUMCString id, LUMCString tableId, LUMCString head, unsigned short dataKind,
                 unsigned short dataTypeOriginal, unsigned long dicType);
    void SetData(CString id, CString tableId, CString head, unsigned short dataKind, unsigned short dataTypeOriginal,
                 unsigned long dicType);
    void GetData(LUMCString* id, LUMCString* tableId, unsigned short* dataKind, unsigned short* dataTypeOriginal,
                 unsigned long* dicType);
    void GetData(CString* id, CString* tableId, unsigned short* dataKind, unsigned short* dataTypeOriginal,
                 unsigned long* dicType);
    unsigned short GetSaveCatalogVersion();
    void SetSaveCatalogVersion(unsigned short version);
    void SetMaxDecimalDegit(int digits);

    // ---- Conditions: the forms behind the interface's -------------------------------------------
    // Method code, precision and (the third accuracy value, or the scale) after the first-use fill.
    int GetDataDetail(unsigned short* form, unsigned short* second, unsigned short* position);
    // The list kind and pointers to the item's own value strings, last value first; the count.
    int GetDataDetail(unsigned short* kind, PointerArray* values);
    int GetDataDetail(unsigned short* kind, CPtrArray* values);
    int GetDataDetailHaving(unsigned short* kind, CPtrArray* values);
    int GetIsHaving();
    void SetIsRequiredCond(int required);
    void GetFootString(LUMCString* text, int maxLength, bool ignoreTrueFalse);

    // ---- Options and accessors ------------------------------------------------------------------
    // The default format of method word `form` for the item's column.
    void GetAccuracy(unsigned short form, unsigned short* type, unsigned short* precision, unsigned short* scale);
    void GetRelID(LUMCString* id);
    void GetRelID(CString* id);
    void SetRelID(LUMCString id);
    void SetRelID(CString id);
    void SetPTID(LUMCString id);
    void SetPTID(CString id);
    void GetTableComment(LUMCString& comment);
    void GetTableComment(CString* comment);
    void SetTableComment(LUMCString comment);
    std::string GetItemID();
    std::string GetTableID();
    std::string GetTableComment();
    void GetText(LUMCString& text);
    void GetText(CString& text);
    // The heading's own characters, valid while the heading is unchanged.
    void GetText(const char** text);
    void SetText(LUMCString text);
    void SetText(CString text);
    unsigned short GetOrignalDataType();
    void GetAttribute(unsigned short* attribute);
    void SetAttribute(unsigned short attribute);
    unsigned long GetDicType();
    // The stored database type (CDataItem::GetDBType maps it for clients).
    unsigned long GetDBType();
    void SetDBType(unsigned long type);
    unsigned short GetMaxCellLength();
    void SetMaxCellLength(unsigned short length);
    void SetExistFlag(int flag);
    int GetIsDispResult();
    void SetIsDispResult(int flag);
    int GetApproxMethod();
    void SetApproxMethod(int method);
    unsigned short GetLankType();
    void SetLankType(unsigned short type);
    unsigned short GetLankDivideNum();
    void SetLankivideNum(unsigned short number);
    unsigned short GetAverageDiffType();
    void SetAverageDiffType(unsigned short type);
    void SetIsRecordDate(int flag);
    void SetGroupId(unsigned int id);
    int IsAlarmNormalCell();
    void SetAlarmNormalCell(int flag);
    int IsAlarmTotal();
    void SetAlarmTotal(int flag);
    void SetOpenFlag(int open);
    int GetOpenFlag();
    void SetSelectedFlag(int selected);
    int GetSelectedFlag();

    // ---- Child items and alarm rules ------------------------------------------------------------
    int GetChildObject(PointerArray* children);
    int GetChildObject(CPtrArray* children);
    // The item takes ownership; the child's index.
    int AddChildObject(CQDELDataDetailObjectNew* child);
    // The item's own list, not a copy.
    PointerArray* GetAlarmList();
    CPtrArray* mfc_GetAlarmList();
    // Destroys the rules of the caller's array and fills it with copies of the item's (the caller
    // owns them); the count.
    int GetAlarmList(CPtrArray*& rules);
    // Replaces the item's rules by copies of the given ones; the count.
    int SetAlarmList(PointerArray* rules);
    int SetAlarmList(CPtrArray* rules);
    void ClearAlarmObject();

    // ---- Calculated items -----------------------------------------------------------------------
    int IsExpObject();
    int SetAsExpObject();
    LUMCString GetExpFormat();
    void SetExpFormat(LUMCString format);
    // The 1-based position in the data list (also kept), or -1.
    int GetIndexOnDataField(CQDEPDataListNew* list);
    int IncrementIsUsedInExpression();
    int DecrementIsUsedInExpression();
    // 1 when no use path leads to the target, else 0.
    int RecursiveEvaluateExpression(CQDELDataDetailObjectNew* target);
    int ValidateExpression_Internal(std::string expression);
    int ExpObArrayToIdArray(CQDEPDataListNew* list);
    int ExpIdArrayToObArray(CQDEPDataListNew* list);
    void GetIndexesForUseData(LUMCArray<unsigned int, unsigned int>* positions);
    int AddUseDataObjects(CQDELDataDetailObjectNew* item);
    void InsertAtUseDataObjects(int index, CQDELDataDetailObjectNew* item, int count);
    void InsertAtUseDataObjects(int index, PointerArray* items);
    void SetAtUseDataObjects(int index, CQDELDataDetailObjectNew* item);
    void RemoveAtUseDataObjects(int index, int count);
    void RemoveAllUseDataObjects();
    void SetSizeUseDataObjects(int size, int growBy);
    int GetSizeUseDataObjects();
    CQDELDataDetailObjectNew* GetAtUseDataObjects(int index);

    // ---- Condition files ------------------------------------------------------------------------
    // The character-value list kind of an imported condition's search kind.
    static int SetImportConditionSerchKind(int searchKind, int negation);

private:
    int ParseExpression(std::string expression);
    int CheckExpression(std::string expression);
    int IsDegitChar(char c);
    int IsExpMarkChar(char c);
    int CheckValueEX(LUMCString value, unsigned long precision, unsigned long scale);
    int CheckValue(LUMCString value);
    void CheckLineFormat(std::string line, int lineNumber);
    bool SerachNextSeparator(std::string line, int start, int& found);
    void DelQuote(std::string& field);
    int FindOneOf(LUMCString text, LUMCString set);
    void CheckUnuseChar(LUMCString value, int kind);
    void ThrowFileOpenErrorMessage(int error, std::string path);
    void GetRow(std::string row, int column, std::vector<std::string>& values, int kind);

    CZovEdizSession* m_pSession;
    CZovEdizDoc* m_pDocument;
    int m_iLoadCatalogVersion;
    LUMCString m_strID;
    LUMCString m_strTID;
    LUMCString m_strTableComment;
    LUMCString m_strHead;
    uint16_t m_nDataKind;
    uint32_t m_dwDicType;
    uint16_t m_nDataTypeOriginal;
    uint16_t m_nPlace;
    uint16_t m_nPosition;
    uint16_t m_nAttribute;
    uint16_t m_nAccuracy[3];
    uint32_t m_dwWidth;
    uint16_t m_nForm;
    LUMCString m_strCondValue1;
    uint16_t m_nCondOp1;
    LUMCString m_strCondValue2;
    uint16_t m_nCondOp2;
    uint16_t m_nComma;
    uint16_t m_nCharDataKind;
    StringArray m_arrCharData;
    int m_iIsHaving;
    LUMCString m_strHavingValue1;
    uint16_t m_nHavingOp1;
    LUMCString m_strHavingValue2;
    uint16_t m_nHavingOp2;
    uint16_t m_nCharDataKindHaving;
    StringArray m_arrCharDataHaving;
    uint16_t m_nCondTypeHaving;
    int m_iExistFlag;
    LUMCString m_strPTID;
    LUMCString m_strRelID;
    uint16_t m_nMaxCellLength;
    uint16_t m_nStateFlag;
    uint16_t m_nCondType;
    int m_iIsRecordDate;
    DICDateInfo m_DefaultRecordDate;
    DICDateInfo m_RecordDate;
    uint16_t m_nSortInfo[3];
    PointerArray m_arrChildObjects; // CQDELDataDetailObjectNew*, owned
    int m_iDecimalMaxDegit;
    int m_iMaskMode;
    int m_iIntoMode;
    uint16_t m_nSaveCatalogVersion;
    int m_iAlarmNormalCell;
    int m_iAlarmTotal;
    int m_iAlarmReserve;
    PointerArray m_arrAlarmList; // CQDEOAlarmObjectNew*, owned
    uint16_t m_nLankType;
    uint32_t m_dwLankDivideNum;
    uint16_t m_nAverageDiffType;
    uint16_t m_nDetailSortType;
    int m_iIsCompPrev;
    int m_iPrevPeriodCount;
    int m_iPrevPeriodUnit;
    int m_iPrevMethod;
    int m_iPrevUnitKind;
    int m_iApproxMethod;
    int m_iIsRequiredCond;
    int m_iIsDispResult;
    int m_iCond_TrueFalse;
    int m_iCond_TrueFalseSaved;
    int m_iUseReadCondFile;
    LUMCString m_strImportedCondFilePath;
    int m_iImportedCondStartLine;
    int m_iImportedCondEndLine;
    int m_iImportedCondColumn;
    StringArray m_arrCondStringsAtExec;
    LUMCString m_strReserve1;
    int m_iIsUsedInExpression;
    int m_iIndexOnDataField;
    PointerArray m_arrUseDataObjects; // CQDELDataDetailObjectNew*, not owned
    LUMCString m_strExpFormat;
    LUMCArray<unsigned int, unsigned int> m_arrUseDataIds;
    LUMCString m_strWebData;
    LUMCString m_strReserve2;
    int m_iReserve1;
    int m_iReserve2;
    LUMCString m_strReserve3;
    LUMCString m_strReserve4;
    LUMCString m_strReserve5;
    LUMCString m_strReserve6;
    int32_t m_lReserve1;
    int32_t m_lReserve2;
    int32_t m_lReserve3;
    uint32_t m_dwDBType;
    uint32_t m_dwGroupId;
    // Backs mfc_GetAlarmList: an MFC view of m_arrAlarmList, refreshed on each call.
    CPtrArray m_mfcAlarmList;

    // ---- First use: the column's data type, method and sizes from the dictionary ----------------
    // `use` names the getter that asks, whose rules say what a success sets; 1, or 0 when the
    // dictionary could not be asked or refused (the identity stays, so the next call asks again).
    int CompleteFromDictionary(int use);
};
