// The document type declaration in the XML input of the aggregation and join readers.
//
// "<!DOCTYPE" outside a record starts it (the Sigma token XML_TK_DOCTYPE); from there the readers
// hand the bytes to ttlXmlSkipDoctype until it reports the declaration's end. Nothing in it is
// data: not the quoted system and public literals, not the internal subset "[...]" with its
// markup declarations, their quoted literals (which may hold "<", ">" or "]"), comments and
// processing instructions. Nothing is expanded. The state survives the end of a read block.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct XmlDoctype {
    int32_t subset; // inside "[...]"
    int32_t quote;  // the open quote character, 0 outside literals
    int32_t inside; // 1 comment, 2 processing instruction (inside the subset)
    uint32_t last;  // the last three bytes seen, for "<!--", "-->", "<?" and "?>"
} XmlDoctype;

// Starts a declaration (after its "<!DOCTYPE").
void ttlXmlDoctypeBegin(XmlDoctype* doctype);
// Skips declaration bytes of buf[from..length-1]: the index after its closing ">", or -1 when
// the declaration goes on past the block.
int32_t ttlXmlSkipDoctype(XmlDoctype* doctype, const char* buf, int32_t from, int32_t length);

#ifdef __cplusplus
}
#endif
