// CQDEICommand and CQDEICommandMerge: the objects that carry one operation of the analysis server
// (library LUM_I_9000).
//
// CQDEICommand holds the handle of the server's aggregation-information block of one operation: 0
// after construction, the server's handle after a successful BeginAggInfo, 0 again after a
// successful FreeAggInfo (so a later free, prepare or setter never names a block the server has
// freed or given to another operation), and what every request on the block sends. Destroying or
// overwriting the object frees nothing on the server: the owner calls FreeAggInfo first. Copies
// name the same block. CQDEICommandMerge holds the handle of a server merge block the same way
// with BeginMergeAgg and FreeMergeAgg.
//
// Each object is one 32-bit word: the handle is the server's u32, NOT an address. GetCommandPtr and
// GetCommandMergePtr hand it out as an untyped pointer whose value is the handle; SetCommandMergePtr
// keeps the low 32 bits of what it is given (callers hand back only values these getters gave).
//
// Calls follow the convention of getinfo.h: client handle and the session's message buffer first,
// 1 or 0 with the server's message registered. Inputs the server cannot take (a code outside its
// table, a text too long for its field, a parallel list shorter than the first) give 0 with nothing
// sent and nothing registered. Widths: Windows `long` is int32_t, `unsigned long` scalars uint32_t.
#pragma once

#include <cstdint>

#include "lumcarray.h"
#include "lumcstring.h"
#include "lumvw.h"
#include "mfc_types.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEICommand {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using IdList = LUMCArray<unsigned long, unsigned long>;
    using NumberList = LUMCArray<unsigned int, unsigned int>;

    CQDEICommand();
    CQDEICommand(const CQDEICommand& other);
    CQDEICommand& operator=(const CQDEICommand& other);
    ~CQDEICommand(); // the handle becomes 0; nothing is sent

    // The handle as an untyped pointer (its value is the server's handle; 0 when none).
    void* GetCommandPtr();

    // ---- The aggregation-information block ------------------------------------------------------
    // Opens a block; the handle is replaced only on success.
    int BeginAggInfo(void* cv, CQDEDRegisterMessage* messages);
    // Closes the collection of information in the block.
    int EndAggInfo(void* cv, CQDEDRegisterMessage* messages);
    // Frees the block; the handle becomes 0 on success and stays on failure. Handle 0: 1, nothing sent.
    int FreeAggInfo(void* cv, CQDEDRegisterMessage* messages);
    // Prepare the merged and the post aggregation. Handle 0: 1, nothing sent.
    int PrepareMergetAgg(void* cv, CQDEDRegisterMessage* messages);
    int PreparePostAgg(void* cv, CQDEDRegisterMessage* messages);

    // The three aggregation-kind switches; sent (as 1 when the first is 0, 1 when the second is 0,
    // 1 when the third is not 0) only to servers from version 40200000; older servers, or a version
    // that cannot be read: 1 and nothing sent.
    int SetAggKind(void* cv, CQDEDRegisterMessage* messages, int first, int second, int third);
    int SetCloseTime(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const LUMCString& relativeName,
                     DICCloseTimeInfo closeTime);
    // One request per element (values of 32 bits), in order; the first failure ends it. Servers below
    // 50200000: 1 and nothing sent; a version that cannot be read: its message registered, 0.
    int SetDateAggInfo(void* cv, CQDEDRegisterMessage* messages, const IdList& firstValues, const IdList& secondValues);
    // The record date of control point `segcolId` of a qualified table ("schema.table"; names of at
    // most 39 characters, the relative name at most 79).
    int SetAggRecordDateInfo(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                             const char* relativeName, const uint32_t& segcolId, const DICDateInfo& recordDate);
    // The result columns, one 156-byte record per element of the first text list (first and third
    // texts at most 39 characters, second at most 67). No columns: 0 without a message.
    // SetResultColInfo names no block; SetResultColInfoX sends the handle.
    int SetResultColInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                         const LUMCString& tableName, const TextList& firstTexts, const NumberList& firstNumbers,
                         const TextList& secondTexts, const TextList& thirdTexts, const NumberList& secondNumbers);
    int SetResultColInfoX(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                          const LUMCString& tableName, const TextList& firstTexts, const NumberList& firstNumbers,
                          const TextList& secondTexts, const TextList& thirdTexts, const NumberList& secondNumbers);
    int SetResultColInfo(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                         const CString& tableName, const CStringArray& firstTexts, const CUIntArray& firstNumbers,
                         const CStringArray& secondTexts, const CStringArray& thirdTexts,
                         const CUIntArray& secondNumbers);
    int SetResultColInfoX(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                          const CString& tableName, const CStringArray& firstTexts, const CUIntArray& firstNumbers,
                          const CStringArray& secondTexts, const CStringArray& thirdTexts,
                          const CUIntArray& secondNumbers);
    // Key kinds 1, 2, 3, 4, 98 and 99 are sent as they are; any other kind is refused.
    int SetKeyID(void* cv, CQDEDRegisterMessage* messages, int32_t keyId, int32_t keyKind);
    // One request per element: id, text and flag (kind 1 gives 0, kind 2 gives 1; any other kind is
    // refused before the first request). Only to servers from version 40200000 (else 1, nothing sent).
    int SetSubTotalInfo(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds, const TextList& texts,
                        const NumberList& kinds);
    int SetSubTotalInfo(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                        const CStringArray& texts, const CUIntArray& kinds);

    // ---- Server work tables ---------------------------------------------------------------------
    // Names of schemas, tables and conditions at most 39 characters; the third name of CreateTempTable
    // at most 32767. List outputs are emptied first, filled one element per record, and empty again
    // after a failure; single outputs are written only on success.

    // Creates a work table in the block; *number receives the server's number for it.
    int CreateTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& firstName,
                        const LUMCString& secondName, const LUMCString& thirdName, int32_t* number);
    int DropTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                      const LUMCString& tableName);
    int ActivateTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                          const LUMCString& tableName);
    int InactivateTempTable(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                            const LUMCString& tableName);
    // Every work table: four texts and three numbers per table.
    int GetExistingTempTable(void* cv, CQDEDRegisterMessage* messages, TextList* texts1, TextList* texts2,
                             TextList* texts3, TextList* texts4, IdList* numbers1, IdList* numbers2,
                             IdList* numbers3);
    // The work tables of the block: four texts and four numbers per table. A record whose third number
    // is not 0, 1 or 2 is skipped whole, so the eight lists stay parallel.
    int GetCardinalTempTable(void* cv, CQDEDRegisterMessage* messages, TextList* texts1, TextList* texts2,
                             TextList* texts3, TextList* texts4, IdList* numbers1, IdList* numbers2, IdList* numbers3,
                             IdList* numbers4);
    // The records of the block under two names whose kind is 1 or 2 (others are skipped): the kind,
    // a number and two texts each.
    int GetCardinalTempTableCond(void* cv, CQDEDRegisterMessage* messages, const LUMCString& firstName,
                                 const LUMCString& secondName, IdList* kinds, IdList* numbers, TextList* texts1,
                                 TextList* texts2);
    // A table's two states and record count: state 1 is stored only when it is 0 or 1, state 2 only
    // when it is 0, 1 or 2; the count always; nothing on failure.
    int GetTableRecNum(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                       const LUMCString& tableName, int32_t* state1, int32_t* state2, int32_t* recordCount);
    // A table's comment (at most 4095 characters).
    int GetTempTableComment(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                            const LUMCString& tableName, LUMCString* comment);
    // The schema of the partial (work) area; *schemaName is emptied first and stays empty on failure.
    int GetPartialSchemaName(void* cv, CQDEDRegisterMessage* messages, LUMCString* schemaName);

    // The same with MFC types. List outputs are emptied first and filled only on 1; string outputs
    // are written only on 1; GetTableRecNum hands its numbers through as the engine form leaves them.
    int CreateTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& firstName, const CString& secondName,
                        const CString& thirdName, int32_t* number);
    int DropTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName, const CString& tableName);
    int ActivateTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                          const CString& tableName);
    int InactivateTempTable(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                            const CString& tableName);
    int GetExistingTempTable(void* cv, CQDEDRegisterMessage* messages, CStringArray* texts1, CStringArray* texts2,
                             CStringArray* texts3, CStringArray* texts4, CDWordArray* numbers1, CDWordArray* numbers2,
                             CDWordArray* numbers3);
    int GetCardinalTempTable(void* cv, CQDEDRegisterMessage* messages, CStringArray* texts1, CStringArray* texts2,
                             CStringArray* texts3, CStringArray* texts4, CDWordArray* numbers1, CDWordArray* numbers2,
                             CDWordArray* numbers3, CDWordArray* numbers4);
    int GetCardinalTempTableCond(void* cv, CQDEDRegisterMessage* messages, const CString& firstName,
                                 const CString& secondName, CDWordArray* kinds, CDWordArray* numbers,
                                 CStringArray* texts1, CStringArray* texts2);
    int GetTableRecNum(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName, const CString& tableName,
                       int32_t* state1, int32_t* state2, int32_t* recordCount);
    int GetTempTableComment(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                            const CString& tableName, CString* comment);
    int GetPartialSchemaName(void* cv, CQDEDRegisterMessage* messages, CString* schemaName);

    // ---- Field names, joins, expressions, WHERE information and free conditions -----------------
    // The server composes the column, join, expression and condition texts of the block; these
    // calls declare the columns and hand over the conditions one at a time. Every request names the
    // block's handle (0 when none is open: the server's answer decides). Inputs the server cannot
    // take give 0 with nothing sent and nothing registered: a code outside its mapping table, a
    // parallel list shorter than the first, a relative name or option text of 80 characters or more,
    // a category text over 80, a condition id over 19, a schema, table or column name over 39, a date
    // unit outside its method's list, a negative length, an id beyond 32 bits.
    using PtrList = LUMCArray<void*, void*>;

    // Declares the columns `segcolIds` of a qualified table ("schema.table") and reads the server's
    // field text (at most 4095 characters), column name (at most 39) and field code per column. One
    // version query first (unreadable counts as 0). Outputs are emptied first; no ids: 1 and no
    // dictionary request. Mapped per column: axis option 0..5 -> 2, 1, 2, 1, 2, 2; sort code 0..2 as
    // it is; axis side 1, 2 as it is. For the call: mode 1 1, 2 as it is; mode 2 1 -> 2, 2 -> 1;
    // field kind 0..6 -> 2, 5, 4, 1, 3, 6, 7 (servers below 50200010: 6 and 7 sent as 1 and 4). A
    // column whose base-date flag is 1 first gets baseDates[i] (element i whatever the other flags;
    // that request's result is not examined). The first failing column registers and gives 0 with
    // the entries of the columns before it kept.
    int GetFieldName(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds, const char* qualifiedTable,
                     const IdList& sortOrders, const IdList& sortCodes, const NumberList& axisOptions,
                     unsigned int mode1, unsigned int fieldKind, unsigned int mode2, const TextList& relativeNames,
                     const NumberList& baseDateFlags, const DICDateInfo* baseDates, TextList* fieldTexts,
                     TextList* columnNames, NumberList* fieldCodes);
    // The same with the extended declaration: axis side and position per column.
    int GetFieldNameEx(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds, const char* qualifiedTable,
                       const IdList& sortOrders, const IdList& sortCodes, const NumberList& axisOptions,
                       unsigned int mode1, unsigned int fieldKind, unsigned int mode2,
                       const TextList& relativeNames, const NumberList& baseDateFlags, const DICDateInfo* baseDates,
                       const IdList& axisSides, const NumberList& positions, TextList* fieldTexts,
                       TextList* columnNames, NumberList* fieldCodes);
    // The base table (relation name, schema, table: set by each table of kind 1, never cleared at
    // the start), the joined tables and the join keys the server worked out for the block.
    // `tableSet` and `segcolIds` are not sent. A failure clears all ten outputs.
    int GetJoinInfo(void* cv, CQDEDRegisterMessage* messages, LUMCString tableSet, const IdList& segcolIds,
                    LUMCString* baseRelation, LUMCString* baseSchema, LUMCString* baseTable, TextList* joinRelations,
                    TextList* joinSchemas, TextList* joinTables, TextList* transactionRelations,
                    TextList* transactionKeys, TextList* masterRelations, TextList* masterKeys);
    // The same, and the server's FROM text: after each answer whose length is above 0, *fromLength
    // and *fromText receive it (an answer of no tables may carry it). A failure leaves these two.
    int GetJoinInfoEx(void* cv, CQDEDRegisterMessage* messages, LUMCString tableSet, const IdList& segcolIds,
                      LUMCString* baseRelation, LUMCString* baseSchema, LUMCString* baseTable,
                      TextList* joinRelations, TextList* joinSchemas, TextList* joinTables,
                      TextList* transactionRelations, TextList* transactionKeys, TextList* masterRelations,
                      TextList* masterKeys, int32_t* fromLength, LUMCString* fromText);
    // The expression texts (at most 4095 characters) of the computed items, APPENDED to
    // *expressions, one per qualified item name: switch 0 gives "", a base-date flag of 1 first
    // sends baseDates[i] (result not examined). No items: 0 without a message. The first failure
    // registers and gives 0 with the texts appended before it kept.
    int GetExpressionEx(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                        const TextList& itemNames, const TextList& qualifiedItemNames, const TextList& relativeNames,
                        const NumberList& expressionSwitches, const NumberList& baseDateFlags,
                        const DICDateInfo* baseDates, TextList* expressions);
    // CASE or bound options / IN-list conditions of columns: one request per id, in order, to servers
    // from 40300000 (older: 1 and nothing sent; a version that cannot be read: its message, 0).
    int SetCaseOption(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds,
                      const TextList& optionTexts, const NumberList& optionCodes);
    int SetInOption(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds, const TextList& optionTexts,
                    const NumberList& optionCodes);

    // WHERE information of the block, one condition per call; CreateWhereCommand lets the server
    // build the WHERE condition from them. `option` is accepted and not sent. Empty category lists:
    // 1 and nothing sent. Date units of ChangeWhereInfoTime: 1, 2, 3, 4, 7, 101..104; of
    // SetWhereCondTimeEX: any. The all-value form sends exactly `dataLength` bytes of `data`.
    int CreateWhereInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                        unsigned int option, const IdList& firstValues, const NumberList& secondValues);
    // Category texts: NUL-terminated byte strings of at most 80 characters.
    int CreateWhereInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                           unsigned int option, const PtrList& categoryTexts, const NumberList& values);
    int CreateWhereInfoAll(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                           int kind, unsigned long dataLength, const char* data);
    int ChangeWhereInfoTime(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                            DICCloseDateInfo closeDate, uint32_t dateUnit, DICDateInfo from, DICDateInfo to);
    int SetWhereCondTimeEX(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                           DICCloseDateInfo closeDate, uint32_t dateUnit, DICDateInfo from, DICDateInfo to,
                           DICCloseTimeInfo closeTime);
    int SetWhereCondCol(void* cv, CQDEDRegisterMessage* messages, const LUMCString& firstName,
                        const LUMCString& secondName, const LUMCString& condText);
    int SetWhereCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, LUMCString relativeName,
                              int32_t condKind);
    int CreateWhereCommand(void* cv, CQDEDRegisterMessage* messages);

    // Free conditions: a group opened with its condition text, named members, closed with the end
    // code as given. The category forms send the second code and text, 2 in place of `option`, the
    // third text, and their request also with empty lists (count 0). Date units of the time forms:
    // 1, 2, 3, 4, 7.
    int BeginFreeCond(void* cv, CQDEDRegisterMessage* messages, const LUMCString& condText);
    int SetFreeCond(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const LUMCString& condId,
                    LUMCString relativeName, int32_t secondCode, const LUMCString& secondText, int32_t option,
                    const LUMCString& thirdText, const IdList& firstValues, const IdList& secondValues);
    int SetFreeCondMas(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const LUMCString& condId,
                       LUMCString relativeName, int32_t secondCode, const LUMCString& secondText, int32_t option,
                       const LUMCString& thirdText, const TextList& categoryTexts, const IdList& values);
    int SetFreeCondAll(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const char* relativeName,
                       const char* condId, int kind, unsigned long dataLength, const char* data);
    int SetFreeCondCol(void* cv, CQDEDRegisterMessage* messages, const LUMCString& condId,
                       const LUMCString& firstName, const LUMCString& secondName, const LUMCString& condText);
    int SetFreeCondTime(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const LUMCString& condId,
                        const LUMCString& relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                        DICDateInfo from, DICDateInfo to);
    int SetFreeCondTimeEX(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const LUMCString& condId,
                          const LUMCString& relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                          DICDateInfo from, DICDateInfo to, DICCloseTimeInfo closeTime);
    int SetFreeCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, LUMCString relativeName,
                             const LUMCString& condId, int32_t condKind);
    int EndFreeCond(void* cv, CQDEDRegisterMessage* messages, int32_t endCode);

    // The HAVING and hint descriptions: exactly `length` bytes (they may hold NUL-separated parts).
    int MakeHavingCond(void* cv, CQDEDRegisterMessage* messages, int32_t length, const char* description);
    int MakeHint(void* cv, CQDEDRegisterMessage* messages, int32_t length, const char* description);
    // The month or the day the block's relative periods count from.
    int SetCurrentTime(void* cv, CQDEDRegisterMessage* messages, int32_t year, int32_t month);
    int SetCurrentDate(void* cv, CQDEDRegisterMessage* messages, int32_t year, int32_t month, int32_t day);

    // The same with MFC types. GetFieldName(Ex) and GetExpressionEx empty their outputs first and fill
    // them only on 1 (GetExpressionEx then holds exactly this call's texts); GetJoinInfo(Ex) empty
    // the seven lists first and write every output only on 1, so the three strings (and the FROM
    // text) keep their earlier values after a failure.
    int GetFieldName(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                     const char* qualifiedTable, const CDWordArray& sortOrders, const CDWordArray& sortCodes,
                     const CUIntArray& axisOptions, unsigned int mode1, unsigned int fieldKind, unsigned int mode2,
                     const CStringArray& relativeNames, const CUIntArray& baseDateFlags,
                     const DICDateInfo* baseDates, CStringArray* fieldTexts, CStringArray* columnNames,
                     CUIntArray* fieldCodes);
    int GetFieldNameEx(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                       const char* qualifiedTable, const CDWordArray& sortOrders, const CDWordArray& sortCodes,
                       const CUIntArray& axisOptions, unsigned int mode1, unsigned int fieldKind, unsigned int mode2,
                       const CStringArray& relativeNames, const CUIntArray& baseDateFlags,
                       const DICDateInfo* baseDates, const CDWordArray& axisSides, const CUIntArray& positions,
                       CStringArray* fieldTexts, CStringArray* columnNames, CUIntArray* fieldCodes);
    int GetJoinInfo(void* cv, CQDEDRegisterMessage* messages, CString tableSet, const CDWordArray& segcolIds,
                    CString* baseRelation, CString* baseSchema, CString* baseTable, CStringArray* joinRelations,
                    CStringArray* joinSchemas, CStringArray* joinTables, CStringArray* transactionRelations,
                    CStringArray* transactionKeys, CStringArray* masterRelations, CStringArray* masterKeys);
    int GetJoinInfoEx(void* cv, CQDEDRegisterMessage* messages, CString tableSet, const CDWordArray& segcolIds,
                      CString* baseRelation, CString* baseSchema, CString* baseTable, CStringArray* joinRelations,
                      CStringArray* joinSchemas, CStringArray* joinTables, CStringArray* transactionRelations,
                      CStringArray* transactionKeys, CStringArray* masterRelations, CStringArray* masterKeys,
                      int32_t* fromLength, CString* fromText);
    int GetExpressionEx(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                        const CStringArray& itemNames, const CStringArray& qualifiedItemNames,
                        const CStringArray& relativeNames, const CUIntArray& expressionSwitches,
                        const CUIntArray& baseDateFlags, const DICDateInfo* baseDates, CStringArray* expressions);
    int SetCaseOption(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                      const CStringArray& optionTexts, const CUIntArray& optionCodes);
    int SetInOption(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                    const CStringArray& optionTexts, const CUIntArray& optionCodes);
    int CreateWhereInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                        unsigned int option, const CDWordArray& firstValues, const CUIntArray& secondValues);
    int CreateWhereInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                           unsigned int option, const CPtrArray& categoryTexts, const CUIntArray& values);
    int BeginFreeCond(void* cv, CQDEDRegisterMessage* messages, const CString& condText);
    int SetFreeCond(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const CString& condId,
                    CString relativeName, int32_t secondCode, const CString& secondText, int32_t option,
                    const CString& thirdText, const CDWordArray& firstValues, const CDWordArray& secondValues);
    int SetFreeCondMas(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const CString& condId,
                       CString relativeName, int32_t secondCode, const CString& secondText, int32_t option,
                       const CString& thirdText, const CStringArray& categoryTexts, const CDWordArray& values);
    int SetFreeCondTime(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const CString& condId,
                        const CString& relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit, DICDateInfo from,
                        DICDateInfo to);
    int SetFreeCondCol(void* cv, CQDEDRegisterMessage* messages, const CString& condId, const CString& firstName,
                       const CString& secondName, const CString& condText);
    int SetWhereCondCol(void* cv, CQDEDRegisterMessage* messages, const CString& firstName,
                        const CString& secondName, const CString& condText);
    int SetWhereCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, CString relativeName,
                              int32_t condKind);
    int SetFreeCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, CString relativeName,
                             const CString& condId, int32_t condKind);

    // ---- Category blocks, category codes and display-field texts --------------------------------
    // A category block groups the values of one control-point column into categories for the
    // block's operation. Codes 6 and 7 (the second code of CreateCodebyInfo, the third of the two
    // ChangeCodebyInfo forms) are sent as they are to servers from version 50200010; older servers,
    // or a version that cannot be read, get 1 and 4. Texts and labels travel in fields of 84 bytes
    // (category texts at most 80 characters), relative names at most 79 characters (39 for the
    // category codes); a longer text, a parallel list shorter than the first, or a code outside its
    // method's table gives 0 with nothing sent and nothing registered.
    int CreateCodebyInfo(void* cv, CQDEDRegisterMessage* messages, const char* firstText, unsigned int firstCode,
                         const char* secondText, unsigned int secondCode);
    // Categories by code: one pair of firstValues[i] and secondValues[i] each. An empty first list:
    // 1 and nothing sent.
    int ChangeCodebyInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                         const char* secondText, unsigned int secondCode, const char* thirdText, unsigned int thirdCode,
                         const IdList& firstValues, const NumberList& secondValues);
    // Categories by text (NUL-terminated byte strings); an empty list sends the block with none.
    int ChangeCodebyInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                            const char* secondText, unsigned int secondCode, const char* thirdText,
                            unsigned int thirdCode, const PtrList& categoryTexts, const NumberList& secondValues);
    // Time categories. Date units 1, 2, 3, 4 and 7; the category code is the kind (0, 1, 10..12,
    // 20..22, 100..102, 110..112, 120..122, any other counts as 2) plus 1000, 2000 or 3000 for the
    // selector pairs (1, 1), (2, 1), (2, 2) of selectors 1 and 2, plus 10000, 20000 or 30000 for
    // selector 3 of 1, 2 or 3; flag A is sent as 1 for 0 and 2 otherwise, flag B (0 or 1) as 1 or 2.
    // Other date units and flags B are refused.
    int ChangeCodeByInfoTime(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                             DICCloseDateInfo closeDate, uint32_t dateUnit, DICDateInfo from, DICDateInfo to,
                             uint32_t kind, uint32_t flagA, DICDateInfo thirdDate, const LUMCString& firstText,
                             uint32_t flagB, DICDateInfo fourthDate, const LUMCString& secondText, int selector1,
                             int selector2, int selector3);
    // The category of a column at a structure level and category sequence. On 1 *firstValue is the
    // server's first value; when it is 0 the texts are empty and *secondValue is -1. The time form
    // writes both dates from the answer whatever the first value. On 0 nothing is written.
    int GetCategoryCode(void* cv, CQDEDRegisterMessage* messages, const LUMCString& relativeName, int32_t level,
                        int32_t sequence, LUMCString* codeText, int32_t* secondValue, int32_t* firstValue);
    int GetCategoryCodeMas(void* cv, CQDEDRegisterMessage* messages, const LUMCString& relativeName, int32_t level,
                           int32_t sequence, LUMCString* codeText, LUMCString* codeName, int32_t* secondValue,
                           int32_t* firstValue);
    int GetCategoryCodeTime(void* cv, CQDEDRegisterMessage* messages, const LUMCString& relativeName, int32_t level,
                            int32_t sequence, LUMCString* codeText, DICDateInfo* from, DICDateInfo* to,
                            int32_t* firstValue);
    // The server's field text (at most 4095 characters) of display column displayIds[i] of control
    // point segcolIds[i] of a qualified table ("schema.table"), one per column, in order; a column
    // whose base-date flag is 1 first gets baseDates[i] (that request's result is not examined).
    // *fieldTexts is emptied first; no columns: 1. The first failing column registers and gives 0
    // with the texts of the columns before it kept. `unused` is not read.
    int GetDispColFld(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds, const TextList& relativeNames,
                      const char* qualifiedTable, const IdList& displayIds, const TextList& unused,
                      const NumberList& baseDateFlags, const DICDateInfo* baseDates, TextList* fieldTexts);

    // The same with MFC types: the string outputs are written only on 1 (the numbers and dates as
    // the engine form leaves them); GetDispColFld empties its output first and fills it only on 1.
    int ChangeCodebyInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                         const char* secondText, unsigned int secondCode, const char* thirdText, unsigned int thirdCode,
                         const CDWordArray& firstValues, const CUIntArray& secondValues);
    int ChangeCodebyInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                            const char* secondText, unsigned int secondCode, const char* thirdText,
                            unsigned int thirdCode, const CPtrArray& categoryTexts, const CUIntArray& secondValues);
    int ChangeCodeByInfoTime(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* relativeName,
                             DICCloseDateInfo closeDate, uint32_t dateUnit, DICDateInfo from, DICDateInfo to,
                             uint32_t kind, uint32_t flagA, DICDateInfo thirdDate, const CString& firstText,
                             uint32_t flagB, DICDateInfo fourthDate, const CString& secondText, int selector1,
                             int selector2, int selector3);
    int GetCategoryCode(void* cv, CQDEDRegisterMessage* messages, const CString& relativeName, int32_t level,
                        int32_t sequence, CString* codeText, int32_t* secondValue, int32_t* firstValue);
    int GetCategoryCodeMas(void* cv, CQDEDRegisterMessage* messages, const CString& relativeName, int32_t level,
                           int32_t sequence, CString* codeText, CString* codeName, int32_t* secondValue,
                           int32_t* firstValue);
    int GetCategoryCodeTime(void* cv, CQDEDRegisterMessage* messages, const CString& relativeName, int32_t level,
                            int32_t sequence, CString* codeText, DICDateInfo* from, DICDateInfo* to,
                            int32_t* firstValue);
    int GetDispColFld(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                      const CStringArray& relativeNames, const char* qualifiedTable, const CDWordArray& displayIds,
                      const CStringArray& unused, const CUIntArray& baseDateFlags, const DICDateInfo* baseDates,
                      CStringArray* fieldTexts);

private:
    int32_t Handle() const { return static_cast<int32_t>(m_aggInfo); }

    uint32_t m_aggInfo = 0; // the server's handle of the aggregation-information block
};

class QV_EXPORT CQDEICommandMerge {
public:
    CQDEICommandMerge();
    CQDEICommandMerge(const CQDEICommandMerge& other);
    CQDEICommandMerge& operator=(const CQDEICommandMerge& other);
    ~CQDEICommandMerge(); // nothing is sent

    // Keeps the low 32 bits of `handle` (a value GetCommandMergePtr gave).
    void SetCommandMergePtr(void* handle);
    void* GetCommandMergePtr();

    // Opens a merge block of `mode`; the handle is 0 unless the server gives one. Neither call
    // registers a message: a failure gives 0 with the buffer as it was. FreeMergeAgg clears the
    // handle once the server has freed the block (a failed free keeps it); without a handle it
    // sends nothing and gives 1.
    int BeginMergeAgg(void* cv, CQDEDRegisterMessage* messages, int mode);
    int FreeMergeAgg(void* cv, CQDEDRegisterMessage* messages);

private:
    uint32_t m_merge = 0; // the server's handle of the merge block
};

static_assert(sizeof(CQDEICommand) == 4 && sizeof(CQDEICommandMerge) == 4,
              "the command objects are embedded by value: each is one 32-bit word");
