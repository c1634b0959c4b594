/*
 * Finds the machine root in the environment, or takes the default, and joins relative names below
 * it.
 */
#include "machine_root.h"

#include <cstdlib>

namespace qv::platform {

std::string MachineRoot() {
    const char* value = std::getenv(kMachineRootVariable);
    std::string root = (value != nullptr && value[0] != '\0') ? value : kDefaultMachineRoot;
    // Stops at one character, so "//" becomes "/" and not an empty root.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

std::string MachinePath(const std::string& relative) {
    std::string root = MachineRoot();
    if (relative.empty()) {
        return root;
    }
    if (root != "/") {
        root += '/';
    }
    return root + (relative.front() == '/' ? relative.substr(1) : relative);
}

}  // namespace qv::platform
