/*
 * Turns the process environment and the user's locale into a client context, keeps its connection
 * settings and tears it down again. LumcStart makes the context, loads the environment file and
 * only then derives the character set from LANG, because the file may set LANG; the language comes
 * from the locale. Settings live in two places: most in the context, but the service port and the
 * open type in environment variables that the whole process shares. A refused
 * LumcSetConnectionInfo leaves plain TCP/IP behind, not the earlier settings.
 */
#include "client_start.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "client_context.h"
#include "debug_trace.h"
#include "error_log.h"
#include "platform_standins.h"
#include "process_state.h"
#include "text_lines.h"
#include "utilities.h"

namespace lumc {
namespace {

inline constexpr size_t kEnvFileNameMax = 1023;
inline constexpr size_t kPathValueMax = 2047;
inline constexpr size_t kEnvLineMax = 2047;
inline constexpr int kMultiMode = 1;
inline constexpr int32_t kTraceLevel = 3;
inline constexpr uint32_t kPortMax = 65535;

// Results of LumcSetConnectionInfo. kStatusNullText also answers a null handle or one without a
// context, so it does not prove that a text was null.
inline constexpr uint32_t kStatusBadProtocol = 1;
inline constexpr uint32_t kStatusNullText = 101;
inline constexpr uint32_t kStatusUrlTooLong = 102;
inline constexpr uint32_t kStatusProxyTooLong = 103;
inline constexpr uint32_t kStatusUrlEmpty = 104;
inline constexpr uint32_t kStatusBadNumber = 105;
inline constexpr uint32_t kStatusBadOpenType = 106;
inline constexpr uint32_t kReadKillState = 16;
inline constexpr uint32_t kSetKillState = 17;

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

FilePtr OpenForReading(const std::string& path) {
    return FilePtr(std::fopen(path.c_str(), "rb"), std::fclose);
}

// Step 2 of start-up: the client environment file, or a null file.
FilePtr FindEnvironmentFile(std::string* found) {
    // A named file that does not open is no error: the search goes on along PATH.
    if (const char* named = EnvironmentValue(kEnvFileVariable); named != nullptr) {
        const std::string path = std::string(named).substr(0, kEnvFileNameMax);
        if (FilePtr file = OpenForReading(path)) {
            *found = path;
            return file;
        }
    }
    const char* path = EnvironmentValue(kPathVariable);
    if (path == nullptr) {
        return FilePtr(nullptr, std::fclose);
    }
    FilePtr file(nullptr, std::fclose);
    // Only the first 2047 characters of PATH are searched; folders behind them are not seen.
    const std::string list = std::string(path).substr(0, kPathValueMax);
    FindInList(
        list, kEnvFileName,
        [&](const std::string& candidate) {
            // Opening is the test itself, so the accepted candidate is the very file returned,
            // with no second open.
            file = OpenForReading(candidate);
            return static_cast<bool>(file);
        },
        found);
    return file;
}

// Puts one NAME=value line into the environment; false when it was refused.
bool PutEnvironmentLine(const std::string& line) {
    // The first '=' splits, so A=a=b puts "a=b" into A. Nothing is trimmed: a blank before the '='
    // becomes part of the name.
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    const std::string name = line.substr(0, equals);
    if (name.rfind("LD_", 0) == 0) {
        DumpLog(__FILE__, __LINE__, "client environment line refused: %s\n", name.c_str());
        return false;
    }
    // The final 1 replaces a value that is already set, so the file wins over the inherited
    // environment, and a later line over an earlier one.
    return setenv(name.c_str(), line.c_str() + equals + 1, 1) == 0;
}

// Step 3: every line of the file that is not a comment or empty goes into the environment.
void LoadEnvironmentFile(FILE* file) {
    std::string line;
    int put = 0;
    while (ReadTextLine(file, kEnvLineMax, &line)) {
        if (line.empty() || line[0] == ';') {
            continue;
        }
        put += PutEnvironmentLine(line) ? 1 : 0;
    }
    DumpLog(__FILE__, __LINE__, "client environment file read: %d entries\n", put);
}

// Gives 31 unless LANG begins with C or c. So "c.UTF-8" gives 1, while "en_US.UTF-8", an empty
// LANG and an unset one give 31.
uint16_t CharsetOfLang() {
    const char* lang = EnvironmentValue("LANG");
    if (lang == nullptr) {
        return kCharsetSjis;
    }
    if (strncasecmp(lang, kDefaultLang, std::strlen(kDefaultLang)) == 0) {
        return kCharsetSjis;
    }
    return (lang[0] == 'C' || lang[0] == 'c') ? kCharsetC : kCharsetSjis;
}

void PutNumber(const char* name, uint32_t value) {
    setenv(name, std::to_string(value).c_str(), 1);
}

// The tunnel's gateway, proxy and interval cleared and idle supervision back to its default, as for
// plain TCP/IP.
void ClearTunnelSettings(LumcClientContext* c) {
    c->url[0] = '\0';
    c->proxy[0] = '\0';
    c->proxyPort = 0;
    c->idleCheckInterval = 0;
    // The default is what LumcInitConnectionInfo recorded at start, so a context started in mode 1
    // normally goes back to off, not on.
    c->idleSupervision = c->idleSupervisionDefault;
    PutNumber(kOpenTypeVariable, 1);
}

// Back to TCP/IP after a refused setting.
void FallBackToTcp(LumcClientContext* c) {
    c->protocol = kProtocolTcp;
    c->tunnelServerType = 0;
    ClearTunnelSettings(c);
    // LumcSetConnectionInfo may already have put a valid port here; a refusal takes it back to 0
    // with the rest.
    PutNumber(kServicePortVariable, 0);
}

// A URL as it may be traced: a "user:password@" part becomes "xxxx@".
std::string UrlForTrace(const char* url) {
    std::string text = url;
    const size_t scheme = text.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = text.find('@', start);
    const size_t slash = text.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        text.replace(start, at - start, "xxxx");
    }
    return text;
}

const char* TunnelTypeName(uint16_t type) {
    switch (type) {
    case 1:
        return "ISAPI";
    case 2:
        return "Servlet";
    case 3:
        return "NSAPI";
    default:
        return "unknown";
    }
}

void TraceSettings(const LumcClientContext* c) {
    if (c->protocol == kProtocolHttp) {
        DebugLine(kTraceLevel, "    protocol: HTTP\n");
        DebugLine(kTraceLevel, "    tunnel server type: %s\n", TunnelTypeName(c->tunnelServerType));
        DebugLine(kTraceLevel, "    URL: %s\n", UrlForTrace(c->url).c_str());
        // The open type has no field in the context; the environment variable is its store.
        const char* openType = EnvironmentValue(kOpenTypeVariable);
        DebugLine(kTraceLevel, "    open type: %s\n", openType == nullptr ? "" : openType);
        DebugLine(kTraceLevel, "    proxy: %s\n", UrlForTrace(c->proxy).c_str());
        DebugLine(kTraceLevel, "    proxy port: %d\n", c->proxyPort);
        DebugLine(kTraceLevel, "    interval: %d\n", c->idleCheckInterval);
    } else {
        DebugLine(kTraceLevel, "    protocol: TCP/IP\n");
    }
    DebugLine(kTraceLevel, c->idleSupervision == kIdleSupervisionOn ? "    AYT function is enabled.\n"
                                                                    : "    AYT function is disabled.\n");
}

void CopyCut(char* out, size_t outSize, std::string_view text) {
    if (out == nullptr || outSize == 0) {
        return;
    }
    // One byte is kept for the NUL: outSize 8 leaves room for 7 characters, and outSize 1 gives an
    // empty text.
    const size_t n = text.size() < outSize - 1 ? text.size() : outSize - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The alias of `name` in the alias file, or nullopt.
std::optional<std::string> FindAlias(const std::string& aliasFile, std::string_view name) {
    FilePtr file = OpenForReading(aliasFile);
    if (!file) {
        return std::nullopt;
    }
    std::string line;
    while (ReadTextLine(file.get(), kAliasLineMax, &line)) {
        if (!line.empty() && line[0] == ';') {
            continue;
        }
        // In "host = alias1 trailing" the host ends at 4, the run of blanks and '=' is skipped up
        // to 7, and the alias ends at the blank at 13, giving "alias1". The '=' is optional, so
        // "srv alias3" works too.
        const size_t hostEnd = line.find_first_of(" =\n");
        const std::string_view host = std::string_view(line).substr(0, hostEnd);
        // The comparison is exact, case included. The first matching entry wins, since the
        // function returns from it.
        if (host.size() > kHostFieldMax || host != name) {
            continue;
        }
        const size_t aliasStart = line.find_first_not_of(" =", host.size());
        if (aliasStart == std::string::npos) {
            // Listed without an alias: an empty string, which LumcChgHostName still counts as a
            // match, unlike nullopt.
            return std::string();
        }
        const size_t aliasEnd = line.find(' ', aliasStart);
        return line.substr(aliasStart, aliasEnd == std::string::npos ? std::string::npos : aliasEnd - aliasStart);
    }
    return std::nullopt;
}

} // namespace

// One state per process, built on the first call, so it is ready however early a caller comes.
ProcessState& Process() {
    static ProcessState state;
    return state;
}

void LumcInitConnectionInfo(PUMCVT* cv) {
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        return;
    }
    c->protocol = kProtocolTcp;
    c->tunnel = {};
    c->tunnelServerType = 0;
    c->url[0] = '\0';
    c->proxy[0] = '\0';
    c->proxyPort = 0;
    c->idleCheckInterval = 0;
    PutNumber(kServicePortVariable, 0);
    PutNumber(kOpenTypeVariable, 0);
    ReleaseTunnelBuffers(c);
    // Takes the present supervision as the default, so the caller must have set idleSupervision
    // before. A call made after a tunnel setting would record the tunnel's choice instead.
    c->idleSupervisionDefault = c->idleSupervision;
}

void LumcChgHostName(PUMCVT* cv, int32_t* rcode, const char* name, char* out, size_t outSize) {
    if (rcode != nullptr) {
        *rcode = 0;
    }
    LumcClientContext* c = ContextOf(cv);
    // The mapping works without a context; only the hostAliasFound flag is then not kept.
    if (c != nullptr) {
        c->hostAliasFound = 0;
    }
    const std::string_view host = name == nullptr ? std::string_view() : std::string_view(name);
    const std::string aliasFile =
        ReadProfileString(kAliasProfile, kAliasSection, kAliasKey, kAliasNoFile, kAliasProfileValueMax);
    // The default text doubles as the mark for "no alias file". Its 17 characters fit the limit of
    // 259, so the length limit does not spoil the comparison.
    if (aliasFile != kAliasNoFile) {
        if (const auto alias = FindAlias(aliasFile, host)) {
            CopyCut(out, outSize, *alias);
            if (c != nullptr) {
                c->hostAliasFound = 1;
            }
            return;
        }
    }
    CopyCut(out, outSize, host);
}

} // namespace lumc

using namespace lumc;

extern "C" PUMCVT* LumcStart(uint32_t* rcode, int mode) {
    PUMCVT* cv = MakeBareContext();
    if (rcode != nullptr) {
        *rcode = cv == nullptr ? kSegNoMemory : 0;
    }
    if (cv == nullptr) {
        return nullptr;
    }
    LumcClientContext* c = cv->context;
    std::string found;
    FilePtr file = FindEnvironmentFile(&found);
    DumpLog(__FILE__, __LINE__, "client environment file: %s\n", file ? found.c_str() : "(none)");
    if (file) {
        LoadEnvironmentFile(file.get());
        file.reset();
    } else {
        // LANG gets a default only when no file was found. A file without a LANG line leaves an
        // unset LANG unset, and CharsetOfLang then arrives at 31 on its own.
        const char* lang = EnvironmentValue("LANG");
        if (lang == nullptr || lang[0] == '\0') {
            setenv("LANG", kDefaultLang, 1);
            DumpLog(__FILE__, __LINE__, "LANG=%s put by default\n", kDefaultLang);
        }
    }
    c->byteOrder = 1;
    c->multiMode = mode == kMultiMode;
    c->charsetCode = CharsetOfLang();
    DumpLog(__FILE__, __LINE__, "character set %d\n", c->charsetCode);

    const std::optional<std::string> locale = UserDefaultLocaleName();
    // Without a locale the start ends early yet still returns a handle and result 0. The language
    // is English, but the process handle and the port and open type variables are not touched, and
    // mode 1 does not switch supervision off.
    if (!locale) {
        c->languageType = kLanguageEnglish;
        return cv;
    }
    const bool japanese = strncasecmp(locale->c_str(), "JPN", 3) == 0 || strncasecmp(locale->c_str(), "JAPAN", 5) == 0;
    c->languageType = japanese ? kLanguageJapanese : kLanguageEnglish;

    // Supervision must be fixed before LumcInitConnectionInfo below, which copies it as the
    // default.
    if (mode == kMultiMode) {
        c->idleSupervision = kIdleSupervisionOff;
    } else {
        c->idleSupervision = kIdleSupervisionOn;
        // The latest start that is not in mode 1 takes the place of an earlier handle.
        Process().handle = cv;
    }
    LumcInitConnectionInfo(cv);
    return cv;
}

extern "C" void LumcStop(PUMCVT* cv, uint32_t* rcode) {
    if (rcode != nullptr) {
        *rcode = 0;
    }
    if (cv == nullptr) {
        return;
    }
    ProcessState& process = Process();
    // The hook receives the context while it is still whole, so it has to run before
    // DestroyContext.
    if (cv->context != nullptr && process.stopHook != nullptr) {
        process.stopHook(cv->context);
    }
    // Another context may be the registered one; its handle must survive this stop.
    if (process.handle == cv) {
        process.handle = nullptr;
    }
    DestroyContext(cv);
}

extern "C" uint32_t LumcSetConnectionInfo(PUMCVT* cv, uint32_t protocol, uint32_t port, uint16_t tunnelType,
                                          const char* url, int openType, const char* proxy, int proxyPort,
                                          int interval) {
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        return kStatusNullText;
    }
    // Later checks overwrite the status of earlier ones: a URL that is too long together with open
    // type 4 returns 106, not 102. A non-zero status at the end discards the settings stored
    // before the failing check as well.
    uint32_t status = 0;
    ReleaseTunnelBuffers(c);
    c->protocol = protocol;
    // The port is checked whatever the protocol, so 70000 is refused for TCP/IP too.
    if (port <= kPortMax) {
        PutNumber(kServicePortVariable, port);
    } else {
        status = kStatusBadNumber;
    }
    bool nullText = false;
    if (protocol == kProtocolTcp) {
        ClearTunnelSettings(c);
    } else if (protocol == kProtocolHttp) {
        c->tunnelServerType = tunnelType;
        if (url == nullptr || proxy == nullptr) {
            status = kStatusNullText;
            nullText = true;
        } else {
            const size_t urlLength = std::strlen(url);
            if (urlLength == 0) {
                status = kStatusUrlEmpty;
            } else if (urlLength < kUrlSize) {
                // Lengths up to 1023 pass, so the text with its NUL fills at most the 1024 bytes
                // of the array.
                std::memcpy(c->url, url, urlLength + 1);
            } else {
                status = kStatusUrlTooLong;
            }
            const size_t proxyLength = std::strlen(proxy);
            if (proxyLength < kProxySize) {
                std::memcpy(c->proxy, proxy, proxyLength + 1);
            } else {
                status = kStatusProxyTooLong;
            }
            // An empty proxy means none, and proxyPort is then ignored, even when it is out of
            // range.
            if (proxy[0] == '\0') {
                c->proxyPort = 0;
            } else if (proxyPort < 1 || proxyPort > static_cast<int>(kPortMax)) {
                status = kStatusBadNumber;
            } else {
                c->proxyPort = static_cast<uint16_t>(proxyPort);
            }
            if (interval < 0 || interval > static_cast<int>(kPortMax)) {
                status = kStatusBadNumber;
            } else {
                c->idleCheckInterval = static_cast<uint16_t>(interval);
            }
            if (openType >= 1 && openType <= 3) {
                PutNumber(kOpenTypeVariable, static_cast<uint32_t>(openType));
            } else {
                status = kStatusBadOpenType;
            }
            // The interval alone decides here, whatever the start mode: 0 turns supervision off,
            // and 300 turns it on even in a context started in mode 1.
            c->idleSupervision = interval < 1 ? kIdleSupervisionOff : kIdleSupervisionOn;
        }
    } else {
        status = kStatusBadProtocol;
    }
    if (status != 0 || (protocol != kProtocolTcp && protocol != kProtocolHttp) || nullText) {
        FallBackToTcp(c);
    }
    // Traced after a possible fallback, so the trace shows what is in force rather than what was
    // asked for.
    TraceSettings(c);
    return status;
}

// The port and open type come from the environment, so they are the last ones set in the process,
// perhaps through another context. An unset variable leaves the caller's value alone. `url` and
// `proxy` each need room for 1024 bytes, since the whole array is copied and not just the text.
extern "C" uint32_t LumcGetConnectionInfo(PUMCVT* cv, uint32_t* protocol, uint32_t* port, uint32_t* tunnelType,
                                          char* url, uint32_t* openType, char* proxy, uint32_t* proxyPort,
                                          uint32_t* interval) {
    const LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        return 0;
    }
    if (protocol != nullptr)
        *protocol = c->protocol;
    if (const char* value = EnvironmentValue(kServicePortVariable); value != nullptr && port != nullptr) {
        *port = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    }
    if (tunnelType != nullptr)
        *tunnelType = c->tunnelServerType;
    if (url != nullptr)
        std::memcpy(url, c->url, kUrlSize);
    if (const char* value = EnvironmentValue(kOpenTypeVariable); value != nullptr && openType != nullptr) {
        *openType = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    }
    if (proxy != nullptr)
        std::memcpy(proxy, c->proxy, kProxySize);
    if (proxyPort != nullptr)
        *proxyPort = c->proxyPort;
    if (interval != nullptr)
        *interval = c->idleCheckInterval;
    return 0;
}

// The state belongs to the process, so the handle is not looked at and may be null. Operation 16
// reads the state and 17 sets it to 0 or 1; another operation or value returns kSegBadArgument and
// changes nothing.
extern "C" void LumcIdleKillStat(PUMCVT* /*cv*/, uint32_t* rcode, uint32_t operation, uint32_t* value) {
    uint32_t rc = 0;
    if (value == nullptr) {
        rc = kSegBadArgument;
    } else if (operation == kReadKillState) {
        *value = Process().idleKill;
    } else if (operation == kSetKillState && (*value == 0 || *value == 1)) {
        Process().idleKill = *value;
    } else {
        rc = kSegBadArgument;
    }
    if (rcode != nullptr) {
        *rcode = rc;
    }
}
