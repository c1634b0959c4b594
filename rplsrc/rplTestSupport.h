// Test support of the join engine: parameter texts written with "@" for a test's temp folder.
#pragma once

#include <string>

namespace rpl::testing {

inline std::string ExpandTemp(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, folder);
    return text;
}

} // namespace rpl::testing
