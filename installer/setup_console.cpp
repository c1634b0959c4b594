/*
 * Asks a yes/no question over the given streams and holds the program for a closing key press.
 * Confirm reads from `in` alone, while WaitKey takes its key from /dev/tty, so piped answers never
 * end the key wait. Both flush their prompt before they block.
 */
#include "setup_console.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "setup_text.h"

namespace qv::setup {

char Confirm(std::FILE* in, std::FILE* out, const char* question) {
    std::fprintf(out, "%s ", question);
    std::fflush(out);
    char line[kAnswerLineMax + 1];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        size_t length = std::strlen(line);
        // The length test keeps an empty line from indexing before the buffer.
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        for (char* c = line; *c != '\0'; ++c) {
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
        }
        if (std::strcmp(line, "Y") == 0 || std::strcmp(line, "YES") == 0)
            return 'Y';
        if (std::strcmp(line, "N") == 0 || std::strcmp(line, "NO") == 0)
            return 'N';
        std::fprintf(out, "%s\n", kInputError);
        std::fflush(out);
    }
    return 'N';
}

void WaitKey(std::FILE* out) {
    // The terminal leaves echo and line mode before the prompt appears, so that a key pressed as
    // soon as the prompt shows is neither echoed nor held back for a line end.
    auto prompt = [out] {
        std::fprintf(out, "\n%s", kPressAnyKey);
        std::fflush(out);
    };
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        prompt();
        return;
    }
    struct termios saved {};
    if (tcgetattr(tty, &saved) != 0) {
        prompt();
        close(tty);
        return;
    }
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // One byte is enough to end the read, and no timeout runs.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    const bool switched = tcsetattr(tty, TCSANOW, &raw) == 0;
    prompt();
    // In line mode a read would hold out for a whole line, so the wait is skipped when the switch
    // failed.
    if (switched) {
        char key = 0;
        // Only a signal interruption repeats the read; a key, end of file or another error ends
        // the loop.
        while (read(tty, &key, 1) < 0 && errno == EINTR) {
        }
        tcsetattr(tty, TCSANOW, &saved);
    }
    close(tty);
}

} // namespace qv::setup
