// Export ordinals of LUMVW00032_9000.
//
// The server access layer and the session library bound these entry points by ordinal. ELF exports
// by name, so the ordinals are kept here as data, with the test that every name listed resolves in
// the built library. Keep the table in ordinal order; add a row as each function lands (6, 16, 17,
// 40, 52, 60, 61, 62, 72 and 73 have ordinals), and every other export to kExportsByNameOnly.
#pragma once

#include <cstdint>

namespace lumvw {

struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {6, "DICAPConnectOracle"},
    {11, "DICAPAddBaseline"},
    {15, "DICAPAddCategory"},
    {16, "DICAPCheckReceivedMessage"},
    {17, "DICAPGetReceivedMessage"},
    {30, "DICAPUpdCategoryBlock"},
    {31, "DICAPUpdCategoryBlockMas"},
    {32, "DICAPUpdCategoryBlockTime"},
    {33, "DICAPMakeCategoryBlock"},
    {40, "DICAPConvDateToMonth"},
    {52, "DICAPGetDataRecord"},
    {56, "DICAPGetEntryDesc"},
    {58, "DICAPAddEntry"},
    {60, "DICAPGetTableDesc"},
    {61, "DICAPGetSchemaDesc"},
    {62, "DICAPConvDateToReal"},
    {67, "DICAPCloseCategory"},
    {68, "DICAPGetCategory"},
    {69, "DICAPOpenCategory"},
    {72, "DICAPEditTime"},
    {73, "DICAPWhoAmI"},
    {81, "DICAPAddTemplateCategory"},
    {133, "DICAPDelCategory"},
    {134, "DICAPDelEntry"},
    {180, "DICAPGetCategoryCode"},
    {181, "DICAPGetCategoryCodeMas"},
    {182, "DICAPGetCategoryCodeTime"},
    {183, "DICAPGetCategoryID"},
    {274, "DICAPGetTempEntry"},
    {329, "DICAPReadCategory"},
    {333, "DICAPReadTemplateCategory"},
    {336, "DICAPRenameEntry"},
    {354, "DICAPSetEntrySeq"},
    {400, "DICAPUpdTemplateCategory"},
    {404, "DICAPUpdateCategory"},
};

// Exports whose ordinals are not recorded: imported by name only.
inline constexpr const char* kExportsByNameOnly[] = {
    "DICAPStartKestSV", "DICAPStopKestSV",      "DICAPWhoAmIEx",        "DICAPWhoAmIInOracleBase",
    "DICAPGetUserInfo", "DICAPSetClientStatus", "DICAPSetDicExclusion",
    // Options, current month, server messages and text check; local date helpers.
    "DICAPGetCurrentMonth", "DICAPSetCurrentMonth", "DICAPGetIntOption", "DICAPSetIntOption", "DICAPAddMsg",
    "DICAPGetMessageList", "DICAPGetDetailMsg", "DICAPDelMsg", "DICAPTouchReceivedMessage", "DICAPCheckSVstring",
    "DICAPCheckSVstringEx", "DICAPGetTimeElem", "LastDayOfMonth", "DICAPGetDateDisp",
    // Analysis calls.
    "DICAPPacketCreate", "DICAPPacketAppend", "DICAPPacketRead", "DICAPPacketSend", "DICAPPacketFree",
    "DICAPPacketLongCount", "DICAPJoinTexts", "DICAPMallocAndStrCat", "DICAPStartPartialMode",
    "DICAPGetPartialSchemaName",
    // Server environment, resource connections and resources.
    "DICAPCheckKestEnv", "DICAPCheckKestEnvEx", "DICAPGetDBMSKind", "DIC_GetDBMSKindFlags",
    "DICAPIsAddDataSourceAvailable", "DICAPIsODBCAvailable", "DICAPIsPellaRDBNETAvailable", "DICAPIsAnyDBAvailable",
    "DICAPGetSVEnvValue", "DICAPConnectSQLServer", "DICAPConnectResource", "DICAPCheckBaseConnection",
    "DICAPCheckResourceConnection", "DICAPChangeOverDic", "DICAPSetInconsistMode", "DICAPStartSetupMode",
    "DICAPSetSiteMode", "DICAPGetResourceList",
    // Schema and table definitions.
    "DICAPGetSchemaDescEx", "DICAPGetSchemaList",
    // The query-operation runtime: aggregation-information set, result columns and joins, temporary
    // tables, operation log.
    "DICAPBeginAggInfo", "DICAPEndAggInfo", "DICAPFreeAggInfo", "DICAPPreparePostAgg", "DICAPPrepareMergeAgg",
    "DICAPBeginMergeAgg", "DICAPFreeMergeAgg", "DICAPSetAggKind", "DICAPSetDateAggInfo", "DICAPSetSubTotalInfo",
    "DICAPEvalDateAgg", "DICAPMakeHint", "DICAPMakeHavingCond", "DICAPSetKeyID", "DICAPSetResultColInfoX",
    "DICAPSetResultColInfo", "DICAPGetJoinTableInfo", "DICAPGetJoinKeyInfo", "DICAPGetJoinTableInfoEX",
    "DICAPGetGroupDesc", "DICAPCreateTempTable", "DICAPDropTempTable", "DICAPActivateTempTable",
    "DICAPINActivateTempTable", "DICAPGetTempTableComment", "DICAPGetTableRecNum", "DICAPGetTableName",
    "DICAPGetExistingTempTable", "DICAPGetCardinalTempTable", "DICAPGetCardinalTempTableCond",
    "DICAPBeginOperation", "DICAPEndOperation",
    // Resource definitions, data sources, closing resources, accounts and server information.
    "DICAPAddResource", "DICAPUpdResource", "DICAPCheckResource", "DICAPDelResource", "DICAPInfResource",
    "DICAPAddDataSourceInfo", "DICAPGetResourceInfo", "DICAPUpdResourceInfo", "DICAPUpdResource_QX",
    "DICAPDropResourceInfo", "DICAPGetCloseResource", "DICAPUpdateCloseResource", "LumcGetAccountList",
    "LumcGetSVInfo",
    // Schema and table definitions for outside clients.
    "DICAPInfSchemaNO", "DICAPInfSchema", "DICAPGetSchemaOnSpecifiedResource", "DICAPGetSchemaInfo",
    "DICAPGetSchemaInfoEx", "DICAPGetRealSchName", "DICAPUpdateSchemaInfo", "DICAPGetUnCreateSchemaList",
    "DICAPCheckSchemaList", "DICAPGetRealSchNameEx", "DICAPUpdTable", "DICAPInfTable", "DICAPGetTableList",
    "DICAPGetNoneRegTblList", "DICAPUpdateTableInfo", "DICAPUpdateTableRecNum", "DICAPDivertTableInfo",
    "DICAPGetTableInfo", "DICAPGetTableInfoEx", "DICAPGetUnCreateTableList", "DICAPCheckTableList",
    "DICAPCheckTableInfo",
    // Item definitions, data records, data types and new item names.
    "DICAPInfColumn", "DICAPGetItem", "DICAPUpdColumn", "DICAPUpdItem", "DICAPGetItemInfo", "DICAPGetItemInfoEx",
    "DICAPGetItemList", "DICAPGetDBItemList", "DICAPUpdateItemInfo", "DICAPMakeBasisDict", "DICAPGetDataTypeList",
    "DICAPCreateItemName",
    // Expressions and time expressions.
    "DICAPAddExpr", "DICAPUpdExpr", "DICAPDelExpr", "DICAPInfExpr", "DICAPGetExprCol", "DICAPGetExprColEx",
    "DICAPAddExprLong", "DICAPUpdExprLong", "DICAPGetExprLong", "DICAPGetExprInfo", "DICAPIsExprAvailable",
    "DICAPAddTimeExpr", "DICAPUpdTimeExpr", "DICAPDelTimeExpr", "DICAPGetTimeExpr", "DICAPGetTimeExprInfo",
    // Joins, multi-columns, hierarchical columns and display information.
    "DICAPAddJoinTable", "DICAPUpdJoinTable", "DICAPDelJoinTable", "DICAPDelJoinByJOID", "DICAPInfJoinTable",
    "DICAPInfJoinTableEx", "DICAPGetJoinInfo", "DICAPGetJoinInfoEx", "DICAPGetJoinList", "DICAPGetJoinTableListEx",
    "DICAPGetJoinTableListEx2", "DICAPGetJoinTableList", "DICAPGetJoinInfoByKeyName", "DICAPAddMultiCol",
    "DICAPUpdMultiCol", "DICAPDropMultiCol", "DICAPGetMultiCol", "DICAPGetHierarchicalColInfo",
    "DICAPUpdHierarchicalColInfo", "DICAPGetDisplayColInfo", "DICAPUpdDisplayColInfo", "DICAPGetDisplayTblInfo",
    "DICAPUpdDisplayTblInfo",
    // Segment-column field texts.
    "DICAPDeclareSegCol", "DICAPDeclareSegColEX", "DICAPGetSegColFieldLong", "DICAPGetDispColFieldLong",
    "DICAPGetSegColField", "DICAPGetSegColFieldEx", "DICAPGetSegColFieldTime", "DICAPGetDispColField",
    // Summary objects and summary-object joins.
    "DICAPGetSumObjRx", "DICAPGetSumObjRxB", "DICAPGetSumObjJoin", "DICAPGetSumObjJoinChar", "DICAPGetSumObjJoinEx",
    "DICAPGetSumObjJoinDate", "DICAPGetSumObjJoinAll", "DICAPGetSumObjValid",
    "DICAPGetSumObjDesc", "DICAPGetSumObjType", "DICAPGetSumObjExpr", "DICAPGetSumObjExprEx", "DICAPGetSumObjExprLong",
    "DICAPCheckSumObj", "DICAPGetSumObj", "DICAPGetSumObjB", "DICAPGetSumObjCond",
    // Free and where conditions, dates of a running analysis, time access.
    "DICAPBeginFreeCond", "DICAPSetFreeCond", "DICAPSetFreeCondMas", "DICAPSetFreeCondTime",
    "DICAPSetFreeCondTimeEX", "DICAPSetFreeCondCol", "DICAPSetFreeCondAll", "DICAPSetFreeCondTrueFalse",
    "DICAPEndFreeCond", "DICAPSetWhereCond", "DICAPSetWhereCondMas", "DICAPMakeWhereCond", "DICAPSetWhereCondTime",
    "DICAPSetWhereCondTimeEX", "DICAPSetWhereCondCol", "DICAPSetWhereCondAll", "DICAPSetWhereCondTrueFalse",
    "DICAPSetSegColCond", "DICAPSetCaseOrBound", "DICAPSetCurrentDateTemp", "DICAPSetCurrentMonthTemp",
    "DICAPSetSegColBaseDate", "DICAPSetSumObjBaseDate", "DICAPGetSegColBaseDate", "DICAPGetSumObjBaseDate",
    "DICAPGetCloseDate", "DICAPGetAvailableTimeX", "DICAPGetAvailableTime", "DICAPSetCloseTime", "DICAPGetCloseTime",
    "DICAPGetSVTime", "DICAPGetTimeAccInfo", "DICAPSetTimeAccInfo", "DICAPGetTimeKeyData",
    "DICAPGetViewIDTimefromOld", "DICAPGetRouteTimefromOld",
    // Views, view joins, parent views and routes.
    "DICAPAddView", "DICAPUpdateView", "DICAPRenameView", "DICAPDelView", "DICAPMoveView", "DICAPCopyView",
    "DICAPGetViewIDByName", "DICAPGetView", "DICAPGetViewTimeByColName", "DICAPGetViewMasterByColName",
    "DICAPGetParentViewX", "DICAPGetViewJoin", "DICAPOpenViewJoinMerge", "DICAPGetViewJoinMerge",
    "DICAPCloseViewJoinMerge", "DICAPGetParentView", "DICAPGetParentViewJoin", "DICAPGetSegColRoute",
    "DICAPGetParentRoute", "DICAPGetMasterTableList",
    // Dictionary editing session and schema editing.
    "DICAPOpenDictInfo", "DICAPCloseDictInfo", "DICAPCreateSchemaInfo", "DICAPAlterSchemaInfo",
    "DICAPAlterSchemaInfoEx", "DICAPDropSchemaInfo", "DICAPCreateSchemaSite", "DICAPCreateSchemaSiteEx",
    // Table editing.
    "DICAPCreateTableInfo", "DICAPAlterTableInfo", "DICAPDropTableInfo", "DICAPCreateTableSiteEx",
    "DICAPCreateTblInfoX", "DICAPCreateTableInfoXX",
    // Item editing.
    "DICAPAlterItemInfo", "DICAPAlterItemInfoEx", "DICAPAlterItemSite", "DICAPDropItemInfo",
    "DICAPAlterItemKindEx", "DICAPAlterItemKind",
    // Temporary tables of the dictionary.
    "DICAPCreateTemporaryTable", "DICAPCheckTemporaryTable",
    // Segment-column descriptions, display-column lists, sort columns and checks.
    "DICAPGetSegColDesc", "DICAPGetSegColDescEx", "DICAPGetSegColInfo", "DICAPGetSegColType", "DICAPGetSegColDetail",
    "DICAPGetSegColDetailEx", "DICAPGetSegColDetailTime", "DICAPGetSortCol", "DICAPGetSortColField",
    "DICAPCheckSegCol", "DICAPEvalSegCol", "DICAPEvalCondCol", "DICAPEvalSegColEx", "DICAPEvalPivotTable",
    // Table conditions, quotas and users, dictionary backup and restore.
    "DICAPAddTableCond", "DICAPUpdateTableCond", "DICAPHitTableCond", "DICAPDeleteTableCond", "DICAPGetTableCond",
    "DICAPUpdateTableCondUser", "DICAPDeleteTableCondUser", "DICAPGetTableCondUser", "DICAPUpdateTableCondEx",
    "DICAPDeleteTableCondEx", "DICAPGetTableCondEx", "DICAPIsTableCondAvailable", "DICAPGetQuotaList",
    "DICAPGetSchemaListForQuota", "DICAPGetDBSpaceListForQuota", "DICAPGetUserListForQuota", "DICAPGetUserName",
    "DICAPUpdateQuotaInfo", "DICAPBackupDictionary", "DICAPRestoreDictinary", "DICAPGetSectionDefinition",
    "DICAPGetMemberList", "DICAPGetBackupList", "DICAPDropDictionary", "DICAPGetHomeDirectory",
    "DICAPGetDictionaryStatus", "DICAPDropDictionaryX", "DICAPBackupDictionaryEx", "DICAPRestoreDictionaryEx",
    "DICAPDropDictionaryEx", "DICAPDropBackupEx", "DICAPGetBackupListEx", "DICAPGetMemberListEx",
    // Bounds and masked codes (caller-polled).
    "DICAPReadBound", "DICAPLookBound", "DICAPConfirmBound", "DICAPSetBound", "DICAPAddBound", "DICAPUpdBound",
    "DICAPMakeMaskedCode", "DICAPFreeMaskedCodeWork", "DICAPReadMaskedCategory", "DICAPReadMaskedBase",
    "DICAPReadMaskedBaseSample",
    // Base values.
    "DICAPReadBaseValue", "DICAPReadBaseValue2", "DICAPReadBaseValueEx", "DICAPReadBaseValueEx2",
    // Column views.
    "DICAPIsColAllValue", "DICAPGetColAllValueInfo", "DICAPGetColAllValueID", "DICAPGetColViewColDetail",
    "DICAPGetColViewDesc", "DICAPGetColViewSortCol", "DICAPOpenColViewCategory",
    // Column lookup and key comparison.
    "DICAPGetColByName", "DICAPIsComparableKey", "DICAPIsComparableKeyDetail",
    // Category-editing workspace.
    "DICAPGetCatFromDIC", "DICAPGetCatFromDICEx", "DICAPGetBaseList", "DICAPGetBaseListEx", "DICAPGetCatNum",
    "DICAPFreeCat", "DICAPFreeCatEx", "DICAPGetBaseNum", "DICAPGetCatIDList", "DICAPRegistCatIntoDIC",
    "DICAPRegistCatIntoDICEx", "DICAPAddCat", "DICAPDelCat", "DICAPDelCatEx", "DICAPUpdLabel", "DICAPSetCatType",
    "DICAPSetSequence", "DICAPMoveBase", "DICAPMoveBaseEx", "DICAPSetBaseSequence", "DICAPSetBaseSequenceEx",
    "DICAPMoveBaseExCheck", "DICAPSetEscapeChar", "DICAPBeginMoveBase", "DICAPBeginMoveBaseEx", "DICAPMoveFix",
    "DICAPCanUndo", "DICAPUndo", "DICAPSetFreeWord", "DICAPFreeBaseCa", "DICAPSetBaseByDataEntry",
    // View-information batch and time zones.
    "DICAPBeginViewInfo", "DICAPEndViewInfo", "DICAPAddViewEx", "DICAPUpdateViewEx", "DICAPAddCategoryEx",
    "DICAPUpdateCategoryEx", "DICAPAddBaseEx", "DICAPUpdateBaseEx", "DICAPAddBoundEx", "DICAPUpdateBoundEx",
    "DICAPAddTemplateCategoryEx", "DICAPUpdateTemplateCategoryEx", "DICAPSetEntrySeqEx", "DICAPAddTimeZoneEX",
    "DICAPGetTimeZoneEX",
};

} // namespace lumvw
