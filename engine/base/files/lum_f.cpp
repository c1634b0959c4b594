// The five buffered-file calls. Each looks its handle up in the table, then works on the block alone:
// the state field fixes the direction, `position` and `fill` describe the buffer, `more_data` says
// whether the end of the file was met. File positions are 64-bit inside; only the results are int.
#include "lum_f.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "lum_f_block.h"
#include "lum_f_system.h"
#include "lum_f_table.h"

namespace {

using lumf::Block;

ssize_t SystemRead(int descriptor, void* destination, std::size_t count) {
    ssize_t result;
    do {
        result = lumf::Calls().read(descriptor, destination, count);
    } while (result < 0 && errno == EINTR);
    return result;
}

ssize_t SystemWrite(int descriptor, const void* source, std::size_t count) {
    ssize_t result;
    do {
        result = lumf::Calls().write(descriptor, source, count);
    } while (result < 0 && errno == EINTR);
    return result;
}

// One system write of `count` bytes: 0, LUM_F_ERROR or LUM_F_SHORT_WRITE; `written` gets what went out.
int WriteOnce(int descriptor, const char* source, std::size_t count, std::size_t& written) {
    written = 0;
    const ssize_t result = SystemWrite(descriptor, source, count);
    if (result < 0) {
        return LUM_F_ERROR;
    }
    written = static_cast<std::size_t>(result);
    return written < count ? LUM_F_SHORT_WRITE : 0;
}

// Writes the waiting bytes by one system write (none waiting: no call). After a short write the bytes
// that did not go out move to the front and still wait, so a later flush neither loses nor repeats any.
int FlushWaiting(Block& block) {
    if (block.position == 0) {
        return 0;
    }
    const auto waiting = static_cast<std::size_t>(block.position);
    std::size_t written = 0;
    const int result = WriteOnce(block.descriptor, block.buffer, waiting, written);
    if (written > 0 && written < waiting) {
        std::memmove(block.buffer, block.buffer + written, waiting - written);
    }
    block.position = static_cast<std::int32_t>(waiting - written);
    return result;
}

// A system read of `count` bytes; a result below the count marks the end of the file.
ssize_t ReadAndNoteEnd(Block& block, char* destination, std::size_t count) {
    const ssize_t result = SystemRead(block.descriptor, destination, count);
    if (result >= 0 && static_cast<std::size_t>(result) < count) {
        block.more_data = lumf::kEndMet;
    }
    return result;
}

int FailWith(int error_number) {
    errno = error_number;
    return LUM_F_ERROR;
}

// The common start of a read or a write: the handle's block with its direction set to `direction`, or
// null with `refused` set (-1 for an unknown handle or a count beyond the int result, -3 when the
// handle goes the other way).
std::shared_ptr<Block> BeginTransfer(int handle, unsigned count, lumf::State direction, int& refused) {
    std::shared_ptr<Block> block = lumf::FindHandle(handle);
    if (!block) {
        refused = FailWith(EBADF);
        return nullptr;
    }
    if (count > static_cast<unsigned>(INT_MAX)) {
        refused = FailWith(EINVAL);
        return nullptr;
    }
    if (block->state != lumf::kNoDirection && block->state != direction) {
        refused = LUM_F_WRONG_DIRECTION;
        return nullptr;
    }
    block->state = direction;
    return block;
}

} // namespace

extern "C" QV_EXPORT int lum_open(const char* path, int flags, int mode) {
    lumf::BlockPointer block = lumf::NewBlock(flags, lumf::BufferSizeFromEnvironment());
    if (!block) {
        return LUM_F_NO_MEMORY;
    }
    if (path == nullptr) {
        return FailWith(EFAULT);
    }
    const int descriptor = ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (descriptor < 0) {
        return LUM_F_ERROR;
    }
    block->descriptor = descriptor;
    const int handle = lumf::AddHandle(std::move(block));
    if (handle == 0) {
        ::close(descriptor);
        return LUM_F_NO_MEMORY;
    }
    return handle;
}

extern "C" QV_EXPORT int lum_close(int handle) {
    const std::shared_ptr<Block> block = lumf::TakeHandle(handle);
    if (!block) {
        return FailWith(EBADF);
    }
    const int written = block->state == lumf::kWriting ? FlushWaiting(*block) : 0;
    const int closed = ::close(block->descriptor);
    return written != 0 ? written : closed;
}

extern "C" QV_EXPORT int lum_seek(int handle, long offset, int origin) {
    const std::shared_ptr<Block> block = lumf::FindHandle(handle);
    if (!block) {
        return FailWith(EBADF);
    }
    if (block->state == lumf::kWriting) {
        const int written = FlushWaiting(*block);
        if (written != 0) {
            return written;
        }
    }
    // The system position lies behind the bytes still unread in the buffer; it is brought back to the
    // logical one before the buffer goes, so origin 1 (and a refused seek) see what reads have seen.
    const std::int32_t unread = block->state == lumf::kReading ? block->fill - block->position : 0;
    if (unread > 0 && ::lseek(block->descriptor, -static_cast<off_t>(unread), SEEK_CUR) < 0) {
        return LUM_F_ERROR;
    }
    block->state = lumf::kNoDirection;
    block->position = 0;
    block->fill = 0;
    block->more_data = lumf::kMoreData;

    // A position that does not fit in the int result is refused and the file position kept.
    if (origin == SEEK_SET && offset > INT_MAX) {
        return FailWith(EOVERFLOW);
    }
    const off_t previous = origin == SEEK_SET ? 0 : ::lseek(block->descriptor, 0, SEEK_CUR);
    const off_t result = ::lseek(block->descriptor, static_cast<off_t>(offset), origin);
    if (result < 0) {
        return LUM_F_ERROR;
    }
    if (result > INT_MAX) {
        if (previous >= 0) {
            ::lseek(block->descriptor, previous, SEEK_SET);
        }
        return FailWith(EOVERFLOW);
    }
    return static_cast<int>(result);
}

extern "C" QV_EXPORT int lum_read(int handle, void* destination, unsigned count) {
    int refused = 0;
    const std::shared_ptr<Block> block = BeginTransfer(handle, count, lumf::kReading, refused);
    if (!block) {
        return refused;
    }

    char* out = static_cast<char*>(destination);
    const std::size_t wanted = count;
    std::size_t delivered = 0;
    const auto unread = static_cast<std::size_t>(block->fill - block->position);
    if (unread > 0) {
        const char* from = block->buffer + block->position;
        if (unread >= wanted) {
            std::memcpy(out, from, wanted);
            block->position += static_cast<std::int32_t>(wanted);
            if (block->position == block->fill) {
                block->position = 0;
                block->fill = 0;
            }
            return static_cast<int>(wanted);
        }
        std::memcpy(out, from, unread);
        delivered = unread;
        block->position = 0;
        block->fill = 0;
    }
    const std::size_t rest = wanted - delivered;
    if (block->more_data == lumf::kEndMet || rest == 0) {
        return static_cast<int>(delivered);
    }

    const auto buffer_size = static_cast<std::size_t>(block->buffer_size);
    if (rest >= buffer_size) {
        const ssize_t result = ReadAndNoteEnd(*block, out + delivered, rest);
        // A failure counts even when buffered bytes were already delivered by this call.
        return result < 0 ? LUM_F_ERROR : static_cast<int>(delivered + static_cast<std::size_t>(result));
    }
    const ssize_t result = ReadAndNoteEnd(*block, block->buffer, buffer_size);
    if (result < 0) {
        return LUM_F_ERROR;
    }
    const auto got = static_cast<std::size_t>(result);
    const std::size_t copied = std::min(got, rest);
    std::memcpy(out + delivered, block->buffer, copied);
    if (got > copied) {
        block->position = static_cast<std::int32_t>(copied);
        block->fill = static_cast<std::int32_t>(got);
    }
    return static_cast<int>(delivered + copied);
}

extern "C" QV_EXPORT int lum_write(int handle, const void* source, unsigned count) {
    int refused = 0;
    const std::shared_ptr<Block> block = BeginTransfer(handle, count, lumf::kWriting, refused);
    if (!block) {
        return refused;
    }

    const char* in = static_cast<const char*>(source);
    const std::size_t n = count;
    const auto waiting = static_cast<std::size_t>(block->position);
    const auto buffer_size = static_cast<std::size_t>(block->buffer_size);

    if (waiting + n > 2 * buffer_size) {
        // Large request: what waits goes first, then the caller's bytes straight from its memory.
        const int flushed = FlushWaiting(*block);
        if (flushed != 0) {
            return flushed;
        }
        std::size_t written = 0;
        const int result = WriteOnce(block->descriptor, in, n, written);
        return result != 0 ? result : static_cast<int>(n);
    }
    if (waiting + n <= buffer_size) {
        std::memcpy(block->buffer + waiting, in, n);
        block->position = static_cast<std::int32_t>(waiting + n);
        return static_cast<int>(n);
    }
    // Fill the buffer up, write it whole, and keep the caller's remaining bytes (at most a buffer) waiting.
    const std::size_t taken = buffer_size - waiting;
    std::memcpy(block->buffer + waiting, in, taken);
    block->position = block->buffer_size;
    const int flushed = FlushWaiting(*block);
    if (flushed != 0) {
        return flushed;
    }
    std::memcpy(block->buffer, in + taken, n - taken);
    block->position = static_cast<std::int32_t>(n - taken);
    return static_cast<int>(n);
}
