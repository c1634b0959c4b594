#include "morvsel_interrupt.h"

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "morvsel_msg.h"
#include "q7mzQevaResult.h"

namespace qv::morvsel {
namespace {

constexpr int kExitError = 1;
constexpr int kWriteMode_Append = 1;

struct Output {
    std::string path;
    std::string temp;
    int64_t earlier = -1; // length of an appended file before the run; -1 none
};

struct Signal {
    int number;
    const char* name;
    std::string message; // with its line feed
};

// Made before the handlers can run and never changed while they can.
std::vector<Output> g_outputs;
volatile sig_atomic_t g_armed = 0; // outputs the handler may read
Signal g_signals[] = {{SIGINT, "SIGINT", {}}, {SIGTERM, "SIGTERM", {}}};

void WriteAll(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void OnInterrupt(int number) {
    const size_t armed = g_armed != 0 ? g_outputs.size() : 0;
    for (size_t i = 0; i < armed; ++i) {
        const Output& o = g_outputs[i];
        unlink(o.temp.c_str());
        if (o.earlier >= 0)
            (void)truncate(o.path.c_str(), o.earlier);
    }
    for (const Signal& s : g_signals) {
        if (s.number == number)
            WriteAll(s.message);
    }
    _exit(kExitError);
}

} // namespace

void InstallInterruptHandlers() {
    for (Signal& s : g_signals)
        s.message = qevaCmdMsgText("03004", 4, s.name, "morvSelect", EINTR, kEngineName) + "\n";
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // One handler at a time: the second signal waits until the first has ended the program.
    for (const Signal& s : g_signals)
        sigaddset(&action.sa_mask, s.number);
    for (const Signal& s : g_signals)
        sigaction(s.number, &action, nullptr);
}

void AddInterruptOutput(const std::string& path, int writeMode) {
    Output o;
    o.path = path;
    o.temp = qevaResultTempPath(path, getpid());
    struct stat st {};
    if (writeMode == kWriteMode_Append && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        o.earlier = st.st_size;
    g_outputs.push_back(std::move(o));
}

void ArmInterruptOutputs() {
    g_armed = 1;
}

void HoldInterrupts() {
    sigset_t held;
    sigemptyset(&held);
    for (const Signal& s : g_signals)
        sigaddset(&held, s.number);
    sigprocmask(SIG_BLOCK, &held, nullptr);
}

} // namespace qv::morvsel
