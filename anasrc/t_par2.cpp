// The group expression (Gcondition): lexer and parser.
//
// Keywords match as prefixes where an item starts (so "rlength(" is rlen followed by "gth("). In
// the label position one name-like run is read: it is the DESC keyword only when it is exactly
// "DESC", anything else is the label; after DESC or a label only "}", "," or the end may follow.
// Labels pass the same character check as names: they become CSV titles and XML element names.
// Trace literals holding a word that the source scanner flags are split in two.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "anasrc/ttlExprTrace.h"
#include "anasrc/ttlFormulaInfo.h"
#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\t_par2";

// An item can start only with T_DOLLAR, T_SLASH, T_RLEN or T_VAL. T_AVG through T_COUNT are
// recognised but reach the default branch of FirstToken(), so "sum($c)" is refused as a form
// error.
enum Token {
    T_COMMA,
    T_OPEN,
    T_CLOSE,
    T_SLASH,
    T_DOLLAR,
    T_BRACE,
    T_END,
    T_RLEN,
    T_VAL,
    T_AVG,
    T_MAX,
    T_MIN,
    T_SUM,
    T_COUNT,
    T_DESC,
    T_BAD
};

// No text in the table is a prefix of another, so at most one entry can match. An added keyword
// that extends an existing one must stand before it, or the shorter text wins.
struct Keyword {
    const char* text;
    Token token;
};
// Tried in this order.
constexpr Keyword kKeywords[] = {{"rlen", T_RLEN}, {"val", T_VAL}, {"avg", T_AVG},     {"max", T_MAX},
                                 {"min", T_MIN},   {"sum", T_SUM}, {"count", T_COUNT}, {"DESC", T_DESC}};
constexpr char kDesc[] = "DESC";
constexpr char kGeneric[] = "An error is in the specification form of a group type";

// A single-byte character that ends a name or a label.
bool EndsRun(unsigned char c) {
    // The caller must first know that the character is one byte long: the second byte of a
    // Shift-JIS character can equal '}' and would cut the name short. '/' does not end a run, so
    // "$a/b" is read as the single run "a/b".
    return c == '}' || c == ',' || c == '(' || c == ')' || c == '$' || c == '\0' || std::isspace(c) != 0 ||
           std::iscntrl(c) != 0;
}

// Used for one pass over one text: pos_ is the shared cursor and only moves forward. The ref and
// label pointers stored in def point into that text, so it must stay alive as long as they are
// used.
class GroupParser {
public:
    GroupParser(int32_t inputType, AnalyzeFormulaInfo* info, const char* text, int32_t code, GroupDef* def,
                QevaMsgContext* ctx)
        : xml_(inputType == ANALYZE_IN_XML), info_(info), g_(text), len_(static_cast<int32_t>(std::strlen(text))),
          code_(code), def_(def), ctx_(ctx) {}

    int Run() {
        SkipSpaces();
        // Only one leading "}" is taken here. In "}}$a" the second reaches FirstToken() and is
        // refused as part of item 1.
        if (Peek() == '}') {
            def_->grandTotal = 1;
            ++pos_;
        }
        for (;;) {
            // Tested before an item is read, so after eight items a trailing comma alone gives
            // 05112 instead of a missing-item error.
            if (def_->count == ANALYZE_MAX_GROUP_ITEMS) {
                Trace(ANALYZE_ERR_GCONDITION, "The number of items in the group expression is over", __LINE__);
                QevaLibLo_SetMessage(ctx_, "05112", 1, qevaEngineName(ctx_));
                return ANALYZE_ERR_GCONDITION;
            }
            GroupItemDef& item = def_->items[def_->count];
            item = GroupItemDef{};
            // -1 stands for no column because path ids start at 0. ReadPath() replaces it for a
            // path.
            item.column = -1;
            item.bucketColumn = -1;
            int rc = Item(item);
            if (rc != 0) {
                return Fail(rc);
            }
            // Counted only after success, so on a failure the count is the zero-based index of the
            // bad item and Fail() adds 1.
            ++def_->count;
            // Item() leaves the comma unread and this call consumes it. After "$a," the loop runs
            // again, and item 2 fails at the end of the text.
            if (NextToken() == T_END) {
                break;
            }
            // Item() stops only before "," or the end.
        }
        // The "}" of the last item asks for nothing.
        def_->items[def_->count - 1].subtotal = 0;
        return 0;
    }

private:
    // The length comes from strlen, so the text holds no '\0' and that value can only mean the
    // end.
    char Peek() const { return pos_ < len_ ? g_[pos_] : '\0'; }
    // Only ' ' is skipped. A tab ends a run but is not passed over, so the next read refuses it.
    void SkipSpaces() {
        while (pos_ < len_ && g_[pos_] == ' ') {
            ++pos_;
        }
    }
    void Trace(int rc, const char* text, int line) { ttlExprTrace(ctx_, kModule, rc, text, line); }
    int Syntax(const char* text, int line) {
        Trace(ANALYZE_ERR_GCONDITION, text, line);
        return ANALYZE_ERR_GCONDITION;
    }
    // Every item failure but memory and internal faults is 05111 with the item's number.
    int Fail(int rc) {
        if (rc == QEVA_ERR_MEMORY || rc == QEVA_ERR_GENERAL) {
            return rc;
        }
        // Numeric and path errors also leave as ANALYZE_ERR_GCONDITION; only the trace tells them
        // apart.
        QevaLibLo_SetMessage(ctx_, "05111", 2, def_->count + 1, qevaEngineName(ctx_));
        return ANALYZE_ERR_GCONDITION;
    }

    // The next token after spaces; keywords are prefixes of the rest of the text.
    Token NextToken() {
        SkipSpaces();
        start_ = pos_;
        if (pos_ >= len_) {
            return T_END;
        }
        if (ttlGetCharLength(code_, g_ + pos_) != 1) {
            return T_BAD;
        }
        switch (g_[pos_]) {
        case ',':
            ++pos_;
            return T_COMMA;
        case '(':
            ++pos_;
            return T_OPEN;
        case ')':
            ++pos_;
            return T_CLOSE;
        case '/':
            return T_SLASH; // the path reader takes it
        case '$':
            ++pos_;
            return T_DOLLAR;
        case '}':
            ++pos_;
            return T_BRACE;
        default:
            break;
        }
        for (const Keyword& k : kKeywords) {
            const auto n = static_cast<int32_t>(std::strlen(k.text));
            // The length test keeps memcmp inside the text. What follows the match is not looked
            // at: "value(" gives T_VAL and leaves "ue(", where Function() then misses its "(".
            if (len_ - pos_ >= n && std::memcmp(g_ + pos_, k.text, static_cast<size_t>(n)) == 0) {
                pos_ += n;
                return k.token;
            }
        }
        return T_BAD;
    }

    // A name or label run from pos_; [*start, pos_) on success.
    int ReadRun(int32_t* start, const char* cutText) {
        *start = pos_;
        while (pos_ < len_) {
            const int n = ttlGetCharLength(code_, g_ + pos_);
            if (n == 1) {
                if (EndsRun(static_cast<unsigned char>(g_[pos_]))) {
                    break;
                }
                ++pos_;
                continue;
            }
            // A lead byte without its rest would carry pos_ past len_. For "$a" followed by a lone
            // Shift-JIS lead byte, 2 + 2 exceeds the length 3.
            if (pos_ + n > len_) {
                return Syntax(cutText, __LINE__);
            }
            pos_ += n;
        }
        // An empty run is no error here. ReadName() tests for it, and PeekNext() calls only where
        // at least one character belongs to the run.
        return 0;
    }

    int ReadName(GroupItemDef& item) {
        int32_t start = 0;
        int rc = ReadRun(&start, "There is a character which cannot be described to an item name");
        if (rc != 0) {
            return rc;
        }
        // Spaces after "$" are not skipped, so "$ a" fails here just like a bare "$".
        if (pos_ == start) {
            return Syntax("An item name is indispensable", __LINE__);
        }
        rc = qevaCheckProhibitionCharacter(code_, pos_ - start, g_ + start, ctx_);
        if (rc != 0) {
            // An internal fault keeps its code so that Fail() passes it on unchanged; any other
            // refusal becomes 05111.
            return rc == QEVA_ERR_GENERAL ? rc : ANALYZE_ERR_GCONDITION;
        }
        item.ref = g_ + start;
        item.refLength = pos_ - start;
        return 0;
    }

    // A path from its "/" through the first ")" of the text.
    int ReadPath(GroupItemDef& item) {
        const int32_t start = pos_;
        // "/r/a A" has no ")" and fails below, while "/r/a/b() A" passes this scan and is refused
        // by ttlRegistPath().
        while (pos_ < len_ && g_[pos_] != ')') {
            const int n = ttlGetCharLength(code_, g_ + pos_);
            if (pos_ + n > len_) {
                break;
            }
            pos_ += n;
        }
        if (pos_ >= len_) {
            return Syntax("There is a character which cannot be described to a text type", __LINE__);
        }
        ++pos_;
        int32_t id = 0;
        int rc = ttlRegistPath(info_, code_, g_ + start, pos_ - start, &id, ctx_);
        if (rc != 0) {
            return rc;
        }
        item.ref = g_ + start;
        item.refLength = pos_ - start;
        item.column = id;
        return 0;
    }

    // "$" name or path, as the input type allows; `token` is the one just read.
    int Reference(Token token, GroupItemDef& item) {
        if (token == T_DOLLAR) {
            if (xml_) {
                return Syntax("An item name cannot be written at the time of XML file specification",
                              __LINE__);
            }
            return ReadName(item);
        }
        if (!xml_) {
            return Syntax("A text type cannot be written at the time of CSV file specification",
                          __LINE__);
        }
        return ReadPath(item);
    }

    // Base-10 n after the ",", leading spaces and a sign accepted.
    int ReadNumber(int32_t* value) {
        SkipSpaces();
        // pos_ is moved only once a digit was found. Without one the result is QEVA_ERR_NUMERIC
        // with no trace, which is left to the caller.
        int32_t p = pos_;
        bool negative = false;
        if (p < len_ && (g_[p] == '+' || g_[p] == '-')) {
            negative = g_[p] == '-';
            ++p;
        }
        if (p >= len_ || std::isdigit(static_cast<unsigned char>(g_[p])) == 0) {
            return QEVA_ERR_NUMERIC;
        }
        int64_t v = 0;
        bool overflow = false;
        for (; p < len_ && std::isdigit(static_cast<unsigned char>(g_[p])) != 0; ++p) {
            v = v * 10 + (g_[p] - '0');
            // The bound is one above INT32_MAX so that "-2147483648" gets through: its magnitude
            // 2147483648 sets no overflow and is negated into range. The same digits without the
            // minus fail after the loop. Resetting v to the bound keeps a long digit string from
            // overflowing int64_t.
            if (v > static_cast<int64_t>(INT32_MAX) + 1) {
                overflow = true;
                v = static_cast<int64_t>(INT32_MAX) + 1;
            }
        }
        if (negative) {
            v = -v;
        }
        pos_ = p;
        if (overflow || v > INT32_MAX || v < INT32_MIN) {
            Trace(QEVA_ERR_NUMERIC, "Overflow or underflow", __LINE__);
            return QEVA_ERR_OVERFLOW;
        }
        *value = static_cast<int32_t>(v);
        return 0;
    }

    // rlen "(" arg "," n ")" | val "(" arg [ "," n ] ")"; the keyword is read.
    int Function(Token fn, GroupItemDef& item) {
        item.function = fn == T_RLEN ? GROUP_RLEN : GROUP_VAL;
        if (NextToken() != T_OPEN) {
            return Syntax("there is no '('", __LINE__);
        }
        Token t = NextToken();
        if (t == T_COMMA) {
            return Syntax("An error is in specification of an argument",
                          __LINE__);
        }
        if (t == T_CLOSE) {
            return Syntax("The number of an argument is wrong", __LINE__);
        }
        if (t != T_DOLLAR && t != T_SLASH) {
            return Syntax(kGeneric, __LINE__);
        }
        int rc = Reference(t, item);
        if (rc != 0) {
            return rc;
        }
        t = NextToken();
        if (t == T_CLOSE) {
            if (fn == T_RLEN) {
                return Syntax("The number of an argument is wrong", __LINE__);
            }
            // argument and argumentFlag stay 0 from the reset in Run(). The flag is what separates
            // "val($a)" from "val($a,0)".
            item.keyLength = ANALYZE_KEY_LENGTH_VAL;
            return 0;
        }
        if (t != T_COMMA) {
            return Syntax(kGeneric, __LINE__);
        }
        SkipSpaces();
        // Checked before the number, or a second reference would be reported merely as a missing
        // digit.
        if (Peek() == '$') {
            return Syntax("An item name cannot be written except the 1st parameter", __LINE__);
        }
        if (Peek() == '/') {
            return Syntax("A text type cannot be written except the 1st parameter", __LINE__);
        }
        int32_t n = 0;
        rc = ReadNumber(&n);
        // ReadNumber() has already traced an overflow, so only the missing digit is traced here.
        if (rc == QEVA_ERR_NUMERIC) {
            Trace(QEVA_ERR_NUMERIC, "Not found digit character", __LINE__);
        }
        if (rc != 0) {
            return QEVA_ERR_NUMERIC;
        }
        // For rlen only the lower bound is tested here; the upper one has its own trace below.
        if (fn == T_RLEN ? n < ANALYZE_RLEN_MIN : (n < ANALYZE_VAL_MIN || n > ANALYZE_VAL_MAX)) {
            Trace(QEVA_ERR_NUMERIC,
                  "Specification of an argument is outside the range",
                  __LINE__);
            return QEVA_ERR_NUMERIC;
        }
        if (fn == T_RLEN && n > ANALYZE_RLEN_MAX) {
            Trace(QEVA_ERR_NUMERIC, "Restriction of character length was exceeded", __LINE__);
            return QEVA_ERR_NUMERIC;
        }
        if (NextToken() != T_CLOSE) {
            return Syntax(kGeneric, __LINE__);
        }
        item.argument = n;
        item.argumentFlag = 1;
        // The key of rlen grows with n: 3 gives 6, and the largest accepted length, 128, gives
        // 256.
        item.keyLength = fn == T_RLEN ? 2 * n : ANALYZE_KEY_LENGTH_VAL;
        return 0;
    }

    int FirstToken(GroupItemDef& item) {
        const Token t = NextToken();
        switch (t) {
        case T_DOLLAR:
        case T_SLASH:
            item.keyLength = ANALYZE_KEY_LENGTH_PLAIN;
            return Reference(t, item);
        case T_RLEN:
        case T_VAL:
            return Function(t, item);
        case T_COMMA:
            return Syntax("necessary to write an item name or a text type before ','", __LINE__);
        case T_END:
            return Syntax("necessary to write an item name or a text type before '\\0'", __LINE__);
        case T_BRACE:
            return Syntax("necessary to write an item name or a text type before '}'", __LINE__);
        case T_DESC:
            return Syntax("necessary to write an item name or a text type before 'DESC'", __LINE__);
        default:
            return Syntax(kGeneric, __LINE__);
        }
    }

    // What may stand after the reference. A run in the label position is read whole: `word` says
    // whether one was read, [wordStart_, pos_) holds it.
    enum Next { N_END, N_BRACE, N_WORD, N_DOLLAR, N_SLASH, N_OTHER };
    // Classifies what follows without consuming it, except for a word, which is read whole. After
    // N_WORD pos_ is behind the word; after any other result it is at the deciding character.
    int PeekNext(Next* next) {
        SkipSpaces();
        const char c = Peek();
        if (pos_ >= len_ || c == ',') {
            *next = N_END;
            return 0;
        }
        if (ttlGetCharLength(code_, g_ + pos_) == 1) {
            if (c == '}') {
                *next = N_BRACE;
                return 0;
            }
            if (c == '$' || c == '/') {
                *next = c == '$' ? N_DOLLAR : N_SLASH;
                return 0;
            }
            if (EndsRun(static_cast<unsigned char>(c))) {
                *next = N_OTHER;
                return 0;
            }
        }
        *next = N_WORD;
        return ReadRun(&wordStart_, "There is a character which cannot be described to a label name");
    }
    // Valid only directly after PeekNext() gave N_WORD, since it measures from wordStart_ to pos_.
    // Comparing the length too keeps "DESCENDING" apart from "DESC".
    bool WordIs(const char* text) const {
        const auto n = static_cast<int32_t>(std::strlen(text));
        return pos_ - wordStart_ == n && std::memcmp(g_ + wordStart_, text, static_cast<size_t>(n)) == 0;
    }
    int Misplaced(Next next) {
        if (next == N_DOLLAR) {
            return Syntax("necessary to write '$' to the head of an item", __LINE__);
        }
        if (next == N_SLASH) {
            return Syntax("necessary to write '/' to the head of an item", __LINE__);
        }
        // A run stops at "(", so in "$a rlen($b,2)" the word is "rlen" and Peek() sees the
        // bracket. Without the bracket, "rlen" is an ordinary label.
        if (next == N_WORD && (WordIs("rlen") || WordIs("val")) && Peek() == '(') {
            return Syntax("necessary to write 'rlen' and 'val' to the head of an item", __LINE__);
        }
        return Syntax(kGeneric, __LINE__);
    }

    // Takes the parts in a fixed order: reference, label, DESC, "}". `next` holds the lookahead
    // between the steps, and whatever is left over at the end goes to Misplaced().
    int Item(GroupItemDef& item) {
        int rc = FirstToken(item);
        if (rc != 0) {
            return rc;
        }
        Next next = N_END;
        if ((rc = PeekNext(&next)) != 0) {
            return rc;
        }
        // Label position.
        if (next == N_WORD && !WordIs(kDesc)) {
            if ((WordIs("rlen") || WordIs("val")) && Peek() == '(') {
                return Misplaced(N_WORD);
            }
            rc = qevaCheckProhibitionCharacter(code_, pos_ - wordStart_, g_ + wordStart_, ctx_);
            if (rc != 0) {
                return rc == QEVA_ERR_GENERAL ? rc : ANALYZE_ERR_GCONDITION;
            }
            item.label = g_ + wordStart_;
            item.labelLength = pos_ - wordStart_;
            if ((rc = PeekNext(&next)) != 0) {
                return rc;
            }
        }
        // Reached with the word after the reference or the word after a label, so "$a DESC" and
        // "$a lab DESC" both set desc.
        if (next == N_WORD && WordIs(kDesc)) {
            if (xml_ && item.labelLength == 0) {
                return Syntax("At the time of an XML file, a Label is indispensable", __LINE__);
            }
            item.desc = 1;
            if ((rc = PeekNext(&next)) != 0) {
                return rc;
            }
            if (next == N_WORD && WordIs(kDesc)) {
                return Syntax("'DESC' cannot be written twice", __LINE__);
            }
        }
        if (next == N_BRACE) {
            // PeekNext() left the "}" unread. Without this step the next lookahead would see the
            // same one and report it as repeated.
            ++pos_;
            item.subtotal = 1;
            if ((rc = PeekNext(&next)) != 0) {
                return rc;
            }
            if (next == N_BRACE) {
                return Syntax("'}' specification cannot be performed after subtotal specification",
                              __LINE__);
            }
            if (next == N_WORD && WordIs(kDesc)) {
                return Syntax("'DESC' specification cannot be performed after subtotal specification",
                              __LINE__);
            }
        }
        if (next != N_END) {
            return Misplaced(next);
        }
        if (xml_ && item.labelLength == 0) {
            return Syntax("no label name", __LINE__);
        }
        return 0;
    }

    bool xml_;
    AnalyzeFormulaInfo* info_;
    const char* g_;
    int32_t len_;
    int32_t code_;
    GroupDef* def_;
    QevaMsgContext* ctx_;
    int32_t pos_ = 0;
    int32_t start_ = 0;
    int32_t wordStart_ = 0;
};

} // namespace

// On success the caller owns *group; on failure it is null. info is used only to register paths,
// and those of items read before a failure stay registered.
int iAnalyzeFormulaG(int32_t inputType, AnalyzeFormulaInfo* info, const char* gcondition, int32_t charCode,
                     GroupDef** group, QevaMsgContext* ctx) {
    *group = nullptr;
    auto* def = static_cast<GroupDef*>(std::calloc(1, sizeof(GroupDef)));
    if (def == nullptr) {
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    def->capacity = ANALYZE_MAX_GROUP_ITEMS;
    GroupParser parser(inputType, info, gcondition, charCode, def, ctx);
    const int rc = parser.Run();
    if (rc != 0) {
        // A plain free is enough: the items hold numbers and pointers into gcondition, nothing the
        // parser allocated.
        std::free(def);
        return rc;
    }
    *group = def;
    return 0;
}
