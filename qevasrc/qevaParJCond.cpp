// The calculation expression parser and the reverse-Polish formula set (see qevaParJCond.h).
//
// The scanner walks the text once, including its NUL, and never backs up. What lies between two
// significant characters is the current token; each significant character looks up (state, class)
// in the empty-token table (nothing between the token start and the character) or the
// started-token table, giving the next state and an action. States 10..21 are decisions that
// classify the token just ended (function name, number or item). After an action the token start
// moves past the character ("commit"), except for the action "none", which keeps the character in
// the token (a sign in front of a number, the bytes of an XML path).
#include "qevasrc/qevaParJCond.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Module name carried by the trace lines and the internal-error messages of both halves, the
// parser and the reverse-Polish conversion.
const char kModule[] = "..\\qevasrc\\com\\qevaParJCond";

// The text must be a string literal, as it is pasted between the code prefix and the file suffix.
// Its extra arguments must match its own format specifiers in order, because kModule and the line
// number follow them for the suffix. A null ctx is allowed here and passes a null trace target on.
#define QEVA_TRACE(ctx, code, text, ...)                                                                               \
    qevaAddErrTrace((ctx) ? (ctx)->errTrace : nullptr, "[ERR][%d]," text ",File[%s(%d)]\n", code, ##__VA_ARGS__,       \
                    kModule, __LINE__)

// ---- character classes ---------------------------------------------------------------------------

enum Class {
    // The values are column indexes of the state tables, so kClassCount has to stay last. The
    // kText column is not looked up: both scan loops go on to the next character before they reach
    // a table.
    kText = 0,
    kEnd = 1,
    kBlank = 2,
    kNewline = 3,
    kComment = 4,
    kOpen = 5,
    kClose = 6,
    kTimes = 7,
    kPlus = 8,
    kComma = 9,
    kMinus = 10,
    kSlash = 11,
    kBraceOpen = 12,
    kBraceClose = 13,
    // The outer tables have no entry for the semicolon, so it is a syntax error outside a function
    // call. In the same way the braces have no entry in the argument tables and are an error
    // inside one.
    kSemicolon = 14,
    kClassCount = 15
};

// A byte without a case here, such as a digit, a letter, "$" or ".", is token text. The NUL has a
// class of its own because the end of the text has to close the last token and formula as a
// separator does.
int ClassOf(unsigned char c) {
    switch (c) {
    case '\0':
        return kEnd;
    case '\t':
    case ' ':
        return kBlank;
    case '\n':
    case '\r':
        return kNewline;
    case '#':
        return kComment;
    case '(':
        return kOpen;
    case ')':
        return kClose;
    case '*':
        return kTimes;
    case '+':
        return kPlus;
    case ',':
        return kComma;
    case '-':
        return kMinus;
    case '/':
        return kSlash;
    case '{':
        return kBraceOpen;
    case '}':
        return kBraceClose;
    case ';':
        return kSemicolon;
    default:
        return kText;
    }
}

// ---- tables --------------------------------------------------------------------------------------

enum Action {
    aNone = 0,
    aSkip,
    aComment,
    aItem,
    aNumber,
    aCall,
    aOperator,
    aOpenParen,
    aCloseParen,
    aLabel,
    aEndFormula,
    aPath,
    // These four values must stay adjacent and in this order. RunAction subtracts aNumberOperator
    // from them to index its table of follow-up actions.
    aNumberOperator,
    aNumberClose,
    aNumberComment,
    aNumberEnd,
    aItemComment,
    aItemEnd,
    aLabelComment,
    aLabelEnd,
    // argument machine
    aDelimiter,
    aDigits,
    aItemDelimiter,
    aDigitsComment,
    aDigitsDelimiter,
};

// Has to fit in int8_t and to lie outside both the table rows and the decision range 10 to 21,
// since Run tests for the decisions first and for this value afterwards.
constexpr int kError = 98;
// Rows 0 to 9. State 0 ends a scan, and the numbers 10 to 21 are replaced by Decide before they
// could index a table.
constexpr int kStates = 10;

// A cell that Set does not touch keeps kError, so the tables list just the accepted transitions
// and an unexpected character is refused by default.
struct Entry {
    int8_t next = kError;
    int8_t action = aNone;
};

using Table = Entry[kStates][kClassCount];

void Set(Table& t, int state, std::initializer_list<int> classes, int next, int action) {
    for (int c : classes) {
        t[state][c] = Entry{static_cast<int8_t>(next), static_cast<int8_t>(action)};
    }
}

// Outer states: 1 waits for "{", 2 begins a formula, 3 expects an operand after an operator or
// "(", 4 follows a complete operand, 5 follows a label, 6 follows a bare item, a path or an rlen
// call, 7 waits for the "(" of a function already named, 8 is inside an XML path, and 9 follows
// "}". State 0 ends the scan.
struct Tables {
    Table outerEmpty{};
    Table outerStarted{};
    Table argEmpty{};
    Table argStarted{};
    Tables() {
        const std::initializer_list<int> ops = {kTimes, kPlus, kMinus, kSlash};
        Table& e = outerEmpty;
        Table& s = outerStarted;
        Set(e, 1, {kBlank}, 1, aSkip);
        Set(e, 1, {kBraceOpen}, 2, aSkip);

        Set(e, 2, {kBlank, kNewline}, 2, aSkip);
        Set(e, 2, {kComment}, 2, aComment);
        Set(e, 2, {kOpen}, 3, aOpenParen);
        // The sign stays in the token because aNone leaves the token start alone. For "-5" the "-"
        // is read with an empty token, the start remains at offset 0, and the NUL then finds the
        // started token "-5".
        Set(e, 2, {kPlus, kMinus}, 2, aNone);
        Set(e, 2, {kSlash}, 8, aNone);
        Set(s, 2, {kEnd}, 19, aNone);
        Set(s, 2, {kBlank, kNewline}, 12, aNone);
        Set(s, 2, {kComment}, 13, aNone);
        Set(s, 2, {kOpen}, 14, aNone);
        // An operator at this point requires the token to be a number. "$a+1" hands "$a" to
        // Number, which refuses it, so an item enters arithmetic through a function, as in
        // "val($a)+1".
        Set(s, 2, ops, 3, aNumberOperator);
        Set(s, 2, {kComma}, 21, aNone);
        Set(s, 2, {kBraceClose}, 20, aNone);

        Set(e, 3, {kBlank, kNewline}, 3, aSkip);
        Set(e, 3, {kComment}, 3, aComment);
        // An opening parenthesis leads to state 3 and not back to 2. Decisions 15 to 17, used
        // there, admit numbers and number functions but neither bare items nor rlen.
        Set(e, 3, {kOpen}, 3, aOpenParen);
        Set(e, 3, {kPlus, kMinus}, 3, aNone);
        Set(s, 3, {kEnd}, 10, aNumberEnd);
        Set(s, 3, {kBlank, kNewline}, 15, aNone);
        Set(s, 3, {kComment}, 16, aNone);
        Set(s, 3, {kOpen}, 17, aNone);
        Set(s, 3, {kClose}, 4, aNumberClose);
        Set(s, 3, ops, 3, aNumberOperator);
        Set(s, 3, {kComma}, 2, aNumberEnd);
        Set(s, 3, {kBraceClose}, 11, aNumberEnd);

        Set(e, 4, {kEnd}, 10, aEndFormula);
        Set(e, 4, {kBlank, kNewline}, 4, aSkip);
        Set(e, 4, {kComment}, 4, aComment);
        Set(e, 4, {kClose}, 4, aCloseParen);
        Set(e, 4, ops, 3, aOperator);
        Set(e, 4, {kComma}, 2, aEndFormula);
        Set(e, 4, {kBraceClose}, 11, aEndFormula);
        // Text that starts after a complete operand is the formula's label. In "1+2 total" the
        // blank after "2" ends the number and enters state 4, and the NUL after "total" then takes
        // aLabelEnd. Labels do not pass through Classify, so a function name can serve as one.
        for (int state : {4, 6}) {
            Set(s, state, {kEnd}, 10, aLabelEnd);
            Set(s, state, {kBlank, kNewline}, 5, aLabel);
            Set(s, state, {kComment}, 5, aLabelComment);
            Set(s, state, {kComma}, 2, aLabelEnd);
            Set(s, state, {kBraceClose}, 11, aLabelEnd);
        }
        // State 5 has no started-token entries, so a second word after the label is an error.
        // State 6 has none for operators or ")", which makes a bare item, a path or an rlen call a
        // whole formula by itself.
        for (int state : {5, 6}) {
            Set(e, state, {kEnd}, 10, aEndFormula);
            Set(e, state, {kBlank, kNewline}, state, aSkip);
            Set(e, state, {kComment}, state, aComment);
            Set(e, state, {kComma}, 2, aEndFormula);
            Set(e, state, {kBraceClose}, 11, aEndFormula);
        }
        // Lets blanks, newlines and comments stand between a function name and its "(". The name
        // has been classified by then, and fnCode_ and fnClass_ keep it for decision 18.
        Set(e, 7, {kBlank, kNewline}, 7, aSkip);
        Set(e, 7, {kComment}, 7, aComment);
        Set(e, 7, {kOpen}, 18, aNone);
        // "(" and "/" stay in the path token, and the first ")" ends it. "/a/b/text()" is
        // therefore one token that includes its closing parenthesis.
        Set(s, 8, {kOpen, kSlash}, 8, aNone);
        Set(s, 8, {kClose}, 6, aPath);
        Set(e, 9, {kEnd}, 0, aNone);
        Set(e, 9, {kBlank, kNewline}, 9, aSkip);
        Set(e, 9, {kComment}, 9, aComment);

        Table& ae = argEmpty;
        Table& as = argStarted;
        // Argument states: 1 expects the first argument, 2 follows a complete one, 3 expects
        // another after ";", 4 expects the digit count after ",", 5 is inside an XML path, and 6
        // follows the digit count. State 0 means that the ")" of the call was read.
        for (int state : {1, 3}) {
            Set(as, state, {kBlank, kNewline}, 2, aItem);
            Set(as, state, {kComment}, 2, aItemComment);
            Set(as, state, {kClose}, 0, aItemDelimiter);
            Set(as, state, {kComma}, 4, aItemDelimiter);
            Set(as, state, {kSemicolon}, 3, aItemDelimiter);
        }
        Set(ae, 1, {kBlank, kNewline}, 1, aSkip);
        Set(ae, 1, {kComment}, 1, aComment);
        // An empty argument list passes the table for every function. Call refuses it afterwards
        // for all but count.
        Set(ae, 1, {kClose}, 0, aDelimiter);
        Set(ae, 1, {kSlash}, 5, aNone);
        Set(ae, 2, {kBlank, kNewline}, 2, aSkip);
        Set(ae, 2, {kComment}, 2, aComment);
        Set(ae, 2, {kClose}, 0, aDelimiter);
        Set(ae, 2, {kComma}, 4, aDelimiter);
        Set(ae, 2, {kSemicolon}, 3, aDelimiter);
        Set(as, 2, {kBlank, kNewline}, 2, aItem);
        Set(as, 2, {kComment}, 2, aItemComment);
        Set(as, 2, {kComma}, 4, aItemDelimiter);
        Set(as, 2, {kSemicolon}, 3, aItemDelimiter);
        Set(ae, 3, {kBlank, kNewline}, 3, aSkip);
        Set(ae, 3, {kComment}, 3, aComment);
        Set(ae, 3, {kSlash}, 5, aNone);
        Set(ae, 4, {kBlank, kNewline}, 4, aSkip);
        Set(ae, 4, {kComment}, 4, aComment);
        Set(ae, 4, {kPlus, kMinus}, 4, aNone);
        Set(as, 4, {kBlank, kNewline}, 6, aDigits);
        Set(as, 4, {kComment}, 6, aDigitsComment);
        Set(as, 4, {kClose}, 0, aDigitsDelimiter);
        Set(as, 5, {kOpen, kSlash}, 5, aNone);
        // This ")" belongs to the path and leads to state 2, not 0. In "sum(/a/text())" the first
        // ")" completes the path and the second one ends the call.
        Set(as, 5, {kClose}, 2, aPath);
        Set(ae, 6, {kBlank, kNewline}, 6, aSkip);
        Set(ae, 6, {kComment}, 6, aComment);
        Set(ae, 6, {kClose}, 0, aDelimiter);
    }
};

// A function-local static is built once, on the first call, and C++ guards that initialization
// against concurrent callers. After that the tables are just read.
const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

// ---- functions -----------------------------------------------------------------------------------

enum FunctionClass { kNoFunction = 0, kTextFunction = 1, kNumberFunction = 2 };

// The code doubles as the token kind of the call. The number is handed to qevaCheckNumericArgument
// to tell it which function the digit count belongs to.
struct Function {
    const char* name;
    int32_t code;
    int32_t number;
};

constexpr Function kFunctions[] = {
    {"rlen", QEVA_TK_RLEN, 1}, {"val", QEVA_TK_VAL, 2}, {"avg", QEVA_TK_AVG, 3},     {"max", QEVA_TK_MAX, 4},
    {"min", QEVA_TK_MIN, 5},   {"sum", QEVA_TK_SUM, 6}, {"count", QEVA_TK_COUNT, 7},
};

// Call takes strlen of the result, so it must be entered with an fnCode_ that Classify took from
// this same table. Another code would give nullptr.
const char* FunctionName(int32_t code) {
    for (const Function& f : kFunctions) {
        if (f.code == code) {
            return f.name;
        }
    }
    return nullptr;
}

// ---- growable arrays of the parse list -----------------------------------------------------------

template <class T> int Reserve(T*& array, int32_t& capacity, int32_t needed, QevaMsgContext* ctx) {
    // Callers ask for one element beyond the current count. That matters because a call grows the
    // array by a single QEVA_PARSE_GROW step, whatever the size of "needed".
    if (needed <= capacity) {
        return QEVA_OK;
    }
    int32_t newCapacity = capacity + QEVA_PARSE_GROW;
    void* p = std::realloc(static_cast<void*>(array), sizeof(T) * static_cast<size_t>(newCapacity));
    if (p == nullptr) {
        QEVA_TRACE(ctx, QEVA_ERR_MEMORY, "System call error.FuncName[realloc],errno[%d]", errno);
        QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
        return QEVA_ERR_MEMORY;
    }
    // The array may have moved, so pointers into it taken before the call are stale. When realloc
    // fails, the old array and capacity are left as they were and can still be freed.
    array = static_cast<T*>(p);
    // The new elements must be zero, because qevaFreeParseInfo walks the whole capacity and frees
    // the pointers of elements that were not filled.
    std::memset(static_cast<void*>(array + capacity), 0, sizeof(T) * QEVA_PARSE_GROW);
    capacity = newCapacity;
    return QEVA_OK;
}

// The length counts bytes without the terminator. Length 0 gives an owned empty string, so nullptr
// means just that malloc failed.
char* CopyText(const char* text, int32_t length) {
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy != nullptr) {
        if (length > 0) {
            std::memcpy(copy, text, static_cast<size_t>(length));
        }
        copy[length] = '\0';
    }
    return copy;
}

// Frees what the token points to, not the token itself, and leaves it empty so that a second call
// does no harm. It must not be used on a token whose arguments have passed to a formula.
void FreeToken(QevaParseToken* token) {
    for (int32_t i = 0; i < token->argCount; ++i) {
        std::free(token->args[i].text);
    }
    std::free(token->args);
    token->args = nullptr;
    token->argCount = 0;
    token->argCapacity = 0;
}

void FreeFormula(QevaParseFormula* formula) {
    for (int32_t i = 0; i < formula->tokenCount; ++i) {
        FreeToken(&formula->tokens[i]);
    }
    std::free(formula->tokens);
    std::free(formula->label);
    *formula = QevaParseFormula{};
}

// ---- the parse ------------------------------------------------------------------------------------

class Parser {
public:
    Parser(int32_t kind, int32_t inputType, int32_t charCode, QevaParseInfo* info, const char* text,
           QevaMsgContext* ctx)
        : kind_(kind), inputType_(inputType), code_(charCode), info_(info), text_(text), ctx_(ctx),
          length_(static_cast<int32_t>(std::strlen(text))) {}
    // An error return in the middle of a call leaves its arguments in call_, and this is where
    // they are freed. After a successful call call_ has been emptied and there is nothing to
    // release.
    ~Parser() {
        std::free(label_);
        std::free(normal_);
        FreeToken(&call_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    int Run();

private:
    // The formula under construction sits one past the finished ones. The element exists only
    // after EnsureFormula has succeeded, and the pointer goes stale when the formula array grows.
    QevaParseFormula* Current() { return &info_->formulas[info_->formulaCount]; }
    int NextClass();
    int EnsureFormula();
    int AddToken(const QevaParseToken& token);
    int Append(const char* bytes, int32_t length);
    int AppendArg(QevaParseToken* token, const char* text, int32_t length);
    int Classify(int32_t start, int32_t end, int* what);
    int Decide(int decision, int* state, int* action);
    int RunAction(int action, int* state);
    int RunParamAction(int action);
    int Comment();
    int ItemCheck(int32_t start, int32_t end);
    int Item(int32_t start, int32_t end);
    int Number(int32_t start, int32_t end);
    int Path(int32_t start, int32_t end, QevaParseToken* into);
    int Operator(char c);
    int Close();
    int EndFormula();
    int Call();
    int Digits(int32_t start, int32_t end);

    const int32_t kind_;
    const int32_t inputType_;
    const int32_t code_;
    QevaParseInfo* info_;
    const char* text_;
    QevaMsgContext* ctx_;
    const int32_t length_;

    int32_t start_ = 0;  // token start
    int32_t pos_ = 0;    // next byte to read
    int32_t depth_ = 0;  // parenthesis depth of the formula
    // Set by Classify when a function name is recognized and cleared by Call at its end, so it
    // survives blanks between the name and "(".
    int32_t fnCode_ = 0; // current function
    int32_t fnClass_ = kNoFunction;
    int32_t fnNumber_ = 0;
    int32_t digitsGiven_ = 0;
    char* label_ = nullptr;
    int32_t labelLength_ = 0;
    // The formula rewritten without blanks and comments and without the "$" of items. EndFormula
    // uses it as the label when the text gives none.
    char* normal_ = nullptr;
    int32_t normalLength_ = 0;
    QevaParseToken call_{}; // the function token being read
};

// Reads the character at the position: its class when it is one byte (kText for token text and
// for every character of two or more bytes), or the byte-length code of an invalid sequence.
int Parser::NextClass() {
    // The "+ 1" counts the terminating NUL as a readable byte, so the end of the text arrives as
    // an ordinary one-byte character.
    int n = qevaGetCharLength(code_, text_ + pos_, length_ + 1 - pos_);
    if (n < 1) {
        QEVA_TRACE(ctx_, n,
                   "The code which cannot recognize with the designated character code was detected in the %d byte",
                   pos_);
        return n;
    }
    // Stepping over the whole character keeps its later bytes away from ClassOf. A second byte
    // that happens to equal "{" or "," is thus not taken for a separator.
    if (n >= 2) {
        pos_ += n;
        return kText;
    }
    return ClassOf(static_cast<unsigned char>(text_[pos_++]));
}

int Parser::EnsureFormula() {
    if (info_->formulaCount < info_->formulaCapacity) {
        return QEVA_OK;
    }
    return Reserve(info_->formulas, info_->formulaCapacity, info_->formulaCount + 1, ctx_);
}

// The token is copied bitwise, so on success its argument array belongs to the formula and the
// caller must not free it. On failure the caller still owns it.
int Parser::AddToken(const QevaParseToken& token) {
    int rc = EnsureFormula();
    if (rc != 0) {
        return rc;
    }
    QevaParseFormula* f = Current();
    rc = Reserve(f->tokens, f->tokenCapacity, f->tokenCount + 1, ctx_);
    if (rc != 0) {
        return rc;
    }
    f->tokens[f->tokenCount++] = token;
    return QEVA_OK;
}

int Parser::Append(const char* bytes, int32_t length) {
    // The buffer holds the whole text plus its NUL, and the normalized text never grows beyond the
    // bytes it was made of except for function names with "(", which replace at least as many.
    std::memcpy(normal_ + normalLength_, bytes, static_cast<size_t>(length));
    normalLength_ += length;
    normal_[normalLength_] = '\0';
    return QEVA_OK;
}

// A null text appends an argument without text, which Call uses for "count()". Otherwise the token
// owns a copy, so the scanned text need not outlive the parse.
int Parser::AppendArg(QevaParseToken* token, const char* text, int32_t length) {
    int rc = Reserve(token->args, token->argCapacity, token->argCount + 1, ctx_);
    if (rc != 0) {
        return rc;
    }
    QevaParseArg arg{length, nullptr, 0};
    if (text != nullptr) {
        arg.text = CopyText(text, length);
        if (arg.text == nullptr) {
            QEVA_TRACE(ctx_, QEVA_ERR_MEMORY, "System call error.FuncName[malloc],errno[%d]", errno);
            QevaLibLo_SetMessage(ctx_, "03000", 1, qevaEngineName(ctx_));
            return QEVA_ERR_MEMORY;
        }
    }
    token->args[token->argCount++] = arg;
    return QEVA_OK;
}

enum { kIsFunction = 1, kIsNumber = 2, kIsItem = 3 };

// The order of the tests matters. A function name has to match in full length and case, so
// "summary" and "Sum" are not functions. Next a leading "$" makes an item, of which ItemCheck
// tests the rest later, and what remains must be numeric.
int Parser::Classify(int32_t start, int32_t end, int* what) {
    int32_t n = end - start;
    for (const Function& f : kFunctions) {
        if (static_cast<int32_t>(std::strlen(f.name)) == n && std::memcmp(text_ + start, f.name, n) == 0) {
            fnCode_ = f.code;
            fnClass_ = f.code == QEVA_TK_RLEN ? kTextFunction : kNumberFunction;
            fnNumber_ = f.number;
            *what = kIsFunction;
            return QEVA_OK;
        }
    }
    if (n > 0 && text_[start] == '$') {
        *what = kIsItem;
        return QEVA_OK;
    }
    if (qevaCheckNumericType(text_ + start, n) == 0) {
        *what = kIsNumber;
        return QEVA_OK;
    }
    QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT,
               "Numerical value was detected, but it was not numerical value[Offset:%d][Len:%d]", start, n);
    return QEVA_ERR_ARGUMENT;
}

// Decisions D10..D21: the new state and, where the decision gives one, the action.
int Parser::Decide(int decision, int* state, int* action) {
    const bool output = kind_ == QEVA_EXPR_OUTPUT_DEF;
    // Decisions 10 and 11 settle which terminator is legal. An output definition has to be closed
    // by "}", and the other kinds must end at the NUL and may not contain one. The action from the
    // table is left in place and still runs.
    if (decision == 10) {
        *state = output ? kError : 0;
        return QEVA_OK;
    }
    if (decision == 11) {
        *state = output ? 9 : kError;
        return QEVA_OK;
    }
    // The "(" came after a gap, so there is no token to classify, and the class remembered from
    // the name picks the state that follows the call.
    if (decision == 18) {
        *state = fnClass_ == kTextFunction ? 6 : 4;
        *action = aCall;
        return QEVA_OK;
    }
    int what = 0;
    // pos_ is already past the separator, so the token ends at pos_ - 1.
    int rc = Classify(start_, pos_ - 1, &what);
    if (rc != 0) {
        return rc;
    }
    const bool fn = what == kIsFunction;
    const bool numFn = fn && fnClass_ == kNumberFunction;
    const bool num = what == kIsNumber;
    const bool item = what == kIsItem;
    // Sets state and action for the first alternative that fits. When none does, the state stays
    // at kError and Run reports a syntax error, although Decide itself returns QEVA_OK.
    auto pick = [&](bool ok, int s, int a) {
        if (ok) {
            *state = s;
            *action = a;
            return true;
        }
        return false;
    };
    *state = kError;
    switch (decision) {
    case 12:
        // A number moves on to state 4, where operators may follow, while an item moves to 6,
        // where just a label or the end of the formula may.
        pick(fn, 7, aSkip) || pick(num, 4, aNumber) || pick(item, 6, aItem);
        break;
    case 13:
        pick(fn, 7, aComment) || pick(num, 4, aNumberComment) || pick(item, 6, aItemComment);
        break;
    case 14:
        pick(fn, fnClass_ == kTextFunction ? 6 : 4, aCall);
        break;
    case 15:
        // In this position an operand is due inside an expression. Testing numFn instead of fn is
        // what keeps rlen out of arithmetic.
        pick(numFn, 7, aSkip) || pick(num, 4, aNumber);
        break;
    case 16:
        pick(numFn, 7, aComment) || pick(num, 4, aNumberComment);
        break;
    case 17:
        pick(numFn, 4, aCall);
        break;
    case 19:
        // A formula may end right at the NUL just outside an output definition. Within one, the
        // same token yields kError because "}" is still missing.
        pick(!output && num, 0, aNumberEnd) || pick(!output && item, 0, aItemEnd);
        break;
    case 20:
        pick(output && num, 9, aNumberEnd) || pick(output && item, 9, aItemEnd);
        break;
    case 21:
        pick(num, 2, aNumberEnd) || pick(item, 2, aItemEnd);
        break;
    default:
        QEVA_TRACE(ctx_, -1, "The processing has been abnormally terminated");
        return qevaInternalErrMsg(ctx_, kModule, __LINE__);
    }
    return QEVA_OK;
}

// Skips from the position to the end of the line, consuming one LF or CR.
int Parser::Comment() {
    // The NUL is not consumed, so a comment on the last line still lets the scanner see the end of
    // the text and close the formula. For CR LF only the CR is taken, and the LF is then read as
    // an ordinary newline.
    while (text_[pos_] != '\0' && text_[pos_] != '\n' && text_[pos_] != '\r') {
        int n = qevaGetCharLength(code_, text_ + pos_, length_ + 1 - pos_);
        if (n < 1) {
            QEVA_TRACE(ctx_, n,
                       "The code which cannot recognize with the designated character code was detected in the %d byte",
                       pos_);
            return n;
        }
        pos_ += n;
    }
    if (text_[pos_] == '\n' || text_[pos_] == '\r') {
        ++pos_;
    }
    return QEVA_OK;
}

// Requires CSV input, a leading "$" and at least one byte after it. The name without the "$" is
// then checked for prohibited characters.
int Parser::ItemCheck(int32_t start, int32_t end) {
    if (inputType_ != QEVA_INPUT_CSV) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "It does not match the classification where formula is appointed");
        return QEVA_ERR_ARGUMENT;
    }
    if (end <= start || text_[start] != '$') {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "The \"$\" is necessary in the forefront of item name[Offset:%d]", start);
        return QEVA_ERR_ARGUMENT;
    }
    if (end - start < 2) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT,
                   "I detected the item name, but it was not recognized as the item name[Offset:%d]", start);
        return QEVA_ERR_ARGUMENT;
    }
    int rc = qevaCheckProhibitionCharacter(code_, end - start - 1, text_ + start + 1, ctx_);
    if (rc != 0) {
        QEVA_TRACE(ctx_, rc, "Prohibition charactor is included in the item name which you acquire[Offset:%d][Len:%d]",
                   start, end - start);
    }
    return rc;
}

// The token keeps the item's text with its "$", while the normalized text gets the name alone.
// "$a" without a label is therefore labelled "a".
int Parser::Item(int32_t start, int32_t end) {
    int rc = ItemCheck(start, end);
    if (rc != 0) {
        return rc;
    }
    QevaParseToken token{};
    token.kind = QEVA_TK_ITEM;
    rc = AppendArg(&token, text_ + start, end - start);
    if (rc == 0) {
        rc = AddToken(token);
    }
    // Ownership has not passed to the formula when AddToken fails, so the copied argument is freed
    // here.
    if (rc != 0) {
        FreeToken(&token);
        return rc;
    }
    Append(text_ + start + 1, end - start - 1);
    Current()->composite = 1;
    return QEVA_OK;
}

// Converts and checks the literal before it adds a token, so a refused number leaves nothing in
// the formula. Any sign is part of the text, since the scanner kept it in the token.
int Parser::Number(int32_t start, int32_t end) {
    const char* t = text_ + start;
    int32_t n = end - start;
    if (qevaCheckNumericType(t, n) != 0 || n == 0) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT,
                   "Numerical value was detected, but it was not numerical value[Offset:%d][Len:%d]", start, n);
        return QEVA_ERR_ARGUMENT;
    }
    QevaParseToken token{};
    int type = qevaGetNumericType(t, n, ctx_);
    if (type == 1) {
        int64_t value = 0;
        if (qevaStringToInt64(t, n, &value) != 0) {
            QEVA_TRACE(ctx_, QEVA_ERR_OVERFLOW,
                       "From the integer character string it failed in conversion to integer[Offset:%d][Len:%d]", start,
                       n);
            return QEVA_ERR_OVERFLOW;
        }
        // A value can fit into 64 bits and still exceed the output limit, so the conversion and
        // the limit are tested separately.
        if (qevaCheckInt64Out(value) != 0) {
            QEVA_TRACE(ctx_, QEVA_ERR_OVERFLOW,
                       "I surpass the figure number of integers restrictions[Offset:%d][Len:%d]", start, n);
            return QEVA_ERR_OVERFLOW;
        }
        token.kind = QEVA_TK_INTEGER;
        qevaInt64ToWords(value, token.integer);
    } else if (type == 2) {
        int rc = qevaStringToDbl(t, n, token.decimal);
        if (rc != 0) {
            QEVA_TRACE(ctx_, rc,
                       "From the decimal character string it failed in conversion to decimal[Byte:%d][Len:%d]", start,
                       n);
            // Conversion failures other than overflow are folded into the argument error, so
            // callers see just these two codes from this step.
            return rc == QEVA_ERR_OVERFLOW ? QEVA_ERR_OVERFLOW : QEVA_ERR_ARGUMENT;
        }
        if (qevaCheckDblOut(token.decimal) != 0) {
            QEVA_TRACE(ctx_, QEVA_ERR_OVERFLOW,
                       "I surpass the figure number of decimals restrictions[Offset:%d][Len:%d]", start, n);
            return QEVA_ERR_OVERFLOW;
        }
        if (qevaCheckDecimalDigits(n, t, ctx_) != 0) {
            QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT,
                       "I cannot appoint the number of the decimal region figures ahead of 18 columns[Byte:%d][Len:%d]",
                       start, n);
            return QEVA_ERR_ARGUMENT;
        }
        token.kind = QEVA_TK_DECIMAL;
    } else {
        return QEVA_ERR_ARGUMENT;
    }
    int rc = AddToken(token);
    if (rc != 0) {
        return rc;
    }
    // The literal goes into the normalized text as written, not as converted. "1.50" stays "1.50"
    // in a generated label.
    Append(t, n);
    Current()->composite = 1;
    return QEVA_OK;
}

// An XML path ending with the ")" just read; added to `into` (an argument) or as an item token.
int Parser::Path(int32_t start, int32_t end, QevaParseToken* into) {
    if (inputType_ != QEVA_INPUT_XML) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "It does not match the classification where formula is appointed");
        return QEVA_ERR_ARGUMENT;
    }
    if (qevaCheckPathExpression(end - start, text_ + start, code_) != 1) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "Text type was detected, but it was not text type[Offset:%d][Len:%d]",
                   start, end - start);
        return QEVA_ERR_ARGUMENT;
    }
    int rc;
    // With a target the path becomes an argument of the call being read, and without one it
    // becomes an item token of its own. In the second case the temporary token has to be freed on
    // failure.
    if (into != nullptr) {
        rc = AppendArg(into, text_ + start, end - start);
    } else {
        QevaParseToken token{};
        token.kind = QEVA_TK_ITEM;
        rc = AppendArg(&token, text_ + start, end - start);
        if (rc == 0) {
            rc = AddToken(token);
        }
        if (rc != 0) {
            FreeToken(&token);
        }
    }
    if (rc != 0) {
        return rc;
    }
    Append(text_ + start, end - start);
    // Unlike an item, a path marks the formula composite even as the single argument of a
    // function. Flatten therefore adds no value conversion to it.
    if (EnsureFormula() == 0) {
        Current()->composite = 1;
    }
    return QEVA_OK;
}

int Parser::Operator(char c) {
    QevaParseToken token{};
    token.kind = c == '*' ? QEVA_TK_TIMES : c == '/' ? QEVA_TK_DIVIDE : c == '+' ? QEVA_TK_PLUS : QEVA_TK_MINUS;
    int rc = AddToken(token);
    if (rc != 0) {
        return rc;
    }
    Append(&c, 1);
    Current()->composite = 1;
    return QEVA_OK;
}

int Parser::Close() {
    QevaParseToken token{};
    token.kind = QEVA_TK_CLOSE;
    int rc = AddToken(token);
    if (rc != 0) {
        return rc;
    }
    Append(")", 1);
    // Checked at each ")" so that "1)+(2" fails at once, although its parentheses balance by
    // count. An excess of "(" shows up in EndFormula instead.
    if (--depth_ < 0) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "Correspondence of the parenthesis has not taken");
        return QEVA_ERR_ARGUMENT;
    }
    return QEVA_OK;
}

// Chooses the label, stores it, resets the per-formula buffers and then counts the formula as
// finished. The explicit label wins; otherwise CSV input falls back to the normalized text, and
// XML input is refused.
int Parser::EndFormula() {
    int rc = EnsureFormula();
    if (rc != 0) {
        return rc;
    }
    QevaParseFormula* f = Current();
    const char* chosen = nullptr;
    int32_t chosenLength = 0;
    if (labelLength_ > 0) {
        rc = qevaCheckProhibitionCharacter(code_, labelLength_, label_, ctx_);
        if (rc != 0) {
            QEVA_TRACE(ctx_, rc, "Prohibition charactor is included in the label[Label:%s] which you acquire", label_);
            return rc;
        }
        chosen = label_;
        chosenLength = labelLength_;
    } else if (inputType_ == QEVA_INPUT_XML) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "With text type appointment, it cannot abbreviate the label");
        return QEVA_ERR_ARGUMENT;
    } else {
        if (normalLength_ == 0) {
            QEVA_TRACE(ctx_, -1, "The processing has been abnormally terminated");
            return qevaInternalErrMsg(ctx_, kModule, __LINE__);
        }
        chosen = normal_;
        chosenLength = normalLength_;
    }
    std::free(f->label);
    f->label = CopyText(chosen, chosenLength);
    if (f->label == nullptr) {
        QEVA_TRACE(ctx_, QEVA_ERR_MEMORY, "System call error.FuncName[malloc],errno[%d]", errno);
        QevaLibLo_SetMessage(ctx_, "03000", 1, qevaEngineName(ctx_));
        return QEVA_ERR_MEMORY;
    }
    f->labelLength = chosenLength;
    // Both lengths must go back to zero here, or the next formula after a comma would inherit this
    // label or continue this normalized text.
    labelLength_ = 0;
    label_[0] = '\0';
    normalLength_ = 0;
    normal_[0] = '\0';
    // On this error the count is not advanced, so the formula stays unfinished in its slot.
    // qevaFreeParseInfo still releases it because it goes by capacity.
    if (depth_ != 0) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "Correspondence of the parenthesis has not taken");
        return QEVA_ERR_ARGUMENT;
    }
    ++info_->formulaCount;
    return QEVA_OK;
}

// Records the digit count of a call: the length for rlen, a truncation for the others except
// count, which accepts none. Its presence makes the formula composite.
int Parser::Digits(int32_t start, int32_t end) {
    if (fnCode_ == QEVA_TK_COUNT) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "Count function cannot do beam several appointments");
        return QEVA_ERR_ARGUMENT;
    }
    int32_t consumed = 0;
    int32_t value = 0;
    int rc = qevaCheckNumericArgument(text_ + start, end - start, fnNumber_, &consumed, &value, ctx_);
    if (rc != 0) {
        QEVA_TRACE(ctx_, rc,
                   "The number of appointments in the beam character string was detected, but just there is no "
                   "appointment[Offset:%d]",
                   start);
        return rc;
    }
    call_.digitsFlag = 1;
    call_.digitsValue = value;
    digitsGiven_ = 1;
    Current()->composite = 1;
    Append(text_ + start, end - start);
    return QEVA_OK;
}

// The argument actions; "token" is [start_, pos_ - 1).
int Parser::RunParamAction(int action) {
    const int32_t end = pos_ - 1;
    const char last = text_[pos_ - 1];
    // Stores the argument with its "$" but writes it to the normalized text without. A single item
    // leaves the composite flag alone, and a second one sets it.
    auto item = [&]() {
        int rc = ItemCheck(start_, end);
        if (rc == 0) {
            rc = AppendArg(&call_, text_ + start_, end - start_);
        }
        if (rc == 0) {
            Append(text_ + start_ + 1, end - start_ - 1);
            if (call_.argCount >= 2) {
                Current()->composite = 1;
            }
        }
        return rc;
    };
    auto delimiter = [&]() {
        // The ";" introduces a further argument, and these three functions take one at most. The
        // test on the separator itself refuses "val($a;$b)" before "$b" is read.
        if (last == ';' && (fnCode_ == QEVA_TK_RLEN || fnCode_ == QEVA_TK_COUNT || fnCode_ == QEVA_TK_VAL)) {
            QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT,
                       "rlen function and count function and val function plural cannot appoint item");
            return static_cast<int>(QEVA_ERR_ARGUMENT);
        }
        Append(&last, 1);
        return static_cast<int>(QEVA_OK);
    };
    int rc = QEVA_OK;
    switch (action) {
    case aSkip:
        break;
    case aComment:
        rc = Comment();
        break;
    case aItem:
        rc = item();
        break;
    case aItemComment:
        rc = item();
        if (rc == 0)
            rc = Comment();
        break;
    case aItemDelimiter:
        rc = item();
        if (rc == 0)
            rc = delimiter();
        break;
    case aDelimiter:
        rc = delimiter();
        break;
    case aDigits:
        rc = Digits(start_, end);
        break;
    case aDigitsComment:
        rc = Digits(start_, end);
        if (rc == 0)
            rc = Comment();
        break;
    case aDigitsDelimiter:
        rc = Digits(start_, end);
        if (rc == 0)
            rc = delimiter();
        break;
    case aPath:
        // The path ends at pos_ and not at "end", because the ")" just read is its last character.
        rc = Path(start_, pos_, &call_);
        if (rc == 0 && call_.argCount >= 2) {
            Current()->composite = 1;
        }
        break;
    default:
        QEVA_TRACE(ctx_, -1, "The processing has been abnormally terminated");
        return qevaInternalErrMsg(ctx_, kModule, __LINE__);
    }
    return rc;
}

// A function call: the argument machine from the byte after "(" to the closing ")".
int Parser::Call() {
    // RunParamAction and the flag setting below write through Current() before any token of this
    // formula need exist, so the slot has to be there first.
    int rc = EnsureFormula();
    if (rc != 0) {
        return rc;
    }
    const char* name = FunctionName(fnCode_);
    Append(name, static_cast<int32_t>(std::strlen(name)));
    Append("(", 1);
    FreeToken(&call_);
    // The call is built in a member and not in a local, so that the destructor can release its
    // arguments after any of the error returns below.
    call_ = QevaParseToken{};
    call_.kind = fnCode_;
    digitsGiven_ = 0;
    // These calls are composite even when they stand alone, so Flatten adds no conversion step to
    // them. For val, and for the other functions outside an aggregation, the flag depends on the
    // rest of the formula.
    if (fnCode_ == QEVA_TK_COUNT || fnCode_ == QEVA_TK_RLEN ||
        (kind_ == QEVA_EXPR_AGGREGATION && fnCode_ != QEVA_TK_VAL)) {
        Current()->composite = 1;
    }
    const Tables& tables = TheTables();
    int state = 1;
    start_ = pos_;
    while (state != 0) {
        if (pos_ > length_) {
            QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "There is an error in sentence structure of formula[%d]", pos_);
            return QEVA_ERR_ARGUMENT;
        }
        int cls = NextClass();
        if (cls < 0) {
            return cls;
        }
        if (cls == kText) {
            continue;
        }
        // start_ equals pos_ - 1 when nothing precedes the separator. For "sum($a;$b,2)" the ";"
        // finds "$a" started and leads to state 3, the "," finds "$b" and leads to 4, and the ")"
        // finds "2" and leads to 0. The normalized text becomes "sum(a;b,2)".
        const Entry& entry = (start_ == pos_ - 1 ? tables.argEmpty : tables.argStarted)[state][cls];
        state = entry.next;
        if (state == kError) {
            QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "There is an error in sentence structure of formula[%d]", pos_ - 1);
            return QEVA_ERR_ARGUMENT;
        }
        if (entry.action != aNone) {
            rc = RunParamAction(entry.action);
            if (rc != 0) {
                QEVA_TRACE(ctx_, rc, "It failed in action of functional argument analysis[Offset:%d][St:%d][Act:%d]",
                           pos_ - 1, state, entry.action);
                return rc;
            }
            start_ = pos_;
        }
    }
    if (fnCode_ == QEVA_TK_RLEN && digitsGiven_ == 0) {
        QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "Rlen function cannot abbreviate letter several appointments");
        return QEVA_ERR_ARGUMENT;
    }
    // Flatten demands at least one argument per function, so "count()" gets one with no text and
    // length 0.
    if (call_.argCount == 0) {
        if (fnCode_ != QEVA_TK_COUNT) {
            QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "A function except a count function cannot omit an argument.");
            return QEVA_ERR_ARGUMENT;
        }
        rc = AppendArg(&call_, nullptr, 0);
        if (rc != 0) {
            return rc;
        }
    }
    rc = AddToken(call_);
    if (rc != 0) {
        return rc;
    }
    // Cleared without freeing, since the formula now holds the argument array. Freeing here or
    // leaving the pointer for the destructor would release it twice.
    call_ = QevaParseToken{}; // now owned by the formula
    fnCode_ = 0;
    fnClass_ = kNoFunction;
    fnNumber_ = 0;
    return QEVA_OK;
}

// The outer actions; "token" is [start_, pos_ - 1).
int Parser::RunAction(int action, int* state) {
    (void)state;
    const int32_t end = pos_ - 1;
    const char last = text_[pos_ - 1];
    int rc = QEVA_OK;
    switch (action) {
    case aSkip:
        break;
    case aComment:
        rc = Comment();
        break;
    case aItem:
        rc = Item(start_, end);
        break;
    case aNumber:
        rc = Number(start_, end);
        break;
    case aCall:
        rc = Call();
        break;
    case aOperator:
        rc = Operator(last);
        break;
    case aOpenParen: {
        QevaParseToken token{};
        token.kind = QEVA_TK_OPEN;
        rc = AddToken(token);
        if (rc == 0) {
            Append("(", 1);
            ++depth_;
        }
        break;
    }
    case aCloseParen:
        rc = Close();
        break;
    case aLabel:
        // The label buffer is as large as the whole text plus a NUL, so a token from that text
        // fits without a further check.
        labelLength_ = end - start_;
        std::memcpy(label_, text_ + start_, static_cast<size_t>(labelLength_));
        label_[labelLength_] = '\0';
        break;
    case aEndFormula:
        rc = EndFormula();
        break;
    case aPath:
        rc = Path(start_, pos_, nullptr);
        break;
    case aNumberOperator:
    case aNumberClose:
    case aNumberComment:
    case aNumberEnd:
        // A compound action first stores the number and then handles the character that ended it.
        // Number does not move pos_, so the nested call still sees the same separator.
        rc = Number(start_, end);
        if (rc == 0) {
            // aNumberClose is one past aNumberOperator, so index 1 selects aCloseParen: for "2)"
            // the number token is added first and the closing one second.
            int next[] = {aOperator, aCloseParen, aComment, aEndFormula};
            return RunAction(next[action - aNumberOperator], state);
        }
        break;
    case aItemComment:
    case aItemEnd:
        rc = Item(start_, end);
        if (rc == 0) {
            return RunAction(action == aItemComment ? aComment : aEndFormula, state);
        }
        break;
    case aLabelComment:
    case aLabelEnd:
        rc = RunAction(aLabel, state);
        if (rc == 0) {
            return RunAction(action == aLabelComment ? aComment : aEndFormula, state);
        }
        break;
    default:
        QEVA_TRACE(ctx_, -1, "The processing has been abnormally terminated");
        return qevaInternalErrMsg(ctx_, kModule, __LINE__);
    }
    return rc;
}

int Parser::Run() {
    label_ = static_cast<char*>(std::calloc(static_cast<size_t>(length_) + 1, 1));
    // Function names gain "(" only where the text holds the name and "(" too, so the normalized
    // text never outgrows the text; the spare bytes keep the bound obvious.
    normal_ = static_cast<char*>(std::calloc(static_cast<size_t>(length_) + 8, 1));
    if (label_ == nullptr || normal_ == nullptr) {
        QEVA_TRACE(ctx_, QEVA_ERR_MEMORY, "System call error.FuncName[malloc],errno[%d]", errno);
        QevaLibLo_SetMessage(ctx_, "03000", 1, qevaEngineName(ctx_));
        return QEVA_ERR_MEMORY;
    }
    if (EnsureFormula() != 0) {
        QEVA_TRACE(ctx_, QEVA_ERR_MEMORY,
                   "It failed in allotment of the territory where the result of syntax analysis is housed");
        return QEVA_ERR_MEMORY;
    }
    const Tables& tables = TheTables();
    // Only an output definition begins by waiting for "{". The others begin directly with a
    // formula, and for both an empty text meets the NUL without an entry and is a syntax error.
    int state = kind_ == QEVA_EXPR_OUTPUT_DEF ? 1 : 2;
    while (pos_ <= length_) {
        int cls = NextClass();
        if (cls < 0) {
            return cls;
        }
        if (cls == kText) {
            continue;
        }
        const bool empty = start_ == pos_ - 1;
        const Entry& entry = (empty ? tables.outerEmpty : tables.outerStarted)[state][cls];
        int next = entry.next;
        int action = entry.action;
        // Trace of "1+2": the "+" ends "1", adds number and operator, and leads to state 3. The
        // NUL ends "2" with decision 10 and aNumberEnd; Decide turns 10 into 0, and the action
        // still adds the number and closes the formula.
        if (next >= 10 && next <= 21) {
            int rc = Decide(next, &next, &action);
            if (rc != 0) {
                QEVA_TRACE(ctx_, rc,
                           "It failed in divergence of syntax analysis processing[Offset:%d][Len:%d][St:%d][Act:%d]",
                           start_, pos_ - 1 - start_, state, action);
                return rc;
            }
            // Tested after the decision, because Classify has just set fnCode_ there. The refusal
            // thus comes before Call reads any argument.
            if (kind_ == QEVA_EXPR_OUTPUT_DEF && fnCode_ == QEVA_TK_COUNT) {
                QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "You cannot use count function for OutDef");
                return QEVA_ERR_ARGUMENT;
            }
        }
        if (next == kError) {
            QEVA_TRACE(ctx_, QEVA_ERR_ARGUMENT, "There is an error in sentence structure of formula[Offset:%d]",
                       start_);
            return QEVA_ERR_ARGUMENT;
        }
        if (action != aNone) {
            int rc = RunAction(action, &next);
            if (rc != 0) {
                QEVA_TRACE(ctx_, rc, "It failed in action of syntax analysis[Offset:%d][Len:%d][St:%d][Act:%d]", start_,
                           pos_ - 1 - start_, state, action);
                return rc;
            }
            // Moving the start just after an action, and to pos_ as the action left it, is what
            // drops separators, comments and complete calls from the next token while signs and
            // path bytes stay.
            start_ = pos_;
        }
        state = next;
        if (state == 0) {
            return QEVA_OK;
        }
    }
    QEVA_TRACE(ctx_, -1, "The processing has been abnormally terminated");
    return qevaInternalErrMsg(ctx_, kModule, __LINE__);
}

} // namespace

// Formulas are appended to info, which must be zeroed or hold an earlier result, since its array
// is passed to realloc. On an error info keeps what was stored so far, and the caller has to
// release it with qevaFreeParseInfo.
extern "C" int qevaParShiftState(int32_t kind, int32_t inputType, int32_t charCode, QevaParseInfo* info,
                                 const char* text, QevaMsgContext* ctx) {
    if (info == nullptr) {
        QEVA_TRACE(ctx, -1, "Information of syntax analysis is NULL.");
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    if (text == nullptr) {
        QEVA_TRACE(ctx, -1, "There is no formula which becomes the object of syntax analysis");
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    Parser parser(kind, inputType, charCode, info, text, ctx);
    return parser.Run();
}

extern "C" void qevaFreeParseInfo(QevaParseInfo* info) {
    if (info == nullptr) {
        return;
    }
    // Goes by capacity and not by count: a failed parse leaves a formula with tokens at index
    // formulaCount. The unused elements are zero, so freeing them has no effect.
    for (int32_t i = 0; i < info->formulaCapacity; ++i) {
        FreeFormula(&info->formulas[i]);
    }
    std::free(info->formulas);
    info->formulas = nullptr;
    info->formulaCapacity = 0;
    info->formulaCount = 0;
}

// ---- the reverse-Polish formula set ---------------------------------------------------------------

namespace {

// A growing word array of the conversion (scratch arrays grow in steps of 16 words).
struct Words {
    int32_t* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    Words() = default;
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;
    ~Words() { std::free(data); }

    // Appends all the words or none. On failure the old array stays in place and the destructor
    // frees it.
    bool Push(std::initializer_list<int32_t> words) {
        auto n = static_cast<int32_t>(words.size());
        if (count + n > capacity) {
            // Rounds the shortage up to whole steps, so one push of any length fits. With steps of
            // 16, adding 3 words to a full array of 16 gives 3 / 16 + 1 = 1 step and a capacity of
            // 32.
            int32_t grown = capacity + QEVA_RPN_SCRATCH_GROW * ((count + n - capacity) / QEVA_RPN_SCRATCH_GROW + 1);
            void* p = std::realloc(data, sizeof(int32_t) * static_cast<size_t>(grown));
            if (p == nullptr) {
                return false;
            }
            data = static_cast<int32_t*>(p);
            capacity = grown;
        }
        for (int32_t w : words) {
            data[count++] = w;
        }
        return true;
    }
    // Hands the words out as an owned array.
    int32_t* Release() {
        int32_t* p = data;
        data = nullptr;
        count = capacity = 0;
        return p;
    }
};

// Gives the operator placed between two arguments of one function. The default serves sum, as
// Flatten refuses a second argument for count, rlen and val.
int32_t CombineOf(int32_t fn) {
    switch (fn) {
    case QEVA_TK_AVG:
        return QEVA_TK_COMBINE_AVG;
    case QEVA_TK_MAX:
        return QEVA_TK_COMBINE_MAX;
    case QEVA_TK_MIN:
        return QEVA_TK_COMBINE_MIN;
    default:
        return QEVA_TK_COMBINE_SUM;
    }
}

int MemoryShort(QevaMsgContext* ctx, const char* what) {
    QEVA_TRACE(ctx, QEVA_ERR_MEMORY, "System call error.FuncName[realloc],errno[%d]", errno);
    qevaAddErrTrace(ctx ? ctx->errTrace : nullptr, "[ERR][%d],%s,File[%s(%d)]\n", QEVA_ERR_MEMORY, what, kModule,
                    __LINE__);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return QEVA_ERR_MEMORY;
}

// Takes the line from the caller so that the trace names the place of the failed check and not
// this helper.
int Internal(QevaMsgContext* ctx, int line) {
    qevaAddErrTrace(ctx ? ctx->errTrace : nullptr,
                    "[ERR][%d],The processing has been abnormally terminated,File[%s(%d)]\n", -1, kModule, line);
    return qevaInternalErrMsg(ctx, kModule, line);
}

// Flattens one formula's tokens into infix words and error words, with the error-text estimate.
int Flatten(int32_t kind, const QevaParseFormula& f, Words& infix, Words& error, int32_t* estimate,
            QevaMsgContext* ctx) {
    const char kInfixShort[] = "Internal information (intermediate formula) it failed in territory expansion";
    const char kErrorShort[] = "Internal information (error) it failed in territory expansion";
    // Operators, numbers and items read the same in both arrays. Function calls differ: the infix
    // array gets them rewritten as operators, while the error array keeps the call's own form.
    auto both = [&](std::initializer_list<int32_t> words) {
        if (!infix.Push(words))
            return MemoryShort(ctx, kInfixShort);
        if (!error.Push(words))
            return MemoryShort(ctx, kErrorShort);
        return static_cast<int>(QEVA_OK);
    };
    int32_t est = 0;
    for (int32_t t = 0; t < f.tokenCount; ++t) {
        const QevaParseToken& tok = f.tokens[t];
        int rc = QEVA_OK;
        switch (tok.kind) {
        case QEVA_TK_OPEN:
        case QEVA_TK_CLOSE:
        case QEVA_TK_TIMES:
        case QEVA_TK_DIVIDE:
        case QEVA_TK_PLUS:
        case QEVA_TK_MINUS:
            rc = both({tok.kind});
            est += 1;
            break;
        case QEVA_TK_INTEGER:
            rc = both({QEVA_TK_INTEGER, static_cast<int32_t>(tok.integer[0]), static_cast<int32_t>(tok.integer[1])});
            est += 60;
            break;
        case QEVA_TK_DECIMAL:
            rc = both({QEVA_TK_DECIMAL, static_cast<int32_t>(tok.decimal[0]), static_cast<int32_t>(tok.decimal[1]),
                       static_cast<int32_t>(tok.decimal[2]), static_cast<int32_t>(tok.decimal[3])});
            est += 60;
            break;
        case QEVA_TK_ITEM:
            if (tok.argCount < 1) {
                return Internal(ctx, __LINE__);
            }
            // An item is represented by its slot number alone. The parser assigns no numbers of
            // its own, so the slots have to be filled in between the parse and this conversion.
            rc = both({tok.args[0].slot});
            est += 60;
            break;
        case QEVA_TK_SUM:
        case QEVA_TK_VAL:
        case QEVA_TK_RLEN:
        case QEVA_TK_COUNT:
        case QEVA_TK_MAX:
        case QEVA_TK_MIN:
        case QEVA_TK_AVG: {
            const bool single = tok.kind == QEVA_TK_COUNT || tok.kind == QEVA_TK_RLEN || tok.kind == QEVA_TK_VAL;
            if (tok.argCount < 1 || (single && tok.argCount > 1)) {
                return Internal(ctx, __LINE__);
            }
            // Applies when the formula is nothing but one plain call, such as "val($a)" in any
            // kind or "{sum($a)}" in an output definition. Each argument is then preceded by
            // QEVA_TK_VAL, and slot 0 comes out as 0, VAL in reverse Polish.
            const bool convert =
                f.composite == 0 && (tok.kind == QEVA_TK_VAL || (kind == QEVA_EXPR_OUTPUT_DEF &&
                                                                 (tok.kind == QEVA_TK_SUM || tok.kind == QEVA_TK_MAX ||
                                                                  tok.kind == QEVA_TK_MIN || tok.kind == QEVA_TK_AVG)));
            // The inner parenthesis holds the combined arguments and the outer one also the digit
            // step. With slots 0 and 1 and a digit value of 2, sum becomes ( ( 0 COMBINE_SUM 1 )
            // TRUNCATE DIGITS 2 ), and the estimate is 6 + 60 + 1 + 60 + 19 + 1 = 147.
            bool ok = infix.Push({QEVA_TK_OPEN, QEVA_TK_OPEN}) && true;
            if (!ok)
                return MemoryShort(ctx, kInfixShort);
            if (!error.Push({tok.kind, QEVA_TK_OPEN}))
                return MemoryShort(ctx, kErrorShort);
            est += 6;
            for (int32_t a = 0; a < tok.argCount; ++a) {
                if (a > 0) {
                    if (!infix.Push({CombineOf(tok.kind)}))
                        return MemoryShort(ctx, kInfixShort);
                    if (!error.Push({QEVA_TK_ARG_SEPARATOR}))
                        return MemoryShort(ctx, kErrorShort);
                    est += 1;
                }
                ok = convert ? infix.Push({QEVA_TK_VAL, tok.args[a].slot}) : infix.Push({tok.args[a].slot});
                if (!ok)
                    return MemoryShort(ctx, kInfixShort);
                if (!error.Push({tok.args[a].slot}))
                    return MemoryShort(ctx, kErrorShort);
                est += 60;
            }
            if (!infix.Push({QEVA_TK_CLOSE}))
                return MemoryShort(ctx, kInfixShort);
            if (tok.digitsFlag != 0) {
                // rlen cuts and the other functions truncate. The digit count follows as an
                // operand with its own marker, so its value cannot be mistaken for a slot.
                int32_t op = tok.kind == QEVA_TK_RLEN ? QEVA_TK_CUT : QEVA_TK_TRUNCATE;
                if (!infix.Push({op, QEVA_TK_DIGITS, tok.digitsValue}))
                    return MemoryShort(ctx, kInfixShort);
                if (!error.Push({QEVA_TK_DIGITS_SEPARATOR, QEVA_TK_DIGITS, tok.digitsValue})) {
                    return MemoryShort(ctx, kErrorShort);
                }
                est += 19;
            }
            if (!infix.Push({QEVA_TK_CLOSE}))
                return MemoryShort(ctx, kInfixShort);
            if (!error.Push({QEVA_TK_CLOSE}))
                return MemoryShort(ctx, kErrorShort);
            est += 1;
            break;
        }
        default:
            return Internal(ctx, __LINE__);
        }
        if (rc != 0) {
            return rc;
        }
    }
    // Both arrays need the end mark, because the error words are handed over without a count.
    if (!infix.Push({QEVA_TK_END}))
        return MemoryShort(ctx, kInfixShort);
    if (!error.Push({QEVA_TK_END}))
        return MemoryShort(ctx, kErrorShort);
    *estimate = est;
    return QEVA_OK;
}

// Recursive descent over the infix words with four levels, each operator emitted after both of
// its operands. The descent recurses once per "(", bounded by QEVA_RPN_MAX_NESTING.
class Converter {
public:
    Converter(const Words& infix, Words& out, QevaMsgContext* ctx) : in_(infix), out_(out), ctx_(ctx) {}
    int Run() {
        int rc = Expression(0);
        // Words left after a complete expression, such as an unmatched ")", mean that the infix
        // array was malformed.
        if (rc == 0 && Peek() != QEVA_TK_END) {
            rc = Internal(ctx_, __LINE__);
        }
        return rc;
    }

private:
    // Reading past the end yields QEVA_TK_END, so truncated input ends in an error in Primary
    // instead of an access outside the array.
    int32_t Peek() const { return pos_ < in_.count ? in_.data[pos_] : QEVA_TK_END; }
    int32_t Take() { return pos_ < in_.count ? in_.data[pos_++] : QEVA_TK_END; }
    int Emit(std::initializer_list<int32_t> w) {
        return out_.Push(w)
                   ? QEVA_OK
                   : MemoryShort(ctx_, "Internal information (intermediate formula) it failed in territory expansion");
    }
    using Level = int (Converter::*)(int);
    // Parses one operand at the next tighter level and then loops over the operators of its own
    // level. The loop makes equal operators group to the left: 1-2-3 is emitted as 1 2 - 3 -.
    int Binary(int depth, Level next, std::initializer_list<int32_t> ops) {
        int rc = (this->*next)(depth);
        while (rc == 0) {
            int32_t op = Peek();
            bool match = false;
            for (int32_t o : ops)
                match = match || o == op;
            if (!match)
                break;
            Take();
            rc = (this->*next)(depth);
            if (rc == 0)
                rc = Emit({op});
        }
        return rc;
    }
    // The levels run from loosest to tightest: plus and minus, times and divide, the digit
    // operators, then the argument combinations. An operator moved to another level would bind
    // differently without any error.
    int Expression(int depth) { return Binary(depth, &Converter::Term, {QEVA_TK_PLUS, QEVA_TK_MINUS}); }
    int Term(int depth) { return Binary(depth, &Converter::DigitsGroup, {QEVA_TK_TIMES, QEVA_TK_DIVIDE}); }
    int DigitsGroup(int depth) { return Binary(depth, &Converter::Combine, {QEVA_TK_TRUNCATE, QEVA_TK_CUT}); }
    int Combine(int depth) {
        return Binary(depth, &Converter::Primary,
                      {QEVA_TK_COMBINE_AVG, QEVA_TK_COMBINE_MAX, QEVA_TK_COMBINE_MIN, QEVA_TK_COMBINE_SUM});
    }
    int Primary(int depth) {
        int32_t w = Take();
        switch (w) {
        case QEVA_TK_OPEN: {
            // A function call costs two levels, since Flatten wraps it in two parentheses. The
            // limit keeps the recursion, and with it the stack, bounded.
            if (depth >= QEVA_RPN_MAX_NESTING) {
                return Internal(ctx_, __LINE__);
            }
            int rc = Expression(depth + 1);
            if (rc != 0)
                return rc;
            if (Take() != QEVA_TK_CLOSE)
                return Internal(ctx_, __LINE__);
            return QEVA_OK;
        }
        case QEVA_TK_DIGITS: {
            int32_t n = Take();
            return Emit({QEVA_TK_DIGITS, n});
        }
        // The payload words are taken together with their marker. If they were read one by one, a
        // payload could be mistaken for an operator or a slot.
        case QEVA_TK_DECIMAL: {
            int32_t a = Take(), b = Take(), c = Take(), d = Take();
            return Emit({QEVA_TK_DECIMAL, a, b, c, d});
        }
        case QEVA_TK_INTEGER: {
            int32_t hi = Take(), lo = Take();
            return Emit({QEVA_TK_INTEGER, hi, lo});
        }
        case QEVA_TK_VAL: {
            // The conversion marker stands before its slot in the infix array and after it in the
            // output, as an operator follows its operand.
            int32_t slot = Take();
            return Emit({slot, QEVA_TK_VAL});
        }
        default:
            // Slots are zero or greater. A negative word at this point is a code that cannot begin
            // an operand, such as an operator without its left side.
            if (w < 0) {
                return Internal(ctx_, __LINE__);
            }
            return Emit({w});
        }
    }

    const Words& in_;
    Words& out_;
    QevaMsgContext* ctx_;
    int32_t pos_ = 0;
};

// True when the tokens divide by a constant zero standing directly before "/".
bool DividesByConstantZero(const int32_t* t) {
    // Steps token by token and skips payloads, because a payload word may equal QEVA_TK_END or
    // QEVA_TK_DIVIDE by chance.
    for (int32_t i = 0; t[i] != QEVA_TK_END;) {
        if (t[i] == QEVA_TK_INTEGER) {
            // In reverse Polish the divisor is the last thing before "/". "5/0" gives INTEGER 5,
            // INTEGER 0, DIVIDE and is caught, whereas "1/(2-2)" has a minus before the "/" and is
            // not. The end mark keeps the look-ahead inside the array.
            if (t[i + 1] == 0 && t[i + 2] == 0 && t[i + 3] == QEVA_TK_DIVIDE)
                return true;
            i += 3;
        } else if (t[i] == QEVA_TK_DECIMAL) {
            if ((t[i + 1] | t[i + 2] | t[i + 3] | t[i + 4]) == 0 && t[i + 5] == QEVA_TK_DIVIDE)
                return true;
            i += 5;
        } else if (t[i] == QEVA_TK_DIGITS) {
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

} // namespace

extern "C" void qevaFreeRpnFormula(QevaRpnFormulaSet** set) {
    if (set == nullptr || *set == nullptr) {
        return;
    }
    QevaRpnFormulaSet* s = *set;
    if (s->items != nullptr) {
        // Runs over formulaCount and not itemCount, since a failure can leave an item half filled
        // and not yet counted. The items come from calloc, so untouched ones hold null pointers.
        for (int32_t i = 0; i < s->formulaCount; ++i) {
            QevaRpnItem& item = s->items[i];
            if (item.label != nullptr) {
                std::free(item.label->text);
                std::free(item.label);
            }
            std::free(item.tokens);
            std::free(item.errorWords);
        }
        std::free(s->items);
    }
    std::free(s);
    *set = nullptr;
}

// Converts each formula through Flatten and Converter into an owned set and then looks for
// constant zero divisors. *set is null on every failure after the argument check, and the caller
// frees a returned set with qevaFreeRpnFormula.
extern "C" int qevaReversePolishFormula(int32_t kind, QevaRpnFormulaSet** set, const QevaParseInfo* info,
                                        int32_t* failing, QevaMsgContext* ctx) {
    if (set == nullptr || info == nullptr || info->formulaCount < 0) {
        return Internal(ctx, __LINE__);
    }
    *set = nullptr;
    auto* s = static_cast<QevaRpnFormulaSet*>(std::calloc(1, sizeof(QevaRpnFormulaSet)));
    // With no formulas the item array stays null, and the result is a valid empty set.
    if (s != nullptr && info->formulaCount > 0) {
        s->items = static_cast<QevaRpnItem*>(std::calloc(static_cast<size_t>(info->formulaCount), sizeof(QevaRpnItem)));
    }
    if (s == nullptr || (info->formulaCount > 0 && s->items == nullptr)) {
        std::free(s);
        QEVA_TRACE(ctx, QEVA_ERR_MEMORY, "System call error.FuncName[malloc],errno[%d]", errno);
        QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
        return QEVA_ERR_MEMORY;
    }
    // Set before the loop so that qevaFreeRpnFormula covers all items when the loop breaks off.
    s->formulaCount = info->formulaCount;
    int rc = QEVA_OK;
    for (int32_t i = 0; i < info->formulaCount && rc == 0; ++i) {
        const QevaParseFormula& f = info->formulas[i];
        // The three arrays live for one pass. What is not released into the item below is freed by
        // their destructors, also on the error path.
        Words infix;
        Words error;
        Words rpn;
        int32_t estimate = 0;
        rc = Flatten(kind, f, infix, error, &estimate, ctx);
        if (rc == 0) {
            rc = Converter(infix, rpn, ctx).Run();
            if (rc != 0) {
                QEVA_TRACE(ctx, rc, "I failed in generation of inside information (a reverse Polish expression)");
            }
        }
        if (rc == 0 && !rpn.Push({QEVA_TK_END})) {
            rc = MemoryShort(ctx, "Internal information (intermediate formula) it failed in territory expansion");
        }
        if (rc != 0) {
            // Reports the zero-based index of the formula at fault, which lets the caller tell
            // which one failed. The output parameter may be null.
            if (failing != nullptr)
                *failing = i;
            QEVA_TRACE(ctx, rc, "Error occurred with opposite Polish formula translation processing");
            break;
        }
        QevaRpnItem& item = s->items[i];
        item.label = static_cast<QevaRpnLabel*>(std::calloc(1, sizeof(QevaRpnLabel)));
        if (item.label != nullptr) {
            item.label->text = CopyText(f.label != nullptr ? f.label : "", f.labelLength);
            item.label->length = f.labelLength;
        }
        if (item.label == nullptr || item.label->text == nullptr) {
            QEVA_TRACE(ctx, QEVA_ERR_MEMORY, "System call error.FuncName[malloc],errno[%d]", errno);
            QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
            rc = QEVA_ERR_MEMORY;
            break;
        }
        // The count has to be read before Release, which resets it to zero. It includes the end
        // mark.
        item.tokenCount = rpn.count;
        item.tokens = rpn.Release();
        item.errorWords = error.Release();
        item.errorEstimate = estimate;
        // The set keeps the largest estimate of its formulas, so one buffer sized by it covers
        // whichever formula fails.
        if (estimate > s->errorEstimate)
            s->errorEstimate = estimate;
        s->itemCount = i + 1;
    }
    if (rc == 0) {
        // This pass begins once all formulas are converted, so a conversion error in a later
        // formula is reported ahead of a zero division in an earlier one.
        for (int32_t i = 0; i < s->itemCount; ++i) {
            if (DividesByConstantZero(s->items[i].tokens)) {
                QEVA_TRACE(ctx, QEVA_ERR_ARGUMENT, "I cannot appoint 0 division");
                QEVA_TRACE(ctx, QEVA_ERR_ARGUMENT, "0 division is included in arithmetic operation");
                if (failing != nullptr)
                    *failing = i;
                rc = QEVA_ERR_ARGUMENT;
                break;
            }
        }
    }
    if (rc != 0) {
        qevaFreeRpnFormula(&s);
        return rc;
    }
    *set = s;
    return QEVA_OK;
}
