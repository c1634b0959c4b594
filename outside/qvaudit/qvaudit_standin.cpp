// The outside audit-record library, as far as the tool set sees it. Files in "qvaudit/" below the
// stand-in machine root:
//   records.log   one line per record written: the eleven arguments separated by TAB, the handle
//                 and p8, p9 in decimal, a NULL text as "<null>"; TAB, CR, LF and "\" in a text
//                 are written as \t \r \n and \\ so that a line is always one record
//   calls.log     "open<TAB>handle" and "close<TAB>handle<TAB>flags" for every session
//   open-result   a number: Qv_OpenAuditLog returns it (nothing is opened unless it is 0)
//   write-result  a number: Qv_WriteAuditLog returns it (nothing is written unless it is 0)
// Calls whose fixed arguments differ from what the library documents get 87 (invalid parameter).
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

#include "qv_export.h"
#include "qvaudit.h"
#include "standin_files.h"

namespace {

namespace platform = qv::platform;

constexpr const char* kFolder = "qvaudit";
constexpr int32_t kInvalidParameter = 87;
constexpr uint32_t kFirstHandle = 0x51;

std::atomic<uint32_t> next_handle{kFirstHandle};

int32_t Result(const char* name) { return static_cast<int32_t>(platform::StandinNumber(kFolder, name).value_or(0)); }

std::string Field(const char* text) {
    if (text == nullptr) return "<null>";
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\\': out += "\\\\"; break;
        default: out += *p; break;
        }
    }
    return out;
}

}  // namespace

extern "C" {

QV_EXPORT int32_t Qv_OpenAuditLog(const void* a, const void* b, uint32_t* handle, uint32_t flags) {
    if (a != nullptr || b != nullptr || handle == nullptr || flags != 0) return kInvalidParameter;
    int32_t result = Result("open-result");
    if (result != 0) return result;
    *handle = next_handle++;
    platform::AppendStandinLine(kFolder, "calls.log", "open\t" + std::to_string(*handle));
    return 0;
}

QV_EXPORT int32_t Qv_WriteAuditLog(uint32_t* handle, const char* p1, const char* p2, const char* p3, const char* p4,
                                   const char* p5, const char* command_line, const char* result, const char* category,
                                   uint32_t p8, uint32_t p9) {
    if (handle == nullptr) return kInvalidParameter;
    int32_t answer = Result("write-result");
    if (answer != 0) return answer;
    std::string line = std::to_string(*handle);
    for (const char* text : {p1, p2, p3, p4, p5, command_line, result, category}) line += "\t" + Field(text);
    line += "\t" + std::to_string(p8) + "\t" + std::to_string(p9);
    return platform::AppendStandinLine(kFolder, "records.log", line) ? 0 : 1;
}

QV_EXPORT int32_t Qv_CloseAuditLog(uint32_t* handle, uint32_t flags) {
    if (handle == nullptr) return kInvalidParameter;
    platform::AppendStandinLine(kFolder, "calls.log", "close\t" + std::to_string(*handle) + "\t" + std::to_string(flags));
    return 0;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&Qv_OpenAuditLog), QvOpenAuditLogProc>);
static_assert(std::is_same_v<decltype(&Qv_WriteAuditLog), QvWriteAuditLogProc>);
static_assert(std::is_same_v<decltype(&Qv_CloseAuditLog), QvCloseAuditLogProc>);
