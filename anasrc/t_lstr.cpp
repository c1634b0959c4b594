/*
 * Keeps text in a singly linked chain of equal-sized chunks and writes it to a file descriptor.
 * Creation makes a zeroed head and appends chunks through the same function that later extends the
 * chain. Callers put the bytes into the chunks and move start and end, which the write then uses
 * to choose the part of each chunk to output. Resetting shortens the chain to its last chunk, and
 * freeing releases the rest with the head.
 */
#include "anasrc/t_lstr.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\t_lstr";

QevaBuf* Trace(QevaMsgContext* ctx) {
    return ctx != nullptr ? ctx->errTrace : nullptr;
}

int InternalError(QevaMsgContext* ctx, int line) {
    qevaAddErrTrace(Trace(ctx), "[ERR][%d],Internal error occurred,File[%s(%d)]\n", QEVA_ERR_GENERAL, kModule, line);
    if (ctx != nullptr)
        qevaInternalErrMsg(ctx, kModule, line);
    return QEVA_ERR_GENERAL;
}

// One allocation: the header, then chunkSize + 1 data bytes.
LengthStringChunk* NewChunk(int32_t chunkSize) {
    // Header and data share one block, so a single free releases both; the data begins right
    // behind the header.
    auto* chunk = static_cast<LengthStringChunk*>(std::malloc(sizeof(LengthStringChunk) + chunkSize + 1));
    if (chunk == nullptr)
        return nullptr;
    chunk->data = reinterpret_cast<char*>(chunk + 1);
    chunk->next = nullptr;
    return chunk;
}

// Writes all bytes, looping over short writes.
bool WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

extern "C" {

int ttlLstrCreate(LengthString** chain, int32_t chunkSize, int32_t chunks, QevaMsgContext* ctx) {
    if (chain == nullptr || chunkSize < 1 || chunkSize > INT32_MAX - 64 || chunks < 1) {
        return InternalError(ctx, __LINE__);
    }
    // The zeroed first and last pointers let ttlLstrAddChunk recognise an empty chain and
    // ttlLstrFree clean up a partly built one.
    auto* head = static_cast<LengthString*>(std::calloc(1, sizeof(LengthString)));
    if (head == nullptr)
        return qevaMemoryShortMsg(ctx, "malloc", errno, kModule, __LINE__);
    head->chunkSize = chunkSize;
    for (int32_t i = 0; i < chunks; ++i) {
        if (ttlLstrAddChunk(head, ctx) != 0) {
            ttlLstrFree(&head);
            return QEVA_ERR_MEMORY;
        }
    }
    head->start = 0;
    head->end = 0;
    *chain = head;
    return 0;
}

int ttlLstrAddChunk(LengthString* chain, QevaMsgContext* ctx) {
    if (chain == nullptr)
        return InternalError(ctx, __LINE__);
    LengthStringChunk* chunk = NewChunk(chain->chunkSize);
    if (chunk == nullptr)
        return qevaMemoryShortMsg(ctx, "malloc", errno, kModule, __LINE__);
    if (chain->last == nullptr) {
        chain->first = chunk;
    } else {
        chain->last->next = chunk;
    }
    chain->last = chunk;
    // The former last chunk now counts as full up to chunkSize, whatever end was before.
    chain->end = 0;
    return 0;
}

int ttlLstrWrite(const LengthString* chain, int fd, QevaMsgContext* ctx) {
    if (chain == nullptr || chain->first == nullptr)
        return InternalError(ctx, __LINE__);
    for (const LengthStringChunk* chunk = chain->first; chunk != nullptr; chunk = chunk->next) {
        // With chunkSize 8, three chunks, start 3 and end 2, the pieces are 5, 8 and 2 bytes. In a
        // single chunk both bounds apply.
        int32_t from = chunk == chain->first ? chain->start : 0;
        int32_t to = chunk == chain->last ? chain->end : chain->chunkSize;
        if (to <= from)
            continue;
        if (!WriteAll(fd, chunk->data + from, static_cast<size_t>(to - from))) {
            // The trace call may change errno, so it is kept here and put back for the caller.
            int saved = errno;
            qevaAddErrTrace(Trace(ctx), "[ERR][%d],System call error.FuncName[write],errno[%d],File[%s(%d)]\n",
                            QEVA_ERR_SYSCALL, saved, kModule, __LINE__);
            errno = saved;
            return QEVA_ERR_SYSCALL;
        }
    }
    return 0;
}

int ttlLstrReset(LengthString* chain, QevaMsgContext* ctx) {
    if (chain == nullptr || chain->first == nullptr)
        return InternalError(ctx, __LINE__);
    // The old start now applies to the kept chunk until the caller sets it anew.
    while (chain->first != chain->last) {
        LengthStringChunk* next = chain->first->next;
        std::free(chain->first);
        chain->first = next;
    }
    return 0;
}

void ttlLstrFree(LengthString** chain) {
    if (chain == nullptr || *chain == nullptr)
        return;
    for (LengthStringChunk* chunk = (*chain)->first; chunk != nullptr;) {
        LengthStringChunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    std::free(*chain);
    *chain = nullptr;
}

} // extern "C"
