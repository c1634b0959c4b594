// GetThreadLocale stand-in. The locale id comes from the registry stand-in value
//   [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\Language]  "Default"=sz:0411
// (hexadecimal language id, as Windows keeps the system's default language); without it 0x0409.
// Read at every call, so a test that writes the value takes effect at once.
#pragma once

#include <cstdint>

namespace qv::platform {

inline constexpr uint32_t kLocaleEnglishUs = 0x0409;
inline constexpr uint32_t kLocaleJapanese = 0x0411;
inline constexpr const char* kLanguageKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";
inline constexpr const char* kLanguageValue = "Default";

uint32_t GetThreadLocale();
// The language id of a locale id (its low 16 bits).
inline uint16_t LanguageOfLocale(uint32_t lcid) {
    return static_cast<uint16_t>(lcid & 0xFFFF);
}

} // namespace qv::platform
