// CQDEIGetInfo: single values and session switches of the analysis server (library LUM_I_9000).
//
// The class has no state: callers construct one (often on the stack) for a call. Every method takes
// the client handle (a PUMCVT*, passed untyped and handed unchanged to the dictionary client) and the
// session's message buffer (never null) first, and returns 1 on success or 0 after recording the
// server's message in the buffer (first message wins), unless its comment says otherwise. Output
// pointers must not be null.
//
// Widths: the Windows `long` of the dictionary's numbers is int32_t; `unsigned long` scalars are
// uint32_t.
#pragma once

#include <cstdint>

#include "lumcarray.h"
#include "lumcstring.h"
#include "lumvw.h"
#include "mfc_string.h"
#include "mfc_types.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEIGetInfo {
public:
    // The id of the all-value column view.
    static constexpr uint32_t kDataAllValueViewId = 30;

    // One value of the server's environment. *value is emptied, then receives the value (at most 259
    // characters) when the server has the variable; the name travels cut to 259 characters. Always 1;
    // nothing is registered: a variable the server does not have reads as the empty text.
    int GetEnvValue(void* cv, CQDEDRegisterMessage* messages, const LUMCString& name, LUMCString* value);
    // The same with MFC strings; *value is written on every return.
    int GetEnvValue(void* cv, CQDEDRegisterMessage* messages, const CString& name, CString* value);

    // Takes (action 1, 4) or releases (2, 8) the exclusive use of dictionary part `exclusion` (1 or 2).
    // *state: 1 done; 2 the server refused with rcode 4; 3 any other failure. For 2 and 3 the server's
    // message is registered. An action or exclusion outside these values sends nothing, registers
    // nothing and gives state 3.
    void SetDicExclusion(void* cv, CQDEDRegisterMessage* messages, int* state, int action, int exclusion);

    // Switches the server session's partial mode on (1) or off (0). Any other switch gives 0 without a
    // request or a message.
    int StartPartialMode(void* cv, CQDEDRegisterMessage* messages, int mode);

    // 1 when `viewId` is the all-value column view, else 0; sends nothing.
    int IsDataAllValue(uint32_t viewId);

    // ---- Server dates and closing rules -------------------------------------------------------------
    // The records are the dictionary client's (lumvw.h), passed through unread. A qualified table name
    // ("schema.table") is split as qualified_table.h says; names and the relative name must fit their
    // dictionary fields (39, 39 and 79 characters; the summary-object name 39), else the call gives 0
    // with nothing sent and nothing registered. After a failure the outputs are as the client left
    // them (lumvw.h: most untouched; the current month 0/0, the closing time its preset).

    // The server's current year and month. When the server reports year 0 and month 0, the year and
    // month of the server's clock (local date of the process time zone) are given instead; a clock of
    // 0 gives 0 and 0.
    int GetCurrentMonth(void* cv, CQDEDRegisterMessage* messages, int32_t* year, int32_t* month);
    // The year, month and day of the server's clock in the process time zone (0, 0, 0 for a clock of
    // 0).
    int GetSystemDate(void* cv, CQDEDRegisterMessage* messages, int32_t* year, int32_t* month, int32_t* day);
    // The closing rule of control point `segcolId` of a table.
    int GetCloseDate(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* qualifiedTable,
                     const char* relativeName, DICCloseDateInfo* closeDate);
    // The available period of control point `segcolId` (the oldest and latest dates first) and its
    // closing rule.
    int GetAvailableTimeX(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* qualifiedTable,
                          const char* relativeName, DICDateInfo* date1, DICDateInfo* date2, DICDateInfo* date3,
                          DICDateInfo* date4, DICCloseDateInfo* closeDate);
    // The closing-time setting under `key`.
    int GetCloseTime(void* cv, CQDEDRegisterMessage* messages, int32_t key, DICCloseTimeInfo* closeTime);
    // The record (base) date of a summary object of a table.
    int GetDataDefaultRecordDateInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& sumObjName,
                                     const char* qualifiedTable, DICDateInfo* recordDate);
    // The record (base) date of a control point; the names the server sends with it are dropped.
    int GetAggDefaultRecordDateInfo(void* cv, CQDEDRegisterMessage* messages, const uint32_t& segcolId,
                                    DICDateInfo* recordDate);

    // Local: nothing is sent, no message is registered. `time` is seconds since 1970 (the server's
    // u32 clock in a Windows long's 32 bits). *text becomes "YYYY/MM/DD" of the local date, empty for
    // time 0. Always 1; the MFC form writes its text on every return.
    int EditTime(int32_t time, LUMCString* text);
    int EditTime(int32_t time, CString* text);
    // A fiscal-relative date as a calendar value; 1, or 0 when the client reports a failure. `cv` is
    // not used.
    int ConvDateToReal(void* cv, DICCloseDateInfo closeDate, DICDateInfo date, DICDateInfo* result);
    // The calendar months in which the period from..to starts and ends; 1, or 0 on the client's failure.
    int ConvDayToMonth(DICCloseDateInfo closeDate, DICDateInfo from, DICDateInfo to, DICDateInfo* fromMonth,
                       DICDateInfo* toMonth);

    // ---- Descriptions, database kinds, routes, real names and sort keys ----------------------------
    // Single descriptions of the dictionary's objects and the lists about a control point's place.
    // A qualified table ("schema.table") is split as qualified_table.h says. Names travel in fields
    // of 40 bytes (the column of an all-value column and the route filter in 80): a longer name, or
    // a kind outside 1 and 2, gives 0 with nothing sent and nothing registered. A code the server
    // sends outside a conversion's table leaves its output as it was, unless said otherwise. On 0
    // the outputs are as they were, unless said otherwise; time texts are edited by EditTime.
    using StringList = LUMCArray<LUMCString, const LUMCString&>;
    using NumberList = LUMCArray<unsigned long, unsigned long>;

    // The description of control point `viewId`: heading (52), comment (256), its two times, a text
    // (52), the first code (1 to 3), the column type (server 1 -> 4, 2 -> 3, 3 and 103 -> 1, 4 -> 5,
    // 5 -> 7, 7 -> 6, 72/73/74/170 -> 11, 80 -> 12), the second code (1, 2), the schema and three
    // names of its table (40 each), a fifth name (40), the third code (1 or 2; any other becomes 0),
    // a number, a text (52), a number and the last text (52).
    int GetDetailAggInfo2(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, LUMCString* heading,
                          LUMCString* comment, LUMCString* firstTime, LUMCString* secondTime, LUMCString* text1,
                          int32_t* code1, int32_t* columnType, int32_t* code2, LUMCString* schemaName,
                          LUMCString* name2, LUMCString* name3, LUMCString* name4, LUMCString* name7, int32_t* code3,
                          int32_t* number3, LUMCString* text5, int32_t* number4, LUMCString* lastText);
    // The same for the all-value column `column` of a table (the view id is that of the all-value
    // column view).
    int GetDetailAggInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                     const char* qualifiedTable, const char* column, LUMCString* heading,
                                     LUMCString* comment, LUMCString* firstTime, LUMCString* secondTime,
                                     LUMCString* text1, int32_t* code1, int32_t* columnType, int32_t* code2,
                                     LUMCString* schemaName, LUMCString* name2, LUMCString* name3, LUMCString* name4,
                                     LUMCString* name7, int32_t* code3, int32_t* number3, LUMCString* text5,
                                     int32_t* number4, LUMCString* lastText);
    // MFC forms: the twelve texts are written only on 1, the numbers as the engine form leaves them.
    int GetDetailAggInfo2(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, CString* heading, CString* comment,
                          CString* firstTime, CString* secondTime, CString* text1, int32_t* code1, int32_t* columnType,
                          int32_t* code2, CString* schemaName, CString* name2, CString* name3, CString* name4,
                          CString* name7, int32_t* code3, int32_t* number3, CString* text5, int32_t* number4,
                          CString* lastText);
    int GetDetailAggInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                     const char* qualifiedTable, const char* column, CString* heading, CString* comment,
                                     CString* firstTime, CString* secondTime, CString* text1, int32_t* code1,
                                     int32_t* columnType, int32_t* code2, CString* schemaName, CString* name2,
                                     CString* name3, CString* name4, CString* name7, int32_t* code3, int32_t* number3,
                                     CString* text5, int32_t* number4, CString* lastText);

    // The database kind behind a schema (as GetDetailSchemaInfoEx stores it: a kind outside its set
    // leaves *dbKind as it was), behind the schema of a table (the text before the first full stop;
    // without one the empty schema), and behind the schema of a control point or all-value column
    // (its description first, then its schema's). 0 when a description fails, with its message.
    int GetSchemaDBType(void* cv, CQDEDRegisterMessage* messages, const char* schema, int32_t* dbKind);
    int GetTableDBType(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable, int32_t* dbKind);
    int GetAggDBType(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, int32_t* dbKind);
    int GetAggDBTypeDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                                 const char* column, int32_t* dbKind);

    // The type of a data item: data type (server 21 -> 1, 22/23 -> 2, 31..34 -> 3, 40 -> 4,
    // 51/52/61/62 -> 5, 81 -> 6, 82 -> 7, 91 -> 8, 92 -> 9), item kind (1..6 -> 257, 261, 258, 259,
    // 260, 273) and its two sizes, which the client writes as received. Any failure (a refused input
    // too) sets all four to 0.
    int GetDataColInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& dataItem, const char* qualifiedTable,
                       unsigned int* dataType, unsigned int* itemKind, uint32_t* firstSize, uint32_t* secondSize);
    int GetDataColInfo(void* cv, CQDEDRegisterMessage* messages, const CString& dataItem, const char* qualifiedTable,
                       unsigned int* dataType, unsigned int* itemKind, uint32_t* firstSize, uint32_t* secondSize);

    // The description of a data item: *itemName becomes `dataItem` itself; heading (52), comment
    // (260), the data type as GetDataColInfo maps it, the unit (20), precision and scale, and the
    // code (0 to 5; any other becomes 0).
    int GetDetailDataInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& dataItem,
                          const char* qualifiedTable, LUMCString* itemName, LUMCString* firstText,
                          LUMCString* secondText, int32_t* dataType, LUMCString* thirdText, int32_t* firstNumber,
                          int32_t* secondNumber, int32_t* code);
    // MFC form: texts written only on 1, numbers as the engine form leaves them.
    int GetDetailDataInfo(void* cv, CQDEDRegisterMessage* messages, const CString& dataItem, const char* qualifiedTable,
                          CString* itemName, CString* firstText, CString* secondText, int32_t* dataType,
                          CString* thirdText, int32_t* firstNumber, int32_t* secondNumber, int32_t* code);
    // The description as GetDetailDataInfo gives it (without the name and the code), the name of
    // the data item's group, and its record text. A failed group request gives 0 with the
    // description's outputs written; a failed record request gives the record text "<<ERROR>>",
    // registers its message and still returns 1.
    int GetDetailDataInfo2(void* cv, CQDEDRegisterMessage* messages, const char* dataItem, const char* qualifiedTable,
                           LUMCString* firstText, LUMCString* secondText, int32_t* dataType, LUMCString* thirdText,
                           int32_t* firstNumber, int32_t* secondNumber, LUMCString* recordText, LUMCString* groupName);
    // MFC form: texts written only on 1.
    int GetDetailDataInfo2(void* cv, CQDEDRegisterMessage* messages, const char* dataItem, const char* qualifiedTable,
                           CString* firstText, CString* secondText, int32_t* dataType, CString* thirdText,
                           int32_t* firstNumber, int32_t* secondNumber, CString* recordText, CString* groupName);

    // The description of dictionary entry `entryId` of `kind` (1 or 2), or of a group (kind 1: by
    // `groupId`; kind 2: the group of `dataItem` of the table): the code (1 or 2), name (52), text
    // (260), the two times and a third text (52).
    int GetDetailEntryInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t entryId, int32_t* code,
                           LUMCString* firstText, LUMCString* secondText, LUMCString* firstTime, LUMCString* secondTime,
                           LUMCString* thirdText);
    int GetDetailGroupInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t groupId,
                           const char* qualifiedTable, const char* dataItem, int32_t* code, LUMCString* firstText,
                           LUMCString* secondText, LUMCString* firstTime, LUMCString* secondTime,
                           LUMCString* thirdText);
    // MFC forms: texts written only on 1.
    int GetDetailEntryInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t entryId, int32_t* code,
                           CString* firstText, CString* secondText, CString* firstTime, CString* secondTime,
                           CString* thirdText);
    int GetDetailGroupInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t groupId,
                           const char* qualifiedTable, const char* dataItem, int32_t* code, CString* firstText,
                           CString* secondText, CString* firstTime, CString* secondTime, CString* thirdText);

    // A schema's comment (260), database kind (0, 1, 2 or 4 stored) and the name of the connection's
    // host (260).
    int GetDetailSchemaInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, LUMCString* comment,
                            int32_t* dbKind, LUMCString* hostName);
    // A schema in full: its name (40), second name (256), a text (260), a fourth text (132), the
    // database kind (0, 1, 2, 4, 5, 6, 7, 8, 80 or 81 stored), a fifth text (52), the schema flag
    // (server 0 -> 1, 1 -> 2) and the host name (260).
    int GetDetailSchemaInfoEx(void* cv, CQDEDRegisterMessage* messages, const char* schema, LUMCString* firstName,
                              LUMCString* secondName, LUMCString* thirdText, LUMCString* fourthText, int32_t* dbKind,
                              LUMCString* fifthText, int32_t* schemaFlag, LUMCString* hostName);
    // A table's comment (260).
    int GetDetailTableInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, const char* table,
                           LUMCString* comment);
    // MFC forms: texts written only on 1.
    int GetDetailSchemaInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, CString* comment,
                            int32_t* dbKind, CString* hostName);
    int GetDetailSchemaInfoEx(void* cv, CQDEDRegisterMessage* messages, const char* schema, CString* firstName,
                              CString* secondName, CString* thirdText, CString* fourthText, int32_t* dbKind,
                              CString* fifthText, int32_t* schemaFlag, CString* hostName);
    int GetDetailTableInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, const char* table,
                           CString* comment);

    // The routes of control point `viewId` of a table, narrowed by `routeFilter`: seven parallel
    // lists, one element per route (route key (80), two names (40), a text (260), a text (80), a text
    // (260), and the route: the route texts of its parents joined by "->", from the last parent the
    // server sends to the first; "" without parents). *count receives the count the server reports
    // after every request of the route list, a failing one too. Any failure empties the seven lists.
    int GetRoute(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                 const char* routeFilter, int32_t* count, StringList* routeKeys, StringList* texts2, StringList* texts3,
                 StringList* texts4, StringList* texts5, StringList* texts6, StringList* routes);
    // MFC form: the seven arrays are emptied first and filled only on 1.
    int GetRoute(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                 const char* routeFilter, int32_t* count, CStringArray* routeKeys, CStringArray* texts2,
                 CStringArray* texts3, CStringArray* texts4, CStringArray* texts5, CStringArray* texts6,
                 CStringArray* routes);
    // The route (80) of a time control point of an older document; the client writes *number as
    // the server answers it.
    int GetRouteFromOld(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                        int32_t* number, LUMCString* route);

    // The sort columns of control point `viewId`, or of the all-value column `column` of a table:
    // three parallel lists of name (52), number and sort order (1 ascending, 2 descending; any other
    // code the server sends is kept as it came, so the lists stay parallel). Emptied first and again
    // on 0.
    int GetSortKeyInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, StringList* names,
                       NumberList* numbers, NumberList* orders);
    int GetSortKeyInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                   const char* qualifiedTable, const char* column, StringList* names,
                                   NumberList* numbers, NumberList* orders);
    // MFC form: the arrays are emptied first and filled only on 1.
    int GetSortKeyInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                   const char* qualifiedTable, const char* column, CStringArray* names,
                                   CDWordArray* numbers, CDWordArray* orders);

    // The schema and table names of table id `tableId`, written by the client straight into the
    // caller's buffers (at least 40 bytes each; a name the server leaves empty leaves its buffer).
    int GetTableName(void* cv, CQDEDRegisterMessage* messages, int32_t tableId, char* schema, char* table);
    // A schema's display name: its name, followed by "(second name)" when it has a second name.
    int GetRealSchema(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schema, LUMCString* displayName);
    // MFC form: the name is written only on 1.
    int GetRealSchema(void* cv, CQDEDRegisterMessage* messages, const CString& schema, CString* displayName);

    // ---- Existence checks of control points and data items --------------------------------------
    // Each sends its whole list in one request and APPENDS one result per entry to *results (not
    // emptied first; left as it was on 0). An empty list gives 0 with nothing sent and nothing
    // registered, as do parallel lists shorter than the first.

    // Control points `pointIds` of a table ("schema.table"; a part over 39 characters is refused),
    // with their `names` (cut to 79 characters) and `kinds`: 1, 2 or 3 per point as the server
    // answers, any other answer 2.
    int CheckAdminPoint(void* cv, CQDEDRegisterMessage* messages, const NumberList& pointIds,
                        const char* qualifiedTable, const StringList& names, const NumberList& kinds,
                        NumberList* results);
    // Data items `itemNames` of the tables `qualifiedTables` (one per item; schema, table and name
    // cut to 39 characters): 1, 2 or 3 as the server answers; any other answer appends nothing.
    int CheckDataPoint(void* cv, CQDEDRegisterMessage* messages, const StringList& qualifiedTables,
                       const StringList& itemNames, NumberList* results);

    // ---- Category lists ---------------------------------------------------------------------------
    // The categories of a control point, of an all-value column or of a time template, and the
    // split of a literal value list. Outputs of a category read: one id, name (always empty here)
    // and flag (1 for a category of kind 0, 2 for kinds 1 and 2) per category, and per display
    // column one caller's text list, to which `valueLists` holds a pointer each (the method never
    // adds or removes entries of `valueLists`).
    using CategoryValueLists = LUMCArray<void*, void*>; // each a StringList*
    using CategoryFlags = LUMCArray<unsigned short, unsigned short>;
    using TemplateKinds = LUMCArray<unsigned int, unsigned int>;

    // Result codes of GetCateInfo and GetCateInfoDataAllValue (not the 1-or-0 rule).
    static constexpr int kCategoriesRead = 0;
    static constexpr int kCategoriesFailed = 1; // the server's message registered (not for a
                                                // failed close), a mode-5 text without a value,
                                                // or an input refused before anything is sent
    static constexpr int kCategoriesOverMaximum = 2;
    static constexpr int kNoCategories = 3;
    static constexpr int kMaximumNotPositive = 4; // nothing changed
    static constexpr int32_t kCategoryMaximum = 8000;

    // The categories of control point `controlPoint`, at most `maximum` (8000 without one). Mode 5
    // splits `text` (MakeCategory) and sends nothing; modes 11 to 14 that find no list are tried
    // once more as mode 0; modes 1 to 4 that find none give 3. Ids, flags and names are emptied
    // first (the value lists are not) and sized, with the value lists, to the count; a column whose
    // reading fails registers, empties ids, flags and names, and the other columns are still read;
    // the close then decides between 0 and 1. The list is closed on every path that opened it.
    // Fewer value lists than display columns (or a null one): 1 with nothing sent.
    int GetCateInfo(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns, uint32_t controlPoint,
                    int32_t mode, int32_t option, const LUMCString& text, NumberList* ids,
                    CategoryValueLists* valueLists, StringList* names, CategoryFlags* flags);
    int GetCateInfo(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns, uint32_t controlPoint,
                    int32_t mode, int32_t option, const LUMCString& text, NumberList* ids,
                    CategoryValueLists* valueLists, StringList* names, CategoryFlags* flags, int32_t maximum);
    // The same for the all-value column `columnNumber` of a qualified table ("schema.table", names
    // of at most 39 characters; `secondName` at most 79).
    int GetCateInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns,
                                uint32_t columnNumber, const char* qualifiedTable, const char* secondName,
                                int32_t mode, int32_t option, LUMCString text, NumberList* ids,
                                CategoryValueLists* valueLists, StringList* names, CategoryFlags* flags);
    int GetCateInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns,
                                uint32_t columnNumber, const char* qualifiedTable, const char* secondName,
                                int32_t mode, int32_t option, LUMCString text, NumberList* ids,
                                CategoryValueLists* valueLists, StringList* names, CategoryFlags* flags,
                                int32_t maximum);
    // The categories of the time template (first, second): id and name of each, and its period
    // kind when that is 0, 1, 2, 3, 4 or 7 (so `kinds` can be shorter). Emptied first; a failure
    // registers and gives 0 with what was read kept.
    int GetCategoryTimeTemplate(void* cv, CQDEDRegisterMessage* messages, int32_t first, int32_t second,
                                NumberList* ids, StringList* names, TemplateKinds* kinds);
    // The time view of an old time code (1 to 4 and 7 give 71 to 74 and 77); sends nothing.
    int GetViewIDTimeFromOld(void* cv, CQDEDRegisterMessage* messages, uint32_t oldViewId, uint32_t oldCode,
                             uint32_t* viewId, uint32_t* second);
    // Local: `text` split at every ',' that is a whole character of the code page, empty pieces
    // skipped, nothing trimmed; the k-th piece goes to element k of the first value list with id k,
    // flag 1 and an empty name (each list grows as needed). An empty text, or no first value list:
    // 1 and nothing changed; otherwise 0.
    int MakeCategory(const LUMCString& text, NumberList* ids, CategoryValueLists* valueLists, StringList* names,
                     CategoryFlags* flags);

    // MFC forms. Each element of `valueLists` points to the caller's CStringArray of one display
    // column (the entries themselves are left); ids, names, flags and those arrays are emptied
    // first and, after a result of 0, receive the categories. GetCategoryTimeTemplate empties its
    // three outputs first and fills them only on 1.
    int GetCateInfo(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& displayColumns, uint32_t controlPoint,
                    int32_t mode, int32_t option, const CString& text, CDWordArray* ids, CPtrArray* valueLists,
                    CStringArray* names, CWordArray* flags);
    int GetCategoryTimeTemplate(void* cv, CQDEDRegisterMessage* messages, int32_t first, int32_t second,
                                CDWordArray* ids, CStringArray* names, CUIntArray* kinds);
};
