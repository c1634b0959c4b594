// The writer pools behind the non-blocking writes of sockets and pipes (internal to QvEzr).
//
// A pool is a process-wide chain of blocks of kWriterBlockEntries entries, made on first use and
// never freed. An entry holds the key it serves (a socket, or a pipe handle; kFreeKey when free),
// the descriptor its writer thread sends on, and a queue of copies of data still to be sent.
//
// Invariant: an entry is in use exactly while its queue is not empty, and both the key and the
// queue change only under the entry's lock. A caller that finds its key under the lock and
// appends there is therefore sure that the writer thread will still send the node; the writer
// frees the entry in the same locked step in which it sees the queue empty. This keeps the data of
// one key in the order of the calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "ar_thread.h"

namespace qv::ezr {

inline constexpr size_t kWriterBlockEntries = 64;
inline constexpr intptr_t kFreeKey = -1;
inline constexpr intptr_t kDetachedKey = -2; // the key was closed; the writer finishes alone

struct WriterNode {
    WriterNode* next;
    size_t count; // bytes still to send, from data + sent
    size_t sent;
    unsigned char* data;
};

struct WriterPool;

struct WriterEntry {
    WriterEntry* next;
    intptr_t key;
    int fd; // the writer's own duplicate of the key's descriptor, so a close cannot pull it away
    WriterNode* head;
    WriterNode* tail;
    AR_CRITICAL_SECTION lock;
    WriterPool* pool;
};

// Names under which a pool reports: the wrapper's own name in the last-error record, the thread's
// name and its two calls in the error event.
struct WriterNames {
    const char* function;
    const char* thread;
    const char* wait_call;
    const char* send_call;
    bool win32_codes; // report errors as Win32 numbers (pipes) instead of WinSock numbers
};

struct WriterPool {
    explicit WriterPool(WriterNames pool_names) : names(pool_names) {}
    WriterNames names;
    std::mutex grow; // held only while a block is chained on
    WriterEntry* first = nullptr;
};

// Checkpoints of the calls below, as the wrapper that uses them numbers its failures.
struct NodeCheckpoints {
    uint32_t node;
    uint32_t copy;
};

// A node holding a copy of n bytes; NULL with 1, "malloc", errno, checkpoint on failure.
WriterNode* MakeNode(const WriterPool& pool, const void* data, size_t n, NodeCheckpoints checkpoints);
void FreeNode(WriterNode* node);

// When an entry serves key, appends a copy of the data to its queue and returns 1; 0 when no
// entry serves key; -1 (record set) when the copy could not be made.
int AppendIfQueued(WriterPool& pool, intptr_t key, const void* data, size_t n, NodeCheckpoints checkpoints);
// Whether an entry serves key now.
bool IsQueued(WriterPool& pool, intptr_t key);
// The key is being closed: a running writer still sends its queue on its own descriptor, but the
// key (which may be reused for a new socket or handle) no longer finds it.
void DetachKey(WriterPool& pool, intptr_t key);

// Takes a free entry for key with node as its queue and starts its writer thread. 0, or -1 with
// the record set (pool memory: 1, "malloc", errno, first_block or further_block; thread: 2,
// "AR_beginthread", 0, thread_checkpoint); on failure the node is freed.
int StartWriter(WriterPool& pool, intptr_t key, int fd, WriterNode* node, uint32_t first_block, uint32_t further_block,
                uint32_t thread_checkpoint);

// The body of a writer thread (wsock_thread, wpipe_thread): sends the queue of the entry in order
// and frees the entry when it is empty; a failure is reported through the error event and the
// rest of the queue is dropped.
void RunWriter(WriterEntry* entry);

} // namespace qv::ezr
