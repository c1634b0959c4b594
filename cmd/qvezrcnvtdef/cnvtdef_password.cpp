#include "cnvtdef_password.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "cnvtdef_message.h"
#include "wiped_buffer.h"

namespace qv::cnvtdef {

namespace {

constexpr const char* kTerminal = "/dev/tty";
constexpr unsigned char kKeyEnterCr = 13;
constexpr unsigned char kKeyEnterLf = 10;
constexpr unsigned char kKeyCtrlC = 3;
constexpr unsigned char kKeyBackspace = 8;
constexpr unsigned char kKeyDelete = 127;
constexpr unsigned char kKeyEscape = 27;
constexpr unsigned char kFirstKey = 33;
constexpr unsigned char kLastKey = 126;
constexpr unsigned char kSequenceFinalFirst = 0x40;
constexpr unsigned char kSequenceFinalLast = 0x7E;
constexpr int kSequenceWaitMs = 100;  // the bytes of one key's sequence arrive together
constexpr int kSequenceMaxBytes = 16; // a sequence longer than this is given up
constexpr int kRestoredSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kSignalCount = sizeof kRestoredSignals / sizeof kRestoredSignals[0];

// The terminal in use and its settings before raw mode, for the signal handler.
int g_terminal = -1;
struct termios g_saved;

void RestoreOnSignal(int sig) {
    if (g_terminal >= 0)
        tcsetattr(g_terminal, TCSANOW, &g_saved);
    signal(sig, SIG_DFL);
    raise(sig);
}

// The controlling terminal in raw mode for the lifetime of the object.
class RawTerminal {
public:
    RawTerminal() {
        fd_ = open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        if (tcgetattr(fd_, &g_saved) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        struct termios raw = g_saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        g_terminal = fd_;
        struct sigaction action {};
        action.sa_handler = RestoreOnSignal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < kSignalCount; ++i)
            sigaction(kRestoredSignals[i], &action, &previous_[i]);
        // TCSANOW: keys typed ahead stay to be read.
        if (tcsetattr(fd_, TCSANOW, &raw) != 0)
            Release();
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    ~RawTerminal() { Release(); }

    bool ok() const { return fd_ >= 0; }
    // The next byte; -1 at end of input or on an error; -2 when wait_ms passed without one
    // (wait_ms < 0 waits for ever).
    int ReadKey(int wait_ms = -1) {
        for (;;) {
            if (wait_ms >= 0) {
                struct pollfd p {
                    fd_, POLLIN, 0
                };
                int ready = poll(&p, 1, wait_ms);
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready == 0)
                    return -2;
                if (ready < 0)
                    return -1;
            }
            unsigned char byte;
            ssize_t n = read(fd_, &byte, 1);
            if (n == 1)
                return byte;
            if (n < 0 && errno == EINTR)
                continue;
            return -1;
        }
    }

private:
    void Release() {
        if (fd_ < 0)
            return;
        tcsetattr(fd_, TCSAFLUSH, &g_saved);
        for (int i = 0; i < kSignalCount; ++i)
            sigaction(kRestoredSignals[i], &previous_[i], nullptr);
        g_terminal = -1;
        close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    struct sigaction previous_[kSignalCount] = {};
};

void Echo(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

// Drops the rest of a key's escape sequence; the byte after ESC that is not part of one is
// handed back (-2 when there is none).
int SkipEscapeSequence(RawTerminal& terminal) {
    int next = terminal.ReadKey(kSequenceWaitMs);
    if (next != '[' && next != 'O')
        return next;
    for (int i = 0; i < kSequenceMaxBytes; ++i) {
        int byte = terminal.ReadKey(kSequenceWaitMs);
        if (byte < 0)
            return byte;
        if (byte >= kSequenceFinalFirst && byte <= kSequenceFinalLast)
            break;
    }
    return -2;
}

// One entry into password (kPasswordSize bytes, NUL-terminated on kInputOk).
int InputPassword(RawTerminal& terminal, char* password) {
    if (!terminal.ok())
        return kInputCancelled;
    size_t count = 0;
    int pending = -2;
    for (;;) {
        int key = pending != -2 ? pending : terminal.ReadKey();
        pending = -2;
        if (key < 0) {
            explicit_bzero(password, kPasswordSize);
            return kInputCancelled;
        }
        if (key == kKeyEscape) {
            pending = SkipEscapeSequence(terminal);
            if (pending == kKeyEscape)
                pending = -2; // two ESC presses: both ignored
            continue;
        }
        if (key == kKeyEnterCr || key == kKeyEnterLf) {
            if (count > kPasswordMax || count == 0) {
                Echo("\n");
                explicit_bzero(password, kPasswordSize);
                return count == 0 ? kInputEmpty : kInputTooLong;
            }
            password[count] = '\0';
            return kInputOk;
        }
        if (key == kKeyCtrlC) {
            explicit_bzero(password, kPasswordSize);
            return kInputCancelled;
        }
        if (key == kKeyBackspace || key == kKeyDelete) {
            if (count > 0) {
                Echo("\b \b");
                --count;
                if (count < kPasswordMax)
                    password[count] = '\0';
            }
            continue;
        }
        if (key >= kFirstKey && key <= kLastKey) {
            Echo("*");
            if (count < kPasswordMax)
                password[count] = static_cast<char>(key);
            ++count;
        }
    }
}

// One prompt, asked again after an empty entry; a kPassword... result.
int Ask(RawTerminal& terminal, uint32_t prompt, char* entry) {
    for (;;) {
        PrintText(prompt, nullptr, false);
        int result = InputPassword(terminal, entry);
        if (result == kInputEmpty)
            continue;
        if (result == kInputTooLong) {
            PrintError(kMsgPasswordTooLong, nullptr);
            return kPasswordTooLong;
        }
        if (result != kInputOk)
            return kPasswordCancelled;
        Echo("\n");
        return kPasswordOk;
    }
}

} // namespace

int OutputPassword(char* password) {
    // One raw-mode stretch for both entries: between them the terminal would echo type-ahead.
    RawTerminal terminal;
    // Without a terminal (cron, a pipeline with no controlling terminal) no key could ever come:
    // the run stops before the prompt and names the file it could not read keys from.
    if (!terminal.ok()) {
        PrintError(kMsgKeyFileFailed, kTerminal, nullptr);
        return kPasswordCancelled;
    }
    qv::cipher::WipedBuffer<kPasswordSize> first, second;
    int result = Ask(terminal, kMsgEnterPassword, first.text);
    if (result != kPasswordOk)
        return result;
    result = Ask(terminal, kMsgConfirmPassword, second.text);
    if (result != kPasswordOk)
        return result;
    if (strcmp(first.text, second.text) != 0) {
        PrintError(kMsgPasswordMismatch, nullptr);
        return kPasswordMismatch;
    }
    memcpy(password, second.text, kPasswordSize);
    return kPasswordOk;
}

} // namespace qv::cnvtdef
