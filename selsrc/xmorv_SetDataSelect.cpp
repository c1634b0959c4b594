// The input files of a search, or standard input (InFileCnt -1).
//
// Several input files are accepted for XML input, and for CSV input only while a schema file is
// set (each CSV file without a schema would bring its own header line).
#include <cerrno>
#include <cstring>
#include <new>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"

namespace {

// Records the input of a search in the context once the arguments have passed a fixed series of
// checks, from the context itself down to each path. The first failed check ends the call with its
// own code, so later paths go unexamined. The checks read the input format, the schema and the
// queries' output paths from the context, so what is accepted depends on the calls made before
// this one. Nothing is stored until every path has passed.
constexpr const char* kModule = "..\\selsrc\\com\\xmorv_SetDataSelect";
constexpr int kErrPath = -7;
constexpr int kErrNamedTwice = -21;
constexpr int kErrInputMissing = -89;
constexpr int kErrInputCount = -91;

// The line comes from the caller because __LINE__ expanded in here would give the same number for
// every refusal.
int Refuse(SelectContext* c, int code, const char* trace, int line) {
    return selRefuse(c, code, trace, kModule, line);
}

// The checks of one path, in their fixed order.
int CheckPath(SelectContext* c, const char* path) {
    QevaMsgContext* m = &c->msg;
    const char* engine = qevaEngineName(m);
    if (path == nullptr) {
        QevaLibLo_SetMessage(m, "05100", 2, 3, engine);
        return Refuse(c, kErrInputMissing, "[ERR][%d],InFile contents are NULL. File[%s(%d)]\n", __LINE__);
    }
    int rc =
        selCheckPathForm(c, path, "input file", kErrPath, "[ERR][%d],InFile name is not a full pass.File[%s(%d)]\n",
                         "[ERR][%d],The input file name is over the maximum length,File[%s(%d)]\n", kModule, __LINE__);
    if (rc != 0)
        return rc;
    // Queries that write to standard output are skipped, as they have no output file to collide
    // with. Only queries already in the context take part in the comparison.
    for (const SelQuery* q = c->queries.first; q != nullptr; q = q->next) {
        if (!q->toStdout && qevaIsSamePath(path, q->outPath.c_str()) != 0) {
            QevaLibLo_SetMessage(m, "05120", 4, path, "input file", "output file", engine);
            return Refuse(c, kErrNamedTwice, "[ERR][%d],InFile repeats with OutFile.File[%s(%d)]\n", __LINE__);
        }
    }
    // schemaPath counts only while schemaMode is nonzero.
    if (c->input.schemaMode != 0 && qevaIsSamePath(path, c->input.schemaPath.c_str()) != 0) {
        QevaLibLo_SetMessage(m, "05120", 4, path, "input file", "schema file", engine);
        return Refuse(c, kErrNamedTwice, "[ERR][%d],InFile repeats with schema file.File[%s(%d)]\n", __LINE__);
    }
    int32_t call = 0;
    int32_t err = 0;
    rc = qevaCheckReadFile(path, &call, &err);
    if (rc != 0) {
        const char* type = c->options.inFileType == SEL_INPUT_XML ? "XML" : "CSV";
        selFileCheckMessage(c, rc, path, QEVA_FILE_INPUT, type, call, err, kModule, __LINE__);
        return Refuse(c, kErrPath, "[ERR][%d],The input file cannot be opened,File[%s(%d)]\n", __LINE__);
    }
    return 0;
}

} // namespace

extern "C" int xmorv_SetDataSelect(SelectContext* c, int32_t InFileCnt, const char* const* InFile) {
    if (c == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&c->msg);
    QevaMsgContext* m = &c->msg;
    const char* engine = qevaEngineName(m);
    int rc = selCheckInitialized(c, "[ERR][%d],Extraction library information is non-initialization. File[%s(%d)]\n",
                                 kModule, __LINE__);
    if (rc != 0)
        return rc;
    // With SEL_INPUT_STDIN at -1, a count of -1 passes here, while 0 and -2 are refused.
    if (InFileCnt == 0 || InFileCnt < SEL_INPUT_STDIN) {
        QevaLibLo_SetMessage(m, "05100", 2, 2, engine);
        return Refuse(c, kErrInputCount, "[ERR][%d],InFile number is less than 0 or -2. File[%s(%d)]\n", __LINE__);
    }
    // The schema has to be set before this call: two CSV files with schemaMode 0 are refused,
    // while one file or standard input passes.
    if (c->options.inFileType == SEL_INPUT_CSV && c->input.schemaMode == 0 && InFileCnt >= 2) {
        QevaLibLo_SetMessage(m, "05141", 1, engine);
        return Refuse(c, kErrInputCount,
                      "[ERR][%d],InFile number is a plural number, and InFile type is CSV. File[%s(%d)]\n", __LINE__);
    }
    // For standard input the array is never read, so InFile may be null then.
    if (InFileCnt > 0) {
        if (InFile == nullptr) {
            QevaLibLo_SetMessage(m, "05100", 2, 3, engine);
            return Refuse(c, kErrInputMissing, "[ERR][%d],InFile is NULL. File[%s(%d)]\n", __LINE__);
        }
        for (int32_t i = 0; i < InFileCnt; ++i) {
            rc = CheckPath(c, InFile[i]);
            if (rc != 0)
                return rc;
        }
    }
    // selSetInDataInf: the new record replaces the old one only when it is complete.
    try {
        // Everything that can run out of memory happens on this local list, so a bad_alloc leaves
        // the previous input untouched.
        std::vector<std::string> paths;
        uint64_t bytes = 0;
        if (InFileCnt == SEL_INPUT_STDIN) {
            paths.emplace_back();
            bytes = 1;
        } else {
            for (int32_t i = 0; i < InFileCnt; ++i) {
                paths.emplace_back(InFile[i]);
                // The extra 1 per path leaves room for a terminator: "/a" and "/b.c" give 3 + 5 =
                // 8. Standard input, held as one empty path, gives 1 by the same sum.
                bytes += paths.back().size() + 1;
            }
        }
        // The swap allocates nothing, so paths, count and size change together; the old paths are
        // freed with the local list.
        c->input.paths.swap(paths);
        c->input.count = InFileCnt == SEL_INPUT_STDIN ? 1 : InFileCnt;
        c->input.pathBytes = bytes;
    } catch (const std::bad_alloc&) {
        qevaMemoryShortMsg(m, "malloc", ENOMEM, kModule, __LINE__);
        qevaAddErrTrace(m->errTrace, "[ERR][%d],selSetInDataInf error. File[%s(%d)]\n", QEVA_ERR_MEMORY, kModule,
                        __LINE__);
        return selFail(c, QEVA_ERR_MEMORY);
    }
    return 0;
}
