// GetVersionEx stand-in: the system reports itself as an NT-platform Windows of the version in
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]  "CurrentVersion"=sz:6.1
// (major.minor, as Windows keeps it); without the value 6.1.
#pragma once

#include <cstdint>

namespace qv::platform {

inline constexpr uint32_t kPlatformWin32Windows = 1; // the Windows 95 family
inline constexpr uint32_t kPlatformWin32Nt = 2;
inline constexpr const char* kOsVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr const char* kOsVersionValue = "CurrentVersion";

struct OsVersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t platform = 0;
};

// false when the stored version is not "major.minor".
bool GetVersionEx(OsVersionInfo* out);

} // namespace qv::platform
