// Whole files a dictionary test reads back (traces, logs) and the text of the road fixture
// (tests/data/road/dictionary.fixture, which the test program names as LUMVW_ROAD_FIXTURE).
#pragma once

#include <string>

#include "scoped_machine_root.h"

namespace lumvw::testing {

// The bytes of the file; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    return qv::testing::ReadFile(path);
}

#ifdef LUMVW_ROAD_FIXTURE
inline std::string RoadFixture() {
    return ReadAll(LUMVW_ROAD_FIXTURE);
}
#endif

} // namespace lumvw::testing
