/*
 * Takes a search from its registered expressions to committed result files. selRunSearch sets up a
 * SelScan that points at the caller's SelWork and at local search objects, and Build fills all
 * three in a fixed order before any input is read. One return code runs through the stages: a
 * failure skips the later ones, but writing out the buffers and releasing the work memory still
 * happen. Each failed stage adds its own trace line, so the trace reads from the inner cause
 * outwards.
 */
#include "selsrc/selRun.h"

#include <cerrno>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selCount.h"
#include "selsrc/selFormula.h"
#include "selsrc/selIntegrateLogic.h"
#include "selsrc/selScan.h"
#include "selsrc/selSkipChar.h"
#include "selsrc/selSrhInf.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\xmorv_ExecuteSelect";

// Pools of a run: the search objects (path automaton, interval heads) and the two counters.
enum { kObjectPool = 1, kSkipPool = 2, kSeparatorPool = 3 };

// Returns rc unchanged so that a caller can trace and return in one statement. The line comes from
// the caller, because __LINE__ used here would name this function instead.
int Step(QevaMsgContext* ctx, const char* step, int rc, int line) {
    qevaAddErrTrace(ctx->errTrace, "[ERR][%d],%s error. File[%s(%d)]\n", rc, step, kModule, line);
    return rc;
}

// selBufDataOut: the final write of every result buffer (of standard output only after a failed
// run, whose result files are taken back). 0 or the first failure's code.
int BufDataOut(SelWork* work, bool failed, QevaMsgContext* ctx) {
    // Holds the first failure only; the loop goes on so that one bad output does not keep the
    // others from being written.
    int result = 0;
    for (SelOutputEntry& e : work->outputs) {
        if (e.buffer == nullptr || e.fd < 0 || (failed && e.fd != QEVA_STDOUT_FD))
            continue;
        int rc = qevaFinalWriteResultFile(e.fd, e.buffer, ctx);
        if (rc != 0 && result == 0) {
            // Saved before the trace call, which may change errno.
            int err = errno;
            qevaAddErrTrace(ctx->errTrace, "[ERR][%d],qevaFinalWriteResultFile error. File[%s(%d)]\n", rc, kModule,
                            __LINE__);
            if (rc == QEVA_ERR_WRITE) {
                qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT,
                                  e.fd == QEVA_STDOUT_FD ? "(standard output)" : e.outPath.c_str(), QEVA_SYS_WRITE,
                                  err);
            }
            result = Step(ctx, "selBufDataOut", rc, __LINE__);
        }
    }
    return result;
}

// Stops at the first failing step and leaves what was made so far in work, where selRunSearch
// releases it. The judging table comes first because the search objects are built from it.
int Build(const SelRunRequest& r, SelWork* work, SelScan& scan, SelSearchObjects& objects, QevaMsgContext* ctx) {
    int rc = selIntegrateLogicFormula(r.queries, &work->judge, ctx);
    if (rc != 0)
        return Step(ctx, "selIntegrateLogicFormula", rc, __LINE__);
    rc = selEnterFormulas(&work->judge, ctx);
    if (rc != 0)
        return Step(ctx, "selEnterFormulas", rc, __LINE__);
    rc = selMakeJudSearchTbl(r.queries, &work->outputs, ctx);
    if (rc != 0)
        return Step(ctx, "selMakeJudSearchTbl", rc, __LINE__);
    rc = selMakeOutBuf(work, ctx);
    if (rc != 0)
        return Step(ctx, "selMakeOutBuf", rc, __LINE__);
    // Each counter has a pool of its own. The second is made only if the first succeeded, and a
    // failure of either is traced below.
    rc = selCreateCount(&scan.skipCount, r.options, SEL_COUNT_SKIP, work->pools[kSkipPool], ctx);
    if (rc == 0)
        rc = selCreateCount(&scan.separatorCount, r.options, SEL_COUNT_SEPARATOR, work->pools[kSeparatorPool], ctx);
    if (rc != 0)
        return Step(ctx, "selCreateCount", rc, __LINE__);
    // A negative result means there is no default separator byte, and a space stands in.
    int32_t separator = selDefaultSeparator(&r.options->separate);
    scan.separatorByte = separator < 0 ? ' ' : separator;
    rc = selAllocateWorkMemory(work, ctx);
    if (rc != 0)
        return Step(ctx, "selAllocateWorkMemory", rc, __LINE__);
    SelObjContext c;
    c.options = r.options;
    c.lineFeedMode = r.lineFeedMode;
    // Every input type other than XML takes the CSV branch.
    if (r.options->inFileType == SEL_INPUT_XML) {
        rc = selXMLSrhInf(&work->judge, c, work->pools[kObjectPool], &objects, ctx);
        if (rc != 0)
            return Step(ctx, "selXMLSrhInf", rc, __LINE__);
    } else {
        rc = selCSVSrhInf(&work->judge, c, work->pools[kObjectPool], &objects, ctx);
        if (rc != 0)
            return Step(ctx, "selCSVSrhInf", rc, __LINE__);
    }
    // Kept in work because objects ends with the block in selRunSearch.
    work->objectBytes = selSearchObjectBytes(&objects);
    return 0;
}

} // namespace

// The results are emptied first, so a failed run leaves them empty, and *workSize is written only
// on success.
int selRunSearch(const SelRunRequest& r, SelWork* work, std::vector<SelOutputResult>* results, uint64_t* workSize,
                 QevaMsgContext* ctx) {
    results->clear();
    int rc;
    {
        // This inner block ends the scan and the objects before selFreeWorkMemory runs, since both
        // were set up on work. The scan is declared second and so goes first, while the objects it
        // points to still exist.
        SelSearchObjects objects;
        SelScan scan;
        scan.work = work;
        scan.objects = &objects;
        scan.options = r.options;
        scan.ctx = ctx;
        scan.lineFeed = r.lineFeedMode == 1 ? std::string_view("\r\n", 2) : std::string_view("\n", 1);
        scan.schemaInUse = r.options->inFileType == SEL_INPUT_CSV ? r.schemaInUse : 0;
        scan.schemaName = r.schemaPath;
        rc = Build(r, work, scan, objects, ctx);
        if (rc == 0) {
            selMatchSetUp(&scan);
            rc = selReadFile(&scan, r.inputs);
            if (rc != 0)
                Step(ctx, "selReadFile", rc, __LINE__);
        }
        // Hits already handed to standard output's buffer are written also when the run failed.
        int out = BufDataOut(work, rc != 0, ctx);
        // An earlier failure keeps its code; a write failure counts only after a good read, and
        // then it also prevents the commit.
        if (rc == 0)
            rc = out;
        // Only a run that ended well shows its results; selFreeWorkMemory takes the others back.
        if (rc == 0) {
            rc = selCommitOutputTable(&work->outputs, ctx);
            if (rc != 0)
                Step(ctx, "selCommitOutputTable", rc, __LINE__);
        }
        if (rc == 0) {
            // Hit counts and the work size are taken from work now, before its memory is released
            // below.
            for (const SelOutputEntry& e : work->outputs)
                results->push_back(SelOutputResult{e.queryNumber, e.hits});
            *workSize = selComputeWorkSize(work);
        }
    }
    selFreeWorkMemory(work, ctx);
    return rc;
}
