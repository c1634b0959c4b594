// Files of the outside components' stand-ins below the stand-in machine root: each stand-in keeps
// its settings, switches and call logs in a folder of its own name ("qvaudit/records.log"), so a
// test sets up any case by writing files and reads what the stand-in was asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// "<root>/<folder>/<name>".
std::string StandinPath(const std::string& folder, const std::string& name);

// The decimal number (optionally negative, blanks and line ends around it ignored) that the file
// holds; nothing when the file is missing or holds anything else.
std::optional<long long> StandinNumber(const std::string& folder, const std::string& name);

// The lines of the file without their line ends (LF or CR LF); empty when it is missing.
std::vector<std::string> StandinLines(const std::string& folder, const std::string& name);

// Appends `line` and a LF to the file, creating the folder; false when it cannot be written.
bool AppendStandinLine(const std::string& folder, const std::string& name, const std::string& line);

}  // namespace qv::platform
