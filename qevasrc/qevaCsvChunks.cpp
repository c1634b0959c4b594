// Cuts of a CSV file at record boundaries for the threaded passes.
#include "qevasrc/qevaCsvChunks.h"

#include <unistd.h>

#include <cstring>

namespace {

// How much of the file one look for the next LF reads.
constexpr size_t kCutProbe = 65536;

} // namespace

int64_t qevaCutAfterLineFeed(int fd, int64_t from, int64_t size, bool* crBefore) {
    std::vector<char> buffer(kCutProbe + 1);
    // One byte before `from`, for the CR before an LF at `from`.
    int64_t at = from > 0 ? from - 1 : 0;
    while (at < size) {
        const ssize_t n = pread(fd, buffer.data(), kCutProbe, static_cast<off_t>(at));
        if (n <= 0)
            return -1;
        const int64_t skip = at < from ? from - at : 0;
        if (skip < n) {
            const auto* lf = static_cast<const char*>(
                std::memchr(buffer.data() + skip, '\n', static_cast<size_t>(n - skip)));
            if (lf != nullptr) {
                const int64_t index = lf - buffer.data();
                *crBefore = index > 0 && buffer[static_cast<size_t>(index - 1)] == '\r';
                return at + index + 1;
            }
        }
        // Keep the last byte for the CR test of an LF at the next read's start.
        at += n > 1 ? n - 1 : n;
    }
    return -1;
}
