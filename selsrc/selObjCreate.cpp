/*
 * Turns parsed conditions into the strings and number constants that the matcher works with.
 * selChgFormRst cuts a condition into parts and the intervals between them, and selCreateStr then
 * takes that list, has selPartStrings spell out the variants of each part, and registers them
 * through selKwdMakeGoTo in either the plain or the word SelSigma. Interval i belongs between part
 * i and part i + 1, and the later steps rely on that order. Escapes and the separator byte are
 * resolved while strings are spelled out, so the part list still holds the items as parsed. Number
 * constants take a separate path through selCreateNumOutput.
 */
#include "selsrc/selObjCreate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selComFunc.h"
#include "selsrc/selSkipChar.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selObjCreate";

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}
bool IsHex(char ch) {
    return IsDigit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}
// The caller must have checked the character with IsHex. Lower case letters lie above upper case
// ones in ASCII, so one comparison with 'a' tells them apart.
int Hex(char ch) {
    return IsDigit(ch) ? ch - '0' : (ch >= 'a' ? ch - 'a' + 10 : ch - 'A' + 10);
}

// A negative default separator means there is none to use, and a space stands in.
char SeparatorByte(const SelObjContext& c) {
    int32_t b = selDefaultSeparator(&c.options->separate);
    return static_cast<char>(b < 0 ? ' ' : b);
}

std::string IdeographicSpace(int32_t code) {
    if (code == SEL_CODE_UTF8)
        return "\xE3\x80\x80";
    if (code == SEL_CODE_SJIS)
        return "\x81\x40";
    return "\xA1\xA1";
}

// Characters from `low` to `high` (big-endian byte values) of the same byte length.
std::vector<std::string> CharacterRange(const std::string& low, const std::string& high) {
    std::vector<std::string> out;
    // The bounds are packed into 32 bits below, so more than four bytes cannot be held, and bounds
    // of different lengths have no common counting order. Such input gives an empty list, as does
    // a low bound above the high one.
    if (low.empty() || low.size() != high.size() || low.size() > 4)
        return out;
    auto value = [](const std::string& s) {
        uint32_t v = 0;
        for (unsigned char ch : s)
            v = (v << 8) | ch;
        return v;
    };
    for (uint32_t v = value(low); v <= value(high); ++v) {
        std::string s(low.size(), '\0');
        // Fills from the last byte backwards, because the low eight bits of the counter are the
        // last byte of the character. A carry moves into the byte before it: 0x82FF is followed by
        // 0x8300.
        for (size_t i = 0; i < s.size(); ++i)
            s[s.size() - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        out.push_back(s);
    }
    return out;
}

} // namespace

// Brings a constant to the same normal form that compared values use, so that equal numbers have
// equal digits. "-0012.50" becomes integer "12", fraction "5" and sign class 3. Characters other
// than digits, '-' and the first '.' are skipped, so "1,234" gives "1234", and text without any
// digit becomes zero.
SelNumConstant selCreateNumOutput(std::string_view text) {
    SelNumConstant n;
    size_t i = 0;
    bool negative = false;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] == '-')
            negative = true;
        else if (IsDigit(text[i]) && !(n.integer.empty() && text[i] == '0'))
            n.integer += text[i];
    }
    std::string fraction;
    // The increment steps over the point. Without a point, i is already at the end and the loop
    // does not run.
    for (++i; i < text.size(); ++i) {
        if (IsDigit(text[i]))
            fraction += text[i];
    }
    // Nothing is found when the fraction is empty or all zeros, and both leave it empty: "5.00"
    // equals "5".
    size_t last = fraction.find_last_not_of('0');
    n.fraction = last == std::string::npos ? "" : fraction.substr(0, last + 1);
    if (n.integer.empty())
        n.integer.assign(1, '0');
    // Zero has no negative form: "-0.0" gets class 2 like "0", otherwise the two would compare as
    // different numbers. The test needs the integer part already filled in with "0".
    bool zero = n.integer == "0" && n.fraction.empty();
    n.signClass = negative && !zero ? 3 : 2;
    return n;
}

// Resolves the escapes and position signs of a keyword text into the bytes to search for. '^' and
// '$' become the separator in word mode and the text start and end marks otherwise; escaped, as in
// "\$", they stand for themselves. An escaped quote is doubled for CSV input, where a quote inside
// a field is written twice.
std::string selChgEntCode(std::string_view t, bool wordMode, const SelObjContext& c) {
    const SelOptions& o = *c.options;
    const bool csv = o.inFileType == SEL_INPUT_CSV;
    std::string out;
    out.reserve(t.size() + 8);
    for (size_t i = 0; i < t.size();) {
        int n = selGetCheckedCharLength(o.charCode, t.data() + i, static_cast<int32_t>(t.size() - i));
        // Multibyte characters are copied whole before any escape test. In Shift JIS the second
        // byte can equal a backslash, and reading it as an escape would break the character.
        if (n > 1) {
            out.append(t.substr(i, static_cast<size_t>(n)));
            i += static_cast<size_t>(n);
            continue;
        }
        char ch = t[i];
        if (ch == '$' || ch == '^') {
            out += wordMode ? SeparatorByte(c) : static_cast<char>(ch == '$' ? SEL_TEXT_END : SEL_TEXT_START);
            ++i;
            continue;
        }
        // A backslash at the very end has nothing to escape and stays as it is.
        if (ch != '\\' || i + 1 >= t.size()) {
            out += ch;
            ++i;
            continue;
        }
        char e = t[i + 1];
        i += 2;
        switch (e) {
        case '<':
        case '>':
            out += SeparatorByte(c);
            break;
        case 'n':
        case 'N':
            if (c.lineFeedMode == 1)
                out += '\r';
            out += '\n';
            break;
        case 't':
        case 'T':
            out += '\t';
            break;
        case 's':
            out += ' ';
            break;
        case 'S':
            out += IdeographicSpace(o.charCode);
            break;
        default:
            // Two hex digits make one byte, so "\41" gives 'A'. With only one hex digit, as in
            // "\4x", the digit stands for itself and 'x' is read as the next character.
            if (IsHex(e) && i < t.size() && IsHex(t[i])) {
                char byte = static_cast<char>(Hex(e) * 16 + Hex(t[i]));
                ++i;
                out += byte;
                if (csv && byte == '"')
                    out += '"';
            } else {
                out += e;
                if (csv && e == '"')
                    out += '"';
            }
        }
    }
    return out;
}

// Tells how many strings selDevelopItem will make of an item, so that selChgFormRst can limit a
// part before anything is spelled out; the two must stay in step. A numeric range from 8 to 12
// counts 5.
int64_t selVariantCount(const SelItem& item, const SelObjContext& c) {
    switch (item.kind) {
    case SEL_REC_NUMERIC_RANGE:
        return item.high - item.low + 1;
    case SEL_REC_CHAR_RANGE:
        return static_cast<int64_t>(CharacterRange(item.lowChar, item.highChar).size());
    case SEL_REC_ALTERNATIVES:
        return static_cast<int64_t>(item.alternatives.size());
    default:
        (void)c;
        return 1;
    }
}

std::vector<std::string> selDevelopItem(const SelItem& item, bool wordMode, const SelObjContext& c) {
    std::vector<std::string> out;
    switch (item.kind) {
    case SEL_REC_NUMERIC_RANGE:
        // Numbers are written without padding, so 8 to 10 gives "8", "9" and "10".
        for (int32_t v = item.low; v <= item.high; ++v)
            out.push_back(std::to_string(v));
        break;
    case SEL_REC_CHAR_RANGE:
        for (std::string& s : CharacterRange(item.lowChar, item.highChar)) {
            // Characters of a range do not pass through selChgEntCode: '$' or a backslash is taken
            // literally here, and the quote has to be doubled separately.
            if (c.options->inFileType == SEL_INPUT_CSV && s == "\"")
                s = "\"\"";
            out.push_back(std::move(s));
        }
        break;
    case SEL_REC_ALTERNATIVES:
        for (const std::string& alt : item.alternatives)
            out.push_back(selChgEntCode(alt, wordMode, c));
        break;
    default:
        out.push_back(selChgEntCode(item.text, wordMode, c));
    }
    return out;
}

// Fills the parts in reading order with one interval between neighbours. A part ends at a
// wildcard, at a "\<" inside the term, or where its variants would become too many. A near
// condition is the parts of both terms joined by a distance interval. Both lists are cleared on
// entry, and after a non-zero return they may be partly filled.
int selChgFormRst(const SelCondition& condition, SelPartList* out, QevaMsgContext* ctx, const SelObjContext& c) {
    out->parts.clear();
    out->intervals.clear();
    auto readTerm = [&](const SelTerm& term) -> int {
        SelPart part;
        part.wordFlag = term.wordFlag;
        part.pathNumber = term.pathNumber;
        int64_t product = 1;
        // Stores the current part with the interval behind it and starts the next one. The word
        // flag and path number carry over; the end flag is set on the term's last part only.
        auto close = [&](SelInterval interval) {
            out->parts.push_back(part);
            out->intervals.push_back(interval);
            part.items.clear();
            product = 1;
        };
        for (size_t i = 0; i < term.items.size(); ++i) {
            const SelItem& item = term.items[i];
            if (item.kind == SEL_REC_WILDCARD) {
                SelInterval gap;
                gap.mode = part.wordFlag;
                gap.minimum = item.low;
                gap.maximum = item.high;
                gap.boundKind = item.high < 0 ? 1 : 2;
                // A wildcard that ends the term loses its upper bound, since no part follows to
                // measure the distance to. The list then holds as many intervals as parts.
                if (i + 1 == term.items.size()) {
                    gap.maximum = -1;
                    gap.boundKind = 1;
                    part.endFlag = term.endWord;
                    out->parts.push_back(part);
                    out->intervals.push_back(gap);
                    return 0;
                }
                close(gap);
                continue;
            }
            // A word start inside a term begins a new part, joined as a phrase. The item itself is
            // not dropped: it goes on below and becomes the first item of the new part, where it
            // later turns into the separator.
            if (item.kind == SEL_REC_STRING && item.text == "\\<" && !part.items.empty()) {
                SelInterval phrase;
                phrase.mode = 1;
                phrase.wordFlag = 1;
                close(phrase);
            } else if (item.kind < SEL_REC_NUMBER || item.kind > SEL_REC_ALTERNATIVES) {
                return qevaInternalErrMsg(ctx, kModule, __LINE__);
            }
            int64_t count = selVariantCount(item, c);
            // Variants multiply within a part: a range of 10 next to 3 alternatives makes 30
            // strings. The part is closed before the product reaches the limit, and the rest is
            // tied to it by an interval. An item that reaches the limit alone still goes into an
            // empty part.
            if (!part.items.empty() && product * count >= SEL_VARIANT_LIMIT) {
                SelInterval joined;
                joined.mode = part.wordFlag;
                close(joined);
            }
            product *= count;
            part.items.push_back(item);
        }
        part.endFlag = term.endWord;
        out->parts.push_back(part);
        return 0;
    };
    if (condition.kind == SEL_REC_TERM)
        return readTerm(condition.term);
    if (condition.kind != SEL_REC_NEAR_CHARS && condition.kind != SEL_REC_NEAR_WORDS) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    int rc = readTerm(condition.first);
    if (rc != 0)
        return rc;
    SelInterval near;
    near.mode = condition.kind == SEL_REC_NEAR_WORDS ? 1 : 0;
    near.wordFlag = condition.first.wordFlag;
    near.maximum = condition.distance;
    out->intervals.push_back(near);
    // The second term needs its own list, because the call clears the one it is given. It is
    // passed as a plain term, so the recursion goes one level deep.
    SelPartList second;
    SelCondition b;
    b.kind = SEL_REC_TERM;
    b.term = condition.second;
    rc = selChgFormRst(b, &second, ctx, c);
    if (rc != 0)
        return rc;
    // For "a", wildcard, "b" near "c", the parts are a, b, c and the intervals are the gap and
    // then the near distance, so every interval still stands behind its part.
    out->parts.insert(out->parts.end(), second.parts.begin(), second.parts.end());
    out->intervals.insert(out->intervals.end(), second.intervals.begin(), second.intervals.end());
    return 0;
}

// Builds each combination of the items' variants in item order: "a" followed by the alternatives x
// and y gives "ax" and "ay". For the equality operators each string is framed by the start and end
// marks, so it can only fit the whole value.
std::vector<std::string> selPartStrings(const SelPart& part, int32_t opCode, const SelObjContext& c) {
    // The single empty string is the seed of the product; from an empty list no combination would
    // ever arise.
    std::vector<std::string> strings{""};
    for (const SelItem& item : part.items) {
        std::vector<std::string> variants = selDevelopItem(item, part.wordFlag != 0, c);
        std::vector<std::string> next;
        next.reserve(strings.size() * variants.size());
        for (const std::string& head : strings) {
            for (const std::string& v : variants)
                next.push_back(head + v);
        }
        strings = std::move(next);
    }
    if (opCode == SEL_OP_EQ || opCode == SEL_OP_NOT_EQ) {
        for (std::string& s : strings) {
            s.insert(s.begin(), static_cast<char>(SEL_TEXT_START));
            s.push_back(static_cast<char>(SEL_TEXT_END));
        }
    }
    return strings;
}

// Registers all strings of one keyword. The first part's word flag chooses the SelSigma for the
// whole keyword, so that its parts are found by the same search. levelCount may be null and
// otherwise receives the number of variant lists. The first error ends the work, and strings
// registered before it remain.
int selCreateStr(const SelCondition& condition, const SelPartList& parts, SelSigma* plain, SelSigma* word,
                 const SelObjContext& c, QevaMsgContext* ctx, int32_t* levelCount) {
    if (levelCount != nullptr)
        *levelCount = 1;
    if (parts.parts.empty())
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    const bool toWord = parts.parts.front().wordFlag != 0;
    SelSigma* target = toWord ? word : plain;
    const char separator = SeparatorByte(c);
    const int32_t count = static_cast<int32_t>(parts.parts.size());
    const bool exact = condition.opCode == SEL_OP_EQ || condition.opCode == SEL_OP_NOT_EQ;
    auto endsWithSeparator = [&](const std::string& s) { return !s.empty() && s.back() == separator; };

    // A multi-part keyword that must be the whole value opens with 0x05 in its first part and
    // closes with 0x06 in its last; framing every part would make the later parts unfindable.
    std::vector<std::vector<std::string>> strings(static_cast<size_t>(count));
    for (int32_t p = 0; p < count; ++p) {
        auto& list = strings[static_cast<size_t>(p)];
        list = selPartStrings(parts.parts[static_cast<size_t>(p)], count > 1 ? 0 : condition.opCode, c);
        if (count > 1 && exact) {
            for (std::string& s : list) {
                if (p == 0)
                    s.insert(s.begin(), static_cast<char>(SEL_TEXT_START));
                if (p == count - 1)
                    s.push_back(static_cast<char>(SEL_TEXT_END));
            }
        }
    }

    // Descriptor of each later part; a words gap behind a part whose strings end with the
    // separator must not count that separator as a word (mode 2). When only some strings of the
    // previous part end so, the keyword splits into variant lists: one bit of the level chooses
    // the strings that end with the separator (and mode 2 behind them) or those that do not.
    std::vector<SelInterval> desc(static_cast<size_t>(count));
    std::vector<int32_t> splitBit(static_cast<size_t>(count), -1); // by part: bit choosing its strings
    int32_t bits = 0;
    for (int32_t p = 1; p < count; ++p) {
        if (static_cast<size_t>(p - 1) >= parts.intervals.size())
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        SelInterval d = parts.intervals[static_cast<size_t>(p - 1)];
        const auto& previous = strings[static_cast<size_t>(p - 1)];
        if (d.mode == 1) {
            size_t ending = static_cast<size_t>(std::count_if(previous.begin(), previous.end(), endsWithSeparator));
            // Mode 2 also serves a mixed part once the level bits are used up, since each further
            // bit would double the number of levels.
            if (ending == previous.size() || (ending > 0 && bits >= SEL_VARIANT_LEVEL_BITS)) {
                d.mode = 2;
            } else if (ending > 0) {
                splitBit[static_cast<size_t>(p - 1)] = bits++;
            }
        }
        size_t shortest = SIZE_MAX;
        for (const std::string& s : strings[static_cast<size_t>(p)]) {
            shortest = std::min(shortest, static_cast<size_t>(selPartLength(target, c.options, s)));
        }
        // Holds the shortest length of the part for now. With strings of length 3 and 5 it is 3,
        // and the registration below turns it into 0 and 2.
        d.baseLength = static_cast<int32_t>(shortest == SIZE_MAX ? 0 : shortest); // made relative per string
        desc[static_cast<size_t>(p)] = d;
    }
    // Each split part doubles the lists: two bits give levels 0 to 3.
    const int32_t levels = count > 1 ? (1 << bits) : 1;
    if (levelCount != nullptr)
        *levelCount = levels;

    for (int32_t level = 0; level < levels; ++level) {
        for (int32_t p = 0; p < count; ++p) {
            // With one split part, level 0 takes its strings without a final separator and level 1
            // those with one. Parts without a bit are registered again at every level, so that
            // each level holds a complete chain.
            const int32_t bit = splitBit[static_cast<size_t>(p)];
            const bool wantEnding = bit >= 0 && ((level >> bit) & 1) != 0;
            SelOutput o;
            o.kind = SEL_OUT_KEYWORD;
            o.number = condition.number;
            // Parts count from 1; 0 marks a keyword that has a single part.
            o.part = count > 1 ? p + 1 : 0;
            o.partCount = count > 1 ? count : 0;
            o.level = count > 1 ? level : 0;
            if (p > 0) {
                o.hasInterval = 1;
                o.interval = desc[static_cast<size_t>(p)];
                // The mode must fit the strings chosen for the previous part at this same level,
                // so it is read from that part's bit.
                const int32_t before = splitBit[static_cast<size_t>(p - 1)];
                if (before >= 0 && ((level >> before) & 1) != 0)
                    o.interval.mode = 2;
            }
            // Must be taken before the loop, which overwrites baseLength with the relative length
            // of each string.
            const int32_t shortest = o.interval.baseLength;
            for (const std::string& s : strings[static_cast<size_t>(p)]) {
                if (bit >= 0 && endsWithSeparator(s) != wantEnding)
                    continue;
                if (o.hasInterval != 0)
                    o.interval.baseLength = selPartLength(target, c.options, s) - shortest;
                int rc = selKwdMakeGoTo(target, s, o, c.options, ctx);
                if (rc != 0)
                    return rc;
                // At the end of a text no separator follows the last word, so a string ending in
                // one is registered a second time with the end mark in its place. Both carry the
                // same output, including the length difference.
                if (toWord && endsWithSeparator(s)) {
                    std::string atEnd = s;
                    atEnd.back() = static_cast<char>(SEL_TEXT_END);
                    rc = selKwdMakeGoTo(target, atEnd, o, c.options, ctx);
                    if (rc != 0)
                        return rc;
                }
            }
        }
    }
    return 0;
}
