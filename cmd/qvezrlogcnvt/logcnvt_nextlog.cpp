/*
 * Steps through the sorted raw log list and gives back the two things held from the library, the
 * record dates and the semaphore, once the coming entry no longer shares them. The mode first
 * settles what to release and, when skipping, where the index lands; only then is the library
 * checked and the release tried. Runs are found by comparing neighbours, so the list must already
 * be sorted.
 */
#include "logcnvt_nextlog.h"

#include <cstring>
#include <string>

#include "logcnvt_qvatm.h"
#include "logcnvt_report.h"

namespace {

constexpr const char* kName = "NextLogFile";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kNotLoaded = 10100;
constexpr uint32_t kCloseFailed = 10200;
constexpr uint32_t kFreeFailed = 10300;
constexpr uint32_t kBadIndex = 10400;
constexpr uint32_t kMsgQvatm = 3213;
constexpr uint32_t kMsgQvatmCall = 3214;
constexpr int kFailure = 255;

bool SameGroup(const LOGFILEINFO& a, const LOGFILEINFO& b) {
    return std::strcmp(a.server, b.server) == 0 && std::strcmp(a.logid, b.logid) == 0;
}
// Server and log ID count too: equal dates in two groups are two different days.
bool SameDay(const LOGFILEINFO& a, const LOGFILEINFO& b) { return SameGroup(a, b) && std::strcmp(a.date, b.date) == 0; }

// The library's own result goes only to the trace; the caller gets 255 whatever it was.
int Fail(uint32_t checkpoint, int32_t result) {
    LogcnvtTrace(1, kName, checkpoint, &result, sizeof result);
    return kFailure;
}

}  // namespace

extern "C" {

int NextLogFile(CMDINFO* info, const LOGFILELIST* list, int32_t* index, const OPTINFO* o, int mode) {
    LogcnvtTrace(3, kName, kEntry, nullptr, 0);
    if (list == nullptr || index == nullptr || o == nullptr || *index < 0 || *index >= list->count) {
        return Fail(kBadIndex, 0);
    }
    const char* cmdline = info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
    const LOGFILEINFO* entries = list->entries;
    const int32_t current = *index;
    const LOGFILEINFO& now = entries[current];
    bool close_dates = true;
    bool free_day = true;
    if (mode == NEXTLOG_DONE) {
        // Tested first in both conditions below, so that entry current + 1 is not read past the
        // end of the list.
        bool last = current == list->count - 1;
        close_dates = last || !SameGroup(now, entries[current + 1]);
        free_day = last || !SameDay(now, entries[current + 1]);
    } else {
        int32_t end = current;
        while (end + 1 < list->count &&
               (mode == NEXTLOG_SKIP_GROUP ? SameGroup(now, entries[end + 1]) : SameDay(now, entries[end + 1]))) {
            ++end;
        }
        *index = end;
    }
    // Checked even when nothing is due for release, so an unloaded library gives 255 in every
    // mode.
    if (!QvatmLoaded()) {
        PrintMessage(stderr, kMsgQvatm, nullptr);
        return Fail(kNotLoaded, 0);
    }
    std::string path = std::string(o->logdir) + "/" + now.filename;
    char error[QVATM_ERROR_SIZE] = {};
    if (close_dates && QvatmRecDateHeld()) {
        int32_t result = QvatmRecDateClose(error);
        if (result != 0) {
            std::string code = std::to_string(result);
            PrintMessage(stderr, kMsgQvatmCall, code.c_str(), path.c_str(), cmdline, nullptr);
            return Fail(kCloseFailed, result);
        }
    }
    if (free_day && QvatmSemaphoreHeld()) {
        int32_t result = QvatmFreeSemaphore(error);
        if (result != 0) {
            std::string code = std::to_string(result);
            PrintMessage(stderr, kMsgQvatmCall, code.c_str(), path.c_str(), cmdline, nullptr);
            return Fail(kFreeFailed, result);
        }
    }
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return 0;
}

}  // extern "C"
