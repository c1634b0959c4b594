/*
 * Reads the viewer's installation from the registry into the one state that the exports share.
 * StartUp probes once per state, while Probe can be run again and picks up values that appeared
 * later. A probe reads the version, the folder and the engine type in that order and stops at the
 * first it cannot read, keeping what it has stored.
 */
#include "viewer_state.h"

#include <cstring>
#include <optional>
#include <string>

#include "registry.h"

namespace lumxintr {
namespace {

using qv::platform::RegHive;

// A value of the key as text, NUL-terminated at the length the registry gives; a value that does
// not fit the buffer counts as unreadable.
std::optional<std::string> ReadValue(const char* key, const char* name) {
    qv::platform::RegValue value;
    if (qv::platform::RegQueryValueBounded(RegHive::LocalMachine, key, name, kValueBufferSize, &value) != 0)
        return std::nullopt;
    std::string text = value.data;
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

// The bound is tested before the character is read, so a short text is no error: "V3" read at 1
// gives 3 and 0, hence 30.
int Digit(std::string_view text, size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : 0;
}

} // namespace

ViewerState& State() {
    static ViewerState state;
    return state;
}

int TwoDigits(std::string_view text, size_t at) {
    return Digit(text, at) * 10 + Digit(text, at + 1);
}

void StartUp(ViewerState& state) {
    if (state.started)
        return;
    // Set before the probe and whatever it finds, so a start-up probe that fails is not repeated
    // by the next StartUp.
    state.started = true;
    Probe(state);
}

void Probe(ViewerState& state) {
    const char* key = nullptr;
    for (const char* candidate : kViewerKeys) {
        if (qv::platform::RegKeyExists(RegHive::LocalMachine, candidate)) {
            key = candidate;
            break;
        }
    }
    if (key == nullptr)
        return;
    const auto clientVl = ReadValue(key, kClientVlValue);
    if (!clientVl)
        return;
    state.version = TwoDigits(*clientVl, 1);
    state.level = TwoDigits(*clientVl, 4);
    const auto installDir = ReadValue(key, kInstallDirValue);
    if (!installDir)
        return;
    state.installDirectory = installDir->c_str();
    const auto engineType = ReadValue(key, kEngineTypeValue);
    if (!engineType)
        return;
    if (*engineType == kServerEngine)
        state.serverEngine = 1;
    // Reached only when all three values were read, so a partly filled key does not count as
    // installed on its own.
    state.installed = 1;
}

} // namespace lumxintr
