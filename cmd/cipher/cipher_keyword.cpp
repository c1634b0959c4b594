#include "cipher_keyword.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "al_inifile.h"

namespace {

// The shipped key words. The one place they are written; both commands take them from here when
// the setting file does not name others.
constexpr const char* kDefaultWord1 = "kestrelmarsh";
constexpr const char* kDefaultWord2 = "fjord";

// The in-memory ini form, with every value wiped before it is freed.
struct WipedIniFile {
    ALINIFILE* list = nullptr;
    WipedIniFile() = default;
    WipedIniFile(const WipedIniFile&) = delete;
    WipedIniFile& operator=(const WipedIniFile&) = delete;
    ~WipedIniFile() {
        if (list == nullptr)
            return;
        for (ALINISECTION* s = list->sections; s != nullptr; s = s->next) {
            for (ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
                if (k->value != nullptr)
                    explicit_bzero(k->value, strlen(k->value));
            }
        }
        ALfreeinifile(&list);
    }
};

struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
};

bool IsWord(const char* value) {
    size_t length = strlen(value);
    if (length == 0 || length > CRYPT_KEYWORD_MAX)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80)
            return false;
    }
    return true;
}

// The words named in the file's first section [Cipher]; later keys of one name win, as in the
// other settings files. 0 or CRYPT_KEYWORD_BAD.
int TakeWords(const ALINIFILE* list, char* word1, char* word2) {
    for (const ALINISECTION* s = list->sections; s != nullptr; s = s->next) {
        if (strcmp(s->name, CRYPT_KEYWORD_SECTION) != 0)
            continue;
        for (const ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
            char* target = nullptr;
            if (strcmp(k->name, CRYPT_KEYWORD1_NAME) == 0)
                target = word1;
            if (strcmp(k->name, CRYPT_KEYWORD2_NAME) == 0)
                target = word2;
            if (target == nullptr)
                continue;
            if (!IsWord(k->value))
                return CRYPT_KEYWORD_BAD;
            memcpy(target, k->value, strlen(k->value) + 1);
        }
    }
    return CRYPT_KEYWORD_OK;
}

int ReadWords(const char* folder, char* word1, char* word2) {
    if (folder == nullptr)
        return CRYPT_KEYWORD_BAD;
    std::string path = std::string(folder) + "/" + CRYPT_KEYWORD_FILE;
    FileDescriptor file;
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0)
        return errno == ENOENT ? CRYPT_KEYWORD_OK : CRYPT_KEYWORD_BAD;
    struct stat st;
    if (fstat(file.fd, &st) != 0)
        return CRYPT_KEYWORD_BAD;
    // Whoever reads the words can decipher the stored password; whoever writes them can make it
    // unreadable: the file is its owner's alone.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
        return CRYPT_KEYWORD_UNSAFE;
    // The reader opens by name: through the descriptor's own name it reads the file just checked.
    char own[64];
    snprintf(own, sizeof own, "/proc/self/fd/%d", file.fd);
    WipedIniFile ini;
    if (ALreadinifile(&ini.list, own) != 0)
        return CRYPT_KEYWORD_BAD;
    return TakeWords(ini.list, word1, word2);
}

} // namespace

extern "C" int CryptReadKeyWords(const char* folder, char* word1, char* word2) {
    if (word1 == nullptr || word2 == nullptr)
        return CRYPT_KEYWORD_BAD;
    memcpy(word1, kDefaultWord1, strlen(kDefaultWord1) + 1);
    memcpy(word2, kDefaultWord2, strlen(kDefaultWord2) + 1);
    int result = ReadWords(folder, word1, word2);
    if (result != CRYPT_KEYWORD_OK) {
        explicit_bzero(word1, CRYPT_KEYWORD_SIZE);
        explicit_bzero(word2, CRYPT_KEYWORD_SIZE);
    }
    return result;
}
