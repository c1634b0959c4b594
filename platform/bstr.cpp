/*
 * Builds, frees and measures length-prefixed strings, each in a single malloc block. Callers hold
 * a pointer 4 bytes into that block, so freeing and measuring step back through BlockOf, which is
 * valid only for pointers the allocator here returned.
 */
#include "bstr.h"

#include <cstdlib>
#include <cstring>

namespace qv::platform {
namespace {

constexpr size_t kPrefixBytes = 4;
constexpr size_t kTerminatorBytes = 2;

unsigned char* BlockOf(BSTR text) {
    return reinterpret_cast<unsigned char*>(text) - kPrefixBytes;
}

} // namespace

BSTR SysAllocStringByteLen(const char* bytes, uint32_t length) {
    // Keeps the sum below from wrapping even with a 32-bit size_t: 4 + 0xFFFFFFF9 + 2 is
    // 0xFFFFFFFF.
    if (length > kBstrMaxByteLength)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefixBytes + length + kTerminatorBytes));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &length, kPrefixBytes);
    unsigned char* text = block + kPrefixBytes;
    if (bytes != nullptr)
        std::memcpy(text, bytes, length);
    else
        std::memset(text, 0, length);
    text[length] = 0;
    text[length + 1] = 0;
    return reinterpret_cast<BSTR>(text);
}

void SysFreeString(BSTR text) {
    if (text != nullptr)
        std::free(BlockOf(text));
}

uint32_t SysStringByteLen(BSTR text) {
    if (text == nullptr)
        return 0;
    uint32_t length = 0;
    std::memcpy(&length, BlockOf(text), kPrefixBytes);
    return length;
}

} // namespace qv::platform
