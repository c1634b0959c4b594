// CQDEPLayoutNew: the layout of one report page (library LUM_A_9000).
//
// Which control points stand on the column, row and condition axes, which data items are shown, which
// OR conditions and time spans apply, and the options and texts of the report. Every page embeds one
// layout; the page's placement and option operations edit it, the output writers read its cells
// through the page, and the command converter reads it only through the queries below. The layout
// owns its six lists and passes its session, document and save catalog version to all of them.
//
// Axes are named two ways: by COLTYPE (1 column heads, 2 row heads, 3 data, 4 condition) in the cell
// accessors and checks, and by 1 column, 2 row, 3 condition in GetAllAdmitID and GetAllDisplayID.
// Nothing here raises: operations answer 1 (or a result code) as stated; a check's failure that is no
// server error is recorded in the session as an internal error.
//
// The layout writes and reads itself as the block "LAD" of a document page (Serialize2, its one virtual
// operation); its destructor is not virtual.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "document/lists.h"
#include "document/orcondlist.h"
#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class CDWordArray;
class CPtrArray;
class CString;
class CStringArray;
class CUIntArray;
class CWordArray;
struct DICOpeInfo_CP;
struct DICOpeInfo_DT;

class QV_EXPORT CQDEPLayoutNew {
public:
    using StringArray = LUMCArray<LUMCString, LUMCString const&>;
    using PointerArray = LUMCArray<void*, void*>;
    using UIntArray = LUMCArray<unsigned int, unsigned int>;
    using ULongArray = LUMCArray<unsigned long, unsigned long>;
    using UShortArray = LUMCArray<unsigned short, unsigned short>;

    // First option word after construction and DeleteContents.
    static constexpr std::uint32_t kDefaultOptionInf = 0x0E5C;

    // Empty, unbound lists; options as DeleteContents leaves them; time display type 4; check mode 1.
    CQDEPLayoutNew();
    // Deep: the copy shares no list entry or owned control point with its source.
    CQDEPLayoutNew(const CQDEPLayoutNew& other);
    // DeleteContents, then the other layout's lists and settings; the check mode stays this layout's.
    void operator=(const CQDEPLayoutNew& other);
    ~CQDEPLayoutNew();

    // ---- Contents, binding and catalog versions ---------------------------------------------------
    void DeleteContents();
    int Initialize();
    CQDEPColumnListNew* GetColumnList();
    CQDEPRowListNew* GetRowList();
    CQDEPDataListNew* GetDataList();
    CQDEPCondListNew* GetCondList();
    CQDEPOrCondListNew* GetOrCondList();
    CQDEPTimeSpanListNew* GetTimeSpanList();
    void SetSession(CZovEdizSession* session);
    CZovEdizSession* GetSession();
    void SetDocument(CZovEdizDoc* document);
    CZovEdizDoc* GetDocument();
    void SetSaveCatalogVersion(unsigned short version);
    unsigned short GetSaveCatalogVersion();
    unsigned short GetLoadCatalogVersion();
    void SetLoadCatalogVersion(unsigned short version);

    // The block "LAD" with the records of the six lists; mode 1 writes, any other mode reads.
    virtual void Serialize2(std::fstream* stream, short mode);

    // ---- Options ------------------------------------------------------------------------------------
    unsigned long GetOptionInf();
    unsigned short GetOptionInf2();
    void SetOptionInf(unsigned long word, unsigned short timeDisplayType);
    void SetOptionInf2(unsigned short word);
    void SetOptionRowCategory(int on);
    void SetOptionColCategory(int on);
    // The bit's value (0x4000, 0x8000), not 1.
    int GetOptionRowCategory();
    int GetOptionColCategory();
    unsigned short GetTimeDisplayType();
    int GetLayoutType();
    void SetLayoutType(int type);
    int GetCheckMode();
    void SetCheckMode(int mode);
    void SetTogetsu(int mode, long year, long month);
    void GetTogetsu(int* mode, long* year, long* month);
    void SetTojitsu(int mode, long year, long month, long day);
    void GetTojitsu(int* mode, long* year, long* month, long* day);
    void SetABCOption(StringArray& labels, StringArray& borders, int kind, const LUMCString& text1,
                      const LUMCString& text2, int value);
    void SetABCOption(CStringArray& labels, CStringArray& borders, int kind, const CString& text1, const CString& text2,
                      int value);
    void GetABCOption(StringArray* labels, StringArray* borders, int* kind, LUMCString* text1, LUMCString* text2,
                      int* value);
    void GetABCOption(CStringArray* labels, CStringArray* borders, int* kind, CString* text1, CString* text2,
                      int* value);
    void SetTemplateOption(int first, int second, int third);
    void GetTemplateOption(int* first, int* second, int* third);
    void SetHugeMasterOption(int first, int second);
    void GetHugeMasterOption(int* first, int* second);
    int GetRelaxColnumOption();
    void SetRelaxColnumOption(int option);
    // Only 0 and 1 are taken.
    bool SetViewMode(int mode);
    int GetViewMode();
    // Only 0, 1 and 2 are taken.
    bool SetExcelSource(int source);
    int GetExcelSource();

    // ---- Texts --------------------------------------------------------------------------------------
    void SetNullString(LUMCString text);
    void SetNullString(CString text);
    // Hands out the layout's own text.
    void GetNullString(const char** text);
    void SetHeadingString(LUMCString text);
    void GetHeadingString(const char** text);
    // The heading split into lines, appended; the size of lines afterwards.
    int GetHeadingStringArray(StringArray& lines);
    void SetCommentString(LUMCString text);
    LUMCString GetCommentString();
    void SetHintSentence(StringArray& tableIds, StringArray& sentences);
    void SetHintSentence(CStringArray& tableIds, CStringArray& sentences);
    int GetHintSentence(StringArray* tableIds, StringArray* sentences);
    int GetHintSentence(CStringArray* tableIds, CStringArray* sentences);
    // The footing lines: one per condition entry, or sectioned; each at most maxLen bytes.
    void GetFoottingString(StringArray& lines, int maxLen, int unused);
    void GetFoottingString(CStringArray& lines, int maxLen, int unused);
    void GetFoottingStringEx(StringArray& lines, int maxLen);
    void GetFoottingStringEx(CStringArray& lines, int maxLen);
    void GetAutoCreateCommentString(StringArray* lines, int maxLen);
    void GetAutoCreateCommentString(CStringArray* lines, int maxLen);

    // ---- Cells of an axis, by COLTYPE and entry index -----------------------------------------------
    int GetComma(int index);
    void SetMaxCellLength(COLTYPE type, int index, unsigned short length);
    unsigned short GetMaxCellLength(COLTYPE type, int index);
    void ResetMaxCellLength();
    int GetTableItemCount(COLTYPE type);
    void GetTableItem(COLTYPE type, int index, const char** text);
    int GetTableDispWidth(COLTYPE type, int index);
    void GetControlID(COLTYPE type, int index, unsigned long* id);
    int GetDataMaskMode(COLTYPE type, unsigned int index);
    int CheckMaskModeAll();
    int IsDisplayAsCharacter(int index);

    // ---- Periods and record dates within a dimension ------------------------------------------------
    int CopyPeriodToOthersInDimFrom(int* rc, CQDELAdminPointObjectNew* source);
    int CopyPeriodFromOthersInDimTo(int* rc, CQDELAdminPointObjectNew* target);
    int CopyRecordDateToOthersInDimFrom(CQDELAdminPointObjectNew* source);
    int CopyRecordDateFromOthersInDimTo(CQDELAdminPointObjectNew* target);
    // 2 column list, 1 row list, 3 condition list, -1 none.
    int GetLocateAPO(CQDELAdminPointObjectNew* point);
    // Which display types of a type-3 control point stand on its axis: 0, 1 or 2.
    int GetDisplayKindAPO(CQDELAdminPointObjectNew* point);

    // ---- Queries of the command converter ------------------------------------------------------------
    void GetAllAdmitID(PointerArray* points, UIntArray* axes);
    void GetAllAdmitID(CPtrArray* points, CUIntArray* axes);
    void GetAllDisplayID(PointerArray* displays, UIntArray* types, UIntArray* axes);
    void GetAllDisplayID(CPtrArray* displays, CUIntArray* types, CUIntArray* axes);
    int GetType(CQDELAdminPointObjectNew* point, unsigned short* type);
    int GetRoute(CQDELAdminPointObjectNew* point, LUMCString& tableId, unsigned int unused, LUMCString* route);
    int GetRoute(CQDELAdminPointObjectNew* point, CString& tableId, unsigned int unused, CString* route);
    int GetSortInf(CQDELAdminPointObjectNew* point, unsigned long* key, unsigned long* direction);
    int IsSortAuto(CQDELAdminPointObjectNew* point);
    int GetCategoryInf(CQDELAdminPointObjectNew* point, ULongArray* ids, PointerArray* objects, ULongArray* codes,
                       unsigned int* type);
    int GetCondAggrInf(CQDELAdminPointObjectNew* point, ULongArray* ids, PointerArray* objects, UShortArray* marks,
                       unsigned int* type);
    int GetCondAggrInf(CQDELAdminPointObjectNew* point, ULongArray* ids, PointerArray* objects, UShortArray* marks,
                       unsigned int* type, long value);
    int GetCondAggrInf(CQDELAdminPointObjectNew* point, CDWordArray* ids, CPtrArray* objects, CWordArray* marks,
                       unsigned int* type, long value);
    int GetTimeInfoCond(int* rc, CQDELTimePointObjectNew* point, unsigned long* unit, DICDateInfo* from,
                        DICDateInfo* to, unsigned long* value6, unsigned long* value7, DICDateInfo* date8,
                        LUMCString* text9, unsigned long* value10, DICDateInfo* date11, LUMCString* text12,
                        DICCloseDateInfo* closing);
    int GetTimeInfoCond(int* rc, CQDELTimePointObjectNew* point, unsigned long* unit, DICDateInfo* from,
                        DICDateInfo* to, unsigned long* value6, unsigned long* value7, DICDateInfo* date8,
                        CString* text9, unsigned long* value10, DICDateInfo* date11, CString* text12,
                        DICCloseDateInfo* closing);
    int GetTimeInfoAgg(int* rc, CQDELTimePointObjectNew* point, unsigned long* unit, DICDateInfo* from, DICDateInfo* to,
                       unsigned long* value6, unsigned long* value7, DICDateInfo* date8, LUMCString* text9,
                       unsigned long* value10, DICDateInfo* date11, LUMCString* text12, DICCloseDateInfo* closing);

    // One entry per data item of the data list, in 26 arrays and one record table of recordCount
    // records (no record past it is written). 32-bit values are cut to 16 bits in the 16-bit arrays. A
    // failing item empties the first nine outputs; the others keep the entries before it.
    int GetAllDataID(StringArray* ids, UIntArray* kinds, UShortArray* places, UShortArray* digits, UIntArray* types,
                     StringArray* tableIds, StringArray* parentTableIds, StringArray* relationIds,
                     UIntArray* recordDateFlags, DICDateInfo* recordDates, int recordCount, UShortArray* orForm1,
                     UShortArray* orForm2, UShortArray* orForm3, UShortArray* averageDiffTypes, UShortArray* lankTypes,
                     UShortArray* lankDivideNums, UShortArray* compPrevs, UShortArray* prevAgg1, UShortArray* prevAgg2,
                     UShortArray* prevAgg3, UShortArray* prevAgg4, UShortArray* approxMethods, UShortArray* sort1,
                     UShortArray* sort2, UShortArray* sort3, UShortArray* detailSortTypes, UShortArray* intoModes);
    int GetAllDataID(CStringArray* ids, CUIntArray* kinds, CWordArray* places, CWordArray* digits, CUIntArray* types,
                     CStringArray* tableIds, CStringArray* parentTableIds, CStringArray* relationIds,
                     CUIntArray* recordDateFlags, DICDateInfo* recordDates, int recordCount, CWordArray* orForm1,
                     CWordArray* orForm2, CWordArray* orForm3, CWordArray* averageDiffTypes, CWordArray* lankTypes,
                     CWordArray* lankDivideNums, CWordArray* compPrevs, CWordArray* prevAgg1, CWordArray* prevAgg2,
                     CWordArray* prevAgg3, CWordArray* prevAgg4, CWordArray* approxMethods, CWordArray* sort1,
                     CWordArray* sort2, CWordArray* sort3, CWordArray* detailSortTypes, CWordArray* intoModes);
    // Everything about one data-item condition of the condition list (by its count among the data-item
    // entries, or the item itself).
    int GetCondDataInf(int index, LUMCString* id, unsigned int* dataType, unsigned short* conditionKind,
                       unsigned short* operator1, LUMCString* value1, unsigned short* operator2, LUMCString* value2,
                       unsigned short* charDataKind, StringArray* texts, LUMCString* tableId, LUMCString* parentTableId,
                       LUMCString* relationId, unsigned int* recordDateFlag, DICDateInfo* recordDate,
                       unsigned short* dbType);
    int GetCondDataInf(CQDELDataDetailObjectNew* item, LUMCString* id, unsigned int* dataType,
                       unsigned short* conditionKind, unsigned short* operator1, LUMCString* value1,
                       unsigned short* operator2, LUMCString* value2, unsigned short* charDataKind, StringArray* texts,
                       LUMCString* tableId, LUMCString* parentTableId, LUMCString* relationId,
                       unsigned int* recordDateFlag, DICDateInfo* recordDate, unsigned short* dbType);
    int GetCondDataInf(int index, CString* id, unsigned int* dataType, unsigned short* conditionKind,
                       unsigned short* operator1, CString* value1, unsigned short* operator2, CString* value2,
                       unsigned short* charDataKind, CStringArray* texts, CString* tableId, CString* parentTableId,
                       CString* relationId, unsigned int* recordDateFlag, DICDateInfo* recordDate,
                       unsigned short* dbType);
    // The condition list's data items take the values they import from a file; a failure's text goes
    // into the message buffer.
    bool SetConditonAtExecutionTime(CQDEDRegisterMessage* messages);
    int GetExpressionStr(LUMCString& text, CQDELDataDetailObjectNew* item, CQDEPDataListNew* list);
    // One record per entry of the list: the heading and expression texts are allocated here and belong
    // to the caller, who releases them with FreeDataInfoForBeginOperation (also after a failure: the
    // records filled so far keep their texts). The 40-byte fields hold at most 39 bytes, cut on a
    // character boundary.
    int GetDataInfoForBeginOperation(DICOpeInfo_DT* records, CQDEPDataListNew* list);
    static void FreeDataInfoForBeginOperation(DICOpeInfo_DT* records, int count);
    // One record per display entry; the heading copies and table arrays belong to the caller, who
    // releases them with FreeCPInfoForBeginOperation (also after a failure: what was made stays).
    int GetCPInfoForBeginOperation(DICOpeInfo_CP* records, PointerArray* displayEntries);
    static void FreeCPInfoForBeginOperation(DICOpeInfo_CP* records, int count);

    // ---- Tables ---------------------------------------------------------------------------------------
    // Appends the distinct parent tables of the data items (expression items left out).
    int GetPatblid(StringArray* tables);
    int GetPatblid(CStringArray* tables);
    int GetPatblid2(StringArray* tables);
    int GetPatblid2(CStringArray* tables);
    int GetRelatedTableList(LUMCString& parentTable, StringArray* tables, StringArray* relations);
    int GetRelatedTableList(CString& parentTable, CStringArray* tables, CStringArray* relations);

    // ---- Checks against the server dictionary ------------------------------------------------------
    int CheckExistAll();
    int IsExistAll();
    int CheckItem(unsigned long viewPointId, unsigned long displayId, StringArray& routes, StringArray& tableIds,
                  PointerArray* viewPoints, PointerArray* parents, PointerArray* children, StringArray* paths);
    int CheckItem(unsigned long viewPointId, unsigned long displayId, StringArray& routes, StringArray& tableIds);
    int CheckItemForTimeSpanList(unsigned long viewPointId, unsigned long displayId, StringArray& routes,
                                 StringArray& tableIds);
    int CheckDimension(LUMCString& tableId, int store, COLTYPE& failAxis, int& failIndex);
    int CheckData(LUMCString& itemId, LUMCString& tableId, LUMCString& parentTableId, COLTYPE& axis, int& index);
    int CheckData(CString& itemId, CString& tableId, CString& parentTableId, COLTYPE& axis, int& index);

    // ---- Editing across axes ------------------------------------------------------------------------
    int AddToRow(int* detail, int position, CControlPoint* point, StringArray& tableIds, StringArray& routes,
                 StringArray& routes2, StringArray& routes3);
    int AddToCol(int* detail, int position, CControlPoint* point, StringArray& tableIds, StringArray& routes,
                 StringArray& routes2, StringArray& routes3);
    int AddToCond(int position, CControlPoint* point, StringArray& tableIds, StringArray& routes, StringArray& routes2,
                  StringArray& routes3, int displayKind);
    int MoveToRowFromCol(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                         CControlPoint** newPoint);
    int MoveToColFromRow(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                         CControlPoint** newPoint);
    int MoveToCondFromCol(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                          CControlPoint** newPoint, bool allowAllValue);
    int MoveToCondFromRow(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                          CControlPoint** newPoint, bool allowAllValue);
    int CopyToCondFromCol(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                          CControlPoint** newPoint, bool allowAllValue);
    int CopyToCondFromRow(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                          CControlPoint** newPoint, bool allowAllValue);
    int MoveToColFromCond(int* detail, CQDELDisprayColObjectNew* entry, int position,
                          CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint);
    int MoveToRowFromCond(int* detail, CQDELDisprayColObjectNew* entry, int position,
                          CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint);
    int LayoutDelete(CZovedizObject* object);
    int RemoveRouteInfo(LUMCString& tableId);
    int RemoveRouteInfo(CString& tableId);
    int DeleteRouteInfo(LUMCString& tableId);
    int DeleteRouteInfo(CString& tableId);
    int MakeUnique(std::vector<unsigned int>* mergedPositions);

    // ---- Placement checks: the marker and the MFC forms ----------------------------------------------
    // The entry of the lists of the eight-argument CheckItem that stands for the candidate, and for a
    // parent that is on neither the row nor the column axis. Every caller compares with this value; it
    // is never a pointer to an object.
    static inline void* const kMarker = reinterpret_cast<void*>(~std::uintptr_t{0});
    int CheckItem(unsigned long viewPointId, unsigned long displayId, CStringArray& routes, CStringArray& tableIds);
    // The four outputs are emptied first and filled with the native lists element by element.
    int CheckItem(unsigned long viewPointId, unsigned long displayId, CStringArray& routes, CStringArray& tableIds,
                  CPtrArray* viewPoints, CPtrArray* parents, CPtrArray* children, CStringArray* paths);

private:
    friend class OldFormatAccess;
    // The document header takes the first page's heading, comment and generated comment as they stand.
    friend class CZovEdizDoc;

    CQDEPColumnListNew m_ColumnList;
    CQDEPRowListNew m_RowList;
    CQDEPDataListNew m_DataList;
    CQDEPCondListNew m_CondList;
    CQDEPOrCondListNew m_OrCondList;
    CQDEPTimeSpanListNew m_TimeSpanList;
    std::uint32_t m_OptionInf;
    std::uint16_t m_OptionInf2;
    std::int32_t m_LayoutType; // 0 cross table, 1 detail list, 2 without a column axis
    LUMCString m_NullString;
    LUMCString m_HeadingString;
    std::uint16_t m_TimeDisplayType;
    std::int32_t m_TogetsuYear;
    std::int32_t m_TogetsuMonth;
    std::int32_t m_TogetsuMode; // 2: the month above is the current month; 1: not set
    std::int32_t m_TojitsuYear;
    std::int32_t m_TojitsuMonth;
    std::int32_t m_TojitsuDay;
    std::int32_t m_TojitsuMode; // 2: the day above is the current day; 1: not set
    std::int32_t m_CheckMode;
    CZovEdizSession* m_pSession;                         // not owned
    CZovEdizDoc* m_pDocument;                            // not owned
    LUMCArray<LUMCString, LUMCString const&> m_ABCList1; // class labels
    LUMCArray<LUMCString, LUMCString const&> m_ABCList2; // class borders, same index as the labels
    std::int32_t m_ABCKind;
    LUMCString m_ABCText1;
    LUMCString m_ABCText2;
    std::int32_t m_ABCValue;
    std::int32_t m_TemplateOption1;
    std::int32_t m_TemplateOption2;
    std::int32_t m_HugeMasterOption1;
    std::int32_t m_HugeMasterOption2;
    std::int32_t m_ViewMode;
    std::int32_t m_ExcelSource;
    std::int32_t m_RelaxColnumOption;
    LUMCString m_CommentString;
    LUMCString m_AutoCommentString;
    std::uint16_t m_LoadCatalogVersion;
    std::uint16_t m_SaveCatalogVersion;
    LUMCArray<LUMCString, LUMCString const&> m_HintTableIds;
    LUMCArray<LUMCString, LUMCString const&> m_HintSentences; // same index as its table id
    std::int32_t m_TemplateOption3;
};
