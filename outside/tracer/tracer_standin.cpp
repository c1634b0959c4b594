// The outside tracer, as far as the tool set sees it. Every call appends one line to
// "b2wvgtad/calls.log" below the stand-in machine root:
//   open<TAB>0x80000000<TAB>name
//   trace<TAB>0<TAB>level<TAB>name<TAB>checkpoint<TAB>3<TAB>length<TAB>pid<TAB>group<TAB>data
//   close<TAB>0            save<TAB>name
// The files "b2wvgtad/fail-open" and "b2wvgtad/fail-save" make those calls report failure (0).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine_root.h"
#include "qv_export.h"

namespace {

std::string Folder() {
    return qv::platform::MachinePath("b2wvgtad");
}

bool Switch(const char* name) {
    struct stat st {};
    return stat((Folder() + "/" + name).c_str(), &st) == 0;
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
    Log("open\t0x" +
        [&] {
            char t[16];
            std::snprintf(t, sizeof t, "%08X", flags);
            return std::string(t);
        }() +
        "\t" + (name ? name : ""));
    if (context != nullptr)
        *static_cast<uint32_t*>(context) = 1;
    return Switch("fail-open") ? 0 : 1;
}

QV_EXPORT int B2wvTrace(void* context, int32_t zero, int32_t level, const char* name, uint32_t checkpoint, int32_t kind,
                        uint32_t length, uint32_t pid, uint32_t group, const void* data) {
    (void)context;
    std::string text = "trace\t" + std::to_string(zero) + "\t" + std::to_string(level) + "\t" + (name ? name : "") +
                       "\t" + std::to_string(checkpoint) + "\t" + std::to_string(kind) + "\t" + std::to_string(length) +
                       "\t" + std::to_string(pid) + "\t" + std::to_string(group) + "\t" +
                       (data ? std::string(static_cast<const char*>(data), length) : std::string());
    Log(text);
    return 1;
}

QV_EXPORT int B2wvCloseTracer(void* context, int32_t zero) {
    (void)context;
    Log("close\t" + std::to_string(zero));
    return 1;
}

#ifndef QV_TRACER_WITHOUT_SAVE
QV_EXPORT int B2wvSaveTracer(const char* name) {
    Log(std::string("save\t") + (name ? name : ""));
    return Switch("fail-save") ? 0 : 1;
}
#endif

} // extern "C"
