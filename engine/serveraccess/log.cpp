// CQDEILog: the operation record around a report's run; its values travel as the caller gave them.
#include "serveraccess/log.h"

#include "name_fields.h"

using namespace lumi;

// Sends the begin and the end record of an operation, each through Requests, which gets the client
// call as a lambda and supplies the method's result. The class has no state of its own.
CQDEILog::CQDEILog() = default;
// Copying and assigning ignore the other object because there is no member to carry over.
CQDEILog::CQDEILog(const CQDEILog& /*other*/) {}
CQDEILog& CQDEILog::operator=(const CQDEILog& /*other*/) {
    return *this;
}
CQDEILog::~CQDEILog() = default;

int CQDEILog::BeginOperation(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t pageCount,
                             const DICOpeInfo_Layout* pages, int32_t callerValue, void* callerAddress) {
    return Requests(messages, [&](Answer& a) {
        // callerAddress is cast only to fit the client call's parameter type; nothing here reads
        // through it, so it need not point to a layout.
        DICAPBeginOperation(Client(cv), &a.rcode, kind, pageCount, pages, callerValue,
                            static_cast<const DICOpeInfo_Layout*>(callerAddress), a.msgId, a.msgText);
    });
}

int CQDEILog::EndOperation(void* cv, CQDEDRegisterMessage* messages, DICOpeInfo_Result result) {
    return Requests(messages,
                    [&](Answer& a) { DICAPEndOperation(Client(cv), &a.rcode, result, a.msgId, a.msgText); });
}
