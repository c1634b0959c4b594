// The error records of an API trace file, as the command converter's tests read them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "session/apitrace.h"

namespace lumz::testing {

// The texts of the error records (kind ERROR, function 0) of `trace`, lines of the API trace file.
inline std::vector<std::string> ErrorRecordTexts(const std::string& trace) {
    std::vector<std::string> out;
    const std::string kind = std::to_string(KestTraceKind(KEST_TRACE_ERROR));
    size_t from = 0;
    for (size_t end; (end = trace.find('\n', from)) != std::string::npos; from = end + 1) {
        // index, thread, time, kind, function, session, object, text, index
        std::vector<std::string> fields;
        for (size_t at = from, tab; at <= end; at = tab + 1) {
            tab = std::min(trace.find('\t', at), end);
            fields.push_back(trace.substr(at, tab - at));
        }
        if (fields.size() == 9 && fields[3] == kind && fields[4] == "0")
            out.push_back(fields[7]);
    }
    return out;
}

} // namespace lumz::testing
