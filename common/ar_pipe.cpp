#include "ar_handle_impl.h"
namespace qv::ezr {
void ReleasePipeResources(ARHANDLE*) {}
}
