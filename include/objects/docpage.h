// CZovEdizDocPageNew: one page of a report document (library LUM_O_9000).
//
// A page owns what one sheet of a report needs: its layout (which control points stand on which
// axis, which data items are shown), the command object of the current execution, the result table
// read back from the server, the server work tables to drop again, the data limits of the last
// download and the working state of drill jumps and drill details. The report document creates,
// drives and deletes its pages; the command converter reads a page through GetLayoutObject,
// GetDocumentPtr and CheckExistAll; the page writes and reads itself as the record "DOCPAGE".
//
// Ownership: the embedded layout and result table, the command object, the drill document until it
// is handed out, and every drill-jump target, drill-jump work list and drill-detail group. Never the
// session, the document or the objects of the lookup table (the layout's lists own those).
//
// Public operations that need a session throw CZovEdizException code 1 without one; editing
// operations throw 27 while the page's result is open. Placement areas: 1 rows, 2 columns,
// 3 conditions, 4 data, 28 all of them (lookups only); switches use 1 for on and 2 for off.
// The old-format reader fills the fields one to one.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "document/layout.h"
#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "lumctime.h"
#include "mfc_types.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"
#include "session/tblserver.h"

// Asks a client to choose one join route for a control point: its heading, the six candidate lists
// of CheckRouteList (routes first, comments fourth, headings sixth), the caller's pointer; the
// client stores non-zero through `ok` and one of the candidate routes through `chosen`, or 0 through
// `ok` to cancel.
using RouteChoice = void (*)(LUMCString heading, LUMCArray<LUMCString, const LUMCString&>& routes,
                             LUMCArray<LUMCString, const LUMCString&>& second,
                             LUMCArray<LUMCString, const LUMCString&>& third,
                             LUMCArray<LUMCString, const LUMCString&>& comments,
                             LUMCArray<LUMCString, const LUMCString&>& fifth,
                             LUMCArray<LUMCString, const LUMCString&>& headings, void* user, int* ok,
                             LUMCString* chosen);

class QV_EXPORT CZovEdizDocPageNew : public CZovedizObject {
    friend class OldFormatAccess;
    friend class CZovEdizDocPageNewTestAccess; // tests only: the download's limits, which Execute sets

public:
    using StringArray = LUMCArray<LUMCString, const LUMCString&>;
    using PointerArray = LUMCArray<void*, void*>;
    using UIntArray = LUMCArray<unsigned int, unsigned int>;

    // Bound to the document's session when a document is given; null leaves the page unbound.
    CZovEdizDocPageNew();
    explicit CZovEdizDocPageNew(CZovEdizDoc* document);
    // Member by member; the copy never owns the command object, the drill document or the drill
    // objects of its source.
    CZovEdizDocPageNew(const CZovEdizDocPageNew& other);
    CZovEdizDocPageNew& operator=(const CZovEdizDocPageNew& other);

    // ---- Virtual operations, in slot order ------------------------------------------------------
    // Drops the page's work tables (bound pages), empties the layout, deletes what the page owns.
    ~CZovEdizDocPageNew() override;
    // Mode 1 writes the record "DOCPAGE" in the page's save catalog version, any other mode reads it.
    void Serialize2(std::fstream* stream, short mode) override;

    // ---- Binding, contents and catalog versions -------------------------------------------------
    // Binds the page and its layout; either may be null.
    void SetSession(CZovEdizSession* session, CZovEdizDoc* document);
    CZovEdizSession* GetSession();
    CZovEdizDoc* GetDocumentPtr();
    void DeleteContents();
    int Initialize();
    int CheckExistAll();
    // The first object of the lookup table with that unique id, or null (the table is filled only
    // while the record is written or read).
    CZovedizObject* GetObjectForUniqueID(unsigned int uid);
    unsigned short GetLoadCatalogVersion();
    void SetLoadCatalogVersion(unsigned short version);
    unsigned short GetSaveCatalogVersion();
    // The layout and its lists take the same version.
    void SetSaveCatalogVersion(unsigned short version);

    // ---- Plain accessors ------------------------------------------------------------------------
    CQDEPLayoutNew* GetLayoutObject();
    CQDETBLServer* GetTableObject();
    CQDEZNewClass* GetAggCommandObject();
    LUMCTime& GetTime();
    int32_t& GetTimeSpan();
    LUMCString GetWorkTableName();
    int GetTotalNumber();
    void SetIsFlowInspector(int flag);
    int GetIsFlowInspector();
    int IsDrawCateEveryCol();
    int IsDrawCateEveryRow();

    // ---- Execution ------------------------------------------------------------------------------
    void CreateCommandObject();
    // After SetIsFlowInspector(1), on a page without a command object.
    void CreateCommandObjectForFI();
    int CreateAndExec(int* status);
    int Open(int* status);
    int Close();
    void InvalidateExecution();
    void Execute(int* recordCount, int mode);
    int DownLoadData(int count);
    void TerminateDownLoading();
    int MakeSelect(StringArray* heads, StringArray* columns, LUMCString* text, int merge);
    int MakeSelect(CStringArray* heads, CStringArray* columns, CString* text, int merge);
    int MakeSelectMerge(StringArray* heads, StringArray* columns, LUMCString* text);
    int MakeSelectMerge(CStringArray* heads, CStringArray* columns, CString* text);
    unsigned int OpenTable(StringArray& heads, StringArray& columns, const char* text, int flag);
    unsigned int MergeOpenTable(StringArray& heads, StringArray& columns, const char* text, int flag);
    unsigned int MergeOpenTable(CStringArray& heads, CStringArray& columns, const char* text, int flag);
    int Fetch();
    int EndFetch();
    int MergeFetch();
    int MergeEndFetch();
    void PropagateTimeInformation(int* status);
    int DoCalculate();
    void SetQueryType(int mode);
    int GetQueryType();
    int CheckLayout(int* status, std::string* text1, std::string* text2);

    // ---- Server work tables ---------------------------------------------------------------------
    // Appends a name the list does not hold yet (compared byte for byte); the array form adds its
    // names in order.
    void AddReleaseTableList(LUMCString name);
    void AddReleaseTableList(StringArray& names);
    // The output becomes a copy of the list.
    void GetReleaseTableList(StringArray* names);
    // Sends "LUMLHZ " + name for every listed table, in order, when a session of a server of
    // kFirstReleasingServer or later is bound; results are ignored and the list stays.
    void FreeTable();
    // FreeTable, then the list is emptied (the session's close, before its logoff).
    void FreeTableAndForget();
    static constexpr int32_t kFirstReleasingServer = 30200000;

    // ---- Result access --------------------------------------------------------------------------
    long GetNumRec();
    long GetReadRecNum();
    int GetRecordNumber();
    int GetFieldNumber();
    int GetNumRepeat();
    int GetNumCol(COLTYPE type);
    int GetTextCol(COLTYPE type, int index, const char** text);
    int GetTextData(long repeat, int column, const char** text);
    int GetTextDataWithoutComma(long repeat, int column, const char** text);
    int GetTextSide(int column, const char** text);
    // As GetTextData and GetTextSide, with the trailing blanks kept; no trace records.
    int GetTextDataNoSup(long repeat, int column, const char** text);
    int GetTextSideNoSup(int column, const char** text);
    int GetTextCate(COLTYPE type, int index, long id, LUMCString* text);
    int GetTextCate(COLTYPE type, int index, long id, CString* text);
    int GetTotalTextCate(COLTYPE type, int index, long id, LUMCString* text);
    int GetTotalTextCate(COLTYPE type, int index, long id, CString* text);
    long GetIdCate(COLTYPE type, int index, long repeat);
    int GetControlIDCol(COLTYPE type, int index, unsigned long* id);
    LUMCString GetRecordData(int record, int mode);
    int GetDefinedLengthCell(COLTYPE type, int index);
    int IsDisplayAsCharacter(COLTYPE type, int index);
    int IsMaskDataColumn(COLTYPE type, int index);
    void ResetMaxCellLength();
    int SetMaxCellLength(COLTYPE type, int index, int length);
    unsigned short GetMaxCellLength(COLTYPE type, int index);
    void GetExcelSheetInfo(int levels, int* sheetCount, UIntArray* rowsPerSheet, StringArray* names);
    // Width in bytes of column `index` of an axis (1 column heads, 2 row heads, 3 data items): the
    // defined width, else the longest cell widened to the labels and headings it stands under.
    // `comma` and `checkAll` are only traced.
    int GetLengthCell(COLTYPE type, int index, int comma, int checkAll);

    // ---- Output ---------------------------------------------------------------------------------
    void SaveData(const LUMCString& path, int kindWord, int categoryRepeat, int headingOption, int footingOption,
                  int pageMode, int outputLimit, unsigned int recordNumber, int style);
    void SaveLabelData(LUMCString& path);
    // The type and length texts of one result field ("INTEGER,", "9,"); the data item's form empties
    // both first, the display column's leaves them for a null column.
    void GetDIDataTypeString(CQDELDataDetailObjectNew* item, LUMCString* type, LUMCString* length);
    void GetCPDataTypeString(CQDELDisprayColObjectNew* column, LUMCString* type, LUMCString* length);
    int ConvertToIsv(short kindWord, const char* path, void** memory, int sheetLevels, int style);
    int ConvertToBiff(short kindWord, const char* path, void** memory, int sheetLevels, int style);
    int ConvertToXml(short kindWord, const char* path);
    int Convert1PageToBiff(CQDEConv* book, int startColumn, short kindWord, int withRowHeads, int pageIndex,
                           int firstRow, int lastRow, StringArray& headLines, int headLevels, int headingCount);

    // ---- Report options -------------------------------------------------------------------------
    void GetReportOptionRow(int* showNoTransactionData, int* displayCategoryAll, int* each, int* subTotal, int* total,
                            int* pos);
    void SetReportOptionRow(int showNoTransactionData, int displayCategoryAll, int subTotal, int total, int pos,
                            int each);
    void GetReportOptionColumn(int* showNoTransactionData, int* displayCategoryAll, int* each, int* subTotal,
                               int* total, int* pos);
    void SetReportOptionColumn(int showNoTransactionData, int displayCategoryAll, int subTotal, int total, int pos,
                               int each);
    void GetReportOptionUnclassifiedValue(int* value);
    void SetReportOptionUnclassifiedValue(int value);
    void GetReportOptionDateFormat(int* a, int* b, int* c);
    void SetReportOptionDateFormat(int a, int b, int c);
    void GetReportOptionDateTemplate(int* a, int* b, int* c);
    void SetReportOptionDateTemplate(int a, int b, int c);
    void GetReportOptionBreakslit(int* value);
    void SetReportOptionBreakslit(int value);
    void CanUseReportOptionBreakslit(int* usable);
    void GetReportOptionPerformance(int* a, int* b);
    void SetReportOptionPerformance(int a, int b);
    void GetReportOptionABC(StringArray* labels, StringArray* borders, int* kind, LUMCString* varBorder,
                            LUMCString* varLabel, int* flag);
    void SetReportOptionABC(StringArray& labels, StringArray& borders, int kind, LUMCString varBorder,
                            LUMCString varLabel, int flag);
    int SortBorder(StringArray& labels, StringArray& borders, StringArray* sortedLabels, StringArray* sortedBorders);
    void GetDrillDetail(int* state);
    void SetDrillDetail(int mode);
    void CanUseDrillDetail(int* result);
    void GetDefaultCurrentMonth(int* year, int* month);
    void SetCurrentMonth(int kind, int year, int month);
    void GetCurrentMonth(int* kind, int* year, int* month);
    void ChangeCurrentMonth(LUMCTime& month);
    void GetDefaultCurrentDay(int* year, int* month, int* day);
    void SetCurrentDay(int kind, int year, int month, int day);
    void GetCurrentDay(int* kind, int* year, int* month, int* day);
    void SetTitleString(LUMCString title);
    void SetTitleString(CString title);
    LUMCString GetTitleString();
    void SetCommentString(LUMCString comment);
    void SetCommentString(CString comment);
    LUMCString GetCommentString();
    void GetConditionString(LUMCString* text);
    void GetParentTableList(StringArray* tables);
    int CanSaveCatalog();
    void SetCanSaveCatalog(int flag);
    void SetCreationTime();
    int GetOutputRecordNumber();
    void SetOutputRecordNumber(unsigned int number);
    int GetOutputLimit();
    void SetOutputLimit(int limit);

    // ---- Placing, moving and removing items -----------------------------------------------------
    CControlPoint* AddControlPoint(CControlPoint* cp, int destination, int order, StringArray& tables,
                                   StringArray& routes, StringArray& headings, StringArray& comments, int master);
    CControlPoint* AddControlPoint(CControlPoint* cp, int destination, int order, RouteChoice callback, void* user);
    CControlPoint* MoveControlPoint(CControlPoint* cp, int kind, int destination, int order, bool copy);
    CControlPoint* MoveControlPoint(CControlPoint* cp, int kind, int destination, int order, RouteChoice callback,
                                    void* user);
    void RemoveControlPoint(CControlPoint* cp);
    void RemoveControlPointMaster(CControlPoint* cp, int master);
    CDataItem* AddDataItem(CDataItem* di, int destination, int order, std::vector<unsigned int>* updated);
    CDataItem* AddDataItem(CDataItem* di, int destination, int order, RouteChoice callback, void* user);
    CDataItem* MoveDataItem(CDataItem* di, int destination, int order, std::vector<unsigned int>* updated);
    CDataItem* MoveDataItem(CDataItem* di, int destination, int order, RouteChoice callback, void* user);
    void RemoveDataItem(CDataItem* di);
    int CheckCanUseData(CDataItem* di);
    void CheckRouteList(CControlPoint* cp, LUMCString table, LUMCString route, StringArray* routes, StringArray* second,
                        StringArray* third, StringArray* comments, StringArray* fifth, StringArray* headings);
    void SelectRoute(CControlPoint* cp, LUMCString table, LUMCString route, LUMCString heading, LUMCString comment);
    // The start operations store a new route-choice record in *info, which the caller owns until the
    // matching end operation destroys it.
    void StartAddControlPoint(CControlPoint* cp, int destination, int order, CSelectItemInfo** info, int master);
    void StartAddControlPointDataAllValue(CControlPoint* cp, int destination, int order, CSelectItemInfo** info,
                                          int master);
    void StartMoveControlPoint(CControlPoint* cp, int kind, int destination, int order, CSelectItemInfo** info);
    void StartAddDataItem(CDataItem* di, int destination, int order, CSelectItemInfo** info);
    void StartMoveDataItem(CDataItem* di, int destination, int order, CSelectItemInfo** info);
    CControlPoint* EndAddControlPoint(CSelectItemInfo* info);
    CControlPoint* EndMoveControlPoint(CSelectItemInfo* info, bool copy);
    CDataItem* EndAddDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated);
    CDataItem* EndMoveDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated);

    // ---- Item lookups ---------------------------------------------------------------------------
    CControlPoint* GetControlPoint(const LUMCString& head, int location, int index);
    CControlPoint* GetControlPoint2(int location, int index);
    int GetControlPointNumber(int location);
    CDataItem* GetDataItem(const LUMCString& head, int location, int index);
    CDataItem* GetDataItem2(int location, int index);
    int GetDataItemNumber(int location);
    int GetMasterKind(int location, int index);
    CControlPoint* GetDefaultFixedControlPoint();
    CDataItem* GetSortSettingDataItem();
    void ClearSortSetting();

    // ---- Drill jump and drill detail ------------------------------------------------------------
    // The offered targets and groups belong to the page; the documents created belong to the caller.
    void StartDrillJump(int frameType, unsigned int column, unsigned int row, CControlPoint** source,
                        std::vector<CControlPoint*>* targets);
    CZovEdizDoc* CreateDrillJumpDoc(CControlPoint* target);
    void EndDrillJump();
    CZovEdizDoc* CreateDrillStepDoc(int frameType, unsigned int column, unsigned int row);
    void StartDrillDetail(std::vector<unsigned int> rows, std::vector<unsigned int> columns,
                          std::vector<CGroupObject*>* groups);
    CZovEdizDoc* CreateDrillDetailDoc(CGroupObject* group);
    void EndDrillDetail();

protected:
    // The lookup table of GetObjectForUniqueID, which the record pass fills and empties.
    PointerArray& ObjectTable() { return m_ObjectTable; }

private:
    CQDETBLServer m_ResultTable;
    CQDEPLayoutNew m_Layout;
    CQDEZNewClass* m_pCommand; // owned
    CZovEdizSession* m_pSession;
    LUMCTime m_Time;
    int32_t m_TimeSpan;
    uint32_t m_FetchCount;
    LUMCTime m_StartTime;
    LUMCString m_WorkTableName;
    StringArray m_ReleaseTableList;
    int32_t m_TotalNumber;
    int32_t m_CanSaveCatalog;
    CZovEdizDoc* m_pDocument;
    uint16_t m_LoadCatalogVersion;
    uint16_t m_SaveCatalogVersion;
    PointerArray m_ObjectTable; // CZovedizObject*, not owned
    uint32_t m_LoadDataNumber;
    LUMCString m_DataFunc;
    int32_t m_IsFlowInspector;
    int32_t m_OutputLimit;
    uint32_t m_OutputRecordNumber;
    LUMCString m_ReservedText1;
    LUMCString m_ReservedText2;
    LUMCString m_ReservedText3;
    LUMCString m_ReservedText4;
    LUMCString m_ReservedText5;
    int32_t m_ReservedValue1;
    int32_t m_ReservedValue2;
    int32_t m_ReservedValue3;
    int32_t m_ReservedValue4;
    int32_t m_ReservedValue5;
    CZovEdizDoc* m_pDrillDoc; // owned until handed out
    uint32_t m_DrillFrameType;
    UIntArray m_DrillCell1;
    UIntArray m_DrillCell2;
    UIntArray m_DrillCell3;
    int32_t m_DrillKind;
    int32_t m_DrillDocHandedOut;
    std::vector<CControlPoint*> m_DrillJumpTargets; // owned
    CQDELDisprayColObjectNew* m_pDrillJumpDCO;      // not owned
    StringArray m_DrillJumpTargetPtblIds;
    PointerArray m_DrillJumpWorkObjects; // LUMCArray<LUMCString>*, owned
    int32_t m_DrillJumpInsertIndex;
    std::vector<CGroupObject*> m_DrillDetailGroups; // owned
    StringArray m_DrillDetailParentTables;

    // ---- Execution and result access helpers ------------------------------------------------------
    static constexpr int kCodeNotOpen = 13; // KEST_ERROR_NOT_OPEN: no open result
    void RequireSession() const;            // throws code 1 without a session
    void TakeFetchedRecords();
    // The page's time and span of an opened (or refused) result, and the document's.
    void TakeOpenTimes();
    void RaiseMaxCellLengths();
    // The command object is opened and the result table open.
    bool HasResult() const;
    // The result field of a data cell or a row-head cell; -1 outside the grid.
    int DataField(long repeat, int column);
    int SideField(int column);
    int CellText(int field, int separators, int blankMode, const char** text);
    int DataText(long repeat, int column, bool separators, int blankMode, const char** text);
    int SideText(int column, int blankMode, const char** text);

    // Deletes the drill document (unless handed out) and the owned drill objects, leaving them empty.
    void ReleaseDrillObjects();
    // Lets go of the drill document, deleting it unless it was handed out.
    void DropDrillDocument();
    // Clears the server message; throws 13 without a session or an open result, 97 for a detail list
    // or a layout without a column axis.
    void BeginDrill();

    // ---- Download within the server's data limits ------------------------------------------------
    // The server's limits as read for one download; kind: 1 the size limit set m_LoadDataNumber, 2 the
    // record limit, 0 neither.
    struct DataLimits {
        long kbytes = 0;
        long records = 0;
        long recordSize = 0;
        int kind = 0;
    };
    // Reads the three environment values and sets m_DataFunc and m_LoadDataNumber.
    DataLimits ReadDataLimits();
    // The refusal text of a result over a limit: the aggregation form, or the detail list's.
    LUMCString LimitRefusal(const DataLimits& limits, long recordCount, bool detailList);
    // The checks of the download operations: session (1), data items (11) and, with `needResult`,
    // an open result (13).
    void RequireDownload(bool needResult);

    // ---- Drill jump: the steps and the drill state ---------------------------------------------------
    // Each step returns 0 or the code its public caller throws. The preparation, the jump and the two
    // insertions run on the drill document's page, reading the source page's drill state.
    friend class DrillJumpTestAccess; // tests only: the stored cells and the steps' codes
    // The candidate vector is filled only on 0; on any other result this page's layout is emptied.
    int PrepareDrillJump(CZovEdizDocPageNew* source, int kind, CControlPoint** selected,
                         std::vector<CControlPoint*>* candidates);
    // The finest head of each drill hierarchy on the axis (COLTYPE 1 or 2) and every head outside one:
    // 1, or 0 for another axis. The levels are the command object's signed levels.
    int GetMinimumItemIndexsForConditionForDrillJump(COLTYPE axis, CZovEdizDocPageNew* source, StringArray* fields,
                                                     UIntArray* levels, UIntArray* positions);
    int LayoutSetTargetCellForDrillJump(CQDEICommand* command, UIntArray& ids, StringArray& fields, UIntArray& levels,
                                        UIntArray& positions, int frame);
    int DoDrillJump(int* status, CZovEdizDocPageNew* source, CControlPoint* chosen);
    int LayoutInsertRowForDrillJump(int* status, int position, CQDELAdminPointObjectNew* cp,
                                    CQDELDisprayColObjectNew* display);
    int LayoutInsertColForDrillJump(int* status, int position, CQDELAdminPointObjectNew* cp,
                                    CQDELDisprayColObjectNew* display);
    // Both insertions: the row limits and verdicts, or the column ones.
    int LayoutInsertForDrillJump(int* status, bool rows, int position, CQDELAdminPointObjectNew* cp,
                                 CQDELDisprayColObjectNew* display);
    // Deletes the candidates and the work objects, leaving both lists empty.
    void DeleteDrillJumpObjects();
    void SetDrillFrameType(unsigned int frame);
    unsigned int GetDrillFrameType();
    // Copies of the three arrays replace the stored cells.
    void SetDrillCell(UIntArray& cell1, UIntArray& cell2, UIntArray& cell3);
    // The stored cells without repeats of an earlier (cell1, cell2) pair; the outputs are emptied first.
    void GetDrillCell(UIntArray* cell1, UIntArray* cell2, UIntArray* cell3);
    void SetTargetPtblIdForDrillJump(StringArray& tables);
    void GetTargetPtblIdForDrillJump(StringArray* tables);
    void SetDrillKind(int kind);
    int GetDrillKind();
    void SetDCOForDrillJump(CQDELDisprayColObjectNew* head);
    CQDELDisprayColObjectNew* GetDCOForDrillJump();
    void SetInsertIndexForDrillJump(int index);
    int GetInsertIndexForDrillJump();

    // ---- Drill detail: the steps ----------------------------------------------------------------
    // The preparation and the detail run on the drill document's page, reading the source page's drill
    // state. On any result but 0 the preparation empties this page's layout; the detail does so for a
    // failure while the column heads move.
    int PrepareDrillDetail(CZovEdizDocPageNew* source, int kind, std::vector<CGroupObject*>* groups);
    // One OR group of this layout's finest heads, narrowed to one cell's categories.
    int LayoutSetTargetCellForDrillDetail(CQDEICommand* command, UIntArray& columnIds, StringArray& columnFields,
                                          UIntArray& columnLevels, UIntArray& rowIds, StringArray& rowFields,
                                          UIntArray& rowLevels);
    int LayoutSetCondForDrillDetail(CQDELDisprayColObjectNew* display, UIntArray& ids, StringArray& labels,
                                    StringArray& codes);
    int LayoutSetCondTimeForDrillDetail(CQDELDisprayColObjectNew* display, DICDateInfo from, DICDateInfo to);
    // Copies of head entries, each owned by its own copy of the control point (the caller owns them).
    int LayoutCreateCopyForDrillDetail(PointerArray& displays, PointerArray* copies);
    int DoDrillDetail(CZovEdizDocPageNew* source, CGroupObject* group);
    // The control points that join the table, bound to this page's document (the caller owns them).
    int LayoutGetAdminpointForDrillDetail(LUMCString table, PointerArray* points, UIntArray* values);
    int LayoutDeleteHeadForDrillDetail(int index);
    // The data items the dictionary joins to the table (the caller owns them).
    int LayoutGetDataForDrillDetail(LUMCString table, PointerArray* items, UIntArray* values);
    void SetParentTableArrayForDrillDetail(StringArray& tables);
    void GetParentTableArrayForDrillDetail(StringArray* tables);
    // Deletes the groups, leaving the list empty.
    void DeleteDrillDetailGroups();
};
