// LUMCSYSC32_9000: the hooks that tests call, exported by name like the rest of the library and
// called by nothing else.
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forgets the error logs' switches and the dump log's file, so the next record reads the variables
// again and empties the dump log, as the first record of a new process would.
QV_EXPORT void LumcErrorLog_ResetForTesting(void);

#ifdef __cplusplus
}
#endif
