// The work directory of one retrieval server: "<retrieval folder>/<pid>/" with its six
// subfolders, owned by the server alone (mode 0700) and removed at its end.
//
// The name is steerable by nobody but the server: a symlink found at the name is removed, never
// followed, and a real folder left by an earlier process of the same pid is emptied first, so no
// earlier session's results reach this console. Removal never follows a link either.
#pragma once

#include <string>

namespace qv::ezrsv {

inline constexpr int kWorkSubdirCount = 6;
// In the order they are made.
inline constexpr const char* kWorkSubdirs[kWorkSubdirCount] = {"cfg", "result", "tmp", "send", "err", "head"};
inline constexpr unsigned kWorkDirMode = 0700;

struct WorkDirs {
    std::string work; // each with a trailing "/"
    std::string cfg, result, tmp, send, err, head;
};

// The names below the retrieval folder for the process id.
WorkDirs MakeWorkDirNames(const std::string& retrieval, int pid);
// Makes the work directory and its subfolders. 0; -1 with the folder that failed in *failed.
int CreateWorkDirs(const WorkDirs& dirs, std::string* failed);
// Removes the work directory and everything in it; 0 or -1.
int RemoveWorkDir(const WorkDirs& dirs);

} // namespace qv::ezrsv
