// The fixture of the query-runtime tests: AnalysisTest with the debug trace into the test's folder
// on demand, the road fixture, and a count of the requests of one op.
#pragma once

#include <algorithm>
#include <string>

#include "ana_test_support.h"
#include "road_fixture.h"
#include "dic_frame.h"
#include "debug_trace.h"
#include "scoped_machine_root.h"

namespace lumvw::testing {

class RuntimeTest : public AnalysisTest {
protected:
    void TearDown() override {
        if (tracing_)
            lumc::ResetDebugTraceForTest();
        AnalysisTest::TearDown();
    }
    // Traces every level from now into the test's folder (before StartServer).
    void TraceAll() {
        trace_ = dir_.path() + "/trace.log";
        env_.Set("PUMCJDBG", trace_);
        env_.Set("PUMCJLVL", "9");
        lumc::ResetDebugTraceForTest();
        tracing_ = true;
    }
    // The trace written since the last call.
    std::string NewTrace() {
        const std::string all = qv::testing::ReadFile(trace_);
        const std::string fresh = all.substr(std::min(traced_, all.size()));
        traced_ = all.size();
        return fresh;
    }
    size_t Sent(uint16_t op) const {
        size_t n = 0;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            n += r.func == 0x99999999 && r.op == op ? 1 : 0;
        return n;
    }

    std::string trace_;
    size_t traced_ = 0;
    bool tracing_ = false;
};

} // namespace lumvw::testing
