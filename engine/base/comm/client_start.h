// Start and stop of a client context and its connection settings (LumcStart, LumcStop,
// LumcSetConnectionInfo, LumcGetConnectionInfo, LumcIdleKillStat; exported, see lumcsysc.h) and
// the internal operations that logon uses.
//
// Start-up loads the client environment file into the process environment: the file named by
// QD_CLIENT_ENVFILE, else the first "dudidad.irav" along PATH that opens. Lines beginning ';' are
// comments; others are NAME=value and are put with setenv. Names beginning "LD_" are refused
// (logged to the dump log): any folder on PATH can supply this file, and the loader variables would
// reach the programs the engine starts. The environment is not thread-safe in the C library; the
// engine's one-thread-per-context design is relied on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumcsysc.h"

namespace lumc {

inline constexpr const char* kEnvFileVariable = "QD_CLIENT_ENVFILE";
inline constexpr const char* kEnvFileName = "dudidad.irav";
inline constexpr const char* kDefaultLang = "ja_JP.PCK";
inline constexpr const char* kServicePortVariable = "LUMC_SERVICE_PORT_NUM";
inline constexpr const char* kOpenTypeVariable = "LUMC_HTTP_OPEN_TYPE";

inline constexpr const char* kAliasProfile = "Zovediz.ini";
inline constexpr const char* kAliasSection = "Change-Host";
inline constexpr const char* kAliasKey = "File";
inline constexpr const char* kAliasNoFile = "inifile not found";
inline constexpr size_t kAliasProfileValueMax = 259;
inline constexpr size_t kAliasLineMax = 4096;
inline constexpr size_t kHostFieldMax = 259;  // the host field is collected into 260 bytes

// Resets the connection settings to the TCP/IP defaults.
void LumcInitConnectionInfo(PUMCVT* cv);

// Writes into out[0..outSize-1] the alias of `name` from the alias file named in the profile, or
// `name` itself (both cut to fit, NUL-terminated). *rcode is always 0.
void LumcChgHostName(PUMCVT* cv, int32_t* rcode, const char* name, char* out, size_t outSize);

}  // namespace lumc
