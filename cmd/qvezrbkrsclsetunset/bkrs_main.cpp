// qvezrbkrsclsetunset (qvezrbackup, qvezrrestore, qvezrcsset, qvezrcsunset): the command frame
// around the backup, restore and cluster-setting operations.
#include <clocale>

#include "bkrs.h"
#include "cmdframe.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return RunCommand(argc, argv, BKRS_FAILED, RunBkrs);
}
