// Creation and release of the aggregation context, and the figures the common layer reads from it.
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "anasrc/ttlContext.h"
#include "anasrc/xmorv_GetAnalyze.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaLogOut.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr int64_t kMegabyte = 1048576;

// Megabytes of a figure with the frame's addition, rounded up.
int64_t Megabytes(uint64_t usage, uint64_t addition) {
    // One megabyte is added before rounding up, so a usage of 0 gives 1, and 1 byte gives (1048577
    // + 1048575) / 1048576 = 2.
    uint64_t bytes = usage + addition + kMegabyte;
    return static_cast<int64_t>((bytes + kMegabyte - 1) / kMegabyte);
}

} // namespace

extern "C" {

// The caller's pointer is written on success alone; a failing step releases what the earlier ones
// made.
int xmorv_AllocHandleAnalyze(AnalyzeContext** context, int32_t lineFeedMode, QevaLogFile* log) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    // Zeroed memory matters: a null workPrefix means iIsDHMode gives 0, and the memory figures
    // start at 0.
    auto* made = static_cast<AnalyzeContext*>(std::calloc(1, sizeof(AnalyzeContext)));
    if (made == nullptr)
        return QEVA_ERR_MEMORY;
    int rc = qevaMsgContextOpen(&made->msg, "analyze", log, "QevaAllocHandleAnalyze");
    if (rc != 0) {
        std::free(made);
        return rc;
    }
    made->buckets = ANALYZE_DEFAULT_BUCKETS;
    made->threshold = ANALYZE_DEFAULT_THRESHOLD;
    // One slot per bucket. The loops over bucketMemory run up to buckets, so the two have to
    // change together.
    made->bucketMemory = static_cast<int64_t*>(std::calloc(ANALYZE_DEFAULT_BUCKETS, sizeof(int64_t)));
    if (made->bucketMemory == nullptr) {
        qevaMsgContextClose(&made->msg);
        std::free(made);
        return QEVA_ERR_MEMORY;
    }
    made->lineFeedMode = lineFeedMode;
    // Any mode other than 1 gives a bare line feed. The copies include the terminating NUL, which
    // lineFeedLength does not count.
    if (lineFeedMode == 1) {
        std::memcpy(made->lineFeed, "\r\n", 3);
        made->lineFeedLength = 2;
    } else {
        std::memcpy(made->lineFeed, "\n", 2);
        made->lineFeedLength = 1;
    }
    *context = made;
    return 0;
}

// The message context lies inside the context, so it is closed before the block is freed. The
// caller's own pointer is not reset.
int xmorv_FreeHandleAnalyze(AnalyzeContext* context) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    iFreeParameters(context);
    std::free(context->bucketMemory);
    std::free(context->workPrefix);
    qevaMsgContextClose(&context->msg);
    std::free(context);
    return 0;
}

int iIsDHMode(const AnalyzeContext* context) {
    return context != nullptr && context->workPrefix != nullptr ? 1 : 0;
}

// Points into the context and is valid no longer than it.
QevaMsgContext* ttlGetMsgContext(AnalyzeContext* context) {
    return context != nullptr ? &context->msg : nullptr;
}

// Result in bytes, or -1 without a context. In DH mode the phases are not summed; the largest
// counts: 3000000, 5000000 and a bucket of 7000000 give 7000000 + 1048576 = 8048576.
int64_t ttlGetMemUsage(const AnalyzeContext* context) {
    if (context == nullptr)
        return -1;
    uint64_t usage = context->memInMemory;
    if (iIsDHMode(context) != 0) {
        usage = context->memPhase1 > context->memPhase2 ? context->memPhase1 : context->memPhase2;
        for (int32_t i = 0; context->bucketMemory != nullptr && i < context->buckets; ++i) {
            // A negative figure counts as 0; cast directly to unsigned it would win every
            // comparison.
            uint64_t bucket = context->bucketMemory[i] > 0 ? static_cast<uint64_t>(context->bucketMemory[i]) : 0;
            if (bucket > usage)
                usage = bucket;
        }
    }
    return static_cast<int64_t>(usage) + kMegabyte;
}

// Goes by the figures alone and does not ask iIsDHMode; a phase with no usage gets no line.
void ttlOutMemUsagePhase(const AnalyzeContext* context, uint64_t addition, const char* apiName) {
    if (context == nullptr)
        return;
    QevaLogFile* log = context->msg.logFile;
    const char* api = apiName != nullptr ? apiName : "";
    if (context->memPhase1 > 0) {
        qevaOpelogOut(log, "[INF]Memory usage for phase 1 of \"%s\": %" PRId64 "[MB]\n", api,
                      Megabytes(context->memPhase1, addition));
    }
    if (context->memPhase2 > 0) {
        qevaOpelogOut(log, "[INF]Memory usage for phase 2 of \"%s\": %" PRId64 "[MB]\n", api,
                      Megabytes(context->memPhase2, addition));
    }
    // Numbers follow the slot, counted from 1, so with slots 0 and 2 in use the log shows 3-1 and
    // 3-3.
    for (int32_t i = 0; context->bucketMemory != nullptr && i < context->buckets; ++i) {
        if (context->bucketMemory[i] > 0) {
            qevaOpelogOut(log, "[INF]Memory usage for phase 3-%d of \"%s\": %" PRId64 "[MB]\n", i + 1, api,
                          Megabytes(static_cast<uint64_t>(context->bucketMemory[i]), addition));
        }
    }
}

} // extern "C"
