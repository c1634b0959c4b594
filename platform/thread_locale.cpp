#include "thread_locale.h"

#include <cstdlib>

#include "registry.h"

namespace qv::platform {

uint32_t GetThreadLocale() {
    std::optional<std::string> text = RegQueryString(RegHive::LocalMachine, kLanguageKey, kLanguageValue);
    if (!text || text->empty()) {
        return kLocaleEnglishUs;
    }
    char* end = nullptr;
    unsigned long value = std::strtoul(text->c_str(), &end, 16);
    if (*end != '\0' || value == 0 || value > 0xFFFFFFFFul) {
        return kLocaleEnglishUs;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace qv::platform
