// The bridge's state in place of the application object of the original: what the registry probes
// found. A probe only sets fields, never resets them, so a value read once stays until the library is
// unloaded.
#pragma once

#include <string_view>

#include "mfc_string.h"

namespace lumxintr {

// The registry keys (HKEY_LOCAL_MACHINE), tried in this order; the first that exists is used.
inline constexpr const char* kViewerKeys[] = {
    "SOFTWARE\\Talvern\\Trenholdia Kestrelix Explorer Client\\Data Mining Client\\Current Version",
    "SOFTWARE\\Talvern\\Trenholdia Kestrelix Client\\Data Mining Client\\Current Version",
    "SOFTWARE\\Talvern\\Pellarine Kestrelix ChartLoomix\\Current Version",
};
inline constexpr const char* kClientVlValue = "Client_VL";
inline constexpr const char* kInstallDirValue = "Install_Dir";
inline constexpr const char* kEngineTypeValue = "Engine_Type";
inline constexpr const char* kServerEngine = "Server";
// Every value is read into a buffer of this size, its NUL included.
inline constexpr size_t kValueBufferSize = 260;

struct ViewerState {
    bool started = false; // the start-up probe has run
    int installed = 0;
    int serverEngine = 0;
    int version = 0; // major * 10 + minor: 30 for version 3.0
    int level = 0;
    CString installDirectory;
};

// The one state of the library, made on first use (loading the library runs nothing).
ViewerState& State();

// The start-up probe, once: on the first call of either export.
void StartUp(ViewerState& state);
void Probe(ViewerState& state);

// The number of the two characters of `text` at `at` and at + 1; a missing or non-digit character
// counts 0 ("V30L10": version at 1 gives 30, level at 4 gives 10).
int TwoDigits(std::string_view text, size_t at);

} // namespace lumxintr
