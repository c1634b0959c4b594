// CQDELTimePointObjectNew: the control point of a report's time dimension (library LUM_O_9000).
//
// Beside the control point it carries the aggregation period and the condition period, each as
// absolute dates, relative ("Soutai") dates, an all-flag (0 whole range, 1 absolute, 2 relative) and a
// set mark; one closing-date object per route (owned) whose fiscal settings turn fiscal-relative
// dates into calendar dates; two closing times, a start-time flag, a use-case flag, a calendar-type
// pair and the update time by which the most recently changed point of a dimension chain is found.
// It is saved as the control point's "LAPO" record followed by "LTPO".
//
// A member-wise copy or copy assignment would share the closing-date objects with the source, and each
// time point deletes its own: both make closing-date objects of their own.
#pragma once

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumctime.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "qv_export.h"

class QV_EXPORT CQDELTimePointObjectNew : public CQDELAdminPointObjectNew {
    friend class OldFormatAccess;

public:
    // The control point without session and document, the defaults of the periods, then SetSession.
    explicit CQDELTimePointObjectNew(CZovEdizSession* session = nullptr);
    CQDELTimePointObjectNew(const CQDELTimePointObjectNew& other);
    // Assigns the control-point part through its virtual assignment, then the time fields.
    CQDELTimePointObjectNew& operator=(CQDELTimePointObjectNew& source);

    // ---- Virtual operations replaced here, in slot order -------------------------------------------
    ~CQDELTimePointObjectNew() override;
    void Serialize2(std::fstream* stream, short mode) override;
    int GetDispray(PtrList* columns, int create) override;
    void SetAllFlagAgg(int flag) override { m_iAllFlagAgg = flag; }
    void SetAllFlagCond(int flag) override { m_iAllFlagCond = flag; }
    void SetDateAgg(DICDateInfo from, DICDateInfo to) override;
    void SetDateCond(DICDateInfo from, DICDateInfo to) override;
    int GetUseIndex() override { return m_iUseIndex; }
    void SetUseIndex(int index) override { m_iUseIndex = index; }
    void GetCanUseCloseObject(int* status, PtrList* objects) override;
    int GetAllFlagAgg() override { return m_iAllFlagAgg; }
    int GetAllFlagCond() override { return m_iAllFlagCond; }
    void GetDateAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                    int* allFlag, int mode) override;
    void GetDateAgg(DICDateInfo* from, DICDateInfo* to) override;
    void GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                     int* allFlag, int mode) override;
    void GetDateCond(DICDateInfo* from, DICDateInfo* to) override;
    // Also the session of every closing-date object.
    void SetSession(CZovEdizSession* session) override;
    int GetCloseDate(int* status, DICCloseDateInfo* settings) override;
    int SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) override;
    void SetSoutaiDateAgg(DICDateInfo from, DICDateInfo to) override;
    void GetSoutaiDateAgg(DICDateInfo* from, DICDateInfo* to) override;
    void SetSoutaiDateCond(DICDateInfo from, DICDateInfo to) override;
    void GetSoutaiDateCond(DICDateInfo* from, DICDateInfo* to) override;
    bool GetIsStartTimeSpecified() override { return m_bIsStartTimeSpecified; }
    void SetIsStartTimeSpecified(bool specified) override { m_bIsStartTimeSpecified = specified; }
    void GetDefaultCloseTime(DICCloseTimeInfo* closeTime) override { *closeTime = m_DefaultCloseTime; }
    void SetDefaultCloseTime(DICCloseTimeInfo closeTime) override { m_DefaultCloseTime = closeTime; }
    void GetCloseTime(DICCloseTimeInfo* closeTime) override { *closeTime = m_CloseTime; }
    void SetCloseTime(DICCloseTimeInfo closeTime) override { m_CloseTime = closeTime; }
    int GetIsUseCase() override { return m_iIsUseCase; }
    void SetIsUseCase(int useCase) override { m_iIsUseCase = useCase; }
    int DeleteRoute(LUMCString& key) override;
    void RemoveRoute(LUMCString& key) override;
    int Initialize(CZovEdizSession* session, CZovEdizDoc* document) override;
    // In this slot a time point checks its closing-date array: 1 for an array, 2 for null.
    int CheckDispColArray(PtrList* objects) override;
    CQDELAdminPointObjectNew& operator=(CQDELAdminPointObjectNew& source) override;
    void DeleteContents() override;

    // ---- Virtual operation of this class -----------------------------------------------------------
    virtual void GetCanUseCloseObject(int* status, CPtrArray* objects);

    // The overloads of the bases stay visible beside the ones overridden here.
    using CQDELAdminPointObjectNew::DeleteRoute;
    using CQDELAdminPointObjectNew::GetDispray;
    using CQDELAdminPointObjectNew::SetRoute;

    // ---- Periods -----------------------------------------------------------------------------------
    // The aggregation (condition) period for command building; it may follow the other period.
    int GetTimeInfoAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                       DICCloseDateInfo* closeDate, int follow);
    int GetTimeInfoCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                        DICCloseDateInfo* closeDate, int follow);
    // 1 when no point of the parent chain was changed later than this one.
    int IsMostRecentInDim();
    void SetUpdateTime() { m_tUpdateTime = LUMCTime::GetTickCount(); }
    void SetCalendertype(int first, int second) {
        m_iCalendertype1 = first;
        m_iCalendertype2 = second;
    }
    void GetCalendertype(int* first, int* second) {
        *first = m_iCalendertype1;
        *second = m_iCalendertype2;
    }
    void CopyPeriodFrom(int* status, CQDELTimePointObjectNew& source);

    // ---- Closing-date objects ----------------------------------------------------------------------
    void GetCloseObject(int* status, PtrList* objects);
    void GetCloseObject(int* status, CPtrArray* objects);
    int GetKindCloseInfo(int* status);
    // 2 for null, 1 for a closing-date object, 4 for another object.
    int CheckCloseObject(CQDELCloseObjectNew* object);
    int CheckCloseObjectArray(PtrList* objects);

protected:
    int m_iAggPeriodSet;       // 1 once the aggregation period was set or fixed
    DICDateInfo m_DateAggFrom; // absolute aggregation period
    DICDateInfo m_DateAggTo;
    int m_iAllFlagAgg;               // 0 whole range, 1 absolute, 2 relative
    LUMCTime m_tUpdateTime;          // time of the last SetUpdateTime; not saved
    DICDateInfo m_SoutaiDateAggFrom; // relative aggregation period
    DICDateInfo m_SoutaiDateAggTo;
    int m_iCondPeriodSet;       // 1 once the condition period was set or fixed
    DICDateInfo m_DateCondFrom; // absolute condition period
    DICDateInfo m_DateCondTo;
    int m_iAllFlagCond;               // 0 whole range, 1 absolute, 2 relative
    DICDateInfo m_SoutaiDateCondFrom; // relative condition period
    DICDateInfo m_SoutaiDateCondTo;
    PtrList m_arrCloseObject; // CQDELCloseObjectNew*, owned
    int m_iUseIndex;          // closing-date object in use; -1 not fixed
    int m_iCalendertype1;
    int m_iCalendertype2;
    int m_nLoadedRecordVersion;          // "LTPO" version read; 0 when not read
    bool m_bIsStartTimeSpecified;        // the start time is used
    DICCloseTimeInfo m_DefaultCloseTime; // not saved; first value -1 until read
    DICCloseTimeInfo m_CloseTime;
    int m_iIsUseCase; // use-case flag
};
