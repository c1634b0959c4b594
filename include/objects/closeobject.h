// CQDELCloseObjectNew: the closing-date settings of one route of a time point (library LUM_O_9000).
//
// For the route (key and text) from a data item's table to its time point it keeps the table's fiscal
// closing-date settings, the cached oldest and latest dates with data (year 0: not fetched yet), the
// route's heading and comment and whether the route is in use. The time point creates, owns and
// deletes it; it is saved as the record "LCLO" inside the time point's record.
#pragma once

#include "engine/fwd.h"
#include "lumcstring.h"
#include "lumvw.h"
#include "mfc_string.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class QV_EXPORT CQDELCloseObjectNew : public CZovedizObject {
    friend class OldFormatAccess;

public:
    explicit CQDELCloseObjectNew(CZovEdizSession* session = nullptr);
    // Every field, the class-name chain and the unique id.
    CQDELCloseObjectNew(const CQDELCloseObjectNew& other) = default;

    // ---- Virtual operations, in slot order ---------------------------------------------------------
    ~CQDELCloseObjectNew() override;
    void Serialize2(std::fstream* stream, short mode) override;
    // The fields and the session; the class-name chain and the unique id stay.
    virtual CQDELCloseObjectNew& operator=(const CQDELCloseObjectNew& source);
    // Empties the texts, forgets the cached dates and clears the use mark.
    virtual void DeleteContents();
    // Takes the session and fetches the settings; 0 when the fetch fails.
    virtual int Initialize(CZovEdizSession* session);

    // ---- Settings and cached dates -----------------------------------------------------------------
    void SetCloseInfo(LUMCString& ptblid, LUMCString& relname, DICCloseDateInfo settings, LUMCString& head,
                      LUMCString& comment);
    void GetCloseInfo(LUMCString* ptblid, LUMCString* relname, DICCloseDateInfo* settings, LUMCString* head,
                      LUMCString* comment);
    int GetOldDate(int* status, DICDateInfo* date, int refresh);
    int GetLastDate(int* status, DICDateInfo* date, int refresh);
    // 2 for null, 1 for a time point (a time template too), 4 for another object.
    int CheckTimeObject(CQDELTimePointObjectNew* object);

    // ---- Accessors ---------------------------------------------------------------------------------
    void GetPtblid(LUMCString* ptblid) { *ptblid = m_strPtblid; }
    void GetPtblid(CString* ptblid);
    void GetRelname(LUMCString* relname) { *relname = m_strRelname; }
    void GetCloseDate(DICCloseDateInfo* settings) { *settings = m_CloseDate; }
    void SetCloseDate(DICCloseDateInfo settings) { m_CloseDate = settings; }
    void SetOldDate(DICDateInfo date) { m_OldDate = date; }
    void SetLastDate(DICDateInfo date) { m_LastDate = date; }
    void SetTimeObject(CQDELTimePointObjectNew* point) { m_pTimeObject = point; }
    void GetTimeObject(CQDELTimePointObjectNew** point) { *point = m_pTimeObject; }
    void GetRouteHead(LUMCString* head) { *head = m_strRouteHead; }
    void GetRouteHead(CString* head);
    void GetRouteComment(LUMCString* comment) { *comment = m_strRouteComment; }
    void GetRouteComment(CString* comment);
    void SetUse(int use) { m_iUse = use; }
    void GetUse(int* use) { *use = m_iUse; }
    CZovEdizSession* GetSession() { return m_pSession; }
    void SetSession(CZovEdizSession* session) { m_pSession = session; }

protected:
    CZovEdizSession* m_pSession;            // not owned
    DICCloseDateInfo m_CloseDate;           // the route table's closing-date settings
    LUMCString m_strPtblid;                 // route key
    LUMCString m_strRelname;                // route text
    DICDateInfo m_OldDate;                  // oldest date with data; year 0 not fetched
    DICDateInfo m_LastDate;                 // latest date with data; year 0 not fetched
    CQDELTimePointObjectNew* m_pTimeObject; // the owning time point, not owned
    LUMCString m_strRouteHead;              // route heading
    LUMCString m_strRouteComment;           // route comment
    int m_iUse;                             // 1 while the route is in use
};
