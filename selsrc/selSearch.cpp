// XML records: the tag automaton driven over the markup, element steps, record ends.
//
// A record runs from the first '<' after the previous record to the '>' that brings the depth
// back to 0; bytes between records belong to none. Element names are not matched against each
// other: the depth alone decides where a record ends.
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selScan.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selSearch";
constexpr const char* kXmlDefect = "[ERR][%d], A defect is in XML data. File[%s(%d)]\n";

enum Token {
    kEndTagOpen = 1,
    kCommentOpen = 2,
    kCdataOpen = 3,
    kSpace = 4,
    kCr = 5,
    kLf = 6,
    kTab = 7,
    kPiOpen = 8,
    kTagClose = 9,
    kEmptyClose = 10,
    kCommentClose = 11,
    kCdataClose = 12,
    kPiClose = 13,
    kLess = 14,
    kDoubleQuote = 15,
    kSingleQuote = 16
};

int Defect(SelScan* s, const char* token) {
    return selDefect(s, kXmlDefect, token);
}

// While a quote is open, both closers "/>" and ">" count as attribute data. The flags can be set
// only in the attributes state, and ToAttributes clears them when a tag gets there.
bool Quoted(const SelScan* s) {
    return s->inDoubleQuote || s->inSingleQuote;
}

// Remembers the node until the closing ">" or "/>" arrives, since Enter needs it only then. A tag
// of 0 stands for an element name that the tag automaton did not report as a searched one. The
// quote flags start clear for each tag.
void ToAttributes(SelScan* s, int32_t tag) {
    s->xmlState = SEL_XML_ATTRIBUTES;
    s->inRecord = 1;
    s->currentTag = tag;
    s->inDoubleQuote = s->inSingleQuote = false;
}

// Moves to the next '<' and makes it the record start; 1 at the end of data.
int DeleteDust(SelScan* s) {
    for (;;) {
        const void* lt = std::memchr(s->buf + s->pos, '<', static_cast<size_t>(s->len - s->pos));
        if (lt != nullptr) {
            // pos stays on the '<' instead of passing it, so RunPmm reads that byte again from the
            // root state and reports the token itself.
            s->pos = static_cast<int32_t>(static_cast<const char*>(lt) - s->buf);
            s->recStart = s->pos;
            s->recStartOffset = s->bufOffset + s->pos;
            s->tagState = s->objects->tag.root;
            return 0;
        }
        s->pos = s->len;
        s->recStart = s->pos; // skipped bytes are not kept
        // A result of 1 travels up through RecordEnd, Leave and RunPmm to selXMLFile, where it
        // ends the scan without being an error.
        int rc = selGetAnalyzeData(s);
        if (rc != 0)
            return rc;
    }
}

// Runs when the depth returns to 0. pos is already one past the closing '>', so with recStart 10
// and the '>' at index 29, pos is 30 and the length 20. The hits must be written before
// DeleteDust, which may refill the buffer that recStart and length refer to.
int RecordEnd(SelScan* s) {
    int rc = selJudgeRecord(s);
    if (rc != 0)
        return rc;
    const int32_t length = s->pos - s->recStart;
    if (length > SEL_RECORD_MAX)
        return selRecordTooLong(s);
    rc = selWriteHits(s, s->recStart, length);
    if (rc != 0)
        return rc;
    selResetRecord(s);
    s->inRecord = 0;
    s->recStart = s->pos;
    ++s->recordNumber;
    return DeleteDust(s);
}

// Opens one level. The state becomes content first because the start tag is complete at this
// point. Each successful Enter needs a matching Leave, or the depth never returns to 0 and the
// record does not end.
int Enter(SelScan* s, int32_t node) {
    s->xmlState = SEL_XML_CONTENT;
    s->inRecord = 1;
    return selKrmRunPmm(s, node);
}

int EnterWithContent(SelScan* s, int32_t node) {
    int rc = Enter(s, node);
    return rc != 0 ? rc : selSearchKeyword(s);
}

// Closes one level, then either finishes the record or goes on searching the parent's content. The
// first check catches an end tag with nothing open: "</a>" between records passes through the
// opened and end tag states and is rejected here.
int Leave(SelScan* s) {
    if (s->levels.empty())
        return Defect(s, "end tag");
    int rc = selKrmReturnPmm(s);
    if (rc != 0)
        return rc;
    return s->levels.empty() ? RecordEnd(s) : selSearchKeyword(s);
}

// Treats "<b/>" as a start and an end in one step. In "<a><b/></a>" the depth goes 1, 2, 1, 0, so
// the record ends at "</a>"; a lone "<a/>" is a whole record by itself.
int Empty(SelScan* s, int32_t node) {
    int rc = Enter(s, node);
    if (rc != 0)
        return rc;
    s->recRel = s->pos - s->recStart;
    rc = selSearchKeywordNoData(s);
    if (rc != 0)
        return rc;
    return Leave(s);
}

// In these states markup characters are plain data, so an opening token found there is ignored
// instead of being reported as a defect.
bool Passive(int32_t state) {
    return state == SEL_XML_PI || state == SEL_XML_CDATA || state == SEL_XML_COMMENT_OUTSIDE ||
           state == SEL_XML_COMMENT_INSIDE;
}

// selDefaultChgstatus: the state change for one syntax token.
int DefaultChgstatus(SelScan* s, int32_t token) {
    const int32_t st = s->xmlState;
    switch (token) {
    case kEndTagOpen:
        if (st == SEL_XML_OPENED) {
            s->xmlState = SEL_XML_END_TAG;
            return 0;
        }
        return Passive(st) ? 0 : Defect(s, "end tag");
    case kCommentOpen:
        // The two halves differ because of kLess: outside a record a '<' followed by '!' leaves
        // the state at content, while inside a record any '<' moves it to opened. The CDATA and
        // processing instruction openers rely on the same split.
        if ((s->inRecord == 0 && st == SEL_XML_CONTENT) || (s->inRecord != 0 && st == SEL_XML_OPENED)) {
            s->xmlState = s->inRecord == 0 ? SEL_XML_COMMENT_OUTSIDE : SEL_XML_COMMENT_INSIDE;
            // Restarting at the root forgets the opener's bytes, so in "<!-->" its two dashes
            // cannot also serve as the start of "-->".
            s->tagState = s->objects->tag.root;
            return 0;
        }
        return Passive(st) ? 0 : Defect(s, "start of comment");
    case kCdataOpen:
        if (s->inRecord == 0 && st == SEL_XML_CONTENT) {
            s->xmlState = SEL_XML_CDATA;
            return 0;
        }
        if (s->inRecord != 0 && st == SEL_XML_OPENED) {
            s->xmlState = SEL_XML_CDATA;
            return selSearchKeyword(s);
        }
        return Passive(st) ? 0 : Defect(s, "start of CDATA section");
    case kSpace:
    case kCr:
    case kLf:
    case kTab:
        // White space right after an unsearched name ends that name. In the other states it
        // changes nothing.
        if (st == SEL_XML_OPENED)
            ToAttributes(s, 0);
        return 0;
    case kPiOpen:
        if ((s->inRecord == 0 && st == SEL_XML_CONTENT) || (s->inRecord != 0 && st == SEL_XML_OPENED)) {
            int next = selPeek(s);
            if (next < -1)
                return next;
            // "<?>" is rejected here, because its '?' would otherwise serve both as the opener's
            // and as the closer's.
            if (next == '>')
                return Defect(s, "greater than sign");
            s->xmlState = SEL_XML_PI;
            return 0;
        }
        return Passive(st) ? 0 : Defect(s, "start of processing instruction");
    case kTagClose:
        if (Quoted(s))
            return 0;
        if (st == SEL_XML_ATTRIBUTES)
            return EnterWithContent(s, s->currentTag);
        if (st == SEL_XML_END_TAG) {
            // Content must be set before Leave. Leave may finish the last record and reach the end
            // of data, and RunPmmCheck accepts the file only in the content state.
            s->xmlState = SEL_XML_CONTENT;
            return Leave(s);
        }
        // A tag such as "<a>" whose name is not searched still opens a level, with node 0, so that
        // the depth stays right.
        if (st == SEL_XML_OPENED)
            return EnterWithContent(s, 0);
        return 0;
    case kEmptyClose:
        if (st == SEL_XML_ATTRIBUTES) {
            // "/>" inside a quoted attribute value is data, as ">" is.
            return Quoted(s) ? 0 : Empty(s, s->currentTag);
        }
        if (st == SEL_XML_OPENED)
            return Empty(s, 0);
        if (st == SEL_XML_CONTENT || Passive(st))
            return 0;
        return Defect(s, "end of empty element");
    case kCommentClose:
        if (st == SEL_XML_COMMENT_OUTSIDE || st == SEL_XML_COMMENT_INSIDE) {
            s->xmlState = SEL_XML_CONTENT;
            return selSearchKeyword(s);
        }
        // An automaton state carries one output, so the '>' that completes "-->" is not reported
        // again as a tag close. A name ending in two dashes, as in "</a-->" or "<a-->", therefore
        // has its tag closed in this case.
        if (st == SEL_XML_END_TAG) {
            s->xmlState = SEL_XML_CONTENT;
            return Leave(s);
        }
        if (st == SEL_XML_OPENED && !Quoted(s))
            return EnterWithContent(s, 0);
        if (st == SEL_XML_ATTRIBUTES && !Quoted(s))
            return Defect(s, "end of comment");
        return 0;
    case kCdataClose:
        if (st == SEL_XML_CDATA) {
            s->xmlState = SEL_XML_CONTENT;
            return s->inRecord != 0 ? selSearchKeyword(s) : 0;
        }
        // "]]>" is a defect in plain content too, as XML requires, whereas "?>" and "-->" pass
        // there as text.
        if (st == SEL_XML_PI || st == SEL_XML_COMMENT_OUTSIDE || st == SEL_XML_COMMENT_INSIDE ||
            (st == SEL_XML_ATTRIBUTES && Quoted(s)))
            return 0;
        return Defect(s, "end of CDATA section");
    case kPiClose:
        if (st == SEL_XML_PI) {
            s->xmlState = SEL_XML_CONTENT;
            return selSearchKeyword(s);
        }
        if (st == SEL_XML_CONTENT || st == SEL_XML_CDATA || st == SEL_XML_COMMENT_OUTSIDE ||
            st == SEL_XML_COMMENT_INSIDE || (st == SEL_XML_ATTRIBUTES && Quoted(s)))
            return 0;
        return Defect(s, "end of processing instruction");
    case kLess:
        if (s->inRecord == 0 && st == SEL_XML_CONTENT) {
            // pos is one past the '<', hence the -1: bufOffset 4096 and pos 11 give 4106. Only the
            // offset used for messages moves; recStart stays, so a prologue before the root
            // element remains part of the record.
            s->recStartOffset = s->bufOffset + s->pos - 1;
            int next = selPeek(s);
            if (next < -1)
                return next;
            // With '!' or '?' next the state stays content, which the comment, CDATA and
            // instruction openers expect outside a record. A document type declaration thus passes
            // as content and its '>' has no effect.
            if (next != '!' && next != '?' && next != -1)
                s->xmlState = SEL_XML_OPENED;
            return 0;
        }
        if (s->inRecord != 0 && st == SEL_XML_CONTENT) {
            s->xmlState = SEL_XML_OPENED;
            // Offset of this '<' from the record start: recStart 100 and pos 121 give 20.
            s->recRel = s->pos - 1 - s->recStart;
            return 0;
        }
        // Inside a tag a '<' is a defect even within a quoted attribute value, which XML forbids
        // as well.
        return Passive(st) ? 0 : Defect(s, "smaller than sign");
    case kDoubleQuote:
        // A quote character of the other kind is data while a value is open, so in "it's" within
        // double quotes the apostrophe toggles nothing.
        if (st == SEL_XML_ATTRIBUTES && !s->inSingleQuote)
            s->inDoubleQuote = !s->inDoubleQuote;
        return 0;
    case kSingleQuote:
        if (st == SEL_XML_ATTRIBUTES && !s->inDoubleQuote)
            s->inSingleQuote = !s->inSingleQuote;
        return 0;
    default:
        return qevaInternalErrMsg(s->ctx, kModule, __LINE__);
    }
}

// selTagChgstatus: a searched start tag (node index, form) seen just after '<'.
int TagChgstatus(SelScan* s, int32_t node, int32_t form) {
    // Form 1 is a start tag already complete, form 3 an empty element, and any other form still
    // has attributes to pass before its closer.
    switch (form) {
    case 1:
        return EnterWithContent(s, node);
    case 3:
        return Empty(s, node);
    default:
        ToAttributes(s, node);
        return 0;
    }
}

// selRunPmm: the tag automaton over the buffer. 0 buffer used up, 1 end of data, negative.
int RunPmm(SelScan* s) {
    const SelSigma& tag = s->objects->tag;
    const SelState* states = tag.states.data();
    while (s->pos < s->len) {
        // The byte is consumed before the handlers run, so they see pos one past the token. The
        // unsigned cast keeps bytes from 0x80 up from becoming negative indexes.
        const uint32_t next = states[s->tagState].next[static_cast<unsigned char>(s->buf[s->pos++])];
        // Stored before the output is handled, since DeleteDust and the comment opener reset it to
        // the root. Keeping it in the scan also lets a token split across two buffers match.
        s->tagState = next;
        const int32_t o = states[next].output;
        if (o < 0)
            continue;
        const SelOutput& out = tag.outputs[static_cast<size_t>(o)];
        int rc;
        if (out.kind == SEL_OUT_FORBIDDEN) {
            return selDefect(s, "[ERR][%d], An error is in the character code of XML data. File[%s(%d)]\n", nullptr);
        } else if (out.kind == SEL_OUT_TAG) {
            // A searched name counts only directly after a '<' that opened a tag; the same bytes
            // in a comment or in text are ignored.
            rc = s->xmlState == SEL_XML_OPENED ? TagChgstatus(s, out.number, out.token) : 0;
        } else if (out.kind == SEL_OUT_SYNTAX) {
            rc = DefaultChgstatus(s, out.token);
        } else {
            qevaAddErrTrace(s->ctx->errTrace,
                            "[ERR][%d],Invalid output, state, type = %p, %d\n    [ERR]Possibly caused by Program BUG, "
                            "Sorry . File[%s(%d)]\n",
                            -1, static_cast<const void*>(&out), out.kind, kModule, __LINE__);
            return qevaInternalErrMsg(s->ctx, kModule, __LINE__);
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

// selRunPmmCheck: the file must end in content at depth 0.
int RunPmmCheck(SelScan* s) {
    const int32_t st = s->xmlState;
    if (st == SEL_XML_CONTENT && s->levels.empty())
        return 0;
    if (st == SEL_XML_DEFECT)
        return selDefect(s, kXmlDefect, nullptr);
    // The default covers a file that stops inside a tag with no quote open. One that stops in an
    // open double-quoted value reports the missing double quote instead.
    const char* expected = "greater than sign";
    if (st == SEL_XML_CONTENT)
        expected = "end tag";
    else if (st == SEL_XML_PI)
        expected = "end of processing instruction";
    else if (st == SEL_XML_ATTRIBUTES && s->inDoubleQuote)
        expected = "double quote";
    else if (st == SEL_XML_ATTRIBUTES && s->inSingleQuote)
        expected = "single quote";
    else if (st == SEL_XML_CDATA)
        expected = "end of CDATA section";
    else if (st >= 100)
        expected = "end of comment";
    qevaAddErrTrace(s->ctx->errTrace, kXmlDefect, SEL_ERR_DEFECT, kModule, __LINE__);
    QevaLibLo_SetMessage(s->ctx, "04001", 6, s->fileName.c_str(), s->recordNumber,
                         static_cast<int64_t>(s->recStartOffset + 1), expected, selFileType(s), qevaEngineName(s->ctx));
    return SEL_ERR_DEFECT;
}

} // namespace

// Loads the first buffer, skips to the first '<', then alternates RunPmm with refills until one of
// them reports the end of data. State and depth carry over between buffers, so a record may span
// several. An empty file, or one without any '<', returns 0 with no record and no final check.
int selXMLFile(SelScan* s) {
    s->pathState = s->objects->karama.root;
    s->levels.clear();
    s->tags.clear();
    s->xmlState = SEL_XML_CONTENT;
    s->inRecord = 0;
    s->inDoubleQuote = s->inSingleQuote = false;
    s->recordNumber = 1;
    s->tagState = s->objects->tag.root;
    int rc = selGetAnalyzeData(s);
    if (rc == 1)
        return 0;
    if (rc < 0)
        return rc;
    rc = DeleteDust(s);
    if (rc == 1)
        return 0;
    if (rc < 0)
        return rc;
    for (;;) {
        rc = RunPmm(s);
        if (rc < 0) {
            qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],%s error. File[%s(%d)]\n", rc, "selRunPmm", kModule, __LINE__);
            return rc;
        }
        if (rc == 1)
            break;
        rc = selGetAnalyzeData(s);
        if (rc == 1)
            break;
        if (rc < 0)
            return rc;
    }
    return RunPmmCheck(s);
}
