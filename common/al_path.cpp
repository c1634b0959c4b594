/*
 * Answers where the tool set lives and what it runs on. Folders and code type come from string
 * values of the host key through ReadText, which reports a missing, oversized or non-text value as
 * one plain failure. The system code is worked out by ALostypecode from the version that
 * ALgetostype fetches. Nothing is cached.
 */
#include "al_path.h"

#include <cstring>
#include <string>

#include "os_version.h"
#include "registry.h"

namespace {

namespace platform = qv::platform;

// On failure *out keeps its old content. An expandable string is taken as stored; its variables
// are not expanded here.
bool ReadText(const char* name, size_t max_bytes, std::string* out) {
    platform::RegValue value;
    if (platform::RegQueryValueBounded(platform::RegHive::LocalMachine, AL_HOST_KEY, name, max_bytes, &value) != 0 ||
        (value.type != platform::kRegSz && value.type != platform::kRegExpandSz)) {
        return false;
    }
    *out = value.data;
    return true;
}

// Copies without a bound, so the caller's buffer must have AL_PATH_BUFFER_SIZE bytes.
void Put(char* out, const std::string& text) {
    if (out != nullptr)
        std::memcpy(out, text.c_str(), text.size() + 1);
}

} // namespace

extern "C" {

int ALgetpath(char* bin, char* etc, char* var, char* log, char* retrieval, char* data) {
    std::string install;
    std::string common;
    // All checks come before the first Put, which keeps the buffers untouched on failure. The
    // install type and the common path only have to be present; their content is not used.
    if (!platform::RegKeyExists(platform::RegHive::LocalMachine, AL_HOST_KEY) ||
        !platform::RegQueryDword(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType") ||
        !ReadText("XQ FullPathName", AL_PATH_VALUE_SIZE, &install) ||
        !ReadText("Common PathName", AL_PATH_VALUE_SIZE, &common)) {
        return -1;
    }
    std::string root = install + "/qvezr";
    Put(bin, root + "/bin");
    Put(etc, root + "/etc");
    Put(var, root + "/var");
    Put(log, root + "/var/log");
    Put(retrieval, root + "/var/retrieval");
    Put(data, root + "/data");
    return 0;
}

int ALgetcodetype(int selector) {
    if (selector != 1)
        return -1;
    std::string code;
    return ReadText("Code", AL_CODE_VALUE_SIZE, &code) && code == "SJIS" ? AL_CODETYPE_SJIS : AL_CODETYPE_OTHER;
}

int32_t ALostypecode(uint32_t platform_id, uint32_t major, uint32_t minor) {
    if (platform_id == platform::kPlatformWin32Windows)
        return minor < 10 ? 0x20010 : 0x20011;
    if (platform_id != platform::kPlatformWin32Nt || major < 5)
        return AL_OSTYPE_UNKNOWN;
    // From here on major is exactly 5, and minor decides.
    if (major > 5)
        return 0x28005;
    if (minor == 0)
        return 0x2003A;
    if (minor == 1)
        return 0x28003;
    return 0x28004;
}

int ALgetostype(int32_t* code) {
    platform::OsVersionInfo version;
    if (!platform::GetVersionEx(&version)) {
        if (code != nullptr)
            *code = AL_OSTYPE_UNKNOWN;
        return -1;
    }
    if (code != nullptr)
        *code = ALostypecode(version.platform, version.major, version.minor);
    return 0;
}

} // extern "C"
