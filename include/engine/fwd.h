// Forward declarations of the engine's classes that cross library boundaries, the axis selector and
// the 32-bit marker values that every engine library shares.
//
// The session (LUM_D_9000), the writers (LUM_C_9000), the object model (LUM_O_9000), the documents
// (LUM_A_9000), the converter (LUM_Z_9000) and the old format (LUM_OO_9000) call each other both
// ways. A header includes only its bases and what it holds by value; everything it names by pointer
// or reference comes from here, so the headers include each other without a cycle.
#pragma once

#include <cstdint>

// ---- Session and server access (LUM_D_9000, LUM_I_9000) -----------------------------------------
// The analysis-server session (session/session.h).
class CZovEdizSession;
// The one exception class of the engine's class layers (session/exception.h).
class CZovEdizException;
// The result-table reader of a page (session/tblserver.h).
class CQDETBLServer;
// The server's message buffer (serveraccess/regmessage.h).
class CQDEDRegisterMessage;
// One operation of the analysis server and the server merge block (serveraccess/command.h).
class CQDEICommand;
class CQDEICommandMerge;

// ---- Records of fixed width (lumvw.h, session/session.h) ----------------------------------------
struct DICDateInfo;           // 16 bytes
struct DICCloseDateInfo;      // 24 bytes
struct DICCloseTimeInfo;      // 20 bytes
struct KEST_EXECSTATE_STRUCT; // 48 bytes

// ---- Object model (LUM_O_9000, include/objects/) ------------------------------------------------
// The common base of the engine's objects and documents.
class CZovedizObject;
// Control points: the public interface and its implementation classes.
class CControlPoint;
struct QDEO_GroupingId;
struct QDEO_ControlPointInfo;
class CQDELAdminPointObjectNew;
class CQDELTimePointObjectNew;
class CQDELTimeTemplateObjectNew;
class CQDELCloseObjectNew;
class CQDELDisprayColObjectNew;
class CQDELDisplayTimeObjectNew;
// Data items, alarm rules and AND/OR condition trees.
class CDataItem;
class CQDELDataDetailObjectNew;
class CQDEOAlarmObjectNew;
class CAndOrGroup;
class CAndOrItem;
class CQDEOANDORObjectNew;
class CQDEOANDORObjectDataNew;
class CQDEOANDORObjectGroupNew;
// Dictionary groups.
class CGroupObject;
class CQDELGroupColObject;
// One page of a report document.
class CZovEdizDocPageNew;

// ---- Documents and the layout (LUM_A_9000, include/document/) -----------------------------------
// The editing interface of a layout's AND/OR condition tree (base of CQDEPANDORConditionListNew).
class CAndOrList;
class CQDEPColumnListNew;
class CQDEPRowListNew;
class CQDEPDataListNew;
class CQDEPCondListNew;
class CQDEPTimeSpanListNew;
class CQDEPANDORConditionListNew;
class CQDEPOrCondListNew;
class CQDEPLayoutNew;
// The report document.
class CZovEdizDoc;
// The document's item lists and their selection records.
class CBaseList;
class CListObject;
class CControlPointList;
class CDataItemList;
class CSelectItemInfo;
class CSelectItemInfoControlPoint;
class CSelectItemInfoDataItem;

// ---- Command converter (LUM_Z_9000, include/command/) -------------------------------------------
class CQDEZNewClass;
class CQDEFSelCommand;
class CQDEFICommand;
class CQDESAggCommand;

// ---- Old format (LUM_OO_9000) and output writers (LUM_C_9000) -----------------------------------
class CZovEdizDocOld;
class CQDEConv;
class CQDEConvert;

// ---- The axis selector of layouts and results ---------------------------------------------------
// An int enum: the values travel as plain numbers through the layout, the converter and the pages.
enum COLTYPE : int {
    COLTYPE_COLUMN = 1, // column heads
    COLTYPE_ROW = 2,    // row heads
    COLTYPE_DATA = 3,   // data
    COLTYPE_COND = 4,   // condition list
};

// ---- 32-bit marker values -----------------------------------------------------------------------
// Ids, places and widths are 32-bit in records and on the server. Arrays of `unsigned long` hold
// them too, and `unsigned long` is 64-bit here: (unsigned long)-1 would be written into a document
// as 18446744073709551615. Compare and store these constants instead of -1 and -2.

// Display place of a category not shown with display kind 1 (written "4294967295").
inline constexpr std::uint32_t ZOV_HIDDEN_PLACE = 0xFFFFFFFFu;
// Display place of a category not shown with display kind 2 (written "4294967294").
inline constexpr std::uint32_t ZOV_HIDDEN_PLACE2 = 0xFFFFFFFEu;
// "None" of a 32-bit id, link or setting: unique ids of linked objects, sort key and direction,
// and a display width that is not set.
inline constexpr std::uint32_t ZOV_NONE_ID = 0xFFFFFFFFu;
// "Not set" of a 16-bit save catalog version or sort index.
inline constexpr std::uint16_t ZOV_NONE_WORD = 0xFFFFu;
// The current save catalog version of the records, which "not set" stands for when written.
inline constexpr std::uint16_t ZOV_SAVE_CATALOG_CURRENT = 23;
