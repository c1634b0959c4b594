// SEDRGETREQ: the subfolders of a folder, for the console's folder choice.
//
// Linux form: "/" separates, a backslash is an ordinary character. Only the folders a console may
// reach are listed (ezrsv_reach.h): an empty path lists those folders themselves, any other path
// of at most 511 bytes is listed when it resolves within one of them (result code 2 otherwise, as
// for a path too long). Hidden names begin with ".". A link is not listed: it is no folder of the
// listed one, and where it leads is checked only when it is asked for. An entry that vanishes
// while it is listed is passed over.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "ar_fmt.h"
#include "ezrsv_handlers.h"
#include "ezrsv_reach.h"
#include "ezrsv_record.h"
#include "ezrsv_server.h"

namespace qv::ezrsv {
namespace {

struct ListingCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The names of the folder's visible subfolders; the result code.
int32_t ListFolders(const std::string& path, std::vector<std::string>* names) {
    if (path.empty()) {
        try {
            *names = SessionRoots();
        } catch (const std::bad_alloc&) {
            AR_lfmt(nullptr, kMsgNoMemory, nullptr);
            return AP_RESULT_NOMEMORY;
        }
        return AP_RESULT_OK;
    }
    if (path.size() > kDirPathMax)
        return AP_RESULT_FAILED;
    std::string resolved;
    FolderHandle folder;
    int reach = OpenRequestFolder("asgetdir", path, &resolved, &folder);
    if (reach == kReachOutside)
        return AP_RESULT_FAILED;
    int fd = reach == kReachOpened ? dup(folder.get()) : -1;
    std::unique_ptr<DIR, ListingCloser> dir(fd >= 0 ? fdopendir(fd) : nullptr);
    if (dir == nullptr) {
        if (fd >= 0)
            close(fd);
        if (reach == kReachOpened)
            AR_lfmt(nullptr, kMsgOpenDir, path.c_str(), nullptr);
        return AP_RESULT_READERROR;
    }
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(dir.get());
        if (e == nullptr) {
            if (errno != 0) {
                AR_lfmt(nullptr, kMsgOpenDir, path.c_str(), nullptr);
                return AP_RESULT_FAILED;
            }
            return AP_RESULT_OK;
        }
        if (e->d_name[0] == '.') // ".", ".." and hidden names
            continue;
        struct stat st {};
        if (fstatat(folder.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            AR_lfmt(nullptr, kMsgError, "stat", strerror(errno), nullptr);
            return AP_RESULT_READERROR;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        try {
            names->emplace_back(e->d_name);
        } catch (const std::bad_alloc&) {
            AR_lfmt(nullptr, kMsgNoMemory, nullptr);
            return AP_RESULT_NOMEMORY;
        }
    }
}

int Send(APRDATA* record, uint8_t contflg, int32_t result, int32_t count) {
    if (ALsetextdata(record, AP_TAG_RESULT, &result, sizeof result) == nullptr ||
        ALsetextdata(record, AP_TAG_DIRCOUNT, &count, sizeof count) == nullptr) {
        return -1;
    }
    SetRecordContflg(record, contflg);
    return sendgui(g_server.io, record) == 0 ? 0 : -1;
}

} // namespace

int asgetdir(APRDATA* request) {
    const char* path = static_cast<const char*>(ALgetextdata(request, AP_TAG_DIRNAME));
    if (path == nullptr) {
        AR_lfmt(nullptr, kMsgInternal, "asgetdir_func", nullptr);
        return -1;
    }
    std::vector<std::string> names;
    int32_t result = ListFolders(path, &names);
    auto record = std::make_unique<APRDATA>();
    SetCom(g_server.io, record.get(), AP_KIND_SEDRGETRSP);
    int32_t count = static_cast<int32_t>(names.size());
    if (result != AP_RESULT_OK)
        return Send(record.get(), AP_CONT_SINGLE, result, count);
    size_t in_record = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (in_record == AP_ENTRIES_PER_RECORD) {
            if (Send(record.get(), AP_CONT_CONT, result, count) != 0)
                return -1;
            SetCom(g_server.io, record.get(), AP_KIND_SEDRGETRSP);
            in_record = 0;
        }
        const std::string& name = names[i];
        if (ALsetextdata(record.get(), AP_TAG_DIRNAME, name.c_str(), static_cast<uint32_t>(name.size() + 1)) ==
            nullptr) {
            return -1;
        }
        ++in_record;
    }
    return Send(record.get(), AP_CONT_SINGLE, result, count);
}

} // namespace qv::ezrsv
