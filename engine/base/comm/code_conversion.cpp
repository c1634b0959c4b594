/*
 * Converts text between Shift_JIS and EUC-JP in one pass over the input. The C entry point CVTCSZ
 * checks pointers and lengths and calls ConvertCode, which classifies both codes and runs
 * SjisToEuc or EucToSjis; these use the row/cell arithmetic of SjisToJis and JisToSjis for
 * double-byte characters. Both loops write only through an Output, whose count becomes the
 * reported length even when the conversion stops for lack of room.
 */
#include "code_conversion.h"

#include "lumcsysc.h"

namespace lumc {
namespace {

enum class Charset { kSjis, kEuc, kKnownOther, kInvalid };

Charset ClassifyCode(int32_t code) {
    // The named codes are compared before the 1..16 range because they may lie inside it: the
    // tests use 8 as Shift_JIS and 16 as EUC-JP.
    if (code == LUMC_CODE_SJIS || code == LUMC_CODE_SJIS_ALT) {
        return Charset::kSjis;
    }
    if (code == LUMC_CODE_EUC || code == LUMC_CODE_EUC_ALT) {
        return Charset::kEuc;
    }
    if (code >= 1 && code <= 16) {
        return Charset::kKnownOther;
    }
    return Charset::kInvalid;
}

bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool IsSjisTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool IsHalfWidthKana(uint8_t b) { return b >= 0xA0 && b <= 0xDF; }
bool IsEucDoubleByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// Writes bytes into a bounded output; Put reports false (writing nothing) when they do not fit.
class Output {
public:
    Output(char* out, size_t capacity) : out_(out), capacity_(capacity) {}
    size_t room() const { return capacity_ - used_; }
    size_t used() const { return used_; }
    bool Put(uint8_t b) {
        if (room() < 1) {
            return false;
        }
        out_[used_++] = static_cast<char>(b);
        return true;
    }
    bool PutPair(uint8_t first, uint8_t second) {
        // Both bytes go in or neither does, so a full output never ends in half of a converted
        // pair.
        if (room() < 2) {
            return false;
        }
        out_[used_++] = static_cast<char>(first);
        out_[used_++] = static_cast<char>(second);
        return true;
    }

private:
    char* out_;
    size_t capacity_;
    size_t used_ = 0;
};

// JIS X 0208 row/cell of a Shift_JIS pair, both bytes already checked.
void SjisToJis(uint8_t s1, uint8_t s2, uint8_t* j1, uint8_t* j2) {
    // Lead bytes skip 0xA0..0xDF, so 0xE0 and up move down by 0x40 to follow 0x9F directly. Each
    // lead covers two rows: 0x88 0x9F gives (0x88 - 0x81) * 2 + 0x21 = 0x2F, then row 0x30 and
    // cell 0x21 because the trail is at least 0x9F.
    int first = s1 >= 0xE0 ? s1 - 0x40 : s1;
    int row = (first - 0x81) * 2 + 0x21;
    int cell;
    if (s2 >= 0x9F) {
        row += 1;
        cell = s2 - 0x7E;
    } else {
        cell = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    }
    *j1 = static_cast<uint8_t>(row);
    *j2 = static_cast<uint8_t>(cell);
}

void JisToSjis(uint8_t j1, uint8_t j2, uint8_t* s1, uint8_t* s2) {
    int first = ((j1 - 0x21) >> 1) + 0x81;
    if (first > 0x9F) {
        first += 0x40;
    }
    int second;
    // An odd row takes trails 0x40..0x9E without 0x7F, an even row 0x9F..0xFC. Cell 0x60 of an odd
    // row comes to 0x7F and is moved on to 0x80.
    if ((j1 & 1) != 0) {
        second = j2 + 0x1F;
        if (second >= 0x7F) {
            ++second;
        }
    } else {
        second = j2 + 0x7E;
    }
    *s1 = static_cast<uint8_t>(first);
    *s2 = static_cast<uint8_t>(second);
}

int32_t SjisToEuc(std::string_view in, Output& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (IsHalfWidthKana(b)) {
            // One kana byte becomes two, so the output may need twice the input size. The bytes
            // are put singly: with one byte of room the prefix is written and counted before the
            // output is reported full.
            if (!out.Put(kEucKanaPrefix) || !out.Put(b)) {
                return kCvtOutputFull;
            }
        } else if (IsSjisLead(b) && i + 1 < n && IsSjisTrail(p[i + 1])) {
            uint8_t j1 = 0;
            uint8_t j2 = 0;
            SjisToJis(b, p[i + 1], &j1, &j2);
            if (!out.PutPair(j1 | 0x80, j2 | 0x80)) {
                return kCvtOutputFull;
            }
            ++i;
        } else if (!out.Put(b)) {
            return kCvtOutputFull;
        }
    }
    return kCvtDone;
}

int32_t EucToSjis(std::string_view in, Output& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (b == kEucKanaPrefix && i + 1 < n && IsHalfWidthKana(p[i + 1])) {
            if (!out.Put(p[i + 1])) {
                return kCvtOutputFull;
            }
            ++i;
        } else if (IsEucDoubleByte(b) && i + 1 < n && IsEucDoubleByte(p[i + 1])) {
            uint8_t s1 = 0;
            uint8_t s2 = 0;
            JisToSjis(b & 0x7F, p[i + 1] & 0x7F, &s1, &s2);
            if (!out.PutPair(s1, s2)) {
                return kCvtOutputFull;
            }
            ++i;
        } else if (!out.Put(b)) {
            return kCvtOutputFull;
        }
    }
    return kCvtDone;
}

}  // namespace

int32_t ConvertCode(std::string_view in, int32_t source, int32_t target, char* out, size_t capacity,
                    size_t* written) {
    *written = 0;
    const Charset from = ClassifyCode(source);
    const Charset to = ClassifyCode(target);
    Output output(out, capacity);
    // This result stands for equal codes, such as Shift_JIS to Shift_JIS, as well as for other or
    // invalid ones; nothing is written then.
    int32_t rc = kCvtBadCode;
    if (from == Charset::kSjis && to == Charset::kEuc) {
        rc = SjisToEuc(in, output);
    } else if (from == Charset::kEuc && to == Charset::kSjis) {
        rc = EucToSjis(in, output);
    }
    *written = output.used();
    return rc;
}

}  // namespace lumc

extern "C" int32_t CVTCSZ(PUMCVT* /*cv*/, int32_t* rcode, char* out, int32_t* outLength, int32_t target,
                          const char* in, int32_t inLength, int32_t source, int32_t /*reserved*/) {
    int32_t rc = lumc::kCvtBadArgument;
    // A null pointer is accepted only with a length of zero or less, apart from outLength itself,
    // which must be given. *outLength is the capacity on entry and the count of bytes written on
    // return; refused arguments leave it unchanged.
    if (outLength != nullptr && (out != nullptr || *outLength <= 0) && (in != nullptr || inLength <= 0)) {
        const size_t capacity = *outLength > 0 ? static_cast<size_t>(*outLength) : 0;
        const size_t length = inLength > 0 ? static_cast<size_t>(inLength) : 0;
        size_t written = 0;
        rc = lumc::ConvertCode(std::string_view(in == nullptr ? "" : in, length), source, target, out, capacity,
                               &written);
        *outLength = static_cast<int32_t>(written);
    }
    if (rcode != nullptr) {
        *rcode = rc;
    }
    return rc;
}
