/*
 * Makes, runs and cleans up the temporary copy of the removal program. MakeRemovalCopy creates the
 * folder and the file, RunRemovalCopy starts that file and waits for it, and RemoveOwnCopy is for
 * the copy to call on itself at its end. Whoever fails before the copy is running removes the
 * folder; after a successful start that is left to the copy.
 */
#include "setup_removal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "setup_common.h"
#include "setup_text.h"

namespace qv::setup {
namespace {

constexpr mode_t kPrivateMode = 0700;
constexpr size_t kCopyBufferSize = 64 * 1024;
constexpr const char* kOwnProgramLink = "/proc/self/exe";

bool WriteAll(int fd, const char* data, size_t size) {
    // write may take only part of the data: if 4096 of 65536 bytes go out, the next round
    // continues with the remaining 61440.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The file's bytes into a new file `target` (never an existing one, never through a link).
bool CopyFile(const std::string& source, const std::string& target) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
    bool ok = out >= 0;
    std::vector<char> buffer(kCopyBufferSize);
    while (ok) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero is the end of the file and a success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        ok = WriteAll(out, buffer.data(), static_cast<size_t>(n));
    }
    // The mode asked for at creation is narrowed by the umask; the copy must be runnable.
    ok = ok && fchmod(out, kPrivateMode) == 0;
    // close can report a write error that was held back until now, so its result decides too.
    if (out >= 0 && close(out) != 0)
        ok = false;
    close(in);
    return ok;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

void RemoveCopy(const std::string& copy) {
    // The file goes first because rmdir takes only an empty folder. If the file was never created,
    // unlink fails without effect and the folder still goes.
    unlink(copy.c_str());
    rmdir(FolderOf(copy).c_str());
}

} // namespace

std::string MakeRemovalCopy(const std::string& program) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : kDefaultTempFolder) + "/" + kRemovalFolderPrefix + "XXXXXX";
    // mkdtemp replaces the six X's in place, so from here on pattern is the real folder's path.
    if (mkdtemp(pattern.data()) == nullptr)
        return "";
    std::string copy = pattern + "/" + kRemovalCopyName;
    if (!CopyFile(program, copy)) {
        RemoveCopy(copy);
        return "";
    }
    return copy;
}

int RunRemovalCopy(const std::string& copy, int* exit_code) {
    const pid_t pid = StartProgram({copy}, true);
    // No process exists that could clean up after itself, so it is done here.
    if (pid < 0) {
        RemoveCopy(copy);
        return -1;
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A copy that did not end by itself has not done its removal.
    *exit_code = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : kExitRemovalStart;
    return 0;
}

void RemoveOwnCopy() {
    char path[PATH_MAX];
    // readlink adds no NUL; the returned length marks the end of the path.
    ssize_t length = readlink(kOwnProgramLink, path, sizeof path - 1);
    if (length <= 0)
        return;
    std::string own(path, static_cast<size_t>(length));
    std::string folder = FolderOf(own);
    struct stat st {};
    // Every check must hold before anything is deleted, so a program started from its normal place
    // leaves its own file alone. lstat keeps a link from passing as the folder, and the mode must
    // be exactly 0700, special bits included.
    if (std::strcmp(SCbasename(own.c_str()), kRemovalCopyName) != 0 ||
        std::strncmp(SCbasename(folder.c_str()), kRemovalFolderPrefix, std::strlen(kRemovalFolderPrefix)) != 0 ||
        lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != kPrivateMode) {
        return;
    }
    RemoveCopy(own);
}

} // namespace qv::setup
