// The run of every registered expression over the input files in one pass.
//
// Before anything is opened the run refuses a result file that is an input or the schema under
// another name (same device and inode: "/d//x.csv", a link): opening the results truncates them,
// which would destroy that input before it is read. It also refuses several CSV inputs once the
// schema they needed has been dropped.
#include <sys/stat.h>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"
#include "selsrc/selRun.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\xmorv_ExecuteSelect";
constexpr int kErrNoQuery = -88;
constexpr int kErrNoInput = -89;
constexpr int kErrInputCount = -91;
constexpr int kErrNamedTwice = -21;

int Refuse(SelectContext* c, int code, const char* trace, int line) {
    return selRefuse(c, code, trace, kModule, line);
}

bool SameFile(const struct stat& a, const std::string& path) {
    struct stat b;
    return !path.empty() && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An output naming an existing input or the schema file: 05120, -21.
int CheckOutputsAgainstInputs(SelectContext* c) {
    for (const SelQuery* q = c->queries.first; q != nullptr; q = q->next) {
        struct stat out;
        if (q->toStdout || stat(q->outPath.c_str(), &out) != 0)
            continue;
        const char* other = nullptr;
        for (const std::string& in : c->input.paths) {
            if (SameFile(out, in))
                other = "input file";
        }
        if (other == nullptr && c->input.schemaMode != 0 && c->options.inFileType == SEL_INPUT_CSV &&
            SameFile(out, c->input.schemaPath))
            other = "schema file";
        if (other != nullptr) {
            QevaLibLo_SetMessage(&c->msg, "05120", 4, q->outPath.c_str(), "output file", other,
                                 qevaEngineName(&c->msg));
            return Refuse(c, kErrNamedTwice, "[ERR][%d],This output file is already specified. File[%s(%d)]\n",
                          __LINE__);
        }
    }
    return 0;
}

} // namespace

extern "C" int xmorv_ExecuteSelect(SelectContext* c) {
    if (c == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&c->msg);
    c->lastResults.clear();
    QevaMsgContext* m = &c->msg;
    const char* engine = qevaEngineName(m);
    int rc = selCheckInitialized(c, "[ERR][%d],Handle has not been initialized. File[%s(%d)]\n", kModule, __LINE__);
    if (rc != 0)
        return rc;
    if (c->queries.count == 0) {
        QevaLibLo_SetMessage(m, "05008", 1, engine);
        return Refuse(c, kErrNoQuery, "[ERR][%d],Query is not specified. File[%s(%d)]\n", __LINE__);
    }
    if (c->input.count == 0) {
        QevaLibLo_SetMessage(m, "05009", 1, engine);
        return Refuse(c, kErrNoInput, "[ERR][%d],InFile is not specified. File[%s(%d)]\n", __LINE__);
    }
    if (c->options.inFileType == SEL_INPUT_CSV && c->input.schemaMode == 0 && c->input.count >= 2) {
        QevaLibLo_SetMessage(m, "05141", 1, engine);
        return Refuse(c, kErrInputCount,
                      "[ERR][%d],InFile number is a plural number, and InFile type is CSV. File[%s(%d)]\n", __LINE__);
    }
    rc = CheckOutputsAgainstInputs(c);
    if (rc != 0)
        return rc;
    c->schemaInUse = c->input.schemaMode != 0 ? 1 : 0;
    SelRunRequest r;
    r.queries = &c->queries;
    r.options = &c->options;
    r.lineFeedMode = c->lineFeedMode;
    r.inputs = c->input.paths;
    r.schemaInUse = c->schemaInUse;
    r.schemaPath = c->input.schemaPath;
    uint64_t workSize = 0;
    rc = selRunSearch(r, &c->work, &c->lastResults, &workSize, m);
    if (rc != 0)
        return selFail(c, rc);
    c->workSize = workSize;
    return 0;
}
