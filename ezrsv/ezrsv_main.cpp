/*
 * Hands the command line to RetrievalMain and returns its exit code.
 */
#include "ezrsv_server.h"

int main(int argc, char** argv) {
    return qv::ezrsv::RetrievalMain(argc, argv);
}
