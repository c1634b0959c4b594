/*
 * Keeps the run's single static folder record and lends its address.
 */
#include "logcnvt_paths.h"

namespace {

LOGCNVTPATHS g_paths{};

} // namespace

extern "C" LOGCNVTPATHS* LogcnvtPaths(void) {
    return &g_paths;
}
