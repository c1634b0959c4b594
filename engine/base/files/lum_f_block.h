// The block behind one buffered-file handle: the header below, with the buffer directly behind it in
// the same allocation. "magic" marks the block for anyone looking at memory; the calls never check it
// (handles are checked through the handle table instead).
#pragma once

#include <cstdint>
#include <memory>

namespace lumf {

inline constexpr char kMagic[8] = {'L', 'U', 'M', 'F', 'C', 'V', 'T', ' '};

enum State : std::int32_t {
    kNoDirection = 0,
    kReading = 1,
    kWriting = 2,
};

// Values of Block::more_data.
inline constexpr std::int32_t kMoreData = -1;
inline constexpr std::int32_t kEndMet = 0;

inline constexpr const char* kBufferSizeVariable = "QD_LUM_F_BUFSIZE";
inline constexpr std::int32_t kDefaultBufferSize = 8192;
inline constexpr std::int64_t kBytesPerKilobyte = 1024;
// The buffer size must fit in 31 bits.
inline constexpr std::int64_t kMaxBufferSize = INT32_MAX;

struct Block {
    char magic[8];
    std::int32_t flags;       // as given to lum_open
    std::int32_t state;       // State
    std::int32_t descriptor;  // of the C library
    std::int32_t buffer_size; // bytes in `buffer`
    char* buffer;             // directly behind this header
    std::int32_t position;    // reading: next unread byte in the buffer; writing: bytes waiting
    std::int32_t fill;        // reading: valid bytes in the buffer
    std::int32_t more_data;   // kMoreData until a system read met the end, then kEndMet
};

// One allocation for header and buffer; null when memory is short. The descriptor is not touched.
struct BlockDeleter {
    void operator()(Block* block) const;
};
using BlockPointer = std::unique_ptr<Block, BlockDeleter>;
BlockPointer NewBlock(std::int32_t flags, std::int32_t buffer_size);

// The buffer size for the next lum_open, from kBufferSizeVariable.
std::int32_t BufferSizeFromEnvironment();

} // namespace lumf
