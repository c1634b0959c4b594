/*
 * Keeps one process-wide call table, built on first use and replaceable through the reference.
 */
#include "lum_f_system.h"

#include <unistd.h>

namespace lumf {

SystemCalls& Calls() {
    static SystemCalls calls{::read, ::write};
    return calls;
}

} // namespace lumf
