// The port of a named TCP service. The system's services database is asked first; a machine
// without the entry (a build or test machine) may list it in the stand-in file kServicesFile
// below the machine root, in the format of /etc/services ("name port/proto [aliases] # note").
#pragma once

#include <stdint.h>

#include <optional>

namespace qv::platform {

inline constexpr const char* kServicesFile = "services";

// The port in host byte order, matched by name or alias for protocol "tcp"; nothing when neither
// source has it. A line whose port is not a number in 1..65535 is skipped, not trusted.
// Safe to call from several threads at once.
std::optional<uint16_t> ServicePort(const char* name);

}  // namespace qv::platform
