// Stand-in of the form and list output product's module: the session only loads and frees it.
#include "qv_export.h"

extern "C" QV_EXPORT int LumFwStandIn() {
    return 1;
}
