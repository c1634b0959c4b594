// The call log of the viewer stand-ins (libLumxscvc.so, libLumxctrl.so, libLumxctrl_3010.so), and
// its reader for the tests. Every call of an entry appends lines to "viewer/calls.log" below the
// machine root, fields separated by tabs:
//   call=PellaMiner  lib=Lumxscvc  count=N  name=..  file=..  file_exists=0|1
//   call=ChartLoomix lib=Lumxctrl|Lumxctrl_3010  count=N  name=..  file=..  file_exists=0|1  textA=..
//        textB=..  numberA=..  numberB=..  textC=..  textD=..  numberC=..  textE=..  tablehead=0x..
//        further=0x..  version=..
//   record=I  hex=<the record's bytes>        (one line per record handed over, after its call line)
//   entries=0x..,0x..,...                     (ChartLoomix: the fifteen entries of the table)
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine_root.h"

namespace viewer_standin {

inline constexpr const char* kCallsLog = "viewer/calls.log";

struct ViewerCall {
    std::map<std::string, std::string> fields; // of the call line
    std::vector<std::string> records;          // their bytes
    std::vector<std::string> entries;          // "0x..." as logged
    const std::string& operator[](const std::string& key) const {
        static const std::string none;
        auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
};

inline std::map<std::string, std::string> SplitFields(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) {
        const size_t eq = part.find('=');
        if (eq != std::string::npos)
            out[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return out;
}

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Every call logged so far, oldest first.
inline std::vector<ViewerCall> ReadViewerCalls() {
    std::vector<ViewerCall> calls;
    std::ifstream in(qv::platform::MachinePath(kCallsLog), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        auto fields = SplitFields(line);
        if (fields.count("call")) {
            calls.push_back({std::move(fields), {}, {}});
        } else if (!calls.empty() && fields.count("record")) {
            calls.back().records.push_back(FromHex(fields["hex"]));
        } else if (!calls.empty() && fields.count("entries")) {
            std::istringstream list(fields["entries"]);
            for (std::string e; std::getline(list, e, ',');)
                calls.back().entries.push_back(e);
        }
    }
    return calls;
}

} // namespace viewer_standin
