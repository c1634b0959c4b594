/*
 * Turns one line of rule source text into a checked LINETOKEN. conv_iniline drives the work:
 * comment lines go to do_comment, section headers to get_inisection, and other lines pass through
 * get_inikey, get_inivalue and check_inivalue, where each step reads what the one before left in
 * the token. Lines are not independent: the remembered separator and the use counts and switches
 * in the caller's SAVEVAR list carry over from one line to the next. ClearRememberedSeparator and
 * reset_savevariable set that state back, and conv_iniline calls neither.
 */
#include "rule_source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "binrule_format.h"
#include "code_page.h"
#include "rule_report.h"

using namespace qv::rule;

namespace {

constexpr uint32_t kNoArgument2 = 10049;
constexpr uint32_t kNoArgument3 = 10069;
constexpr uint32_t kNoArgument4 = 10089;
// Shared by chgreg and conv_iniline; the name in the trace record tells them apart.
constexpr uint32_t kFailed = 10109;
constexpr uint32_t kMaxOver = 10209;
constexpr uint32_t kNoMemoryPoint = 10309;

// The first separator given explicitly is the one kept; later ones apply to their own line. There
// is one copy for the process, so two compiles running at once would mix their separators.
char g_separator = 0; // the section's remembered PositionParam separator; 0 when none yet

// Control bytes and NUL count as blank too. The parameter is unsigned because a signed char of
// 0x80 or above would be negative and pass as blank, eating double-byte characters.
bool IsBlank(unsigned char c) {
    return c <= 0x20;
}

std::string_view SkipBlank(std::string_view text) {
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

// Steps back by bytes, not characters. That does not split a Shift_JIS character, since its trail
// bytes start at 0x40.
std::string_view TrimBlank(std::string_view text) {
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Bytes of the character at text[i]: 2 for a lead byte of the code page followed by a byte.
size_t CharBytes(uint32_t code_page, std::string_view text, size_t i) {
    return i + 1 < text.size() && qv::platform::IsDBCSLeadByteEx(code_page, static_cast<unsigned char>(text[i])) ? 2
                                                                                                                 : 1;
}

// Position of the first single-byte `c`, npos when none.
size_t FindSingleByte(std::string_view text, char c) {
    uint32_t code_page = qv::platform::GetACP();
    for (size_t i = 0; i < text.size(); i += CharBytes(code_page, text, i)) {
        // Stepping by whole characters keeps a trail byte from being taken for `c`: in Shift_JIS
        // the pair 0x83 0x5D ends in the code of "]", and the loop jumps over both bytes.
        if (text[i] == c && CharBytes(code_page, text, i) == 1)
            return i;
    }
    return std::string_view::npos;
}

struct KeyName {
    const char* name;
    int32_t kind;
};
// Names are compared exactly, case included. A new kind also needs its case in ValueCheck::Run, or
// its lines end as bad values.
constexpr KeyName kKeys[] = {
    {"Pattern", RULE_KEY_PATTERN},  {"PositionParam", kKeyPositionParam}, {"CsvParam", kKeyCsvParam},
    {"TitleParam", kKeyTitleParam}, {"SetParam", kKeySetParam},           {"ColumnParam", kKeyColumnParam},
};

// The checks of one line, with the messages they print.
class ValueCheck {
public:
    ValueCheck(CMDINFO* info, LINETOKEN* token, const char* lineno, const char* path, SAVEVAR* vars)
        : info_(info), token_(token), lineno_(lineno), path_(path), vars_(vars) {}

    // Each check returns RULE_OK or prints one message and returns RULE_FORMAT_ERROR, so callers
    // must not report the failure again.
    int Run() {
        switch (token_->kind) {
        case RULE_KEY_PATTERN:
            return Pattern();
        case kKeyPositionParam:
            return Position();
        case kKeyCsvParam:
            return Csv();
        case kKeyTitleParam:
            return Title();
        case kKeySetParam:
            return Set();
        case kKeyColumnParam:
            return Column();
        default:
            return BadWhole();
        }
    }

private:
    // There is no range check here; the checks test Parts() before they ask for a part that may be
    // absent.
    const std::string& Part(int i) const { return token_->parts[i]; }
    int Parts() const { return token_->part_count; }

    int BadValue(const std::string& value) {
        RuleMessage(kMsgBadValue, lineno_, value.c_str(), path_);
        return RULE_FORMAT_ERROR;
    }
    int BadWhole() { return BadValue(token_->value); }

    int Pattern() {
        const std::string& value = token_->value;
        if (value.empty() || value.size() > RULE_PATTERN_MAX)
            return BadWhole();
        // A trial compile: the program is freed at once and the token keeps the pattern's text as
        // written, leading ".*" included.
        regexp* program = chgreg(info_, value.c_str());
        if (program == nullptr)
            return BadWhole();
        free_regprog(&program);
        token_->pattern = value;
        return RULE_OK;
    }

    // The variable named in part i, defined and enabled, into *item.
    int Defined(int i, int32_t* item) {
        // An empty name is reported as a bad value rather than as an unknown variable.
        if (Part(i).empty())
            return BadValue(Part(i));
        int found = check_savevariable(info_, vars_, Part(i).c_str());
        if (found < 0) {
            RuleMessage(kMsgNoVariable, lineno_, Part(i).c_str(), path_);
            return RULE_FORMAT_ERROR;
        }
        *item = found;
        return RULE_OK;
    }
    // The target variable in part i, counted against its limit once it is known to be defined.
    int Target(int i) {
        int32_t item = 0;
        int result = Defined(i, &item);
        if (result != RULE_OK)
            return result;
        // Counting comes after the lookup because count_savevariable ignores whether the variable
        // is enabled.
        if (count_savevariable(info_, vars_, Part(i).c_str()) < 0)
            return BadWhole();
        token_->target_item = item;
        return RULE_OK;
    }
    // The optional source variable in part i (when the line has that many parts).
    int Source(int i) { return Parts() <= i ? RULE_OK : Defined(i, &token_->source_item); }
    // The target sits at part `target` and the optional source right after it. The target goes
    // first, so its use stays counted even when the source then fails.
    int Variables(int target) {
        int result = Target(target);
        return result != RULE_OK ? result : Source(target + 1);
    }
    // Writes the number straight into the token. `dash` allows a final "-", which sets to_end.
    bool Order(int i, bool dash) {
        return check_strorder(info_, Part(i).c_str(), dash ? 1 : 0, &token_->order, &token_->to_end) == 0;
    }

    // Parts are separator, order, target and optional source. The value "\,,2-,host" arrives as
    // ",", "2-" and "host": the separator is a comma, the order 2, to_end is 1 and the target is
    // "host".
    int Position() {
        if (Parts() != 3 && Parts() != 4)
            return BadWhole();
        // The size is in bytes, so a double-byte character is refused as a separator.
        if (Part(0).size() > 1)
            return BadWhole();
        // An empty part takes the remembered separator, else the default, which is not itself
        // remembered. First parts of tab, empty, ";" and empty again give tab, tab, ";" and tab.
        if (Part(0).empty()) {
            token_->separator[0] = g_separator != 0 ? g_separator : RULE_DEFAULT_SEPARATOR;
        } else {
            token_->separator[0] = Part(0)[0];
            if (g_separator == 0)
                g_separator = Part(0)[0];
        }
        if (!Order(1, true))
            return BadWhole();
        return Variables(2);
    }
    int Csv() {
        if ((Parts() != 2 && Parts() != 3) || !Order(0, true))
            return BadWhole();
        return Variables(1);
    }
    int Title() {
        if (Parts() != 4 && Parts() != 5)
            return BadWhole();
        // No dash is allowed here: "3-" keeps its dash, the number conversion stops at it and the
        // line is refused.
        if (Part(0).size() > RULE_TEXT_MAX || Part(1).size() > RULE_TEXT_MAX || !Order(2, false))
            return BadWhole();
        token_->title1 = Part(0);
        token_->title2 = Part(1);
        return Variables(3);
    }
    // Exactly two parts, the text and the target; this key takes no source variable.
    int Set() {
        if (Parts() != 2 || Part(0).size() > RULE_TEXT_MAX)
            return BadWhole();
        token_->set_text = Part(0);
        return Target(1);
    }
    static bool Column(const std::string& text, int32_t* value) {
        if (text.empty())
            return false;
        char* end = nullptr;
        // strtoul sets errno on overflow but does not clear it, so an old error would otherwise
        // refuse a good number.
        errno = 0;
        unsigned long number = std::strtoul(text.c_str(), &end, 10);
        // Conversion must reach the end of the text, so "12x" fails. Columns and lengths count
        // from 1, so 0 fails too.
        if (errno != 0 || *end != '\0' || number < 1 || number > RULE_COLUMN_MAX)
            return false;
        *value = static_cast<int32_t>(number);
        return true;
    }
    int Column() {
        if (Parts() != 3 && Parts() != 4)
            return BadWhole();
        if (!Column(Part(0), &token_->start_column) || !Column(Part(1), &token_->length))
            return BadWhole();
        return Variables(2);
    }

    // All pointers are borrowed from the caller for one Run; nothing here frees them.
    CMDINFO* info_;
    LINETOKEN* token_;
    const char* lineno_;
    const char* path_;
    SAVEVAR* vars_;
};

// Below 0 the variable is off. do_comment turns -1 into 0 and reset_savevariable turns 0 back into
// -1, while a value above 0 stays on through both.
bool Enabled(const SAVEVAR* node) {
    return node->enable >= 0;
}

} // namespace

// get_inisection does not do this on a section header, so the code that walks the sections has to
// call it.
void ClearRememberedSeparator(void) {
    g_separator = 0;
}

// Assigning a fresh token empties its strings and restores the default numbers; the token object
// itself stays with the caller.
void free_linetoken(CMDINFO* info, LINETOKEN* token) {
    (void)info;
    if (token != nullptr)
        *token = LINETOKEN{};
}

// Returns 0 or -1, and leaves *order at 0 on failure. *to_end is set to 1 but not cleared here, so
// the caller must start from a reset token. "3-" with the dash allowed gives order 3 and to_end 1;
// "-" alone fails because no digits remain.
int check_strorder(CMDINFO* info, const char* text, int dash_allowed, int32_t* order, char* to_end) {
    (void)info;
    if (order == nullptr)
        return -1;
    *order = 0;
    if (text == nullptr)
        return -1;
    std::string digits(text);
    if (dash_allowed && !digits.empty() && digits.back() == '-') {
        if (to_end != nullptr)
            *to_end = 1;
        digits.pop_back();
    }
    // The length limit applies before conversion, so leading zeros count as digits.
    if (digits.empty() || digits.size() > RULE_ORDER_DIGITS_MAX)
        return -1;
    char* end = nullptr;
    errno = 0;
    unsigned long number = std::strtoul(digits.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || end == digits.c_str() || number < 1 || number > RULE_ORDER_MAX)
        return -1;
    *order = static_cast<int32_t>(number);
    return 0;
}

// Returns the item number of the first enabled variable of that name, or -1. A disabled entry is
// passed over, so a later one with the same name can still be found.
int check_savevariable(CMDINFO* info, SAVEVAR* vars, const char* name) {
    (void)info;
    if (name == nullptr)
        return -1;
    for (SAVEVAR* node = vars; node != nullptr; node = node->next) {
        if (std::strcmp(node->varname, name) == 0 && Enabled(node))
            return static_cast<int>(node->item);
    }
    return -1;
}

int count_savevariable(CMDINFO* info, SAVEVAR* vars, const char* name) {
    if (name == nullptr)
        return -1;
    for (SAVEVAR* node = vars; node != nullptr; node = node->next) {
        if (std::strcmp(node->varname, name) != 0)
            continue;
        // A maxuse of 0 or less means no limit. With maxuse 2 the calls return 1, 2 and then -1,
        // and the count stays at 2.
        if (node->maxuse > 0 && node->count >= node->maxuse) {
            RuleTrace(info, 3, "count_savevariable-maxover", kMaxOver, name);
            return -1;
        }
        return ++node->count;
    }
    return -1;
}

void reset_savevariable(CMDINFO* info, SAVEVAR* vars) {
    (void)info;
    for (SAVEVAR* node = vars; node != nullptr; node = node->next) {
        node->count = 0;
        if (node->enable == 0)
            node->enable = -1;
    }
}

// A comment can switch a variable on: after the ";" and any blanks it must read
// RULE_ENABLE_VARIABLE, "=" and the name. Other comments have no effect.
void do_comment(CMDINFO* info, const char* comment, SAVEVAR* vars) {
    (void)info;
    if (comment == nullptr)
        return;
    std::string_view text(comment);
    if (!text.empty() && text.front() == ';')
        text.remove_prefix(1);
    text = TrimBlank(SkipBlank(text));
    std::string_view word = RULE_ENABLE_VARIABLE;
    // The size test demands "=" and at least one byte of name, and must come before
    // text[word.size()] is read. No blank is accepted before "=", and one after it becomes part of
    // the name.
    if (text.substr(0, word.size()) != word || text.size() < word.size() + 2 || text[word.size()] != '=')
        return;
    std::string name(text.substr(word.size() + 1));
    for (SAVEVAR* node = vars; node != nullptr; node = node->next) {
        if (name == node->varname) {
            // A value above 0 must not become 0, or the next reset_savevariable would switch that
            // variable off.
            if (node->enable == -1)
                node->enable = 0;
            return;
        }
    }
}

// The caller releases the result with free_regprog. Since leading ".*" pairs are dropped, register
// 0 of a later search starts after them: ".*abc" on "xabc" reports "abc".
regexp* chgreg(CMDINFO* info, const char* pattern) {
    RuleTrace(info, 3, "chgreg", kTraceEntry);
    regexp* program = reg_compile(esv_reg_deltopdotast(pattern));
    if (program == nullptr) {
        RuleTrace(info, 1, "chgreg", kFailed);
        return nullptr;
    }
    RuleTrace(info, 3, "chgreg", 99999);
    return program;
}

// Clearing the caller's pointer makes a second call harmless, as reg_free accepts NULL.
void free_regprog(regexp** program) {
    if (program == nullptr)
        return;
    reg_free(*program);
    *program = nullptr;
}

// RULE_NOTHING means the line does not start with "[", which tells conv_iniline to read it as a
// key line.
int get_inisection(CMDINFO* info, const char* text, LINETOKEN* token, const char* lineno, const char* path) {
    (void)info;
    std::string_view line(text);
    if (line.empty() || line.front() != '[')
        return RULE_NOTHING;
    std::string_view filter = "[" RULE_SECTION_FILTER "]";
    if (line.substr(0, filter.size()) == filter) {
        // Nothing may follow the closing bracket, not even a blank.
        if (line.size() == filter.size()) {
            token->section = RULE_SECTION_FILTER;
            return RULE_OK;
        }
        RuleMessage(kMsgBadString, lineno, std::string(line.substr(filter.size())).c_str(), path);
        return RULE_FORMAT_ERROR;
    }
    size_t close = FindSingleByte(line, ']');
    if (close == std::string_view::npos) {
        RuleMessage(kMsgNoSection, lineno, path);
    } else {
        // line[0] is "[", so close is at least 1 and close - 1 cannot wrap; "[]" reports an empty
        // name.
        RuleMessage(kMsgBadSection, lineno, std::string(line.substr(1, close - 1)).c_str(), path);
    }
    return RULE_FORMAT_ERROR;
}

int get_inikey(CMDINFO* info, const char* text, LINETOKEN* token, const char* lineno, const char* path) {
    (void)info;
    std::string_view line(text);
    size_t equal = FindSingleByte(line, '=');
    if (equal == std::string_view::npos) {
        RuleMessage(kMsgBadKey, lineno, text, path);
        return RULE_FORMAT_ERROR;
    }
    // The first "=" splits the line and blanks are trimmed from the key alone: "Pattern = a=b"
    // gives the key "Pattern" and the value " a=b", leading blank included.
    std::string key(TrimBlank(line.substr(0, equal)));
    for (const KeyName& k : kKeys) {
        if (key == k.name) {
            token->key = key;
            token->kind = k.kind;
            token->value = std::string(line.substr(equal + 1));
            return RULE_OK;
        }
    }
    RuleMessage(kMsgBadKey, lineno, key.c_str(), path);
    return RULE_FORMAT_ERROR;
}

// Cuts the value at unescaped commas: "a\,b,c\t" becomes the two parts "a,b" and "c" plus a tab.
// On failure the parts filled so far stay in the token until conv_iniline empties it.
int get_inivalue(CMDINFO* info, const char* text, LINETOKEN* token, const char* lineno, const char* path) {
    (void)info;
    (void)text;
    const std::string& value = token->value;
    // A pattern stays whole, because commas and backslashes in it belong to the regular
    // expression.
    if (token->kind == RULE_KEY_PATTERN) {
        token->parts[0] = value;
        token->part_count = 1;
        return RULE_OK;
    }
    uint32_t code_page = qv::platform::GetACP();
    int count = 1;
    std::string part;
    auto too_long = [&] { return part.size() > RULE_PART_LENGTH_MAX; };
    auto bad = [&] {
        RuleMessage(kMsgBadValue, lineno, value.c_str(), path);
        return RULE_FORMAT_ERROR;
    };
    for (size_t i = 0; i < value.size();) {
        char c = value[i];
        size_t bytes = CharBytes(code_page, value, i);
        // Double-byte characters are tested first, since a Shift_JIS trail byte can be 0x5C, the
        // code of the backslash.
        if (bytes == 2) {
            part.append(value, i, 2);
            i += 2;
        } else if (c == '\\') {
            if (i + 1 >= value.size())
                break; // a final backslash is dropped
            // An escaped double-byte character is copied whole, so its trail byte is not read as a
            // new character.
            size_t next = CharBytes(code_page, value, i + 1);
            if (next == 1 && value[i + 1] == 't') {
                part += '\t';
            } else {
                part.append(value, i + 1, next);
            }
            i += 1 + next;
        } else if (c == ',') {
            // Refused before the store, so the highest index written is RULE_PART_MAX - 1.
            if (count == RULE_PART_MAX)
                return bad();
            token->parts[count - 1] = std::move(part);
            part.clear();
            ++count;
            ++i;
        } else {
            part += c;
            ++i;
        }
        if (too_long())
            return bad();
    }
    // The last part has no comma to close it. An empty value therefore gives one empty part, and
    // "a," gives "a" and an empty one.
    token->parts[count - 1] = std::move(part);
    token->part_count = count;
    return RULE_OK;
}

int check_inivalue(CMDINFO* info, LINETOKEN* token, const char* lineno, const char* path, SAVEVAR* vars) {
    return ValueCheck(info, token, lineno, path, vars).Run();
}

// Returns RULE_OK with a filled token, RULE_NOTHING for a blank or comment line, or an error. In
// the last two cases a token that was passed ends up empty.
int conv_iniline(CMDINFO* info, const char* line, LINETOKEN* token, const char* lineno, const char* path,
                 SAVEVAR* vars) {
    constexpr const char* kName = "conv_iniline";
    if (info == nullptr)
        return RULE_NO_ARGUMENT;
    RuleTrace(info, 3, kName, kTraceEntry);
    if (line == nullptr || token == nullptr || lineno == nullptr) {
        RuleTrace(info, 1, kName, line == nullptr ? kNoArgument2 : token == nullptr ? kNoArgument3 : kNoArgument4);
        return RULE_NO_ARGUMENT;
    }
    if (path == nullptr)
        path = "";
    int result = RULE_OK;
    try {
        // Resetting first matters beyond old strings: check_strorder does not clear to_end, so a 1
        // from the previous line would survive. The copy below can throw, hence the try around
        // both.
        free_linetoken(info, token);
        std::string copy(SkipBlank(line));
        if (copy.empty())
            return RULE_NOTHING;
        if (copy.front() == ';') {
            do_comment(info, copy.c_str(), vars);
            return RULE_NOTHING;
        }
        result = get_inisection(info, copy.c_str(), token, lineno, path);
        if (result == RULE_NOTHING) {
            result = get_inikey(info, copy.c_str(), token, lineno, path);
            if (result == RULE_OK)
                result = get_inivalue(info, copy.c_str(), token, lineno, path);
            if (result == RULE_OK)
                result = check_inivalue(info, token, lineno, path, vars);
        }
    } catch (const std::bad_alloc&) {
        RuleMessage(kMsgNoMemory, CommandLineOf(info));
        RuleTrace(info, 1, kName, kNoMemoryPoint);
        result = RULE_NO_MEMORY;
    }
    // Running out of memory joins the other failures here. The token is emptied, but use counts
    // and a separator already remembered are not rolled back.
    if (result != RULE_OK) {
        free_linetoken(info, token);
        // The trace data is the raw bytes of the int, not its digits.
        RuleTrace(info, 1, kName, kFailed, std::string_view(reinterpret_cast<const char*>(&result), sizeof result));
        return result;
    }
    RuleTrace(info, 3, kName, kTraceEnd);
    return RULE_OK;
}
