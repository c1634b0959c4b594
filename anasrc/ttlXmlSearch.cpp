// XML input of an aggregation run (see ttlXmlSearch.h).
#include "anasrc/ttlXmlSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaMemReserv.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaLibMsg.h"
#include "anasrc/ttlXmlStatus.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\ttlXmlSearch";
constexpr const char* kStandardInput = "(standard input)";
constexpr int kDefective = -20;
constexpr int kTooLong = -22;

QevaBuf* TraceBuf(QevaMsgContext* ctx) {
    return ctx != nullptr ? ctx->errTrace : nullptr;
}

// Counts from the record's first "<", across blocks: with blockOffset 32768, i 9 and recordStart
// 32700 the position is 78.
int64_t Position(const XmlSearch* x, int32_t i) {
    return x->blockOffset + i + 1 - x->recordStart;
}

int Defect(XmlSearch* x, int32_t i, const char* token, QevaMsgContext* ctx) {
    QevaLibLo_SetMessage(ctx, "04009", 6, x->fileName, x->recordNumber, Position(x, i), token, "XML",
                         qevaEngineName(ctx));
    x->status = XML_ST_ERROR;
    ttlExprTrace(ctx, kModule, kDefective, "A defect is in XML data.", __LINE__);
    return kDefective;
}

// The position in this message is the record's 1-based start in the file, not an offset inside the
// record as in Defect.
int TooLong(XmlSearch* x, QevaMsgContext* ctx) {
    QevaLibLo_SetMessage(ctx, "04004", 5, x->fileName, x->recordNumber, x->recordStart + 1, "XML", qevaEngineName(ctx));
    ttlExprTrace(ctx, kModule, kTooLong, "A record of a search object is beyond size restrictions of 32MB", __LINE__);
    return kTooLong;
}

// Marks gather in x->marks and x->count until the next Append hands them to the collected values.
// Tokens inside tags, comments and the like change nothing.
void Mark(XmlSearch* x, const TokenOutput* o) {
    if (x->collecting && (x->status == XML_ST_CONTENT || x->status == XML_ST_CDATA)) {
        x->marks |= o->mark;
        ++x->count;
    }
}

// Makes room for `more` bytes and a NUL by doubling: with capacity 1024, length 1000 and more 100,
// 1101 bytes are needed and the buffer becomes 2048. When realloc fails the old buffer stays in v,
// still to be freed by ttlWorkFreeToSearch.
int Grow(XmlValueBuffer* v, int32_t more, QevaMsgContext* ctx) {
    if (v->length + more + 1 <= v->capacity)
        return QEVA_OK;
    int32_t capacity = v->capacity > 0 ? v->capacity : XML_VALUE_BUFFER_FIRST;
    while (capacity < v->length + more + 1)
        capacity *= 2;
    auto* bytes = static_cast<char*>(std::realloc(v->bytes, static_cast<size_t>(capacity)));
    if (bytes == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    v->bytes = bytes;
    v->capacity = capacity;
    return QEVA_OK;
}

// Appends the record's raw bytes [from, to) of the block (distribution pass).
int CaptureRaw(XmlSearch* x, int32_t from, int32_t to, QevaMsgContext* ctx) {
    // A negative `from` is the rawFrom of a scan that is between records, so there is nothing to
    // keep.
    if (!x->captureRaw || from < 0 || to <= from)
        return QEVA_OK;
    int64_t need = x->rawLength + (to - from) + 1;
    if (need > x->rawCapacity) {
        // Doubles from one block: with 30000 bytes held and a full block of 32768 to add, 62769
        // are needed and the capacity goes from 32768 to 65536.
        int64_t capacity = x->rawCapacity > 0 ? x->rawCapacity : int64_t{XML_BLOCK_SIZE};
        while (capacity < need)
            capacity *= 2;
        auto* grown = static_cast<char*>(std::realloc(x->raw, static_cast<size_t>(capacity)));
        if (grown == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        x->raw = grown;
        x->rawCapacity = capacity;
    }
    std::memcpy(x->raw + x->rawLength, x->buffer + from, static_cast<size_t>(to - from));
    x->rawLength += to - from;
    return QEVA_OK;
}

// ttlGetElementData: the text from the text start up to `end`, and the pending marks, to every
// path being collected.
int Append(XmlSearch* x, const char* bytes, int32_t length, QevaMsgContext* ctx) {
    for (int32_t k = 0; k < x->matchedCount; ++k) {
        XmlValueBuffer& v = x->values[x->matched[k]];
        if (length > 0) {
            int rc = Grow(&v, length, ctx);
            if (rc != 0)
                return rc;
            std::memcpy(v.bytes + v.length, bytes, static_cast<size_t>(length));
            v.length += length;
            v.bytes[v.length] = '\0';
        }
        // Marks are passed on even when no text precedes the token, so a value made of marked
        // tokens alone still gets them. They are cleared after the loop, not in it, because
        // several paths may match the same element and each needs the same marks.
        v.marks |= x->marks;
        v.count += x->count;
    }
    x->marks = 0;
    x->count = 0;
    return QEVA_OK;
}

int AppendTo(XmlSearch* x, int32_t end, QevaMsgContext* ctx) {
    if (!x->collecting)
        return QEVA_OK;
    // textStart may already lie at or past `end`, as with two adjacent tokens; the length then
    // counts as 0 and just the pending marks are delivered. textStart itself is not moved here.
    int32_t length = end - x->textStart;
    return Append(x, x->buffer + x->textStart, length > 0 ? length : 0, ctx);
}

// ttlDelElementData: bytes of a token that began in the previous block are taken back.
void TakeBack(XmlSearch* x, int32_t bytes) {
    for (int32_t k = 0; k < x->matchedCount; ++k) {
        XmlValueBuffer& v = x->values[x->matched[k]];
        // Stops at 0, because the value may hold fewer bytes than the token had in the previous
        // block.
        v.length = v.length > bytes ? v.length - bytes : 0;
        if (v.bytes != nullptr)
            v.bytes[v.length] = '\0';
    }
}

// The text before a token ending at i: appended, or the token's bytes from the previous block
// taken back.
int TextBeforeToken(XmlSearch* x, const TokenOutput* o, int32_t i, QevaMsgContext* ctx) {
    // i is the token's last byte. "&lt;" (4 bytes) ending at i 9 starts at 6; ending at i 1 it
    // starts at -2, so its first two bytes went into the values with the previous block and are
    // removed again. Pending marks then wait for a later Append.
    int32_t tokenStart = i + 1 - o->length;
    if (tokenStart < 0) {
        TakeBack(x, -tokenStart);
        return QEVA_OK;
    }
    return AppendTo(x, tokenStart, ctx);
}

// ttlXmlGetWorkData for every path being collected: a path keeps the first value of the record.
int Finish(XmlSearch* x, QevaMsgContext* ctx) {
    for (int32_t k = 0; k < x->matchedCount; ++k) {
        int32_t p = x->matched[k];
        XmlValueBuffer& v = x->values[p];
        XmlElementData& e = x->elements[p];
        // A later element of the same path does not replace the first, but its buffer must still
        // be emptied below, or its text would run into the next value.
        if (!e.present) {
            // The extra byte for the NUL means an empty element also gets a text: length 0 with
            // present 1, which differs from an element that did not occur.
            auto* text = static_cast<char*>(ttlMemReserv(&x->recordPool, v.length + 1, ctx));
            if (text == nullptr) {
                ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlXmlGetWorkData error", __LINE__);
                return QEVA_ERR_MEMORY;
            }
            if (v.length > 0)
                std::memcpy(text, v.bytes, static_cast<size_t>(v.length));
            text[v.length] = '\0';
            e = XmlElementData{text, v.length, v.marks, v.count, 1};
        }
        // Only the length is reset; the buffer and its capacity serve the following records.
        v.length = 0;
        v.marks = 0;
        v.count = 0;
    }
    x->collecting = 0;
    x->matchedCount = 0;
    return QEVA_OK;
}

// Collecting starts when a path of the current state is the exact chain of open elements.
void Match(XmlSearch* x, int32_t i) {
    x->matchedCount = 0;
    // The automaton state narrows the choice, and ttlXmlMatchPath then checks each candidate
    // against the whole stack. matched has room for one entry per path.
    for (const KrmOutput* o = x->krm->output; o != nullptr; o = o->next) {
        if (ttlXmlMatchPath(o, x->stack, x->depth))
            x->matched[x->matchedCount++] = o->path;
    }
    // Without a match `collecting` is left as it was, so Start and End must call Finish first;
    // otherwise the previous element's collection would go on.
    if (x->matchedCount > 0) {
        x->collecting = 1;
        x->marks = 0;
        x->count = 0;
        x->textStart = i + 1;
    }
}

// ttlXmlKrmRunPmm: an element with tag number `tag` starts.
int Start(XmlSearch* x, int32_t tag, int32_t i, QevaMsgContext* ctx) {
    x->inRecord = 1;
    // A child ends its parent's value here, before the stack changes: in "<a>x<b>" the value of a
    // is "x".
    if (x->collecting) {
        int rc = Finish(x, ctx);
        if (rc != 0)
            return rc;
    }
    if (x->depth == x->stackCapacity) {
        int32_t capacity = x->stackCapacity + XML_STACK_GROW;
        auto* grown =
            static_cast<XmlStackEntry*>(std::realloc(x->stack, sizeof(XmlStackEntry) * static_cast<size_t>(capacity)));
        if (grown == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        x->stack = grown;
        x->stackCapacity = capacity;
    }
    // The state is saved before the step, so that End can go back by popping. For "<a><b>" the
    // stack holds the root state with a, then the state after a with b.
    x->stack[x->depth++] = XmlStackEntry{x->krm, tag};
    x->krm = ttlKrmStep(&x->karama, x->krm, tag);
    Match(x, i);
    return QEVA_OK;
}

int RecordEnd(XmlSearch* x, int32_t i, QevaMsgContext* ctx) {
    // A record of exactly XML_MAX_RECORD_BYTES passes. The test stands before any key is built or
    // the consumer is called, so an oversized record is not passed on.
    if (x->blockOffset + i + 1 - x->recordStart > XML_MAX_RECORD_BYTES)
        return TooLong(x, ctx);
    int rc = CaptureRaw(x, x->rawFrom, i + 1, ctx);
    // Marks the record's bytes as captured; the rest of the block is not part of it.
    x->rawFrom = -1;
    if (rc != 0)
        return rc;
    GroupKeyRecord* key = nullptr;
    rc = iChgGroupItemXml(x, x->info->group, &key, ctx);
    if (rc != 0) {
        ttlExprTrace(ctx, kModule, rc, "iChgGroupItemXml error. It failed in the conversion of the group item.",
                     __LINE__);
        return rc;
    }
    if (x->consumer.consume != nullptr)
        rc = x->consumer.consume(x, key, x->consumer.user);
    // Measured before the pool is reset, while the record's values still occupy it; afterwards the
    // peak would be missed.
    int64_t memory = ttlMemReservSize(x->recordPool) + XML_BLOCK_SIZE;
    for (int32_t p = 0; p < x->pathCount; ++p)
        memory += x->values[p].capacity;
    // The distribution pass holds the whole record besides, to copy it into its bucket.
    if (x->captureRaw)
        memory += x->rawLength;
    if (memory > x->memMax)
        x->memMax = memory;
    // The consumer's code is held back until the key has been released and then checked, so a
    // failing consumer does not leave the key behind.
    iFreeGroupKey(key);
    x->rawLength = 0;
    if (rc != 0)
        return rc;
    // Element texts lie in this pool, so it may be reset only after the consumer has run, and the
    // elements must be cleared right after it, or they would point at recycled memory.
    rc = ttlMemReservReset(&x->recordPool, ctx);
    if (rc != 0)
        return rc;
    std::memset(x->elements, 0, sizeof(XmlElementData) * static_cast<size_t>(x->pathCount > 0 ? x->pathCount : 1));
    x->inRecord = 0;
    ++x->recordNumber;
    x->recordDone = 1;
    return QEVA_OK;
}

// ttlXmlKrmReturnPmm: the innermost open element ends (whatever the end tag's name).
int End(XmlSearch* x, int32_t i, QevaMsgContext* ctx) {
    // An end tag with nothing open cannot be popped: going on would read the stack at index -1.
    if (x->depth == 0) {
        qevaAddErrTrace(TraceBuf(ctx), "[ERR][%d],ProcStatus[%d] TagNode[%d] RootFlg[%d],File[%s(%d)]\n", kDefective,
                        x->status, 0, x->inRecord, kModule, __LINE__);
        return Defect(x, i, "end tag", ctx);
    }
    if (x->collecting) {
        int rc = Finish(x, ctx);
        if (rc != 0)
            return rc;
    }
    x->krm = x->stack[--x->depth].state;
    if (x->depth > 0) {
        // The parent may be collected again for the text after its child. In "<a>x<b/>y</a>" the
        // value "x" is already present when a ends, so Finish drops "y".
        Match(x, i);
        return QEVA_OK;
    }
    return RecordEnd(x, i, ctx);
}

// The aggregation's side of the shared XML status machine (ttlXmlStatus.h).
struct Host {
    XmlSearch* x;
    QevaMsgContext* ctx;

    // The accessors return references, so the status machine writes straight into XmlSearch. A
    // Host is made anew for each block and holds just its two pointers; what must last longer
    // belongs in XmlSearch.
    int32_t& status() { return x->status; }
    int32_t& pending() { return x->pending; }
    int32_t& inRecord() { return x->inRecord; }
    int32_t& doubleQuoted() { return x->doubleQuoted; }
    int32_t& singleQuoted() { return x->singleQuoted; }
    int32_t& collecting() { return x->collecting; }
    int32_t& skipping() { return x->skipping; }
    int32_t& recordDone() { return x->recordDone; }
    int32_t& textStart() { return x->textStart; }
    XmlDoctype& doctype() { return x->doctype; }
    TokenState*& token() { return x->token; }
    const char* buffer() const { return x->buffer; }
    int32_t length() const { return x->length; }
    TokenState* root() const { return x->sigma.root; }

    // The record's raw bytes are captured from its first "<" on.
    void RecordOpens(int32_t i) {
        x->recordStart = x->blockOffset + i;
        x->rawFrom = i;
        // Raw bytes left from an earlier opening are dropped, so the captured record begins at
        // this "<".
        x->rawLength = 0;
    }
    // The "::" is needed in these forwarders: inside Host the plain name finds the member and
    // hides the function of the same name.
    int Start(int32_t tag, int32_t i) { return ::Start(x, tag, i, ctx); }
    int End(int32_t i) { return ::End(x, i, ctx); }
    int AppendTo(int32_t end) { return ::AppendTo(x, end, ctx); }
    int TextBeforeToken(const TokenOutput* o, int32_t i) { return ::TextBeforeToken(x, o, i, ctx); }
    int Append(const char* bytes, int32_t n) { return ::Append(x, bytes, n, ctx); }
    void Mark(const TokenOutput* o) { ::Mark(x, o); }
    // Unlike Mark, this tests neither the status nor `collecting`; the caller has to know that the
    // reference belongs to a value.
    void MarkReference(const TokenOutput* o) {
        x->marks |= o->mark;
        ++x->count;
    }
    int Defect(int32_t i, const char* token) { return ::Defect(x, i, token, ctx); }
    // Leaves the status as it is, whereas Defect sets XML_ST_ERROR.
    int ControlByte(int32_t i) {
        QevaLibLo_SetMessage(ctx, "04000", 5, x->fileName, x->recordNumber, Position(x, i), "XML",
                             qevaEngineName(ctx));
        ttlExprTrace(ctx, kModule, kDefective, "An error is in the character code of XML data", __LINE__);
        return kDefective;
    }
    int Internal(int line) { return qevaInternalErrMsg(ctx, kModule, line); }
};

// Puts the scan at the start of a file. Allocated buffers, the element stack's capacity and both
// automata are kept, so one XmlSearch can read many files in turn.
void ResetFile(XmlSearch* x) {
    x->token = x->sigma.root;
    x->status = XML_ST_CONTENT;
    x->pending = 0;
    x->inRecord = 0;
    x->doubleQuoted = 0;
    x->singleQuoted = 0;
    x->collecting = 0;
    x->marks = 0;
    x->count = 0;
    x->textStart = 0;
    x->matchedCount = 0;
    // Must be 0 before the first read, since ttlXmlAnalyzeFile adds the old length to blockOffset
    // ahead of each block.
    x->length = 0;
    x->blockOffset = 0;
    x->recordStart = 0;
    x->recordNumber = 1;
    x->skipping = 1;
    x->recordDone = 0;
    x->rawFrom = -1;
    x->rawLength = 0;
    x->krm = x->karama.root;
    x->depth = 0;
    for (int32_t p = 0; p < x->pathCount; ++p) {
        x->values[p].length = 0;
        x->values[p].marks = 0;
        x->values[p].count = 0;
        x->elements[p] = XmlElementData{};
    }
}

} // namespace

extern "C" {

// Equal lengths anchor the path at the top element: steps a, b do not match the stack a, b, c. The
// comparison runs from the innermost element outwards, so a, b against x, b fails at the second
// step.
int ttlXmlMatchPath(const KrmOutput* path, const XmlStackEntry* stack, int32_t depth) {
    if (path->stepCount != depth)
        return 0;
    for (int32_t k = path->stepCount - 1; k >= 0; --k) {
        if (path->steps[k] != stack[k].tag)
            return 0;
    }
    return 1;
}

int ttlWorkAllocToSearch(XmlSearch* x, AnalyzeContext* context, AnalyzeFormulaInfo* info, QevaMsgContext* ctx) {
    // Nothing is freed here, so a search already in use must go through ttlWorkFreeToSearch first.
    // Zeroed pointers also let that function release a set-up that failed halfway.
    std::memset(x, 0, sizeof *x);
    x->context = context;
    x->info = info;
    x->fd = -1;
    x->pathCount = info->paths.count;
    // At least one entry, because calloc of zero elements may return a null pointer, which the
    // test below would take for lack of memory.
    size_t paths = static_cast<size_t>(x->pathCount > 0 ? x->pathCount : 1);
    x->values = static_cast<XmlValueBuffer*>(std::calloc(paths, sizeof(XmlValueBuffer)));
    x->elements = static_cast<XmlElementData*>(std::calloc(paths, sizeof(XmlElementData)));
    x->matched = static_cast<int32_t*>(std::calloc(paths, sizeof(int32_t)));
    x->buffer = static_cast<char*>(std::malloc(XML_BLOCK_SIZE + 1));
    x->stack = static_cast<XmlStackEntry*>(std::calloc(XML_STACK_GROW, sizeof(XmlStackEntry)));
    if (x->values == nullptr || x->elements == nullptr || x->matched == nullptr || x->buffer == nullptr ||
        x->stack == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    x->stackCapacity = XML_STACK_GROW;
    for (int32_t p = 0; p < x->pathCount; ++p) {
        x->values[p].bytes = static_cast<char*>(std::malloc(XML_VALUE_BUFFER_FIRST));
        if (x->values[p].bytes == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        x->values[p].capacity = XML_VALUE_BUFFER_FIRST;
    }
    int rc = ttlMemReservInit(&x->recordPool, XML_RECORD_POOL_KILOBYTES, 0, ctx);
    if (rc == 0)
        rc = ttlMemReservInit(&x->automatonPool, XML_AUTOMATON_POOL_KILOBYTES, 0, ctx);
    if (rc == 0)
        rc = ttlMakeSigma(&x->sigma, info, context->charCode, &x->automatonPool, ctx);
    if (rc == 0)
        rc = ttlXmlMakeKarama(x->pathCount, &info->paths, &x->karama, info->tags.idCounter, &x->automatonPool, ctx);
    if (rc != 0)
        ttlExprTrace(ctx, kModule, rc, "ttlWorkAllocToSearch error", __LINE__);
    return rc;
}

void ttlWorkFreeToSearch(XmlSearch* x) {
    // Standard input is not closed, and -1 means no file is open.
    if (x->fd > STDIN_FILENO)
        close(x->fd);
    // The values array may be missing after a failed allocation, and its buffers must go before
    // the array that points to them.
    for (int32_t p = 0; x->values != nullptr && p < x->pathCount; ++p)
        std::free(x->values[p].bytes);
    std::free(x->values);
    std::free(x->elements);
    std::free(x->matched);
    std::free(x->buffer);
    std::free(x->stack);
    std::free(x->raw);
    std::free(x->workValues);
    ttlMemReservFree(&x->recordPool);
    ttlMemReservFree(&x->automatonPool);
    std::memset(x, 0, sizeof *x);
    x->fd = -1;
}

int ttlXmlScanBuffer(XmlSearch* x, QevaMsgContext* ctx) {
    Host host{x, ctx};
    int rc = ttl::XmlScanBlock(host);
    if (rc == 0 && !x->skipping) {
        // A record still open at the block's end gives up its bytes now, before the next read
        // overwrites the buffer. One that opened at 32000 in a full block adds 768 bytes here and
        // goes on at index 0 of the next block.
        rc = CaptureRaw(x, x->rawFrom, x->length, ctx);
        x->rawFrom = 0;
    }
    return rc;
}

int ttlRunPmmCheck(XmlSearch* x, QevaMsgContext* ctx) {
    Host host{x, ctx};
    if (ttl::XmlEndsClean(host, x->depth))
        return QEVA_OK;
    // With a known expected token the message points at the record's start; without one it gives
    // the position where the file ended.
    const char* expected = ttl::XmlExpectedToken(x->status, x->doubleQuoted != 0, x->singleQuoted != 0);
    if (expected != nullptr) {
        QevaLibLo_SetMessage(ctx, "04001", 6, x->fileName, x->recordNumber, x->recordStart + 1, expected, "XML",
                             qevaEngineName(ctx));
    } else {
        QevaLibLo_SetMessage(ctx, "04000", 5, x->fileName, x->recordNumber, x->blockOffset + x->length - x->recordStart,
                             "XML", qevaEngineName(ctx));
    }
    ttlExprTrace(ctx, kModule, kDefective, "A defect is in XML data.", __LINE__);
    return kDefective;
}

int ttlXmlAnalyzeFile(XmlSearch* x, const char* path, int32_t fileKind, QevaMsgContext* ctx) {
    x->fileName = path != nullptr ? path : kStandardInput;
    x->fileKind = fileKind;
    if (path == nullptr) {
        x->fd = STDIN_FILENO; // descriptors are binary on this system
    } else {
        struct stat st;
        // The existence test comes first, so a missing file is reported as a failed stat and not
        // as a failed open.
        if (stat(path, &st) != 0) {
            qevaSysCallErrMsg(ctx, x->fileKind, path, QEVA_SYS_STATI64, errno);
            return QEVA_ERR_SYSCALL;
        }
        x->fd = open(path, O_RDONLY | O_CLOEXEC);
        if (x->fd < 0) {
            qevaSysCallErrMsg(ctx, x->fileKind, path, QEVA_SYS_OPEN, errno);
            return QEVA_ERR_SYSCALL;
        }
    }
    ResetFile(x);
    int rc = QEVA_OK;
    for (;;) {
        ssize_t n;
        do {
            // A read may return less than a full block, as from a pipe, so the length is what
            // arrived and not XML_BLOCK_SIZE. A read interrupted by a signal is repeated.
            n = read(x->fd, x->buffer, XML_BLOCK_SIZE);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            qevaSysCallErrMsg(ctx, x->fileKind, x->fileName, QEVA_SYS_READ, errno);
            rc = QEVA_ERR_SYSCALL;
            break;
        }
        if (n == 0)
            break;
        // Adds the length of the block before: after reads of 32768 and 100 bytes the offset is 0
        // for the first and 32768 for the second.
        x->blockOffset += x->length;
        x->length = static_cast<int32_t>(n);
        x->buffer[n] = '\0';
        rc = ttlXmlScanBuffer(x, ctx);
        if (rc != 0)
            break;
        // RecordEnd tests records that end; this stops one that is still open, before its values
        // and raw bytes grow by further blocks.
        if (!x->skipping && x->blockOffset + x->length - x->recordStart > XML_MAX_RECORD_BYTES) {
            rc = TooLong(x, ctx);
            break;
        }
    }
    if (rc == 0)
        rc = ttlRunPmmCheck(x, ctx);
    // close stands before the test of rc, so the file is also closed after a failed scan, while
    // its own error is reported only if there was none before.
    if (x->fd > STDIN_FILENO && close(x->fd) != 0 && rc == 0) {
        qevaSysCallErrMsg(ctx, x->fileKind, x->fileName, QEVA_SYS_CLOSE, errno);
        rc = QEVA_ERR_SYSCALL;
    }
    x->fd = -1;
    return rc;
}

int ttlXmlReadFile(XmlSearch* x, const XmlConsumer* consumer, QevaMsgContext* ctx) {
    const AnalyzeInFileList* list = x->context->inFiles;
    if (list == nullptr)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    // The consumer is copied, but what its user pointer refers to must last for the whole run.
    // With no consumer, records are still read and checked, then dropped.
    x->consumer = consumer != nullptr ? *consumer : XmlConsumer{};
    for (int32_t i = 0; i < list->count; ++i) {
        const AnalyzeInFileEntry& e = list->entries[i];
        int rc = ttlXmlAnalyzeFile(x, e.standardInput ? nullptr : e.path, QEVA_FILE_INPUT, ctx);
        // Adds the place in the file to the trace for defects; other failures, such as a record
        // that is too long, are returned without it.
        if (rc == kDefective) {
            qevaAddErrTrace(TraceBuf(ctx),
                            "[ERR][%d], ttlXmlAnalyzeFile error. It is defective in the input file. offset[%" PRId64
                            "] FileName[%s] RecordNo[%" PRId64 "] File[%s(%d)]\n",
                            rc, x->blockOffset, x->fileName, x->recordNumber, kModule, __LINE__);
        }
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

// A group item's column is a path number here. An element that did not occur, or a number out of
// range, leaves the zeroed GroupValue. The texts are not copied but point into the record pool, so
// the call must come before RecordEnd resets it.
int iChgGroupItemXml(XmlSearch* x, const GroupDef* group, GroupKeyRecord** key, QevaMsgContext* ctx) {
    GroupValue values[ANALYZE_MAX_GROUP_ITEMS] = {};
    for (int32_t i = 0; group != nullptr && i < group->count && i < ANALYZE_MAX_GROUP_ITEMS; ++i) {
        int32_t p = group->items[i].column;
        if (p >= 0 && p < x->pathCount && x->elements[p].present) {
            const XmlElementData& e = x->elements[p];
            values[i] = GroupValue{e.text, e.length, e.marks, e.count};
        }
    }
    GroupRecordOrigin origin{x->fileName, x->recordNumber};
    return iChgGroupItemValues(group, values, x->context->charCode, &origin, key, ctx);
}

GroupValue* ttlXmlWorkValues(XmlSearch* x, const ExistingInfo* existing, QevaMsgContext* ctx) {
    int32_t count = existing != nullptr ? existing->count : 0;
    // At least one entry is allocated, so a run without work items also gets a real pointer and
    // NULL can only mean lack of memory.
    int32_t need = count > 0 ? count : 1;
    if (need > x->workValueCapacity) {
        auto* grown =
            static_cast<GroupValue*>(std::realloc(x->workValues, sizeof(GroupValue) * static_cast<size_t>(need)));
        if (grown == nullptr) {
            ttlExprMemory(ctx, kModule, __LINE__);
            return nullptr;
        }
        x->workValues = grown;
        x->workValueCapacity = need;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t p = existing->items[i].column;
        // The array still holds the previous record's values; without this an absent element would
        // show the old one. Each call overwrites the array, so a result is good until the next
        // call or the reset of the record pool.
        x->workValues[i] = GroupValue{};
        if (p >= 0 && p < x->pathCount && x->elements[p].present) {
            const XmlElementData& e = x->elements[p];
            x->workValues[i] = GroupValue{e.text, e.length, e.marks, e.count};
        }
    }
    return x->workValues;
}

int iMakeHydraXml(const AnalyzeFormulaInfo* info, const ExistingInfo* existing, GroupKeyRecord* key, XmlSearch* x,
                  int32_t charCode, Hydra* hydra, int32_t phase, QevaMsgContext* ctx) {
    // values[i] belongs to existing->items[i]. On NULL the message is already set, so just the
    // code is returned.
    GroupValue* values = ttlXmlWorkValues(x, existing, ctx);
    if (values == nullptr)
        return QEVA_ERR_MEMORY;
    GroupRecordOrigin origin{x->fileName, x->recordNumber};
    return ttlHydraInsert(info, existing, key, values, &origin, charCode, hydra, phase, ctx);
}

// Prepares the values as iMakeHydraXml does, but hands on a node and level the caller has already
// found, where iMakeHydraXml passes the formula information and the tree.
int iMakeLeafXml(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, XmlSearch* x, int32_t level,
                 int32_t charCode, Hydra* hydra, int32_t phase, QevaMsgContext* ctx) {
    GroupValue* values = ttlXmlWorkValues(x, existing, ctx);
    if (values == nullptr)
        return QEVA_ERR_MEMORY;
    GroupRecordOrigin origin{x->fileName, x->recordNumber};
    return ttlMakeLeafValues(node, existing, key, values, level, charCode, hydra, phase, &origin, ctx);
}

} // extern "C"
