// Zeroed memory of many small pieces that all go at once (the grouping tree's nodes and leaves, the
// key-count trie's node blocks), mapped in large chunks backed by huge pages where the system
// offers them: with many groups the first touches of small pages cost more than the work itself.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// Mapped memory backed by huge pages where the system offers them. Fresh pieces are zeroed.
// Throws std::bad_alloc.
inline void* MapBig(size_t bytes, void** base, size_t* mapped) {
    const size_t huge = size_t{2} << 20;
    // A piece smaller than a huge page gets no room for the alignment.
    const size_t total = bytes < huge ? bytes : bytes + huge;
    // Small pages come mapped at once: one call instead of a fault per page, whose page-table lock
    // the threads of a run building trees side by side would wait for.
    const int populate = bytes < huge ? MAP_POPULATE : 0;
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    *base = p;
    *mapped = total;
    if (bytes < huge)
        return p;
    auto start = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

// Bump allocation from mapped chunks, all released at once.
class BigBlocks {
public:
    BigBlocks() = default;
    // Chunks from `firstChunk` bytes up, for memory that may stay small: below a huge page a chunk
    // is a plain mapping of small pages.
    explicit BigBlocks(size_t firstChunk) : first_(firstChunk), chunk_(firstChunk) {}
    BigBlocks(const BigBlocks&) = delete;
    BigBlocks& operator=(const BigBlocks&) = delete;
    ~BigBlocks() { Release(); }

    // `align` is a power of two from 16 up; the chunks start on huge-page boundaries or at a
    // fresh mapping, so an offset aligned in the chunk is aligned in memory.
    void* Take(size_t bytes, size_t align = 16) {
        bytes = (bytes + 15) & ~size_t{15};
        const size_t pad = (align - (reinterpret_cast<uintptr_t>(next_) & (align - 1))) & (align - 1);
        if (pad + bytes <= left_) {
            next_ += pad;
            left_ -= pad;
        } else {
            size_t size = chunk_ < kMaxChunk ? chunk_ : kMaxChunk;
            chunk_ *= 2;
            if (size < bytes)
                size = bytes;
            chunks_.push_back(Chunk{nullptr, 0});
            try {
                next_ = static_cast<char*>(MapBig(size, &chunks_.back().base, &chunks_.back().mapped));
            } catch (const std::bad_alloc&) {
                chunks_.pop_back();
                next_ = nullptr;
                left_ = 0;
                throw;
            }
            left_ = size;
        }
        void* p = next_;
        next_ += bytes;
        left_ -= bytes;
        return p;
    }

    // Releases every chunk; the next starts from `firstChunk` bytes.
    void Restart(size_t firstChunk) {
        Release();
        first_ = firstChunk;
        chunk_ = firstChunk;
    }

    void Release() {
        for (const Chunk& c : chunks_)
            munmap(c.base, c.mapped);
        chunks_.clear();
        next_ = nullptr;
        left_ = 0;
        chunk_ = first_;
    }

private:
    struct Chunk {
        void* base;
        size_t mapped;
    };
    static constexpr size_t kFirstChunk = size_t{2} << 20;
    static constexpr size_t kMaxChunk = size_t{64} << 20;
    std::vector<Chunk> chunks_;
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t first_ = kFirstChunk;
    size_t chunk_ = kFirstChunk;
};

// An allocator for the long arrays of a run with many groups (the grouping tree's node lists and
// their sort entries): an array of a huge page or more gets a mapping of its own backed by huge pages,
// a smaller one comes from malloc.
template <typename T> struct BigArrayAllocator {
    using value_type = T;
    static constexpr size_t kMapFrom = size_t{2} << 20;
    static constexpr size_t kPage = 4096;

    BigArrayAllocator() = default;
    template <typename U> BigArrayAllocator(const BigArrayAllocator<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom) {
            void* p = std::malloc(bytes > 0 ? bytes : 1);
            if (p == nullptr)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        // Only the aligned pages stay mapped, so that the array's own pointer and size release it.
        void* base = nullptr;
        size_t mapped = 0;
        auto* start = static_cast<char*>(MapBig(bytes, &base, &mapped));
        const size_t head = static_cast<size_t>(start - static_cast<char*>(base));
        const size_t kept = (bytes + kPage - 1) & ~(kPage - 1);
        if (head > 0)
            munmap(base, head);
        if (mapped > head + kept)
            munmap(start + kept, mapped - head - kept);
        return reinterpret_cast<T*>(start);
    }

    void deallocate(T* p, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom)
            std::free(p);
        else
            munmap(p, (bytes + kPage - 1) & ~(kPage - 1));
    }

    template <typename U> bool operator==(const BigArrayAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const BigArrayAllocator<U>&) const { return false; }
};
