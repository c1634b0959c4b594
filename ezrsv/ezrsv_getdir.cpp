// SEDRGETREQ: the subfolders of a folder, for the console's folder choice.
//
// Linux form: "/" separates, a backslash is an ordinary character, the one root is "/". Only a
// full path of at most 511 bytes is listed (result code 2 otherwise): a relative one would be
// resolved against the server's working directory. Hidden names begin with ".". An entry that
// vanishes while it is listed, or is a dangling link, is passed over.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "ar_fmt.h"
#include "ezrsv_handlers.h"
#include "ezrsv_record.h"
#include "ezrsv_server.h"

namespace qv::ezrsv {
namespace {

// The names of the folder's visible subfolders; the result code.
int32_t ListFolders(const std::string& path, std::vector<std::string>* names) {
    if (path.empty()) {
        names->push_back("/");
        return AP_RESULT_OK;
    }
    if (path.size() > kDirPathMax || path[0] != '/')
        return AP_RESULT_FAILED;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        AR_lfmt(nullptr, kMsgOpenDir, path.c_str(), nullptr);
        return AP_RESULT_READERROR;
    }
    std::string prefix = path.back() == '/' ? path : path + "/";
    int32_t result = AP_RESULT_OK;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(dir);
        if (e == nullptr) {
            if (errno != 0) {
                AR_lfmt(nullptr, kMsgOpenDir, path.c_str(), nullptr);
                result = AP_RESULT_FAILED;
            }
            break;
        }
        if (e->d_name[0] == '.') // ".", ".." and hidden names
            continue;
        struct stat st {};
        if (stat((prefix + e->d_name).c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ELOOP)
                continue;
            AR_lfmt(nullptr, kMsgError, "stat", strerror(errno), nullptr);
            result = AP_RESULT_READERROR;
            break;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        try {
            names->emplace_back(e->d_name);
        } catch (const std::bad_alloc&) {
            AR_lfmt(nullptr, kMsgNoMemory, nullptr);
            result = AP_RESULT_NOMEMORY;
            break;
        }
    }
    closedir(dir);
    return result;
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
