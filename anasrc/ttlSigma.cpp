// The token automaton builder and the Sigma automaton (see ttlSigma.h).
#include "anasrc/ttlSigma.h"

#include <cstring>
#include <string>
#include <vector>

#include "qevasrc/qevaMemReserv.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaCharLength.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\ttlSigma";

// One row of the fixed token table. The character field holds what a predefined reference stands
// for, such as '<' for "&lt;", and is 0 in rows that are no reference.
struct MarkupToken {
    int32_t code;
    const char* text;
    int32_t mark;
    char character;
};

// The texts are all distinct, so the row order does not affect matching. Some are prefixes of
// others: "<" has its own output on the path that leads to "</" and "<!--", so it is reached
// before the longer token is complete.
constexpr MarkupToken kMarkup[] = {
    {XML_TK_END_TAG, "</", 0, 0},
    {XML_TK_COMMENT, "<!--", 0, 0},
    {XML_TK_CDATA, "<![CDATA[", 0, 0},
    {XML_TK_SPACE, " ", 0, 0},
    {XML_TK_CR, "\r", 0, 0},
    {XML_TK_LF, "\n", 0, 0},
    {XML_TK_TAB, "\t", 0, 0},
    {XML_TK_PI, "<?", 0, 0},
    {XML_TK_GT, ">", 2, 0},
    {XML_TK_EMPTY_END, "/>", 2, 0},
    {XML_TK_COMMENT_END, "-->", 2, 0},
    {XML_TK_CDATA_END, "]]>", 2, 0},
    {XML_TK_PI_END, "?>", 2, 0},
    {XML_TK_LT, "<", 2, 0},
    {XML_TK_DQUOTE, "\"", 3, 0},
    {XML_TK_SQUOTE, "'", 2, 0},
    {XML_TK_REF_LT, "&lt;", 2, '<'},
    {XML_TK_REF_GT, "&gt;", 2, '>'},
    {XML_TK_REF_AMP, "&amp;", 2, '&'},
    {XML_TK_REF_APOS, "&apos;", 2, '\''},
    {XML_TK_REF_QUOT, "&quot;", 3, '"'},
    {XML_TK_AMP, "&", 2, 0},
    {XML_TK_DOCTYPE, "<!DOCTYPE", 0, 0},
};

// Search-tag variants: what follows "<" + name.
constexpr const char* kTagEnds[] = {">", " ", "/>", "\t", "\n", "\r"};

// The state starts zeroed because later steps read a null link as "no edge yet" and a null output
// as "reports nothing".
TokenState* NewState(TokenAutomaton* a, QevaMemReserv** pool, QevaMsgContext* ctx) {
    auto* s = static_cast<TokenState*>(ttlMemReserv(pool, static_cast<int32_t>(sizeof(TokenState)), ctx));
    if (s == nullptr) {
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlMemReserv error", __LINE__);
        return nullptr;
    }
    std::memset(s, 0, sizeof *s);
    ++a->states;
    return s;
}

// Inserts a copy of `output` into the state's list by kind order.
int AddOutput(TokenState* s, const TokenOutput& output, QevaMemReserv** pool, QevaMsgContext* ctx) {
    auto* copy = static_cast<TokenOutput*>(ttlMemReserv(pool, static_cast<int32_t>(sizeof(TokenOutput)), ctx));
    if (copy == nullptr) {
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlMemReserv error", __LINE__);
        return QEVA_ERR_MEMORY;
    }
    *copy = output;
    // Walking the address of the link lets an insertion at the head work like any other. Entries
    // of equal kind stay in the order they were added.
    TokenOutput** at = &s->output;
    while (*at != nullptr && !rplCompOutputOrder(copy, *at))
        at = &(*at)->next;
    copy->next = *at;
    *at = copy;
    return QEVA_OK;
}

// Judges the length from the lead byte alone. The clamp to 1..4 keeps the index n - 2 used for
// multi-byte characters within 0..2.
int CharLength(int32_t charCode, int b) {
    char c = static_cast<char>(b);
    int n = ttlGetCharLength(charCode, &c);
    return n < 1 ? 1 : (n > 4 ? 4 : n);
}

} // namespace

extern "C" {

// The comparison is strict: equal kinds give 0, which makes AddOutput place a new entry behind its
// equals.
int rplCompOutputOrder(const TokenOutput* a, const TokenOutput* b) {
    return a->kind < b->kind ? 1 : 0;
}

int ttlInitializePmm(TokenAutomaton* automaton, int32_t charCode, QevaMemReserv** pool, QevaMsgContext* ctx) {
    std::memset(automaton, 0, sizeof *automaton);
    automaton->charCode = charCode;
    automaton->root = NewState(automaton, pool, ctx);
    for (int k = 0; k < TOKEN_SKIP_ROOTS; ++k)
        automaton->skip[k] = NewState(automaton, pool, ctx);
    automaton->nul = NewState(automaton, pool, ctx);
    if (automaton->root == nullptr || automaton->skip[2] == nullptr || automaton->nul == nullptr)
        return QEVA_ERR_MEMORY;
    TokenOutput control{};
    control.kind = TOKEN_CONTROL;
    control.length = 1;
    int rc = AddOutput(automaton->nul, control, pool, ctx);
    if (rc != 0)
        return rc;
    // State skip[k] swallows k + 1 more bytes. After the lead byte of a 4-byte character the path
    // is skip[2], skip[1], skip[0], root, so no trail byte can start a token. A zero byte breaks
    // off the count and goes to the nul state.
    for (int k = 0; k < TOKEN_SKIP_ROOTS; ++k) {
        TokenState* then = k == 0 ? automaton->root : automaton->skip[k - 1];
        for (int b = 0; b < 256; ++b)
            automaton->skip[k]->next[b] = b == 0 ? automaton->nul : then;
        automaton->skip[k]->fail = automaton->root;
    }
    for (int b = 0; b < 256; ++b)
        automaton->nul->next[b] = automaton->root;
    automaton->nul->fail = automaton->root;
    automaton->root->next[0] = automaton->nul;
    return QEVA_OK;
}

// Adds one token as a path from the root, sharing any prefix already there. It must run before
// ttlCompletePmm, which fills the null links this code takes as free; afterwards a token would
// follow failure links into unrelated states.
int ttlMakeGoTo(TokenAutomaton* automaton, const char* bytes, int32_t length, const TokenOutput* output,
                QevaMemReserv** pool, QevaMsgContext* ctx) {
    TokenState* s = automaton->root;
    for (int32_t i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        // The nul state is shared and all its links lead to the root, so it counts as a missing
        // edge here. Walking through it would hang the rest of the token on the root.
        if (s->next[b] == nullptr || s->next[b] == automaton->nul) {
            TokenState* made = NewState(automaton, pool, ctx);
            if (made == nullptr)
                return QEVA_ERR_MEMORY;
            s->next[b] = made;
        }
        s = s->next[b];
    }
    return AddOutput(s, *output, pool, ctx);
}

// Turns the token tree into a full transition table, so that scanning takes one lookup per byte
// without following failure links.
int ttlCompletePmm(TokenAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx) {
    TokenState* root = automaton->root;
    std::vector<TokenState*> queue;
    for (int b = 0; b < 256; ++b) {
        int n = CharLength(automaton->charCode, b);
        // A lead byte of a longer character falls back to the skip state for its remaining bytes,
        // even when a token also starts with that byte.
        TokenState* other = n == 1 ? root : automaton->skip[n - 2];
        if (root->next[b] == nullptr) {
            root->next[b] = other;
        } else if (root->next[b] != automaton->nul) {
            root->next[b]->fail = other;
            queue.push_back(root->next[b]);
        }
    }
    root->fail = root;
    // The queue goes breadth first, so a failure state, being nearer the root, already has its
    // final links and outputs. Indexing stays valid while children are appended.
    for (size_t q = 0; q < queue.size(); ++q) {
        TokenState* r = queue[q];
        // The outputs of the failure state, unless it reports a markup token first.
        TokenState* f = r->fail;
        // Lists are sorted by kind, so the head decides. The state for "]]>" fails to the one for
        // ">", whose head is markup, and therefore reports only its own token.
        if (f != nullptr && f->output != nullptr && f->output->kind != TOKEN_MARKUP && f != automaton->nul) {
            for (const TokenOutput* o = f->output; o != nullptr; o = o->next) {
                int rc = AddOutput(r, *o, pool, ctx);
                if (rc != 0)
                    return rc;
            }
        }
        for (int b = 0; b < 256; ++b) {
            TokenState* child = r->next[b];
            if (child != nullptr && child != automaton->nul) {
                child->fail = r->fail->next[b];
                queue.push_back(child);
            } else if (child == nullptr) {
                // A missing edge borrows the failure state's finished one. In "]]]>", the third
                // bracket leads from "]]" back to "]]", and ">" then still completes "]]>".
                r->next[b] = r->fail->next[b];
            }
        }
    }
    return QEVA_OK;
}

// Each of the bytes 1 to 6 becomes a one-byte token of the same kind as the zero byte, which
// ttlInitializePmm has already covered.
int ttlEnterControlCode(TokenAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx) {
    for (char c = 0x01; c <= 0x06; ++c) {
        TokenOutput o{};
        o.kind = TOKEN_CONTROL;
        o.length = 1;
        int rc = ttlMakeGoTo(automaton, &c, 1, &o, pool, ctx);
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

int ttlEnterDefault(TokenAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx) {
    for (const MarkupToken& t : kMarkup) {
        TokenOutput o{};
        o.kind = TOKEN_MARKUP;
        o.code = t.code;
        o.length = static_cast<int32_t>(std::strlen(t.text));
        o.mark = t.mark;
        o.character = static_cast<uint8_t>(t.character);
        int rc = ttlMakeGoTo(automaton, t.text, o.length, &o, pool, ctx);
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

// Enters six tokens per tag. Including the delimiter keeps a tag "ab" from matching inside
// "<abc>".
int ttlEnterSrhTag(TokenAutomaton* automaton, const TagHashTable* tags, QevaMemReserv** pool, QevaMsgContext* ctx) {
    for (const TagHashEntry* e = tags->first; e != nullptr; e = e->nextReg) {
        for (int v = 0; v < 6; ++v) {
            std::string token = "<" + std::string(e->name, static_cast<size_t>(e->length)) + kTagEnds[v];
            TokenOutput o{};
            o.kind = TOKEN_SEARCH_TAG;
            // The code is the position in kTagEnds plus one, so reordering that table changes the
            // codes. Tag "abc" with "/>" gives the token "<abc/>", code 3 and length 6.
            o.code = v + 1;
            o.tag = e->id;
            o.length = static_cast<int32_t>(token.size());
            int rc = ttlMakeGoTo(automaton, token.data(), o.length, &o, pool, ctx);
            if (rc != 0)
                return rc;
        }
    }
    return QEVA_OK;
}

// Builds the whole automaton. Initialization comes first because it clears the structure, and
// completion last because no token can be added after it. The first failure skips the remaining
// steps and is traced and returned, leaving the automaton incomplete.
int ttlMakeSigma(TokenAutomaton* automaton, const AnalyzeFormulaInfo* info, int32_t charCode, QevaMemReserv** pool,
                 QevaMsgContext* ctx) {
    int rc = ttlInitializePmm(automaton, charCode, pool, ctx);
    if (rc == 0)
        rc = ttlEnterControlCode(automaton, pool, ctx);
    if (rc == 0)
        rc = ttlEnterDefault(automaton, pool, ctx);
    if (rc == 0)
        rc = ttlEnterSrhTag(automaton, &info->tags, pool, ctx);
    if (rc == 0)
        rc = ttlCompletePmm(automaton, pool, ctx);
    if (rc != 0)
        ttlExprTrace(ctx, kModule, rc, "ttlMakeSigma error", __LINE__);
    return rc;
}

} // extern "C"
