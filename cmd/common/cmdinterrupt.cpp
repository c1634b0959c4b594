/*
 * Turns SIGINT and SIGTERM into a flag that the command polls; the handler does nothing but set
 * it, and nothing here clears it.
 */
#include "cmdinterrupt.h"

#include <signal.h>

namespace {

volatile sig_atomic_t g_interrupted = 0;

extern "C" void NoteInterrupt(int) {
    g_interrupted = 1;
}

} // namespace

void CmdCatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool CmdInterrupted() {
    return g_interrupted != 0;
}
