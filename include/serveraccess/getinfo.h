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

#include "lumcstring.h"
#include "lumvw.h"
#include "mfc_string.h"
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
};
