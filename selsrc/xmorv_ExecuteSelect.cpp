// The run of every registered expression over the input files in one pass.
//
// Before anything is opened the run refuses a result file that is an input or the schema under
// another name (same device and inode: "/d//x.csv", a link): opening the results truncates them,
// which would destroy that input before it is read. It also refuses several CSV inputs once the
// schema they needed has been dropped.
#include <sys/stat.h>

#include <string>
#include <vector>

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

// The device and inode of an existing file, or nothing.
struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    explicit FileId(const std::string& path) {
        struct stat st;
        if (!path.empty() && stat(path.c_str(), &st) == 0) {
            exists = true;
            device = st.st_dev;
            inode = st.st_ino;
        }
    }
    bool Is(const struct stat& st) const { return exists && st.st_dev == device && st.st_ino == inode; }
};

// An output naming an existing input or the schema file: 05120, -21. The inputs and the schema
// are looked up once, not once for each output.
int CheckOutputsAgainstInputs(SelectContext* c) {
    std::vector<FileId> inputs;
    for (const std::string& in : c->input.paths)
        inputs.emplace_back(in);
    const bool withSchema = c->input.schemaMode != 0 && c->options.inFileType == SEL_INPUT_CSV;
    const FileId schema(withSchema ? c->input.schemaPath : std::string());
    for (const SelQuery* q = c->queries.first; q != nullptr; q = q->next) {
        struct stat out;
        if (q->toStdout || stat(q->outPath.c_str(), &out) != 0)
            continue;
        const char* other = nullptr;
        for (const FileId& in : inputs) {
            if (in.Is(out))
                other = "input file";
        }
        if (other == nullptr && schema.Is(out))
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
