// The join parameter parser (see rplParJcond.h).
#include "rplsrc/com/rplParJcond.h"

#include <sys/stat.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "qevasrc/com/qevaBuf.h"
#include "qevasrc/com/qevaComFunc.h"
#include "qevasrc/com/qevaLibMsg.h"
#include "qevasrc/com/qevaReturnCode.h"

namespace {

// Reads the CharacterCode, InFileType, JnlFile and MstFile texts with table-driven state machines
// and checks the file paths they name. plPluParJCond resets the parser, picks a table and lets
// rplParShiftState walk the text; the character class and current state select the next state and
// an action. RunAction stores results in the context's parse block, or in its settings for the
// character code. CharacterCode has to be parsed before InFileType, whose text is read in that
// code. rplParChkInputFiles and rplParChkSamePath then compare the collected paths and return -21
// when one file has two conflicting roles.
constexpr const char* kModule = "..\\rplsrc\\com\\rplParJcond";
constexpr const char* kErrParam = "Error in Parameter";
constexpr const char* kFormat = "An error is in a format";
constexpr int32_t kMessagePathMax = 4096;  // paths in messages are cut here

// Actions. 0 is "no action".
enum Action : int16_t {
    A_NONE = 0,
    A_MARK,             // token start = position
    A_SKIP_COMMENT,     // past "#" to the line end
    A_END_VALUE,        // switch to the trailing text
    A_CHECK_CODE,       // CharacterCode / InFileType word complete
    A_CHECK_CODE_SKIP,  // word complete, then a comment
    A_CHECK_CODE_END,   // word complete, value complete
    A_STORE_ID,         // identifier complete: a new definition
    A_STORE_ID_SKIP,
    A_MARK_QUOTE,       // opening quote (after a held path: it becomes the schema)
    A_MOVE_START,       // blank before a path
    A_MARK_END,         // last non-blank character of a path
    A_CLOSE_EMPTY,      // quote right after the opening quote, or after blanks / ";"
    A_HOLD,             // path complete at a closing quote: schema or data file
    A_ADD,              // path complete: a data file
    A_HELD_DATA,        // the held path becomes a data file
    A_HELD_DATA_SKIP,
    A_HELD_DATA_END,
};

// One row of a transition table: in the given state, each listed class runs the action and then
// leads to next.
struct Move {
    int state;
    std::initializer_list<int> classes;
    int next;
    int16_t action;
};

// Classes that may stand inside a quoted path. Blank, quote, semicolon and line end are missing
// because they trim, close or separate paths, or are errors there; "#", "," and "}" are therefore
// ordinary path characters between quotes.
constexpr std::initializer_list<int> kNonSpecial = {
    RPL_CLS_OTHER, RPL_CLS_MULTI,      RPL_CLS_HASH,        RPL_CLS_DOLLAR, RPL_CLS_OPEN,
    RPL_CLS_CLOSE, RPL_CLS_PLUS,       RPL_CLS_COMMA,       RPL_CLS_SLASH,  RPL_CLS_EQUALS,
    RPL_CLS_BRACE_OPEN, RPL_CLS_BRACE_CLOSE, RPL_CLS_BACKSLASH};

// Marks every cell as an error first, so a table lists just its legal moves and a class left out
// of a state is a format error. A later row overwrites an earlier one for the same state and
// class. The tables are constexpr, so a state or class outside the array bounds stops the build.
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

// Journal grammar, all on one line: an identifier, an optional schema string, a data string. In J
// "/s" "/a;/b" the first closing quote holds /s (state 7), the next opening quote makes it the
// schema (8), ";" adds /a and the last quote adds /b (6). With J "/a" alone, the line end in state
// 7 turns the held path into data. A ";" in the first string settles that it is data, and no
// second string may follow.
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

// Master grammar: definitions in braces, separated by commas, with line ends and comments allowed
// between tokens but not line ends inside quotes. State 2 has no move for "}", so {} and a comma
// before the closing brace are errors. In {M "/s" "/a", N "/b"} the second quote makes /s the
// schema of M, while "}" in state 9 turns the held /b into a data file of N.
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

// How one parameter is reported when it is missing or wrong.
struct ParamInfo {
    int32_t argument;
    // Returned by plPluParJCond in place of QEVA_ERR_ARGUMENT, so the caller can tell which
    // parameter failed.
    int32_t code;
    const char* name;
    const char* syntaxId;  // message of a format error
};
// Looked up by the RPL_PARAM_ index, so the rows must stay in that order.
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

// Traces the reason with the byte position reached in the text and the caller's line; it sets no
// user message itself.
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

// Cuts out the bytes from tokenStart up to, not including, tokenEnd. An end at or before the start
// gives an empty string.
std::string Token(const ReplaceContext* c) {
    const JoinParserState& p = c->parser;
    if (p.tokenEnd <= p.tokenStart)
        return std::string();
    return std::string(p.text + p.tokenStart, static_cast<size_t>(p.tokenEnd - p.tokenStart));
}

bool IsIdentifierChar(unsigned char ch) {
    return ch == '!' || ch == '@' || ch == '_' || ch == '`' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
           (ch >= 'a' && ch <= 'z');
}

// Expects position to stand on the delimiter after the identifier, so it must run before anything
// moves the position.
int StoreIdentifier(ReplaceContext* c, int32_t index) {
    const JoinParserState& p = c->parser;
    std::string id(p.text + p.tokenStart, static_cast<size_t>(p.position - p.tokenStart));
    if (id.empty())
        return ArgFail(c, index, kParams[index].syntaxId, kFormat, __LINE__);
    // The tables let other single-byte and multi-byte characters through, so that a name such as
    // a-b gets message 05130 here, naming the kind of identifier, and not just a format error.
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
        // The journal table stores one identifier per text, so this catches a parse block that
        // already holds a journal.
        if (!c->parse.journal.empty())
            return ArgFail(c, index, "05101", kFormat, __LINE__);
        c->parse.journal.push_back(std::move(def));
    } else {
        c->parse.masters.push_back(std::move(def));
    }
    return 0;
}

// The definition now being filled is the last one stored. One must exist, which the tables ensure
// by accepting a quote only after the identifier was stored.
JoinFileDef& Current(ReplaceContext* c, int32_t index) {
    return index == RPL_PARAM_JNL_FILE ? c->parse.journal.back() : c->parse.masters.back();
}

const char* NotFound(int32_t index) {
    return index == RPL_PARAM_JNL_FILE ? "journal file is not found" : "Master file is not found";
}

// Adds a path only once the file check has passed, so paths holds checked names in the order
// written.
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

// Keeps a path whose role is still open: a second string makes it the schema, anything else legal
// makes it a data file. The check therefore uses the combined kind, and its messages name both
// possibilities.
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

int HeldToData(ReplaceContext* c, int32_t index) {
    Current(c, index).paths.push_back(std::move(c->parser.heldPath));
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    c->parser.heldPath.clear();
    c->parser.heldFlag = 0;
    return 0;
}

// Leaves position on the last byte of the comment, because rplParShiftState still adds the
// one-byte length of "#". In "#ab" followed by a newline, position goes from 0 to 2 and the
// machine reads the newline at 3.
void SkipComment(ReplaceContext* c) {
    JoinParserState& p = c->parser;
    // Stops on the line end (or the NUL), which the machine then reads itself.
    while (p.position + 1 < p.length && p.text[p.position + 1] != '\n' && p.text[p.position + 1] != '\r')
        ++p.position;
}

// Like an identifier, the word ends at position, since the word table never sets tokenEnd.
int CheckWord(ReplaceContext* c, int32_t index) {
    const JoinParserState& p = c->parser;
    std::string word(p.text + p.tokenStart, static_cast<size_t>(p.position - p.tokenStart));
    if (index == RPL_PARAM_IN_FILE_TYPE) {
        // Kept as written; no comparison with known input types happens here.
        c->parse.inputType = word;
        c->parse.inputTypeGiven = 1;
        return 0;
    }
    // The order must match RPL_CODE_UTF8, RPL_CODE_SJIS and RPL_CODE_EUC, because the index itself
    // is stored as the code. "EUC" gives 2. The comparison is case-sensitive.
    static constexpr const char* kCodes[] = {"UTF-8", "SHIFT-JIS", "EUC"};
    for (int32_t i = 0; i < 3; ++i) {
        if (word == kCodes[i]) {
            c->settings.characterCode = i;
            return 0;
        }
    }
    return ArgFail(c, index, "05100", kFormat, __LINE__);
}

// Runs while position still stands on the character that triggered the action. Zero lets the
// machine go on, a negative value stops it. charLength matters only for A_MARK_END.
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
        // Takes effect from the next character on, when the machine reads with the trailing-text
        // table.
        p.table = 0;
        return 0;
    case A_CHECK_CODE:
    case A_CHECK_CODE_SKIP:
    case A_CHECK_CODE_END: {
        // The word is taken before the comment is skipped, because skipping moves the position
        // that marks its end.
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
        // A second string after a held path proves that the first one was the schema.
        if (p.heldFlag) {
            JoinFileDef& def = Current(c, index);
            def.schemaFlag = 1;
            def.schemaPath = std::move(p.heldPath);
            p.heldPath.clear();
            p.heldFlag = 0;
        }
        p.quoteMark = p.position;
        p.pathsInString = 0;
        // Start and end both lie just past the quote, so the token is empty until a non-blank
        // character sets the end.
        p.tokenStart = p.tokenEnd = p.position + 1;
        return 0;
    case A_MOVE_START:
        // Drops leading blanks by pushing the empty token past each of them.
        p.tokenStart = p.tokenEnd = p.position + 1;
        return 0;
    case A_MARK_END:
        // Blanks inside a path leave the end alone, so inner ones are kept and trailing ones cut:
        // " a b " yields "a b". Adding the whole character length keeps a multi-byte character
        // from being split.
        p.tokenEnd = p.position + charLength;
        return 0;
    case A_CLOSE_EMPTY:
        // Standard input only for the journal, written as nothing at all between the quotes.
        if (index == RPL_PARAM_JNL_FILE && p.position == p.quoteMark + 1 && p.pathsInString == 0) {
            Current(c, index).standardInput = 1;
            return 0;
        }
        // Reached for "" after blanks, as in " ", and for a ";" with no path behind it, as in
        // "/a;".
        return ArgFail(c, index, "05101", NotFound(index), __LINE__);
    case A_HOLD:
        return HoldPath(c, index);
    case A_ADD: {
        int rc = AddPath(c, index, Token(c));
        // The next path starts after the ";": in "/a;/b" the quote is at 0, the ";" at 3 and the
        // new token begins at 4.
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
    default:
        qevaInternalErrMsg(&c->msg, kModule, __LINE__);
        return QEVA_ERR_GENERAL;
    }
}

// A null result tells plPluParJCond that the parameter has no table.
const JoinStateTable* TableOf(int32_t index) {
    switch (index) {
    case RPL_PARAM_CHARACTER_CODE:
    case RPL_PARAM_IN_FILE_TYPE:
        return &kWord;
    case RPL_PARAM_JNL_FILE:
        return &kJnl;
    case RPL_PARAM_MST_FILE:
        return &kMst;
    default:
        return nullptr;
    }
}

} // namespace

// Classifies single-byte characters; RPL_CLS_MULTI is assigned by rplParShiftState. NUL counts as
// a line end, so a value may finish at either without extra table rows.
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

// Walks the text one character at a time, running the action before the state and position change.
// On failure it stops at once, and definitions already stored stay in the parse block.
int rplParShiftState(ReplaceContext* context, const JoinStateTable* table, int32_t index) {
    JoinParserState& p = context->parser;
    // Journal and master texts are read in the local code, the others in the code set by
    // CharacterCode. CharacterCode itself is read byte by byte, as its value is what chooses the
    // code.
    int32_t code = RPL_CODE_UTF8;
    if (index == RPL_PARAM_JNL_FILE || index == RPL_PARAM_MST_FILE)
        code = qevaGetLocalCharCode();
    else if (index != RPL_PARAM_CHARACTER_CODE)
        code = context->settings.characterCode;
    p.table = index + 1;
    // The terminating NUL is read too; without it a value that ends with the text would never run
    // its closing action.
    while (p.position <= p.length) {
        int32_t n = 1;
        if (index != RPL_PARAM_CHARACTER_CODE) {
            // The NUL counts as a byte that may be read, so a character reaching past it is invalid.
            n = qevaGetCharLength(code, p.text + p.position, p.length - p.position + 1);
            if (n < 1)
                return Fail(context, "The inaccurate character was found", __LINE__);
        }
        // A multi-byte character is classed as a whole, so a trailing byte that equals an ASCII
        // sign, such as 0x5C in Shift-JIS, is not taken for that sign.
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
        // State 1 is the start state of the trailing-text table, to which the closing action has
        // just switched.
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

// Parses one parameter. The text is borrowed and must stay valid during the call. An absent text
// is an error only for JnlFile, ListDef and OutputDef; the others simply keep what the context
// holds.
int plPluParJCond(int32_t index, const char* text, ReplaceContext* context) {
    if (context == nullptr || index < 0 || index >= RPL_PARAM_COUNT)
        return QEVA_ERR_GENERAL;
    const ParamInfo& info = kParams[index];
    // Clears any held path and token positions left by the previous parameter.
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
    const JoinStateTable* table = TableOf(index);
    if (table == nullptr) {
        // The item, output, record-node and condition languages are read by a later stage.
        qevaInternalErrMsg(&context->msg, kModule, __LINE__);
        context->msg.internalCode = QEVA_ERR_GENERAL;
        return QEVA_ERR_GENERAL;
    }
    context->parser.text = text;
    context->parser.length = static_cast<int32_t>(std::strlen(text));
    rc = rplParShiftState(context, table, index);
    // Some states accept a line end and stay put, so a text such as {M "/a" without its brace runs
    // to the NUL without an error. Only the trailing-text state proves that the value was
    // complete.
    if (rc == 0 && !(context->parser.table == 0 && context->parser.state == 1))
        rc = Fail(context, kFormat, __LINE__);
    if (rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC)
        QevaLibLo_SetMessage(&context->msg, info.syntaxId, 2, info.argument, Engine(context));
    // For JnlFile the general argument error becomes -40; codes other than the argument error pass
    // through unchanged.
    if (rc == QEVA_ERR_ARGUMENT)
        rc = info.code;
    if (rc < 0)
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],%s. %s,File[%s(%d)]\n", rc, kErrParam, info.name, kModule,
                        __LINE__);
    return rc;
}

// Checks that a path is a full path, is not too long and names a readable file, in that order. The
// path must be NUL-terminated, as the read check gets no length. Exactly QEVA_MAX_PATH bytes still
// pass.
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
    // Whatever the cause, the caller gets the argument error; only the message tells the cases
    // apart.
    return rc == 0 ? 0 : Fail(context, kFormat, __LINE__);
}

namespace {

// Equal bytes, or (for existing files) the same device and inode: a different spelling or a link
// must not let the result file truncate an input before it is read.
bool SameFile(const std::string& a, const std::string& b) {
    if (qevaIsSamePath(a.c_str(), b.c_str()) != 0)
        return true;
    struct stat sa {};
    struct stat sb {};
    // stat follows symbolic links, and hard links share an inode, so both count as the same file.
    // If either stat fails, as for an output file that does not exist yet, the paths count as
    // different.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Sets the message with the shared path and both roles, then returns the code for a clash.
int Same(QevaMsgContext* ctx, const std::string& path, int32_t kind1, int32_t kind2) {
    QevaLibLo_SetMessage(ctx, "05120", 4, path.c_str(), qevaFileKindText(kind1), qevaFileKindText(kind2),
                         qevaEngineName(ctx));
    return -21;
}

} // namespace

// Rejects a schema that is also a data file, even of its own definition, and a journal data file
// that is also a master data file. Two masters may name the same data file, and schemas are not
// compared with each other. A journal on standard input has no paths to compare.
int rplParChkInputFiles(const JoinParseInfo* parse, QevaMsgContext* ctx) {
    // Sets the message itself, so its callers just test for a nonzero result.
    auto againstData = [&](const std::string& path, int32_t kind) -> int {
        for (const JoinFileDef& j : parse->journal)
            for (const std::string& d : j.paths)
                if (SameFile(path, d))
                    return Same(ctx, path, kind, QEVA_FILE_JOURNAL);
        for (const JoinFileDef& m : parse->masters)
            for (const std::string& d : m.paths)
                if (SameFile(path, d))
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
                    if (SameFile(d, md))
                        return Same(ctx, d, QEVA_FILE_JOURNAL, QEVA_FILE_MASTER);
    return 0;
}

// Compares the output path with the data files and schemas of one list; the journal flag only
// selects the role named in the message. A null path means standard output, which cannot clash
// with a file name.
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
