// Work memory of a join run (see rplJoinMem.h).
#include "rplsrc/rplJoinMem.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "qevasrc/qevaConvOut.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "rplsrc/rplContext.h"
#include "rplsrc/rplReserv.h"

namespace {

// Sets up and releases the memory a join run works in, and serves the run in between by appending
// to growing pointer lists and by cutting pieces from pools. Set-up comes first and fills one
// JoinWork that the context owns. When set-up stops half way, what it has made stays in that
// JoinWork, where the release finds it. An allocation that fails here sets message 03000 and comes
// back as a return code, which callers pass on.
constexpr const char* kModule = "..\\rplsrc\\com\\rplJoinMem";

// Returns the code it reports, so a caller can report and leave in one statement. `line` is the
// caller's, so the trace points at the allocation that failed.
int MemoryShort(ReplaceContext* c, const char* step, int line) {
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", QEVA_ERR_MEMORY, step, kModule, line);
    QevaLibLo_SetMessage(&c->msg, "03000", 1, qevaEngineName(&c->msg));
    return QEVA_ERR_MEMORY;
}

int MakeList(JoinPtrList* list, int32_t capacity, ReplaceContext* c) {
    list->items = static_cast<void**>(std::calloc(static_cast<size_t>(capacity), sizeof(void*)));
    if (list->items == nullptr)
        return MemoryShort(c, "rplGetWorkMem error", __LINE__);
    list->capacity = capacity;
    list->count = 0;
    return 0;
}

// Zeroing the list leaves count equal to capacity, so a later append would allocate afresh instead
// of writing to freed memory.
void FreeList(JoinPtrList* list) {
    std::free(list->items);
    *list = JoinPtrList{};
}

// A pool that was never made counts as success, which lets the release run after a partial set-up.
int ClearPool(QevaMemReserv** pool, ReplaceContext* c) {
    if (*pool == nullptr)
        return 0;
    int rc = rplMemReservClear(pool);
    if (rc != 0) {
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],rplMemReservClear error,File[%s(%d)]\n", rc, kModule, __LINE__);
        qevaInternalErrMsg(&c->msg, kModule, __LINE__);
    }
    return rc;
}

} // namespace

// `step` must be positive, or a full list would be written past its end. With capacity 10 and step
// 10, the eleventh append grows the list to 20.
int rplAddPtr(JoinPtrList* list, void* item, int32_t step, ReplaceContext* context) {
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity + step;
        // The result goes to a local first: when realloc fails, the old block is still valid and
        // stays owned by the list.
        auto* grown = static_cast<void**>(std::realloc(list->items, sizeof(void*) * static_cast<size_t>(capacity)));
        if (grown == nullptr)
            return MemoryShort(context, "rplRealcList error", __LINE__);
        list->items = grown;
        list->capacity = capacity;
    }
    list->items[list->count++] = item;
    return 0;
}

// The pool takes a 32-bit size, so a size of zero, below zero or from INT32_MAX up is refused
// before the cast and reported as memory shortage.
void* rplPoolPieceCall(QevaMemReserv* pool, int64_t size, ReplaceContext* context) {
    void* piece =
        size > 0 && size < INT32_MAX ? rplMemReserv(pool, static_cast<int32_t>(size), &context->msg) : nullptr;
    if (piece == nullptr)
        MemoryShort(context, "rplMemReserv error", __LINE__);
    return piece;
}

int rplGetWorkMem(ReplaceContext* context) {
    ReplaceContext* c = context;
    if (c->work == nullptr) {
        c->work.reset(new (std::nothrow) JoinWork());
        if (c->work == nullptr)
            return MemoryShort(c, "rplGetWorkMem error", __LINE__);
    }
    JoinWork* w = c->work.get();
    struct {
        QevaMemReserv** pool;
        int32_t kiB;
    } const pools[] = {{&w->tokenPool, RPL_POOL_KIB},
                       {&w->pathPool, RPL_POOL_KIB},
                       {&w->outputPool, RPL_POOL_KIB},
                       {&w->recordPool, RPL_POOL_KIB},
                       {&w->keyPool, RPL_KEY_POOL_KIB}};
    for (const auto& p : pools) {
        int rc = rplMemReservInit(p.pool, p.kiB, 0, &c->msg);
        if (rc != 0) {
            qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],rplMemReservInit error,File[%s(%d)]\n", rc, kModule, __LINE__);
            return rc;
        }
    }
    // The key index holds every master record and, for "=", the automaton's states, the output
    // values every master value that is output: hundreds of megabytes for a million records.
    ttlMemReservUseHugePages(w->keyPool);
    ttlMemReservUseHugePages(w->outputPool);
    ttlMemTallyInit(&w->outputTally, RPL_POOL_KIB);
    w->elements = static_cast<JoinElement*>(std::calloc(RPL_ELEMENT_STEP, sizeof(JoinElement)));
    if (w->elements == nullptr)
        return MemoryShort(c, "rplGetWorkMem error", __LINE__);
    w->elementCapacity = RPL_ELEMENT_STEP;
    int rc = MakeList(&w->rows, RPL_ROWS_STEP, c);
    if (rc == 0)
        rc = MakeList(&w->pending, RPL_ROWS_STEP, c);
    if (rc != 0)
        return rc;
    w->key.bytes = static_cast<char*>(std::malloc(RPL_KEY_STEP));
    if (w->key.bytes == nullptr)
        return MemoryShort(c, "rplGetWorkMem error", __LINE__);
    w->key.capacity = RPL_KEY_STEP;
    w->key.length = 0;
    return MakeList(&w->matches, RPL_MATCH_STEP, c);
}

int rplPluClearWorkMem(ReplaceContext* context) {
    ReplaceContext* c = context;
    if (c == nullptr || c->work == nullptr)
        return 0;
    JoinWork* w = c->work.get();
    int rc = 0;
    // A failing pool does not stop the release; the first non-zero code is kept, so results 0, -1,
    // -3 return -1.
    for (QevaMemReserv** pool : {&w->tokenPool, &w->pathPool, &w->outputPool, &w->recordPool, &w->keyPool}) {
        int prc = ClearPool(pool, c);
        if (rc == 0)
            rc = prc;
    }
    for (QevaMemReserv*& pool : w->adoptedPools)
        ClearPool(&pool, c);
    std::free(w->elements);
    // Only the pointer arrays are freed; the items are not followed, so it does no harm that their
    // pools are already gone.
    FreeList(&w->rows);
    FreeList(&w->pending);
    FreeList(&w->matches);
    std::free(w->key.bytes);
    if (w->outputValues != nullptr) {
        // Each value's own data has to go before the array that holds it.
        for (int32_t i = 0; i < w->outputCount; ++i)
            qevaClearItemData(&w->outputValues[i]);
        std::free(w->outputValues);
    }
    qevaFreeItemDataList(&w->stack);
    ttlFreeConvOut(&w->conv);
    qevaBufFree(w->output);
    // Comes last because `w` dangles afterwards. It also runs the key index's destructor, which
    // frees the hash tables, and makes a second call return 0 at once.
    c->work.reset();
    return rc;
}
