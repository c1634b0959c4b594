// Test support: a message context with its error trace and, optionally, a log file, released at
// the end of its scope. Used by the tests of every folder of the query engine.
#pragma once

#include <string>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaLogOut.h"

namespace qeva::testing {

class TestContext {
public:
    // With a log path the context logs there (no rotation); without one logging stays off.
    explicit TestContext(const std::string& logPath = "", const char* engine = "select") {
        if (!logPath.empty()) {
            qevaOpelogOpen(&log, logPath.c_str(), 0, 0);
        }
        QevaLibLo_InitMessage(&ctx, engine, &log);
        ctx.errTrace = qevaBufIni(QEVA_ERR_TRACE_SIZE);
    }
    ~TestContext() {
        qevaBufFree(ctx.errTrace);
        QevaLibLo_FreeMessage(&ctx);
        qevaOpelogClose(&log);
    }
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    int id() const { return ctx.current->id; }
    int level() const { return ctx.current->level; }
    std::string text() const { return ctx.current->text; }
    std::string trace() const { return ctx.errTrace->text; }
    // The text of argument record i of the current message (kind 2).
    std::string argText(int i) const {
        const QevaMsgArg& a = ctx.current->args[i];
        return std::string(ctx.current->text + a.word1, static_cast<size_t>(a.word2));
    }

    QevaLogFile log{};
    QevaMsgContext ctx{};
};

// A log line's text behind its time stamp "YYYY/MM/DD hh:mm:ss ", or false when `line` does not
// begin with one.
inline bool Unstamped(const std::string& line, std::string* text) {
    static constexpr const char kForm[] = "0000/00/00 00:00:00 ";
    constexpr size_t kLength = sizeof kForm - 1;
    if (line.size() < kLength)
        return false;
    for (size_t i = 0; i < kLength; ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kForm[i] == '0' ? !digit : line[i] != kForm[i])
            return false;
    }
    *text = line.substr(kLength);
    return true;
}

}  // namespace qeva::testing
