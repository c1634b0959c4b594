// The process's one table of global memory blocks (see global_memory.h).
#include "global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
    size_t size = 0;
    unsigned locks = 0;
    unsigned char* bytes = nullptr;
};

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

// Handles are numbers that are never given twice, not addresses, so a freed handle stays unknown even
// after its memory went to a new block. Never destroyed: a block may be freed from a static
// destructor of another library.
std::unordered_map<uintptr_t, Block*>& LiveBlocks() {
    static auto* blocks = new std::unordered_map<uintptr_t, Block*>;
    return *blocks;
}

uintptr_t g_lastHandle = 0; // guarded by TableLock()

// REQUIRES: TableLock() held.
Block* Find(HGLOBAL handle) {
    const auto found = LiveBlocks().find(reinterpret_cast<uintptr_t>(handle));
    return found != LiveBlocks().end() ? found->second : nullptr;
}

} // namespace

extern "C" {

HGLOBAL GlobalAlloc(uint32_t /*flags*/, size_t bytes) {
    auto* block = new (std::nothrow) Block;
    if (block == nullptr) {
        return nullptr;
    }
    if (bytes != 0) {
        block->bytes = static_cast<unsigned char*>(std::calloc(bytes, 1));
        if (block->bytes == nullptr) {
            delete block;
            return nullptr;
        }
    }
    block->size = bytes;
    std::lock_guard<std::mutex> guard(TableLock());
    const uintptr_t handle = ++g_lastHandle;
    LiveBlocks().emplace(handle, block);
    return reinterpret_cast<HGLOBAL>(handle);
}

void* GlobalLock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(TableLock());
    Block* block = Find(handle);
    if (block == nullptr || block->bytes == nullptr) {
        return nullptr;
    }
    ++block->locks;
    return block->bytes;
}

bool GlobalUnlock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(TableLock());
    Block* block = Find(handle);
    if (block == nullptr || block->locks == 0) {
        return false;
    }
    --block->locks;
    return block->locks != 0;
}

size_t GlobalSize(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(TableLock());
    Block* block = Find(handle);
    return block != nullptr ? block->size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t bytes, uint32_t flags) {
    std::lock_guard<std::mutex> guard(TableLock());
    Block* block = Find(handle);
    if (block == nullptr) {
        return nullptr;
    }
    if (bytes == block->size) {
        return handle;
    }
    if (block->locks != 0 && (flags & GMEM_MOVEABLE) == 0) {
        return nullptr; // the caller's addresses must stay valid, and no block grows in place here
    }
    if (bytes == 0) {
        std::free(block->bytes);
        block->bytes = nullptr;
        block->size = 0;
        return handle;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block->bytes, bytes));
    if (grown == nullptr) {
        return nullptr;
    }
    if (bytes > block->size) {
        std::memset(grown + block->size, 0, bytes - block->size);
    }
    block->bytes = grown;
    block->size = bytes;
    return handle;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    Block* block = nullptr;
    {
        std::lock_guard<std::mutex> guard(TableLock());
        block = Find(handle);
        if (block == nullptr) {
            return handle;
        }
        LiveBlocks().erase(reinterpret_cast<uintptr_t>(handle));
    }
    std::free(block->bytes);
    delete block;
    return nullptr;
}

} // extern "C"
