// Fixed-width numbers of the peer's wire formats, read and written at explicit offsets.
//
// Two byte orders meet here: the packet headers and PUMCREQH blocks of the data channel are little
// endian (the client declares byte-order flag 1), the tunnel's COMM_HEAD is big endian. Every read
// takes the whole buffer and an offset and fails instead of looking past the end, so parsers of
// client traffic never index raw memory themselves. Writes go into a std::string that already has
// the room (REQUIRES offset + width <= size); they report false rather than grow the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serverpeer {

template <typename T, bool kBig> inline bool GetFixed(std::string_view in, size_t offset, T* out) {
    if (offset > in.size() || in.size() - offset < sizeof(T))
        return false;
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        size_t shift = kBig ? 8 * (sizeof(T) - 1 - i) : 8 * i;
        v = static_cast<T>(v | static_cast<T>(static_cast<T>(static_cast<unsigned char>(in[offset + i])) << shift));
    }
    *out = v;
    return true;
}

template <typename T, bool kBig> inline bool PutFixed(std::string* buf, size_t offset, T value) {
    if (offset > buf->size() || buf->size() - offset < sizeof(T))
        return false;
    for (size_t i = 0; i < sizeof(T); ++i) {
        size_t shift = kBig ? 8 * (sizeof(T) - 1 - i) : 8 * i;
        (*buf)[offset + i] = static_cast<char>((value >> shift) & 0xFF);
    }
    return true;
}

// Little endian: packet headers and blocks.
inline bool GetLe16(std::string_view in, size_t off, uint16_t* v) {
    return GetFixed<uint16_t, false>(in, off, v);
}
inline bool GetLe32(std::string_view in, size_t off, uint32_t* v) {
    return GetFixed<uint32_t, false>(in, off, v);
}
inline bool PutLe16(std::string* b, size_t off, uint16_t v) {
    return PutFixed<uint16_t, false>(b, off, v);
}
inline bool PutLe32(std::string* b, size_t off, uint32_t v) {
    return PutFixed<uint32_t, false>(b, off, v);
}

// Big endian: the tunnel head.
inline bool GetBe32(std::string_view in, size_t off, uint32_t* v) {
    return GetFixed<uint32_t, true>(in, off, v);
}
inline bool PutBe32(std::string* b, size_t off, uint32_t v) {
    return PutFixed<uint32_t, true>(b, off, v);
}

// Reads that default to 0 when the field lies past the end (for optional fields of requests).
inline uint16_t Le16Or0(std::string_view in, size_t off) {
    uint16_t v = 0;
    return GetLe16(in, off, &v) ? v : 0;
}
inline uint32_t Le32Or0(std::string_view in, size_t off) {
    uint32_t v = 0;
    return GetLe32(in, off, &v) ? v : 0;
}

// The NUL-terminated text at `off`, never reading more than `max` bytes or past the end.
inline std::string CStringAt(std::string_view in, size_t off, size_t max) {
    if (off >= in.size())
        return {};
    std::string_view rest = in.substr(off, max);
    size_t nul = rest.find('\0');
    return std::string(nul == std::string_view::npos ? rest : rest.substr(0, nul));
}

} // namespace serverpeer
