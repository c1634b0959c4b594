// A fixed buffer for a password, key material or a work copy of either: cleared with
// explicit_bzero when it goes out of scope, so no return path leaves the bytes behind.
#pragma once

#include <stddef.h>
#include <string.h>

namespace qv::cipher {

template <size_t N> struct WipedBuffer {
    char text[N] = {};
    WipedBuffer() = default;
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    ~WipedBuffer() { explicit_bzero(text, N); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(text); }
    static constexpr size_t size() { return N; }
};

} // namespace qv::cipher
