// CQDEILog: the operation record the analysis server keeps of a report's run (library LUM_I_9000).
//
// The report document calls BeginOperation before it runs its pages and EndOperation with the
// outcome, on a fresh object each time. The object holds no data: its one virtual slot is the
// destructor. The page records and the result record are the dictionary client's (lumvw.h), passed
// on unread. Calls follow the convention of getinfo.h: client handle and the session's message
// buffer first, 1 or 0 with the server's message registered.
#pragma once

#include <cstdint>

#include "lumvw.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEILog {
public:
    CQDEILog();
    CQDEILog(const CQDEILog& other);
    CQDEILog& operator=(const CQDEILog& other); // copies nothing
    virtual ~CQDEILog();

    // Opens the record: the operation kind, `pageCount` page records from `pages`, and two values of
    // the caller's (the report document passes its own address as both), all passed on unchanged.
    int BeginOperation(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t pageCount,
                       const DICOpeInfo_Layout* pages, int32_t callerValue, void* callerAddress);
    // Closes the record with the outcome: status, message text (may be null) and record count.
    int EndOperation(void* cv, CQDEDRegisterMessage* messages, DICOpeInfo_Result result);
};
