// The settings of bucketed runs: work folder, bucket count and threshold. A rejected value leaves
// the previous setting in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anasrc/ttlContext.h"
#include "anasrc/xmorv_GetAnalyze.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Source name put into the trace entries, next to the line number from __LINE__.
constexpr const char* kModule = "..\\anasrc\\com\\xmorv_InitDHAnalyze";
// Shared by the refusals of a folder: not a full path, too long, not a directory, bucket files
// present, or the probe file not created. Failures of stat and opendir give QEVA_ERR_SYSCALL
// instead.
constexpr int kErrWorkFolder = -65;
// The probe file is open to its owner alone for the short time it exists.
constexpr int kProbeMode = 0600;

QevaMsgContext* Msg(AnalyzeContext* context) {
    return &context->msg;
}
const char* Engine(AnalyzeContext* context) {
    return qevaEngineName(&context->msg);
}
const char* WorkDirectory() {
    return qevaFileKindText(QEVA_FILE_WORK_DIRECTORY);
}

// Records a failure code in the context and hands it back, so a setter can store and return in one
// statement. The setters use it for failures only, and a null context returns before reaching it.
int Store(AnalyzeContext* context, int rc) {
    context->msg.internalCode = rc;
    return rc;
}

} // namespace

extern "C" {

// Tests the folder in order: it exists, is a directory, holds no bucket files, and takes a new
// file. On 0, *prefix is a malloc'd string the caller must free; for folder "/w" it is "/w/"
// followed by ANALYZE_BUCKET_PREFIX. An error is reported in the context's message and returned,
// but storing it as internalCode is left to the caller.
int iCheckWorkFolder(const char* folder, char** prefix, AnalyzeContext* context) {
    std::string folderPath = std::string(folder) + "/";
    // The trailing "/." makes the lookup go through the folder itself: for "/w" it asks for
    // "/w/.", which fails with ENOTDIR when "/w" is a plain file.
    std::string dot = folderPath + ".";
    struct stat status;
    if (stat(dot.c_str(), &status) != 0) {
        // Copied at once, because the message and trace calls below may change errno.
        int saved = errno;
        if (saved == ENOTDIR) { // the folder names a file
            QevaLibLo_SetMessage(Msg(context), "05124", 3, folderPath.c_str(), WorkDirectory(), Engine(context));
            qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],The work directory is not a directory,File[%s(%d)]\n",
                            kErrWorkFolder, kModule, __LINE__);
            return kErrWorkFolder;
        }
        qevaSysCallErrMsg(Msg(context), QEVA_FILE_WORK_DIRECTORY, folderPath.c_str(), QEVA_SYS_STATI64, saved);
        qevaAddErrTrace(context->msg.errTrace,
                        "[ERR][%d],System call error.FuncName[_stati64],errno[%d],File[%s(%d)]\n", QEVA_ERR_SYSCALL,
                        saved, kModule, __LINE__);
        return QEVA_ERR_SYSCALL;
    }
    if (!S_ISDIR(status.st_mode)) {
        QevaLibLo_SetMessage(Msg(context), "05124", 3, folderPath.c_str(), WorkDirectory(), Engine(context));
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],The work directory is not a directory,File[%s(%d)]\n",
                        kErrWorkFolder, kModule, __LINE__);
        return kErrWorkFolder;
    }
    // Left-over bucket files of an earlier run would be mixed into this one.
    std::string pattern = folderPath + ANALYZE_BUCKET_PREFIX + "*";
    DIR* dir = opendir(folderPath.c_str());
    if (dir == nullptr) {
        int saved = errno;
        // ENOENT counts as "no bucket files"; if the folder has really gone, creating the probe
        // below fails and reports it.
        if (saved != ENOENT) {
            QevaLibLo_SetMessage(Msg(context), "03004", 4, "_findfirsti64", pattern.c_str(), saved, Engine(context));
            qevaAddErrTrace(context->msg.errTrace,
                            "[ERR][%d],System call error.FuncName[_findfirsti64],errno[%d],File[%s(%d)]\n",
                            QEVA_ERR_SYSCALL, saved, kModule, __LINE__);
            return QEVA_ERR_SYSCALL;
        }
    } else {
        bool found = false;
        // readdir returns null both at the end and on an error, and only a changed errno tells
        // them apart, so it must be zero before the loop.
        errno = 0;
        while (dirent* entry = readdir(dir)) {
            // Compares just the prefix length, so a file named exactly like the prefix matches
            // too, such as a probe left by an interrupted call.
            if (std::strncmp(entry->d_name, ANALYZE_BUCKET_PREFIX, std::strlen(ANALYZE_BUCKET_PREFIX)) == 0) {
                found = true;
                break;
            }
        }
        // Taken before closedir, which may set errno itself.
        int saved = errno;
        closedir(dir);
        // A match ends the loop early and takes precedence; the read error is looked at only when
        // nothing was found.
        if (found) {
            QevaLibLo_SetMessage(Msg(context), "05147", 3, folderPath.c_str(), ANALYZE_BUCKET_PREFIX, Engine(context));
            qevaAddErrTrace(context->msg.errTrace,
                            "[ERR][%d],A temporary file exists in a work directory,File[%s(%d)]\n", kErrWorkFolder,
                            kModule, __LINE__);
            return kErrWorkFolder;
        }
        if (saved != 0) {
            QevaLibLo_SetMessage(Msg(context), "03004", 4, "_findfirsti64", pattern.c_str(), saved, Engine(context));
            return QEVA_ERR_SYSCALL;
        }
    }
    // Probe that the folder takes files. The name must be new: it is never truncated, and a link
    // planted under it is not followed.
    std::string probe = folderPath + ANALYZE_BUCKET_PREFIX;
    // O_EXCL also makes this fail with EEXIST if another process has created the same name since
    // the scan.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kProbeMode);
    if (fd < 0) {
        int saved = errno;
        qevaSysCallErrMsg(Msg(context), QEVA_FILE_TEMPORARY, probe.c_str(), QEVA_SYS_OPEN, saved);
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],System call error.FuncName[open],errno[%d],File[%s(%d)]\n",
                        kErrWorkFolder, saved, kModule, __LINE__);
        return kErrWorkFolder;
    }
    close(fd);
    // The probe carries the bucket prefix, so if it stayed, the next check of this folder would
    // refuse it as a left-over.
    unlink(probe.c_str());
    *prefix = static_cast<char*>(std::malloc(probe.size() + 1));
    if (*prefix == nullptr)
        return qevaMemoryShortMsg(Msg(context), "malloc", errno, kModule, __LINE__);
    // The size plus one takes the terminating null along.
    std::memcpy(*prefix, probe.c_str(), probe.size() + 1);
    return 0;
}

// Checks the name, then the folder, and replaces workPrefix only after both succeed. A null
// WorkFolder is no error: it removes the setting. The context owns workPrefix, so pointers to the
// old string are invalid after a successful call.
int xmorv_SetWorkFolderAnalyze(AnalyzeContext* context, const char* WorkFolder) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(Msg(context));
    if (WorkFolder == nullptr) {
        std::free(context->workPrefix);
        context->workPrefix = nullptr;
        return 0;
    }
    // Counting stops at one past the limit, so the cast cannot overflow for a huge string and a
    // longer name still shows up as QEVA_MAX_WORK_FOLDER + 1 in the length test below.
    int32_t length = static_cast<int32_t>(strnlen(WorkFolder, QEVA_MAX_WORK_FOLDER + 1));
    if (qevaCheckFullPathFolder(length, WorkFolder) != 0) {
        QevaLibLo_SetMessage(Msg(context), "05121", 3, WorkFolder, WorkDirectory(), Engine(context));
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],The work directory is not full path,File[%s(%d)]\n",
                        kErrWorkFolder, kModule, __LINE__);
        return Store(context, kErrWorkFolder);
    }
    if (length > QEVA_MAX_WORK_FOLDER) {
        QevaLibLo_SetMessage(Msg(context), "05125", 3, WorkFolder, WorkDirectory(), Engine(context));
        qevaAddErrTrace(context->msg.errTrace,
                        "[ERR][%d],The work directory name is over the maximum length,File[%s(%d)]\n", kErrWorkFolder,
                        kModule, __LINE__);
        return Store(context, kErrWorkFolder);
    }
    // The new prefix is held in a local until the check has passed, so a failure leaves
    // context->workPrefix valid.
    char* prefix = nullptr;
    int rc = iCheckWorkFolder(WorkFolder, &prefix, context);
    if (rc != 0) {
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],iCheckWorkFolder error,File[%s(%d)]\n", rc, kModule,
                        __LINE__);
        return Store(context, rc);
    }
    std::free(context->workPrefix);
    context->workPrefix = prefix;
    return 0;
}

// Sets the bucket count, from ANALYZE_MIN_BUCKETS to ANALYZE_MAX_BUCKETS inclusive, and keeps
// bucketMemory at one int64_t for each bucket. The two fields must change together, or indexing by
// the count would run past the table.
int xmorv_SetDHBucketAnalyze(AnalyzeContext* context, int32_t Buckets) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(Msg(context));
    if (Buckets < ANALYZE_MIN_BUCKETS || Buckets > ANALYZE_MAX_BUCKETS) {
        QevaLibLo_SetMessage(Msg(context), "05100", 2, 2, Engine(context));
        qevaAddErrTrace(context->msg.errTrace,
                        "[ERR][%d],The mistake is found in the setting of the number of buckets,File[%s(%d)]\n",
                        QEVA_ERR_ARGUMENT, kModule, __LINE__);
        return Store(context, QEVA_ERR_ARGUMENT);
    }
    // An unchanged count keeps the present table with its contents; a new count starts with a
    // zeroed table and drops the old values.
    if (Buckets != context->buckets) {
        // Allocated before the old table is freed, so when memory runs out the old table and count
        // still match.
        auto* table = static_cast<int64_t*>(std::calloc(static_cast<size_t>(Buckets), sizeof(int64_t)));
        if (table == nullptr)
            return Store(context, qevaMemoryShortMsg(Msg(context), "calloc", errno, kModule, __LINE__));
        std::free(context->bucketMemory);
        context->bucketMemory = table;
        context->buckets = Buckets;
    }
    return 0;
}

// Takes a threshold from 1 up to the largest int32_t; zero and negative values are refused before
// the field is touched.
int xmorv_SetDHThresholdAnalyze(AnalyzeContext* context, int32_t Threshold) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(Msg(context));
    if (Threshold < 1) {
        QevaLibLo_SetMessage(Msg(context), "05100", 2, 2, Engine(context));
        qevaAddErrTrace(context->msg.errTrace,
                        "[ERR][%d],The mistake is found in the setting of the threshold,File[%s(%d)]\n",
                        QEVA_ERR_ARGUMENT, kModule, __LINE__);
        return Store(context, QEVA_ERR_ARGUMENT);
    }
    context->threshold = Threshold;
    return 0;
}

} // extern "C"
