// qvezrbkrsclsetunset (qvezrbackup, qvezrrestore, qvezrcsset, qvezrcsunset): the command frame
// around the backup, restore and cluster-setting operations.
#include <clocale>
#include <cstring>

#include "ar_fmt.h"
#include "bkrs.h"
#include "cmdframe.h"

namespace {

constexpr uint32_t kError = 0x80000000u;

uint32_t StartMessage(int result) {
    if (result == CMD_NOT_ADMIN)
        return 1011;
    if (result == CMD_NOT_MANAGER)
        return 1042;
    return 1013;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    CMDINFO info;
    std::memset(&info, 0, sizeof info);
    info.argc = argc;
    info.argv = argv;
    int rc = InitCommand(&info);
    if (rc != CMD_OK) {
        AR_pfmt(stderr, kError | StartMessage(rc), static_cast<const char*>(nullptr));
        WriteAudit(&info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CMD_AUDIT_FAILURE, 0, 0);
        TermCommand(&info);
        return BKRS_FAILED;
    }
    int exit_code = RunBkrs(&info);
    WriteAudit(&info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               exit_code == 0 ? CMD_AUDIT_SUCCESS : CMD_AUDIT_FAILURE, 0, 0);
    TermCommand(&info);
    return exit_code;
}
