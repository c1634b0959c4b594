/*
 * Hands the command line and the standard streams to EzrrtrcMain, whose result becomes the exit
 * status.
 */
#include <cstdio>

#include "ezrrtrc.h"

int main(int argc, char* argv[]) {
    return qv::ezrrtrc::EzrrtrcMain(argc, argv, stdout, stderr);
}
