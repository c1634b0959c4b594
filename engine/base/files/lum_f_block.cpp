// Allocation of handle blocks and the buffer size setting.
#include "lum_f_block.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lumf {

// The block was built by placement new in raw memory, so running its destructor and releasing that
// memory are two separate steps.
void BlockDeleter::operator()(Block* block) const {
    block->~Block();
    ::operator delete(static_cast<void*>(block));
}

BlockPointer NewBlock(std::int32_t flags, std::int32_t buffer_size) {
    // `buffer_size` must not be negative, since the cast would wrap it around.
    void* memory = ::operator new(sizeof(Block) + static_cast<std::size_t>(buffer_size), std::nothrow);
    if (memory == nullptr) {
        return nullptr;
    }
    Block* block = new (memory) Block{};
    std::memcpy(block->magic, kMagic, sizeof kMagic);
    block->flags = flags;
    block->state = kNoDirection;
    block->descriptor = -1;
    block->buffer_size = buffer_size;
    block->buffer = reinterpret_cast<char*>(block + 1);
    block->position = 0;
    block->fill = 0;
    block->more_data = kMoreData;
    return BlockPointer(block);
}

std::int32_t BufferSizeFromEnvironment() {
    const char* value = std::getenv(kBufferSizeVariable);
    if (value == nullptr) {
        return kDefaultBufferSize;
    }
    errno = 0;
    char* end = nullptr;
    const long long kilobytes = std::strtoll(value, &end, 10);
    if (end == value || errno == ERANGE) {
        return kDefaultBufferSize;
    }
    // strtoll skips leading blanks itself; this does the same for trailing ones, so " 2 " gives
    // 2048 while "64k" stops at the k and gets the default.
    while (std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    // Comparing with INT32_MAX / 1024 = 2097151 before multiplying keeps the product in 31 bits:
    // 2097151 gives 2147482624, 2097152 the default.
    if (*end != '\0' || kilobytes <= 0 || kilobytes > kMaxBufferSize / kBytesPerKilobyte) {
        return kDefaultBufferSize;
    }
    return static_cast<std::int32_t>(kilobytes * kBytesPerKilobyte);
}

} // namespace lumf
