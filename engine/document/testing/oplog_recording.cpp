/*
 * Keeps the caller values of begun log operations in one process-wide list, which BeginOperation
 * appends to, Begins exposes live and Reset empties.
 */
#include "oplog_recording.h"

#include "serveraccess/log.h"

namespace oplog_recording {
namespace {

std::vector<Begin>& Recorded() {
    static std::vector<Begin> begins;
    return begins;
}

} // namespace

const std::vector<Begin>& Begins() {
    return Recorded();
}

void Reset() {
    Recorded().clear();
}

} // namespace oplog_recording

int CQDEILog::BeginOperation(void* /*cv*/, CQDEDRegisterMessage* /*messages*/, int32_t kind, int32_t pageCount,
                             const DICOpeInfo_Layout* /*pages*/, int32_t callerValue, void* callerAddress) {
    // The braces fill Begin by position, so the order must follow its fields.
    oplog_recording::Recorded().push_back({kind, pageCount, callerValue, callerAddress});
    return 1;
}
