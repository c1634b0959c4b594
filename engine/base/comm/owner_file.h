// Diagnostic files that may hold request data are created owner-only (mode 0600) and never handed
// to a child process (close-on-exec).
#pragma once

#include <string_view>

namespace lumc {

enum class OpenMode { kTruncate, kAppend, kReadWrite };

// RAII descriptor of such a file; invalid (fd() < 0) when the open failed.
class OwnerFile {
public:
    OwnerFile() = default;
    OwnerFile(const char* path, OpenMode mode);
    ~OwnerFile();
    OwnerFile(OwnerFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OwnerFile& operator=(OwnerFile&& other) noexcept;
    OwnerFile(const OwnerFile&) = delete;
    OwnerFile& operator=(const OwnerFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Writes all of `bytes`; false on a write error.
    bool Write(std::string_view bytes) const;
    void Close();

private:
    int fd_ = -1;
};

}  // namespace lumc
