/*
 * Sends data in the background for descriptors that cannot take it at once. A caller first tries
 * AppendIfQueued, so that new bytes line up behind those still waiting for the same key; if no
 * writer exists, it makes a node and hands it to StartWriter, which claims a free entry and starts
 * a thread running RunWriter. The thread drains the queue and frees the entry when it is empty or
 * a write fails. Each entry's key and queue are guarded by its own lock, and the pool's grow mutex
 * guards the adding of blocks.
 */
#include "ar_writerpool.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "ar_alloc.h"
#include "ar_event.h"
#include "ar_io.h"
#include "ar_lasterror.h"

namespace qv::ezr {

namespace {

void FreeQueue(WriterEntry* entry) {
    WriterNode* node = entry->head;
    while (node != nullptr) {
        // The link must be read before the node that holds it is freed.
        WriterNode* next = node->next;
        FreeNode(node);
        node = next;
    }
    entry->head = entry->tail = nullptr;
}

// Chains a new block of free entries at the end of the pool; false when memory is short.
bool GrowPool(WriterPool& pool, uint32_t first_block, uint32_t further_block) {
    std::lock_guard<std::mutex> hold(pool.grow);
    auto* block = static_cast<WriterEntry*>(AR_opcalloc(kWriterBlockEntries, sizeof(WriterEntry)));
    if (block == nullptr) {
        AR_SetLastError(AR_LIBTYPE_CRT, "malloc", errno, pool.names.function,
                        pool.first == nullptr ? first_block : further_block);
        return false;
    }
    // Entries are completed before the block is linked, because other threads may lock them as
    // soon as they can reach them. fd needs -1 explicitly: the zero from the allocation is a valid
    // descriptor.
    for (size_t i = 0; i < kWriterBlockEntries; ++i) {
        block[i].next = i + 1 < kWriterBlockEntries ? &block[i + 1] : nullptr;
        block[i].key = kFreeKey;
        block[i].fd = -1;
        block[i].pool = &pool;
        AR_InitializeCriticalSection(&block[i].lock);
    }
    // Working on the link itself covers the empty pool, where it is pool.first, and a longer chain
    // alike.
    WriterEntry** link = &pool.first;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = block;
    return true;
}

WriterEntry* FirstEntry(WriterPool& pool) {
    std::lock_guard<std::mutex> hold(pool.grow);
    return pool.first;
}

// Ends the entry's writer: remaining nodes freed, descriptor closed, entry free again.
// REQUIRES: the entry's lock is held.
void FinishEntry(WriterEntry* entry) {
    FreeQueue(entry);
    if (entry->fd >= 0)
        close(entry->fd);
    entry->key = kFreeKey;
    entry->fd = -1;
}

// Whatever is still queued is discarded, including nodes appended while the failure was being
// reported.
void ReportAndDrop(WriterEntry* entry, const char* call, int code) {
    ReportBackgroundFailure(entry->pool->names.thread, call, code);
    SectionGuard hold(&entry->lock);
    FinishEntry(entry);
}

// The code a writer thread reports: 109 for a vanished other end, else the pool's error number.
int BackgroundCode(const WriterNames& names, int error) {
    if (names.win32_codes) {
        int code = Win32ErrorOf(error);
        return IsClosedWin32(code) ? AR_ERR_PEER_GONE : code;
    }
    int code = WsaErrorOf(error);
    return IsClosedWsa(code) ? AR_ERR_PEER_GONE : code;
}

void WriterStart(void* raw) {
    RunWriter(static_cast<WriterEntry*>(raw));
}

} // namespace

// Copies the data, so the caller's buffer is free for reuse on return. The two checkpoints tell
// which allocation failed; on null nothing is left allocated.
WriterNode* MakeNode(const WriterPool& pool, const void* data, size_t n, NodeCheckpoints checkpoints) {
    auto* node = static_cast<WriterNode*>(AR_opmalloc(sizeof(WriterNode)));
    if (node == nullptr) {
        AR_SetLastError(AR_LIBTYPE_CRT, "malloc", errno, pool.names.function, checkpoints.node);
        return nullptr;
    }
    node->data = static_cast<unsigned char*>(AR_opmalloc(n));
    if (node->data == nullptr) {
        AR_SetLastError(AR_LIBTYPE_CRT, "malloc", errno, pool.names.function, checkpoints.copy);
        AR_opfree(node);
        return nullptr;
    }
    memcpy(node->data, data, n);
    node->next = nullptr;
    node->count = n;
    node->sent = 0;
    return node;
}

void FreeNode(WriterNode* node) {
    AR_opfree(node->data);
    AR_opfree(node);
}

// Returns 1 when queued, 0 when the key has no writer and -1 when memory is short. The key must
// not be kFreeKey, which would match an unused entry without a tail.
int AppendIfQueued(WriterPool& pool, intptr_t key, const void* data, size_t n, NodeCheckpoints checkpoints) {
    for (WriterEntry* entry = FirstEntry(pool); entry != nullptr; entry = entry->next) {
        SectionGuard hold(&entry->lock);
        if (entry->key != key)
            continue;
        WriterNode* node = MakeNode(pool, data, n, checkpoints);
        if (node == nullptr)
            return -1;
        // The tail exists here: RunWriter gives up the key under the same lock that empties the
        // queue, so an entry with a live key has at least one node.
        entry->tail->next = node;
        entry->tail = node;
        return 1;
    }
    return 0;
}

// The writer keeps sending what is queued, but later calls with this key no longer find it, so a
// reused key does not join the old queue.
void DetachKey(WriterPool& pool, intptr_t key) {
    for (WriterEntry* entry = FirstEntry(pool); entry != nullptr; entry = entry->next) {
        SectionGuard hold(&entry->lock);
        if (entry->key == key)
            entry->key = kDetachedKey;
    }
}

// The answer can be outdated on return, as the writer may finish at any moment.
bool IsQueued(WriterPool& pool, intptr_t key) {
    for (WriterEntry* entry = FirstEntry(pool); entry != nullptr; entry = entry->next) {
        SectionGuard hold(&entry->lock);
        if (entry->key == key)
            return true;
    }
    return false;
}

// Takes over the node whatever the result: on failure it is freed here, so the caller must not
// touch it again.
int StartWriter(WriterPool& pool, intptr_t key, int fd, WriterNode* node, uint32_t first_block, uint32_t further_block,
                uint32_t thread_checkpoint) {
    for (;;) {
        for (WriterEntry* entry = FirstEntry(pool); entry != nullptr; entry = entry->next) {
            SectionGuard hold(&entry->lock);
            if (entry->key != kFreeKey)
                continue;
            entry->key = key;
            // The writer gets its own duplicate, so the caller may close its descriptor while data
            // is still waiting.
            entry->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            entry->head = entry->tail = node;
            // Key, descriptor and queue are filled in before the thread starts, since it uses the
            // descriptor before it first takes the lock.
            if (entry->fd < 0 || AR_beginthread(WriterStart, entry) == AR_THREAD_FAILED) {
                FinishEntry(entry);
                AR_SetLastError(AR_LIBTYPE_RESULT, "AR_beginthread", 0, pool.names.function, thread_checkpoint);
                return -1;
            }
            return 0;
        }
        // After growing, the search starts again, because another thread may claim the new entries
        // first.
        if (!GrowPool(pool, first_block, further_block)) {
            FreeNode(node);
            return -1;
        }
    }
}

void RunWriter(WriterEntry* entry) {
    for (;;) {
        if (WaitFd(entry->fd, POLLOUT, -1) < 0) {
            if (errno == EINTR)
                continue;
            ReportAndDrop(entry, entry->pool->names.wait_call, BackgroundCode(entry->pool->names, errno));
            return;
        }
        // Only this thread removes nodes, so the head stays valid outside the lock.
        WriterNode* node;
        {
            SectionGuard hold(&entry->lock);
            node = entry->head;
        }
        // Written outside the lock so that appending threads need not wait for the system call.
        ssize_t sent = WriteSome(entry->fd, node->data + node->sent, node->count);
        if (sent < 0) {
            ReportAndDrop(entry, entry->pool->names.send_call, BackgroundCode(entry->pool->names, errno));
            return;
        }
        // After 4 of 10 bytes, sent is 4 and count is 6, and the next round continues at data + 4.
        node->sent += static_cast<size_t>(sent);
        node->count -= static_cast<size_t>(sent);
        if (node->count > 0)
            continue;
        // Unlinking the node and giving up an empty entry happen under one lock; otherwise a node
        // appended in between would be freed unsent.
        SectionGuard hold(&entry->lock);
        entry->head = node->next;
        FreeNode(node);
        if (entry->head == nullptr) {
            FinishEntry(entry);
            return;
        }
    }
}

} // namespace qv::ezr
