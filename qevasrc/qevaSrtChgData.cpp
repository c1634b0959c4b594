// The val and rlen item-text conversions (see qevaSrtChgData.h).
#include "qevasrc/qevaSrtChgData.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

const char kModule[] = "..\\anasrc\\com\\ttlSrtChgData";

// A plain range test does not depend on the locale and, unlike isdigit, may be given a negative
// char, which bytes of multi-byte characters can be.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A length below 1 is raised to 1, so the scanning loops move forward at each step and cannot
// hang.
int32_t CharLength(int32_t charCode, const char* p) {
    int n = ttlGetCharLength(charCode, p);
    return n < 1 ? 1 : n;
}

// A malloc'ed NUL-terminated copy of `bytes`.
int Hand(const std::string& bytes, char** outText, int32_t* outLength, QevaMsgContext* ctx) {
    // The extra byte holds the terminator, so an empty text still gets a block of its own. The
    // outputs are set only once the allocation has succeeded.
    char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (copy == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    *outText = copy;
    *outLength = static_cast<int32_t>(bytes.size());
    return QEVA_OK;
}

} // namespace

extern "C" {

int SrtValChg(const char* text, int32_t length, char** outText, int32_t* outLength, int32_t* fraction, int32_t charCode,
              QevaMsgContext* ctx) {
    // Length 0 is an error here, while SrtRlenChg accepts it and returns an empty text.
    if (text == nullptr || length <= 0 || outText == nullptr || outLength == nullptr)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    // Both hold only what directly leads up to the first digit: in "$-12" the sign survives, in "-
    // 12" the space clears it and the result is 12.
    char sign = 0;
    bool pendingPoint = false;
    int32_t i = 0;
    // Before the first digit.
    while (i < length) {
        int32_t n = CharLength(charCode, text + i);
        if (n > 1) {
            sign = 0;
            // A character cut off by the end of the text can carry i past length; the test after
            // the loop then treats the text as having no digit.
            i += n;
            continue;
        }
        char c = text[i];
        if (IsDigit(c))
            break;
        if (c == '.') {
            pendingPoint = true;
        } else if (c == '-' || c == '+') {
            // The order matters: "-.5" keeps both marks and gives -0.5, while ".-5" loses the
            // point and gives -5.
            sign = c;
            pendingPoint = false;
        } else {
            sign = 0;
            pendingPoint = false;
        }
        ++i;
    }
    std::string integer;
    std::string digits; // fraction digits
    bool pointSeen = false;
    if (i < length) {
        if (pendingPoint) {
            pointSeen = true;
            // The first digit is stored even when it is 0, since zeros after a point count.
            digits += text[i];
        } else if (text[i] != '0') {
            integer += text[i];
        }
        ++i;
        while (i < length) {
            if (CharLength(charCode, text + i) > 1)
                break;
            char c = text[i];
            if (IsDigit(c)) {
                if (pointSeen) {
                    // Surplus fraction digits are still read but not stored, so they neither fail
                    // nor end the scan.
                    if (digits.size() < SRT_MAX_FRACTION_DIGITS)
                        digits += c;
                } else if (!(integer.empty() && c == '0')) {
                    integer += c;
                    // Tested after the append, so 18 digits pass and the 19th fails; leading zeros
                    // were never stored and do not count.
                    if (integer.size() > SRT_MAX_INT_DIGITS) {
                        ttlExprTrace(ctx, kModule, QEVA_ERR_OVERFLOW, "The overflow was generated", __LINE__);
                        return QEVA_ERR_OVERFLOW;
                    }
                }
            } else if (c == ',' && !pointSeen) {
                // a thousands separator
            } else if (c == '.' && (!pointSeen || digits.empty())) {
                // The point counts only when a digit follows; further points before that digit are ignored.
                pointSeen = true;
            } else {
                // A second point after a fraction digit also ends up here: "1.5.2" gives 1.5.
                break;
            }
            ++i;
        }
    }
    // An empty fraction counts as all zeros. "-0.0" therefore loses its sign but keeps its
    // fraction, giving "0.0".
    bool zero = integer.empty() && digits.find_first_not_of('0') == std::string::npos;
    std::string result = sign == '-' && !zero ? "-" : "";
    result += integer.empty() ? "0" : integer;
    if (!digits.empty())
        result += "." + digits;
    if (fraction != nullptr)
        *fraction = digits.empty() ? 0 : 1;
    return Hand(result, outText, outLength, ctx);
}

int SrtRlenChg(const char* text, int32_t length, int32_t n, char** outText, int32_t* outLength, int32_t charCode,
               QevaMsgContext* ctx) {
    if (text == nullptr || length < 0 || outText == nullptr || outLength == nullptr)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    int32_t end = length;
    if (n >= 1) {
        end = 0;
        // Whole characters are counted, but end is a byte offset. The last one may reach beyond
        // the text, hence the cut back to length below.
        for (int32_t chars = 0; end < length && chars < n; ++chars)
            end += CharLength(charCode, text + end);
        if (end > length)
            end = length;
    }
    return Hand(std::string(text, static_cast<size_t>(end)), outText, outLength, ctx);
}

int SrtChgData(const char* text, int32_t length, int32_t mode, int32_t count, char** outText, int32_t* outLength,
               int32_t* decimalPoint, int32_t charCode, QevaMsgContext* ctx) {
    if (mode == SRT_MODE_RLEN) {
        // Set before the conversion, so it is 0 even if that fails; in val mode a failure leaves
        // *decimalPoint untouched.
        if (decimalPoint != nullptr)
            *decimalPoint = 0;
        return SrtRlenChg(text, length, count, outText, outLength, charCode, ctx);
    }
    if (mode != SRT_MODE_VAL)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    int32_t fraction = 0;
    int rc = SrtValChg(text, length, outText, outLength, &fraction, charCode, ctx);
    if (rc == 0 && decimalPoint != nullptr) {
        // The result holds at most one point, so the first match is the right one: in "-1234.5" it
        // is at index 5, reported as 6.
        const char* dot = fraction ? std::strchr(*outText, '.') : nullptr;
        *decimalPoint = dot != nullptr ? static_cast<int32_t>(dot - *outText) + 1 : 0;
    }
    return rc;
}

} // extern "C"
