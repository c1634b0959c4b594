// Runs the Java test program of the relay (seekbridgetest.SeekBridgeScenarios) in a JVM with
// -Xcheck:jni, as the console would load the library, and checks its summary: all passed, at
// least as many checks as the scenarios make, exit 0 and no JNI warning on either stream.
#pragma once

#include <string>
#include <vector>

namespace qv::seekbridge::testing {

struct JavaRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The program with the named scenarios; its arguments are the host, the scratch folder (also the
// JVM's working directory) and the machine root. `options` go to the JVM before the class name.
JavaRun RunScenarios(const std::vector<std::string>& names, const std::string& host, const std::string& scratch,
                     const std::string& root, const std::vector<std::string>& options = {});

// The digits of the first place in `text` where `before`, one or more digits and `after` stand one
// after the other; empty when there is none.
std::string DigitsBetween(const std::string& text, const std::string& before, const std::string& after);

// GoogleTest expectations on a run: "N passed, 0 failed" with N >= minimum_checks, exit 0, and
// neither "WARNING" nor "FATAL" from -Xcheck:jni.
void ExpectAllPassed(const JavaRun& run, int minimum_checks);

} // namespace qv::seekbridge::testing
