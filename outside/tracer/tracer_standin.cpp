// The outside tracer, as far as the tool set sees it. Files in "b2wvgtad/" below the stand-in
// machine root:
//   calls-log    when present at B2wvOpenTracer (for B2wvSaveTracer: at the call), every call of
//                that session is logged to calls.log; without it nothing is written, so a machine
//                at its defaults keeps no record that grows with the data (a test that reads the
//                call log makes this file)
//   calls.log    one line per call:
//                  open<TAB>0x80000000<TAB>name
//                  trace<TAB>0<TAB>level<TAB>name<TAB>checkpoint<TAB>3<TAB>length<TAB>pid<TAB>group<TAB>data
//                  close<TAB>0            save<TAB>name
//   fail-open, fail-save   make those calls report failure (0)
// The context area the tool set keeps for the tracer holds the session's state: word 0 is 1 while
// it is open, word 1 whether its calls are logged, so that a trace call costs no look at a file.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine_root.h"
#include "qv_export.h"

namespace {

constexpr int kOpenWord = 0;
constexpr int kLoggedWord = 1;

std::string Folder() {
    return qv::platform::MachinePath("b2wvgtad");
}

bool Switch(const char* name) {
    struct stat st {};
    return stat((Folder() + "/" + name).c_str(), &st) == 0;
}

// The words of the context area, which need not be aligned.
uint32_t Word(const void* context, int word) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const char*>(context) + word * sizeof value, sizeof value);
    return value;
}
void SetWord(void* context, int word, uint32_t value) {
    std::memcpy(static_cast<char*>(context) + word * sizeof value, &value, sizeof value);
}

bool Logged(const void* context) {
    return context != nullptr && Word(context, kLoggedWord) != 0;
}

void Log(const std::string& line) {
    mkdir(Folder().c_str(), 0755);
    if (FILE* f = std::fopen((Folder() + "/calls.log").c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace

extern "C" {

QV_EXPORT int B2wvOpenTracer(void* context, uint32_t flags, const char* name) {
    bool logged = Switch("calls-log");
    if (logged) {
        char t[16];
        std::snprintf(t, sizeof t, "%08X", flags);
        Log(std::string("open\t0x") + t + "\t" + (name ? name : ""));
    }
    if (context != nullptr) {
        SetWord(context, kOpenWord, 1);
        SetWord(context, kLoggedWord, logged ? 1 : 0);
    }
    return Switch("fail-open") ? 0 : 1;
}

QV_EXPORT int B2wvTrace(void* context, int32_t zero, int32_t level, const char* name, uint32_t checkpoint, int32_t kind,
                        uint32_t length, uint32_t pid, uint32_t group, const void* data) {
    if (!Logged(context))
        return 1;
    std::string text = "trace\t" + std::to_string(zero) + "\t" + std::to_string(level) + "\t" + (name ? name : "") +
                       "\t" + std::to_string(checkpoint) + "\t" + std::to_string(kind) + "\t" + std::to_string(length) +
                       "\t" + std::to_string(pid) + "\t" + std::to_string(group) + "\t" +
                       (data ? std::string(static_cast<const char*>(data), length) : std::string());
    Log(text);
    return 1;
}

QV_EXPORT int B2wvCloseTracer(void* context, int32_t zero) {
    if (Logged(context))
        Log("close\t" + std::to_string(zero));
    return 1;
}

#ifndef QV_TRACER_WITHOUT_SAVE
QV_EXPORT int B2wvSaveTracer(const char* name) {
    if (Switch("calls-log"))
        Log(std::string("save\t") + (name ? name : ""));
    return Switch("fail-save") ? 0 : 1;
}
#endif

} // extern "C"
