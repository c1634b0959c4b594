// The val and rlen item-text services (see ttlSrtChgData.h).
#include "anasrc/com/ttlSrtChgData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anasrc/com/ttlService.h"
#include "qevasrc/com/qevaBuf.h"
#include "qevasrc/com/qevaLibMsg.h"
#include "qevasrc/com/qevaReturnCode.h"

namespace {

const char kModule[] = "..\\anasrc\\com\\ttlSrtChgData";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The plain number text of the first number in [text, text + length).
int FirstNumber(const char* text, int32_t length, int32_t charCode, std::string* out, QevaMsgContext* ctx) {
    int32_t i = 0;
    // Skip to the first digit, or to a "." directly before one; multi-byte characters are skipped whole.
    while (i < length) {
        int n = ttlGetCharLength(charCode, text + i);
        // Only a one-byte character can start the number, so a trail byte that looks like a digit
        // is never taken for one.
        if (n == 1 && (IsDigit(text[i]) || (text[i] == '.' && i + 1 < length && IsDigit(text[i + 1])))) {
            break;
        }
        // Moving on by at least one byte guarantees that the loop ends.
        i += n < 1 ? 1 : n;
    }
    // A multi-byte lead near the end can carry `i` past `length`, hence not a test for equality.
    if (i >= length) {
        *out = "0";
        return QEVA_OK;
    }
    bool negative = false;
    if (i > 0 && (text[i - 1] == '-' || text[i - 1] == '+')) {
        negative = text[i - 1] == '-';
    }
    std::string integer;
    while (i < length && (IsDigit(text[i]) || text[i] == ',')) {
        // Zeros are dropped only while no other digit has been kept: "0,001,000" becomes "1000".
        // The digit limit below therefore counts significant digits alone.
        if (text[i] != ',' && !(integer.empty() && text[i] == '0')) {
            integer += text[i];
        }
        ++i;
    }
    std::string fraction;
    // A "." counts only with a digit after it, so "12." gives "12".
    if (i + 1 < length && text[i] == '.' && IsDigit(text[i + 1])) {
        ++i;
        while (i < length && IsDigit(text[i])) {
            // Digits beyond the limit are read but dropped, which truncates and does not round.
            if (fraction.size() < SRT_MAX_FRACTION_DIGITS) {
                fraction += text[i];
            }
            ++i;
        }
    }
    if (integer.size() > SRT_MAX_INT_DIGITS) {
        qevaAddErrTrace(ctx ? ctx->errTrace : nullptr, "[ERR][%d],The overflow was generated,File[%s(%d)]\n",
                        QEVA_ERR_OVERFLOW, kModule, __LINE__);
        return QEVA_ERR_OVERFLOW;
    }
    // Judged on the truncated fraction: "-0.0" becomes "0.0", keeping its fraction but losing the
    // sign.
    bool zero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
    *out = (negative && !zero) ? "-" : "";
    *out += integer.empty() ? "0" : integer;
    if (!fraction.empty()) {
        *out += "." + fraction;
    }
    return QEVA_OK;
}

} // namespace

extern "C" int SrtChgData(const char* text, int32_t length, int32_t mode, int32_t count, char** outText,
                          int32_t* outLength, int32_t* decimalPoint, int32_t charCode, QevaMsgContext* ctx) {
    // An empty text is an error for val only; rlen accepts it and returns an empty text.
    if (text == nullptr || outText == nullptr || outLength == nullptr ||
        (mode != SRT_MODE_VAL && mode != SRT_MODE_RLEN) || (mode == SRT_MODE_VAL && length <= 0) || length < 0) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    std::string result;
    if (mode == SRT_MODE_VAL) {
        int rc = FirstNumber(text, length, charCode, &result, ctx);
        if (rc != 0) {
            return rc;
        }
    } else {
        int32_t i = 0;
        for (int32_t chars = 0; i < length && chars < count; ++chars) {
            int n = ttlGetCharLength(charCode, text + i);
            i += n < 1 ? 1 : n;
        }
        // The last character may claim more bytes than the text has, so the cut is held to
        // `length`.
        result.assign(text, static_cast<size_t>(i > length ? length : i));
    }
    char* copy = static_cast<char*>(std::malloc(result.size() + 1));
    if (copy == nullptr) {
        qevaAddErrTrace(ctx ? ctx->errTrace : nullptr,
                        "[ERR][%d],System call error.FuncName[malloc],errno[%d],File[%s(%d)]\n", QEVA_ERR_MEMORY, errno,
                        kModule, __LINE__);
        QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
        return QEVA_ERR_MEMORY;
    }
    // The extra byte copies the string's own NUL. The outputs are set only from here on, so an
    // error return leaves them untouched.
    std::memcpy(copy, result.data(), result.size() + 1);
    *outText = copy;
    *outLength = static_cast<int32_t>(result.size());
    if (decimalPoint != nullptr) {
        // For "-1234.5" the "." is at index 5, so 6 is reported; 0 stays free to mean none.
        size_t dot = result.find('.');
        *decimalPoint = dot == std::string::npos ? 0 : static_cast<int32_t>(dot) + 1;
    }
    return QEVA_OK;
}
