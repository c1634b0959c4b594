// The installer of the audit-log tool set; it acts by its name (setup_main.h).
#include <cstdio>

#include "setup_main.h"

int main(int argc, char** argv) {
    return qv::setup::SetupMain(argc > 0 ? argv[0] : "", stdin, stdout);
}
