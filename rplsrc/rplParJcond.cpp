// The join parameter parser (see rplParJcond.h).
#include "rplsrc/rplParJcond.h"

#include <sys/stat.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Reads the join parameters one at a time and checks the files they name. plPluParJCond resets the
// parser state, picks a state table and runs rplParShiftState, which sorts each character into a
// class, runs the action of that table cell and moves to the next state; the actions fill
// context->parse and context->settings. The output definition goes through the common expression
// parser instead. Order matters between parameters: the character code decides how later non-file
// values are split into characters, and the output definition may fall back on the first list
// item.
constexpr const char* kModule = "..\\rplsrc\\com\\rplParJcond";
constexpr const char* kErrParam = "Error in Parameter";
constexpr const char* kFormat = "An error is in a format";
constexpr int32_t kMessagePathMax = 4096; // paths in messages are cut here

// Actions. 0 is "no action".
enum Action : int16_t {
    A_NONE = 0,
    A_MARK,            // token start = position
    A_SKIP_COMMENT,    // past "#" to the line end
    A_END_VALUE,       // switch to the trailing text
    A_CHECK_CODE,      // CharacterCode / InFileType word complete
    // The _SKIP forms serve tokens ended by "#": they do the plain action and then skip the
    // comment, since this move consumes the "#". The _END forms serve tokens ended by a line end
    // and also switch to the trailing text.
    A_CHECK_CODE_SKIP, // word complete, then a comment
    A_CHECK_CODE_END,  // word complete, value complete
    A_STORE_ID,        // identifier complete: a new definition
    A_STORE_ID_SKIP,
    A_MARK_QUOTE,  // opening quote (after a held path: it becomes the schema)
    A_MOVE_START,  // blank before a path
    A_MARK_END,    // last non-blank character of a path
    A_CLOSE_EMPTY, // quote right after the opening quote, or after blanks / ";"
    A_HOLD,        // path complete at a closing quote: schema or data file
    A_ADD,         // path complete: a data file
    A_HELD_DATA,   // the held path becomes a data file
    A_HELD_DATA_SKIP,
    A_HELD_DATA_END,
    A_MARK_AFTER, // token start = position + 1 (past "$" or a quote)
    A_SKIP_ESC,   // the character after "\\" is taken literally
    A_MARK_ESC,   // mark, then skip the escaped character
    // RunAction sends the range L_NEW_GROUP to L_STORE_PATH_SKIP to ListAction and everything from
    // C_NEW_CONDITION on to ConditionAction, so a new action must go inside its own block and the
    // condition block must stay last.
    L_NEW_GROUP,
    L_CHECK_KEYWORD,
    L_CHECK_KEYWORD_SKIP,
    L_STORE_FILE_ID,
    L_STORE_FILE_ID_SKIP,
    L_STORE_ITEM,
    L_STORE_ITEM_SKIP,
    L_STORE_PATH,
    L_STORE_PATH_SKIP,
    N_STORE_PATH,
    N_STORE_PATH_SKIP,
    N_STORE_PATH_END,
    C_NEW_CONDITION,
    C_ADD_ITEM,
    C_ADD_ITEM_SKIP,
    C_ADD_ITEM_OPERATOR, // add item term, mark operator
    C_ADD_ITEM_NEW,      // add item term, new condition
    C_ADD_LITERAL,
    C_MARK_OPERATOR,
    C_CHECK_FUNCTION,
    C_CHECK_FUNCTION_SKIP,
    C_SET_START,
    C_SET_START_SKIP,
    C_SET_LENGTH,
    C_SET_LENGTH_SKIP,
    C_CHECK_OPERATOR,
    C_CHECK_OPERATOR_SKIP,
    C_CHECK_OPERATOR_MARK,       // then mark (function name)
    C_CHECK_OPERATOR_MARK_AFTER, // then mark past "$" or the quote
};

struct Move {
    int state;
    std::initializer_list<int> classes;
    int next;
    int16_t action;
};

// Characters that may stand in a quoted file path. "#", "," and braces are ordinary there, and so
// is the backslash, which escapes nothing in a file path. Blank, quote and ";" have moves of their
// own, and a line end has none and is refused.
constexpr std::initializer_list<int> kNonSpecial = {
    RPL_CLS_OTHER,      RPL_CLS_MULTI,       RPL_CLS_HASH,     RPL_CLS_DOLLAR, RPL_CLS_OPEN,
    RPL_CLS_CLOSE,      RPL_CLS_PLUS,        RPL_CLS_COMMA,    RPL_CLS_SLASH,  RPL_CLS_EQUALS,
    RPL_CLS_BRACE_OPEN, RPL_CLS_BRACE_CLOSE, RPL_CLS_BACKSLASH};

// Expands the rows into a full table at compile time. Each cell starts as an error, so a character
// that no row names for a state is a format error. When two rows name the same cell, the later one
// wins.
constexpr JoinStateTable MakeTable(std::initializer_list<Move> moves) {
    JoinStateTable t{};
    for (int s = 0; s < RPL_STATES; ++s)
        for (int c = 0; c < RPL_CLASSES; ++c) {
            t.next[s][c] = RPL_NEXT_ERROR;
            t.action[s][c] = A_NONE;
        }
    for (const Move& m : moves)
        for (int c : m.classes) {
            t.next[m.state][c] = static_cast<int16_t>(m.next);
            t.action[m.state][c] = m.action;
        }
    return t;
}

constexpr int B = RPL_CLS_BLANK, Q = RPL_CLS_QUOTE, H = RPL_CLS_HASH, LE = RPL_CLS_LINE_END, O = RPL_CLS_OTHER,
              MU = RPL_CLS_MULTI, SC = RPL_CLS_SEMICOLON, CM = RPL_CLS_COMMA, BO = RPL_CLS_BRACE_OPEN,
              BC = RPL_CLS_BRACE_CLOSE, DL = RPL_CLS_DOLLAR, END = RPL_NEXT_END;

// Trailing text after any complete value.
constexpr JoinStateTable kTrailing = MakeTable({{1, {B, LE, DL, SC}, 1, A_NONE}, {1, {H}, 1, A_SKIP_COMMENT}});

// CharacterCode and InFileType: one word (single-byte characters only).
constexpr JoinStateTable kWord = MakeTable({
    {1, {B}, 1, A_NONE},
    {1, {O}, 2, A_MARK},
    {2, {O}, 2, A_NONE},
    {2, {B}, 3, A_CHECK_CODE},
    {2, {H}, 3, A_CHECK_CODE_SKIP},
    {2, {LE}, END, A_CHECK_CODE_END},
    {3, {B}, 3, A_NONE},
    {3, {H}, 3, A_SKIP_COMMENT},
    {3, {LE}, END, A_END_VALUE},
});

// The role of the first quoted string is known only after it has ended. For `j "/s" "/d1;/d2"`
// state 5 holds /s, state 7 meets a second quote and makes it the schema, and state 9 adds /d1 at
// ";" and /d2 at the closing quote. For `j "/d"` state 7 meets the line end and /d becomes data. A
// ";" in the first string settles it as data at once.
constexpr JoinStateTable MakeJnlTable() {
    JoinStateTable t = MakeTable({
        {1, {B}, 1, A_NONE},
        {1, {O, MU}, 2, A_MARK},
        {2, {O, MU}, 2, A_NONE},
        {2, {B}, 3, A_STORE_ID},
        {3, {B}, 3, A_NONE},
        {3, {Q}, 4, A_MARK_QUOTE},
        {4, {B}, 4, A_MOVE_START},
        {4, {Q}, 6, A_CLOSE_EMPTY},
        {4, kNonSpecial, 5, A_MARK_END},
        {5, kNonSpecial, 5, A_MARK_END},
        {5, {B}, 5, A_NONE},
        {5, {Q}, 7, A_HOLD},
        {5, {SC}, 8, A_ADD},
        {6, {B}, 6, A_NONE},
        {6, {H}, 6, A_SKIP_COMMENT},
        {6, {LE}, END, A_END_VALUE},
        {7, {B}, 7, A_NONE},
        {7, {Q}, 8, A_MARK_QUOTE},
        {7, {H}, 6, A_HELD_DATA_SKIP},
        {7, {LE}, END, A_HELD_DATA_END},
        {8, {B}, 8, A_MOVE_START},
        {8, {Q}, 6, A_CLOSE_EMPTY},
        {8, kNonSpecial, 9, A_MARK_END},
        {9, kNonSpecial, 9, A_MARK_END},
        {9, {B}, 9, A_NONE},
        {9, {Q}, 6, A_ADD},
        {9, {SC}, 8, A_ADD},
    });
    return t;
}
constexpr JoinStateTable kJnl = MakeJnlTable();

// The journal's form repeated between braces, with line ends and comments allowed between tokens.
// States 5 and 10 have no move for a quote, so an empty string is a format error here and not
// standard input. A comma leads to state 2, which has no move for "}", so a trailing comma fails
// too.
constexpr JoinStateTable kMst = MakeTable({
    {1, {B}, 1, A_NONE},
    {1, {BO}, 2, A_NONE},
    {2, {B, LE}, 2, A_NONE},
    {2, {H}, 2, A_SKIP_COMMENT},
    {2, {O, MU}, 3, A_MARK},
    {3, {O, MU}, 3, A_NONE},
    {3, {B, LE}, 4, A_STORE_ID},
    {3, {H}, 4, A_STORE_ID_SKIP},
    {4, {B, LE}, 4, A_NONE},
    {4, {H}, 4, A_SKIP_COMMENT},
    {4, {Q}, 5, A_MARK_QUOTE},
    {5, {B}, 5, A_MOVE_START},
    {5, kNonSpecial, 6, A_MARK_END},
    {6, kNonSpecial, 6, A_MARK_END},
    {6, {B}, 6, A_NONE},
    {6, {Q}, 9, A_HOLD},
    {6, {SC}, 10, A_ADD},
    {7, {B, LE}, 7, A_NONE},
    {7, {H}, 7, A_SKIP_COMMENT},
    {7, {CM}, 2, A_NONE},
    {7, {BC}, 8, A_NONE},
    {8, {B}, 8, A_NONE},
    {8, {H}, 8, A_SKIP_COMMENT},
    {8, {LE}, END, A_END_VALUE},
    {9, {B, LE}, 9, A_NONE},
    {9, {H}, 9, A_SKIP_COMMENT},
    {9, {Q}, 10, A_MARK_QUOTE},
    {9, {CM}, 2, A_HELD_DATA},
    {9, {BC}, 8, A_HELD_DATA},
    {10, {B}, 10, A_MOVE_START},
    {10, kNonSpecial, 11, A_MARK_END},
    {11, kNonSpecial, 11, A_MARK_END},
    {11, {B}, 11, A_NONE},
    {11, {Q}, 7, A_ADD},
    {11, {SC}, 10, A_ADD},
});

constexpr int OP = RPL_CLS_OPEN, CL = RPL_CLS_CLOSE, PL = RPL_CLS_PLUS, SL = RPL_CLS_SLASH, EQ = RPL_CLS_EQUALS,
              BS = RPL_CLS_BACKSLASH, RET = RPL_NEXT_RETURN;

// Path characters of an unquoted ListDef path (besides the backslash).
constexpr std::initializer_list<int> kListPath = {O, MU, DL, OP, CL, PL, SL, EQ, BO, SC};
// Everything but a quote, a backslash and a line end (inside quotes).
constexpr std::initializer_list<int> kQuoted = {O, MU, B, H, DL, OP, CL, PL, CM, SL, EQ, BO, BC, SC};
// Everything but a blank, "#" and a line end (a Jnode path).
constexpr std::initializer_list<int> kNodePath = {O, MU, Q, DL, OP, CL, PL, CM, SL, EQ, BO, BC, BS, SC};

// Reads `{document(id){$item path, ...}, document(...){...}}`. States 2 to 8 take the keyword and
// identifier, 9 to 13 the item and path pairs, 14 and 15 the closing braces. An unquoted path ends
// at a blank, "#", "," or "}", so these need a backslash or quotes to be part of it; an opening
// brace does not.
constexpr JoinStateTable kList = MakeTable({
    {1, {B}, 1, A_NONE},
    {1, {BO}, 2, L_NEW_GROUP},
    {2, {B, LE}, 2, A_NONE},
    {2, {H}, 2, A_SKIP_COMMENT},
    {2, {O}, 3, A_MARK},
    {3, {O}, 3, A_NONE},
    {3, {B, LE}, 4, L_CHECK_KEYWORD},
    {3, {H}, 4, L_CHECK_KEYWORD_SKIP},
    {3, {OP}, 5, L_CHECK_KEYWORD},
    {4, {B, LE}, 4, A_NONE},
    {4, {H}, 4, A_SKIP_COMMENT},
    {4, {OP}, 5, A_NONE},
    {5, {B, LE}, 5, A_NONE},
    {5, {H}, 5, A_SKIP_COMMENT},
    {5, {O, MU}, 6, A_MARK},
    {6, {O, MU}, 6, A_NONE},
    {6, {B, LE}, 7, L_STORE_FILE_ID},
    {6, {H}, 7, L_STORE_FILE_ID_SKIP},
    {6, {CL}, 8, L_STORE_FILE_ID},
    {7, {B, LE}, 7, A_NONE},
    {7, {H}, 7, A_SKIP_COMMENT},
    {7, {CL}, 8, A_NONE},
    {8, {B, LE}, 8, A_NONE},
    {8, {H}, 8, A_SKIP_COMMENT},
    {8, {BO}, 9, A_NONE},
    {9, {B, LE}, 9, A_NONE},
    {9, {H}, 9, A_SKIP_COMMENT},
    {9, {DL}, 10, A_MARK_AFTER},
    {10, {O, MU}, 10, A_NONE},
    {10, {B, LE}, 11, L_STORE_ITEM},
    {10, {H}, 11, L_STORE_ITEM_SKIP},
    {11, {B, LE}, 11, A_NONE},
    {11, {H}, 11, A_SKIP_COMMENT},
    {11, {Q}, 16, A_MARK_AFTER},
    {11, {BS}, 12, A_MARK_ESC},
    {11, kListPath, 12, A_MARK},
    {12, kListPath, 12, A_NONE},
    {12, {BS}, 12, A_SKIP_ESC},
    {12, {B, LE}, 13, L_STORE_PATH},
    {12, {H}, 13, L_STORE_PATH_SKIP},
    {12, {CM}, 9, L_STORE_PATH},
    {12, {BC}, 14, L_STORE_PATH},
    {13, {B, LE}, 13, A_NONE},
    {13, {H}, 13, A_SKIP_COMMENT},
    {13, {CM}, 9, A_NONE},
    {13, {BC}, 14, A_NONE},
    {14, {B, LE}, 14, A_NONE},
    {14, {H}, 14, A_SKIP_COMMENT},
    {14, {CM}, 2, L_NEW_GROUP},
    {14, {BC}, 15, A_NONE},
    {15, {B}, 15, A_NONE},
    {15, {H}, 15, A_SKIP_COMMENT},
    {15, {LE}, END, A_END_VALUE},
    {16, kQuoted, 16, A_NONE},
    {16, {BS}, 16, A_SKIP_ESC},
    {16, {Q}, 13, L_STORE_PATH},
});

// The path must start with "/" and runs to the first blank, "#" or line end. There is no quoting
// or escaping, so a backslash is an ordinary character. A blank value fails, since state 1 has no
// move for a line end.
constexpr JoinStateTable kNode = MakeTable({
    {1, {B}, 1, A_NONE},
    {1, {SL}, 2, A_MARK},
    {2, kNodePath, 2, A_NONE},
    {2, {B}, 3, N_STORE_PATH},
    {2, {H}, 3, N_STORE_PATH_SKIP},
    {2, {LE}, END, N_STORE_PATH_END},
    {3, {B}, 3, A_NONE},
    {3, {H}, 3, A_SKIP_COMMENT},
    {3, {LE}, END, A_END_VALUE},
});

// Reads `{left = right, left == right}`, each side being terms joined by "+". States 2 to 5 take
// the left side, 22 the operator, 6 to 9 the right side. States 11 to 21 read
// `substr($item,start,length)` for both sides, which is why the closing parenthesis goes to a
// stored return state. The left side can end only at "=", so a condition without an operator is a
// format error.
constexpr JoinStateTable kCond = MakeTable({
    {1, {B}, 1, A_NONE},
    {1, {BO}, 2, C_NEW_CONDITION},
    {2, {B, LE}, 2, A_NONE},
    {2, {H}, 2, A_SKIP_COMMENT},
    {2, {O}, 11, A_MARK},
    {2, {Q}, 5, A_MARK_AFTER},
    {2, {DL}, 3, A_MARK_AFTER},
    {3, {O, MU}, 3, A_NONE},
    {3, {B, LE}, 4, C_ADD_ITEM},
    {3, {H}, 4, C_ADD_ITEM_SKIP},
    {3, {PL}, 2, C_ADD_ITEM},
    {3, {EQ}, 22, C_ADD_ITEM_OPERATOR},
    {4, {B, LE}, 4, A_NONE},
    {4, {H}, 4, A_SKIP_COMMENT},
    {4, {PL}, 2, A_NONE},
    {4, {EQ}, 22, C_MARK_OPERATOR},
    {5, kQuoted, 5, A_NONE},
    {5, {BS}, 5, A_SKIP_ESC},
    {5, {Q}, 4, C_ADD_LITERAL},
    {6, {B, LE}, 6, A_NONE},
    {6, {H}, 6, A_SKIP_COMMENT},
    {6, {O}, 11, A_MARK},
    {6, {Q}, 9, A_MARK_AFTER},
    {6, {DL}, 7, A_MARK_AFTER},
    {7, {O, MU}, 7, A_NONE},
    {7, {B, LE}, 8, C_ADD_ITEM},
    {7, {H}, 8, C_ADD_ITEM_SKIP},
    {7, {PL}, 6, C_ADD_ITEM},
    {7, {CM}, 2, C_ADD_ITEM_NEW},
    {7, {BC}, 10, C_ADD_ITEM},
    {8, {B, LE}, 8, A_NONE},
    {8, {H}, 8, A_SKIP_COMMENT},
    {8, {PL}, 6, A_NONE},
    {8, {CM}, 2, C_NEW_CONDITION},
    {8, {BC}, 10, A_NONE},
    {9, kQuoted, 9, A_NONE},
    {9, {BS}, 9, A_SKIP_ESC},
    {9, {Q}, 8, C_ADD_LITERAL},
    {10, {B}, 10, A_NONE},
    {10, {H}, 10, A_SKIP_COMMENT},
    {10, {LE}, END, A_END_VALUE},
    {11, {O}, 11, A_NONE},
    {11, {B, LE}, 12, C_CHECK_FUNCTION},
    {11, {H}, 12, C_CHECK_FUNCTION_SKIP},
    {11, {OP}, 13, C_CHECK_FUNCTION},
    {12, {B, LE}, 12, A_NONE},
    {12, {H}, 12, A_SKIP_COMMENT},
    {12, {OP}, 13, A_NONE},
    {13, {B, LE}, 13, A_NONE},
    {13, {H}, 13, A_SKIP_COMMENT},
    {13, {DL}, 14, A_MARK_AFTER},
    {14, {O, MU}, 14, A_NONE},
    {14, {B, LE}, 15, C_ADD_ITEM},
    {14, {H}, 15, C_ADD_ITEM_SKIP},
    {14, {CM}, 16, C_ADD_ITEM},
    {15, {B, LE}, 15, A_NONE},
    {15, {H}, 15, A_SKIP_COMMENT},
    {15, {CM}, 16, A_NONE},
    {16, {B, LE}, 16, A_NONE},
    {16, {H}, 16, A_SKIP_COMMENT},
    {16, {O}, 17, A_MARK},
    {17, {O}, 17, A_NONE},
    {17, {B, LE}, 18, C_SET_START},
    {17, {H}, 18, C_SET_START_SKIP},
    {17, {CM}, 19, C_SET_START},
    {17, {CL}, RET, C_SET_START},
    {18, {B, LE}, 18, A_NONE},
    {18, {H}, 18, A_SKIP_COMMENT},
    {18, {CM}, 19, A_NONE},
    {18, {CL}, RET, A_NONE},
    {19, {B, LE}, 19, A_NONE},
    {19, {H}, 19, A_SKIP_COMMENT},
    {19, {O}, 20, A_MARK},
    {20, {O}, 20, A_NONE},
    {20, {B, LE}, 21, C_SET_LENGTH},
    {20, {H}, 21, C_SET_LENGTH_SKIP},
    {20, {CL}, RET, C_SET_LENGTH},
    {21, {B, LE}, 21, A_NONE},
    {21, {H}, 21, A_SKIP_COMMENT},
    {21, {CL}, RET, A_NONE},
    {22, {EQ}, 22, A_NONE},
    {22, {B, LE}, 6, C_CHECK_OPERATOR},
    {22, {H}, 6, C_CHECK_OPERATOR_SKIP},
    {22, {O}, 11, C_CHECK_OPERATOR_MARK},
    {22, {Q}, 9, C_CHECK_OPERATOR_MARK_AFTER},
    {22, {DL}, 7, C_CHECK_OPERATOR_MARK_AFTER},
});

struct ParamInfo {
    int32_t argument;
    int32_t code;
    const char* name;
    const char* syntaxId; // message of a format error
};
// Indexed directly by the RPL_PARAM_ value, so the rows must stay in that order.
constexpr ParamInfo kParams[RPL_PARAM_COUNT] = {
    {RPL_ARG_CHARACTER_CODE, -6, "Parameter of CharacterCode", "05100"},
    {RPL_ARG_IN_FILE_TYPE, -8, "Parameter of InFileType", "05100"},
    {RPL_ARG_JNL_FILE, -40, "Parameter of JnlFile", "05101"},
    {RPL_ARG_MST_FILE, -41, "Parameter of MstFile", "05101"},
    {RPL_ARG_LIST_DEF, -42, "Parameter of ListDef", "05101"},
    {RPL_ARG_OUTPUT_DEF, -43, "Parameter of OutputDef", "05101"},
    {RPL_ARG_JNODE, -44, "Parameter of Jnode", "05101"},
    {RPL_ARG_JCONDITION, -45, "Parameter of Jcondition", "05101"},
};

const char* Engine(ReplaceContext* c) {
    return qevaEngineName(&c->msg);
}

// Writes only the trace line, with the position the parser had reached, and returns the general
// argument error. plPluParJCond later turns that into the parameter's own code, such as -41 for
// MstFile.
int Fail(ReplaceContext* c, const char* reason, int line) {
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],%s(%s:%d),File[%s(%d)].\n", QEVA_ERR_ARGUMENT, kErrParam, reason,
                    c->parser.position, kModule, line);
    return QEVA_ERR_ARGUMENT;
}

// Message with the argument number of the parameter being read, then -4.
int ArgFail(ReplaceContext* c, int32_t index, const char* id, const char* reason, int line) {
    QevaLibLo_SetMessage(&c->msg, id, 2, kParams[index].argument, Engine(c));
    return Fail(c, reason, line);
}

// Text from tokenStart to tokenEnd, used for quoted file paths, where tokenEnd stops after the
// last non-blank character. It is empty while no such character has been seen.
std::string Token(const ReplaceContext* c) {
    const JoinParserState& p = c->parser;
    if (p.tokenEnd <= p.tokenStart)
        return std::string();
    return std::string(p.text + p.tokenStart, static_cast<size_t>(p.tokenEnd - p.tokenStart));
}

// Written as ASCII ranges, so the result does not depend on the locale. The tables let multibyte
// characters into an identifier, and this is where they are refused.
bool IsIdentifierChar(unsigned char ch) {
    return ch == '!' || ch == '@' || ch == '_' || ch == '`' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
           (ch >= 'a' && ch <= 'z');
}

// Opens a new file definition with the token that ends at the current position. Paths go to the
// definition added last, so this has to run before any path action; the tables ensure it by
// requiring the identifier first.
int StoreIdentifier(ReplaceContext* c, int32_t index) {
    const JoinParserState& p = c->parser;
    std::string id(p.text + p.tokenStart, static_cast<size_t>(p.position - p.tokenStart));
    if (id.empty())
        return ArgFail(c, index, kParams[index].syntaxId, kFormat, __LINE__);
    for (unsigned char ch : id) {
        if (!IsIdentifierChar(ch)) {
            QevaLibLo_SetMessage(&c->msg, "05130", 3, kParams[index].argument,
                                 index == RPL_PARAM_JNL_FILE ? "journal file identifier" : "master file identifier",
                                 Engine(c));
            return Fail(c, kFormat, __LINE__);
        }
    }
    JoinFileDef def;
    def.identifier = id;
    if (index == RPL_PARAM_JNL_FILE) {
        // The journal table reads one identifier per value, so an entry is present here only when
        // a journal is read again into the same parse result.
        if (!c->parse.journal.empty())
            return ArgFail(c, index, "05101", kFormat, __LINE__);
        c->parse.journal.push_back(std::move(def));
    } else {
        c->parse.masters.push_back(std::move(def));
    }
    return 0;
}

JoinFileDef& Current(ReplaceContext* c, int32_t index) {
    return index == RPL_PARAM_JNL_FILE ? c->parse.journal.back() : c->parse.masters.back();
}

const char* NotFound(int32_t index) {
    return index == RPL_PARAM_JNL_FILE ? "journal file is not found" : "Master file is not found";
}

// Adds a data file only after rplParChkFileName has accepted it. The count tells A_CLOSE_EMPTY
// that the current string already holds a path.
int AddPath(ReplaceContext* c, int32_t index, std::string path) {
    if (path.empty())
        return ArgFail(c, index, "05101", NotFound(index), __LINE__);
    int32_t kind = index == RPL_PARAM_JNL_FILE ? QEVA_FILE_JOURNAL : QEVA_FILE_MASTER;
    int rc = rplParChkFileName(kind, static_cast<int32_t>(path.size()), path.c_str(), c);
    if (rc != 0)
        return rc;
    Current(c, index).paths.push_back(std::move(path));
    ++c->parser.pathsInString;
    return 0;
}

// Keeps a complete string back until the next token shows its role. A second quote makes it the
// schema; otherwise it becomes data, for the journal at a comment or line end, for a master at ","
// or "}". The file check gets a combined kind because the role is still open.
int HoldPath(ReplaceContext* c, int32_t index) {
    std::string path = Token(c);
    if (path.empty())
        return ArgFail(c, index, "05101", NotFound(index), __LINE__);
    int32_t kind = index == RPL_PARAM_JNL_FILE ? QEVA_FILE_JOURNAL_OR_SCHEMA : QEVA_FILE_MASTER_OR_SCHEMA;
    int rc = rplParChkFileName(kind, static_cast<int32_t>(path.size()), path.c_str(), c);
    if (rc != 0)
        return rc;
    c->parser.heldPath = std::move(path);
    c->parser.heldFlag = 1;
    return 0;
}

// The path was checked when it was held, so it is only moved. The flag must be cleared: left set,
// the opening quote of the next master would take the held path as that master's schema.
int HeldToData(ReplaceContext* c, int32_t index) {
    Current(c, index).paths.push_back(std::move(c->parser.heldPath));
    c->parser.heldPath.clear();
    c->parser.heldFlag = 0;
    return 0;
}

// Leaves the position on the last byte of the comment, because the main loop still adds the length
// of the "#". In "#ab" with the "#" at 0 and a line end at 3 it stops at 2, and the loop moves on
// to 3.
void SkipComment(ReplaceContext* c) {
    JoinParserState& p = c->parser;
    // Stops on the line end (or the NUL), which the machine then reads itself.
    while (p.position + 1 < p.length && p.text[p.position + 1] != '\n' && p.text[p.position + 1] != '\r')
        ++p.position;
}

// The input type is stored as written, without a comparison. The character code must match a name
// exactly, upper case included, and its place in the array is the number stored: UTF-8 gives 0,
// SHIFT-JIS 1, EUC 2.
int CheckWord(ReplaceContext* c, int32_t index) {
    const JoinParserState& p = c->parser;
    std::string word(p.text + p.tokenStart, static_cast<size_t>(p.position - p.tokenStart));
    if (index == RPL_PARAM_IN_FILE_TYPE) {
        c->parse.inputType = word;
        c->parse.inputTypeGiven = 1;
        return 0;
    }
    static constexpr const char* kCodes[] = {"UTF-8", "SHIFT-JIS", "EUC"};
    for (int32_t i = 0; i < 3; ++i) {
        if (word == kCodes[i]) {
            c->settings.characterCode = i;
            return 0;
        }
    }
    return ArgFail(c, index, "05100", kFormat, __LINE__);
}

// Text from tokenStart up to, but not including, the character being handled. Escapes are copied
// as written, so `a\,b` keeps its backslash in the stored path or literal.
std::string Piece(const ReplaceContext* c) {
    const JoinParserState& p = c->parser;
    return std::string(p.text + p.tokenStart, static_cast<size_t>(p.position - p.tokenStart));
}

// "\" takes the next character literally; at the end of the text or before a line end it is a
// format error.
int SkipEscaped(ReplaceContext* c, int32_t index) {
    JoinParserState& p = c->parser;
    int32_t at = p.position + 1;
    if (at >= p.length || p.text[at] == '\n' || p.text[at] == '\r')
        return ArgFail(c, index, kParams[index].syntaxId, kFormat, __LINE__);
    int32_t n = qevaGetCharLength(c->settings.characterCode, p.text + at, p.length - at + 1);
    if (n < 1)
        return Fail(c, "The inaccurate character was found", __LINE__);
    // Adds only the escaped character; the main loop then adds one for the backslash. With the
    // backslash at 5 and a two-byte character after it, the position becomes 7 and then 8.
    p.position += n;
    return 0;
}

int IdentifierMessage(ReplaceContext* c, int32_t index, const char* type) {
    QevaLibLo_SetMessage(&c->msg, "05130", 3, kParams[index].argument, type, Engine(c));
    return Fail(c, kFormat, __LINE__);
}

// The term list being filled, always in the condition added last. CheckOperator switches to the
// right side, and starting a new condition switches back to the left.
std::vector<JoinTerm>& Side(ReplaceContext* c) {
    JoinCondDef& cond = c->parse.conditions.back();
    return c->parser.side == 0 ? cond.left : cond.right;
}

// A literal may be empty, as in `""`, but an item needs a name, so a "$" followed directly by a
// blank or "+" is refused.
int AddTerm(ReplaceContext* c, int32_t kind) {
    JoinTerm term;
    term.kind = kind;
    term.text = Piece(c);
    if (kind != RPL_TERM_LITERAL && term.text.empty())
        return IdentifierMessage(c, RPL_PARAM_JCONDITION, "item identifier");
    Side(c).push_back(std::move(term));
    return 0;
}

constexpr int64_t kMaxSubstrValue = 2147483647;

// Decimal digits only, at most 2147483647; a length must be at least 1.
int SetSubstr(ReplaceContext* c, bool isLength) {
    std::string digits = Piece(c);
    int64_t value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return ArgFail(c, RPL_PARAM_JCONDITION, "05101", kFormat, __LINE__);
        value = value * 10 + (ch - '0');
        // Testing after each digit rules out overflow for any number of digits: the value is at
        // most 2147483647 before a step, so at most 21474836479 after it, which fits in 64 bits.
        if (value > kMaxSubstrValue)
            return ArgFail(c, RPL_PARAM_JCONDITION, "05101", kFormat, __LINE__);
    }
    if (digits.empty() || (isLength && value < 1))
        return ArgFail(c, RPL_PARAM_JCONDITION, "05101", kFormat, __LINE__);
    // The item was added when its name ended, so the last term of the current side is the one to
    // change. `substr($a,1,2)` gives it start 1 and length 2; without a third argument the length
    // is not touched.
    JoinTerm& term = Side(c).back();
    (isLength ? term.length : term.start) = static_cast<int32_t>(value);
    return 0;
}

// Runs on the first character after the "=" signs, so the distance from operatorStart is their
// number: "=" gives 1 and the contained match, "==" gives 2 and the equal match, "===" gives 3 and
// an error. Later terms of this condition go to the right side.
int CheckOperator(ReplaceContext* c) {
    JoinParserState& p = c->parser;
    int32_t count = p.position - p.operatorStart;
    if (count > 2)
        return ArgFail(c, RPL_PARAM_JCONDITION, "05101", kFormat, __LINE__);
    c->parse.conditions.back().op = count == 2 ? RPL_OP_EQUAL : RPL_OP_CONTAINED;
    p.side = 1;
    return 0;
}

// Works on the last group, and for a path on the last item in it. The order the table enforces,
// group, identifier, item, path, is what makes back() valid here.
int ListAction(ReplaceContext* c, int16_t action) {
    JoinParserState& p = c->parser;
    switch (action) {
    case L_NEW_GROUP:
        // A comma between groups adds the next group before its keyword is read. If "}" follows
        // instead, the table stops with a format error, so a successful parse leaves no empty
        // group from a trailing comma.
        c->parse.lists.emplace_back();
        return 0;
    case L_CHECK_KEYWORD:
    case L_CHECK_KEYWORD_SKIP:
        if (Piece(c) != "document")
            return ArgFail(c, RPL_PARAM_LIST_DEF, "05101", kFormat, __LINE__);
        break;
    case L_STORE_FILE_ID:
    case L_STORE_FILE_ID_SKIP:
        c->parse.lists.back().fileIdentifier = Piece(c);
        if (c->parse.lists.back().fileIdentifier.empty())
            return IdentifierMessage(c, RPL_PARAM_LIST_DEF, "file identifier for journal or master");
        break;
    case L_STORE_ITEM:
    case L_STORE_ITEM_SKIP: {
        JoinItemDef item;
        item.name = Piece(c);
        if (item.name.empty())
            return IdentifierMessage(c, RPL_PARAM_LIST_DEF, "item identifier");
        c->parse.lists.back().items.push_back(std::move(item));
        break;
    }
    case L_STORE_PATH:
    case L_STORE_PATH_SKIP:
        c->parse.lists.back().items.back().path = Piece(c);
        break;
    default:
        break;
    }
    if (action == L_CHECK_KEYWORD_SKIP || action == L_STORE_FILE_ID_SKIP || action == L_STORE_ITEM_SKIP ||
        action == L_STORE_PATH_SKIP)
        SkipComment(c);
    (void)p;
    return 0;
}

int ConditionAction(ReplaceContext* c, int16_t action) {
    JoinParserState& p = c->parser;
    int rc = 0;
    const int32_t itemKind = p.side == 0 ? RPL_TERM_LEFT_ITEM : RPL_TERM_RIGHT_ITEM;
    switch (action) {
    case C_NEW_CONDITION:
        c->parse.conditions.emplace_back();
        p.side = 0;
        return 0;
    case C_ADD_ITEM:
    case C_ADD_ITEM_SKIP:
        rc = AddTerm(c, itemKind);
        if (rc == 0 && action == C_ADD_ITEM_SKIP)
            SkipComment(c);
        return rc;
    case C_ADD_ITEM_OPERATOR:
        rc = AddTerm(c, itemKind);
        // The "=" that ends the item name is also the first character of the operator, so its
        // position has to be kept here; state 22 sees only what follows it.
        p.operatorStart = p.position;
        return rc;
    case C_ADD_ITEM_NEW:
        // The finished term goes in first, because adding a condition makes the new one the target
        // of Side.
        rc = AddTerm(c, itemKind);
        if (rc == 0) {
            c->parse.conditions.emplace_back();
            p.side = 0;
        }
        return rc;
    case C_ADD_LITERAL:
        return AddTerm(c, RPL_TERM_LITERAL);
    case C_MARK_OPERATOR:
        p.operatorStart = p.position;
        return 0;
    case C_CHECK_FUNCTION:
    case C_CHECK_FUNCTION_SKIP:
        if (Piece(c) != "substr")
            return ArgFail(c, RPL_PARAM_JCONDITION, "05101", kFormat, __LINE__);
        // State 4 follows a complete left term and state 8 a complete right one. The numbers
        // belong to kCond, so renumbering its states means changing them here too.
        p.returnState = p.side == 0 ? 4 : 8;
        if (action == C_CHECK_FUNCTION_SKIP)
            SkipComment(c);
        return 0;
    case C_SET_START:
    case C_SET_START_SKIP:
    case C_SET_LENGTH:
    case C_SET_LENGTH_SKIP:
        rc = SetSubstr(c, action == C_SET_LENGTH || action == C_SET_LENGTH_SKIP);
        if (rc == 0 && (action == C_SET_START_SKIP || action == C_SET_LENGTH_SKIP))
            SkipComment(c);
        return rc;
    case C_CHECK_OPERATOR:
    case C_CHECK_OPERATOR_SKIP:
    case C_CHECK_OPERATOR_MARK:
    case C_CHECK_OPERATOR_MARK_AFTER:
        rc = CheckOperator(c);
        if (rc != 0)
            return rc;
        if (action == C_CHECK_OPERATOR_SKIP)
            SkipComment(c);
        // When the right side starts directly after the operator, as in `=$b`, the character that
        // ends the operator also begins the next token, so one action has to do both.
        if (action == C_CHECK_OPERATOR_MARK)
            p.tokenStart = p.position;
        if (action == C_CHECK_OPERATOR_MARK_AFTER)
            p.tokenStart = p.position + 1;
        return 0;
    default:
        qevaInternalErrMsg(&c->msg, kModule, __LINE__);
        return QEVA_ERR_GENERAL;
    }
}

int RunAction(ReplaceContext* c, int32_t index, int16_t action, int32_t charLength) {
    JoinParserState& p = c->parser;
    switch (action) {
    case A_MARK:
        p.tokenStart = p.position;
        return 0;
    case A_SKIP_COMMENT:
        SkipComment(c);
        return 0;
    case A_END_VALUE:
        p.table = 0;
        return 0;
    case A_CHECK_CODE:
    case A_CHECK_CODE_SKIP:
    case A_CHECK_CODE_END: {
        int rc = CheckWord(c, index);
        if (rc != 0)
            return rc;
        if (action == A_CHECK_CODE_SKIP)
            SkipComment(c);
        if (action == A_CHECK_CODE_END)
            p.table = 0;
        return 0;
    }
    case A_STORE_ID:
    case A_STORE_ID_SKIP: {
        int rc = StoreIdentifier(c, index);
        if (rc == 0 && action == A_STORE_ID_SKIP)
            SkipComment(c);
        return rc;
    }
    case A_MARK_QUOTE:
        // An opening quote after a held path means the entry has two strings, so the first one was
        // the schema. Clearing the flag leaves nothing held for the next entry.
        if (p.heldFlag) {
            JoinFileDef& def = Current(c, index);
            def.schemaFlag = 1;
            def.schemaPath = std::move(p.heldPath);
            p.heldPath.clear();
            p.heldFlag = 0;
        }
        p.quoteMark = p.position;
        p.pathsInString = 0;
        p.tokenStart = p.tokenEnd = p.position + 1;
        return 0;
    case A_MOVE_START:
        p.tokenStart = p.tokenEnd = p.position + 1;
        return 0;
    case A_MARK_END:
        // The end moves only on non-blank characters, so inner blanks stay and outer ones are
        // dropped. In `" a b ;"` with the quote at 0 the start moves to 2, the end to 3 and then
        // to 5, and the token is `a b`.
        p.tokenEnd = p.position + charLength;
        return 0;
    case A_CLOSE_EMPTY:
        // Standard input only for the journal, written as nothing at all between the quotes.
        if (index == RPL_PARAM_JNL_FILE && p.position == p.quoteMark + 1 && p.pathsInString == 0) {
            Current(c, index).standardInput = 1;
            return 0;
        }
        return ArgFail(c, index, "05101", NotFound(index), __LINE__);
    case A_HOLD:
        return HoldPath(c, index);
    case A_ADD: {
        int rc = AddPath(c, index, Token(c));
        // The path has been copied by now, so the token can restart behind the ";" as an empty one
        // for the next path.
        p.tokenStart = p.tokenEnd = p.position + 1;
        return rc;
    }
    case A_HELD_DATA:
        return HeldToData(c, index);
    case A_HELD_DATA_SKIP:
        HeldToData(c, index);
        SkipComment(c);
        return 0;
    case A_HELD_DATA_END:
        HeldToData(c, index);
        p.table = 0;
        return 0;
    case A_MARK_AFTER:
        p.tokenStart = p.position + 1;
        return 0;
    case A_SKIP_ESC:
        return SkipEscaped(c, index);
    case A_MARK_ESC:
        p.tokenStart = p.position;
        return SkipEscaped(c, index);
    case N_STORE_PATH:
    case N_STORE_PATH_SKIP:
    case N_STORE_PATH_END:
        c->parse.recordNode = Piece(c);
        if (action == N_STORE_PATH_SKIP)
            SkipComment(c);
        if (action == N_STORE_PATH_END)
            p.table = 0;
        return 0;
    default:
        if (action >= L_NEW_GROUP && action <= L_STORE_PATH_SKIP)
            return ListAction(c, action);
        if (action >= C_NEW_CONDITION)
            return ConditionAction(c, action);
        qevaInternalErrMsg(&c->msg, kModule, __LINE__);
        return QEVA_ERR_GENERAL;
    }
}

// OutputDef has no table, because plPluParJCond sends its text to the expression parser before
// asking for one.
const JoinStateTable* TableOf(int32_t index) {
    switch (index) {
    case RPL_PARAM_CHARACTER_CODE:
    case RPL_PARAM_IN_FILE_TYPE:
        return &kWord;
    case RPL_PARAM_JNL_FILE:
        return &kJnl;
    case RPL_PARAM_MST_FILE:
        return &kMst;
    case RPL_PARAM_LIST_DEF:
        return &kList;
    case RPL_PARAM_JNODE:
        return &kNode;
    case RPL_PARAM_JCONDITION:
        return &kCond;
    default:
        return nullptr;
    }
}

// OutputDef: calculation expressions read by the common expression parser; every item they
// reference gets its slot in the output-name list.
int ParseOutputDef(ReplaceContext* c, const char* text) {
    QevaParseInfo info{};
    const int32_t argument = RPL_ARG_OUTPUT_DEF;
    int rc = qevaParShiftState(QEVA_EXPR_OUTPUT_DEF, QEVA_INPUT_CSV, c->settings.characterCode, &info, text, &c->msg);
    if (rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC) {
        QevaLibLo_SetMessage(&c->msg, "05101", 2, argument, Engine(c));
        rc = kParams[RPL_PARAM_OUTPUT_DEF].code;
    } else if (rc == QEVA_ERR_OVERFLOW) {
        QevaLibLo_SetMessage(&c->msg, "05117", 2, argument, Engine(c));
    }
    std::vector<std::string>& names = c->parse.outputNames;
    // Both outer loops test rc because the break below leaves only the argument loop.
    for (int32_t f = 0; rc == 0 && f < info.formulaCount; ++f) {
        QevaParseFormula& formula = info.formulas[f];
        for (int32_t t = 0; rc == 0 && t < formula.tokenCount; ++t) {
            QevaParseToken& token = formula.tokens[t];
            for (int32_t a = 0; a < token.argCount; ++a) {
                QevaParseArg& arg = token.args[a];
                if (arg.text == nullptr)
                    continue;
                std::string name(arg.text, static_cast<size_t>(arg.length));
                if (!name.empty() && name[0] == '$')
                    name.erase(0, 1);
                if (name.empty()) {
                    QevaLibLo_SetMessage(&c->msg, "05130", 3, argument, "item identifier", Engine(c));
                    rc = QEVA_ERR_ARGUMENT;
                    break;
                }
                size_t slot = 0;
                // Each name is listed once and its index becomes the slot, so references to a, b
                // and a again give slots 0, 1 and 0 in an empty list.
                while (slot < names.size() && names[slot] != name)
                    ++slot;
                if (slot == names.size())
                    names.push_back(name);
                arg.slot = static_cast<int32_t>(slot);
            }
        }
    }
    // Without any item reference the first item of the first group is the one output name.
    if (rc == 0 && names.empty() && !c->parse.lists.empty() && !c->parse.lists[0].items.empty())
        names.push_back(c->parse.lists[0].items[0].name);
    // Comes after the loop above so that the tokens handed over already carry their slots.
    if (rc == 0) {
        QevaRpnFormulaSet* set = nullptr;
        rc = qevaReversePolishFormula(QEVA_EXPR_OUTPUT_DEF, &set, &info, nullptr, &c->msg);
        if (rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC) {
            QevaLibLo_SetMessage(&c->msg, "05101", 2, argument, Engine(c));
            rc = kParams[RPL_PARAM_OUTPUT_DEF].code;
        }
        // On success the parse result owns the set. On failure it is left without one, and
        // whatever the conversion produced is freed here.
        c->parse.formulaSet.reset(rc == 0 ? set : nullptr);
        if (rc != 0)
            qevaFreeRpnFormula(&set);
    }
    // The computed-output flag: some item is more than a single item reference.
    c->computedOutput = 0;
    // Reads the parsed formulas, so info can be freed only after this loop. After an error the
    // loop does not run and the flag stays 0.
    for (int32_t f = 0; rc == 0 && f < info.formulaCount; ++f) {
        const QevaParseFormula& formula = info.formulas[f];
        if (!(formula.tokenCount == 1 && formula.tokens[0].kind == QEVA_TK_ITEM))
            c->computedOutput = 1;
    }
    qevaFreeParseInfo(&info);
    return rc;
}

} // namespace

// Meant for one-byte characters. NUL counts as a line end, so a value closed by the end of the
// text takes the same moves as one closed by a newline. Letters, digits and bytes above 127 fall
// under OTHER.
int rplParCharClass(unsigned char c) {
    switch (c) {
    case '\t':
    case ' ':
        return RPL_CLS_BLANK;
    case '"':
        return RPL_CLS_QUOTE;
    case '#':
        return RPL_CLS_HASH;
    case '$':
        return RPL_CLS_DOLLAR;
    case '(':
        return RPL_CLS_OPEN;
    case ')':
        return RPL_CLS_CLOSE;
    case '+':
        return RPL_CLS_PLUS;
    case ',':
        return RPL_CLS_COMMA;
    case '/':
        return RPL_CLS_SLASH;
    case '=':
        return RPL_CLS_EQUALS;
    case '{':
        return RPL_CLS_BRACE_OPEN;
    case '}':
        return RPL_CLS_BRACE_CLOSE;
    case '\0':
    case '\n':
    case '\r':
        return RPL_CLS_LINE_END;
    case '\\':
        return RPL_CLS_BACKSLASH;
    case ';':
        return RPL_CLS_SEMICOLON;
    default:
        return RPL_CLS_OTHER;
    }
}

// Drives one table over the whole text. It returns 0 when the text runs out without an error, even
// in the middle of a value, so the caller has to check that the value was completed.
int rplParShiftState(ReplaceContext* context, const JoinStateTable* table, int32_t index) {
    JoinParserState& p = context->parser;
    // Characters are measured whole because a later byte may equal a special one: in Shift-JIS a
    // second byte can be 0x5C, the backslash. File parameters use the local code and the others
    // the code in the settings, while CharacterCode, which sets that code, is read byte by byte.
    int32_t code = RPL_CODE_UTF8;
    if (index == RPL_PARAM_JNL_FILE || index == RPL_PARAM_MST_FILE)
        code = qevaGetLocalCharCode();
    else if (index != RPL_PARAM_CHARACTER_CODE)
        code = context->settings.characterCode;
    // 0 is kept for the trailing text, hence the + 1: parameter index 0 would otherwise start in
    // the trailing table.
    p.table = index + 1;
    // Position == length is included, so the closing NUL is read as a last line end and can
    // complete a value that has no newline.
    while (p.position <= p.length) {
        int32_t n = 1;
        if (index != RPL_PARAM_CHARACTER_CODE) {
            // The NUL counts as a byte that may be read, so a character reaching past it is invalid.
            n = qevaGetCharLength(code, p.text + p.position, p.length - p.position + 1);
            if (n < 1)
                return Fail(context, "The inaccurate character was found", __LINE__);
        }
        int cls = n != 1 ? RPL_CLS_MULTI : rplParCharClass(static_cast<unsigned char>(p.text[p.position]));
        const JoinStateTable* current = p.table == 0 ? &kTrailing : table;
        int next = current->next[p.state][cls];
        int16_t action = current->action[p.state][cls];
        if (next == RPL_NEXT_ERROR)
            return Fail(context, kFormat, __LINE__);
        if (action != A_NONE) {
            int rc = RunAction(context, index, action, n);
            if (rc < 0)
                return rc;
        }
        // The action paired with this move has already switched to the trailing table, whose only
        // state is 1.
        if (next == RPL_NEXT_END)
            p.state = 1;
        else if (next == RPL_NEXT_RETURN)
            p.state = p.returnState;
        else
            p.state = next;
        p.position += n;
    }
    return 0;
}

// Reads one parameter into the context. A NULL text leaves an optional parameter unset and returns
// 0; JnlFile, ListDef and OutputDef are required and give -40, -42 or -43. Only the parser state
// is reset here, so what earlier calls stored in the parse result is kept.
int plPluParJCond(int32_t index, const char* text, ReplaceContext* context) {
    if (context == nullptr || index < 0 || index >= RPL_PARAM_COUNT)
        return QEVA_ERR_GENERAL;
    const ParamInfo& info = kParams[index];
    context->parser = JoinParserState{};
    int rc = 0;
    if (text == nullptr) {
        if (index != RPL_PARAM_JNL_FILE && index != RPL_PARAM_LIST_DEF && index != RPL_PARAM_OUTPUT_DEF)
            return 0;
        QevaLibLo_SetMessage(&context->msg, "05100", 2, info.argument, Engine(context));
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],%s. %s,File[%s(%d)]\n", info.code, kErrParam,
                        "There is no parameter", kModule, __LINE__);
        return info.code;
    }
    if (index == RPL_PARAM_OUTPUT_DEF) {
        rc = ParseOutputDef(context, text);
        if (rc < 0)
            qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],%s. %s,File[%s(%d)]\n", rc, kErrParam, info.name, kModule,
                            __LINE__);
        return rc;
    }
    const JoinStateTable* table = TableOf(index);
    context->parser.text = text;
    context->parser.length = static_cast<int32_t>(std::strlen(text));
    rc = rplParShiftState(context, table, index);
    // A text that stops inside a value can reach its end without an error: in `{m "/d"` without
    // the closing brace the NUL just counts as a line end. Only the trailing table in state 1
    // proves a completed value.
    if (rc == 0 && !(context->parser.table == 0 && context->parser.state == 1))
        rc = Fail(context, kFormat, __LINE__);
    if (rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC)
        QevaLibLo_SetMessage(&context->msg, info.syntaxId, 2, info.argument, Engine(context));
    // Other negative codes are passed on unchanged.
    if (rc == QEVA_ERR_ARGUMENT)
        rc = info.code;
    if (rc < 0)
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],%s. %s,File[%s(%d)]\n", rc, kErrParam, info.name, kModule,
                        __LINE__);
    return rc;
}

// Checks form, then length, then the file itself, and stops at the first failure. Each failure
// returns the argument error, and the messages tell them apart. Messages show at most 4096 bytes
// of the path, but the checks use all of it.
int rplParChkFileName(int32_t kind, int32_t length, const char* path, ReplaceContext* context) {
    std::string shown(path, static_cast<size_t>(length < kMessagePathMax ? length : kMessagePathMax));
    const char* kindText = qevaFileKindText(kind);
    if (qevaCheckFullPath(length, path) != 0) {
        QevaLibLo_SetMessage(&context->msg, "05121", 3, shown.c_str(), kindText, Engine(context));
        return Fail(context, kFormat, __LINE__);
    }
    if (length > QEVA_MAX_PATH) {
        QevaLibLo_SetMessage(&context->msg, "05125", 3, shown.c_str(), kindText, Engine(context));
        return Fail(context, kFormat, __LINE__);
    }
    int32_t call = 0;
    int32_t err = 0;
    int rc = qevaCheckReadFile(path, &call, &err);
    if (rc == -2)
        qevaSysCallErrMsg(&context->msg, kind, shown.c_str(), call, err);
    else if (rc == -4)
        QevaLibLo_SetMessage(&context->msg, "05123", 3, shown.c_str(), kindText, Engine(context));
    else if (rc != 0)
        qevaInternalErrMsg(&context->msg, kModule, __LINE__);
    return rc == 0 ? 0 : Fail(context, kFormat, __LINE__);
}

namespace {

bool SameInode(const std::string& a, const std::string& b);

// Equal bytes, or (for existing files) the same device and inode: a different spelling or a link
// must not let the result file truncate an input before it is read.
bool SameFile(const std::string& a, const std::string& b) {
    if (qevaIsSamePath(a.c_str(), b.c_str()) != 0)
        return true;
    return SameInode(a, b);
}

// Both files must exist for a match, so a result file still to be created is compared by its path
// only. stat follows symbolic links and hard links share an inode, so both kinds of link are
// recognized.
bool SameInode(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int Same(QevaMsgContext* ctx, const std::string& path, int32_t kind1, int32_t kind2) {
    QevaLibLo_SetMessage(ctx, "05120", 4, path.c_str(), qevaFileKindText(kind1), qevaFileKindText(kind2),
                         qevaEngineName(ctx));
    return -21;
}

} // namespace

namespace {
// Inputs among themselves compare bytes only: reading one file twice destroys nothing.
bool SamePath(const std::string& a, const std::string& b) {
    return qevaIsSamePath(a.c_str(), b.c_str()) != 0;
}
} // namespace

// Compares each schema with all data files, and journal data with master data, and reports the
// first match. Two masters may share a data file, and two schemas may be the same file, as these
// pairs are not compared.
int rplParChkInputFiles(const JoinParseInfo* parse, QevaMsgContext* ctx) {
    auto againstData = [&](const std::string& path, int32_t kind) -> int {
        for (const JoinFileDef& j : parse->journal)
            for (const std::string& d : j.paths)
                if (SamePath(path, d))
                    return Same(ctx, path, kind, QEVA_FILE_JOURNAL);
        for (const JoinFileDef& m : parse->masters)
            for (const std::string& d : m.paths)
                if (SamePath(path, d))
                    return Same(ctx, path, kind, QEVA_FILE_MASTER);
        return 0;
    };
    for (const JoinFileDef& j : parse->journal)
        if (j.schemaFlag && againstData(j.schemaPath, QEVA_FILE_JOURNAL_SCHEMA) != 0)
            return -21;
    for (const JoinFileDef& m : parse->masters)
        if (m.schemaFlag && againstData(m.schemaPath, QEVA_FILE_MASTER_SCHEMA) != 0)
            return -21;
    for (const JoinFileDef& j : parse->journal)
        for (const std::string& d : j.paths)
            for (const JoinFileDef& m : parse->masters)
                for (const std::string& md : m.paths)
                    if (SamePath(d, md))
                        return Same(ctx, d, QEVA_FILE_JOURNAL, QEVA_FILE_MASTER);
    return 0;
}

// Compares the result file with the data and schema files of one list of definitions; `journal`
// only chooses the file kinds named in the message. A NULL path means there is nothing to compare
// and gives 0.
int rplParChkSamePath(const char* path, const std::vector<JoinFileDef>& defs, int32_t journal, QevaMsgContext* ctx) {
    if (path == nullptr)
        return 0;
    std::string out(path);
    for (const JoinFileDef& def : defs) {
        for (const std::string& d : def.paths)
            if (SameFile(out, d))
                return Same(ctx, out, QEVA_FILE_OUTPUT, journal ? QEVA_FILE_JOURNAL : QEVA_FILE_MASTER);
        if (def.schemaFlag && SameFile(out, def.schemaPath))
            return Same(ctx, out, QEVA_FILE_OUTPUT, journal ? QEVA_FILE_JOURNAL_SCHEMA : QEVA_FILE_MASTER_SCHEMA);
    }
    return 0;
}
