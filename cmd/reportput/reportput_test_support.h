// What the command's tests share: the stored form of a test password, the date in the names and
// a folder on a file system that can be filled up.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "cipher_keyword.h"
#include "password_cipher.h"
#include "small_filesystem.h"

namespace qv::testing {

// The mode-4 cipher text of `plain` under the key words of `folder`.
inline std::string Enciphered(const std::string& folder, const char* plain) {
    char w1[CRYPT_KEYWORD_SIZE], w2[CRYPT_KEYWORD_SIZE], k1[CRYPT_KEY_STRING_SIZE], k2[CRYPT_KEY_STRING_SIZE];
    char text[CRYPT_PLAIN_TEXT_SIZE], cipher[CRYPT_CIPHER_TEXT_SIZE] = "";
    std::snprintf(text, sizeof text, "%s", plain);
    if (CryptReadKeyWords(folder.c_str(), w1, w2) != 0 || CryptMakeKey(w1, w2, k1, k2) != 0 ||
        CryptString(k1, k2, text, cipher, CRYPT_MODE_ENCRYPT_ANY) != 0)
        return "";
    return cipher;
}

// The local date as the report names carry it, "%Y%m%d".
inline std::string Today() {
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &t);
    return text;
}

// A folder on a small file system of its own, mounted in this process's own mount namespace (so the
// commands it starts see it and nobody else does) and unmounted on destruction. The mount needs root
// and a process without other threads yet; mounted() says whether the machine allowed it.
class SmallFolder {
public:
    static constexpr size_t kBytes = 256 * 1024;
    explicit SmallFolder(const std::string& dir) : dir_(dir) {
        std::filesystem::create_directories(dir);
        mounted_ = MountSmallFileSystem(dir, kBytes);
    }
    ~SmallFolder() {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return dir_; }
    // Fills the file system to its last page with a file of its own; true when it is full.
    bool Fill() const {
        const int fd = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char kBlock[4096] = {};
        while (::write(fd, kBlock, sizeof kBlock) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string dir_;
    bool mounted_ = false;
};

} // namespace qv::testing
