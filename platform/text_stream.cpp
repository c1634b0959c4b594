/*
 * Builds a text-mode stdio stream on top of a binary one with glibc's fopencookie. OpenStream
 * opens the file in binary mode and, unless the mode has "b", wraps it in a second stream whose
 * callbacks translate line ends. The cookie carries a held CR from one read callback to the next.
 * Closing the wrapper closes the inner stream and frees the cookie.
 */
#include "text_stream.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace qv::platform {
namespace {

// The cookie of a text stream: the binary stream below and a CR held back until the next byte
// shows whether it starts a CR LF pair.
struct TextFile {
    FILE* file;
    bool held_cr = false;
};

ssize_t TextRead(void* cookie, char* buffer, size_t size) {
    auto* text = static_cast<TextFile*>(cookie);
    size_t out = 0;
    while (out < size) {
        int c = std::fgetc(text->file);
        if (c == EOF) {
            if (text->held_cr) {
                buffer[out++] = '\r';
                text->held_cr = false;
            }
            break;
        }
        if (text->held_cr) {
            text->held_cr = false;
            if (c != '\n') {
                buffer[out++] = '\r';
                // A second CR settles the first but may itself start a pair: CR CR LF reads as CR
                // LF.
                if (c == '\r') {
                    text->held_cr = true;
                    continue;
                }
                // The kept CR filled the buffer, so c goes back for the next call. With size 1, CR
                // x is delivered as CR, then x.
                if (out == size) {
                    std::ungetc(c, text->file);
                    break;
                }
            }
            buffer[out++] = static_cast<char>(c);
            continue;
        }
        if (c == '\r') {
            text->held_cr = true;
            continue;
        }
        buffer[out++] = static_cast<char>(c);
    }
    return std::ferror(text->file) && out == 0 ? -1 : static_cast<ssize_t>(out);
}

ssize_t TextWrite(void* cookie, const char* buffer, size_t size) {
    auto* text = static_cast<TextFile*>(cookie);
    std::string converted;
    converted.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i) {
        if (buffer[i] == '\n')
            converted += '\r';
        converted += buffer[i];
    }
    if (std::fwrite(converted.data(), 1, converted.size(), text->file) != converted.size())
        return -1;
    // Counts the caller's bytes, not the converted ones: "a\n" puts three bytes in the file and
    // returns 2.
    return static_cast<ssize_t>(size);
}

int TextSeek(void* cookie, off64_t* offset, int whence) {
    auto* text = static_cast<TextFile*>(cookie);
    text->held_cr = false;
    if (fseeko(text->file, *offset, whence) != 0)
        return -1;
    *offset = ftello(text->file);
    return 0;
}

int TextClose(void* cookie) {
    auto* text = static_cast<TextFile*>(cookie);
    int rc = std::fclose(text->file);
    delete text;
    return rc;
}

} // namespace

FILE* OpenStream(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::string binary_mode;
    bool text = std::strchr(mode, 'b') == nullptr;
    for (const char* m = mode; *m != '\0'; ++m) {
        if (*m != 't')
            binary_mode += *m;
    }
    if (text)
        binary_mode += 'b';
    binary_mode += 'e';
    FILE* file = std::fopen(path, binary_mode.c_str());
    if (file == nullptr || !text)
        return file;
    cookie_io_functions_t functions{TextRead, TextWrite, TextSeek, TextClose};
    auto* cookie = new TextFile{file};
    std::string cookie_mode;
    // Only the inner stream needs "b" and "e": mode "rt" opens the file as "rbe" and the wrapper
    // as "r".
    for (char m : binary_mode) {
        if (m != 'b' && m != 'e')
            cookie_mode += m;
    }
    FILE* stream = fopencookie(cookie, cookie_mode.c_str(), functions);
    // Without a wrapper TextClose never runs, so both resources are released here.
    if (stream == nullptr) {
        std::fclose(file);
        delete cookie;
    }
    return stream;
}

} // namespace qv::platform
