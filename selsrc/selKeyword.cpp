// Query language parser.
//
// A refusal is raised as a Refusal (code) after its trace line and message are set, and caught
// once in selEnterKeywords, which frees the partial structure. Memory shortage surfaces as
// std::bad_alloc from the containers and is reported there as 03000.
#include "selsrc/selKeyword.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selComFunc.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selKeyword";
constexpr const char* kSyntaxError = "Syntax error generating";
// The surrounding spaces belong to the token, so a name such as BRAND is not cut in the middle.
constexpr std::string_view kAnd = " AND ";
constexpr std::string_view kOr = " OR ";
// Characters that a plain quoted keyword may hold only behind a backslash; CheckPlainString
// refuses them otherwise.
constexpr const char* kPlainMeta = "\"$&'()*+,-.?[\\]^{|}~";
// Nine digits give at most 999999999, which fits int32_t, so the narrower limits can be tested
// after conversion without overflow.
constexpr int kMaxReferenceDigits = 9;
constexpr int kMaxDistanceDigits = 9;
constexpr int kMaxRangeDigits = 9;
constexpr int kRangeMax = 999;

struct Refusal {
    int code;
};

struct OperatorToken {
    std::string_view text;
    int32_t code;
};
// Tried in this order at each position.
constexpr OperatorToken kOperators[] = {{"!==", SEL_OP_NOT_EQ}, {"==", SEL_OP_EQ},  {"!=", SEL_OP_NOT_CONTAINS},
                                        {"=", SEL_OP_CONTAINS},  {"<=", SEL_OP_LE}, {">=", SEL_OP_GE},
                                        {"<", SEL_OP_LT},        {">", SEL_OP_GT}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Meaningful only for characters that IsHex accepts. Upper-case letters lie below the lower-case
// ones, so one comparison tells them apart: 'F' and 'f' both give 15.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10); }

bool StartsWith(std::string_view s, size_t pos, std::string_view token) {
    // The bound on pos keeps substr from throwing std::out_of_range. A tail shorter than the token
    // simply compares unequal.
    return pos <= s.size() && s.substr(pos, token.size()) == token;
}

// Comparison operator at pos, or nullptr.
const OperatorToken* OperatorAt(std::string_view s, size_t pos) {
    // The first match wins, so longer spellings stand before their own prefixes. If "!=" were
    // tried before "!==", the text "!=='x'" would leave "='x'" to be read as the keyword.
    for (const OperatorToken& op : kOperators) {
        if (StartsWith(s, pos, op.text)) return &op;
    }
    return nullptr;
}

// "[x-y]" with single-byte x and y at pos.
bool IsCharRangeAt(std::string_view s, size_t pos) {
    return pos + 4 < s.size() && s[pos] == '[' && s[pos + 2] == '-' && s[pos + 4] == ']' &&
           static_cast<unsigned char>(s[pos + 1]) < 0x80 && static_cast<unsigned char>(s[pos + 3]) < 0x80;
}

// Strips spaces only; tabs and line breaks stay part of the text.
std::string Trimmed(std::string_view s) {
    size_t a = 0;
    size_t b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return std::string(s.substr(a, b - a));
}

// Recursive descent over one query text. Run starts Level, which reads operands through Condition;
// that goes on to Filter, which calls Level again for the inside of the braces, or to ACondition,
// which reads the keyword. Results are written straight into logic_, and the position is passed by
// reference through the calls. The text, options and logic are only referred to, so they have to
// outlive the parser.
class Parser {
public:
    Parser(SelQueryLogic& logic, std::string_view text, const SelOptions& options, const SelQuerySet* set,
           QevaMsgContext* ctx)
        : logic_(logic), s_(text), options_(options), set_(set), ctx_(ctx) {}

    int32_t Run() {
        // The whole text is checked before parsing, so the scanning loops can step by whole
        // characters and do not take a later byte of a multibyte character for a slash, quote or
        // operator.
        CheckCharacters();
        size_t pos = 0;
        return Level(pos, "", 0);
    }

private:
    // ---- reporting -----------------------------------------------------------------------------

    [[noreturn]] void Refuse(const std::string& why, int line) {
        // The line is that of the calling check, so the trace tells which rule refused the query
        // although all refusals share one message and code.
        qevaAddErrTrace(ctx_ != nullptr ? ctx_->errTrace : nullptr, "[ERR][%d],%s,File[%s(%d)]\n", QEVA_ERR_QUERY,
                        why.c_str(), kModule, line);
        QevaLibLo_SetMessage(ctx_, "05110", 1, qevaEngineName(ctx_));
        throw Refusal{QEVA_ERR_QUERY};
    }

    [[noreturn]] void Internal(const char* why, int line) {
        qevaAddErrTrace(ctx_ != nullptr ? ctx_->errTrace : nullptr, "[ERR][%d],%s,File[%s(%d)]\n", QEVA_ERR_GENERAL,
                        why, kModule, line);
        qevaInternalErrMsg(ctx_, kModule, line);
        throw Refusal{QEVA_ERR_GENERAL};
    }

    int CharLength(std::string_view s, size_t pos) const {
        int n = selGetCheckedCharLength(options_.charCode, s.data() + pos, static_cast<int32_t>(s.size() - pos));
        // At least 1 is returned, so a loop that advances by this length makes progress even where
        // a cut-out piece of text yields no valid length.
        return n < 1 ? 1 : n;
    }

    void CheckCharacters() {
        for (size_t i = 0; i < s_.size();) {
            int n = selGetCheckedCharLength(options_.charCode, s_.data() + i, static_cast<int32_t>(s_.size() - i));
            if (n < 1) Refuse("The inaccurate character was discovered", __LINE__);
            i += static_cast<size_t>(n);
        }
    }

    // ---- numbering -----------------------------------------------------------------------------

    int32_t NextCondition() {
        if (logic_.conditionCounter == INT32_MAX) Internal("A logic formulas exceeded restriction", __LINE__);
        return ++logic_.conditionCounter;
    }

    // Closes the formula with its end and terminator items and stores it with its kind at the same
    // index of the two lists. Operands are stored before the formula that joins them, so a formula
    // refers to lower numbers of its own query.
    int32_t StoreFormula(SelFormula&& formula, uint8_t kind) {
        formula.items.push_back({SEL_ITEM_END, 0});
        formula.items.push_back({SEL_ITEM_TERMINATOR, 0});
        logic_.formulas.push_back(std::move(formula));
        logic_.formulaKinds.push_back(kind);
        return ++logic_.formulaCounter;
    }

    static void Push(SelFormula& f, uint8_t kind, int32_t value = 0) {
        // Capacity is raised by a block whenever the size reaches a multiple of the block, so the
        // pushes in between do not reallocate.
        if (f.items.size() % SEL_FORMULA_GROW == 0) f.items.reserve(f.items.size() + SEL_FORMULA_GROW);
        f.items.push_back({kind, value});
    }

    // The returned reference holds only until the next append, which may move the vector; the
    // callers read the number from it at once.
    SelCondition& AppendCondition(SelCondition&& c) {
        if (logic_.conditions.size() % SEL_CONDITION_GROW == 0) {
            logic_.conditions.reserve(logic_.conditions.size() + SEL_CONDITION_GROW);
        }
        logic_.conditions.push_back(std::move(c));
        return logic_.conditions.back();
    }

    // ---- one level: the expression or the inside of a filter -----------------------------------

    int32_t Level(size_t& pos, const std::string& filterPath, int depth) {
        // Collects this level's operands and operators. The flag afterOperand drives the checks:
        // it is set once an operand is read and cleared by AND or OR, so two operands in a row, a
        // leading operator and a trailing one are each refused.
        SelFormula z;
        int formulaOperands = 0;
        bool hasReference = false;
        bool afterOperand = false;
        bool negatedReference = false;
        int groups = 0;
        // Conditions appended from here on belong to this level. Inside a filter, PathCondition
        // looks for an equal path only from this index.
        const size_t scopeStart = logic_.conditions.size();
        while (pos < s_.size()) {
            // Has to be tested before the blank branch below, since both tokens begin with a space
            // and skipping it would hide the operator.
            if (StartsWith(s_, pos, kAnd) || StartsWith(s_, pos, kOr)) {
                bool isAnd = StartsWith(s_, pos, kAnd);
                if (!afterOperand) Refuse("An excessive logical operator exists or is described by the head", __LINE__);
                Push(z, isAnd ? SEL_ITEM_AND : SEL_ITEM_OR);
                pos += isAnd ? kAnd.size() : kOr.size();
                afterOperand = false;
                continue;
            }
            char c = s_[pos];
            if (c == ' ') {
                ++pos;
            } else if (c == '(') {
                if (afterOperand) Refuse("There is no logical operator required before '('", __LINE__);
                Push(z, SEL_ITEM_OPEN);
                ++groups;
                ++pos;
            } else if (c == ')') {
                // The flag stays set past ')', so a closed group counts as an operand and has to
                // be followed by an operator, another ')' or the end of the level.
                if (!afterOperand) Refuse("An unnecessary logical operator exists before ')'", __LINE__);
                if (groups == 0) Refuse("Parenthesis correspondence error", __LINE__);
                Push(z, SEL_ITEM_CLOSE);
                --groups;
                ++pos;
            } else if (c == '~') {
                if (afterOperand) Refuse("The number of logical operators is not correct", __LINE__);
                // Only "~(%" is accepted at this level. Just the '~' is consumed, and the
                // following rounds read the rest: "~(%3)" becomes NOT, OPEN, formula -3, CLOSE.
                if (!StartsWith(s_, pos, "~(%")) Refuse("Specification of \xE3\x80\x8C~\xE3\x80\x8D is unsuitable", __LINE__);
                Push(z, SEL_ITEM_NOT);
                negatedReference = true;
                ++pos;
            } else if (c == '%') {
                if (afterOperand) Refuse("The number of logical operators is not correct", __LINE__);
                if (depth > 0) Refuse("The formula number is cannot be described in the filter", __LINE__);
                int32_t n = ReferenceNumber(pos);
                // The negative sign tells a reference to a registered query from a formula of this
                // query, whose numbers are positive.
                Push(z, SEL_ITEM_FORMULA, -n);
                hasReference = true;
                ++formulaOperands;
                afterOperand = true;
                if (negatedReference) {
                    // A negated reference has to be closed directly after its digits; "~(%3 )" and
                    // "~(%3 AND %4)" are refused.
                    if (pos >= s_.size() || s_[pos] != ')') {
                        Refuse("Specification of \xE3\x80\x8C~\xE3\x80\x8D is unsuitable", __LINE__);
                    }
                    negatedReference = false;
                }
            } else if (c == '}') {
                // A closing brace outside a filter is a parenthesis error. Inside one, the level
                // must hold at least one item, end with an operand and have its groups closed.
                if (depth == 0) RefuseParentheses(groups, depth, __LINE__);
                if (z.items.empty()) Refuse("A reference formula is not in Filter specification", __LINE__);
                if (!afterOperand) Refuse("There is no XMLPath after a logical operator", __LINE__);
                if (groups != 0) RefuseParentheses(groups, depth, __LINE__);
                ++pos;
                // A filter stores its formula even for a single operand, because Filter uses the
                // returned number as the number of its path record.
                return StoreFormula(std::move(z), SEL_FORMULA_Z);
            } else if (c == '{') {
                // Condition stops at '{' only after reading a path, so a brace that arrives here
                // has no path before it.
                Refuse("The path of Filter is not specified", __LINE__);
            } else {
                if (afterOperand) Refuse("The number of logical operators is not correct", __LINE__);
                // The operand is parsed completely before its number is pushed, so its formulas
                // and conditions are already stored, with lower numbers than this level's formula
                // will get.
                Push(z, SEL_ITEM_FORMULA, Condition(pos, filterPath, depth, scopeStart));
                ++formulaOperands;
                afterOperand = true;
            }
        }
        // Also reached by a text of blanks only, since no operand was read.
        if (!afterOperand) Refuse("There is no XMLPath after a logical operator", __LINE__);
        if (groups != 0 || depth != 0) RefuseParentheses(groups, depth, __LINE__);
        // A single own operand needs no joining formula: the one stored last is the root, and
        // parentheses around it are dropped with z. A lone reference such as "%1" stored no
        // formula of its own, so z has to be kept for it.
        if (formulaOperands < 2 && !hasReference) {
            return logic_.formulaCounter;  // the single operand's formula is the root
        }
        return StoreFormula(std::move(z), SEL_FORMULA_Z);
    }

    [[noreturn]] void RefuseParentheses(int groups, int depth, int line) {
        char why[128];
        std::snprintf(why, sizeof why, "The number of parentheses is wrong. ParentCnt[%d], CParentCnt[%d]", groups,
                      depth);
        Refuse(why, line);
    }

    int32_t ReferenceNumber(size_t& pos) {
        // Moves past '%' first, so pos ends just behind the last digit. "%12 AND" leaves it at the
        // blank that begins the AND token.
        size_t start = ++pos;
        while (pos < s_.size() && IsDigit(s_[pos])) ++pos;
        size_t digits = pos - start;
        if (digits == 0 || digits > kMaxReferenceDigits) Refuse(kSyntaxError, __LINE__);
        // The digits are copied because strtoll needs a terminated string and a string_view does
        // not promise one.
        int64_t n = std::strtoll(std::string(s_.substr(start, digits)).c_str(), nullptr, 10);
        // With no query set, or after the query has been unregistered, the number is not found and
        // the reference is refused.
        if (n < 1 || n > SEL_QUERY_MAX || !selIsQueryRegistered(set_, static_cast<int32_t>(n))) {
            Refuse("An illegal formula number is specified", __LINE__);
        }
        return static_cast<int32_t>(n);
    }

    // ---- conditions ----------------------------------------------------------------------------

    // Reads a path and either a filter or an operator and keyword. Returns the formula number.
    int32_t Condition(size_t& pos, const std::string& filterPath, int depth, size_t scopeStart) {
        while (pos < s_.size() && s_[pos] == ' ') ++pos;
        // Everything up to the first '{' or comparison operator is the path. Inner blanks stay in
        // it, and only the ends are trimmed later.
        size_t start = pos;
        const OperatorToken* op = nullptr;
        while (true) {
            if (pos >= s_.size()) {
                if (Trimmed(s_.substr(start)).empty()) Refuse("XmlPath or Keyword size error(0)", __LINE__);
                Refuse("There is no comparison operator", __LINE__);
            }
            if (s_[pos] == '{') break;
            op = OperatorAt(s_, pos);
            if (op != nullptr) break;
            std::string_view bad;
            // A logical operator met before any comparison means that the path has none. The
            // quotes, '}', '[' and backslash are refused at the same point, and the message names
            // the sequence found.
            if (StartsWith(s_, pos, kAnd)) bad = kAnd;
            else if (StartsWith(s_, pos, kOr)) bad = kOr;
            else if (std::strchr("}'\"\\[", s_[pos]) != nullptr) bad = s_.substr(pos, 1);
            if (!bad.empty()) {
                Refuse("A mistake is in the character sequence following XmlPath. str[" + std::string(bad) + "]",
                       __LINE__);
            }
            pos += static_cast<size_t>(CharLength(s_, pos));
        }
        std::string path = Trimmed(s_.substr(start, pos - start));
        if (path.empty()) Refuse("XmlPath or Keyword size error(0)", __LINE__);
        // Inside a filter the paths are joined: "/a{/b='x'}" records the filter under "/a" and the
        // condition under "/a/b". Deeper nesting extends the joined path further.
        if (op == nullptr) return Filter(pos, filterPath + path, depth);
        pos += op->text.size();
        return ACondition(pos, filterPath + path, op->code, depth, scopeStart);
    }

    int32_t Filter(size_t& pos, const std::string& joined, int depth) {
        if (options_.inFileType == SEL_INPUT_CSV) Refuse("The filter cannot be used by the CSV retrieval", __LINE__);
        // The depth is checked before the recursion, so nested braces cannot drive Level deeper
        // than the maximum.
        if (depth + 1 > SEL_FILTER_DEPTH_MAX) {
            Refuse("The number of nests of Filter is over the maximum number", __LINE__);
        }
        ++pos;  // "{"
        int32_t inner = Level(pos, joined, depth + 1);
        if (inner <= 0) Refuse("It is the route which cannot exist", __LINE__);
        SelCondition record;
        record.kind = SEL_REC_PATH;
        record.number = inner;
        record.nested = depth > 0 ? 1 : 0;
        // The joined path is checked only now, after the inside, so a mistake within the braces is
        // reported first. The arguments 0 and true stand for no operator and a filter path, which
        // may not end with "//" or "*".
        record.steps = PathSteps(joined, 0, true).steps;
        // Filter records go into their own list and carry the inner formula's number. They take no
        // condition number and so do not disturb the numbering that LogicalSum relies on.
        logic_.filterPaths.push_back(std::move(record));
        return inner;
    }

    // The steps of a checked path, where an empty string stands for "//" and, in CSV input, for
    // the whole record. The flags describe the end of the path and decide whether a numeric
    // keyword is allowed.
    struct SplitPath {
        std::vector<std::string> steps;
        bool endsDeep = false;  // last step (text() aside) is "//"
        bool endsAny = false;   // last step (text() aside) is "*"
        bool wholeRecord = false;  // "$_"
    };

    // Checks a path for the operator (0 for a filter path) and splits it into steps.
    SplitPath PathSteps(const std::string& path, int32_t op, bool filter) {
        SplitPath out;
        bool contains = op == SEL_OP_CONTAINS || op == SEL_OP_NOT_CONTAINS;
        if (options_.inFileType == SEL_INPUT_CSV) {
            if (path.size() < 2 || path[0] != '$') Refuse("There is no dollar in the start of the CSV label", __LINE__);
            std::string label = path.substr(1);
            // The whole record can only be searched for contained text; exact and ordering
            // comparisons need a named label.
            if (label == "_") {
                if (!contains) Refuse("The CSV retrieval type is improper", __LINE__);
                out.steps.push_back("");
                out.wholeRecord = true;
                return out;
            }
            if (qevaCheckProhibitionCharacter(options_.charCode, static_cast<int32_t>(label.size()), label.c_str(),
                                              ctx_) != 0) {
                Refuse("The CSV label is inaccurate", __LINE__);
            }
            out.steps.push_back(label);
            return out;
        }
        if (path[0] != '/') Refuse("The character of beginning is not a slash", __LINE__);
        if (StartsWith(path, 0, "///")) Refuse("Three characters of beginning are a slash", __LINE__);
        if (path.size() < 2) Refuse("The last character is a slash", __LINE__);
        constexpr const char* kDeep = "\x01";  // marker of a "//" step while splitting
        std::vector<std::string> steps;
        bool endsWithSlash = false;
        for (size_t i = 0; i < path.size();) {
            // At the top of each round i stands on a slash. "/a//b" yields "a", then the marker at
            // the double slash, where i moves to the second slash, then "b". "/a//" ends with the
            // marker, while "/a/" only sets endsWithSlash.
            if (i + 1 < path.size() && path[i + 1] == '/') {
                steps.push_back(kDeep);
                ++i;
                if (i + 1 == path.size()) break;
                continue;
            }
            size_t j = i + 1;
            while (j < path.size() && path[j] != '/') j += static_cast<size_t>(CharLength(path, j));
            if (j == i + 1) {
                endsWithSlash = true;  // a single "/" at the end
                break;
            }
            steps.push_back(path.substr(i + 1, j - i - 1));
            i = j;
        }
        bool named = false;
        for (size_t k = 0; k < steps.size(); ++k) {
            const std::string& st = steps[k];
            bool deep = st == kDeep;
            if (deep && k + 1 < steps.size() && steps[k + 1] == "*") Refuse("XmlPath is inaccurate. [//*]", __LINE__);
            if (deep && k > 0 && (steps[k - 1] == "*" || steps[k - 1] == kDeep)) {
                Refuse("XmlPath is inaccurate. [//]", __LINE__);
            }
            if (st == "text()") {
                // text() has to be the last step and needs another step before it, so "/text()"
                // alone is refused while "/a/text()" passes.
                if (k + 1 != steps.size() || steps.size() == 1) Refuse("The position of text() is inaccurate", __LINE__);
                continue;
            }
            if (deep || st == "*") continue;
            named = true;
            if (qevaCheckProhibitionCharacter(options_.charCode, static_cast<int32_t>(st.size()), st.c_str(), ctx_) !=
                0) {
                Refuse("The element name of XmlPath is inaccurate", __LINE__);
            }
        }
        size_t last = steps.size();
        if (last > 0 && steps[last - 1] == "text()") --last;
        out.endsDeep = !endsWithSlash && last > 0 && steps[last - 1] == kDeep;
        out.endsAny = !endsWithSlash && last > 0 && steps[last - 1] == "*";
        if (!named && !out.endsDeep) {
            Refuse("There is no element name in XmlPath", __LINE__);
        }
        if (endsWithSlash) Refuse("The last character is a slash", __LINE__);
        // Only the two contains operators may search below an open end. Exact and ordering
        // comparisons and filters need a path that ends with a name.
        if (filter || !contains) {
            if (out.endsDeep) Refuse("The last character is a slash", __LINE__);
            if (out.endsAny) Refuse("Finally an asterisk exists", __LINE__);
        }
        for (std::string& st : steps) {
            if (st == kDeep) st.clear();
        }
        // A trailing text() names the element's own text, which is what a path to the element
        // already compares: kept as a step it would ask for a child element of that name.
        if (!steps.empty() && steps.back() == "text()") steps.pop_back();
        out.steps = std::move(steps);
        return out;
    }

    int32_t PathCondition(const std::string& path, int32_t op, int depth, size_t scopeStart, SplitPath& split) {
        split = PathSteps(path, op, false);
        // At the top level the search covers all conditions but skips nested ones; inside a filter
        // it starts at the level's own first condition. An equal path is reused, so "/a='x' OR
        // /a='y'" makes one path record and two terms.
        size_t from = depth > 0 ? scopeStart : 0;
        for (size_t i = from; i < logic_.conditions.size(); ++i) {
            const SelCondition& c = logic_.conditions[i];
            if (c.kind == SEL_REC_PATH && c.steps == split.steps && (depth > 0 || c.nested == 0)) {
                return c.number;
            }
        }
        SelCondition record;
        record.kind = SEL_REC_PATH;
        // The number is taken directly before the append, which keeps number and index in step.
        record.number = NextCondition();
        record.opCode = op;
        record.nested = depth > 0 ? 1 : 0;
        record.steps = split.steps;
        return AppendCondition(std::move(record)).number;
    }

    // The kind is compared too, because only path records carry the match flags. The reference is
    // valid until the next append.
    SelCondition& ConditionByNumber(int32_t number) {
        for (SelCondition& c : logic_.conditions) {
            if (c.number == number && c.kind == SEL_REC_PATH) return c;
        }
        Internal("Unknown condition", __LINE__);
    }

    // Builds the formula of one comparison as path AND term, with a NOT before the term for "!="
    // and "!==". The negation covers the keyword alone: "/a!='x'" gives path, AND, NOT, term.
    int32_t ACondition(size_t& pos, const std::string& path, int32_t op, int depth, size_t scopeStart) {
        SplitPath split;
        int32_t pathNumber = PathCondition(path, op, depth, scopeStart, split);
        SelFormula a;
        Push(a, SEL_ITEM_CONDITION, pathNumber);
        Push(a, SEL_ITEM_AND);
        if (op == SEL_OP_NOT_EQ || op == SEL_OP_NOT_CONTAINS) Push(a, SEL_ITEM_NOT);

        bool quoted = false;
        std::string keyword = ReadKeyword(pos, quoted);
        bool contains = op == SEL_OP_CONTAINS || op == SEL_OP_NOT_CONTAINS;
        if (!quoted) {
            // An unquoted keyword has to be a number. It may be used with the contains and
            // ordering operators, but not with exact comparison and not on a path with an open end
            // or on the whole record.
            CheckNumber(keyword);
            if (op == SEL_OP_EQ || op == SEL_OP_NOT_EQ) {
                Refuse("A numerical value cannot be specified at the time of full coincidence reference", __LINE__);
            }
            if (split.endsDeep || split.endsAny || split.wholeRecord) {
                Refuse("A numerical value cannot be specified for this path", __LINE__);
            }
        } else {
            CheckStringEscapes(keyword);
            // An ordering comparison may compare with a number written as a string ('1.5').
            bool ordering = op == SEL_OP_LT || op == SEL_OP_LE || op == SEL_OP_GT || op == SEL_OP_GE;
            // Without the exception, '-2' would be refused here, since an unescaped '-' counts as
            // a meta-character. Contains keywords skip the check because those characters are
            // their syntax, which ExtendedKeyword reads.
            if (!contains && !(ordering && IsNumberText(keyword))) CheckPlainString(keyword);
        }
        // Numbers and the strings of exact or ordering comparisons are kept as one item in one
        // term. Only quoted contains keywords are taken apart further.
        if (!quoted || !contains) {
            // Exact comparison sets the flag at index 0, the same one that SetWordFlag uses for
            // terms without word markers.
            if (op == SEL_OP_EQ || op == SEL_OP_NOT_EQ) ConditionByNumber(pathNumber).matchFlags[0] = 0xFF;
            SelCondition term;
            term.kind = SEL_REC_TERM;
            term.number = NextCondition();
            term.opCode = op;
            term.term.pathNumber = pathNumber;
            SelItem item;
            item.kind = quoted ? SEL_REC_STRING : SEL_REC_NUMBER;
            item.number = term.number;
            item.text = keyword;
            term.term.items.push_back(std::move(item));
            Push(a, SEL_ITEM_CONDITION, AppendCondition(std::move(term)).number);
        } else {
            ExtendedKeyword(keyword, op, pathNumber, a);
        }
        return StoreFormula(std::move(a), SEL_FORMULA_A);
    }

    // Reads the keyword after the operator; quotes are removed from a quoted one.
    std::string ReadKeyword(size_t& pos, bool& quoted) {
        while (pos < s_.size() && s_[pos] == ' ') ++pos;
        size_t start = pos;
        if (pos < s_.size() && (s_[pos] == '\'' || s_[pos] == '"')) {
            char q = s_[pos++];
            while (true) {
                if (pos >= s_.size()) Refuse("Quotation mark specification error", __LINE__);
                char c = s_[pos];
                if (c == '\\') {
                    if (pos + 1 >= s_.size()) Refuse("Specification of \xE3\x80\x8C\\\xE3\x80\x8D is unsuitable", __LINE__);
                    // The character behind a backslash is passed over unread, so an escaped quote
                    // does not end the keyword. The escape itself stays in the returned text.
                    pos += 1 + static_cast<size_t>(CharLength(s_, pos + 1));
                } else if (IsCharRangeAt(s_, pos)) {
                    // A range is skipped as a whole because one of its bounds may be the quote
                    // character.
                    pos += 5;
                } else if (c == q) {
                    ++pos;
                    break;
                } else {
                    pos += static_cast<size_t>(CharLength(s_, pos));
                }
            }
            quoted = true;
            // The pos is already behind the closing quote, so two is taken off the length: for
            // 'abc' at 0 it is 5 and substr(1, 3) gives abc. An empty pair of quotes gives an
            // empty keyword.
            std::string inner(s_.substr(start + 1, pos - start - 2));
            return inner;
        }
        while (pos < s_.size()) {
            // An unquoted keyword runs to a logical or comparison operator, a parenthesis or a
            // brace, so blanks inside it are collected and then refused by CheckNumber.
            if (StartsWith(s_, pos, kAnd) || StartsWith(s_, pos, kOr) || OperatorAt(s_, pos) != nullptr ||
                std::strchr("(){}", s_[pos]) != nullptr) {
                break;
            }
            if (s_[pos] == '\\') {
                if (pos + 1 >= s_.size()) Refuse("Specification of \xE3\x80\x8C\\\xE3\x80\x8D is unsuitable", __LINE__);
                pos += 1 + static_cast<size_t>(CharLength(s_, pos + 1));
                continue;
            }
            pos += static_cast<size_t>(CharLength(s_, pos));
        }
        std::string word = Trimmed(s_.substr(start, pos - start));
        if (word.empty()) Refuse("XmlPath or Keyword size error(0)", __LINE__);
        if (word.find_first_of("'\"") != std::string::npos) Refuse("Quotation mark specification error", __LINE__);
        quoted = false;
        return word;
    }

    static bool IsNumberText(const std::string& w) {
        return !w.empty() && qevaCheckNumericType(w.c_str(), static_cast<int32_t>(w.size())) == 0;
    }

    // Accepts digits with at most one point and an optional leading sign. "5.", ".5" and "+.5"
    // pass, "1-2" does not.
    void CheckNumber(const std::string& w) {
        if (w == "+" || w == "-" || w == ".") Refuse("Only the mark is specified to be a keyword", __LINE__);
        int points = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            char c = w[i];
            if (IsDigit(c)) continue;
            if (c == '.') {
                if (++points > 1) Refuse("There are two or more decimal points", __LINE__);
                continue;
            }
            if (c == '+' || c == '-') {
                if (i != 0) Refuse("There is no mark in a head", __LINE__);
                continue;
            }
            Refuse(kSyntaxError, __LINE__);
        }
        // The loop above lets a sign followed by a point through although there is no digit, so
        // this pair is refused on its own.
        if (w.size() == 2 && (w[0] == '+' || w[0] == '-') && w[1] == '.') {
            Refuse("Only the mark is specified to be a keyword", __LINE__);
        }
    }

    // Byte codes 00-06 are refused; a trailing backslash was refused while reading.
    void CheckStringEscapes(const std::string& k) {
        for (size_t i = 0; i < k.size();) {
            if (k[i] == '\\') {
                if (i + 1 >= k.size()) Refuse("Specification of \xE3\x80\x8C\\\xE3\x80\x8D is unsuitable", __LINE__);
                // Two hexadecimal digits after the backslash are read as a byte code before any
                // other meaning: "\41" is 65 and passes, "\05" is 5 and is refused. In "\abc" the
                // pair ab is the code and c is an ordinary character.
                if (i + 2 < k.size() && IsHex(k[i + 1]) && IsHex(k[i + 2])) {
                    int value = HexValue(k[i + 1]) * 16 + HexValue(k[i + 2]);
                    if (value <= 6) Refuse("The meta-character specification error", __LINE__);
                    i += 3;
                    continue;
                }
                i += 1 + static_cast<size_t>(CharLength(k, i + 1));
                continue;
            }
            i += static_cast<size_t>(CharLength(k, i));
        }
    }

    void CheckPlainString(const std::string& k) {
        for (size_t i = 0; i < k.size();) {
            if (k[i] == '\\') {
                i += 1 + static_cast<size_t>(CharLength(k, i + 1));
                continue;
            }
            int n = CharLength(k, i);
            // Only single-byte characters are compared, so a multibyte character cannot match by
            // its first byte. 'a.b' is refused, while 'a\.b' passes through the escape branch
            // above.
            if (n == 1 && std::strchr(kPlainMeta, k[i]) != nullptr) {
                Refuse("The meta-character was discovered", __LINE__);
            }
            i += static_cast<size_t>(n);
        }
    }

    // ---- extended keywords ---------------------------------------------------------------------

    // Index just past the ")" matching the "(" at i, skipping escapes and ranges; npos if none.
    size_t MatchingClose(const std::string& k, size_t i) {
        int nest = 0;
        while (i < k.size()) {
            char c = k[i];
            if (c == '\\') {
                if (i + 1 >= k.size()) return std::string::npos;
                i += 1 + static_cast<size_t>(CharLength(k, i + 1));
                continue;
            }
            if (c == '[') {
                // The content of a range is not counted, so a parenthesis used as a range bound
                // does not disturb the nesting. A range without its end makes the whole search
                // fail.
                size_t close = k.find(']', i + 1);
                if (close == std::string::npos) return std::string::npos;
                i = close + 1;
                continue;
            }
            if (c == '(') ++nest;
            if (c == ')' && --nest == 0) return i + 1;
            i += static_cast<size_t>(CharLength(k, i));
        }
        return std::string::npos;
    }

    // Tells grouping parentheses from alternatives inside a term by what follows the closing one.
    // In "(a|b)&c" an operator follows, so it is a group; in "(a|b)c" more text follows, so it
    // belongs to the term.
    bool IsLogicalGroup(const std::string& k, size_t open) {
        size_t after = MatchingClose(k, open);
        if (after == std::string::npos) return false;
        return after == k.size() || k[after] == ')' || k[after] == '|' || k[after] == '&';
    }

    // Each level holds 0 while an operand is expected and 1 once one is complete. An operand adds
    // 1 and an operator takes 1 away, so two operands in a row reach 2 and a doubled operator
    // reaches -1, and both are refused.
    void MoveLevel(std::vector<int32_t>& levels, int delta) {
        levels.back() += delta;
        if (levels.back() != 0 && levels.back() != 1) Refuse(kSyntaxError, __LINE__);
    }

    // Scans a quoted contains keyword once, splitting it at '&' and '|' outside escapes, ranges
    // and alternatives. For "a|(b&c)" it pushes OPEN, a, OR, OPEN, b, AND, c, CLOSE, CLOSE, each
    // letter being a condition made by Term. The start index is kept so that LogicalSum can
    // replace the whole stretch.
    void ExtendedKeyword(const std::string& k, int32_t op, int32_t pathNumber, SelFormula& a) {
        const size_t openIndex = a.items.size();
        Push(a, SEL_ITEM_OPEN);
        std::vector<int32_t>& levels = logic_.levels;
        levels.clear();
        levels.reserve(SEL_LEVEL_GROW);
        levels.push_back(0);
        std::vector<int32_t> terms;
        bool onlyOr = true;
        size_t termStart = 0;
        size_t i = 0;
        auto flushTerm = [&](size_t end) {
            // Nothing is added for an empty piece. After a closed group termStart equals the
            // current index, and the group has already counted as the operand.
            if (end > termStart) {
                int32_t number = Term(k.substr(termStart, end - termStart), op, pathNumber);
                Push(a, SEL_ITEM_CONDITION, number);
                terms.push_back(number);
                MoveLevel(levels, +1);
            }
        };
        while (i < k.size()) {
            char c = k[i];
            if (c == '\\') {
                if (i + 1 >= k.size()) Refuse("Specification of \xE3\x80\x8C\\\xE3\x80\x8D is unsuitable", __LINE__);
                i += 1 + static_cast<size_t>(CharLength(k, i + 1));
            } else if (c == '[') {
                size_t close = k.find(']', i + 1);
                if (close == std::string::npos) Refuse(kSyntaxError, __LINE__);
                i = close + 1;
            } else if (c == '~' && i == termStart) {
                // A leading '~' negates a logical group only. Deeper inside a term it does not
                // reach this branch and is read as ordinary text.
                if (i + 1 >= k.size() || k[i + 1] != '(' || !IsLogicalGroup(k, i + 1)) {
                    Refuse("Specification of \xE3\x80\x8C~\xE3\x80\x8D is unsuitable", __LINE__);
                }
                if (i + 2 < k.size() && k[i + 2] == ')') {
                    Refuse("Specification of \xE3\x80\x8C~()\xE3\x80\x8D is unsuitable", __LINE__);
                }
                if (levels.back() != 0) Refuse(kSyntaxError, __LINE__);
                Push(a, SEL_ITEM_NOT);
                Push(a, SEL_ITEM_OPEN);
                // The group gets its own level starting at 0. The outer level stays at 0 until ')'
                // raises it, so the group counts as one operand there.
                levels.push_back(0);
                onlyOr = false;
                i += 2;
                termStart = i;
            } else if (c == '(' && i == termStart && IsLogicalGroup(k, i)) {
                if (levels.back() != 0) Refuse(kSyntaxError, __LINE__);
                Push(a, SEL_ITEM_OPEN);
                levels.push_back(0);
                termStart = ++i;
            } else if (c == '(') {
                // Alternatives inside a term are skipped whole, since a '|' in them must not split
                // the term.
                size_t after = MatchingClose(k, i);
                if (after == std::string::npos) Refuse(kSyntaxError, __LINE__);
                i = after;
            } else if (c == '&' || c == '|') {
                // The term has to be flushed before the operator is pushed, so that items keep the
                // order of the text and the level is at 1 when the operator lowers it.
                flushTerm(i);
                Push(a, c == '&' ? SEL_ITEM_AND : SEL_ITEM_OR);
                if (c == '&') onlyOr = false;
                MoveLevel(levels, -1);
                termStart = ++i;
            } else if (c == ')') {
                flushTerm(i);
                // A size below 2 means a ')' without its group; a level other than 1 means an
                // empty group or one that ends with an operator.
                if (levels.size() < 2 || levels.back() != 1) Refuse(kSyntaxError, __LINE__);
                levels.pop_back();
                Push(a, SEL_ITEM_CLOSE);
                MoveLevel(levels, +1);
                termStart = ++i;
            } else {
                i += static_cast<size_t>(CharLength(k, i));
            }
        }
        flushTerm(k.size());
        // More than one level means an unclosed group. A level of 0 means a trailing operator or
        // an empty keyword, so '' is refused here for the contains operators.
        if (levels.size() != 1 || levels.back() != 1) Refuse(kSyntaxError, __LINE__);
        Push(a, SEL_ITEM_CLOSE);
        levels.clear();
        LogicalSum(a, openIndex, terms, onlyOr);
    }

    // Pure OR lists of wildcard-free keyword terms become one condition.
    void LogicalSum(SelFormula& a, size_t openIndex, const std::vector<int32_t>& terms, bool onlyOr) {
        // A '&' or a negated group has cleared the flag, and then the formula keeps its items as
        // they were pushed.
        if (!onlyOr || terms.empty()) return;
        for (int32_t n : terms) {
            // The index is valid because a term's number is its position plus one at this moment.
            // Near terms and terms with a wildcard keep their separate conditions.
            const SelCondition& c = logic_.conditions[static_cast<size_t>(n - 1)];
            if (c.kind != SEL_REC_TERM) return;
            for (const SelItem& item : c.term.items) {
                if (item.kind == SEL_REC_WILDCARD) return;
            }
        }
        int32_t first = terms.front();
        for (int32_t n : terms) {
            SelCondition& c = logic_.conditions[static_cast<size_t>(n - 1)];
            // The records stay where they are and only share the first number, which their items
            // take over too. For "a|b|c" with terms 2, 3 and 4, all three become 2.
            c.number = first;
            for (SelItem& item : c.term.items) item.number = first;
        }
        // Cuts away the parentheses and operators pushed since the start and leaves the shared
        // condition. A NOT from "!=" stands before that index and survives.
        a.items.resize(openIndex);
        Push(a, SEL_ITEM_CONDITION, first);
    }

    // A term of an extended keyword becomes one condition (a keyword term or a near term).
    int32_t Term(const std::string& text, int32_t op, int32_t pathNumber) {
        size_t comma = NearComma(text);
        SelCondition record;
        record.opCode = op;
        if (comma == std::string::npos) {
            record.kind = SEL_REC_TERM;
            record.number = NextCondition();
            // The final state of the marker machine matters only to near terms; TermItems itself
            // has already refused an unfinished phrase.
            int state = 0;
            record.term = TermItems(text, record.number, pathNumber, state);
            CheckTermTexts(record.term);
            SetWordFlag(pathNumber, record.term.wordFlag);
            return AppendCondition(std::move(record)).number;
        }
        std::string firstText = text.substr(0, comma);
        size_t second = text.find(',', comma + 1);
        if (second == std::string::npos) Refuse(kSyntaxError, __LINE__);
        // For "abc,5C,def" the first text is "abc", the distance "5C" and the second text "def". A
        // further comma in the second text is refused, so a term holds one near specification.
        std::string distance = text.substr(comma + 1, second - comma - 1);
        std::string secondText = text.substr(second + 1);
        if (NearComma(secondText) != std::string::npos) Refuse("selSearchNearReservation error", __LINE__);
        size_t digits = 0;
        while (digits < distance.size() && IsDigit(distance[digits])) ++digits;
        // Exactly one unit letter has to follow the digits, so "C", "5" and "5CC" are refused.
        if (digits == 0 || digits > kMaxDistanceDigits || digits + 1 != distance.size() ||
            (distance.back() != 'C' && distance.back() != 'W')) {
            Refuse(kSyntaxError, __LINE__);
        }
        int64_t n = std::strtoll(distance.substr(0, digits).c_str(), nullptr, 10);
        if (n > SEL_NEAR_DISTANCE_MAX) Refuse("The distance of the near specification is over the maximum", __LINE__);
        if (firstText.empty() || secondText.empty()) Refuse("There is no extended character sequence", __LINE__);
        bool words = distance.back() == 'W';
        record.kind = words ? SEL_REC_NEAR_WORDS : SEL_REC_NEAR_CHARS;
        record.number = NextCondition();
        record.distance = static_cast<int32_t>(n);
        int firstState = 0;
        int secondState = 0;
        // The items of both texts carry the number of the one near record; no further condition
        // number is taken.
        record.first = TermItems(firstText, record.number, pathNumber, firstState);
        record.second = TermItems(secondText, record.number, pathNumber, secondState);
        // The text before the distance cannot be anchored to an end, nor the text after it to a
        // beginning, as the next check requires.
        if (firstText.back() == '$' && !(firstText.size() >= 2 && firstText[firstText.size() - 2] == '\\')) {
            Refuse("Specification of \xE3\x80\x8C$\xE3\x80\x8D is unsuitable", __LINE__);
        }
        if (secondState == 6 || secondState == 8) Refuse("Specification of \xE3\x80\x8C^\xE3\x80\x8D is unsuitable", __LINE__);
        // States 3 and 5 are reached only by a closing word marker whose word was also opened. A
        // word distance needs such complete words on both sides, and a character distance refuses
        // word markers altogether.
        auto closed = [](int st) { return st == 3 || st == 5; };
        if (words && !(closed(firstState) && closed(secondState) && record.first.wordFlag && record.second.wordFlag)) {
            Refuse("English word specification is inaccurate", __LINE__);
        }
        if (!words && (record.first.wordFlag || record.second.wordFlag)) {
            Refuse("English word specification is inaccurate", __LINE__);
        }
        // A wildcard may stand inside or at the outer edge of either text, but not directly beside
        // the distance.
        if ((!record.first.items.empty() && record.first.items.back().kind == SEL_REC_WILDCARD) ||
            (!record.second.items.empty() && record.second.items.front().kind == SEL_REC_WILDCARD)) {
            Refuse("A wildcard cannot stand next to the near specification", __LINE__);
        }
        CheckTermTexts(record.first);
        CheckTermTexts(record.second);
        SetWordFlag(pathNumber, words ? 1 : 0);
        return AppendCondition(std::move(record)).number;
    }

    void SetWordFlag(int32_t pathNumber, int32_t wordFlag) {
        // Index 1 is for word terms and index 0 for the others. A path shared by both sorts of
        // term has both flags set.
        ConditionByNumber(pathNumber).matchFlags[wordFlag ? 1 : 0] = 0xFF;
    }

    // Position of the first unescaped "," outside "[...]", or npos. "[" twice or "]" without "["
    // before it is refused.
    size_t NearComma(const std::string& t) {
        // Keeps the comma of a numeric range such as "[1,5]" from being taken for a near
        // specification.
        bool inRange = false;
        for (size_t i = 0; i < t.size();) {
            char c = t[i];
            if (c == '\\') {
                i += 1 + (i + 1 < t.size() ? static_cast<size_t>(CharLength(t, i + 1)) : 0);
                continue;
            }
            if (c == '[') {
                if (inRange) Refuse("Specification of \xE3\x80\x8C[\xE3\x80\x8D is unsuitable", __LINE__);
                inRange = true;
            } else if (c == ']') {
                if (!inRange) Refuse("Specification of \xE3\x80\x8C]\xE3\x80\x8D is unsuitable", __LINE__);
                inRange = false;
            } else if (c == ',' && !inRange) {
                return i;
            }
            i += static_cast<size_t>(CharLength(t, i));
        }
        return std::string::npos;
    }

    // The items of one term, checked with the anchor and word-marker state machine.
    SelTerm TermItems(const std::string& t, int32_t number, int32_t pathNumber, int& state) {
        // Columns: 0 "\<", 1 "\>", 2 "^", 3 "$", 4 other; -1 refuses.
        static constexpr int kNext[10][5] = {{1, 2, 6, 7, 9},     {-1, 3, -1, -1, 1},  {-1, -1, -1, -1, -1},
                                             {4, -1, -1, -1, -1}, {-1, 5, -1, -1, 4},  {4, -1, -1, -1, -1},
                                             {-1, -1, -1, 8, 6},  {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1},
                                             {-1, 2, -1, 7, 9}};
        SelTerm term;
        term.pathNumber = pathNumber;
        std::string text;
        // Records whether the term has content besides markers and anchors; a word term without
        // any is refused at the end.
        bool wordText = false;
        auto step = [&](int column) {
            // For "\<ab\>\<cd\>" the states run 1, 1, 1, 3, 4, 4, 4, 5. After a closed word only
            // another opening marker is accepted, and '^' is possible only as the first character.
            state = kNext[state][column];
            if (state < 0) Refuse(kSyntaxError, __LINE__);
        };
        // Turns the collected text into a string item. It has to run before any other kind of item
        // is added, or the items would lose the order of the text.
        auto flush = [&]() {
            if (!text.empty()) {
                SelItem item;
                item.kind = SEL_REC_STRING;
                item.number = number;
                item.text = text;
                term.items.push_back(std::move(item));
                text.clear();
            }
        };
        auto addItem = [&](SelItem&& item) {
            item.number = number;
            term.items.push_back(std::move(item));
        };
        for (size_t i = 0; i < t.size();) {
            char c = t[i];
            if (c == '\\') {
                if (i + 1 >= t.size()) Refuse("Specification of \xE3\x80\x8C\\\xE3\x80\x8D is unsuitable", __LINE__);
                char e = t[i + 1];
                if (e == '<') {
                    step(0);
                    term.wordFlag = 1;
                    flush();
                    // The opening marker becomes an item of its own, while the closing one is
                    // joined to the text before it: "\<ab\>" gives the items "\<" and "ab\>".
                    text = "\\<";
                    flush();
                    i += 2;
                    continue;
                }
                if (e == '>') {
                    step(1);
                    term.wordFlag = 1;
                    text += "\\>";
                    flush();
                    i += 2;
                    continue;
                }
                step(4);
                size_t n = 1 + static_cast<size_t>(CharLength(t, i + 1));
                // A hexadecimal escape is copied as its three characters, so that its digits are
                // not examined again as ordinary text.
                if (i + 2 < t.size() && IsHex(t[i + 1]) && IsHex(t[i + 2])) n = 3;
                text += t.substr(i, n);
                wordText = true;
                i += n;
                continue;
            }
            if (c == '^') {
                step(2);
                text += c;
                ++i;
                continue;
            }
            if (c == '$') {
                if (i + 1 != t.size()) Refuse("Specification of \xE3\x80\x8C$\xE3\x80\x8D is unsuitable", __LINE__);
                step(3);
                text += c;
                ++i;
                continue;
            }
            // These characters have a meaning only inside constructs that are consumed as a whole,
            // so one met here needs a backslash to be taken as text.
            if (std::strchr(",-]|)", c) != nullptr) Refuse(kSyntaxError, __LINE__);
            step(4);
            wordText = true;
            if (c == '(') {
                flush();
                size_t after = MatchingClose(t, i);
                if (after == std::string::npos) Refuse(kSyntaxError, __LINE__);
                // For "(a|b)" at 0 the index behind it is 5, so substr(1, 3) passes "a|b" without
                // the parentheses.
                addItem(Alternatives(t.substr(i + 1, after - i - 2)));
                i = after;
            } else if (c == '[') {
                flush();
                size_t close = t.find(']', i + 1);
                if (close == std::string::npos) Refuse(kSyntaxError, __LINE__);
                addItem(Range(t.substr(i, close - i + 1)));
                i = close + 1;
            } else if (c == '.') {
                flush();
                // Wildcards moves i itself, past the whole run, so nothing is added to it here.
                addItem(Wildcards(t, i));
            } else {
                size_t n = static_cast<size_t>(CharLength(t, i));
                text += t.substr(i, n);
                i += n;
            }
        }
        flush();
        // State 4 means that a second or later word of a phrase was opened but not closed. A
        // single open word ends in state 1 and is accepted.
        if (state == 4) Refuse("An error is in phrase specification", __LINE__);
        if (term.wordFlag && !wordText) Refuse("WORD is not found", __LINE__);
        // These are the states directly after a closing marker, so the flag is set exactly when
        // the term ends with one.
        term.endWord = state == 2 || state == 3 || state == 5 ? 1 : 0;
        return term;
    }

    // Reads a flat list of texts separated by '|'. Nested groups, ranges and wildcards are refused
    // unless escaped, and escapes are kept as written.
    SelItem Alternatives(const std::string& inside) {
        SelItem item;
        item.kind = SEL_REC_ALTERNATIVES;
        item.alternatives.reserve(SEL_ALTERNATIVE_GROW);
        std::string current;
        for (size_t i = 0; i < inside.size();) {
            char c = inside[i];
            if (c == '\\') {
                size_t n = 1 + (i + 1 < inside.size() ? static_cast<size_t>(CharLength(inside, i + 1)) : 0);
                current += inside.substr(i, n);
                i += n;
                continue;
            }
            if (c == '|') {
                item.alternatives.push_back(current);
                current.clear();
                ++i;
                continue;
            }
            if (std::strchr("()[].&,-", c) != nullptr) Refuse(kSyntaxError, __LINE__);
            size_t n = static_cast<size_t>(CharLength(inside, i));
            current += inside.substr(i, n);
            i += n;
        }
        // The last alternative has no separator behind it and is added here. This also makes an
        // empty entry for "(a|)", which the loop below refuses.
        item.alternatives.push_back(current);
        for (const std::string& alt : item.alternatives) {
            if (alt.empty()) Refuse(kSyntaxError, __LINE__);
        }
        return item;
    }

    // Digits of a numeric-range bound: ASCII or full-width; -1 for a kind mismatch or bad text.
    int32_t RangeBound(const std::string& b, int& digitKind) {
        static const char* const kFullWidthZero[] = {"\xEF\xBC\x90", "\x82\x4F", "\xA3\xB0"};
        int kind = -1;
        int64_t value = 0;
        size_t digits = 0;
        for (size_t i = 0; i < b.size();) {
            int d = -1;
            int thisKind = 0;
            if (IsDigit(b[i])) {
                d = b[i] - '0';
                i += 1;
            } else if (options_.charCode >= 0 && options_.charCode <= 2) {
                const char* zero = kFullWidthZero[options_.charCode];
                size_t zl = std::strlen(zero);
                // The bytes before the last must equal those of the zero, and the distance of the
                // last byte from the zero's is the digit. Anything outside 0 to 9 leaves d at -1
                // and fails.
                if (i + zl <= b.size() && std::memcmp(b.data() + i, zero, zl - 1) == 0) {
                    int diff = static_cast<unsigned char>(b[i + zl - 1]) - static_cast<unsigned char>(zero[zl - 1]);
                    if (diff >= 0 && diff <= 9) d = diff;
                }
                thisKind = 1;
                i += zl;
            }
            // One bound may not mix the two kinds of digit; through digitKind the second bound has
            // to use the same kind as the first.
            if (d < 0 || (kind >= 0 && kind != thisKind)) return -1;
            kind = thisKind;
            // A bound longer than the largest number of digits is refused below; its value is never needed,
            // and accumulating it would overflow.
            if (digits < kMaxRangeDigits) value = value * 10 + d;
            ++digits;
        }
        if (digits == 0 || digits > kMaxRangeDigits || (digitKind >= 0 && digitKind != kind)) return -1;
        digitKind = kind;
        // A bound above 999 is refused with its own message, while a return of -1 lets Range
        // report a syntax error.
        if (value > kRangeMax) {
            char why[96];
            std::snprintf(why, sizeof why, "%d is a value besides the range", static_cast<int>(value % 1000000000));
            Refuse(why, __LINE__);
        }
        return static_cast<int32_t>(value);
    }

    SelItem Range(const std::string& r) {
        SelItem item;
        if (r.size() == 5 && r[2] == '-' && static_cast<unsigned char>(r[1]) < 0x80 &&
            static_cast<unsigned char>(r[3]) < 0x80) {
            item.kind = SEL_REC_CHAR_RANGE;
            // Both bounds have to be printable ASCII and strictly ascending, so "[a-f]" passes
            // while "[f-a]" and "[a-a]" are refused.
            if (r[1] < 0x20 || r[1] > 0x7E || r[3] < 0x20 || r[3] > 0x7E || r[1] >= r[3]) {
                Refuse("Character range specification is inaccurate", __LINE__);
            }
            item.lowChar = r.substr(1, 1);
            item.highChar = r.substr(3, 1);
            return item;
        }
        size_t comma = r.find(',');
        if (comma == std::string::npos) {
            if (r.find('-') != std::string::npos) Refuse("The number of bytes is different", __LINE__);
            Refuse(kSyntaxError, __LINE__);
        }
        // No kind is known before the first bound, and -1 lets it choose. The second is read only
        // if the first was good.
        int digitKind = -1;
        int32_t low = RangeBound(r.substr(1, comma - 1), digitKind);
        // For "[5,12]" the comma is at 2 and the size is 6, so substr(3, 2) gives "12". The bounds
        // then have to ascend strictly.
        int32_t high = low < 0 ? -1 : RangeBound(r.substr(comma + 1, r.size() - comma - 2), digitKind);
        if (low < 0 || high < 0 || low >= high) Refuse(kSyntaxError, __LINE__);
        item.kind = SEL_REC_NUMERIC_RANGE;
        item.low = low;
        item.high = high;
        return item;
    }

    // A run of wildcards from t[i] on becomes one item; at most one unbounded wildcard in a run.
    SelItem Wildcards(const std::string& t, size_t& i) {
        SelItem item;
        item.kind = SEL_REC_WILDCARD;
        bool unbounded = false;
        // Each plain "." raises both limits, ".?" only the upper one and ".+" only the lower one,
        // while ".*" raises neither. "..?.+" adds 2 to the lower limit, and its upper limit
        // becomes -1, which marks an open end.
        while (i < t.size() && t[i] == '.') {
            char m = i + 1 < t.size() ? t[i + 1] : '\0';
            if (m == '?') {
                item.high += 1;
                i += 2;
            } else if (m == '+' || m == '*') {
                if (unbounded) Refuse(kSyntaxError, __LINE__);
                unbounded = true;
                item.low += m == '+' ? 1 : 0;
                i += 2;
            } else {
                item.low += 1;
                item.high += 1;
                i += 1;
            }
        }
        item.high = unbounded ? -1 : item.high;
        return item;
    }

    // Word terms hold English words; escapes of words as the language lists them.
    void CheckTermTexts(const SelTerm& term) {
        // Only terms with a word marker are checked. Their numeric ranges and wildcards are not
        // examined, since they hold no text.
        if (!term.wordFlag) return;
        for (const SelItem& item : term.items) {
            if (item.kind == SEL_REC_STRING) CheckEnglishWord(item.text);
            if (item.kind == SEL_REC_ALTERNATIVES) {
                for (const std::string& alt : item.alternatives) CheckEnglishWord(alt);
            }
            if (item.kind == SEL_REC_CHAR_RANGE) {
                CheckEnglishWord(item.lowChar);
                CheckEnglishWord(item.highChar);
            }
        }
    }

    void CheckEnglishWord(const std::string& w) {
        static const char* const kWordEscapes[] = {"\\&lt;", "\\&gt;", "\\&amp;", "\\&apos;", "\\&quot;",
                                                   "\\<",    "\\>",    "\\s"};
        for (size_t i = 0; i < w.size();) {
            bool escaped = false;
            // The listed escapes are matched first and skipped whole, so the '&' and ';' inside
            // them are not judged one by one.
            for (const char* e : kWordEscapes) {
                if (StartsWith(w, i, e)) {
                    i += std::strlen(e);
                    escaped = true;
                    break;
                }
            }
            if (escaped) continue;
            unsigned char c = static_cast<unsigned char>(w[i]);
            if (c == '\\') {
                if (i + 2 < w.size() && IsHex(w[i + 1]) && IsHex(w[i + 2])) {
                    i += 3;
                    continue;
                }
                char e = i + 1 < w.size() ? w[i + 1] : '\0';
                // These letters after a backslash are refused, as is a backslash at the end of the
                // text. For any other escape the character behind it is judged as if it stood
                // alone.
                if (std::strchr("ntNST", e) != nullptr || e == '\0') {
                    Refuse("English word specification is inaccurate", __LINE__);
                }
                c = static_cast<unsigned char>(e);
                i += 1;
            }
            // The range test comes first, so the separator table is read only for codes 0x20 to
            // 0x7E. The anchors '^' and '$' pass whatever the table says.
            if ((c < 0x20 || c > 0x7E || options_.separate.table[c] == 1) && c != '^' && c != '$') {
                Refuse("English word specification is inaccurate", __LINE__);
            }
            i += 1;
        }
    }

    SelQueryLogic& logic_;
    std::string_view s_;
    const SelOptions& options_;
    const SelQuerySet* set_;
    QevaMsgContext* ctx_;
};

}  // namespace

// Assigning a fresh value releases what the lists held and leaves the structure ready for the next
// parse. Null is accepted and ignored.
void selFreeQueryLogic(SelQueryLogic* logic) {
    if (logic != nullptr) {
        *logic = SelQueryLogic{};
    }
}

int selIsQueryRegistered(const SelQuerySet* set, int32_t n) {
    // Query n lives in slot n - 1. A null set or a number out of range gives 0 before any slot is
    // read.
    return set != nullptr && n >= 1 && n <= SEL_QUERY_MAX && set->slots[n - 1] != nullptr ? 1 : 0;
}

// Gives the query the lowest free number and appends it to the linked list, which therefore keeps
// the order of registration even when a number is reused: after 1, 2, 3 and the removal of 2, the
// next query becomes 2 but stands last. A full set returns -1 and is left unchanged. From here on
// selResetQuerySet deletes the query.
int32_t selRegisterQuery(SelQuerySet* set, SelQuery* query) {
    int32_t slot = 0;
    while (slot < SEL_QUERY_MAX && set->slots[slot] != nullptr) ++slot;
    if (slot == SEL_QUERY_MAX) return -1;
    set->slots[slot] = query;
    query->number = slot + 1;
    query->prev = set->last;
    query->next = nullptr;
    if (set->last != nullptr) set->last->next = query;
    else set->first = query;
    set->last = query;
    ++set->count;
    if (!query->toStdout)
        set->outPaths.insert(query->outPath);
    // The search runs again because the slot just found is now taken; in a full set lowestFree
    // becomes SEL_QUERY_MAX.
    int32_t next = 0;
    while (next < SEL_QUERY_MAX && set->slots[next] != nullptr) ++next;
    set->lowestFree = next;
    return query->number;
}

// Takes the query out of the list, the slots and the output paths but does not delete it, so the
// caller has to. The query must be registered in this set, since its number selects the slot that
// is cleared.
void selUnregisterQuery(SelQuerySet* set, SelQuery* query) {
    (query->prev != nullptr ? query->prev->next : set->first) = query->next;
    (query->next != nullptr ? query->next->prev : set->last) = query->prev;
    query->prev = query->next = nullptr;
    set->slots[query->number - 1] = nullptr;
    --set->count;
    // Freeing a slot can only lower the first free one, so a comparison is enough and no search is
    // needed.
    if (query->number - 1 < set->lowestFree) set->lowestFree = query->number - 1;
    if (!query->toStdout) {
        auto at = set->outPaths.find(query->outPath);
        // Erasing through the iterator removes one entry only, where erasing by value would take
        // all equal ones.
        if (at != set->outPaths.end()) set->outPaths.erase(at);
    }
}

int selIsOutputRegistered(const SelQuerySet* set, const std::string& path) {
    return set->outPaths.count(path) != 0 ? 1 : 0;
}

// Deletes the queries themselves, so pointers to them held elsewhere become invalid. The links
// between them need no repair, as first and last are cleared as well.
void selResetQuerySet(SelQuerySet* set) {
    if (set == nullptr) return;
    for (SelQuery*& q : set->slots) {
        delete q;
        q = nullptr;
    }
    set->count = 0;
    set->lowestFree = 0;
    set->first = nullptr;
    set->last = nullptr;
    set->outPaths.clear();
}

// Parses the text into the query's logic and returns 0, or sets a message and returns an error
// code. The query and options have to be given, while the set may be null if the text refers to no
// other query.
int selEnterKeywords(SelQuery* query, const char* text, const SelOptions* options, const SelQuerySet* set,
                     QevaMsgContext* ctx) {
    QevaBuf* trace = ctx != nullptr ? ctx->errTrace : nullptr;
    // Returns before the old logic is released, so an empty text leaves the query's previous logic
    // as it was.
    if (text == nullptr || text[0] == '\0') {
        qevaAddErrTrace(trace, "[ERR][%d],The reference formula is not set up,File[%s(%d)]\n", QEVA_ERR_QUERY, kModule,
                        __LINE__);
        QevaLibLo_SetMessage(ctx, "05100", 2, 2, qevaEngineName(ctx));
        return QEVA_ERR_QUERY;
    }
    // The parser only appends to the lists and counters, so it has to start from an empty
    // structure.
    selFreeQueryLogic(&query->logic);
    int rc = 0;
    try {
        Parser parser(query->logic, text, *options, set, ctx);
        query->logic.root = parser.Run();
        query->logic.memory = static_cast<int64_t>(std::strlen(text)) + SEL_LOGIC_MEMORY_EXTRA;
        return 0;
    } catch (const Refusal& refusal) {
        rc = refusal.code;
    } catch (const std::bad_alloc&) {
        rc = qevaMemoryShortMsg(ctx, "malloc", ENOMEM, kModule, __LINE__);
    }
    // A failed parse may have stored conditions without their formulas. Clearing them keeps a
    // half-built logic from being used.
    selFreeQueryLogic(&query->logic);
    qevaAddErrTrace(trace, "[ERR][%d],selCreateLogicFormula function error,File[%s(%d)]\n", rc, kModule, __LINE__);
    return rc;
}
