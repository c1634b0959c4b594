// A library with one known entry point, for the tests of loading by name.
#include "qv_export.h"

extern "C" QV_EXPORT int QvSampleAnswer(void) {
    return 42;
}
