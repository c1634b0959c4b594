// Table automata: building, entering, completion.
#include "selsrc/selSigma.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selComFunc.h"
#include "selsrc/selSkipChar.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selSigma";

// The number is what a run gets back as the token of a syntax output; the text is the byte
// sequence entered into the trie.
struct Token {
    int32_t number;
    std::string_view text;
};
// A number is tied to its table as well as to its text: "\n" is 6 here but 18 in the CSV table,
// and "\r" is 5 here but 19 there, while "]]>", "<" and the double quote keep theirs.
constexpr Token kTagTokens[] = {{1, "</"},  {2, "<!--"}, {3, "<![CDATA["}, {4, " "},   {5, "\r"},   {6, "\n"},
                                {7, "\t"},  {8, "<?"},   {9, ">"},         {10, "/>"}, {11, "-->"}, {12, "]]>"},
                                {13, "?>"}, {14, "<"},   {15, "\""},       {16, "'"}};
constexpr Token kXmlKeywordTokens[] = {{12, "]]>"}, {14, "<"}};
constexpr Token kCsvKeywordTokens[] = {{15, "\""}, {17, ","}, {18, "\n"}, {19, "\r"}};

// The marks are a set of 256 bits in 32-bit words. Byte 0x41 (65) is bit 1 of word 2, since 65 = 2
// * 32 + 1.
bool Marked(const uint32_t* marks, unsigned b) {
    return (marks[b >> 5] >> (b & 31)) & 1U;
}
void Mark(uint32_t* marks, unsigned b) {
    marks[b >> 5] |= 1U << (b & 31);
}

// Works directly on the caller's automaton and holds nothing but a reference to it, so a later
// call can make a new Builder and go on where the last one stopped. States and outputs are linked
// by index, because their vectors may move when they grow.
class Builder {
public:
    explicit Builder(SelSigma& a) : a_(a) {}

    // A new state has no transitions, no output, and the root as its failure state. The root index
    // must therefore be set before the first call.
    uint32_t NewState() {
        SelState s;
        std::fill(std::begin(s.next), std::end(s.next), kSelNoState);
        s.failure = a_.root;
        std::memset(s.loopMarks, 0, sizeof s.loopMarks);
        std::memset(s.aliasMarks, 0, sizeof s.aliasMarks);
        s.output = -1;
        a_.states.push_back(s);
        return static_cast<uint32_t>(a_.states.size() - 1);
    }
    // The reference is valid only until the next NewState, which may move the vector. Code that
    // creates states in between has to fetch it again by index.
    SelState& S(uint32_t i) { return a_.states[i]; }

    // An existing transition is followed whatever its kind, so keywords with a common beginning
    // share states. The new state is made before the row is fetched, since making it can move the
    // rows.
    uint32_t GoTo(uint32_t from, unsigned char b) {
        if (S(from).next[b] == kSelNoState) {
            uint32_t t = NewState();
            S(from).next[b] = t;
        }
        return S(from).next[b];
    }

    // Ordered insert of a copy of `o` into the state's list.
    void AddOutput(uint32_t state, const SelOutput& o) {
        // Copied before the vector grows, so `o` may itself be an element of the output pool.
        SelOutput copy = o;
        int32_t prev = -1; // the record the copy goes behind; -1 = the head of the list
        int32_t at = S(state).output;
        while (at >= 0) {
            const SelOutput& x = a_.outputs[static_cast<size_t>(at)];
            // The list is ordered by kind, then by number; for an equal number the part also
            // decides against records of a lower kind. A record equal in all of these goes behind
            // the existing one, and duplicates are kept.
            bool before = copy.kind < x.kind || (copy.kind == x.kind && copy.number < x.number) ||
                          (copy.kind > x.kind && copy.number == x.number && copy.part < x.part);
            if (before)
                break;
            prev = at;
            at = x.next;
        }
        copy.next = at;
        a_.outputs.push_back(copy);
        int32_t index = static_cast<int32_t>(a_.outputs.size() - 1);
        // The copy already points at its successor, so linking it in takes one change: at the head
        // of the list or in the record before it.
        if (prev < 0)
            S(state).output = index;
        else
            a_.outputs[static_cast<size_t>(prev)].next = index;
    }

    // Walks from the root, adding the states that are missing, and puts the output on the last
    // one. After "</", entering "<!--" reuses the state for '<' and branches from there. Empty
    // bytes would put the output on the root itself.
    uint32_t Enter(std::string_view bytes, const SelOutput& o) {
        uint32_t s = a_.root;
        for (char c : bytes)
            s = GoTo(s, static_cast<unsigned char>(c));
        AddOutput(s, o);
        return s;
    }

    // Starts the automaton afresh and has to come before anything is entered. State 0 becomes the
    // root and the next ones the skip states, which pass over the rest of a multi-byte character:
    // skip[2] takes three more bytes, skip[1] two and skip[0] one, and then the root is reached
    // again.
    void Roots(int32_t kind, int32_t code) {
        a_.kind = kind;
        a_.code = code;
        a_.states.clear();
        a_.outputs.clear();
        a_.entered.clear();
        a_.literalColumns.reset();
        a_.states.reserve(1024);
        a_.root = 0;
        NewState();
        for (uint32_t& k : a_.skip)
            k = NewState();
        for (int b = 0; b < 256; ++b) {
            S(a_.skip[0]).next[b] = a_.root;
            S(a_.skip[1]).next[b] = a_.skip[0];
            S(a_.skip[2]).next[b] = a_.skip[1];
        }
    }

    // NUL gives a forbidden output from the root and also inside a multi-byte character, which is
    // why the skip states are redirected too. Roots fills the complete rows of the skip states, so
    // it must have run before. Other states get their NUL transition from Complete.
    void SetNull() {
        uint32_t nul = NewState();
        SelOutput o;
        o.kind = SEL_OUT_FORBIDDEN;
        AddOutput(nul, o);
        S(a_.root).next[0] = nul;
        for (uint32_t k : a_.skip)
            S(k).next[0] = nul;
    }

    // Where a byte goes from the root when the trie has no transition: by its character class.
    uint32_t ByClass(unsigned char b) const {
        // A length of 2 gives skip[0], 3 gives skip[1], and 4 or more gives skip[2]; anything up
        // to 1 stays at the root.
        int n = selGetByteCharLength(a_.code, b);
        return n <= 1 ? a_.root : a_.skip[n - 2 < 2 ? n - 2 : 2];
    }

    // Failure links (breadth first over unmarked trie edges), inherited outputs, then complete
    // transitions. Skip states and the root are complete already or completed by class.
    void Complete(bool inheritSyntax) {
        const uint32_t root = a_.root;
        std::vector<uint32_t> queue;
        queue.reserve(a_.states.size());
        std::vector<uint8_t> isSkip(a_.states.size(), 0);
        for (uint32_t k : a_.skip)
            isSkip[k] = 1;
        // A trie edge is one that was entered for a keyword or token. Loop and alias edges lead to
        // states that have an edge of their own, so following them would queue a state twice or
        // never end.
        auto trie = [&](uint32_t s, unsigned b) {
            uint32_t t = S(s).next[b];
            return t != kSelNoState && !Marked(S(s).loopMarks, b) && !Marked(S(s).aliasMarks, b) && !isSkip[s] &&
                   !isSkip[t];
        };
        // States one byte below the root fail by character class, not simply to the root. After
        // the lead byte of a two-byte character a mismatch goes on from skip[0], so the second
        // byte is not taken for the start of a keyword.
        for (unsigned b = 0; b < 256; ++b) {
            if (trie(root, b)) {
                uint32_t t = S(root).next[b];
                S(t).failure = ByClass(static_cast<unsigned char>(b));
                queue.push_back(t);
            }
        }
        // Breadth first matters here: a failure state is nearer to the root than the state itself,
        // so its link and its inherited outputs are complete when they are needed.
        for (size_t head = 0; head < queue.size(); ++head) {
            uint32_t s = queue[head];
            for (unsigned b = 0; b < 256; ++b) {
                if (!trie(s, b))
                    continue;
                uint32_t t = S(s).next[b];
                uint32_t f = S(s).failure;
                // Follows failure links until a state can go on with byte b, or until the root or
                // a skip state ends the search. A skip state goes on with its own row, because the
                // byte still belongs to a character already begun.
                while (f != root && !isSkip[f] && !trie(f, b))
                    f = S(f).failure;
                uint32_t target;
                if (isSkip[f])
                    target = S(f).next[b];
                else if (trie(f, b))
                    target = S(f).next[b];
                else
                    target = S(root).next[b] != kSelNoState ? S(root).next[b] : ByClass(static_cast<unsigned char>(b));
                // A state failing to itself would later copy its missing transitions from its own
                // row and leave them empty.
                if (target == t)
                    target = ByClass(static_cast<unsigned char>(b));
                S(t).failure = target;
                // With "xab" and "ab" entered, the state behind "xab" fails to the one behind "ab"
                // and so reports both. Each record is copied by value, since AddOutput may move
                // the pool during the walk.
                for (int32_t o = S(target).output; o >= 0; o = a_.outputs[static_cast<size_t>(o)].next) {
                    SelOutput copy = a_.outputs[static_cast<size_t>(o)];
                    // In the tag automaton the longest token alone counts: "/>" (10) fails to ">"
                    // (9), and inheriting that output would report the end of the tag twice.
                    if (!inheritSyntax && copy.kind == SEL_OUT_SYNTAX)
                        continue;
                    AddOutput(t, copy);
                }
                queue.push_back(t);
            }
        }
        // The root is filled only now, because the search above needs its empty slots to recognise
        // bytes without a transition. It must still be filled before the other states, which copy
        // from it.
        for (unsigned b = 0; b < 256; ++b) {
            if (S(root).next[b] == kSelNoState)
                S(root).next[b] = ByClass(static_cast<unsigned char>(b));
        }
        // The queue order ensures that the row copied from is already complete. Transitions that
        // were entered, looped or aliased are kept, and a run needs no failure links afterwards.
        for (uint32_t s : queue) {
            uint32_t f = S(s).failure;
            for (unsigned b = 0; b < 256; ++b) {
                if (S(s).next[b] == kSelNoState)
                    S(s).next[b] = S(f).next[b];
            }
        }
    }

private:
    SelSigma& a_;
};

// Shared ending of the bad_alloc handlers: writes a trace line, sets message 03000 and returns the
// code the caller passes on. The trace names the same function for all callers, so the line number
// tells the places apart. The trace lookup allows a null context.
int PoolShort(QevaMsgContext* ctx, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],selGetNewState error.File[%s(%d)]\n",
                    QEVA_ERR_MEMORY, kModule, line);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return QEVA_ERR_MEMORY;
}

SelOutput Syntax(int32_t token, size_t length) {
    SelOutput o;
    o.kind = SEL_OUT_SYNTAX;
    o.token = token;
    o.length = static_cast<int32_t>(length);
    return o;
}

// Compares whole characters, so a byte inside a multi-byte skip character does not count as a
// match. `length` is set only when true is returned. A character that cannot be measured is taken
// as one byte, which keeps the loop moving.
bool IsSkipAt(const SelOptions* options, std::string_view k, size_t i, size_t& length) {
    if (options == nullptr || options->skipLength == 0)
        return false;
    std::string_view skip(options->skipText, static_cast<size_t>(options->skipLength));
    for (size_t j = 0; j < skip.size();) {
        int n = selGetCheckedCharLength(options->charCode, skip.data() + j, static_cast<int32_t>(skip.size() - j));
        size_t len = n < 1 ? 1 : static_cast<size_t>(n);
        if (k.substr(i, len) == skip.substr(j, len)) {
            length = len;
            return true;
        }
        j += len;
    }
    return false;
}

// Skip characters loop on `state` (marked), multi-byte ones through states of their own.
void SkipLoops(Builder& b, SelSigma& a, uint32_t state, const SelOptions* options) {
    // The root gets no loops; selKwdMakeGoTo drops leading skip characters instead.
    if (options == nullptr || options->skipLength == 0 || state == a.root)
        return;
    std::string_view skip(options->skipText, static_cast<size_t>(options->skipLength));
    for (size_t j = 0; j < skip.size();) {
        int n = selGetCheckedCharLength(options->charCode, skip.data() + j, static_cast<int32_t>(skip.size() - j));
        size_t len = n < 1 ? 1 : static_cast<size_t>(n);
        uint32_t s = state;
        // A skip character of three bytes gets two states of its own behind `state`, and its last
        // byte leads back to `state`.
        for (size_t k = 0; k + 1 < len; ++k)
            s = b.GoTo(s, static_cast<unsigned char>(skip[j + k]));
        unsigned last = static_cast<unsigned char>(skip[j + len - 1]);
        // An edge that is already there wins over the loop, so an entered keyword is not cut off
        // by a skip character.
        if (b.S(s).next[last] == kSelNoState) {
            b.S(s).next[last] = state;
            Mark(b.S(s).loopMarks, last);
        }
        j += len;
    }
}

// Case folding: the byte entered for `c` and the alias byte (or -1).
void Fold(const SelOptions* options, std::string_view k, size_t i, size_t len, std::string& entered, int& alias,
          size_t& aliasAt) {
    entered = std::string(k.substr(i, len));
    alias = -1;
    if (options == nullptr)
        return;
    unsigned char c = static_cast<unsigned char>(k[i]);
    // Both cases share one path: 'k' (0x6B) is entered as 'K' (0x4B) and gets the alias 0x6B, and
    // 'K' itself gives the same pair.
    if (len == 1 && options->ankMix == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        unsigned char upper = static_cast<unsigned char>(c & ~0x20);
        entered[0] = static_cast<char>(upper);
        alias = upper | 0x20;
        aliasAt = 0;
        return;
    }
    if (options->knjMix != 1)
        return;
    auto t = [&](size_t n) { return static_cast<unsigned char>(k[i + n]); };
    // Full-width letters are 82 60-79 in upper case and 82 81-9A in lower case, a distance of
    // 0x21. So 82 81 is entered as 82 60, with the alias 0x81 on the second byte.
    if (options->charCode == SEL_CODE_SJIS && len == 2 && c == 0x82 && t(1) >= 0x60 && t(1) <= 0x9A &&
        (t(1) <= 0x79 || t(1) >= 0x81)) {
        unsigned char upper = t(1) >= 0x81 ? static_cast<unsigned char>(t(1) - 0x21) : t(1);
        entered[1] = static_cast<char>(upper);
        alias = upper + 0x21;
        aliasAt = 1;
    } else if (options->charCode == SEL_CODE_EUC && len == 2 && c == 0xA3 && t(1) >= 0xC1 && t(1) <= 0xFA &&
               (t(1) <= 0xDA || t(1) >= 0xE1)) {
        // In EUC the distance is 0x20: A3 E1 is entered as A3 C1 with the alias E1.
        unsigned char upper = t(1) >= 0xE1 ? static_cast<unsigned char>(t(1) - 0x20) : t(1);
        entered[1] = static_cast<char>(upper);
        alias = upper + 0x20;
        aliasAt = 1;
    } else if (options->charCode == SEL_CODE_UTF8 && len == 3 && c == 0xEF &&
               ((t(1) == 0xBD && t(2) >= 0x81 && t(2) <= 0x9A) || (t(1) == 0xBC && t(2) >= 0xA1 && t(2) <= 0xBA))) {
        // Lower case EF BD 81-9A folds to upper case EF BC A1-BA; the alias is on the middle byte,
        // so the lower-case form reaches its own chain: entered as a second path below.
        entered = "\xEF\xBC";
        // EF BD 81 becomes EF BC A1, since 0x81 + 0x20 = 0xA1. An upper-case letter is entered
        // unchanged, but also needs the second path.
        entered += static_cast<char>(t(1) == 0xBD ? t(2) + 0x20 : t(2));
        alias = -2; // handled by the caller (two different bytes)
    }
}

} // namespace

// Builds the complete tag automaton in one call: control bytes, fixed tokens, then the names of
// the dictionary. When memory runs out the automaton is emptied, so no half-built one remains.
int selMakeTagSigma(SelSigma* tag, int32_t code, const SelTagDict* dict, QevaMsgContext* ctx) {
    try {
        Builder b(*tag);
        b.Roots(SEL_SIGMA_TAG, code);
        b.SetNull();
        for (int c = 0x01; c <= 0x06; ++c) {
            SelOutput o;
            o.kind = SEL_OUT_FORBIDDEN;
            o.length = 1;
            b.Enter(std::string(1, static_cast<char>(c)), o);
        }
        for (const Token& t : kTagTokens)
            b.Enter(t.text, Syntax(t.number, t.text.size()));
        static constexpr std::string_view kForms[] = {">", " ", "/>", "\t", "\n", "\r"};
        for (const auto& entry : dict->entries) {
            // The byte behind the name is part of the entry, so "<msg" alone gives no tag output
            // and "<msgs>" is not taken for "<msg>". The token tells how the name ended: "<msg>"
            // gives 1, "<msg " gives 2 and "<msg/>" gives 3.
            for (int form = 1; form <= 6; ++form) {
                std::string text = "<" + entry->name + std::string(kForms[form - 1]);
                SelOutput o;
                o.kind = SEL_OUT_TAG;
                o.number = entry->index;
                o.token = form;
                o.length = static_cast<int32_t>(text.size());
                b.Enter(text, o);
            }
        }
        b.Complete(false);
    } catch (const std::bad_alloc&) {
        *tag = SelSigma{};
        return PoolShort(ctx, __LINE__);
    }
    return 0;
}

// First of three steps: this call sets up the start state and the syntax, selKwdMakeGoTo then
// enters the keywords, and selKwdCompletePmm finishes. Keywords must not be entered after the last
// step, because the empty slots they need are filled by then.
int selKwdInitializePmm(SelSigma* a, int32_t kind, const SelOptions* options, QevaMsgContext* ctx) {
    try {
        Builder b(*a);
        b.Roots(kind, options->charCode);
        if (kind == SEL_SIGMA_WORD) {
            int32_t first = selDefaultSeparator(&options->separate);
            a->start = b.NewState();
            for (int s = 0; s < 256; ++s) {
                if (options->separate.table[s] != 1)
                    continue;
                b.S(a->root).next[s] = a->start;
                // All separators lead from the root to the same start state, but only the default
                // one is an ordinary edge. The others are aliases, so Complete visits the start
                // state once.
                if (s != first)
                    Mark(b.S(a->root).aliasMarks, static_cast<unsigned>(s));
                // The start state loops on separators, so a run of them before a word counts as
                // one boundary.
                b.S(a->start).next[s] = a->start;
                Mark(b.S(a->start).loopMarks, static_cast<unsigned>(s));
            }
            if (first < 0)
                b.S(a->root).next[SEL_TEXT_START] = a->start;
        } else {
            a->start = b.GoTo(a->root, SEL_TEXT_START);
        }
        b.SetNull();
        if (options->inFileType == SEL_INPUT_XML) {
            for (const Token& t : kXmlKeywordTokens)
                b.Enter(t.text, Syntax(t.number, t.text.size()));
            for (int c = 0x01; c <= 0x06; ++c) {
                // In a plain automaton this byte already leads to the start state, and entering it
                // again would make the start of each text a forbidden byte.
                if (c == SEL_TEXT_START && kind == SEL_SIGMA_PLAIN)
                    continue;
                SelOutput o;
                o.kind = SEL_OUT_FORBIDDEN;
                o.length = 1;
                b.Enter(std::string(1, static_cast<char>(c)), o);
            }
        } else {
            for (const Token& t : kCsvKeywordTokens)
                b.Enter(t.text, Syntax(t.number, t.text.size()));
        }
    } catch (const std::bad_alloc&) {
        *a = SelSigma{};
        return PoolShort(ctx, __LINE__);
    }
    return 0;
}

// Enters one keyword character by character and puts its output on the state reached. Folding and
// skip characters change the path, while output.length remains the byte length of the keyword as
// passed in. When memory runs out the error is returned, but the automaton is not emptied.
int selKwdMakeGoTo(SelSigma* a, std::string_view keyword, SelOutput output, const SelOptions* options,
                   QevaMsgContext* ctx) {
    try {
        Builder b(*a);
        std::string k(keyword);
        output.length = static_cast<int32_t>(k.size());
        if (output.hasInterval != 0)
            output.interval.partLength = selPartLength(a, options, k);
        // A keyword that must end with the text carries SEL_TEXT_END as its last byte. In XML the
        // text ends where markup begins, so "disk" with the end mark is entered as "disk<".
        if (output.kind == SEL_OUT_KEYWORD && !k.empty() && static_cast<unsigned char>(k.back()) == SEL_TEXT_END) {
            output.endAnchored = 1;
            if (options->inFileType == SEL_INPUT_XML)
                k.back() = '<';
        }
        if (options->inFileType == SEL_INPUT_CSV && output.kind == SEL_OUT_KEYWORD) {
            // The token tells whether a CSV keyword contains syntax bytes: plain "ab" gives 6, a
            // keyword ending in a double quote gives 8, and one with such a byte elsewhere, as
            // "a,b", gives 4.
            bool syntax = k.find_first_of("\",\n\r") != std::string::npos;
            output.token = !syntax ? 6 : (k.back() == '"' ? 8 : 4);
        }
        const bool word = a->kind == SEL_SIGMA_WORD;
        const uint8_t* sep = options->separate.table;
        // Two separators, or a separator and the end mark, enclose no word. Nothing is entered and
        // the call still succeeds.
        if (word && k.size() == 2 && sep[static_cast<unsigned char>(k[0])] == 1 &&
            (sep[static_cast<unsigned char>(k[1])] == 1 || static_cast<unsigned char>(k[1]) == SEL_TEXT_END)) {
            return 0;
        }
        uint32_t s = a->root;
        size_t i = 0;
        // Skip characters loop on every state of a plain keyword, so the data's are passed over.
        bool exact = word || options->skipLength == 0;
        if (!word) {
            size_t len = 0;
            while (i < k.size() && IsSkipAt(options, k, i, len))
                i += len; // leading skip characters
        }
        while (i < k.size()) {
            int n = selGetCheckedCharLength(options->charCode, k.data() + i, static_cast<int32_t>(k.size() - i));
            size_t len = n < 1 ? 1 : static_cast<size_t>(n);
            size_t skipLen = 0;
            // Skip characters inside the keyword are left out, since the loop on the state before
            // them passes over those in the data. With '-' as skip character "a-b" is entered as
            // "ab" and finds "ab", "a-b" and "a--b".
            if (!word && s != a->root && IsSkipAt(options, k, i, skipLen)) {
                i += skipLen;
                continue;
            }
            std::string entered;
            int alias = -1;
            size_t aliasAt = 0;
            Fold(options, k, i, len, entered, alias, aliasAt);
            // Remains true only while the path is the keyword's own bytes: folding, skip
            // characters and separators each clear it. It is stored with the entered keyword.
            exact = exact && alias == -1 && entered == k.substr(i, len);
            // An alias that is a separator would let a word boundary pass as a letter, so it is
            // dropped.
            if (word && alias >= 0 && sep[static_cast<unsigned>(alias)] == 1)
                alias = -1;
            // The state ahead of the character is kept, because the second path of a folded letter
            // and the separator aliases both branch off from there.
            uint32_t before = s;
            for (size_t j = 0; j < entered.size(); ++j) {
                uint32_t from = s;
                s = b.GoTo(s, static_cast<unsigned char>(entered[j]));
                // The alias leads to the state just reached, so both cases go on along one path. A
                // slot that is already taken keeps its transition.
                if (alias >= 0 && j == aliasAt && b.S(from).next[alias] == kSelNoState) {
                    b.S(from).next[alias] = s;
                    Mark(b.S(from).aliasMarks, static_cast<unsigned>(alias));
                }
            }
            if (alias == -2) {
                // UTF-8 full-width letters: the lower-case form EF BD xx reaches the same state.
                uint32_t lead = b.GoTo(before, 0xEF);
                uint32_t mid = b.GoTo(lead, 0xBD);
                // Undoes the shift made by Fold: the entered A1 gives 81, so EF BD 81 ends in the
                // state of EF BC A1.
                unsigned last = static_cast<unsigned char>(entered[2]) - 0x20;
                if (b.S(mid).next[last] == kSelNoState) {
                    b.S(mid).next[last] = s;
                    Mark(b.S(mid).aliasMarks, last);
                }
            }
            if (word && len == 1 && sep[static_cast<unsigned char>(k[i])] == 1) {
                exact = false;
                // Every separator byte of the data stands for the keyword's separator.
                for (int x = 0; x < 256; ++x) {
                    if (sep[x] == 1 && b.S(before).next[x] == kSelNoState) {
                        b.S(before).next[x] = s;
                        Mark(b.S(before).aliasMarks, static_cast<unsigned>(x));
                    }
                }
                // Looping on separators lets one separator of the keyword stand for a run of them,
                // so two words are also found with several blanks between them.
                for (int x = 0; x < 256; ++x) {
                    if (sep[x] == 1 && b.S(s).next[x] == kSelNoState) {
                        b.S(s).next[x] = s;
                        Mark(b.S(s).loopMarks, static_cast<unsigned>(x));
                    }
                }
            }
            // The loops are set after the last character too, which is why selKwdCompletePmm has
            // to separate them from the outputs.
            if (!word)
                SkipLoops(b, *a, s, options);
            i += len;
        }
        // A keyword made of skip characters alone is still at the root here. An output on the root
        // or the start state would report a match without any keyword byte, so none is added.
        if (s != a->start && s != a->root) {
            b.AddOutput(s, output);
            if (output.kind == SEL_OUT_KEYWORD)
                a->entered.push_back(SelEnteredKeyword{k, output, exact});
        }
    } catch (const std::bad_alloc&) {
        return PoolShort(ctx, __LINE__);
    }
    return 0;
}

int selKwdCompletePmm(SelSigma* a, const SelOptions* options, QevaMsgContext* ctx) {
    try {
        Builder b(*a);
        // Syntax outputs are inherited here, unlike in the tag automaton: the state behind "disk<"
        // must still report '<' as syntax, or the markup that ends the text would go unnoticed.
        b.Complete(true);
        // A state with outputs that loops (separator or skip loop) hands those bytes to a copy of
        // itself without outputs, so a match is reported once. Multi-byte skip characters loop
        // through a state of their own, whose last transition is redirected to the copy.
        const size_t count = a->states.size();
        std::string_view skip;
        if (a->kind == SEL_SIGMA_PLAIN && options != nullptr && options->skipLength > 0) {
            skip = std::string_view(options->skipText, static_cast<size_t>(options->skipLength));
        }
        // The count was taken before the loop, so the copies appended below are not visited
        // themselves.
        for (uint32_t s = 0; s < count; ++s) {
            if (a->states[s].output < 0)
                continue;
            uint32_t copy = kSelNoState;
            // At most one copy is made per state, at the first need. The old state is copied to a
            // local first, since push_back may move the vector, and the assignments below evaluate
            // makeCopy before they index it.
            auto makeCopy = [&]() {
                if (copy == kSelNoState) {
                    SelState c = a->states[s];
                    c.output = -1;
                    a->states.push_back(c);
                    copy = static_cast<uint32_t>(a->states.size() - 1);
                }
                return copy;
            };
            for (unsigned x = 0; x < 256; ++x) {
                // With keyword "ab" and skip character '-', the data "ab--" reports at 'b'. The
                // first '-' then moves to the copy and the second stays there, so there is one
                // report.
                if (a->states[s].next[x] == s && Marked(a->states[s].loopMarks, x))
                    a->states[s].next[x] = makeCopy();
            }
            for (size_t j = 0; j < skip.size();) {
                int n = selGetCheckedCharLength(a->code, skip.data() + j, static_cast<int32_t>(skip.size() - j));
                size_t len = n < 1 ? 1 : static_cast<size_t>(n);
                if (len > 1) {
                    uint32_t m = s;
                    for (size_t k = 0; k + 1 < len && m != kSelNoState; ++k) {
                        m = a->states[m].next[static_cast<unsigned char>(skip[j + k])];
                    }
                    unsigned last = static_cast<unsigned char>(skip[j + len - 1]);
                    // After completion the walk may have ended in a state of another keyword. The
                    // last edge is redirected only if it leads back to this state and is marked as
                    // a loop.
                    if (m != kSelNoState && m != s && a->states[m].next[last] == s &&
                        Marked(a->states[m].loopMarks, last)) {
                        a->states[m].next[last] = makeCopy();
                    }
                }
                j += len;
            }
            if (copy != kSelNoState) {
                // The copy took over loops that still point to the original, and following one
                // would report the match again. They are turned to the copy itself.
                for (unsigned x = 0; x < 256; ++x) {
                    if (a->states[copy].next[x] == copy)
                        continue;
                    if (a->states[copy].next[x] == s && Marked(a->states[copy].loopMarks, x))
                        a->states[copy].next[x] = copy;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return PoolShort(ctx, __LINE__);
    }
    return 0;
}

// The CSV automaton is wired by hand, without trie or Complete. R and the states behind a comma or
// line end begin a field, A[0] to A[6] handle a quoted field and A[7] to A[10] an unquoted one.
// A[11] takes bytes that fit neither and has no transitions, so a run ends there.
int selMakeCSVAutomaton(SelSigma* csv, int32_t code, QevaMsgContext* ctx) {
    try {
        Builder b(*csv);
        csv->kind = SEL_SIGMA_CSV;
        csv->code = code;
        csv->states.clear();
        csv->outputs.clear();
        csv->root = 0;
        std::vector<uint32_t> A(15);
        b.NewState(); // R
        for (uint32_t& s : A)
            s = b.NewState();
        auto out = [&](uint32_t s, uint8_t kind) {
            SelOutput o;
            o.kind = kind;
            b.AddOutput(s, o);
        };
        out(A[0], 1);
        out(A[11], 4);
        out(A[12], 3);
        out(A[13], 3);
        out(A[14], 2);
        // Class routing: one-byte characters to `value`, lead bytes to its three skip states.
        auto route = [&](uint32_t s, uint32_t value, uint32_t s1, uint32_t s2, uint32_t s3) {
            for (int x = 0; x < 256; ++x) {
                int n = selGetByteCharLength(code, static_cast<unsigned char>(x));
                // Lead bytes go to the state that still expects the right number of bytes: one for
                // s1, two for s2, three for s3. A trailing byte equal to a comma or quote is thus
                // not read as syntax.
                b.S(s).next[x] = n <= 1 ? value : (n == 2 ? s1 : (n == 3 ? s2 : s3));
            }
        };
        auto skips = [&](uint32_t s1, uint32_t s2, uint32_t s3, uint32_t value) {
            for (int x = 0; x < 256; ++x) {
                b.S(s1).next[x] = value;
                b.S(s2).next[x] = s1;
                b.S(s3).next[x] = s2;
            }
        };
        auto lineBytes = [&](uint32_t s) {
            b.S(s).next['\r'] = A[12];
            b.S(s).next['\n'] = A[13];
            b.S(s).next[','] = A[14];
        };
        uint32_t R = csv->root;
        route(R, A[7], A[8], A[9], A[10]);
        b.S(R).next['"'] = A[0];
        lineBytes(R);
        route(A[0], A[1], A[2], A[3], A[4]);
        b.S(A[0]).next['"'] = A[5];
        route(A[1], A[1], A[2], A[3], A[4]);
        b.S(A[1]).next['"'] = A[5];
        skips(A[2], A[3], A[4], A[1]);
        // A quote inside a quoted field may close it. First all bytes are sent to A[11], then the
        // allowed ones are set again: a second quote, a comma and a line end.
        for (int x = 0; x < 256; ++x)
            b.S(A[5]).next[x] = A[11];
        b.S(A[5]).next['"'] = A[6];
        lineBytes(A[5]);
        // A doubled quote continues the field with the row of A[0], but as a state without output,
        // so it does not look like another opening quote. This copy needs the finished row of
        // A[0].
        std::memcpy(b.S(A[6]).next, b.S(A[0]).next, sizeof b.S(A[6]).next);
        route(A[7], A[7], A[8], A[9], A[10]);
        b.S(A[7]).next['"'] = A[11];
        lineBytes(A[7]);
        skips(A[8], A[9], A[10], A[7]);
        // A new field begins behind a separator exactly as at R. These states exist apart from R
        // because they carry outputs.
        for (uint32_t s : {A[12], A[13], A[14]})
            std::memcpy(b.S(s).next, b.S(R).next, sizeof b.S(s).next);
        b.S(A[12]).next['\n'] = R; // CR LF is one line end
        // NUL is set last, since the rows above were filled or copied as a whole and would
        // overwrite it. It holds inside multi-byte characters as well.
        for (uint32_t s = 0; s < csv->states.size(); ++s) {
            if (s != A[11])
                b.S(s).next[0] = A[11];
        }
    } catch (const std::bad_alloc&) {
        *csv = SelSigma{};
        return PoolShort(ctx, __LINE__);
    }
    return 0;
}

// A word automaton measures the part in bytes, a plain one in characters. With '-' as skip
// character "a-b" has length 2, and in CSV a, two double quotes, b has length 3.
int32_t selPartLength(const SelSigma* a, const SelOptions* options, std::string_view s) {
    if (a->kind == SEL_SIGMA_WORD)
        return static_cast<int32_t>(s.size());
    const int32_t code = options->charCode;
    auto length = [&](std::string_view t, size_t i) {
        // A character that cannot be measured counts as one byte, so both loops using this length
        // move on.
        int n = selGetCheckedCharLength(code, t.data() + i, static_cast<int32_t>(t.size() - i));
        return n > 0 ? static_cast<size_t>(n) : size_t{1};
    };
    // Weighed as the run's character counter weighs data: a skip character counts 0 and a CSV
    // doubled quote counts 1, so the part length and the counted gap use the same units.
    std::string_view skip(options->skipText != nullptr ? options->skipText : "",
                          options->skipText != nullptr ? static_cast<size_t>(options->skipLength) : 0);
    auto isSkip = [&](std::string_view ch) {
        for (size_t j = 0; j < skip.size(); j += length(skip, j)) {
            if (skip.substr(j, length(skip, j)) == ch)
                return true;
        }
        return false;
    };
    int32_t characters = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = length(s, i);
        // The pair is joined before the skip test, so it is compared as two bytes and counts 1
        // even when the quote is a skip character.
        if (options->inFileType == SEL_INPUT_CSV && s.substr(i, 2) == "\"\"")
            n = 2;
        if (!isSkip(s.substr(i, n)))
            ++characters;
        i += n;
    }
    return characters;
}

// Finds the states that few bytes lead out of and lists those bytes, so that a scan can search for
// them instead of stepping. Bytes from 0x80 up are not examined, so an entry says nothing about
// them. States not suited keep the default entry.
void selMakeStayRuns(const SelSigma* a, std::vector<SelStayRun>* runs, SelStayKeeps keeps) {
    runs->assign(a->states.size(), SelStayRun{});
    for (uint32_t st = 0; st < a->states.size(); ++st) {
        const SelState& state = a->states[st];
        if (state.output >= 0)
            continue; // every arrival gives output
        SelStayRun run;
        int count = 0;
        for (int b = 0; b < 0x80 && count <= SelStayRun::kMaxBytes; ++b) {
            // `keeps` may be null. If given, it can declare a byte harmless although its
            // transition leaves the state.
            if (state.next[b] == st || (keeps != nullptr && keeps(*a, st, b, state.next[b])))
                continue;
            // The count may go one above kMaxBytes, which is how too many bytes are noticed; this
            // test keeps the extra one out of the array.
            if (count < SelStayRun::kMaxBytes)
                run.bytes[count] = static_cast<uint8_t>(b);
            ++count;
        }
        if (count > SelStayRun::kMaxBytes)
            continue;
        run.count = static_cast<uint8_t>(count);
        // Each byte is repeated over a whole block, ready for comparing many input bytes at once.
        for (int i = 0; i < SelStayRun::kMaxBytes; ++i)
            std::memset(run.splat[i], run.bytes[i], sizeof run.splat[i]);
        (*runs)[st] = run;
    }
}

// Collects what a step needs to know about a state in one record. The stay tables must be made
// before, as a state beyond their end counts as having no run. Assigning new records also resets
// quotePair, so that has to be set after this call.
void selMakeStepInfo(SelSigma* a) {
    a->steps.assign(a->states.size(), SelStepInfo{});
    for (size_t st = 0; st < a->states.size(); ++st) {
        SelStepInfo& info = a->steps[st];
        info.output = a->states[st].output;
        info.stay = st < a->stay.size() && a->stay[st].count != SelStayRun::kNone ? 1 : 0;
        info.quotedStay = st < a->quotedStay.size() && a->quotedStay[st].count != SelStayRun::kNone ? 1 : 0;
    }
}

// Merges bytes that behave alike in all states into classes, which shrinks a row from 256 entries
// to classCount. The marks come from the step records, so these must be final before the call.
void selMakeClassTable(SelSigma* a) {
    const size_t n = a->states.size();
    a->classOf.assign(256, 0);
    a->classCount = 0;
    a->classNext.clear();
    // A byte joins the class of the first lower byte whose column of transitions is the same;
    // columns are compared only when their hashes are.
    uint64_t hash[256];
    for (int b = 0; b < 256; ++b) {
        uint64_t h = 14695981039346656037ULL;
        for (size_t st = 0; st < n; ++st)
            h = (h ^ a->states[st].next[b]) * 1099511628211ULL;
        hash[b] = h;
    }
    std::vector<int> first; // a byte of each class
    for (int b = 0; b < 256; ++b) {
        int found = -1;
        for (size_t c = 0; c < first.size() && found < 0; ++c) {
            const int other = first[c];
            // Equal columns have equal hashes, so a differing hash settles the matter quickly. The
            // full comparison still decides, because different columns may share a hash.
            bool same = hash[b] == hash[other];
            for (size_t st = 0; st < n && same; ++st)
                same = a->states[st].next[b] == a->states[st].next[other];
            if (same)
                found = static_cast<int>(c);
        }
        if (found < 0) {
            found = static_cast<int>(first.size());
            first.push_back(b);
        }
        // There are at most 256 classes, so the highest number is 255 and fits the byte.
        a->classOf[static_cast<size_t>(b)] = static_cast<uint8_t>(found);
    }
    a->classCount = static_cast<uint32_t>(first.size());
    a->classNext.resize(n * first.size());
    for (size_t st = 0; st < n; ++st) {
        for (size_t c = 0; c < first.size(); ++c) {
            const uint32_t to = a->states[st].next[first[c]];
            // The entry joins the target state with its marks, so a step learns about outputs and
            // stay runs without another lookup. State numbers must stay within the kSelClassState
            // bits.
            a->classNext[st * first.size() + c] = to | selClassMarks(a, to);
        }
    }
    // The start state is entered without a transition, so its marks are stored separately.
    a->startMarks = selClassMarks(a, a->start);
    a->classShift = 0;
    // Finds the smallest power of two that holds a row: 5 classes give shift 3 and rows of 8,
    // whose unused slots stay 0.
    while ((1U << a->classShift) < a->classCount)
        ++a->classShift;
    a->classStep.clear();
    // The shifted state numbers must fit into the state bits, too. If they do not, classStep stays
    // empty and classNext is the table left to use.
    if ((static_cast<uint64_t>(n) << a->classShift) > kSelClassState)
        return;
    a->classStep.assign(n << a->classShift, 0);
    for (size_t st = 0; st < n; ++st) {
        for (size_t c = 0; c < first.size(); ++c) {
            // The stored state is already multiplied by the row size: with shift 3, state 3 is
            // stored as 24, and adding the class gives the next index directly. The mark bits are
            // not shifted.
            const uint32_t word = a->classNext[st * first.size() + c];
            a->classStep[(st << a->classShift) + c] =
                ((word & kSelClassState) << a->classShift) | (word & ~kSelClassState);
        }
    }
}

// For a state without a step record only the output mark can be given, taken from the state
// itself.
uint32_t selClassMarks(const SelSigma* a, uint32_t st) {
    if (st >= a->steps.size())
        return a->states[st].output >= 0 ? kSelClassOutput : 0;
    const SelStepInfo& info = a->steps[st];
    return (info.output >= 0 ? kSelClassOutput : 0) | (info.stay != 0 ? kSelClassStay : 0) |
           (info.quotedStay != 0 ? kSelClassQuotedStay : 0) | (info.quotePair != 0 ? kSelClassQuotePair : 0);
}

// Counts the states and the output pool by their used size; spare capacity and the derived tables
// are not included.
int64_t selSigmaBytes(const SelSigma* a) {
    return static_cast<int64_t>(a->states.size() * sizeof(SelState) + a->outputs.size() * sizeof(SelOutput));
}

// Steps through the bytes one by one and lists the outputs met, which makes it a plain way to
// examine an automaton. The position is that of the last byte of a match, outputs of the starting
// state itself are not listed, and a missing transition ends the run with what was found so far.
std::vector<SelReached> selSigmaRun(const SelSigma* a, uint32_t from, std::string_view bytes) {
    std::vector<SelReached> reached;
    uint32_t s = from;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t t = a->states[s].next[static_cast<unsigned char>(bytes[i])];
        if (t == kSelNoState)
            break;
        s = t;
        for (int32_t o = a->states[s].output; o >= 0; o = a->outputs[static_cast<size_t>(o)].next) {
            const SelOutput& out = a->outputs[static_cast<size_t>(o)];
            reached.push_back({static_cast<int32_t>(i), out.kind, out.number, out.token});
        }
    }
    return reached;
}
