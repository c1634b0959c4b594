// The installer's registry: the host product's values it reads, and the tool set's own key and
// event-log source it writes at installation and deletes at removal.
//
//   read   HKLM\SOFTWARE\Talvern\QvFennel\CurrentVersion
//            "XQ InstallType" dword   bit 15 operation management server, bit 4 client
//            "XQ FullPathName" sz     the host's install folder, at most 1024 bytes with its NUL
//            "XQ MajorVersion", "XQ MinorVersion", "XQ MajorLevel" dword
//   write  HKLM\SOFTWARE\Talvern\QvEzr\CurrentVersion                  "InstallType" dword 17 or 1
//          HKLM\SYSTEM\CurrentControlSet\Services\Eventlog\Application\qvezr
//            "CategoryCount" dword 2, "TypesSupported" dword 7, "EventMessageFile" sz
#pragma once

#include <cstdint>
#include <string>

namespace qv::setup {

inline constexpr const char* kHostKey = "SOFTWARE\\Talvern\\QvFennel\\CurrentVersion";
inline constexpr const char* kOwnKey = "SOFTWARE\\Talvern\\QvEzr\\CurrentVersion";
inline constexpr const char* kOwnParentKey = "SOFTWARE\\Talvern\\QvEzr";
inline constexpr const char* kEventSourceKey = "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\qvezr";
inline constexpr size_t kHostPathMax = 1024; // bytes of "XQ FullPathName" with its NUL

inline constexpr uint32_t kHostServerBit = 0x8000; // operation management server
inline constexpr uint32_t kHostClientBit = 0x10;   // operation management client
inline constexpr uint32_t kInstallTypeServer = 17;
inline constexpr uint32_t kInstallTypeClient = 1;
inline constexpr uint32_t kCategoryCount = 2;
inline constexpr uint32_t kTypesSupported = 7;

struct HostInfo {
    uint32_t install_type = 0;
    std::string path; // <host>
    uint32_t major_version = 0;
    uint32_t minor_version = 0;
    uint32_t major_level = 0;
};

// Reads the host's values in their order: 0, or -1 when the key or a value is missing, of another
// type, or the path is too long or empty (an empty path would put the tool set at the file
// system's root).
int ReadHostRegistry(HostInfo* host);

// The tool set's "InstallType" for the host's install type: 17 for a server (also when it is a
// client too), 1 for a client, 0 for neither.
uint32_t InstallTypeValue(uint32_t host_install_type);

// 1 when the tool set's own key exists, else 0.
int IsInstalled();

// Creates the own key with "InstallType" and the event source with its values; -1 at the first
// failing step (values already written stay).
int WriteRegistry(uint32_t install_type, const std::string& message_file);

// Deletes the own key, its parent and the event source in this order; a key that is not there
// counts as deleted. A key that still holds keys of others is not deleted: -1, as for any other
// failure, and the keys after it stay.
int DeleteRegistry();

} // namespace qv::setup
