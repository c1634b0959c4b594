/*
 * Opens, writes and closes a file through a descriptor that one object owns at a time; a move
 * leaves -1 in the source, whose Close() then does nothing.
 */
#include "owner_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lumc {

namespace {
inline constexpr mode_t kOwnerOnly = 0600;
}

OwnerFile::OwnerFile(const char* path, OpenMode mode) {
    int flags = O_CLOEXEC | O_CREAT;
    switch (mode) {
        case OpenMode::kTruncate: flags |= O_WRONLY | O_TRUNC; break;
        case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND; break;
        case OpenMode::kReadWrite: flags |= O_RDWR; break;
    }
    fd_ = ::open(path, flags, kOwnerOnly);
}

OwnerFile::~OwnerFile() { Close(); }

OwnerFile& OwnerFile::operator=(OwnerFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool OwnerFile::Write(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            // Interrupted by a signal before any byte was written: the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write() may take fewer bytes than asked; after 40 of 100 the loop goes on with the other
        // 60.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void OwnerFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace lumc
