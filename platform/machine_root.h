// The stand-in machine root: one folder that holds everything the platform layer keeps in place of
// Windows machine state (the registry file, event-log files, the settings of the outside components'
// stand-ins). Every stand-in finds its files below this folder, so a test that points the root at a
// fresh temporary folder sees an empty machine and can run beside other tests.
//
// The folder comes from the environment variable QV_MACHINE_ROOT. Without it the fixed default
// kDefaultMachineRoot applies. The variable belongs to the platform layer: the tool set itself reads
// no environment variable of its own.
#pragma once

#include <string>

namespace qv::platform {

inline constexpr const char* kMachineRootVariable = "QV_MACHINE_ROOT";
inline constexpr const char* kDefaultMachineRoot = "/var/lib/qv-machine";

// The root folder, read anew on every call so that a change of the variable takes effect at once.
// Never empty; has no trailing "/" (unless it is "/" itself).
std::string MachineRoot();

// `relative` joined below the root ("registry.txt" -> "<root>/registry.txt").
std::string MachinePath(const std::string& relative);

}  // namespace qv::platform
