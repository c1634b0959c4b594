// Registration of one search expression with its write mode and result file (or standard output).
//
// The write check of a result file that does not exist makes the file and removes it again. A
// thousand results in one folder would make and remove a thousand files before the run, each a
// journalled directory change (and, on ext4, a search of the inode allocator past the inodes just
// removed). So a file missing in the folder where the last such check succeeded is taken as
// creatable without making it, as long as that folder is the same directory (device and inode), the
// process may still write and search it, and its file system is writable with inodes left: what
// making the file would have found out. A name that exists in any form (a link too) is checked in
// full as before.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"
#include "selsrc/selKeyword.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\xmorv_AddQuerySelect";

enum : int {
    kErrQueryLength = -84,
    kErrTooMany = -85,
    kErrWriteMode = -86,
    kErrNoQuery = -88,
    kErrStdoutTaken = -92,
    kErrStdoutOnly = -93,
    kErrNamedTwice = -21
};

int Refuse(SelectContext* c, int code, const char* trace, int line) {
    qevaAddErrTrace(c->msg.errTrace, trace, code, kModule, line);
    return code;
}

// The folder part of a full path: up to its last '/' ("/" for a file at the root).
std::string FolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr || slash == path ? std::string("/") : std::string(path, slash);
}

bool StillCreatable(const SelCheckedFolder& checked, const std::string& folder) {
    struct stat st;
    struct statvfs fs;
    return checked.valid && checked.path == folder && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           static_cast<uint64_t>(st.st_dev) == checked.device && static_cast<uint64_t>(st.st_ino) == checked.inode &&
           faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 && statvfs(folder.c_str(), &fs) == 0 &&
           (fs.f_flag & ST_RDONLY) == 0 && (fs.f_files == 0 || fs.f_favail > 0);
}

// The write check of a result file (qevaCheckWriteFile), once per folder for files that do not exist.
int CheckWrite(SelectContext* c, const char* path, int32_t* call, int32_t* err) {
    struct stat st;
    const bool missing = lstat(path, &st) != 0 && errno == ENOENT;
    const std::string folder = missing ? FolderOf(path) : std::string();
    if (missing && StillCreatable(c->checkedFolder, folder))
        return 0;
    const int rc = qevaCheckWriteFile(path, call, err);
    if (missing && rc == 0) {
        struct stat f {};
        c->checkedFolder.valid = stat(folder.c_str(), &f) == 0;
        c->checkedFolder.path = folder;
        c->checkedFolder.device = static_cast<uint64_t>(f.st_dev);
        c->checkedFolder.inode = static_cast<uint64_t>(f.st_ino);
    }
    return rc;
}

int NamedTwice(SelectContext* c, const char* path, const char* other, int line) {
    Refuse(c, kErrNamedTwice, "[ERR][%d],This output file is already specified. File[%s(%d)]\n", line);
    QevaLibLo_SetMessage(&c->msg, "05120", 4, path, "output file", other, qevaEngineName(&c->msg));
    return kErrNamedTwice;
}

// selCheckArgAddQuerySelect: the checks in their fixed order.
int CheckArg(SelectContext* c, const char* Query, int32_t WMode, const char* OutFile) {
    QevaMsgContext* m = &c->msg;
    const char* engine = qevaEngineName(m);
    int rc = selCheckInitialized(c, "[ERR][%d],Handle has not been initialized. File[%s(%d)]\n", kModule, __LINE__);
    if (rc != 0)
        return rc;
    if (c->queries.count >= SEL_QUERY_MAX) {
        Refuse(c, kErrTooMany, "[ERR][%d],The query cannot be registered any further. File[%s(%d)]\n", __LINE__);
        QevaLibLo_SetMessage(m, "05007", 1, engine);
        return kErrTooMany;
    }
    if (Query == nullptr) {
        Refuse(c, kErrNoQuery, "[ERR][%d],The query is not specified. File[%s(%d)]\n", __LINE__);
        QevaLibLo_SetMessage(m, "05100", 2, 2, engine);
        return kErrNoQuery;
    }
    const size_t length = std::strlen(Query);
    if (length == 0 || length > SEL_QUERY_TEXT_MAX) {
        Refuse(c, kErrQueryLength, "[ERR][%d],The number of characters of query is illegal. File[%s(%d)]\n", __LINE__);
        if (length == 0)
            QevaLibLo_SetMessage(m, "05110", 1, engine);
        else
            QevaLibLo_SetMessage(m, "05102", 2, 2, engine);
        return kErrQueryLength;
    }
    if (WMode < 0 || WMode > 2) {
        Refuse(c, kErrWriteMode, "[ERR][%d],Write mode is illegal. File[%s(%d)]\n", __LINE__);
        QevaLibLo_SetMessage(m, "05100", 2, 3, engine);
        return kErrWriteMode;
    }
    if (OutFile == nullptr) {
        if (c->queries.count > 0) {
            Refuse(c, kErrStdoutOnly, "[ERR][%d],Standard output must be an only query. File[%s(%d)]\n", __LINE__);
            QevaLibLo_SetMessage(m, "05144", 1, engine);
            return kErrStdoutOnly;
        }
        return 0;
    }
    if (c->stdoutMark != 0) {
        Refuse(c, kErrStdoutTaken, "[ERR][%d],A query to standard output is already registered. File[%s(%d)]\n",
               __LINE__);
        QevaLibLo_SetMessage(m, "05144", 1, engine);
        return kErrStdoutTaken;
    }
    rc = selCheckPathForm(
        c, OutFile, "output file", QEVA_ERR_OUTPUT_FILE, "[ERR][%d],The output file is not full path. File[%s(%d)]\n",
        "[ERR][%d],The output file name is over the maximum length,File[%s(%d)]\n", kModule, __LINE__);
    if (rc != 0)
        return rc;
    for (const std::string& in : c->input.paths) {
        if (qevaIsSamePath(OutFile, in.c_str()) != 0)
            return NamedTwice(c, OutFile, "input file", __LINE__);
    }
    if (selIsOutputRegistered(&c->queries, OutFile) != 0)
        return NamedTwice(c, OutFile, "output file", __LINE__);
    if (c->input.schemaMode != 0 && qevaIsSamePath(OutFile, c->input.schemaPath.c_str()) != 0)
        return NamedTwice(c, OutFile, "schema file", __LINE__);
    int32_t call = 0;
    int32_t err = 0;
    rc = CheckWrite(c, OutFile, &call, &err);
    if (rc != 0) {
        Refuse(c, QEVA_ERR_OUTPUT_FILE, "[ERR][%d],The output file cannot be opened,File[%s(%d)]\n", __LINE__);
        selFileCheckMessage(c, rc, OutFile, QEVA_FILE_OUTPUT, "output file", call, err, kModule, __LINE__);
        return QEVA_ERR_OUTPUT_FILE;
    }
    return 0;
}

// selSetAddQuerySelect: parse, number and link the expression.
int SetAdd(SelectContext* c, const char* Query, int32_t WMode, const char* OutFile) {
    auto* q = new (std::nothrow) SelQuery;
    if (q == nullptr)
        return qevaMemoryShortMsg(&c->msg, "malloc", ENOMEM, kModule, __LINE__);
    int rc = selEnterKeywords(q, Query, &c->options, &c->queries, &c->msg);
    if (rc != 0) {
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],selEnterKeywords error. File[%s(%d)]\n", rc, kModule, __LINE__);
        delete q;
        return rc;
    }
    try {
        q->text = Query;
        q->writeMode = WMode;
        q->toStdout = OutFile == nullptr;
        if (OutFile != nullptr)
            q->outPath = OutFile;
    } catch (const std::bad_alloc&) {
        delete q;
        return qevaMemoryShortMsg(&c->msg, "malloc", ENOMEM, kModule, __LINE__);
    }
    int32_t number = selRegisterQuery(&c->queries, q);
    if (number < 0) {
        delete q;
        return qevaInternalErrMsg(&c->msg, kModule, __LINE__);
    }
    c->queryMemory += selQueryShare(q);
    if (q->toStdout)
        c->stdoutMark = 1;
    return number;
}

} // namespace

extern "C" int xmorv_AddQuerySelect(SelectContext* c, const char* Query, int32_t WMode, const char* OutFile,
                                    const char*, const char*, const char*) {
    if (c == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&c->msg);
    int rc = CheckArg(c, Query, WMode, OutFile);
    if (rc != 0) {
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],selCheckArgAddQuerySelect error. File[%s(%d)]\n", rc, kModule,
                        __LINE__);
        return selFail(c, rc);
    }
    rc = SetAdd(c, Query, WMode, OutFile);
    if (rc < 0) {
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],selSetAddQuerySelect error. File[%s(%d)]\n", rc, kModule, __LINE__);
        return selFail(c, rc);
    }
    return rc;
}
