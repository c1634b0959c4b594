// The token automaton builder and the XML token ("Sigma") automaton.
//
// A token automaton finds every token of a set in one pass, one table step per byte: states of
// 256 transitions, a failure pointer and an output list ordered by kind (a lower kind first; a new
// output goes in front of the first with a greater kind). Besides its main root it has three skip
// roots that swallow the second, third and fourth byte of a character, chosen by the run's
// character-length rule, so no token is recognised inside a multi-byte character; a NUL byte
// (at a character start or inside one) reaches a state with a control output.
//
// Completion is breadth-first: the main root's missing transitions go to the main root or a skip
// root; a state adds its failure state's outputs unless that state's first output is a markup
// token (kind 1), so "]]>" does not also report ">"; every missing transition is copied from the
// failure state.
//
// The Sigma automaton holds the control bytes 0x01-0x06 (kind 3), the 22 markup tokens (kind 1,
// XML_TK_*) and, for every element name of the run's paths, six search-tag tokens (kind 2):
// "<name" followed by ">", a space, "/>", a tab, a line feed or a carriage return (variants 1-6).
#pragma once

#include <stdint.h>

#include "anasrc/ttlFormulaInfo.h"
#include "qevasrc/qevaMemReserv.h"

#ifdef __cplusplus
extern "C" {
#endif

enum TokenKind { TOKEN_MARKUP = 1, TOKEN_SEARCH_TAG = 2, TOKEN_CONTROL = 3, TOKEN_REPLACE = 6 };

// Markup token codes.
enum XmlTokenCode {
    XML_TK_END_TAG = 1, // "</"
    XML_TK_COMMENT = 2, // "<!--"
    XML_TK_CDATA = 3,   // "<![CDATA["
    XML_TK_SPACE = 4,
    XML_TK_CR = 5,
    XML_TK_LF = 6,
    XML_TK_TAB = 7,
    XML_TK_PI = 8,           // "<?"
    XML_TK_GT = 9,           // ">"
    XML_TK_EMPTY_END = 10,   // "/>"
    XML_TK_COMMENT_END = 11, // "-->"
    XML_TK_CDATA_END = 12,   // "]]>"
    XML_TK_PI_END = 13,      // "?>"
    XML_TK_LT = 14,          // "<"
    XML_TK_DQUOTE = 15,
    XML_TK_SQUOTE = 16,
    XML_TK_REF_LT = 17, // "&lt;" .. "&quot;"
    XML_TK_REF_GT = 18,
    XML_TK_REF_AMP = 19,
    XML_TK_REF_APOS = 20,
    XML_TK_REF_QUOT = 21,
    XML_TK_AMP = 22,    // "&"
    XML_TK_DOCTYPE = 23 // "<!DOCTYPE"
};

enum { TOKEN_REPLACEMENT_MAX = 8, TOKEN_SKIP_ROOTS = 3 };

typedef struct TokenOutput {
    uint8_t kind;
    uint8_t character; // the character an entity reference stands for
    int32_t code;      // markup: XML_TK_*; search tag: its variant
    int32_t tag;       // search tag: the tag number
    int32_t length;    // bytes of the token
    int32_t mark;
    int32_t replacementLength;
    char replacement[TOKEN_REPLACEMENT_MAX];
    struct TokenOutput* next;
} TokenOutput;

typedef struct TokenState {
    struct TokenState* next[256];
    struct TokenState* fail;
    TokenOutput* output;
} TokenState;

typedef struct TokenAutomaton {
    TokenState* root;
    TokenState* skip[TOKEN_SKIP_ROOTS]; // skip[k] swallows k + 1 more bytes
    TokenState* nul;                    // reached by NUL; one control output
    int32_t charCode;
    int32_t states; // states made
} TokenAutomaton;

// 1 when output a goes before output b (a lower kind first).
int rplCompOutputOrder(const TokenOutput* a, const TokenOutput* b);
// The roots and the NUL state. 0 or -3 (03000).
int ttlInitializePmm(TokenAutomaton* automaton, int32_t charCode, QevaMemReserv** pool, QevaMsgContext* ctx);
// Enters one token: the states of its bytes and a copy of `output` at its last state. 0 or -3.
int ttlMakeGoTo(TokenAutomaton* automaton, const char* bytes, int32_t length, const TokenOutput* output,
                QevaMemReserv** pool, QevaMsgContext* ctx);
// Failure pointers, inherited outputs and full transition tables. 0 or -3.
int ttlCompletePmm(TokenAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx);

// The Sigma automaton's token sets, and the whole build for the run's tag-name table.
int ttlEnterControlCode(TokenAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx);
int ttlEnterDefault(TokenAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx);
int ttlEnterSrhTag(TokenAutomaton* automaton, const TagHashTable* tags, QevaMemReserv** pool, QevaMsgContext* ctx);
int ttlMakeSigma(TokenAutomaton* automaton, const AnalyzeFormulaInfo* info, int32_t charCode, QevaMemReserv** pool,
                 QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
