// What the resource tests share: whole files (traces, logs) and the road fixture's text (road_fixture.h),
// and a dictionary test that traces everything.
#pragma once

#include <string>

#include "debug_trace.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "road_fixture.h"

namespace lumvw::testing {

// A dictionary test that can switch every trace on: the debug trace at level 9 into trace_ and
// the dump error log (LumcD_.log) in the test's folder.
class TracingDictionaryTest : public DictionaryTest {
protected:
    void TraceEverything() {
        trace_ = dir_.path() + "/trace.log";
        env_.Set("PUMCJDBG", trace_);
        env_.Set("PUMCJLVL", "9");
        env_.Set("QD_LOG_DUMP", "1");
        env_.Set("QD_LOG_DIRECTORY", dir_.path());
        lumc::ResetDebugTraceForTest();
        lumc::ResetErrorLogForTest();
    }
    std::string DumpLog() const { return ReadAll(dir_.path() + "/LumcD_.log"); }
    void TearDown() override {
        if (!trace_.empty()) {
            lumc::ResetDebugTraceForTest();
            lumc::ResetErrorLogForTest();
        }
        DictionaryTest::TearDown();
    }

    std::string trace_;
};

} // namespace lumvw::testing
