/*
 * Steps through a document type declaration byte by byte to find the ">" that closes it. A caller
 * runs ttlXmlDoctypeBegin once, then ttlXmlSkipDoctype on each block until it returns an index.
 * The open quote, subset, comment and recent bytes stay in XmlDoctype between calls, so a
 * construct may straddle blocks.
 */
#include "anasrc/ttlXmlDoctype.h"

namespace {

enum { kOutside = 0, kComment = 1, kInstruction = 2 };

bool Ends(uint32_t last, const char* tail) {
    // tail: two or three bytes that precede the current byte.
    uint32_t want = 0, mask = 0;
    for (const char* p = tail; *p != '\0'; ++p) {
        want = (want << 8) | static_cast<unsigned char>(*p);
        mask = (mask << 8) | 0xFF;
    }
    return (last & mask) == want;
}

} // namespace

extern "C" {

void ttlXmlDoctypeBegin(XmlDoctype* d) {
    *d = XmlDoctype{};
}

int32_t ttlXmlSkipDoctype(XmlDoctype* d, const char* buf, int32_t from, int32_t length) {
    for (int32_t i = from; i < length; ++i) {
        const auto c = static_cast<unsigned char>(buf[i]);
        bool fresh = false; // the byte opened a construct: it must not also close it
        if (d->inside == kComment) {
            if (c == '>' && Ends(d->last, "--"))
                d->inside = kOutside;
        } else if (d->inside == kInstruction) {
            if (c == '>' && Ends(d->last, "?"))
                d->inside = kOutside;
        } else if (d->quote != 0) {
            if (c == d->quote)
                d->quote = 0;
        } else if (c == '"' || c == '\'') {
            d->quote = c;
        } else if (d->subset) {
            if (c == '-' && Ends(d->last, "<!-")) {
                d->inside = kComment;
                fresh = true;
            } else if (c == '?' && Ends(d->last, "<")) {
                d->inside = kInstruction;
                fresh = true;
            } else if (c == ']') {
                d->subset = 0;
            }
        } else if (c == '[') {
            d->subset = 1;
        } else if (c == '>') {
            *d = XmlDoctype{};
            return i + 1;
        }
        // The opener's own bytes are forgotten: in "<!-->" the two dashes belong to "<!--", so the
        // ">" must not end the comment. Otherwise the mask keeps three bytes, the longest tail
        // Ends is asked for.
        d->last = fresh ? 0 : ((d->last << 8) | c) & 0xFFFFFF;
    }
    return -1;
}

} // extern "C"
