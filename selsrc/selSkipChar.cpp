/*
 * Turns the option texts for skip characters and separators into a malloc'ed byte string in the
 * options and a table with one mark per byte value. selEnterSkip cuts its text at commas and hands
 * each trimmed piece to SkipItem, while ParseSeparators walks its text byte by byte. Texts that
 * break a rule end in Refuse, which writes the trace, sets the message and gives back the error
 * code. A refused text leaves an empty result, not a partial one.
 */
#include "selsrc/selSkipChar.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selComFunc.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selSkipChar";
constexpr int kSkipArgument = 4;
constexpr int kSeparateArgument = 5;
constexpr const char* kDefaultSeparators = "\t !$%&'()*+-./:;=?@[\\^_`{|}~";

QevaBuf* Trace(QevaMsgContext* ctx) { return ctx != nullptr ? ctx->errTrace : nullptr; }

// Returns `code` unchanged, so a caller can refuse and return in one statement. `line` is the
// caller's __LINE__, as one taken here would be the same for each refusal. The default id stands
// for bad content; callers pass 05102 for a text that is too long.
int Refuse(QevaMsgContext* ctx, const char* what, int argument, int code, int line, const char* id = "05100") {
    qevaAddErrTrace(Trace(ctx), "[ERR][%d],%s. File[%s(%d)]\n", code, what, kModule, line);
    QevaLibLo_SetMessage(ctx, id, 2, argument, qevaEngineName(ctx));
    return code;
}

// Gives -1 for the terminator too, so a parser that looks ahead stops at the end of the text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Codes without a case of their own, such as 2 and 3, get A1 A1.
std::string IdeographicSpace(int32_t code) {
    switch (code) {
    case 0:
        return "\xE3\x80\x80";
    case 1:
        return "\x81\x40";
    case 6:
    case 7:
        return "\xA1\x40";
    default:
        return "\xA1\xA1";
    }
}

// One skip item, trimmed; false when refused.
bool SkipItem(const std::string& item, int32_t lineFeedMode, const SelOptions& options, std::string& out) {
    // The size decides the form: two bytes can only be a letter escape, since a byte code takes
    // three.
    if (item.size() == 2) {
        if (item[0] != '\\') return false;
        switch (item[1]) {
        case 'n':
        case 'N':
            if (options.inFileType == SEL_INPUT_CSV) return false;
            out += lineFeedMode == 1 ? "\r\n" : "\n";
            return true;
        case 't':
        case 'T':
            out += '\t';
            return true;
        // Case matters here, unlike for "n" and "t": "s" is the one-byte blank, "S" the
        // ideographic space.
        case 's':
            out += ' ';
            return true;
        case 'S':
            out += IdeographicSpace(options.charCode);
            return true;
        default:
            return false;
        }
    }
    // Empty pieces and single bare characters end here, so a doubled comma is refused as well.
    if (item.size() < 3) return false;
    std::string bytes;
    for (size_t i = 0; i < item.size();) {
        if (item[i] == ' ') {
            ++i;
            continue;
        }
        // The bound is tested before the digits, which keeps the look-ahead inside the item. In
        // "\E3 \80 \80" the first code takes positions 0 to 2, the blank at 3 is passed over and
        // the next code begins at 4.
        if (item[i] != '\\' || i + 2 >= item.size() + 0 || HexValue(item[i + 1]) < 0 || HexValue(item[i + 2]) < 0) {
            return false;
        }
        bytes += static_cast<char>(HexValue(item[i + 1]) * 16 + HexValue(item[i + 2]));
        i += 3;
    }
    // The item must be exactly one character. In UTF-8 "\E3\80" gives two bytes where the lead
    // byte asks for three, and "\41\42" gives two where one is asked for, so both are refused.
    if (bytes.empty() || static_cast<size_t>(selGetCharLength(options.charCode, (bytes + '\0').c_str())) != bytes.size()) {
        return false;
    }
    // A single byte must not be one that the input format itself relies on, such as a quote or
    // line end in CSV or an angle bracket in XML. NUL is refused for both types.
    if (bytes.size() == 1) {
        unsigned char c = static_cast<unsigned char>(bytes[0]);
        bool refused = options.inFileType == SEL_INPUT_XML ? (c >= 0x01 && c <= 0x06) || c == '<' || c == '>' || c == ']'
                                                           : c == '"' || c == ',' || c == '\n' || c == '\r';
        if (refused || c == 0) return false;
    }
    out += bytes;
    return true;
}

// Line ends need no test for CSV: the "\n" escape is XML only, raw control bytes are refused and
// byte codes begin at 20.
bool SeparatorAllowed(int32_t inFileType, unsigned char c) {
    if (inFileType == SEL_INPUT_XML) return c != '<' && c != '>' && c != ']';
    return c != '"' && c != ',';
}

// Parses a SeparateChar list into `table`; false when refused.
bool ParseSeparators(int32_t inFileType, const char* text, int32_t lineFeedMode, uint8_t* table) {
    bool xml = inFileType == SEL_INPUT_XML;
    bool expectItem = true;  // at the start or after a comma
    bool any = false;
    // Returns false and marks nothing for a reserved byte. The calls that ignore the result pass
    // bytes which the input type at that point allows.
    auto mark = [&](unsigned char c) {
        if (!SeparatorAllowed(inFileType, c)) return false;
        table[c] = 1;
        any = true;
        return true;
    };
    for (size_t i = 0; text[i] != '\0';) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == ',') {
            if (expectItem) return false;
            expectItem = true;
            ++i;
            continue;
        }
        if (c == '\\') {
            if (!expectItem) return false;  // an escape must begin an item
            char e = text[i + 1];
            size_t used = 2;
            if (e == 'n' && xml) {
                mark('\n');
                if (lineFeedMode == 1) table['\r'] = 1;
            } else if (e == 't') {
                mark('\t');
            } else if (e == 's') {
                mark(' ');
            } else if (e == '\\') {
                if (!mark('\\')) return false;
            } else if ((e == '"' || e == ',') && xml) {
                // The comma belongs to the escape here and does not end the item.
                mark(static_cast<unsigned char>(e));
            } else if (e >= '2' && e <= '7' && HexValue(text[i + 2]) >= 0) {
                // The first digit keeps the value between 20 and 7F. Reading text[i + 2] stays
                // within the text, because `e` is not the terminator. "\2F" gives 2 * 16 + 15 =
                // 47, the slash.
                int value = HexValue(e) * 16 + HexValue(text[i + 2]);
                if (value == 0x7F || !mark(static_cast<unsigned char>(value))) return false;
                used = 3;
            } else {
                return false;
            }
            i += used;
            // After an escape the item ends: only blanks, then a comma or the end.
            while (text[i] == ' ') ++i;
            if (text[i] != '\0' && text[i] != ',') return false;
            expectItem = false;
            continue;
        }
        // Plain characters may stand side by side, so "ab" marks two bytes. Bytes above 7E are
        // refused, and with them multi-byte characters.
        if (c < 0x21 || c > 0x7E || !mark(c)) return false;
        expectItem = false;
        ++i;
    }
    // expectItem is still true after a trailing comma and for a text of blanks, so both are
    // refused.
    return any && !expectItem;
}

}  // namespace

extern "C" {

// On entry skipText must be null or come from malloc, because it is freed before anything else.
// The new text belongs to the options, and whoever holds them frees it. A null or empty text
// succeeds with no skip text.
int selEnterSkip(const char* text, int32_t lineFeedMode, SelOptions* options, QevaMsgContext* ctx) {
    std::free(options->skipText);
    options->skipText = nullptr;
    options->skipLength = 0;
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    size_t length = std::strlen(text);
    if (length > SEL_OPTION_TEXT_MAX) {
        return Refuse(ctx, "SkipChar is too long", kSkipArgument, QEVA_ERR_SKIP_CHAR, __LINE__, "05102");
    }
    std::string skip;
    // Room for the longest possible piece, the whole text, and its terminator.
    std::string item(length + 1, '\0');
    int32_t start = 0;
    while (true) {
        int32_t position = -1;
        int32_t index = -1;
        // The character code is passed along so that a comma byte inside a multi-byte character
        // does not split the text.
        int found = selDivideChar(options->charCode, text, start, ",", &position, &index, item.data());
        std::string piece(item.c_str());
        selTrimSpace(piece.data(), ctx);
        // Trimming works in place and only moves the terminator, so the string's own length must
        // follow; otherwise " \t " would still count as four bytes and miss the two-byte escapes.
        piece.resize(std::strlen(piece.c_str()));
        if (found < 0 || !SkipItem(piece, lineFeedMode, *options, skip)) {
            return Refuse(ctx, "Skip char setup error", kSkipArgument, QEVA_ERR_SKIP_CHAR, __LINE__);
        }
        if (found == 0) break;
        start = position + 1;
        if (text[start] == '\0') {
            return Refuse(ctx, "Skip char setup error", kSkipArgument, QEVA_ERR_SKIP_CHAR, __LINE__);
        }
    }
    options->skipText = static_cast<char*>(std::malloc(skip.size() + 1));
    if (options->skipText == nullptr) {
        return qevaMemoryShortMsg(ctx, "malloc", errno, kModule, __LINE__);
    }
    // The terminator is copied as well, but skipLength does not count it.
    std::memcpy(options->skipText, skip.c_str(), skip.size() + 1);
    options->skipLength = static_cast<int32_t>(skip.size());
    return 0;
}

int selSetSeparateCharacter(int32_t inFileType, SelSeparateData* data, const char* text, int32_t lineFeedMode,
                            QevaMsgContext* ctx) {
    std::memset(data->table, 0, sizeof data->table);
    if (text == nullptr || text[0] == '\0') {
        for (const char* p = kDefaultSeparators; *p != '\0'; ++p) {
            data->table[static_cast<unsigned char>(*p)] = 1;
        }
        // Each type adds bytes that are reserved only for the other: XML gets the quote and comma,
        // CSV gets "<", ">" and "]".
        if (inFileType == SEL_INPUT_XML) {
            data->table['\n'] = data->table['"'] = data->table[','] = 1;
            if (lineFeedMode == 1) data->table['\r'] = 1;
        } else {
            data->table['<'] = data->table['>'] = data->table[']'] = 1;
        }
        return 0;
    }
    if (std::strlen(text) > SEL_OPTION_TEXT_MAX) {
        return Refuse(ctx, "SeparateChar is too long", kSeparateArgument, QEVA_ERR_SEPARATE_CHAR, __LINE__, "05102");
    }
    if (!ParseSeparators(inFileType, text, lineFeedMode, data->table)) {
        // Parsing may have marked bytes before it failed, as "a" in "a,,b", so the table is
        // cleared again.
        std::memset(data->table, 0, sizeof data->table);
        return Refuse(ctx, "SeparateCharacter", kSeparateArgument, QEVA_ERR_SEPARATE_CHAR, __LINE__);
    }
    return 0;
}

// With either default table this is tab, byte 9, which lies below LF, CR and blank.
int32_t selDefaultSeparator(const SelSeparateData* data) {
    for (int b = 0; b < 256; ++b) {
        if (data->table[b] == 1) return b;
    }
    return -1;
}

}  // extern "C"
