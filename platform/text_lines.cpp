/*
 * Holds back a CR until the next byte shows whether it belongs to a CR LF line end or to the text.
 */
#include "text_lines.h"

namespace lumc {

bool ReadTextLine(FILE* file, size_t maxLength, std::string* line) {
    line->clear();
    bool any = false;
    bool pendingCr = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') {
            pendingCr = false;
            break;
        }
        if (pendingCr && line->size() < maxLength) {
            line->push_back('\r');
        }
        pendingCr = c == '\r';
        if (!pendingCr && line->size() < maxLength) {
            line->push_back(static_cast<char>(c));
        }
    }
    // Input ended right after a CR, so no LF can claim it.
    if (pendingCr && line->size() < maxLength) {
        line->push_back('\r');
    }
    return any;
}

}  // namespace lumc
