/*
 * Reads the four parameter files into plain records and stops at the first violation. A reader
 * resets its record, returns at once on an empty path, and otherwise gives ReadLines a lambda to
 * call for the lines that carry content. The lambda cuts off the first word, takes the value with
 * one of the form functions and lets EndsCleanly judge what is left, except for query expressions,
 * which run to the line end. Whoever finds the violation prints the message, and -1 travels up.
 * The environment must be read before the output definitions, whose default write mode comes from
 * it.
 */
#include "morvsel_defs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string_view>

#include "morvsel_msg.h"

namespace qv::morvsel {
namespace {

constexpr int kDigitsMax = 9; // more digits than this are out of every range here

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
// NUL counts as a line end, so the scanning loops below stop at the end of the text without being
// given a length.
bool IsLineEnd(char c) {
    return c == '\0' || c == '\r' || c == '\n';
}
const char* SkipBlanks(const char* p) {
    while (IsBlank(*p))
        ++p;
    return p;
}

// The first word of a line: up to a blank, tab or the line end.
std::string_view FirstWord(const char* line) {
    // A # does not end this word, unlike in Word, so LogFile#x is read as one unknown key. The
    // view points into the line buffer and holds until the next line is read.
    const char* p = line;
    while (!IsBlank(*p) && !IsLineEnd(*p))
        ++p;
    return std::string_view(line, static_cast<size_t>(p - line));
}

// The value forms. Each skips the blanks before the value, stores it and returns the position
// after it, or nullptr for a syntax error.
const char* Word(const char* p, std::string* value) {
    p = SkipBlanks(p);
    const char* start = p;
    while (!IsBlank(*p) && *p != '#' && !IsLineEnd(*p))
        ++p;
    // An empty word, as when the line ends here or a # follows, is a syntax error and not an empty
    // value.
    if (p == start)
        return nullptr;
    value->assign(start, static_cast<size_t>(p - start));
    return p;
}

const char* Quoted(const char* p, bool escapes, std::string* value) {
    p = SkipBlanks(p);
    if (*p != '"')
        return nullptr;
    const char* start = ++p;
    while (*p != '"') {
        // The line ended before the closing quote. A CR is not tested here, so one inside the
        // quotes becomes part of the value.
        if (*p == '\0' || *p == '\n')
            return nullptr;
        // The backslash and the character after it are passed together and both stay in the value:
        // "a\"b" gives the four characters a\"b. Before the line end the backslash is passed
        // alone, so that the loop cannot step over the terminator.
        if (escapes && *p == '\\' && p[1] != '\0' && p[1] != '\n')
            ++p;
        ++p;
    }
    value->assign(start, static_cast<size_t>(p - start));
    return p + 1;
}

const char* Path(const char* p, std::string* value) {
    p = SkipBlanks(p);
    if (*p == '"')
        return Quoted(p, false, value);
    const char* end = Word(p, value);
    // A quote inside an unquoted path, as in ab"c, is refused. The value is already overwritten by
    // then, so callers must not use it after nullptr.
    if (end == nullptr || value->find('"') != std::string::npos)
        return nullptr;
    return end;
}

const char* RestOfLine(const char* p, std::string* value) {
    const char* start = p;
    while (!IsLineEnd(*p))
        ++p;
    // Blanks at the end are kept; those before the text are the caller's to skip.
    value->assign(start, static_cast<size_t>(p - start));
    return p;
}

// Only blanks and tabs, then optionally a comment, may follow a value.
bool EndsCleanly(const char* p) {
    p = SkipBlanks(p);
    return *p == '#' || IsLineEnd(*p);
}

bool AllDigits(std::string_view text) {
    // Number reads an empty text as 0, so it has to be refused here.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The number of a text of digits; -1 when it has more digits than any limit here can take.
int64_t Number(std::string_view digits) {
    // Leading zeros do not count against the limit: 0000000012 gives 12 and 000 gives 0, while
    // 1234567890 has ten digits that count and gives -1.
    size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos)
        return 0;
    if (digits.size() - first > kDigitsMax)
        return -1;
    int64_t n = 0;
    for (size_t i = first; i < digits.size(); ++i)
        n = n * 10 + (digits[i] - '0');
    return n;
}

// What the messages about one file need. It holds a reference to the path, so it must not outlive
// the caller's string. The message methods return -1, which lets a line handler report and fail in
// one statement.
struct Reading {
    const std::string& path;
    FileKind kind;
    const char* Path() const { return path.c_str(); }
    const char* Kind() const { return FileKindName(kind); }
    int LineMessage(const char* number, int line) const {
        qevaCmdPutMsg(stderr, nullptr, number, 4, line, Path(), Kind(), kEngineName);
        return -1;
    }
    int KeyMessage(const char* number, const char* key) const {
        qevaCmdPutMsg(stderr, nullptr, number, 4, key, Path(), Kind(), kEngineName);
        return -1;
    }
    int SyntaxError(int line) const { return LineMessage("05514", line); }
};

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// Reads the lines of the file and hands every line that is neither empty nor a comment, and
// starts in its first column, to the handler. 0, or -1 after the first message.
int ReadLines(const Reading& r, const std::function<int(int, const char*)>& handle) {
    // Prints its own message, and refuses directories and character devices before fopen gets to
    // them.
    if (qevaCmdCheckReadFile(nullptr, r.Path(), r.kind) != 0)
        return -1;
    std::unique_ptr<FILE, FileCloser> file(fopen(r.Path(), "rb"));
    if (file == nullptr) {
        qevaCmdSysCallErrMsg(nullptr, r.kind, r.Path(), SysCall::kFopen, errno);
        return -1;
    }
    std::vector<char> buffer;
    try {
        buffer.resize(kLineBufferSize);
    } catch (const std::bad_alloc&) {
        qevaCmdPutMsg(stderr, nullptr, "03000", 1, kEngineName);
        return -1;
    }
    char* line = buffer.data();
    for (int number = 1;; ++number) {
        // The byte that tells an over-long line must not be left from an earlier, longer line.
        line[kLineMax] = '\0';
        // fgets stores at most 66561 bytes, indexes 0 to 66560, and a NUL after them. It also
        // returns a last line that has no LF; nullptr means the end or an error, which ferror
        // tells apart.
        if (fgets(line, static_cast<int>(kLineBufferSize), file.get()) == nullptr) {
            if (ferror(file.get())) {
                qevaCmdSysCallErrMsg(nullptr, r.kind, r.Path(), SysCall::kFgets, errno);
                return -1;
            }
            return 0;
        }
        // A line of 66560 bytes has its LF at index kLineMax and passes; with one byte more an
        // ordinary character stands there. A shorter line leaves the NUL set above.
        if (!IsLineEnd(line[kLineMax]))
            return r.LineMessage("05515", number);
        const char* content = SkipBlanks(line);
        // Tested before the column rule, so an indented comment is skipped and not refused.
        if (IsLineEnd(*content) || *content == '#')
            continue;
        if (content != line)
            return r.SyntaxError(number);
        int rc = 0;
        // The handlers copy values into strings and vectors, which can run out of memory. A
        // nonzero rc has been reported by the handler itself.
        try {
            rc = handle(number, line);
        } catch (const std::bad_alloc&) {
            qevaCmdPutMsg(stderr, nullptr, "03000", 1, kEngineName);
            return -1;
        }
        if (rc != 0)
            return -1;
    }
}

// The keys of the environment file and the form of each value.
enum class Form { kWord, kQuotedPlain, kQuotedEscapes, kPath };
struct EnvKey {
    const char* name;
    Form form;
};
// morvselReadEnvFile finds a key by its position here and uses the same index for its duplicate
// flags.
constexpr EnvKey kEnvKeys[] = {
    {"CharacterCode", Form::kWord},   {"InFileType", Form::kWord},
    {"SkipChar", Form::kQuotedPlain}, {"SeparateChar", Form::kQuotedEscapes},
    {"ANKmix", Form::kWord},          {"KNJmix", Form::kWord},
    {"LogFile", Form::kPath},         {"LabelLine", Form::kWord},
};
constexpr int kEnvKeyCount = sizeof kEnvKeys / sizeof kEnvKeys[0];

const char* ReadForm(Form form, const char* p, std::string* value) {
    switch (form) {
    case Form::kWord:
        return Word(p, value);
    case Form::kQuotedPlain:
        return Quoted(p, false, value);
    case Form::kQuotedEscapes:
        return Quoted(p, true, value);
    case Form::kPath:
        return Path(p, value);
    }
    return nullptr;
}

} // namespace

int DefaultWriteMode(const EnvRecord& env) {
    return env.label_line == 1 ? kWriteWithLabel : kWriteHitsOnly;
}

int morvselReadEnvFile(const std::string& path, EnvRecord* env) {
    *env = EnvRecord{};
    if (path.empty())
        return 0;
    Reading r{path, FileKind::kEnvironment};
    bool seen[kEnvKeyCount] = {};
    return ReadLines(r, [&](int number, const char* line) {
        std::string_view key = FirstWord(line);
        int k = 0;
        while (k < kEnvKeyCount && key != kEnvKeys[k].name)
            ++k;
        if (k == kEnvKeyCount)
            return r.LineMessage("05511", number);
        const char* name = kEnvKeys[k].name;
        if (seen[k])
            return r.KeyMessage("05513", name);
        seen[k] = true;
        std::string value;
        // The key starts the line, so its length is the offset of the value. SkipChar "" stores an
        // empty string, which stays distinct from a key that was not given.
        const char* end = ReadForm(kEnvKeys[k].form, line + key.size(), &value);
        if (end == nullptr || !EndsCleanly(end))
            return r.SyntaxError(number);
        std::string_view n(name);
        if (n == "ANKmix" || n == "KNJmix" || n == "LabelLine") {
            // Text that is not all digits, such as -1 or 2x, and numbers of more than nine
            // significant digits both end as -1 and get the same message. LabelLine takes just 0
            // and 1.
            int64_t v = AllDigits(value) ? Number(value) : -1;
            if (v < 0 || (n == "LabelLine" && v > 1))
                return r.KeyMessage("05512", name);
            // Out of the engine's range: it refuses the value against its key.
            int32_t as_int = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
            (n == "ANKmix" ? env->ank_mix : n == "KNJmix" ? env->knj_mix : env->label_line) = as_int;
        } else if (n == "CharacterCode") {
            env->character_code = value;
        } else if (n == "InFileType") {
            env->in_file_type = value;
        } else if (n == "SkipChar") {
            env->skip_char = value;
        } else if (n == "SeparateChar") {
            env->separate_char = value;
        } else {
            // Takes whatever key is left, so a key added to kEnvKeys needs its own branch above or
            // its value lands here.
            env->log_file = value;
        }
        return 0;
    });
}

int morvselReadQueryDef(const std::string& path, QueryTable* table) {
    *table = QueryTable{};
    if (path.empty())
        return 0;
    Reading r{path, FileKind::kQueryDef};
    return ReadLines(r, [&](int number, const char* line) {
        std::string_view word = FirstWord(line);
        if (!AllDigits(word))
            return r.LineMessage("05528", number);
        int64_t n = Number(word);
        if (n < 1 || n > kQueryMax) {
            // A number is counted once, so this count means that every slot from 1 to 1000 is
            // filled. Then 1001 is reported as 05524; with a slot still free it is 05528.
            if (table->count == kQueryMax) {
                qevaCmdPutMsg(stderr, nullptr, "05524", 2, r.Path(), kEngineName);
                return -1;
            }
            return r.LineMessage("05528", number);
        }
        // The number is the index; slot 0 stays unused.
        if (table->expressions[n]) {
            qevaCmdPutMsg(stderr, nullptr, "05526", 3, static_cast<int>(n), r.Path(), kEngineName);
            return -1;
        }
        std::string expression;
        // A # after the number belongs to the expression: 7 # x gives the expression # x, while 7
        // alone is a syntax error.
        RestOfLine(SkipBlanks(line + word.size()), &expression);
        if (expression.empty())
            return r.SyntaxError(number);
        table->expressions[n] = std::move(expression);
        // Counts distinct numbers; gaps between them are found later by morvselCheckDefs.
        ++table->count;
        return 0;
    });
}

int morvselReadOutputDef(const std::string& path, OutputTable* table, const EnvRecord& env) {
    *table = OutputTable{};
    int default_mode = DefaultWriteMode(env);
    if (path.empty()) {
        // Without a file the count stays -1, and slot 1 carries the mode for the single expression
        // that morvselCheckDefs then allows.
        table->modes[1] = default_mode;
        return 0;
    }
    // From here on the count tells that a file was given, even when it holds no entries.
    table->count = 0;
    Reading r{path, FileKind::kOutputDef};
    return ReadLines(r, [&](int number, const char* line) {
        std::string_view word = FirstWord(line);
        // Number and mark form one word: 12>> splits into 12 and >>. With a blank between them, 5
        // > out reads > as the path and fails on the text after it; 5>out has the unknown mark
        // >out.
        size_t digits = 0;
        while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9')
            ++digits;
        int64_t n = digits > 0 ? Number(word.substr(0, digits)) : -1;
        if (n < 1 || n > kQueryMax)
            return r.LineMessage("05528", number);
        std::string_view mark = word.substr(digits);
        int mode = 0;
        if (mark.empty() || mark == ">") {
            mode = default_mode;
        } else if (mark == ">>") {
            mode = kWriteAppend;
        } else {
            qevaCmdPutMsg(stderr, nullptr, "05521", 3, number, r.Path(), kEngineName);
            return -1;
        }
        if (table->paths[n]) {
            qevaCmdPutMsg(stderr, nullptr, "05527", 3, static_cast<int>(n), r.Path(), kEngineName);
            return -1;
        }
        std::string value;
        const char* end = Path(line + word.size(), &value);
        if (end == nullptr || !EndsCleanly(end))
            return r.SyntaxError(number);
        table->paths[n] = std::move(value);
        table->modes[n] = mode;
        ++table->count;
        return 0;
    });
}

int morvselReadInputDef(const std::string& path, InputRecord* input) {
    *input = InputRecord{};
    if (path.empty())
        return 0;
    // A file without data lines leaves 0, which morvselCheckDefs refuses; -1 means no file and
    // passes.
    input->count = 0;
    Reading r{path, FileKind::kInputDef};
    return ReadLines(r, [&](int number, const char* line) {
        std::string_view word = FirstWord(line);
        const char* at = nullptr;
        bool schema = false;
        if (word == "SchemaFile") {
            if (input->schema)
                return r.KeyMessage("05513", "SchemaFile");
            schema = true;
            at = line + word.size();
        } else if (word == "DataFile") {
            at = line + word.size();
        } else if (word.find_first_of("/\\") != std::string_view::npos) {
            // A quoted path with blanks works too: in "/my dir/f" the first word is "/my, the
            // separator in it is enough, and Path then reads the whole from the quote on.
            at = line; // the server's form: the path alone, from the first column
        } else {
            return r.LineMessage("05511", number);
        }
        std::string value;
        const char* end = Path(at, &value);
        if (end == nullptr || !EndsCleanly(end))
            return r.SyntaxError(number);
        if (schema) {
            input->schema = std::move(value);
        } else {
            // Data files may repeat and keep the order of their lines.
            input->data.push_back(std::move(value));
            ++input->count;
        }
        return 0;
    });
}

} // namespace qv::morvsel
