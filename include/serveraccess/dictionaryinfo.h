// CQDEIDictionaryInfo: the lists of the server dictionary and the dictionary status (library
// LUM_I_9000).
//
// The object holds six work lists of its control-point walk (point ids, vias and levels of the walk;
// point ids, next ids and pass-through marks of the join records), which each walk empties and
// refills; no caller reads them. Construction makes them empty; copying copies them element by
// element. Everything else keeps no state between calls. Calls follow the convention of getinfo.h:
// client handle and the session's message buffer first, 1 or 0 with the server's message registered.
#pragma once

#include <cstdint>

#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_types.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEIDictionaryInfo {
public:
    CQDEIDictionaryInfo();
    CQDEIDictionaryInfo(const CQDEIDictionaryInfo& other);
    CQDEIDictionaryInfo& operator=(const CQDEIDictionaryInfo& other);
    ~CQDEIDictionaryInfo();

    // Tells the server the session's dictionary status (the session sends 1 and 2).
    int SetDictionaryStatus(void* cv, CQDEDRegisterMessage* messages, int status);
    // No request: nothing in the system keeps a status to report, so *status becomes 0. Returns 1.
    int GetDictionaryStatus(void* cv, CQDEDRegisterMessage* messages, int* status);
    // Nothing to free: returns 1 and sends nothing.
    int FreeDictionaryInfo(void* cv, CQDEDRegisterMessage* messages);

    using IdList = LUMCArray<unsigned long, unsigned long>;
    using FlagList = LUMCArray<unsigned int, unsigned int>;
    using ShortList = LUMCArray<unsigned short, unsigned short>;
    using StringList = LUMCArray<LUMCString, const LUMCString&>;
    using PointerList = LUMCArray<void*, void*>;

    // ---- Control points along the joins and the parents ---------------------------------------
    // A control-point row is one element in each of its parallel output lists: point id, name, icon
    // type (kind code 1, 2, 3 -> 1, 3, 2), dictionary type, marker flag, data type, point type and
    // record-date flag, converted as point_attributes.h tables them. Output lists must not be null.
    // Names travel in fields of 40 bytes and texts in fields of 80: a schema or table part of more
    // than 39 characters, or a text of more than 79, gives 0 with nothing sent and nothing registered.

    // The tree of control points reachable from `tableNames` (each "schema.table"; without a dot the
    // whole name is the schema and the table is empty) through their joins, flattened in walk order:
    // per walked node one row for each of its records whose root mark is 0, with the node's level and
    // via point. The eleven outputs are emptied first; a failed open or read leaves them empty, a
    // failed close registers and gives 0 with the rows filled. Link records that loop end the walk
    // where a point would be entered a second time on its own path.
    int GetAdminPointJoin(void* cv, CQDEDRegisterMessage* messages, const StringList& tableNames, IdList* pointIds,
                          StringList* pointNames, FlagList* iconTypes, IdList* dictionaryTypes, FlagList* markerFlags,
                          IdList* dataTypes, ShortList* pointTypes, IdList* levels, IdList* viaPointIds,
                          IdList* secondIds, FlagList* recordDateFlags);
    int GetAdminPointJoin(void* cv, CQDEDRegisterMessage* messages, const CStringArray& tableNames,
                          CDWordArray* pointIds, CStringArray* pointNames, CUIntArray* iconTypes,
                          CDWordArray* dictionaryTypes, CUIntArray* markerFlags, CDWordArray* dataTypes,
                          CWordArray* pointTypes, CDWordArray* levels, CDWordArray* viaPointIds, CDWordArray* secondIds,
                          CUIntArray* recordDateFlags);

    // The control points above all of `pathNames` through the joins, as far as every path shares
    // them: the pairs (texts[i], pathNames[i]) up to the shorter list are read in turn and the rows
    // cut back to the common beginning of their point ids. Per kept row `routeLists` gets a newly
    // created StringList* (one route per path) that the caller deletes, and `rowPathNames` the first
    // path name. A path without points ends the method with 1 and empty outputs. On 0 every output
    // is empty and the route lists made are deleted. `furtherIds1` and `furtherIds2` are left as
    // passed. The route lists are emptied first without deleting what they held.
    int GetAdminPointJoinFromPathName(void* cv, CQDEDRegisterMessage* messages, uint32_t startPointId,
                                      const StringList& texts, const StringList& pathNames, IdList* pointIds,
                                      StringList* pointNames, PointerList* routeLists, FlagList* iconTypes,
                                      IdList* dictionaryTypes, FlagList* markerFlags, IdList* dataTypes,
                                      ShortList* pointTypes, IdList* rawNumbers, IdList* furtherIds1,
                                      IdList* furtherIds2, FlagList* recordDateFlags, StringList* rowPathNames);
    // The same with MFC arrays: each route list becomes a newly created CStringArray* owned by the
    // caller; the thirteen outputs are emptied first and stay empty on 0, the two further lists are
    // always left empty.
    int GetAdminPointJoinFromPathName(void* cv, CQDEDRegisterMessage* messages, uint32_t startPointId,
                                      const CStringArray& texts, const CStringArray& pathNames, CDWordArray* pointIds,
                                      CStringArray* pointNames, CPtrArray* routeLists, CUIntArray* iconTypes,
                                      CDWordArray* dictionaryTypes, CUIntArray* markerFlags, CDWordArray* dataTypes,
                                      CWordArray* pointTypes, CDWordArray* rawNumbers, CDWordArray* furtherIds1,
                                      CDWordArray* furtherIds2, CUIntArray* recordDateFlags,
                                      CStringArray* rowPathNames);

    // The control points above one table `pathName` ("schema.table"; without a dot the schema is
    // empty and the whole name is the table), one row per record not marked to be skipped, with its
    // route and raw number. The twelve outputs are emptied first (the two further lists stay empty);
    // a failure keeps the rows read before it.
    int GetAdminPointJoinFromOnePathName(void* cv, CQDEDRegisterMessage* messages, uint32_t startPointId,
                                         const LUMCString& text, const LUMCString& pathName, IdList* pointIds,
                                         StringList* pointNames, StringList* routes, FlagList* iconTypes,
                                         IdList* dictionaryTypes, FlagList* markerFlags, IdList* dataTypes,
                                         ShortList* pointTypes, IdList* rawNumbers, IdList* furtherIds1,
                                         IdList* furtherIds2, FlagList* recordDateFlags);

    // The parent points of `pointId`, followed upwards through the points the dictionary marks for
    // expansion (queued in order, no row of their own). A point already among the ancestors of the
    // entry it came from is not queued again. On 0 the eight outputs are empty.
    int GetParentPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t pointId, StringList* pointNames,
                       FlagList* iconTypes, IdList* pointIds, FlagList* markerFlags, IdList* dataTypes,
                       ShortList* pointTypes, IdList* dictionaryTypes, FlagList* recordDateFlags);
    int GetParentPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t pointId, CStringArray* pointNames,
                       CUIntArray* iconTypes, CDWordArray* pointIds, CUIntArray* markerFlags, CDWordArray* dataTypes,
                       CWordArray* pointTypes, CDWordArray* dictionaryTypes, CUIntArray* recordDateFlags);

    // 0 when `rootMark` is 1; else 1 when `pointId` is no element of `nextIds`, 0 when it is.
    int IsTerm(int32_t pointId, int32_t rootMark, IdList& nextIds);
    // The walk of the join tree from `pointId` over the object's link lists, appending to its walk
    // lists (point_walk.h gives the order and the guards). Sends nothing.
    void process(int level, int32_t pointId, int32_t viaPointId);

    // ---- Data items -----------------------------------------------------------------------------
    // A data-item row: item id, heading, item kind (kind value 2 -> 1, else 4), item name, table name
    // ("schema.table"), second table name and qualifier (join lists only, else empty), data type
    // (65535 for an unknown code) and record-date flag (class code 3). Lists are emptied first and
    // emptied again on 0 unless said otherwise. The server version is read once per call where it
    // chooses a request (unreadable: 0).

    // All data items (groupCode 0) or those of a group; `mode` 2 leaves the second item-kind value 0.
    int GetDataCol(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode, IdList* itemIds, StringList* headings,
                   FlagList* itemKinds, StringList* itemNames, StringList* tableNames, StringList* secondTableNames,
                   StringList* qualifiers, FlagList* dataTypes, FlagList* recordDateFlags, unsigned int mode);
    int GetDataCol(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode, CDWordArray* itemIds,
                   CStringArray* headings, CUIntArray* itemKinds, CStringArray* itemNames, CStringArray* tableNames,
                   CStringArray* secondTableNames, CStringArray* qualifiers, CUIntArray* dataTypes,
                   CUIntArray* recordDateFlags, unsigned int mode);
    // All data items (null or empty name) or those along the joins of table "schema.table" (without
    // a dot the schema is empty).
    int GetDataColRxB(void* cv, CQDEDRegisterMessage* messages, const char* tableName, IdList* itemIds,
                      StringList* headings, FlagList* itemKinds, StringList* itemNames, StringList* tableNames,
                      StringList* secondTableNames, StringList* qualifiers, FlagList* dataTypes,
                      FlagList* recordDateFlags);
    int GetDataColRxB(void* cv, CQDEDRegisterMessage* messages, const char* tableName, CDWordArray* itemIds,
                      CStringArray* headings, CUIntArray* itemKinds, CStringArray* itemNames, CStringArray* tableNames,
                      CStringArray* secondTableNames, CStringArray* qualifiers, CUIntArray* dataTypes,
                      CUIntArray* recordDateFlags);
    // The data items along the joins of a group and a table, as a tree: each row placed after the
    // row it hangs from with that row's level plus 1 (a record whose parent is not among the rows is
    // dropped). Selector 0, 1, 2, 4 ask kinds 111, 113, 114, 115; 3 and above 4 kind 0.
    int GetDataColJoinAll(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode, const char* tableName,
                          unsigned int selector, IdList* itemIds, StringList* headings, StringList* itemNames,
                          StringList* tableNames, StringList* secondTableNames, StringList* qualifiers,
                          FlagList* dataTypes, FlagList* recordDateFlags, IdList* levels, StringList* longTexts);
    int GetDataColJoinAll(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode, const char* tableName,
                          unsigned int selector, CDWordArray* itemIds, CStringArray* headings, CStringArray* itemNames,
                          CStringArray* tableNames, CStringArray* secondTableNames, CStringArray* qualifiers,
                          CUIntArray* dataTypes, CUIntArray* recordDateFlags, CDWordArray* levels,
                          CStringArray* longTexts);
    // The data items matching `names` (may be null; each at most 39 characters) and the condition
    // text (may be null). Rows are APPENDED to the three lists; on 0 they are emptied, what they held
    // before included. `unusedList` and `unusedValue` are not read.
    int GetDataColNarrow(void* cv, CQDEDRegisterMessage* messages, const StringList* unusedList,
                         const StringList* names, int32_t unusedValue, const char* conditionText, IdList* itemIds,
                         StringList* tableNames, StringList* headings, unsigned int mode);
    // The same with MFC arrays: as many names as `firstList` holds are sent (none without it; `names`
    // must hold at least as many, else 0 with nothing sent). Rows are appended on 1; on 0 the outputs
    // are left as they were.
    int GetDataColNarrow(void* cv, CQDEDRegisterMessage* messages, const CStringArray* firstList,
                         const CStringArray* names, int32_t unusedValue, const char* conditionText,
                         CDWordArray* itemIds, CStringArray* tableNames, CStringArray* headings, unsigned int mode);

    // ---- Group members, display columns, all-value columns, schemas, date aggregation ----------
    // Lists read one record per call (outputs emptied first; emptied again on 0 unless said
    // otherwise). A qualified table is split as qualified_table.h says; a schema or table part of
    // more than 39 characters, a relative name or all-value column over 79 (the column of a display
    // list also over 79, a column of an all-value definition over 39), a resource name over 131 or a
    // route over 79 gives 0 with nothing sent and nothing registered. Parallel inputs shorter than
    // the first list are refused the same way.

    // The members of dictionary group `groupId` (0 asks for group 1): control points and sub-groups,
    // one row per record in the eight lists, converted as point_attributes.h tables them. A record
    // that is not a group and carries the omit mark is left out. The dictionary sends no marker,
    // data type or server type for a group, so a group row holds marker 0, data type 0, point type
    // 10 and record-date flag 0.
    int GetAdminPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t groupId, StringList* pointNames,
                      FlagList* iconTypes, IdList* pointIds, FlagList* markerFlags, IdList* dataTypes,
                      ShortList* pointTypes, IdList* dictionaryTypes, FlagList* recordDateFlags);
    // MFC form: the eight arrays are emptied first and filled only on 1.
    int GetAdminPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t groupId, CStringArray* pointNames,
                      CUIntArray* iconTypes, CDWordArray* pointIds, CUIntArray* markerFlags, CDWordArray* dataTypes,
                      CWordArray* pointTypes, CDWordArray* dictionaryTypes, CUIntArray* recordDateFlags);

    // The display columns of control point `viewId`, or of the all-value column `column` of a table:
    // name, kind and display-column id per row. The kinds follow the whole list: when any record
    // carries attribute 1, id 0 is kind 1, id 1 kind 2 and any other id kind 3; else id 0 is kind 2
    // and any other kind 3.
    int GetDispCol(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, StringList* names, FlagList* kinds,
                   IdList* displayIds);
    int GetDispColDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                               const char* column, StringList* names, FlagList* kinds, IdList* displayIds);
    // MFC form: the three arrays are emptied first and filled only on 1.
    int GetDispCol(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, CStringArray* names, CUIntArray* kinds,
                   CDWordArray* displayIds);

    // The time display columns of time control point `viewId`: unit name, the record's number, the
    // unit code (1 year, 2 half year, 3 quarter, 4 month, 7 day) and the answer's record count,
    // repeated in every row.
    int GetDispColTime(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, StringList* unitNames,
                       FlagList* numbers, IdList* unitCodes, IdList* recordCounts);
    // MFC form: the four arrays are emptied first and filled only on 1.
    int GetDispColTime(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, CStringArray* unitNames,
                       CUIntArray* numbers, CDWordArray* unitCodes, CDWordArray* recordCounts);

    // The all-value column `column` of a table under `relativeName`: its point id and route text
    // and, for the second form, its dictionary type (1 or 2; any other value leaves *dictionaryType
    // as it was), point name, marker flag, data type, point type and record-date flag. The outputs
    // are written only on 1.
    int GetDataAllValueID(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                          const char* relativeName, const char* column, uint32_t* pointId, LUMCString* route);
    int GetDataAllValueInfo(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                            const char* relativeName, const char* column, uint32_t* pointId, LUMCString* route,
                            int32_t* dictionaryType, LUMCString* pointName, int* markerFlag, int32_t* dataType,
                            unsigned short* pointType, int32_t* recordDateFlag);
    // MFC form: the numbers as the engine form writes them, the two strings assigned only on 1.
    int GetDataAllValueInfo(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                            const char* relativeName, const char* column, uint32_t* pointId, CString* route,
                            int32_t* dictionaryType, CString* pointName, int* markerFlag, int32_t* dataType,
                            unsigned short* pointType, int32_t* recordDateFlag);

    // The schemas of resource `resourceName` for database kind `dbKind`: schema name, alias name,
    // the third text and the comment per row. `unused` is not read. A failure keeps the rows read
    // before it.
    int GetSchemaList(void* cv, CQDEDRegisterMessage* messages, int32_t unused, LUMCString resourceName, int32_t dbKind,
                      StringList* schemaNames, StringList* aliasNames, StringList* thirdTexts, StringList* comments);
    // MFC form: the arrays are not emptied first; on 1 each holds the engine form's rows, on 0 all
    // four are left as they were.
    int GetSchemaList(void* cv, CQDEDRegisterMessage* messages, int32_t unused, CString resourceName, int32_t dbKind,
                      CStringArray* schemaNames, CStringArray* aliasNames, CStringArray* thirdTexts,
                      CStringArray* comments);

    // Whether the control points `pointIds` (with their `routes`) of a table can be evaluated with
    // the date aggregation of the data items given by `itemValues` and their `unitCodes`: on 1,
    // *evaluable is 1, or 0 when the server refuses any of the points; on 0 it is left as it was.
    using UintList = LUMCArray<unsigned int, unsigned int>;
    int EvalDateAgg(void* cv, CQDEDRegisterMessage* messages, int* evaluable, LUMCString& schema, LUMCString& table,
                    UintList& itemValues, UintList& unitCodes, IdList& pointIds, StringList& routes);
    int EvalDateAgg(void* cv, CQDEDRegisterMessage* messages, int* evaluable, CString& schema, CString& table,
                    CUIntArray& itemValues, CUIntArray& unitCodes, CDWordArray& pointIds, CStringArray& routes);

private:
    IdList m_walkIds;
    IdList m_walkVias;
    IdList m_walkLevels;
    IdList m_linkIds;
    IdList m_linkNextIds;
    IdList m_linkPassMarks;
};
