/*
 * Takes the locale id from the registry, with US English as the fallback.
 */
#include "thread_locale.h"

#include "registry.h"

namespace qv::platform {

uint32_t GetThreadLocale() {
    return RegQueryNumberText(RegHive::LocalMachine, kLanguageKey, kLanguageValue, 16, 0xFFFFFFFFu)
        .value_or(kLocaleEnglishUs);
}

} // namespace qv::platform
