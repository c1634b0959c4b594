// A library that links the engine stack and nothing else: loading it binds the whole stack,
// back-edges included.
#include "qv_export.h"

extern "C" QV_EXPORT int engine_loadcheck_probe() {
    return 1;
}
