// CZovEdizDoc: the multi-page report document (library LUM_A_9000).
//
// What a client of the engine holds: a report of one or more pages (CZovEdizDocPageNew, owned) bound to
// one analysis-server session (never owned), with the item lists the server dictionary offers, the
// placing of items on the active page with a choice of join route, the execution of one page or of
// several pages as one merged query, the download, reading and saving of results, the drill operations
// that derive new documents (owned by the caller) and the loading and saving of document files.
//
// Every public method runs steps of one call frame: start records (KestApiTrace, function ids 2000 to
// 2138), the session check (no session or one without its communication context raises code 1), the
// server-message reset, the session's thread gate for the long-running calls (a busy session raises
// 81 at once), the body (often the method's _Internal form), the end record and the re-wrap of a
// CZovEdizException. Most methods forward to the active page, setters of report options to every page.
//
// Locations of the counting, lookup, placing and moving methods: 1 row axis, 2 column axis, 3 condition
// axis, 4 data axis, 28 all axes (counts and lookups only); result accessors take a COLTYPE.
//
// Documents are not copied (a member-wise copy would share the owned pages and merge command object).
// A document must be destroyed before its session: the destructor drops the server work tables of its
// release list through the session and leaves the session's registration.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "document/andorconditionlist.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "lumctime.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"
#include "session/tblserver.h"

class CAndOrList;
class CPtrArray;
class CString;
class CStringArray;
class CTime;
class CTimeSpan;

class QV_EXPORT CZovEdizDoc : public CZovedizObject {
public:
    using StringArray = LUMCArray<LUMCString, LUMCString const&>;
    // The route-choice callback of the one-step placings (the page's RouteChoice, objects/docpage.h).
    using RouteChoice = void (*)(LUMCString heading, StringArray& routes, StringArray& second, StringArray& third,
                                 StringArray& comments, StringArray& fifth, StringArray& headings, void* user, int* ok,
                                 LUMCString* chosen);

    // One empty page, which is the active page; no session; document time now; versions not set.
    CZovEdizDoc();
    CZovEdizDoc(const CZovEdizDoc&) = delete;
    CZovEdizDoc& operator=(const CZovEdizDoc&) = delete;

    // Virtual operations, in slot order.
    // Drops the release list's work tables, empties and deletes the pages, leaves the session.
    ~CZovEdizDoc() override;
    // The document stream; mode 0 first empties the document and deletes its pages.
    void Serialize2(std::fstream* stream, short mode) override;

    // ---- Session and pages --------------------------------------------------------------------------
    // Binds the document, its item lists and its pages to a session (null detaches).
    void SetSession(CZovEdizSession* session);
    CZovEdizSession* GetSession() { return m_pSession; }
    // The client kind of the session bound when the document was last loaded by path (0 before).
    int GetKestKind() const { return m_KestKind; }
    // Appends a new page owned by this document; returns 1.
    int AddDocument();
    int GetDocumentPageNumber();
    int GetDocPageNumber();
    void GetDocumentPageArray(LUMCArray<void*, void*>* pages);
    void GetDocumentPageArray(CPtrArray* pages);
    int GetActivePageIndex();
    int SetActivePageIndex(int index);
    // Page numbers count from 1; a bad number raises code 24.
    int GetActiveDocPage();
    void SetActiveDocPage(int number);
    // The page at the active index, or null when the index is out of range.
    CZovEdizDocPageNew* GetActiveDocument();
    // Deletes the page at index (from 0) and answers 1, or answers 0 for an index or page that is not
    // there. Removing the active last page makes the page before it active.
    int RemoveDocument(int index);
    int RemoveDocument(CZovEdizDocPageNew* page);
    // Deletes every page; the active index becomes 0. Answers 1.
    int RemoveAllDocument();
    // Empties every page and drops the merge command object; pages, release list and session stay.
    void DeleteContents();
    // Drops the server work tables of the document and of its pages now and forgets them: the
    // session's close, before it logs off, after which no drop could reach the server.
    void ReleaseWorkTables();

    // ---- Small accessors ------------------------------------------------------------------------------
    int GetIsQdexInfo();
    void GetQdexInfo(LUMCString* user, LUMCString* password, LUMCString* server);
    CControlPointList* GetControlPointList();
    CDataItemList* GetDataItemList();
    void SetCreationTime();
    unsigned short GetLoadCatalogVersion();
    void SetLoadCatalogVersion(unsigned short version);
    unsigned short GetSaveCatalogVersion();
    // Also passed to every page.
    void SetSaveCatalogVersion(unsigned short version);
    unsigned short GetCatalogVersion();
    void GetDefaultCurrentMonth(int* year, int* month);
    // The first path of directory + name [+ "_n"] + "." + extension for which no file exists.
    LUMCString CreateOutPutFile(LUMCString directory, LUMCString name, LUMCString extension);

    // ---- Execution ------------------------------------------------------------------------------------
    void Execute(int* recordCount, int mode);
    int DownLoadData(int count);
    void TerminateDownLoading();
    // 1 attention, 2 forced end; the one call made from a second thread.
    void CancelExecute(int mode);
    void InvalidateExecution();
    bool IsLayoutTextData(int location);
    int DoCalculate();
    int DoBeginMerge();
    void SetTitleString(LUMCString text);
    void SetTitleString(CString text);
    void SetCommentString(LUMCString text);
    void SetCommentString(CString text);
    int GetLengthCell(COLTYPE type, int index, int unused1, int unused2);
    void CreateCommandObject();
    int CreateAndExec(int* status);
    int MakeSelect(StringArray* databases, StringArray* tables, LUMCString* text);
    unsigned int OpenTable(StringArray& databases, StringArray& tables, const char* text, int flag);
    int Open(int* status);
    int Fetch();
    int EndFetch();
    int Close();
    void CreateMergeCommandObject();
    int BeginMerge();
    int CalcMerge();
    int ExecMerge();
    int PartMerge();
    int MakeCategoryInfoMerge();
    int EndMerge();
    int MergeBeginTran();
    void MergeEndTran();
    int MergeFetch();
    int MergeEndFetch();

    // ---- Marts, cubes and the operation log --------------------------------------------------------
    void CreatePersonalMart(const char* name, int kind);
    int CanCreatePowerCube();
    int GetCreatePowerCubeInfo(int* result, int* timeIndex, int* timeType, LUMCString* dateFormat);
    bool GetCreatePowerCubeInfo(int* result, int* timeIndex, int* timeType, std::string* dateFormat);
    int GetCreatePowerCubeInfo(int* result, int* timeIndex, int* timeType, CString* dateFormat);
    int BeginOperation();
    int EndOperation(long status, LUMCString text, long recordCount);

    // ---- Document stream and files -------------------------------------------------------------------
    void Serialize2Base(std::fstream* stream, short mode);
    void Serialize2Layout(std::fstream* stream, short mode);
    int LoadQdexInfo(std::fstream* stream);
    void CVCrypt(unsigned char* out, unsigned char* in, long mode);
    int LoadQdexFile(const char* path);
    void LoadDocument(const LUMCString& path, int check, int part, int itemCheck);
    void LoadDocument(const CString& path, int itemCheck);
    void LoadDocument(const char* path, int check, int part);
    void LoadDocument(const char* path, int itemCheck, bool check);
    void LoadDocumentNoCheck(const LUMCString& path);
    void LoadDocumentNoCheck(const CString& path);
    void SaveDocument(const LUMCString& path, int mode, int check);
    void SaveDocument(const CString& path, int mode);
    void SaveDocument(const char* path, int mode);
    void SaveDocument(int mode);
    int ConvertQDEForVersion(const char* target, const char* save, int version);
    bool CheckDesupportItem();
    void RenameFile(const char* from, const char* to);
    void DeleteFileA(const char* path);

    // ---- Hints and schema lists ------------------------------------------------------------------------
    int GetInfoOfTableForHint(LUMCString tableId, LUMCString* hint, int* enabled);
    void GetTableListForHint(std::vector<std::string>* tables, std::vector<std::string>* hints,
                             std::vector<bool>* enabled);
    void GetJoinedTableListForHint(std::string table, std::vector<std::string>* tables,
                                   std::vector<std::string>* aliases);
    void GetSchemaList(std::vector<std::string>* schemaNames, std::vector<std::string>* resourceNames,
                       std::vector<std::string>* comments);
    void GetSchemaListInfo(StringArray* schemaNames, StringArray* aliasNames, StringArray* resourceNames);
    void GetHint(std::string table, bool* isUsed, std::string* hint);
    void SetHint(std::string table, bool use, std::string hint);

    // ---- Saving result data --------------------------------------------------------------------------
    void SaveData(const LUMCString& path, int kind, int categoryRepetition, int heading, int footing, int pageMode,
                  int outputLimit, unsigned int recordNumber, int style);
    void SaveData(const CString& path, int kind, int categoryRepetition, int heading, int footing, int pageMode,
                  int outputLimit, unsigned int recordNumber, int style);
    void SaveData(const char* path, int kind, int categoryRepetition, int heading, int footing, int pageMode,
                  int outputLimit, unsigned int recordNumber, int style);
    void SaveDataForExcel(const LUMCString& path, int categoryRepetition, int heading, int footing, int pageMode,
                          int outputLimit, unsigned int recordNumber, int style);
    void SaveDataForExcel(const char* path, int categoryRepetition, int heading, int footing, int pageMode,
                          int outputLimit, unsigned int recordNumber, int style);
    void SaveDataExtra(const LUMCString& path1, int value1, const LUMCString& path2, int value2, int kind,
                       int categoryRepetition, int heading, int footing, int pageMode, unsigned int recordNumber,
                       int style);
    void SaveDataExtra(const CString& path1, int value1, const CString& path2, int value2, int kind,
                       int categoryRepetition, int heading, int footing, int pageMode, unsigned int recordNumber,
                       int style);
    void SaveDataExtra(const char* path1, int value1, const char* path2, int value2, int kind, int categoryRepetition,
                       int heading, int footing, int pageMode, unsigned int recordNumber, int style);
    void SaveData4MultiCross(const LUMCString& path, int kind, int categoryRepetition, int heading, int footing,
                             int pageMode, int outputLimit, unsigned int recordNumber, int style);
    int ConvertToIsv(short kind, const char* path, void** memory, int sheetLevels, int style);
    int ConvertToBiff(short kind, const char* path, void** memory, int sheetLevels, int style);
    int ConvertToXml(short kind, const char* path);
    int ConvertAllPageToIsv(short kind, const char* path, void** memory, int sheetLevels, int style);
    void SaveQdeAndCsvFiles();

    // ---- Texts and information -------------------------------------------------------------------------
    void GetReportTitle(std::string* title);
    void SetReportTitle(const char* text);
    void GetReportComment(std::string* comment);
    void SetReportComment(const char* text);
    void GetDefaultReportComment(std::string* comment);
    void GetConditionString(LUMCString* text);
    void GetConditionString(std::string* text);
    void GetConditionString(CString* text);
    void GetConditionInfoString(std::string* text);
    // The working AND/OR list (a copy of the active page's list while it has no entries).
    CAndOrList* GetAndOrList();
    void SetAndOrList(CAndOrList* list);
    void GetTitle(std::string* title);
    void GetCreator(std::string* creator);
    void GetServer(std::string* server);
    void GetTime(long* seconds);
    void GetTimeSpan(long* seconds);
    CString GetTitle();
    CString GetCreator();
    CString GetServer();
    CTime GetTime();
    CTimeSpan GetTimeSpan();
    void GetParentTableList(StringArray* tables);
    void GetParentTableList(CStringArray* tables);
    void GetParentTableList(std::vector<std::string>* tables);
    // A layout check code (1 executable); the texts describe a fault.
    int CheckLayout(std::string* text1, std::string* text2);

    // ---- Result accessors of the active page ---------------------------------------------------------
    // Each hands the active page's answer through. Without an active page (every page removed) the
    // untraced ones answer 0, 1 (GetNumRepeat, IsDisplayAsCharacter), -1 (GetIdCate) or "" with 0,
    // the counts of control points and data items 0, and the other traced ones raise code 1.
    void ResetMaxCellLength();
    int SetMaxCellLength(COLTYPE type, int index, int length);
    int GetMaxCellLength(COLTYPE type, int index);
    int GetNumCol(COLTYPE type);
    int GetTextCol(COLTYPE type, int index, const char** text);
    int GetDefinedLengthCell(COLTYPE type, int index);
    int GetNumRepeat();
    long GetIdCate(COLTYPE type, int index, long repeat);
    int GetTextData(long repeat, int column, const char** text);
    int GetTextDataWithoutComma(long repeat, int column, const char** text);
    int GetTextSide(int column, const char** text);
    int IsDisplayAsCharacter(COLTYPE type, int index);
    int GetControlIDCol(COLTYPE type, int index, unsigned long* id);
    int IsMaskDataColumn(COLTYPE type, int index);
    void GetDrillDetail(int* state);
    int IsDrawCateEveryCol();
    int IsDrawCateEveryRow();
    int GetTextCate(COLTYPE type, int index, long id, LUMCString* text);
    int GetTotalTextCate(COLTYPE type, int index, long id, LUMCString* text);
    int GetTextCate(COLTYPE type, int index, long id, CString* text);
    int GetTotalTextCate(COLTYPE type, int index, long id, CString* text);
    long GetNumRec();
    long GetReadRecNum();
    int GetTotalNumber();
    int GetRecordNumber();
    int GetFieldNumber();
    void GetRecordData(int record, std::string* data, int mode);
    CString GetRecordData(int record, int mode);
    int GetControlPointNumber(int location);
    int GetDataItemNumber(int location);
    CControlPoint* GetControlPoint2(int location, int index);
    CDataItem* GetDataItem2(int location, int index);
    int GetMasterKind(int location, int index);

    // ---- Report options and current dates ------------------------------------------------------------
    // Getters read the active page. Setters of the options a report's pages share (rows, columns,
    // unclassified value, date format and template, ABC classes, current month, query type) walk every
    // page in order and stop at the first page that refuses: earlier pages keep the new value. The
    // current day, break, performance and relaxed column count options and the period kind belong to
    // the active page. Without an active page the active-page methods raise code 1, except the
    // performance options, which do nothing.
    void GetReportOptionRow(int* nShowNoTransactionData, int* nDisplayCategoryAll, int* nEach, int* nSubTotal,
                            int* nTotal, int* nPos);
    void SetReportOptionRow(int nShowNoTransactionData, int nDisplayCategoryAll, int nSubTotal, int nTotal, int nPos,
                            int nEach);
    void GetReportOptionColumn(int* nShowNoTransactionData, int* nDisplayCategoryAll, int* nEach, int* nSubTotal,
                               int* nTotal, int* nPos);
    void SetReportOptionColumn(int nShowNoTransactionData, int nDisplayCategoryAll, int nSubTotal, int nTotal, int nPos,
                               int nEach);
    void GetReportOptionUnclassifiedValue(int* value);
    void SetReportOptionUnclassifiedValue(int value);
    void GetReportOptionDateFormat(int* first, int* second, int* third);
    void SetReportOptionDateFormat(int first, int second, int third);
    void GetReportOptionDateTemplate(int* first, int* second, int* third);
    void SetReportOptionDateTemplate(int first, int second, int third);
    void GetReportOptionABC(StringArray* labels, StringArray* borders, int* kind, LUMCString* varBorder,
                            LUMCString* varLabel, int* flag);
    void GetReportOptionABC(CStringArray* labels, CStringArray* borders, int* kind, CString* varBorder,
                            CString* varLabel, int* flag);
    void SetReportOptionABC(StringArray& labels, StringArray& borders, int kind, LUMCString varBorder,
                            LUMCString varLabel, int flag);
    void SetReportOptionABC(CStringArray& labels, CStringArray& borders, int kind, CString varBorder, CString varLabel,
                            int flag);
    void GetReportOptionABC(std::vector<std::string>* labels, std::vector<std::string>* borders, int* kind,
                            std::string* varBorder, std::string* varLabel, int* flag);
    // A null text is an empty one.
    void SetReportOptionABC(std::vector<std::string>& labels, std::vector<std::string>& borders, int kind,
                            const char* varBorder, const char* varLabel, int flag);
    void GetCurrentMonth(int* kind, int* year, int* month);
    void SetCurrentMonth(int kind, int year, int month);
    void GetReportOptionBreakslit(int* value);
    void CanUseReportOptionBreakslit(int* usable);
    void SetReportOptionBreakslit(int value);
    void GetReportOptionPerformance(int* first, int* second);
    void SetReportOptionPerformance(int first, int second);
    void GetCurrentDay(int* kind, int* year, int* month, int* day);
    void SetCurrentDay(int kind, int year, int month, int day);
    void GetDefaultCurrentDay(int* year, int* month, int* day);
    int GetQueryType();
    void ChangePeriodKind(int kind);
    bool GetReportOptionRelaxColnum();
    void SetReportOptionRelaxColnum(bool value);
    void SetQueryType(int mode);
    void ChangeCurrentMonth(LUMCTime& month);
    void ChangeCurrentMonth(long seconds);
    void ChangeCurrentMonth(CTime& time);
    int CopyToAllPage_TimeSpan();
    int CopyToAllPage_Row(CControlPoint* point);

    // ---- Placing, moving and removing items -----------------------------------------------------------
    void StartAddControlPoint(CControlPoint* point, int destination, int order, CSelectItemInfo** info, int master);
    CControlPoint* EndAddControlPoint(CSelectItemInfo* info);
    void StartMoveControlPoint(CControlPoint* point, int kind, int destination, int order, CSelectItemInfo** info);
    CControlPoint* EndMoveControlPoint(CSelectItemInfo* info, bool flag);
    void StartAddDataItem(CDataItem* item, int destination, int order, CSelectItemInfo** info);
    CDataItem* EndAddDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated);
    void StartMoveDataItem(CDataItem* item, int destination, int order, CSelectItemInfo** info);
    CDataItem* EndMoveDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated);
    CControlPoint* AddControlPoint(CControlPoint* point, int destination, int order, StringArray& tables,
                                   StringArray& routes, StringArray& headings, StringArray& comments, int master);
    CControlPoint* MoveControlPoint(CControlPoint* point, int kind, int destination, int order, bool flag);
    CDataItem* AddDataItem(CDataItem* item, int destination, int order);
    CDataItem* MoveDataItem(CDataItem* item, int destination, int order);
    CControlPoint* AddControlPoint(CControlPoint* point, int destination, int order, RouteChoice callback, void* user);
    CControlPoint* MoveControlPoint(CControlPoint* point, int kind, int destination, int order, RouteChoice callback,
                                    void* user);
    CDataItem* AddDataItem(CDataItem* item, int destination, int order, RouteChoice callback, void* user);
    CDataItem* MoveDataItem(CDataItem* item, int destination, int order, RouteChoice callback, void* user);
    void CheckRouteList(CControlPoint* point, LUMCString table, LUMCString route, StringArray* r1, StringArray* r2,
                        StringArray* r3, StringArray* r4, StringArray* r5, StringArray* r6);
    void CheckRouteList(CControlPoint* point, CString table, CString route, CStringArray* r1, CStringArray* r2,
                        CStringArray* r3, CStringArray* r4, CStringArray* r5, CStringArray* r6);
    void CheckRouteList(CControlPoint* point, const char* table, const char* route, std::vector<std::string>* r1,
                        std::vector<std::string>* r2, std::vector<std::string>* r3, std::vector<std::string>* r4,
                        std::vector<std::string>* r5, std::vector<std::string>* r6);
    void CheckRouteList_Internal(CControlPoint* point, LUMCString table, LUMCString route, StringArray* r1,
                                 StringArray* r2, StringArray* r3, StringArray* r4, StringArray* r5, StringArray* r6);
    void CheckRouteList_Internal(CControlPoint* point, CString table, CString route, CStringArray* r1,
                                 CStringArray* r2, CStringArray* r3, CStringArray* r4, CStringArray* r5,
                                 CStringArray* r6);
    void CheckRouteList_Internal(CControlPoint* point, const char* table, const char* route,
                                 std::vector<std::string>* r1, std::vector<std::string>* r2,
                                 std::vector<std::string>* r3, std::vector<std::string>* r4,
                                 std::vector<std::string>* r5, std::vector<std::string>* r6);
    void SelectRoute(CControlPoint* point, LUMCString table, LUMCString route, LUMCString heading, LUMCString comment);
    void SelectRoute(CControlPoint* point, CString table, CString route, CString heading, CString comment);
    void SelectRoute(CControlPoint* point, const char* table, const char* route, const char* heading,
                     const char* comment);
    CControlPoint* GetControlPoint(const LUMCString& head, int location, int index);
    CControlPoint* GetControlPoint(const CString& head, int location, int index);
    CControlPoint* GetControlPoint(const char* head, int location, int index);
    CDataItem* GetDataItem(const LUMCString& head, int location, int index);
    CDataItem* GetDataItem(const CString& head, int location, int index);
    CDataItem* GetDataItem(const char* head, int location, int index);
    int CheckCanUseData(CDataItem* item);
    bool CheckPointerOnDoc(CControlPoint* point);
    bool CheckPointerOnDoc(CDataItem* item);
    CControlPoint* GetControlPointForTimeSpan();
    CControlPoint* GetDefaultFixedControlPoint();
    CDataItem* GetSortSettingDataItem();
    void ClearSortSetting();
    void RemoveControlPoint(CControlPoint* point);
    void RemoveDataItem(CDataItem* item, int mode);
    void RemoveControlPointMaster(CControlPoint* point, int master);
    void PropagateTimeInformation();

    // ---- Expression data items and all-value control points ------------------------------------------
    CDataItem* GetExpDataItem();
    CDataItem* AddExpDataItem(CDataItem* item);
    void CancelAddExpDataItem(CDataItem* item);
    CControlPoint* AddCPWithoutSelectRoute(CControlPoint* point, int destination, int order, int master);
    CControlPoint* MoveCPWithoutSelectRoute(CControlPoint* point, int kind, int destination, int order, bool flag);
    CDataItem* AddDIWithoutSelectRoute(CDataItem* item, int destination, int order);
    CDataItem* MoveDIWithoutSelectRoute(CDataItem* item, int destination, int order);
    void StartAddControlPointDataAllValue(CDataItem* item, int destination, int order, CSelectItemInfo** info,
                                          int master);
    // The caller owns the result.
    CControlPoint* MakeAllValueControlPoint(CDataItem* item);

    // ---- Drill operations (the documents made belong to the caller) ----------------------------------
    CZovEdizDoc* CreateDrillStepDoc(int frameType, unsigned int column, unsigned int row);
    void StartDrillJump(int frameType, unsigned int column, unsigned int row, CControlPoint** source,
                        std::vector<CControlPoint*>* targets);
    CZovEdizDoc* CreateDrillJumpDoc(CControlPoint* target);
    void EndDrillJump();
    void StartDrillDetail(std::vector<unsigned int> rows, std::vector<unsigned int> columns,
                          std::vector<CGroupObject*>* groups);
    CZovEdizDoc* CreateDrillDetailDoc(CGroupObject* group);
    void EndDrillDetail();
    void CanUseDrillDetail(int* result);
    void SetDrillDetail(int mode);
    // The bodies of the drill operations above: the same checks again, forwarded to the active page.
    CZovEdizDoc* CreateDrillStepDoc_Internal(int frameType, unsigned int column, unsigned int row);
    void StartDrillJump_Internal(int frameType, unsigned int column, unsigned int row, CControlPoint** source,
                                 std::vector<CControlPoint*>* targets);
    CZovEdizDoc* CreateDrillJumpDoc_Internal(CControlPoint* target);
    void EndDrillJump_Internal();
    void StartDrillDetail_Internal(std::vector<unsigned int> rows, std::vector<unsigned int> columns,
                                   std::vector<CGroupObject*>* groups);
    CZovEdizDoc* CreateDrillDetailDoc_Internal(CGroupObject* group);
    void EndDrillDetail_Internal();
    void CanUseDrillDetail_Internal(int* result);
    void SetDrillDetail_Internal(int mode);
    CZovEdizDoc* CreateDrillThroughDoc(std::vector<std::string>& names, std::vector<CControlPoint*>* points,
                                       std::vector<int>* masterKinds);
    CZovEdizDoc* CreateDrillAcrossDoc(std::vector<std::string>& names, std::vector<CControlPoint*>* points,
                                      std::vector<int>* masterKinds);
    CZovEdizDoc* CreateDrillThroughDocEx(const std::string& format, std::vector<std::string>& names,
                                         std::vector<CControlPoint*>* points, std::vector<int>* masterKinds);
    CZovEdizDoc* CreateDrillAcrossDocEx(const std::string& format, std::vector<std::string>& names,
                                        std::vector<CControlPoint*>* points, std::vector<int>* masterKinds);
    void GetAvailableCPList(std::vector<CControlPoint*>* list, bool includeTime);
    void GetTargetTableDIList(std::vector<CDataItem*>* list);
    CZovEdizDoc* SetAlternativeDrillDown(const std::string& format, std::vector<std::string>& names,
                                         std::vector<CControlPoint*>* points, std::vector<int>* masterKinds,
                                         int functionId);
    void CheckAlternativeDrillDownFormat(const std::string& format);
    void AlternativeDrillDownSetAndOr(CZovEdizDoc* document, CAndOrGroup* group, const std::string& text);
    void AlternativeDrillDownSetGroup(CZovEdizDoc* document, CAndOrGroup* group, const std::string& format);
    std::string AlternativeDrillDownParsing(std::string& text, std::vector<std::string>& groups,
                                            std::vector<int>& positions, int& position);

    // ---- Condition-file paths of data items ----------------------------------------------------------
    void SetDataItemConditionRelativePath(LUMCString documentPath);
    void SetDataItemConditionFullPath(LUMCString documentPath);

private:
    friend class OldFormatAccess;
    friend class DocumentProbe; // the unit tests: the release list and the active index as stored
    // A page that opens a result overwrites the document's time and time span with its own.
    friend class CZovEdizDocPageNew;
    friend class CDataItemList;      // reads the schema list cache
    friend class CDataItemListProbe; // the unit tests: fills the schema list cache

    LUMCString GetMergeTableName();
    // The bodies of Execute, DownLoadData and SaveData, which run the start records and the session check.
    void Execute_Internal(int* recordCount, int mode);
    int DownLoadData_Internal(int count);
    void SaveData_Internal(const LUMCString& path, int kind, int categoryRepetition, int heading, int footing,
                           int pageMode, int outputLimit, unsigned int recordNumber, int style);
    void M_AddReleaseTableList(LUMCString name);
    void M_AddReleaseTableList(StringArray& names);
    void M_GetReleaseTableList(StringArray* names);
    void M_FreeTable();

    CZovEdizSession* m_pSession; // not owned
    LUMCTime m_DocTime;          // creation, or the opening of the last result
    std::int32_t m_TimeSpan;     // seconds from the start of the last execution to its result
    LUMCString m_ServerName;
    LUMCString m_Creator;
    CControlPointList m_ControlPointList;
    CDataItemList m_DataItemList;
    LUMCString m_HeaderText[8];    // carried by the document stream
    std::int32_t m_HeaderValue[5]; // carried since catalog version 22
    LUMCString m_QdexUser;         // the QDEX block of a loaded document
    LUMCString m_QdexPassword;
    LUMCString m_QdexServer;
    int m_IsQdexInfo;
    std::vector<CControlPoint*> m_AvailableCPList; // cache of GetAvailableCPList
    int m_AvailableCPListFilled;
    StringArray m_SchemaNames; // cache of GetSchemaList
    StringArray m_AliasNames;
    StringArray m_ResourceNames;
    LUMCString m_DocumentPath; // the file last loaded
    int m_IsLoaded;
    int m_KestKind = 0; // read by the drill-through and drill-across documents
    LUMCTime m_StepStartTime;
    LUMCTime m_MergeStartTime;
    CQDETBLServer m_MergeTBLServer; // the transaction of the merged result
    CQDEZNewClass* m_pMergeCommand; // owned
    LUMCString m_MergeTableName;
    StringArray m_ReleaseTableList;         // work tables dropped with the document
    LUMCArray<void*, void*> m_DocPageArray; // CZovEdizDocPageNew*, owned, in page order
    std::uint16_t m_SupportedCatalogVersion;
    std::uint16_t m_StreamCatalogVersion;
    std::uint16_t m_LoadCatalogVersion;
    std::uint16_t m_SaveCatalogVersion;
    int m_ActivePageIndex; // from 0
    // Process-unique, given at construction: the document's identity in the server's operation log,
    // which takes it as a 32-bit value (an address cut to 32 bits would not be unique).
    std::uint32_t m_SerialNumber;
    CQDEPANDORConditionListNew m_TempAndOrListObject; // the working AND/OR list
    // The all-value control points made for a started placing, each with the route-choice record it
    // stands in: deleted when that record's end operation has run, or with the document.
    struct AllValuePoint {
        CSelectItemInfo* record;
        CControlPoint* point;
    };
    struct AllValuePoints : std::vector<AllValuePoint> {
        AllValuePoints() = default;
        AllValuePoints(const AllValuePoints&) = delete;
        AllValuePoints& operator=(const AllValuePoints&) = delete;
        ~AllValuePoints();
        // Deletes the point made for `record`, if any.
        void Release(CSelectItemInfo* record);
    };
    AllValuePoints m_AllValuePoints;
};
