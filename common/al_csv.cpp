/*
 * Walks the text byte by byte, copying one field into the caller's buffer and advancing the
 * caller's pointer, so repeated calls yield successive fields; quote state lives only within a
 * call.
 */
#include "al_csv.h"

extern "C" {

int ALGetCSVItem(char** line, char* out, int size) {
    if (line == nullptr || *line == nullptr || out == nullptr) return -1;
    if (size < 1) return AL_CSV_TOO_LONG;
    const char* p = *line;
    bool quoted_field = *p == '"';
    bool inside = quoted_field;
    bool after_dropped_quote = false;  // the previous byte was a quote that was dropped
    if (quoted_field) ++p;
    int copied = 0;
    for (;;) {
        char c = *p;
        if (c == '\0') break;
        bool separator = c == ',' ? (!inside || !quoted_field) : (c == '\r' || c == '\n') && !inside;
        if (separator) {
            ++p;
            break;
        }
        // In "d""e" the first inner quote is dropped and the second copied; the two toggles
        // cancel, so the field stays quoted.
        bool literal_quote = c == '"' && after_dropped_quote;
        if (c == '"') {
            inside = !inside;
            after_dropped_quote = !literal_quote;
            if (!literal_quote) {
                ++p;
                continue;
            }
        } else {
            after_dropped_quote = false;
        }
        // One byte is reserved for the terminator. Dropped quotes never get here, so "ab" with its
        // quotes still fits size 3.
        if (copied == size - 1) {
            out[copied] = '\0';
            *line = const_cast<char*>(p);
            return AL_CSV_TOO_LONG;
        }
        out[copied++] = c;
        ++p;
    }
    out[copied] = '\0';
    *line = const_cast<char*>(p);
    return copied;
}

}  // extern "C"
