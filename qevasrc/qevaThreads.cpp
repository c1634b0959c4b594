// The engine's thread cap: the process's cores, or fewer where QEVA_MAX_THREADS says so.
#include "qevasrc/qevaThreads.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>

namespace {

int AffinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    int count = CPU_COUNT(&set);
    return count < 1 ? 1 : count;
}

// The setting's value, or 0 where it is absent or not a whole positive number.
long SettingValue() {
    const char* text = std::getenv(QEVA_THREADS_VARIABLE);
    if (text == nullptr || *text < '0' || *text > '9') {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1) {
        return 0;
    }
    return value;
}

} // namespace

extern "C" int qevaThreadCount(void) {
    // A setting above the cores is taken as it stands, so a test can run four threads on two cores.
    long setting = SettingValue();
    long count = setting > 0 ? setting : AffinityCores();
    return count > QEVA_THREADS_LIMIT ? QEVA_THREADS_LIMIT : static_cast<int>(count);
}
