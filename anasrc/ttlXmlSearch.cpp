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

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\ttlXmlSearch";
constexpr const char* kStandardInput = "(standard input)";
constexpr int kDefective = -20;
constexpr int kTooLong = -22;

QevaBuf* TraceBuf(QevaMsgContext* ctx) {
    return ctx != nullptr ? ctx->errTrace : nullptr;
}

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

int TooLong(XmlSearch* x, QevaMsgContext* ctx) {
    QevaLibLo_SetMessage(ctx, "04004", 5, x->fileName, x->recordNumber, x->recordStart + 1, "XML", qevaEngineName(ctx));
    ttlExprTrace(ctx, kModule, kTooLong, "A record of a search object is beyond size restrictions of 32MB", __LINE__);
    return kTooLong;
}

bool Comment(int32_t status) {
    return status == XML_ST_COMMENT_OUT || status == XML_ST_COMMENT_IN;
}

void Mark(XmlSearch* x, const TokenOutput* o) {
    if (x->collecting && (x->status == XML_ST_CONTENT || x->status == XML_ST_CDATA)) {
        x->marks |= o->mark;
        ++x->count;
    }
}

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
    if (!x->captureRaw || from < 0 || to <= from)
        return QEVA_OK;
    int64_t need = x->rawLength + (to - from) + 1;
    if (need > x->rawCapacity) {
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
    int32_t length = end - x->textStart;
    return Append(x, x->buffer + x->textStart, length > 0 ? length : 0, ctx);
}

// ttlDelElementData: bytes of a token that began in the previous block are taken back.
void TakeBack(XmlSearch* x, int32_t bytes) {
    for (int32_t k = 0; k < x->matchedCount; ++k) {
        XmlValueBuffer& v = x->values[x->matched[k]];
        v.length = v.length > bytes ? v.length - bytes : 0;
        if (v.bytes != nullptr)
            v.bytes[v.length] = '\0';
    }
}

// The text before a token ending at i: appended, or the token's bytes from the previous block
// taken back.
int TextBeforeToken(XmlSearch* x, const TokenOutput* o, int32_t i, QevaMsgContext* ctx) {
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
        if (!e.present) {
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
    for (const KrmOutput* o = x->krm->output; o != nullptr; o = o->next) {
        if (ttlXmlMatchPath(o, x->stack, x->depth))
            x->matched[x->matchedCount++] = o->path;
    }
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
    x->stack[x->depth++] = XmlStackEntry{x->krm, tag};
    x->krm = ttlKrmStep(&x->karama, x->krm, tag);
    Match(x, i);
    return QEVA_OK;
}

int RecordEnd(XmlSearch* x, int32_t i, QevaMsgContext* ctx) {
    if (x->blockOffset + i + 1 - x->recordStart > XML_MAX_RECORD_BYTES)
        return TooLong(x, ctx);
    int rc = CaptureRaw(x, x->rawFrom, i + 1, ctx);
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
    int64_t memory = ttlMemReservSize(x->recordPool) + XML_BLOCK_SIZE;
    for (int32_t p = 0; p < x->pathCount; ++p)
        memory += x->values[p].capacity;
    if (memory > x->memMax)
        x->memMax = memory;
    iFreeGroupKey(key);
    x->rawLength = 0;
    if (rc != 0)
        return rc;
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
        Match(x, i);
        return QEVA_OK;
    }
    return RecordEnd(x, i, ctx);
}

void EnterStartTag(XmlSearch* x) {
    x->status = XML_ST_START_TAG;
    x->doubleQuoted = 0;
    x->singleQuoted = 0;
}

// A ">" (also the one of "-->") after an end tag's name ends the element; directly after "<" it
// starts an element of no searched name. Either way content follows.
int CloseTag(XmlSearch* x, int32_t i, QevaMsgContext* ctx) {
    const bool endTag = x->status == XML_ST_END_TAG;
    x->status = XML_ST_CONTENT;
    int rc = endTag ? End(x, i, ctx) : Start(x, 0, i, ctx);
    x->textStart = i + 1;
    return rc;
}

// ttlXmlDefaultChgstatus: one markup token ending at i.
int Markup(XmlSearch* x, const TokenOutput* o, int32_t i, TokenState** state, QevaMsgContext* ctx) {
    const bool in = x->inRecord != 0;
    const int32_t st = x->status;
    const bool quoted = st == XML_ST_START_TAG && (x->doubleQuoted || x->singleQuoted);
    const bool comment = Comment(st);
    const int32_t next = i + 1 < x->length ? static_cast<unsigned char>(x->buffer[i + 1]) : -1;
    int rc = QEVA_OK;
    switch (o->code) {
    case XML_TK_LT:
        if (st == XML_ST_CONTENT) {
            if (!in) {
                x->recordStart = x->blockOffset + i;
                x->rawFrom = i;
                x->rawLength = 0;
                if (next < 0)
                    x->pending = 2;
                else if (next != '!' && next != '?')
                    x->status = XML_ST_AFTER_LT;
            } else {
                x->status = XML_ST_AFTER_LT;
                rc = AppendTo(x, i, ctx);
            }
        } else if (st == XML_ST_CDATA) {
            if (in)
                Mark(x, o);
        } else if (st != XML_ST_PI && !comment) {
            rc = Defect(x, i, "smaller than sign", ctx);
        }
        break;
    case XML_TK_END_TAG:
        if (st == XML_ST_AFTER_LT)
            x->status = XML_ST_END_TAG;
        else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment)
            rc = Defect(x, i, "end tag", ctx);
        break;
    case XML_TK_COMMENT:
        if ((!in && st == XML_ST_CONTENT) || (in && st == XML_ST_AFTER_LT))
            x->status = in ? XML_ST_COMMENT_IN : XML_ST_COMMENT_OUT;
        else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment)
            rc = Defect(x, i, "start of comment", ctx);
        // The dashes of "<!--" must not also close the comment.
        *state = x->sigma.root;
        break;
    case XML_TK_CDATA:
        if (!in && st == XML_ST_CONTENT) {
            x->status = XML_ST_CDATA;
        } else if (in && st == XML_ST_AFTER_LT) {
            x->status = XML_ST_CDATA;
            x->textStart = i + 1;
        } else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment) {
            rc = Defect(x, i, "start of CDATA section", ctx);
        }
        break;
    case XML_TK_SPACE:
    case XML_TK_CR:
    case XML_TK_LF:
    case XML_TK_TAB:
        if (st == XML_ST_AFTER_LT) {
            EnterStartTag(x);
            rc = Start(x, 0, i, ctx);
        }
        break;
    case XML_TK_PI:
        if ((!in && st == XML_ST_CONTENT) || (in && st == XML_ST_AFTER_LT)) {
            if (next < 0)
                x->pending = 1;
            else if (next == '>')
                rc = Defect(x, i + 1, "greater than sign", ctx);
            else
                x->status = XML_ST_PI;
        } else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment) {
            rc = Defect(x, i, "start of processing instruction", ctx);
        }
        break;
    case XML_TK_GT:
        if (quoted) {
        } else if (st == XML_ST_START_TAG) {
            x->status = XML_ST_CONTENT;
            x->textStart = i + 1;
        } else if (st == XML_ST_END_TAG || st == XML_ST_AFTER_LT) {
            rc = CloseTag(x, i, ctx);
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            Mark(x, o);
        }
        break;
    case XML_TK_EMPTY_END:
        if (st == XML_ST_START_TAG && !quoted) {
            x->status = XML_ST_CONTENT;
            x->textStart = i + 1;
            rc = End(x, i, ctx);
        } else if (st == XML_ST_AFTER_LT) {
            x->status = XML_ST_CONTENT;
            rc = Start(x, 0, i, ctx);
            x->textStart = i + 1;
            if (rc == 0)
                rc = End(x, i, ctx);
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            Mark(x, o);
        } else if (st == XML_ST_END_TAG || st == XML_ST_ERROR) {
            rc = Defect(x, i, "end of empty element", ctx);
        }
        break;
    case XML_TK_COMMENT_END:
        if (comment) {
            x->status = XML_ST_CONTENT;
            x->textStart = i + 1;
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            Mark(x, o);
        } else if ((st == XML_ST_START_TAG && !quoted) || st == XML_ST_ERROR) {
            rc = Defect(x, i, "end of comment", ctx);
        } else if (st == XML_ST_END_TAG || st == XML_ST_AFTER_LT) {
            rc = CloseTag(x, i, ctx);
        }
        break;
    case XML_TK_CDATA_END:
        if (st == XML_ST_CDATA) {
            x->status = XML_ST_CONTENT;
            if (in) {
                if (x->collecting)
                    rc = TextBeforeToken(x, o, i, ctx);
                x->textStart = i + 1;
            }
        } else if (st == XML_ST_PI || comment || (in && quoted)) {
        } else {
            rc = Defect(x, i, "end of CDATA section", ctx);
        }
        break;
    case XML_TK_PI_END:
        if (st == XML_ST_PI) {
            x->status = XML_ST_CONTENT;
            x->textStart = i + 1;
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            Mark(x, o);
        } else if ((st == XML_ST_START_TAG && !quoted) || st == XML_ST_END_TAG || st == XML_ST_AFTER_LT ||
                   st == XML_ST_ERROR) {
            rc = Defect(x, i, "end of processing instruction", ctx);
        }
        break;
    case XML_TK_DQUOTE:
        if (st == XML_ST_START_TAG && !x->singleQuoted)
            x->doubleQuoted = !x->doubleQuoted;
        Mark(x, o);
        break;
    case XML_TK_SQUOTE:
        if (st == XML_ST_START_TAG && !x->doubleQuoted)
            x->singleQuoted = !x->singleQuoted;
        Mark(x, o);
        break;
    case XML_TK_REF_LT:
    case XML_TK_REF_GT:
    case XML_TK_REF_AMP:
    case XML_TK_REF_APOS:
    case XML_TK_REF_QUOT:
        if (in && st == XML_ST_CONTENT && x->collecting) {
            rc = TextBeforeToken(x, o, i, ctx);
            if (rc == 0) {
                // The character in place of the reference, its mark counted once.
                x->marks |= o->mark;
                ++x->count;
                char c = static_cast<char>(o->character);
                rc = Append(x, &c, 1, ctx);
            }
            x->textStart = i + 1;
        } else if (in && st == XML_ST_CDATA) {
            Mark(x, o);
        }
        break;
    case XML_TK_AMP:
        Mark(x, o);
        break;
    case XML_TK_DOCTYPE:
        // A document type declaration is no element: ttlXmlScanBuffer skips it whole.
        if ((!in && st == XML_ST_CONTENT) || (in && st == XML_ST_AFTER_LT)) {
            x->status = XML_ST_DOCTYPE;
            ttlXmlDoctypeBegin(&x->doctype);
        }
        break;
    default:
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    return rc;
}

// ttlXmlTagChgstatus: the start tag of an element name used in a path (status 6 only).
int SearchTag(XmlSearch* x, const TokenOutput* o, int32_t i, QevaMsgContext* ctx) {
    int rc = QEVA_OK;
    switch (o->code) {
    case 1:
        x->status = XML_ST_CONTENT;
        rc = Start(x, o->tag, i, ctx);
        x->textStart = i + 1;
        break;
    case 3:
        x->status = XML_ST_CONTENT;
        rc = Start(x, o->tag, i, ctx);
        x->textStart = i + 1;
        if (rc == 0)
            rc = End(x, i, ctx);
        break;
    default:
        EnterStartTag(x);
        rc = Start(x, o->tag, i, ctx);
        break;
    }
    return rc;
}

// ttlDeleteDust within the block: the index of the next "<" from `from`, or the block's length.
int32_t SkipDust(XmlSearch* x, int32_t from) {
    const void* lt = std::memchr(x->buffer + from, '<', static_cast<size_t>(x->length - from));
    if (lt == nullptr) {
        x->skipping = 1;
        return x->length;
    }
    int32_t j = static_cast<int32_t>(static_cast<const char*>(lt) - x->buffer);
    x->skipping = 0;
    x->recordStart = x->blockOffset + j;
    x->token = x->sigma.root;
    x->rawFrom = j;
    x->rawLength = 0;
    return j;
}

// The bytes of a document type declaration from `from`: the index where scanning goes on (the
// block's length while the declaration continues), with the token automaton back at its root.
int32_t SkipDoctype(XmlSearch* x, int32_t from, TokenState** s) {
    int32_t end = ttlXmlSkipDoctype(&x->doctype, x->buffer, from, x->length);
    *s = x->sigma.root;
    if (end < 0)
        return x->length;
    x->status = XML_ST_CONTENT;
    x->textStart = end;
    return end;
}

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
    std::memset(x, 0, sizeof *x);
    x->context = context;
    x->info = info;
    x->fd = -1;
    x->pathCount = info->paths.count;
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
    if (x->fd > STDIN_FILENO)
        close(x->fd);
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
    const auto* buf = reinterpret_cast<const unsigned char*>(x->buffer);
    const int32_t n = x->length;
    int32_t i = 0;
    if (x->pending == 1) {
        x->pending = 0;
        if (n > 0 && buf[0] == '>')
            return Defect(x, 0, "greater than sign", ctx);
        x->status = XML_ST_PI;
    } else if (x->pending == 2) {
        x->pending = 0;
        if (!(n > 0 && (buf[0] == '!' || buf[0] == '?')))
            x->status = XML_ST_AFTER_LT;
    }
    if (x->skipping)
        i = SkipDust(x, 0);
    TokenState* s = x->token;
    if (x->status == XML_ST_DOCTYPE)
        i = SkipDoctype(x, i, &s);
    for (; i < n; ++i) {
        s = s->next[buf[i]];
        for (const TokenOutput* o = s->output; o != nullptr; o = o->next) {
            int rc = QEVA_OK;
            if (o->kind == TOKEN_MARKUP) {
                rc = Markup(x, o, i, &s, ctx);
            } else if (o->kind == TOKEN_SEARCH_TAG) {
                if (x->status == XML_ST_AFTER_LT)
                    rc = SearchTag(x, o, i, ctx);
            } else if (o->kind == TOKEN_CONTROL) {
                QevaLibLo_SetMessage(ctx, "04000", 5, x->fileName, x->recordNumber, Position(x, i), "XML",
                                     qevaEngineName(ctx));
                ttlExprTrace(ctx, kModule, kDefective, "An error is in the character code of XML data", __LINE__);
                return kDefective;
            } else {
                return qevaInternalErrMsg(ctx, kModule, __LINE__);
            }
            if (rc != 0)
                return rc;
            if (x->recordDone)
                break;
        }
        if (x->recordDone) {
            x->recordDone = 0;
            i = SkipDust(x, i + 1) - 1;
            s = x->sigma.root;
        } else if (x->status == XML_ST_DOCTYPE) {
            i = SkipDoctype(x, i + 1, &s) - 1;
        }
    }
    x->token = s;
    int rc = QEVA_OK;
    if (x->collecting && (x->status == XML_ST_CONTENT || x->status == XML_ST_CDATA))
        rc = AppendTo(x, n, ctx);
    x->textStart = 0;
    if (rc == 0 && !x->skipping) {
        rc = CaptureRaw(x, x->rawFrom, n, ctx);
        x->rawFrom = 0;
    }
    return rc;
}

int ttlRunPmmCheck(XmlSearch* x, QevaMsgContext* ctx) {
    if (x->pending == 1)
        x->status = XML_ST_PI;
    else if (x->pending == 2)
        x->status = XML_ST_AFTER_LT;
    x->pending = 0;
    if (x->skipping || (x->status == XML_ST_CONTENT && x->depth == 0))
        return QEVA_OK;
    const char* expected = nullptr;
    switch (x->status) {
    case XML_ST_CONTENT:
        expected = "end tag";
        break;
    case XML_ST_PI:
        expected = "end of processing instruction";
        break;
    case XML_ST_START_TAG:
        expected = x->doubleQuoted ? "double quote" : x->singleQuoted ? "single quote" : "greater than sign";
        break;
    case XML_ST_END_TAG:
    case XML_ST_AFTER_LT:
    case XML_ST_DOCTYPE:
        expected = "greater than sign";
        break;
    case XML_ST_CDATA:
        expected = "end of CDATA section";
        break;
    case XML_ST_COMMENT_OUT:
    case XML_ST_COMMENT_IN:
        expected = "end of comment";
        break;
    default:
        break;
    }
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
            n = read(x->fd, x->buffer, XML_BLOCK_SIZE);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            qevaSysCallErrMsg(ctx, x->fileKind, x->fileName, QEVA_SYS_READ, errno);
            rc = QEVA_ERR_SYSCALL;
            break;
        }
        if (n == 0)
            break;
        x->blockOffset += x->length;
        x->length = static_cast<int32_t>(n);
        x->buffer[n] = '\0';
        rc = ttlXmlScanBuffer(x, ctx);
        if (rc != 0)
            break;
        if (!x->skipping && x->blockOffset + x->length - x->recordStart > XML_MAX_RECORD_BYTES) {
            rc = TooLong(x, ctx);
            break;
        }
    }
    if (rc == 0)
        rc = ttlRunPmmCheck(x, ctx);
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
    x->consumer = consumer != nullptr ? *consumer : XmlConsumer{};
    for (int32_t i = 0; i < list->count; ++i) {
        const AnalyzeInFileEntry& e = list->entries[i];
        int rc = ttlXmlAnalyzeFile(x, e.standardInput ? nullptr : e.path, QEVA_FILE_INPUT, ctx);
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
    GroupValue* values = ttlXmlWorkValues(x, existing, ctx);
    if (values == nullptr)
        return QEVA_ERR_MEMORY;
    GroupRecordOrigin origin{x->fileName, x->recordNumber};
    return ttlHydraInsert(info, existing, key, values, &origin, charCode, hydra, phase, ctx);
}

int iMakeLeafXml(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, XmlSearch* x, int32_t level,
                 int32_t charCode, Hydra* hydra, int32_t phase, QevaMsgContext* ctx) {
    GroupValue* values = ttlXmlWorkValues(x, existing, ctx);
    if (values == nullptr)
        return QEVA_ERR_MEMORY;
    GroupRecordOrigin origin{x->fileName, x->recordNumber};
    return ttlMakeLeafValues(node, existing, key, values, level, charCode, hydra, phase, &origin, ctx);
}

} // extern "C"
