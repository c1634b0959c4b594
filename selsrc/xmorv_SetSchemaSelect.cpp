// The CSV schema file: set (mode 1) or dropped (mode 0).
#include <cerrno>
#include <cstring>
#include <new>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"

namespace {

// Keeps the schema path and its mode in the context as a pair, which xmorv_SetDataSelect consults
// when it judges input files. Dropping the schema needs only an initialized context, while setting
// one runs through checks of format, path, name collisions and readability. The first failure
// returns its code and leaves the earlier pair as it was.
constexpr const char* kModule = "..\\selsrc\\com\\xmorv_SetSchemaSelect";
constexpr int kErrPath = -7;
constexpr int kErrNamedTwice = -21;

int Refuse(SelectContext* c, int code, const char* trace, int line) {
    return selRefuse(c, code, trace, kModule, line);
}

} // namespace

extern "C" int xmorv_SetSchemaSelect(SelectContext* c, int32_t mode, const char* schema) {
    if (c == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&c->msg);
    QevaMsgContext* m = &c->msg;
    const char* engine = qevaEngineName(m);
    int rc = selCheckInitialized(c, "[ERR][%d],Extraction library information is non-initialization. File[%s(%d)]\n",
                                 kModule, __LINE__);
    if (rc != 0)
        return rc;
    // Handled ahead of the other checks, so a schema can be dropped whatever the input format is,
    // and the schema argument is ignored and may be null.
    if (mode == 0) {
        c->input.schemaPath.clear();
        c->input.schemaMode = 0;
        return 0;
    }
    if (mode != 1) {
        QevaLibLo_SetMessage(m, "05100", 2, 2, engine);
        return Refuse(c, QEVA_ERR_ARGUMENT, "[ERR][%d],Error in value of schema specificication mode. File[%s(%d)]\n",
                      __LINE__);
    }
    if (c->options.inFileType == SEL_INPUT_XML) {
        QevaLibLo_SetMessage(m, "05140", 2, 2, engine);
        return Refuse(c, QEVA_ERR_ARGUMENT,
                      "[ERR][%d],Cannot specified external schema file when the input format is the XML. "
                      "File[%s(%d)]\n",
                      __LINE__);
    }
    if (schema == nullptr) {
        QevaLibLo_SetMessage(m, "05100", 2, 3, engine);
        return Refuse(c, QEVA_ERR_ARGUMENT, "[ERR][%d],There is not a physics file name. File[%s(%d)]\n", __LINE__);
    }
    rc = selCheckPathForm(
        c, schema, "schema file", kErrPath, "[ERR][%d],Schema file name is not a full pass.File[%s(%d)]\n",
        "[ERR][%d],The schema file name is over the maximum length,File[%s(%d)]\n", kModule, __LINE__);
    if (rc != 0)
        return rc;
    // Covers the output files of the queries known so far; those writing to standard output have
    // no path to compare.
    for (const SelQuery* q = c->queries.first; q != nullptr; q = q->next) {
        if (!q->toStdout && qevaIsSamePath(schema, q->outPath.c_str()) != 0) {
            QevaLibLo_SetMessage(m, "05120", 4, schema, "schema file", "output file", engine);
            return Refuse(c, kErrNamedTwice, "[ERR][%d],Schema file repeats with OutFile.File[%s(%d)]\n", __LINE__);
        }
    }
    // xmorv_SetDataSelect makes the same comparison from its side, so a file named as both input
    // and schema is refused whichever of the two calls comes second.
    for (const std::string& in : c->input.paths) {
        if (qevaIsSamePath(schema, in.c_str()) != 0) {
            QevaLibLo_SetMessage(m, "05120", 4, schema, "schema file", "input file", engine);
            return Refuse(c, kErrNamedTwice, "[ERR][%d],This schema file is already specified. File[%s(%d)]\n",
                          __LINE__);
        }
    }
    // Both are filled in by the read check and handed to the message, so that it can report what
    // failed.
    int32_t call = 0;
    int32_t err = 0;
    rc = qevaCheckReadFile(schema, &call, &err);
    if (rc != 0) {
        selFileCheckMessage(c, rc, schema, QEVA_FILE_SCHEMA, "schema file", call, err, kModule, __LINE__);
        return Refuse(c, kErrPath, "[ERR][%d],The schema file cannot be opened,File[%s(%d)]\n", __LINE__);
    }
    try {
        // If this assignment runs out of memory, the string keeps its former value and the mode
        // below is not reached, so the earlier schema setting survives.
        c->input.schemaPath = schema;
    } catch (const std::bad_alloc&) {
        return selFail(c, qevaMemoryShortMsg(m, "malloc", ENOMEM, kModule, __LINE__));
    }
    // Set last, so that a nonzero mode always goes with a path that passed every check above.
    c->input.schemaMode = 1;
    return 0;
}
