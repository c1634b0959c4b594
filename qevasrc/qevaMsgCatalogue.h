// The message catalogue (lookup: QevaLibLo_GetMsgBody in include/q7mzQeva.h).
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

// Number of filled catalogue entries.
int32_t qevaCatalogueSize(void);

#ifdef __cplusplus
}
#endif
