// A command that only follows the frame's pattern, for the tests: it succeeds unless one of its
// arguments is "-fail".
#include <cstdio>
#include <cstring>

#include "ar_fmt.h"
#include "cmdframe.h"

namespace {

// 2 shifted by 30 is 0x80000000; joined with message 1014 (0x3F6) it gives 0x800003F6.
constexpr uint32_t kErrorSeverity = 2u << 30;
constexpr uint32_t kNotAdminMessage = 1012;
constexpr uint32_t kStartFailedMessage = 1014;
constexpr uint32_t kNotManagerMessage = 1043;
constexpr int kFailure = 255;

uint32_t MessageOf(int result) {
    if (result == CMD_NOT_ADMIN) return kNotAdminMessage;
    if (result == CMD_NOT_MANAGER) return kNotManagerMessage;
    return kStartFailedMessage;
}

}  // namespace

int main(int argc, char** argv) {
    CMDINFO info;
    std::memset(&info, 0, sizeof info);
    info.argc = argc;
    info.argv = argv;
    int rc = InitCommand(&info);
    if (rc != CMD_OK) {
        // The command line goes in as the message's insert, so this must run before TermCommand
        // frees it. The fallback to "" covers a start refused before the line was built.
        AR_lfmt(stderr, kErrorSeverity | MessageOf(rc), info.cmdline != nullptr ? info.cmdline : "", nullptr);
        TermCommand(&info);
        return kFailure;
    }
    bool ok = true;
    // One "-fail" at any position settles the outcome, since ok never turns true again.
    for (int i = 1; i < argc; ++i) ok = ok && std::strcmp(argv[i], "-fail") != 0;
    WriteAudit(&info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ok ? CMD_AUDIT_SUCCESS : CMD_AUDIT_FAILURE,
               0, 0);
    TermCommand(&info);
    return ok ? 0 : kFailure;
}
