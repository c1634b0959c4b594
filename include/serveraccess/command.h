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
    // registers a message: a failure gives 0 with the buffer as it was.
    int BeginMergeAgg(void* cv, CQDEDRegisterMessage* messages, int mode);
    int FreeMergeAgg(void* cv, CQDEDRegisterMessage* messages);

private:
    uint32_t m_merge = 0; // the server's handle of the merge block
};

static_assert(sizeof(CQDEICommand) == 4 && sizeof(CQDEICommandMerge) == 4,
              "the command objects are embedded by value: each is one 32-bit word");
