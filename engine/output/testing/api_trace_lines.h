// Test support: the records of an API trace file (QD_KESTAPITRACE_FILE) as "FUNCTION MESSAGE" lines,
// the header left out. The trace settings are read once per process unless a test has them read again
// (KestApiTraceRereadSettingsForTesting) after setting them, as a fixture tracing to its own file does.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumc_output::testing {

inline std::vector<std::string> TraceLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        if (fields.size() == 9 && fields[0] != "INDEX") {
            out.push_back(fields[4] + " " + fields[7]);
        }
    }
    return out;
}

} // namespace lumc_output::testing
