/*
 * Walks the format string once and builds the text from the argument slots, handing neither to the
 * C library. FormatSlots parses each directive into a Directive, takes the slots it needs in order
 * from one SlotReader, and passes the value as text to EmitNumber or EmitText, which add padding.
 * Literals, padding and values all go through one BoundedText, so the length limit covers the
 * whole result. A '*' width or precision takes its slot before the value does.
 */
#include "slot_format.h"

#include <cstring>

namespace lumc {
namespace {

// A precision of -1 means none was given, which differs from 0: "%.0d" of 0 prints nothing, "%d"
// of 0 prints "0".
struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    int length = 0;  // -2 hh, -1 h, 0 none, 1 full slot
};

// Gives 0 once the slots run out, so a format asking for too many never reads past the span. It
// holds only a view; the caller's slots must outlive it.
class SlotReader {
public:
    explicit SlotReader(std::span<const intptr_t> slots) : slots_(slots) {}
    intptr_t Next() { return next_ < slots_.size() ? slots_[next_++] : 0; }

private:
    std::span<const intptr_t> slots_;
    size_t next_ = 0;
};

// The text never grows beyond max_, so the subtraction that gives the room cannot wrap below zero.
// What does not fit is dropped silently.
class BoundedText {
public:
    explicit BoundedText(size_t max) : max_(max) {}
    void Append(std::string_view s) {
        const size_t room = max_ - text_.size();
        text_.append(s.substr(0, room));
    }
    void Repeat(char c, size_t n) {
        const size_t room = max_ - text_.size();
        text_.append(n < room ? n : room, c);
    }
    std::string Take() { return std::move(text_); }

private:
    size_t max_;
    std::string text_;
};

// Digits of `value` in `base`, lower or upper case.
std::string Digits(uint64_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // Runs at least once so that 0 gives "0" and not an empty string. Each digit goes in front
    // because the lowest comes out first.
    do {
        out.insert(out.begin(), digits[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}

// Lays out sign/prefix, zero padding from precision or the 0 flag, and the field width.
void EmitNumber(BoundedText& out, const Directive& directive, std::string_view prefix, std::string digits) {
    // Precision is a minimum count of digits, sign and prefix not included: 7 under "%.3d" becomes
    // "007".
    if (directive.precision >= 0) {
        if (directive.precision == 0 && digits == "0") {
            digits.clear();
        }
        if (digits.size() < static_cast<size_t>(directive.precision)) {
            digits.insert(0, static_cast<size_t>(directive.precision) - digits.size(), '0');
        }
    }
    const size_t body = prefix.size() + digits.size();
    // The width is compared before subtracting because the difference is unsigned and would wrap
    // for a body wider than the field.
    const size_t pad = directive.width > 0 && static_cast<size_t>(directive.width) > body ? directive.width - body : 0;
    if (directive.left) {
        out.Append(prefix);
        out.Append(digits);
        out.Repeat(' ', pad);
    } else if (directive.zero && directive.precision < 0) {
        // The sign or prefix must precede the zeros: -42 under "%05d" has a body of 3 and a pad of
        // 2, giving "-0042". A left flag or a given precision overrides the 0 flag.
        out.Append(prefix);
        out.Repeat('0', pad);
        out.Append(digits);
    } else {
        out.Repeat(' ', pad);
        out.Append(prefix);
        out.Append(digits);
    }
}

// Cuts the slot to the length's width first and then widens it with its sign, so 200 under hh
// becomes -56.
int64_t SignedOf(intptr_t slot, int length) {
    switch (length) {
        case -2: return static_cast<int8_t>(slot);
        case -1: return static_cast<int16_t>(slot);
        case 0: return static_cast<int32_t>(slot);
        default: return static_cast<int64_t>(slot);
    }
}

// The cut value widens with zeros, so a slot of -1 reads as 65535 under h and 4294967295 without a
// length.
uint64_t UnsignedOf(intptr_t slot, int length) {
    switch (length) {
        case -2: return static_cast<uint8_t>(slot);
        case -1: return static_cast<uint16_t>(slot);
        case 0: return static_cast<uint32_t>(slot);
        default: return static_cast<uint64_t>(static_cast<uintptr_t>(slot));
    }
}

// Precision cuts the text before the pad is counted: "%5.2s" of "text" gives three blanks and
// "te". The 0 flag has no effect here.
void EmitText(BoundedText& out, const Directive& directive, std::string_view text) {
    if (directive.precision >= 0 && text.size() > static_cast<size_t>(directive.precision)) {
        text = text.substr(0, static_cast<size_t>(directive.precision));
    }
    const size_t pad = directive.width > 0 && static_cast<size_t>(directive.width) > text.size() ? directive.width - text.size() : 0;
    if (!directive.left) {
        out.Repeat(' ', pad);
    }
    out.Append(text);
    if (directive.left) {
        out.Repeat(' ', pad);
    }
}

// Serves both width and precision and leaves p behind what it read. No digits at all count as 0,
// so "%.d" means precision 0.
int ReadCount(const char*& p, SlotReader& slots) {
    if (*p == '*') {
        ++p;
        return static_cast<int>(static_cast<int32_t>(slots.Next()));
    }
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        // From 100000 on, further digits are consumed but ignored; n stays below 1000000 and
        // cannot overflow.
        if (n < 100000) {
            n = n * 10 + (*p - '0');
        }
        ++p;
    }
    return n;
}

}  // namespace

std::string FormatSlots(const char* format, std::span<const intptr_t> slots, size_t maxLength) {
    BoundedText out(maxLength);
    if (format == nullptr) {
        return out.Take();
    }
    SlotReader reader(slots);
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t n = next == nullptr ? std::strlen(p) : static_cast<size_t>(next - p);
            out.Append(std::string_view(p, n));
            p += n;
            continue;
        }
        // Remembers the '%' so that an unknown or unfinished directive can be copied out whole.
        const char* start = p++;
        Directive directive;
        for (;; ++p) {
            if (*p == '-') directive.left = true;
            else if (*p == '+') directive.plus = true;
            else if (*p == ' ') directive.space = true;
            else if (*p == '#') directive.alternate = true;
            else if (*p == '0') directive.zero = true;
            else break;
        }
        directive.width = ReadCount(p, reader);
        // Only a '*' slot can be negative here, since the flag loop has already taken a written
        // '-'. A slot of -6 means left-aligned in 6 columns.
        if (directive.width < 0) {
            directive.left = true;
            directive.width = -directive.width;
        }
        if (*p == '.') {
            ++p;
            directive.precision = ReadCount(p, reader);
        }
        if (*p == 'h') {
            directive.length = (p[1] == 'h') ? -2 : -1;
            p += directive.length == -2 ? 2 : 1;
        } else if (*p == 'l' || *p == 'z' || *p == 'j' || *p == 't') {
            directive.length = 1;
            p += (p[0] == 'l' && p[1] == 'l') ? 2 : 1;
        }
        const char conversion = *p;
        // The format ended inside a directive. Leaving here keeps the step below from moving p
        // past the terminator.
        if (conversion == '\0') {
            out.Append(std::string_view(start, static_cast<size_t>(p - start)));
            break;
        }
        ++p;
        switch (conversion) {
            case 'd':
            case 'i': {
                const int64_t v = SignedOf(reader.Next(), directive.length);
                // Negating in unsigned arithmetic also works for the smallest 64-bit value, which
                // has no positive counterpart.
                const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                const char* sign = v < 0 ? "-" : directive.plus ? "+" : directive.space ? " " : "";
                EmitNumber(out, directive, sign, Digits(magnitude, 10, false));
                break;
            }
            case 'u':
                EmitNumber(out, directive, "", Digits(UnsignedOf(reader.Next(), directive.length), 10, false));
                break;
            case 'x':
            case 'X': {
                const uint64_t v = UnsignedOf(reader.Next(), directive.length);
                const char* prefix = directive.alternate && v != 0 ? (conversion == 'x' ? "0x" : "0X") : "";
                EmitNumber(out, directive, prefix, Digits(v, 16, conversion == 'X'));
                break;
            }
            case 'o': {
                const uint64_t v = UnsignedOf(reader.Next(), directive.length);
                EmitNumber(out, directive, directive.alternate && v != 0 ? "0" : "", Digits(v, 8, false));
                break;
            }
            case 'p': {
                Directive wide = directive;
                wide.length = 1;
                EmitNumber(out, wide, "0x", Digits(UnsignedOf(reader.Next(), 1), 16, false));
                break;
            }
            case 'c': {
                const char c = static_cast<char>(reader.Next());
                EmitText(out, directive, std::string_view(&c, 1));
                break;
            }
            case 's': {
                const auto* s = reinterpret_cast<const char*>(reader.Next());
                // The string is measured up to its terminating NUL before precision cuts it, so it
                // needs one even under "%.2s".
                EmitText(out, directive, s == nullptr ? "(null)" : s);
                break;
            }
            case '%':
                out.Append("%");
                break;
            default:
                // No slot is taken for an unknown conversion, so the next directive reads the slot
                // this one might have been meant for.
                out.Append(std::string_view(start, static_cast<size_t>(p - start)));
                break;
        }
    }
    return out.Take();
}

}  // namespace lumc
