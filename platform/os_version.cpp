/*
 * Turns the registry's version text into an NT version record, falling back to 6.1 when no text
 * value is stored.
 */
#include "os_version.h"

#include <cstdlib>
#include <string>

#include "registry.h"

namespace qv::platform {

bool GetVersionEx(OsVersionInfo* out) {
    std::string text = RegQueryString(RegHive::LocalMachine, kOsVersionKey, kOsVersionValue).value_or("6.1");
    char* end = nullptr;
    unsigned long major = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '.')
        return false;
    const char* minor_text = end + 1;
    unsigned long minor = std::strtoul(minor_text, &end, 10);
    // The text must end after minor: "6.1.2" stops at its second dot and fails, leaving out
    // unchanged.
    if (end == minor_text || *end != '\0' || major > 0xFFFF || minor > 0xFFFF)
        return false;
    *out = {static_cast<uint32_t>(major), static_cast<uint32_t>(minor), kPlatformWin32Nt};
    return true;
}

} // namespace qv::platform
