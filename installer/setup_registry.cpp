/*
 * Reads the host's registry values and keeps the tool set's own keys, all under the local machine
 * hive. Reading stops at the first unfit value, and writing at the first failed step. Nothing is
 * rolled back, but deletion accepts absent keys, so it can also clear a half-finished write.
 */
#include "setup_registry.h"

#include "registry.h"

namespace qv::setup {
namespace {

namespace platform = qv::platform;
constexpr platform::RegHive kMachine = platform::RegHive::LocalMachine;

bool ReadDword(const char* name, uint32_t* out) {
    platform::RegValue value;
    // The type is checked before the value is used, so a number stored as a string counts as
    // missing.
    if (platform::RegQueryValue(kMachine, kHostKey, name, &value) != 0 || value.type != platform::kRegDword)
        return false;
    *out = value.AsDword();
    return true;
}

int SetDword(const char* key, const char* name, uint32_t number) {
    return platform::RegSetValue(kMachine, key, name, platform::RegValue::Dword(number));
}

// As the system deletes a key: only one without sub-keys; 2 when there is none.
int DeleteLeafKey(const char* key) {
    if (!platform::RegKeyExists(kMachine, key))
        return platform::kRegErrorFileNotFound;
    // Refusing here protects sub-keys that the tool set did not create.
    if (!platform::RegEnumKeys(kMachine, key).empty())
        return -1;
    return platform::RegDeleteKey(kMachine, key);
}

} // namespace

int ReadHostRegistry(HostInfo* host) {
    // Fields are filled as they are read: after -1 the caller may hold a new install type beside
    // old version numbers.
    if (!ReadDword("XQ InstallType", &host->install_type))
        return -1;
    platform::RegValue path;
    if (platform::RegQueryValueBounded(kMachine, kHostKey, "XQ FullPathName", kHostPathMax, &path) != 0 ||
        (path.type != platform::kRegSz && path.type != platform::kRegExpandSz) || path.data.empty()) {
        return -1;
    }
    host->path = path.data;
    if (!ReadDword("XQ MajorVersion", &host->major_version) || !ReadDword("XQ MinorVersion", &host->minor_version) ||
        !ReadDword("XQ MajorLevel", &host->major_level)) {
        return -1;
    }
    return 0;
}

uint32_t InstallTypeValue(uint32_t host_install_type) {
    // The server bit is tested first because a host can have both: 0x8010 gives 17, 0x10 alone
    // gives 1, and 0x1 gives 0.
    if ((host_install_type & kHostServerBit) != 0)
        return kInstallTypeServer;
    if ((host_install_type & kHostClientBit) != 0)
        return kInstallTypeClient;
    return 0;
}

int IsInstalled() {
    return platform::RegKeyExists(kMachine, kOwnKey) ? 1 : 0;
}

int WriteRegistry(uint32_t install_type, const std::string& message_file) {
    // The own key comes first, so IsInstalled reports 1 even when a later step of this chain
    // fails.
    if (platform::RegCreateKey(kMachine, kOwnKey) != 0 || SetDword(kOwnKey, "InstallType", install_type) != 0 ||
        platform::RegCreateKey(kMachine, kEventSourceKey) != 0 ||
        SetDword(kEventSourceKey, "CategoryCount", kCategoryCount) != 0 ||
        SetDword(kEventSourceKey, "TypesSupported", kTypesSupported) != 0 ||
        platform::RegSetValue(kMachine, kEventSourceKey, "EventMessageFile", platform::RegValue::Sz(message_file)) !=
            0) {
        return -1;
    }
    return 0;
}

int DeleteRegistry() {
    // The order matters: the parent can pass the leaf check only after the own key below it is
    // gone.
    for (const char* key : {kOwnKey, kOwnParentKey, kEventSourceKey}) {
        int rc = DeleteLeafKey(key);
        if (rc != 0 && rc != platform::kRegErrorFileNotFound)
            return -1;
    }
    return 0;
}

} // namespace qv::setup
