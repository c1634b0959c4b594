/*
 * Builds the names of a per-process directory tree, creates the tree afresh and deletes it.
 * CreateWorkDirs sees to the parent folder, lets MakeOwnFolder replace whatever stands at the work
 * name, then makes the subfolders; RemoveWorkDir takes the tree away again.
 */
#include "ezrsv_workdir.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sc_file.h"

namespace qv::ezrsv {
namespace {

// A trailing slash would make lstat follow a link to its target, so it is cut off first; "/" alone
// stays.
std::string WithoutSlash(const std::string& folder) {
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// A fresh, empty folder of our own at the name: a link is removed, an old folder emptied.
bool MakeOwnFolder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (SCrmdir(path.c_str(), 2) != 0)
                return false;
            return chmod(path.c_str(), kWorkDirMode) == 0;
        }
        if (unlink(path.c_str()) != 0)
            return false;
    }
    if (mkdir(path.c_str(), kWorkDirMode) != 0)
        return false;
    // mkdir's mode passed through the umask; the folder must be ours alone whatever the umask.
    return chmod(path.c_str(), kWorkDirMode) == 0;
}

} // namespace

WorkDirs MakeWorkDirNames(const std::string& retrieval, int pid) {
    WorkDirs d;
    std::string base = retrieval;
    if (base.empty() || base.back() != '/')
        base += '/';
    d.work = base + std::to_string(pid) + "/";
    // Same order as kWorkSubdirs, since the loop pairs them by index: subs[1] gets the "result"
    // name.
    std::string* subs[kWorkSubdirCount] = {&d.cfg, &d.result, &d.tmp, &d.send, &d.err, &d.head};
    for (int i = 0; i < kWorkSubdirCount; ++i)
        *subs[i] = d.work + kWorkSubdirs[i] + "/";
    return d;
}

int CreateWorkDirs(const WorkDirs& dirs, std::string* failed) {
    std::string work = WithoutSlash(dirs.work);
    std::string parent = work.substr(0, work.rfind('/'));
    if (!parent.empty() && SCmkdir(parent.c_str()) != 0) {
        // A failure at the parent or the work folder is reported under the cfg name.
        if (failed != nullptr)
            *failed = dirs.cfg;
        return -1;
    }
    if (!MakeOwnFolder(work)) {
        if (failed != nullptr)
            *failed = dirs.cfg;
        return -1;
    }
    for (const std::string* sub : {&dirs.cfg, &dirs.result, &dirs.tmp, &dirs.send, &dirs.err, &dirs.head}) {
        std::string path = WithoutSlash(*sub);
        // Plain mkdir fails on an existing name; MakeOwnFolder has just left the folder empty.
        if (mkdir(path.c_str(), kWorkDirMode) != 0 || chmod(path.c_str(), kWorkDirMode) != 0) {
            if (failed != nullptr)
                *failed = *sub;
            return -1;
        }
    }
    return 0;
}

int RemoveWorkDir(const WorkDirs& dirs) {
    if (dirs.work.empty())
        return 0;
    std::string work = WithoutSlash(dirs.work);
    struct stat st {};
    // A directory that is already gone counts as removed.
    if (lstat(work.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    return SCrmdir(work.c_str(), 1);
}

} // namespace qv::ezrsv
