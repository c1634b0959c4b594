// The status machine of XML input, one for the aggregation (ttlXmlSearch.cpp) and the join
// (rplsrc/rplJoinRead.cpp): it turns the tokens of the Sigma automaton into element starts and
// ends, skips the bytes between records and document type declarations, and carries "<?" and "<"
// at a block's end over to the next block (statuses of ttlXmlSearch.h).
//
// What a record is made of differs between the two (group keys and raw bytes there, master and
// journal units here), and so do some message inserts; the engine hands these in as its host, an
// object with:
//   status(), pending(), inRecord(), doubleQuoted(), singleQuoted(), collecting(), skipping(),
//   recordDone(), textStart(), doctype(), token()  references to its scan fields;
//   buffer(), length()                             the current block;
//   root()                                         the Sigma automaton's root;
//   RecordOpens(i)      a record's first "<" is at block index i;
//   Start(tag, i), End(i)                          an element starts / the innermost one ends;
//   AppendTo(end), TextBeforeToken(o, i), Append(bytes, n), Mark(o), MarkReference(o)
//                                                  the text being collected and its marks;
//   Defect(i, token), ControlByte(i), Internal(line) the errors, with the engine's messages.
#pragma once

#include <cstdint>
#include <cstring>

#include "anasrc/ttlSigma.h"
#include "anasrc/ttlXmlDoctype.h"
#include "anasrc/ttlXmlSearch.h"

namespace ttl {

inline bool XmlInComment(int32_t status) {
    return status == XML_ST_COMMENT_OUT || status == XML_ST_COMMENT_IN;
}

template <class H> void XmlEnterStartTag(H& h) {
    h.status() = XML_ST_START_TAG;
    h.doubleQuoted() = 0;
    h.singleQuoted() = 0;
}

// A ">" (also the one of "-->") after an end tag's name ends the element; directly after "<" it
// starts an element of no searched name. Either way content follows.
template <class H> int XmlCloseTag(H& h, int32_t i) {
    const bool endTag = h.status() == XML_ST_END_TAG;
    h.status() = XML_ST_CONTENT;
    int rc = endTag ? h.End(i) : h.Start(0, i);
    h.textStart() = i + 1;
    return rc;
}

// One markup token ending at block index i.
template <class H, class State> int XmlMarkup(H& h, const TokenOutput* o, int32_t i, State** state) {
    const bool in = h.inRecord() != 0;
    const int32_t st = h.status();
    const bool quoted = st == XML_ST_START_TAG && (h.doubleQuoted() || h.singleQuoted());
    const bool comment = XmlInComment(st);
    const int32_t next = i + 1 < h.length() ? static_cast<unsigned char>(h.buffer()[i + 1]) : -1;
    int rc = 0;
    switch (o->code) {
    case XML_TK_LT:
        if (st == XML_ST_CONTENT) {
            if (!in) {
                h.RecordOpens(i);
                if (next < 0)
                    h.pending() = 2;
                else if (next != '!' && next != '?')
                    h.status() = XML_ST_AFTER_LT;
            } else {
                h.status() = XML_ST_AFTER_LT;
                rc = h.AppendTo(i);
            }
        } else if (st == XML_ST_CDATA) {
            if (in)
                h.Mark(o);
        } else if (st != XML_ST_PI && !comment) {
            rc = h.Defect(i, "smaller than sign");
        }
        break;
    case XML_TK_END_TAG:
        if (st == XML_ST_AFTER_LT)
            h.status() = XML_ST_END_TAG;
        else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment)
            rc = h.Defect(i, "end tag");
        break;
    case XML_TK_COMMENT:
        if ((!in && st == XML_ST_CONTENT) || (in && st == XML_ST_AFTER_LT))
            h.status() = in ? XML_ST_COMMENT_IN : XML_ST_COMMENT_OUT;
        else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment)
            rc = h.Defect(i, "start of comment");
        // The dashes of "<!--" must not also close the comment.
        *state = h.root();
        break;
    case XML_TK_CDATA:
        if (!in && st == XML_ST_CONTENT) {
            h.status() = XML_ST_CDATA;
        } else if (in && st == XML_ST_AFTER_LT) {
            h.status() = XML_ST_CDATA;
            h.textStart() = i + 1;
        } else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment) {
            rc = h.Defect(i, "start of CDATA section");
        }
        break;
    case XML_TK_SPACE:
    case XML_TK_CR:
    case XML_TK_LF:
    case XML_TK_TAB:
        if (st == XML_ST_AFTER_LT) {
            XmlEnterStartTag(h);
            rc = h.Start(0, i);
        }
        break;
    case XML_TK_PI:
        if ((!in && st == XML_ST_CONTENT) || (in && st == XML_ST_AFTER_LT)) {
            if (next < 0)
                h.pending() = 1;
            else if (next == '>')
                rc = h.Defect(i + 1, "greater than sign");
            else
                h.status() = XML_ST_PI;
        } else if (st != XML_ST_PI && st != XML_ST_CDATA && !comment) {
            rc = h.Defect(i, "start of processing instruction");
        }
        break;
    case XML_TK_GT:
        if (quoted) {
        } else if (st == XML_ST_START_TAG) {
            h.status() = XML_ST_CONTENT;
            h.textStart() = i + 1;
        } else if (st == XML_ST_END_TAG || st == XML_ST_AFTER_LT) {
            rc = XmlCloseTag(h, i);
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            h.Mark(o);
        }
        break;
    case XML_TK_EMPTY_END:
        if (st == XML_ST_START_TAG && !quoted) {
            h.status() = XML_ST_CONTENT;
            h.textStart() = i + 1;
            rc = h.End(i);
        } else if (st == XML_ST_AFTER_LT) {
            h.status() = XML_ST_CONTENT;
            rc = h.Start(0, i);
            h.textStart() = i + 1;
            if (rc == 0)
                rc = h.End(i);
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            h.Mark(o);
        } else if (st == XML_ST_END_TAG || st == XML_ST_ERROR) {
            rc = h.Defect(i, "end of empty element");
        }
        break;
    case XML_TK_COMMENT_END:
        if (comment) {
            h.status() = XML_ST_CONTENT;
            h.textStart() = i + 1;
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            h.Mark(o);
        } else if ((st == XML_ST_START_TAG && !quoted) || st == XML_ST_ERROR) {
            rc = h.Defect(i, "end of comment");
        } else if (st == XML_ST_END_TAG || st == XML_ST_AFTER_LT) {
            rc = XmlCloseTag(h, i);
        }
        break;
    case XML_TK_CDATA_END:
        if (st == XML_ST_CDATA) {
            h.status() = XML_ST_CONTENT;
            if (in) {
                if (h.collecting())
                    rc = h.TextBeforeToken(o, i);
                h.textStart() = i + 1;
            }
        } else if (!(st == XML_ST_PI || comment || (in && quoted))) {
            rc = h.Defect(i, "end of CDATA section");
        }
        break;
    case XML_TK_PI_END:
        if (st == XML_ST_PI) {
            h.status() = XML_ST_CONTENT;
            h.textStart() = i + 1;
        } else if (st == XML_ST_CONTENT || st == XML_ST_CDATA) {
            h.Mark(o);
        } else if ((st == XML_ST_START_TAG && !quoted) || st == XML_ST_END_TAG || st == XML_ST_AFTER_LT ||
                   st == XML_ST_ERROR) {
            rc = h.Defect(i, "end of processing instruction");
        }
        break;
    case XML_TK_DQUOTE:
        if (st == XML_ST_START_TAG && !h.singleQuoted())
            h.doubleQuoted() = !h.doubleQuoted();
        h.Mark(o);
        break;
    case XML_TK_SQUOTE:
        if (st == XML_ST_START_TAG && !h.doubleQuoted())
            h.singleQuoted() = !h.singleQuoted();
        h.Mark(o);
        break;
    case XML_TK_REF_LT:
    case XML_TK_REF_GT:
    case XML_TK_REF_AMP:
    case XML_TK_REF_APOS:
    case XML_TK_REF_QUOT:
        if (in && st == XML_ST_CONTENT && h.collecting()) {
            rc = h.TextBeforeToken(o, i);
            if (rc == 0) {
                // The character in place of the reference, its mark counted once.
                h.MarkReference(o);
                const char c = static_cast<char>(o->character);
                rc = h.Append(&c, 1);
            }
            h.textStart() = i + 1;
        } else if (in && st == XML_ST_CDATA) {
            h.Mark(o);
        }
        break;
    case XML_TK_AMP:
        h.Mark(o);
        break;
    case XML_TK_DOCTYPE:
        // A document type declaration is no element: XmlScanBlock skips it whole.
        if ((!in && st == XML_ST_CONTENT) || (in && st == XML_ST_AFTER_LT)) {
            h.status() = XML_ST_DOCTYPE;
            ttlXmlDoctypeBegin(&h.doctype());
        }
        break;
    default:
        return h.Internal(__LINE__);
    }
    return rc;
}

// The start tag of an element name used in a path (directly after "<" only).
template <class H> int XmlSearchTag(H& h, const TokenOutput* o, int32_t i) {
    if (o->code == 1 || o->code == 3) { // "<name>" or "<name/>"
        h.status() = XML_ST_CONTENT;
        int rc = h.Start(o->tag, i);
        h.textStart() = i + 1;
        return rc == 0 && o->code == 3 ? h.End(i) : rc;
    }
    XmlEnterStartTag(h);
    return h.Start(o->tag, i);
}

// The index of the next "<" from `from` (a record starts there), or the block's length.
template <class H> int32_t XmlSkipDust(H& h, int32_t from) {
    const void* lt = std::memchr(h.buffer() + from, '<', static_cast<size_t>(h.length() - from));
    if (lt == nullptr) {
        h.skipping() = 1;
        return h.length();
    }
    const auto j = static_cast<int32_t>(static_cast<const char*>(lt) - h.buffer());
    h.skipping() = 0;
    h.RecordOpens(j);
    h.token() = h.root();
    return j;
}

// The bytes of a document type declaration from `from`: the index where scanning goes on (the
// block's length while the declaration continues), with the token automaton back at its root.
template <class H, class State> int32_t XmlSkipDoctype(H& h, int32_t from, State** s) {
    const int32_t end = ttlXmlSkipDoctype(&h.doctype(), h.buffer(), from, h.length());
    *s = h.root();
    if (end < 0)
        return h.length();
    h.status() = XML_ST_CONTENT;
    h.textStart() = end;
    return end;
}

// Scans the current block. 0, or the first error's code (the engine's message set).
template <class H> int XmlScanBlock(H& h) {
    const auto* buf = reinterpret_cast<const unsigned char*>(h.buffer());
    const int32_t n = h.length();
    int32_t i = 0;
    if (h.pending() == 1) {
        h.pending() = 0;
        if (n > 0 && buf[0] == '>')
            return h.Defect(0, "greater than sign");
        h.status() = XML_ST_PI;
    } else if (h.pending() == 2) {
        h.pending() = 0;
        if (!(n > 0 && (buf[0] == '!' || buf[0] == '?')))
            h.status() = XML_ST_AFTER_LT;
    }
    if (h.skipping())
        i = XmlSkipDust(h, 0);
    auto* s = h.token();
    if (h.status() == XML_ST_DOCTYPE)
        i = XmlSkipDoctype(h, i, &s);
    for (; i < n; ++i) {
        s = s->next[buf[i]];
        for (const TokenOutput* o = s->output; o != nullptr && !h.recordDone(); o = o->next) {
            int rc = 0;
            if (o->kind == TOKEN_MARKUP) {
                rc = XmlMarkup(h, o, i, &s);
            } else if (o->kind == TOKEN_SEARCH_TAG) {
                if (h.status() == XML_ST_AFTER_LT)
                    rc = XmlSearchTag(h, o, i);
            } else if (o->kind == TOKEN_CONTROL) {
                return h.ControlByte(i);
            } else {
                return h.Internal(__LINE__);
            }
            if (rc != 0)
                return rc;
        }
        if (h.recordDone()) {
            h.recordDone() = 0;
            i = XmlSkipDust(h, i + 1) - 1;
            s = h.root();
        } else if (h.status() == XML_ST_DOCTYPE) {
            i = XmlSkipDoctype(h, i + 1, &s) - 1;
        }
    }
    h.token() = s;
    int rc = 0;
    if (h.collecting() && (h.status() == XML_ST_CONTENT || h.status() == XML_ST_CDATA))
        rc = h.AppendTo(n);
    h.textStart() = 0;
    return rc;
}

// At the end of a file: settles what a block's end left pending. True when the file ends clean
// (between records, or with no element open); else the end-of-file message is due, with the
// token XmlExpectedToken names (none: the file ended in the error status).
template <class H> bool XmlEndsClean(H& h, int32_t depth) {
    if (h.pending() == 1)
        h.status() = XML_ST_PI;
    else if (h.pending() == 2)
        h.status() = XML_ST_AFTER_LT;
    h.pending() = 0;
    return h.skipping() || (h.status() == XML_ST_CONTENT && depth == 0);
}

// The token an unclean end of file lacks, by status; NULL for the error status.
inline const char* XmlExpectedToken(int32_t status, bool doubleQuoted, bool singleQuoted) {
    switch (status) {
    case XML_ST_CONTENT:
        return "end tag";
    case XML_ST_PI:
        return "end of processing instruction";
    case XML_ST_START_TAG:
        return doubleQuoted ? "double quote" : singleQuoted ? "single quote" : "greater than sign";
    case XML_ST_END_TAG:
    case XML_ST_AFTER_LT:
    case XML_ST_DOCTYPE:
        return "greater than sign";
    case XML_ST_CDATA:
        return "end of CDATA section";
    case XML_ST_COMMENT_OUT:
    case XML_ST_COMMENT_IN:
        return "end of comment";
    default:
        return nullptr;
    }
}

} // namespace ttl
