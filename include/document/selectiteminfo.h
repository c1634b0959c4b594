// The route choice records of placing an item on a page (library LUM_A_9000).
//
// A page's start operation (StartAddControlPoint, StartMoveDataItem, ...) makes one record for the item
// and hands it to the client, which owns it until the matching end operation consumes and deletes it
// (through the virtual destructor). The record holds one pair per (table, control point) that needs a
// join route; GetUndecidedRoute decides the pairs that admit one route and hands the others out one at
// a time, SetRoute takes the client's pick. Routes are compared byte for byte.
//
// Failures are CZovEdizException: 1 a page without a live session, 59 no route for a pair
// (KEST_ERROR_ADD_NOTUSE), 68 a time control point without a closing date along the route
// (KEST_ERROR_CONTROLPOINT_NOTUSE), 38 a pick that is no pending candidate (KEST_ERROR_PARAM).
#pragma once

#include <string>
#include <vector>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class CString;
class CStringArray;

class QV_EXPORT CSelectItemInfo {
public:
    using StringArray = LUMCArray<LUMCString, LUMCString const&>;

    // No pairs, no page, nothing pending.
    CSelectItemInfo();
    // Every field, arrays by value and pointers as pointers.
    CSelectItemInfo(const CSelectItemInfo& other) = default;
    CSelectItemInfo& operator=(const CSelectItemInfo& other) = default;
    // Releases the arrays; deletes no control point and no page.
    virtual ~CSelectItemInfo();

    // The pairs in the order they were added (the outputs are emptied first).
    void GetRouteInfo(StringArray* tables, LUMCArray<void*, void*>* controlPoints,
                      LUMCArray<unsigned int, unsigned int>* decided, StringArray* routes, StringArray* headings,
                      StringArray* comments);
    // 1 when a pair needs the client's choice (its control point and the six candidate lists of the
    // page's CheckRouteList: routes, two further lists, comments, a further list, headings), 0 when every
    // pair is decided.
    int GetUndecidedRoute(CControlPoint** controlPoint, StringArray* routes, StringArray* list2, StringArray* list3,
                          StringArray* comments, StringArray* list5, StringArray* headings);
    int GetUndecidedRoute(CControlPoint** controlPoint, CStringArray* routes, CStringArray* list2, CStringArray* list3,
                          CStringArray* comments, CStringArray* list5, CStringArray* headings);
    bool GetUndecidedRoute(CControlPoint** controlPoint, std::vector<std::string>* routes,
                           std::vector<std::string>* list2, std::vector<std::string>* list3,
                           std::vector<std::string>* comments, std::vector<std::string>* list5,
                           std::vector<std::string>* headings);
    // The client's pick for the pair handed out last.
    void SetRoute(LUMCString route);
    void SetRoute(CString route);
    void SetRoute(const char* route);

protected:
    // Adds a pair unless this table and control point have one.
    void AddInfo(LUMCString table, CControlPoint* controlPoint);
    void SetDocument(CZovEdizDocPageNew* page);
    CZovEdizDocPageNew* GetDocument();

private:
    int IsDecideRoute(LUMCString table, CControlPoint* controlPoint);
    void SetInfo(LUMCString table, CControlPoint* controlPoint, LUMCString route);
    void DecideRoute(LUMCString table, CControlPoint* controlPoint, LUMCString route, LUMCString heading,
                     LUMCString comment);

    CZovEdizDocPageNew* m_pPage;                     // not owned
    StringArray m_Tables;                            // per pair: the table whose route is meant
    LUMCArray<void*, void*> m_ControlPoints;         // per pair: the CControlPoint*, not owned
    LUMCArray<unsigned int, unsigned int> m_Decided; // per pair: 1 decided
    StringArray m_Routes;                            // per pair: the route, or the pick so far
    StringArray m_RouteHeadings;                     // per pair
    StringArray m_RouteComments;                     // per pair
    LUMCString m_PendingTable;                       // the pair handed out last
    CControlPoint* m_pPendingControlPoint;
    StringArray m_PendingRoutes; // the candidates handed out last
};

// The record of placing or moving a control point.
class QV_EXPORT CSelectItemInfoControlPoint : public CSelectItemInfo {
public:
    // One pair per parent table of the page and per parent table of its data-item conditions. The page
    // passes the master flag of an add, or the kind of a move, as master.
    CSelectItemInfoControlPoint(CControlPoint* controlPoint, int master, int destination, int order,
                                CZovEdizDocPageNew* page);
    CSelectItemInfoControlPoint(const CSelectItemInfoControlPoint& other) = default;
    CSelectItemInfoControlPoint& operator=(const CSelectItemInfoControlPoint& other) = default;
    ~CSelectItemInfoControlPoint() override;

    void GetControlPointInfo(CControlPoint** controlPoint, int* master, int* destination, int* order);

private:
    CControlPoint* m_pControlPoint; // the item being placed
    int m_nMaster;
    int m_nDestination; // 1 row axis, 2 column axis, 3 condition axis
    int m_nOrder;
};

// The record of placing or moving a data item.
class QV_EXPORT CSelectItemInfoDataItem : public CSelectItemInfo {
public:
    // One pair per control point of the page's axes and OR conditions (none for an expression item).
    CSelectItemInfoDataItem(CDataItem* dataItem, int destination, int order, CZovEdizDocPageNew* page);
    CSelectItemInfoDataItem(const CSelectItemInfoDataItem& other) = default;
    CSelectItemInfoDataItem& operator=(const CSelectItemInfoDataItem& other) = default;
    ~CSelectItemInfoDataItem() override;

    void GetDataItemInfo(CDataItem** dataItem, int* destination, int* order);

private:
    CDataItem* m_pDataItem;
    int m_nDestination; // 3 condition axis, 4 data axis
    int m_nOrder;
};
