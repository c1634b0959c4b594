// CQDEIDictionaryInfo: the object's work lists and the dictionary status.
#include "serveraccess/dictionaryinfo.h"

#include "access_frame.h"

using namespace lumi;

// Sends a client status to the dictionary as one request through OneRequest, whose result
// SetDictionaryStatus returns as its own. Reading the status and freeing the object's data are
// answered on the spot, with no request.
CQDEIDictionaryInfo::CQDEIDictionaryInfo() = default;
CQDEIDictionaryInfo::CQDEIDictionaryInfo(const CQDEIDictionaryInfo& other) = default;
CQDEIDictionaryInfo& CQDEIDictionaryInfo::operator=(const CQDEIDictionaryInfo& other) = default;
CQDEIDictionaryInfo::~CQDEIDictionaryInfo() = default;

int CQDEIDictionaryInfo::SetDictionaryStatus(void* cv, CQDEDRegisterMessage* messages, int status) {
    // The second callable is empty because a changed status has no outputs to hand over on
    // success.
    return OneRequest(
        messages,
        [&](Answer& a) { DICAPSetClientStatus(static_cast<PUMCVT*>(cv), &a.rcode, status, a.msgId, a.msgText); },
        [] {});
}

// Reports status 0 and success without using the connection, so status must point to a writable
// int.
int CQDEIDictionaryInfo::GetDictionaryStatus(void* /*cv*/, CQDEDRegisterMessage* /*messages*/, int* status) {
    *status = 0;
    return 1;
}

int CQDEIDictionaryInfo::FreeDictionaryInfo(void* /*cv*/, CQDEDRegisterMessage* /*messages*/) {
    return 1;
}
