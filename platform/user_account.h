// Who runs the process, in the shapes the system asks Windows for: the user name (GetUserNameA) and
// the group identifiers of the process token (OpenProcessToken / GetTokenInformation TokenGroups).
//
// The effective credentials map to groups as follows; every group is enabled, mandatory and
// enabled by default (attributes kSeGroupDefault):
//   every user                                   S-1-1-0 (everyone), S-1-5-32-545 (users)
//   euid 0, or the effective or a supplementary  S-1-5-32-544 (administrators)
//   gid is the administrators group
//   the account itself                           S-1-5-21-0-0-0-<rid>: rid 500 for euid 0, else
//                                                1000 + euid
// The administrators group is a machine setting, a group name or a decimal gid:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\QvPlatform\Security]  "AdministratorsGroup"=sz:qvadmin
// Without it (or when the name is unknown) it is gid 0.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qv::platform {

inline constexpr const char* kSecurityKey = "SOFTWARE\\QvPlatform\\Security";
inline constexpr const char* kAdministratorsGroupValue = "AdministratorsGroup";
inline constexpr gid_t kDefaultAdministratorsGid = 0;

inline constexpr int kErrorInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

// Group attributes of a token, with their Windows values.
inline constexpr uint32_t kSeGroupMandatory = 0x1;
inline constexpr uint32_t kSeGroupEnabledByDefault = 0x2;
inline constexpr uint32_t kSeGroupEnabled = 0x4;
inline constexpr uint32_t kSeGroupUseForDenyOnly = 0x10;
inline constexpr uint32_t kSeGroupDefault = kSeGroupMandatory | kSeGroupEnabledByDefault | kSeGroupEnabled;

inline constexpr const char* kSidEveryone = "S-1-1-0";
inline constexpr const char* kSidUsers = "S-1-5-32-545";
inline constexpr const char* kSidAdministrators = "S-1-5-32-544";
inline constexpr const char* kSidMachinePrefix = "S-1-5-21-0-0-0-";
inline constexpr uint32_t kAdministratorRid = 500;
inline constexpr uint32_t kFirstUserRid = 1000;

// One group of the token: its identifier in text form ("S-1-5-32-544") and its attributes.
struct TokenGroup {
    std::string sid;
    uint32_t attributes = 0;
};

// The administrators group's gid from the setting (kDefaultAdministratorsGid without one).
gid_t AdministratorsGroupId();

// True for euid 0 or a member (effective or supplementary gid) of the administrators group.
bool IsAdministrator();

// GetTokenInformation(TokenGroups) of the process token: the groups into `groups` when `capacity`
// entries suffice (0, *count set); otherwise kErrorInsufficientBuffer with *count the entries needed.
int GetTokenGroups(TokenGroup* groups, uint32_t capacity, uint32_t* count);

// GetUserNameA: the name of the effective uid (its decimal number when the uid has no entry) into
// `buffer` of *size bytes; true with *size = length + 1; false with *size the bytes needed when the
// buffer is too small.
bool GetUserName(char* buffer, uint32_t* size);

}  // namespace qv::platform
