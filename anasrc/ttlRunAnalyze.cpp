// The steps of an aggregation run after its checks (see ttlRunAnalyze.h).
#include "anasrc/ttlRunAnalyze.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "anasrc/q_mkr.h"
#include "anasrc/ttlAnalyzeThreads.h"
#include "anasrc/t_outcsv.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaConvOut.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaResultFile.h"
#include "qevasrc/qevaXmlName.h"

namespace {

// Carries one aggregation from its input records to the finished result: records go into a
// grouping tree, and the tree's leaves are then written out with each subtotal behind its details.
// One work record holds everything a run acquires, and its flags tell the clean-up what has to be
// undone. The in-memory run sets up, reads, opens the result, writes, closes and frees, and the
// first failing code skips the steps after it except the clean-up. Reading comes before opening,
// so bad input ends the run before a result file exists.
constexpr const char* kModule = "..\\anasrc\\com\\xmorv_GetAnalyze";
constexpr const char* kStandardOutput = "(standard output)";
constexpr int64_t kStackEntryFigure = 8; // nominal bytes of one element-stack entry
// The group value table of the row writer as the figure counts it: a head and its first capacity of
// item-value entries. The writer takes the group values straight from the leaf and keeps no such
// table, but the figure is the one callers compare runs by, so it keeps the table's share.
constexpr int64_t kGroupValueCapacity = 8;
constexpr int64_t kGroupValueEntryFigure = 48;
constexpr int64_t kGroupValueHeadFigure = 8;
// The code from ttlAnalyzeRecord that gets a fuller trace, with the offset, file and number of the
// record at fault.
constexpr int kDefective = -20;

void Trace(QevaMsgContext* ctx, int rc, const char* text, int line) {
    ttlExprTrace(ctx, kModule, rc, text, line);
}

QevaMsgContext* Msg(AnalyzeWork* w) {
    return &w->context->msg;
}

// Called back by the CSV reader for a record; `user` is the work that ttlReadIntoHydra put into
// the consumer. A nonzero code goes back to the reader.
int InsertRecord(CsvReader* reader, GroupKeyRecord* key, void* user) {
    auto* w = static_cast<AnalyzeWork*>(user);
    return iMakeHydra(w->info, w->info->existing, key, reader->fields, w->context->charCode, w->hydra,
                      w->context->phase, reader, Msg(w));
}

int HintRecord(const GroupValue* values, void* user) {
    auto* w = static_cast<AnalyzeWork*>(user);
    return ttlHydraAhead(w->hydra, w->info->group, values);
}

// Rounds the formula set's estimate up to a whole number of steps, with one step as the least.
// With a step of S, an estimate of 0 gives S, S gives S, and S + 1 gives 2S.
int32_t LineCapacity(const QevaRpnFormulaSet* set) {
    int64_t figure = set != nullptr ? set->errorEstimate : 0;
    int64_t capacity = (figure + ANALYZE_LINE_BUFFER_STEP - 1) / ANALYZE_LINE_BUFFER_STEP * ANALYZE_LINE_BUFFER_STEP;
    return static_cast<int32_t>(capacity < int64_t{ANALYZE_LINE_BUFFER_STEP} ? int64_t{ANALYZE_LINE_BUFFER_STEP}
                                                                             : capacity);
}

// For messages only: a null path stands for standard output, and the text returned is not a file
// that can be opened.
const char* OutName(const AnalyzeContext* c) {
    return c->outPath != nullptr ? c->outPath : kStandardOutput;
}

} // namespace

extern "C" {

// Returns at the first failure and leaves what it has acquired in the work, so the caller must
// pass the work to ttlWorkFree on failure as well. The clearing at the top is what lets
// ttlWorkFree tell acquired parts from those never reached.
int ttlWorkInit(AnalyzeWork* work, AnalyzeContext* context, const char* Gcondition, const char* Rcondition) {
    std::memset(work, 0, sizeof *work);
    work->context = context;
    // Zero would be a valid descriptor, so "not open" has to be set apart from the clearing.
    work->fd = -1;
    QevaMsgContext* ctx = &context->msg;
    int rc = ttlMemReservInit(&work->pool, ANALYZE_POOL_KILOBYTES, 0, ctx);
    if (rc != 0) {
        Trace(ctx, rc, "ttlMemReservInit error", __LINE__);
        return rc;
    }
    if (context->inputType == ANALYZE_IN_CSV) {
        rc = ttlCsvReaderInit(&work->reader, context, &work->pool, ctx);
        if (rc != 0) {
            Trace(ctx, rc, "ttlMakeCsvAutomaton error", __LINE__);
            return rc;
        }
        // Set only after the reader was set up, since ttlWorkFree releases the reader on this flag
        // alone.
        work->readerReady = 1;
    }
    rc = iAnalyzeFormula(&work->set, context, Gcondition, Rcondition, &work->info, ctx);
    if (rc != 0) {
        Trace(ctx, rc, "iAnalyzeFormula error", __LINE__);
        return rc;
    }
    // The tree is laid out from the analysed formula, so this has to follow iAnalyzeFormula, which
    // sets work->info.
    rc = iInitHydra(context, work->info, &work->hydra, ctx);
    if (rc != 0) {
        Trace(ctx, rc, "iInitHydra error", __LINE__);
        return rc;
    }
    return QEVA_OK;
}

int InsertXmlRecord(XmlSearch* search, GroupKeyRecord* key, void* user) {
    auto* w = static_cast<AnalyzeWork*>(user);
    return iMakeHydraXml(w->info, w->info->existing, key, search, w->context->charCode, w->hydra, w->context->phase,
                         Msg(w));
}

// The search state is stored in the work before it is filled, so ttlWorkFree releases it even when
// its set-up fails halfway. It stays alive after reading because the memory figures still count
// its pools and its stack.
int ReadXml(AnalyzeWork* work) {
    QevaMsgContext* ctx = Msg(work);
    work->xmlSearch = static_cast<XmlSearch*>(std::calloc(1, sizeof(XmlSearch)));
    if (work->xmlSearch == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    int rc = ttlWorkAllocToSearch(work->xmlSearch, work->context, work->info, ctx);
    if (rc != 0) {
        Trace(ctx, rc, "ttlWorkAllocToSearch error", __LINE__);
        return rc;
    }
    XmlConsumer consumer{&InsertXmlRecord, work};
    rc = ttlXmlReadFile(work->xmlSearch, &consumer, ctx);
    if (rc != 0)
        Trace(ctx, rc, "ttlXmlReadFile error", __LINE__);
    // Taken over on failure too, before the code is returned.
    work->memMax = work->xmlSearch->memMax;
    return rc;
}

int ttlReadIntoHydra(AnalyzeWork* work) {
    QevaMsgContext* ctx = Msg(work);
    if (work->context->inputType == ANALYZE_IN_XML)
        return ReadXml(work);
    if (!work->readerReady)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    // A nonzero return means the input has been read in full by the threaded way; on 0 it is read
    // here, record by record.
    if (ttlReadIntoHydraThreaded(work)) {
        work->memMax = work->reader.memMax;
        return QEVA_OK;
    }
    CsvConsumer consumer{&InsertRecord, work, &HintRecord};
    int rc = ttlAnalyzeRecord(&work->reader, work->info, &consumer, ctx);
    if (rc == kDefective) {
        qevaAddErrTrace(ctx->errTrace,
                        "[ERR][%d], ttlAnalyzeRecord error. It is defective in the input file. offset[%" PRId64
                        "] FileName[%s] RecordNo[%" PRId64 "] File[%s(%d)]\n",
                        rc, work->reader.recordStart, work->reader.fileName != nullptr ? work->reader.fileName : "",
                        work->reader.recordNumber, kModule, __LINE__);
    } else if (rc != 0) {
        Trace(ctx, rc, "ttlAnalyzeRecord error", __LINE__);
    }
    work->memMax = work->reader.memMax;
    return rc;
}

// Writes the group titles first and the value titles straight after them. Each group title is
// quoted and followed by a comma, so titles a and b give "a","b", and the value titles can join on
// without a separator of their own.
static int CsvTitleLine(AnalyzeWork* work, bool xmlInput, QevaMsgContext* ctx) {
    const GroupDef* group = work->info->group;
    std::string titles;
    for (int32_t i = 0; i < group->count; ++i) {
        const GroupItemDef& item = group->items[i];
        char title[ANALYZE_MAX_GCONDITION + 64];
        int32_t length = 0;
        if (xmlInput) {
            // XML input: the title is always the label (labels are required there).
            length = item.labelLength;
            std::memcpy(title, item.label, static_cast<size_t>(length));
        } else {
            ttlGroupItemTitle(&item, title, sizeof title, &length);
        }
        titles += "\"" + std::string(title, static_cast<size_t>(length)) + "\",";
    }
    int rc = ttlWriteResult(work, titles.data(), static_cast<int32_t>(titles.size()), ctx);
    if (rc == 0) {
        AnalyzeContext* c = work->context;
        rc = qevaCSVHeaderOut(work->fd, work->output, work->set, c->lineFeedLength, c->lineFeed, ctx);
        // errno is still that of the failed write here, so the message has to be made before other
        // calls can change it.
        if (rc == QEVA_ERR_WRITE)
            qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, OutName(c), QEVA_SYS_WRITE, errno);
    }
    if (rc != 0)
        Trace(ctx, rc, "iOutPutCsvHeader error", __LINE__);
    return rc;
}

int iOutPutCsvHeader(AnalyzeWork* work, QevaMsgContext* ctx) {
    return CsvTitleLine(work, false, ctx);
}

int iOutPutCsvHeaderFromXml(AnalyzeWork* work, QevaMsgContext* ctx) {
    return CsvTitleLine(work, true, ctx);
}

int iOutPutXmlHeader(AnalyzeWork* work, QevaMsgContext* ctx) {
    const AnalyzeContext* c = work->context;
    // Codes other than 1 and 2 are declared as UTF-8.
    const char* encoding = c->charCode == 1 ? "Shift_JIS" : c->charCode == 2 ? "EUC-JP" : "UTF-8";
    std::string head = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\" ?><" +
                       qevaXmlElementName(c->rootTagName, c->charCode) + ">";
    return ttlWriteResult(work, head.data(), static_cast<int32_t>(head.size()), ctx);
}

int iOutPutXmlFooter(AnalyzeWork* work, QevaMsgContext* ctx) {
    std::string tail = "</" + qevaXmlElementName(work->context->rootTagName, work->context->charCode) + ">";
    return ttlWriteResult(work, tail.data(), static_cast<int32_t>(tail.size()), ctx);
}

// The conversion is built first because the group text is converted with it, and the buffers must
// exist before the head is written through them. After a failure at any point the work still goes
// to ttlWorkFree, which closes a file already open.
int ttlOpenResult(AnalyzeWork* work) {
    AnalyzeContext* c = work->context;
    QevaMsgContext* ctx = Msg(work);
    // The output conversion: escape automaton, character code, error text.
    int rc = ttlBuildConvOut(&c->conv, c->outputType == ANALYZE_OUT_XML ? QEVA_OUT_XML : QEVA_OUT_CSV, c->charCode,
                             c->errorString, ctx);
    if (rc != 0) {
        Trace(ctx, rc, "ttlMakeOutSigma error", __LINE__);
        return rc;
    }
    if (c->outputType == ANALYZE_OUT_CSV) {
        // Without a group text, "-" is used in the CSV output.
        const char* text = c->groupText != nullptr ? c->groupText : "-";
        int n = qevaConvStringData(&c->conv, text, static_cast<int32_t>(std::strlen(text)),
                                   static_cast<int32_t>(std::strlen(text)), ctx);
        if (n < 0) {
            Trace(ctx, n, "qevaConvStringData error", __LINE__);
            return n;
        }
        // The converted text is copied out of the conversion buffer so that it stays valid when
        // that buffer is used again. Its length comes from n, and the terminator is added here,
        // hence the extra byte.
        work->escapedGroupText = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (work->escapedGroupText == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        std::memcpy(work->escapedGroupText, c->conv.convBuffer, static_cast<size_t>(n));
        work->escapedGroupText[n] = '\0';
    }
    // The result appears at its path only when the run has ended well; until then an earlier one
    // stays there as it was.
    work->place = new (std::nothrow) QevaResultPlace;
    if (work->place == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    rc = qevaOpenWholeResult(&work->fd, c->outPath, 1, work->place, ctx);
    if (rc != 0) {
        Trace(ctx, rc, "qevaOpenResultFile error", __LINE__);
        return rc;
    }
    work->fileOpen = 1;
    // From here until ttlCloseResultOk clears it, any early end of the run discards the result.
    work->removeOnFailure = 1;
    work->output = qevaBufIni(ANALYZE_OUTPUT_BUFFER);
    work->line = qevaBufIni(LineCapacity(work->set));
    work->valueCount = work->info->existing != nullptr ? work->info->existing->count : 0;
    work->values = static_cast<QevaItemData*>(
        std::calloc(static_cast<size_t>(work->valueCount > 0 ? work->valueCount : 1), sizeof(QevaItemData)));
    if (work->output == nullptr || work->line == nullptr || work->values == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    if (c->outputType == ANALYZE_OUT_XML) {
        if (c->rootTagName != nullptr)
            rc = iOutPutXmlHeader(work, ctx);
    } else {
        rc = c->inputType == ANALYZE_IN_XML ? iOutPutCsvHeaderFromXml(work, ctx) : iOutPutCsvHeader(work, ctx);
    }
    return rc;
}

// Entries of the full level are details, lower levels are subtotals. A subtotal comes out of the
// tree before its details, so it waits on the stack while they are merged into it. With two group
// items, levels 0, 1, 2a, 2b, 1', 2c are written as 2a, 2b, 1, 2c, 1', 0.
int ttlOutputHydra(AnalyzeWork* work) {
    QevaMsgContext* ctx = Msg(work);
    const int32_t full = work->info->group->count;
    HydraLeafEntry* pending[ANALYZE_OUTPUT_STACK] = {};
    HydraLeafEntry* stack[ANALYZE_OUTPUT_STACK] = {};
    int32_t depth = 0;
    // For XML input no CSV reader was set up, so the origin is an empty name and record 0.
    LeafOrigin origin{work->reader.fileName != nullptr ? work->reader.fileName : "",
                      work->readerReady ? ttlCsvShownRecord(&work->reader) : 0};
    iResetHydraTraversal(work->hydra);
    for (;;) {
        HydraLeafEntry* entry = nullptr;
        int rc = iGetHydra(work->hydra, &entry, ctx);
        if (rc == HYDRA_DONE)
            break;
        if (rc != 0) {
            Trace(ctx, rc, "iGetHydra error", __LINE__);
            return rc;
        }
        const int32_t level = entry->leaf->level;
        // The level indexes pending[] below, so it is checked before use.
        if (level < 0 || level > full)
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        if (level == full) {
            // A detail is merged into the latest subtotal of each lower level, not just the
            // nearest one. Subtotals are therefore not added up from one another, and a level
            // without an entry so far is skipped.
            for (int32_t l = full - 1; l >= 0; --l) {
                if (pending[l] == nullptr)
                    continue;
                rc = iSubLeafCopy(work->info->existing, entry, pending[l], &origin, ctx);
                if (rc != 0) {
                    Trace(ctx, rc, "iSubLeafCopy error", __LINE__);
                    return rc;
                }
            }
        }
        // Replaces the former subtotal of this level, so the details that follow count towards the
        // new one. The slot of the full level is filled as well but never read.
        pending[level] = entry;
        if (depth > 0 && stack[depth - 1]->leaf->level >= level) {
            // An entry of the same or a lower level shows that the ones on top have received all
            // their details, so they are written now, highest level first. The one just read is
            // pushed only afterwards.
            while (depth > 0 && stack[depth - 1]->leaf->level >= level) {
                rc = iOutputRelult(work, stack[--depth], ctx);
                if (rc != 0)
                    return rc;
            }
        }
        // What remains on the stack has strictly rising levels from 0 to full, so it needs at most
        // full + 1 places.
        if (depth >= ANALYZE_OUTPUT_STACK)
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        stack[depth++] = entry;
    }
    // The end of the tree completes whatever still waits; the entry of the lowest level is written
    // last.
    while (depth > 0) {
        int rc = iOutputRelult(work, stack[--depth], ctx);
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

// Writes what is still owed at the end of the output and decides that the result is to be kept.
// The file itself stays open until ttlWorkFree. A failure while writing the XML tail returns
// before the flag is cleared, so that result is discarded.
int ttlCloseResultOk(AnalyzeWork* work) {
    AnalyzeContext* c = work->context;
    QevaMsgContext* ctx = Msg(work);
    int rc = QEVA_OK;
    if (c->outputType == ANALYZE_OUT_XML) {
        rc = iOutputLastXml(work, ctx);
        if (rc == 0 && c->rootTagName != nullptr)
            rc = iOutPutXmlFooter(work, ctx);
        if (rc != 0)
            return rc;
    }
    // Cleared before the arithmetic check, because a run that ends with a warning keeps its
    // result.
    work->removeOnFailure = 0;
    if (c->firstArithmeticError == QEVA_ERR_ZERO_DIVIDE || c->firstArithmeticError == QEVA_ERR_OVERFLOW) {
        // The item is reported counting from 1: an errorItem of 0 appears as 1.
        QevaLibLo_SetMessage(ctx, c->firstArithmeticError == QEVA_ERR_ZERO_DIVIDE ? "02000" : "02001", 2,
                             c->errorItem + 1, qevaEngineName(ctx));
        return c->firstArithmeticError;
    }
    return QEVA_OK;
}

// Can be asked for while parts of the work are not set up: the input list, formula and XML search
// count only when present. The XML stack counts by its capacity, not its depth, so a capacity of
// 64 adds 512 bytes.
uint64_t ttlWorkPassFigure(const AnalyzeWork* work) {
    const AnalyzeContext* c = work->context;
    int64_t figure = c->conv.errorTextLength;
    if (c->inFiles != nullptr)
        figure += static_cast<int64_t>(c->inFiles->sizeFigure);
    if (work->info != nullptr)
        figure += static_cast<int64_t>(work->info->lineSize);
    figure += ttlMemReservSize(work->pool);
    if (work->xmlSearch != nullptr) {
        figure += ttlMemReservSize(work->xmlSearch->recordPool) + ttlMemReservSize(work->xmlSearch->automatonPool);
        figure += static_cast<int64_t>(work->xmlSearch->stackCapacity) * kStackEntryFigure;
    }
    figure += work->memMax;
    figure += static_cast<int64_t>(iGetHydraSize(work->hydra));
    return static_cast<uint64_t>(figure);
}

uint64_t ttlWorkMemFigure(const AnalyzeWork* work) {
    int64_t figure = static_cast<int64_t>(ttlWorkPassFigure(work));
    if (work->escapedGroupText != nullptr)
        figure += static_cast<int64_t>(std::strlen(work->escapedGroupText));
    // This fixed share is 8 * 48 + 8 = 392 bytes, whatever the number of groups.
    figure += kGroupValueCapacity * kGroupValueEntryFigure + kGroupValueHeadFigure;
    figure += ANALYZE_CONV_BUFFER;
    if (work->output != nullptr)
        figure += work->output->capacity;
    if (work->line != nullptr)
        figure += work->line->capacity;
    figure += work->groupKeyBytes + work->valueBytes;
    return static_cast<uint64_t>(figure);
}

// Takes a work at any stage after ttlWorkInit has cleared it, including one whose set-up failed.
// The code passed in comes back unchanged unless it was 0 and closing the result failed.
int ttlWorkFree(AnalyzeWork* work, int rc) {
    AnalyzeContext* c = work->context;
    QevaMsgContext* ctx = Msg(work);
    iFreeXmlOpenState(&work->xml);
    if (work->fileOpen) {
        // A failed run takes its result back; one that ended with an arithmetic warning keeps it.
        if (rc != 0 && rc != QEVA_ERR_ZERO_DIVIDE && rc != QEVA_ERR_OVERFLOW)
            work->removeOnFailure = 1;
        int32_t failedStep = 0;
        // The output buffer is handed over here, so it may be freed only after this call, as
        // happens further down.
        int closed = qevaCloseWholeResult(work->fd, work->output, c->outPath != nullptr ? c->outPath : "", work->place,
                                          work->removeOnFailure == 0, &failedStep, ctx);
        if (closed == QEVA_ERR_WRITE) {
            // The failed step chooses whether the message names the write or the close.
            qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, OutName(c),
                              failedStep == QEVA_STEP_CLOSE ? QEVA_SYS_CLOSE : QEVA_SYS_WRITE, errno);
        }
        if (closed != 0 && rc == 0)
            rc = closed;
        work->fileOpen = 0;
    }
    delete work->place;
    std::free(work->escapedGroupText);
    qevaBufFree(work->line);
    if (work->values != nullptr) {
        // Each item is cleared before the array goes, as the array's own release does not reach
        // what the items hold.
        for (int32_t i = 0; i < work->valueCount; ++i)
            qevaClearItemData(&work->values[i]);
        std::free(work->values);
    }
    qevaFreeItemDataList(&work->stack);
    if (work->info != nullptr) {
        iFreeFormulaInfo(work->info);
        std::free(work->info);
    }
    qevaFreeRpnFormula(&work->set);
    if (work->readerReady)
        ttlCsvReaderFree(&work->reader);
    if (work->xmlSearch != nullptr) {
        ttlWorkFreeToSearch(work->xmlSearch);
        std::free(work->xmlSearch);
    }
    qevaBufFree(work->output);
    // The row is kept behind an untyped pointer; the cast is needed for the string's destructor to
    // run.
    delete static_cast<std::string*>(work->row);
    // Comes after the reader's release, because the reader was set up with this pool.
    ttlMemReservFree(&work->pool);
    iFreeHydra(&work->hydra);
    // Leaves no stale pointers behind; the record needs ttlWorkInit again before another run.
    std::memset(work, 0, sizeof *work);
    return rc;
}

void ttlClearMemUsage(AnalyzeContext* context) {
    context->memInMemory = 0;
    context->memPhase1 = 0;
    context->memPhase2 = 0;
    // A context without buckets has no array, so the pointer is tested before the count is used.
    for (int32_t i = 0; context->bucketMemory != nullptr && i < context->buckets; ++i)
        context->bucketMemory[i] = 0;
}

void ttlClearMemMax(AnalyzeWork* work) {
    work->memMax = 0;
    // The reader's own maximum is cleared too, since ttlReadIntoHydra copies it over the work's
    // and would bring the old one back.
    work->reader.memMax = 0;
    // The XML scanner lives through every pass and bucket of a run, and so does its maximum.
    if (work->xmlSearch != nullptr)
        work->xmlSearch->memMax = 0;
    work->groupKeyBytes = 0;
    work->valueBytes = 0;
}

// Must run while the tree, pools and buffers still stand: ttlWorkFree releases them, and the
// figure is summed from their present sizes.
void ttlSetMemUsageInMemory(AnalyzeWork* work) {
    work->context->memInMemory = ttlWorkMemFigure(work);
}

int ttlRunInMemory(AnalyzeContext* context, const char* Gcondition, const char* Rcondition) {
    AnalyzeWork work;
    int rc = ttlWorkInit(&work, context, Gcondition, Rcondition);
    // Set before reading, because the insert callbacks pass the phase on with each record.
    context->phase = ANALYZE_IN_MEMORY;
    if (rc == 0)
        rc = ttlReadIntoHydra(&work);
    if (rc == 0)
        rc = ttlOpenResult(&work);
    if (rc == 0) {
        const int threaded = ttlOutputHydraThreaded(&work);
        // A positive value means the threaded output wrote everything, a negative one is its error
        // code, and 0 leaves the work to the serial loop.
        rc = threaded > 0 ? QEVA_OK : threaded < 0 ? threaded : ttlOutputHydra(&work);
        if (rc != 0)
            Trace(&context->msg, rc, "Output loop error", __LINE__);
    }
    if (rc == 0) {
        ttlSetMemUsageInMemory(&work);
        rc = ttlCloseResultOk(&work);
    }
    // Reached on every path, so the descriptor and the memory are given back even when the first
    // step failed.
    return ttlWorkFree(&work, rc);
}

} // extern "C"
