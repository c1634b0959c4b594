// Tag-name and path tables of XML input: every path written in either expression gets an id, and
// every tag name in it an id from 1, so the XML scanner matches ids instead of texts.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "anasrc/ttlExprTrace.h"
#include "anasrc/ttlFormulaInfo.h"
#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Turns a path such as /a/b/text() into a list of tag ids and gives that list an id of its own.
// ttlRegistPath checks and splits the path, RegistTag looks up or adds each tag name, and
// RegistPathIds looks up or adds the resulting list. Both tables live in AnalyzeFormulaInfo and
// own their entries until iFreeFormulaInfo.
constexpr const char* kModule = "..\\anasrc\\com\\t_com";
constexpr char kTextStep[] = "text()";
constexpr int32_t kTextStepLength = 6;

void Trace(QevaMsgContext* ctx, int rc, const char* text, int line) {
    ttlExprTrace(ctx, kModule, rc, text, line);
}
int Memory(QevaMsgContext* ctx, int line) {
    return ttlExprMemory(ctx, kModule, line);
}

// Registers one tag name (new names get the next id); its id in *id.
int RegistTag(TagHashTable* tags, const char* name, int32_t length, int32_t* id, QevaMsgContext* ctx) {
    const int32_t hash = ttlTagHash(name, length);
    // The chain is searched before anything is allocated, so a name used in many paths has one
    // entry and one id.
    const int32_t found = ttlSearchTagHashTbl(tags->heads[hash], name, length);
    if (found != 0) {
        *id = found;
        return 0;
    }
    auto* entry = static_cast<TagHashEntry*>(std::calloc(1, sizeof(TagHashEntry)));
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    // Either allocation may have failed, and free accepts null. Nothing is linked yet, so the
    // table stays as it was.
    if (entry == nullptr || copy == nullptr) {
        std::free(entry);
        std::free(copy);
        return Memory(ctx, __LINE__);
    }
    std::memcpy(copy, name, static_cast<size_t>(length));
    copy[length] = '\0';
    entry->name = copy;
    entry->length = length;
    // The counter must not start at 0, because ttlSearchTagHashTbl returns 0 for a missing name.
    entry->id = tags->idCounter++;
    entry->next = tags->heads[hash];
    tags->heads[hash] = entry;
    // Each entry sits in two lists: its hash chain, newest first, for lookups, and the nextReg
    // list in order of registration, which iFreeFormulaInfo walks.
    if (tags->last != nullptr) {
        tags->last->nextReg = entry;
    } else {
        tags->first = entry;
    }
    tags->last = entry;
    *id = entry->id;
    return 0;
}

// The path of these tag ids: an equal one already registered, or a new entry (which takes `ids`).
int RegistPathIds(PathTable* paths, int32_t* ids, int32_t count, int32_t* id, QevaMsgContext* ctx) {
    for (int32_t i = 0; i < paths->count; ++i) {
        const PathEntry& e = paths->entries[i];
        // The step counts are compared first, so memcmp never reads past the shorter list. The ids
        // array belongs to this method from the call on and is freed on a match or a failure.
        if (e.stepCount == count && std::memcmp(e.tagIds, ids, sizeof(int32_t) * static_cast<size_t>(count)) == 0) {
            std::free(ids);
            *id = i;
            return 0;
        }
    }
    // Growing may move the array, so a path is known by its index and not by a pointer to its
    // entry. If realloc fails, the old array stays valid in the table.
    if (paths->count == paths->capacity) {
        const int32_t capacity = paths->capacity + ANALYZE_PATH_GROW;
        void* grown = std::realloc(paths->entries, sizeof(PathEntry) * static_cast<size_t>(capacity));
        if (grown == nullptr) {
            std::free(ids);
            return Memory(ctx, __LINE__);
        }
        paths->entries = static_cast<PathEntry*>(grown);
        paths->capacity = capacity;
    }
    paths->entries[paths->count] = PathEntry{count, ids};
    *id = paths->count++;
    return 0;
}

} // namespace

// Adds the bytes as unsigned values, so the result is a valid index into heads even for bytes
// above 127. "ab" and "ba" get the same number, which is why the search compares the texts as
// well.
int32_t ttlTagHash(const char* name, int32_t length) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) {
        sum += static_cast<unsigned char>(name[i]);
    }
    return static_cast<int32_t>(sum % ANALYZE_TAG_HASH_SIZE);
}

int32_t ttlSearchTagHashTbl(const TagHashEntry* head, const char* name, int32_t length) {
    for (const TagHashEntry* e = head; e != nullptr; e = e->next) {
        if (e->length == length && std::memcmp(e->name, name, static_cast<size_t>(length)) == 0) {
            return e->id;
        }
    }
    return 0;
}

// The whole path is checked before anything is registered, so a refused path leaves no tag names.
int ttlRegistPath(AnalyzeFormulaInfo* info, int32_t charCode, const char* path, int32_t length, int32_t* id,
                  QevaMsgContext* ctx) {
    if (length < 2 || path[0] != '/') {
        Trace(ctx, QEVA_ERR_ARGUMENT, "necessary to write a item or 'text()'", __LINE__);
        return QEVA_ERR_ARGUMENT;
    }
    // Step bounds: step k is [starts[k], ends[k]).
    int32_t stepCapacity = length; // a path of n bytes has fewer than n steps
    auto* bounds = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 2 * static_cast<size_t>(stepCapacity)));
    if (bounds == nullptr) {
        return Memory(ctx, __LINE__);
    }
    int32_t steps = 0;
    int32_t start = 1;
    // Runs on to i == length so that the last step is closed too. "/a/b/text()" has 11 bytes and
    // gives [1,2), [3,4) and [5,11). A trailing slash leaves an empty last step, which the text()
    // test then refuses.
    for (int32_t i = 1; i <= length;) {
        if (i == length || path[i] == '/') {
            bounds[2 * steps] = start;
            bounds[2 * steps + 1] = i;
            ++steps;
            start = ++i;
            continue;
        }
        // Moves by whole characters, so a byte inside a multibyte character is not taken for a
        // slash.
        const int32_t n = ttlGetCharLength(charCode, path + i);
        i = i + n > length ? length : i + n; // a cut character ends the last step
    }
    int rc = 0;
    const int32_t lastStart = bounds[2 * (steps - 1)];
    const int32_t lastLength = bounds[2 * (steps - 1) + 1] - lastStart;
    // Checks the tag steps only, since the last step has its own test. The first fault stops the
    // loop, so one message is given. Only a step that is just '*' is refused here; other names go
    // to the character check.
    for (int32_t k = 0; k + 1 < steps && rc == 0; ++k) {
        const int32_t s = bounds[2 * k];
        const int32_t n = bounds[2 * k + 1] - s;
        if (n == 0) {
            Trace(ctx, QEVA_ERR_ARGUMENT, "can not write '//'", __LINE__);
            rc = QEVA_ERR_ARGUMENT;
        } else if (n == 1 && path[s] == '*') {
            Trace(ctx, QEVA_ERR_ARGUMENT, "can not write '/*/'", __LINE__);
            rc = QEVA_ERR_ARGUMENT;
        } else {
            rc = qevaCheckProhibitionCharacter(charCode, n, path + s, ctx);
        }
    }
    if (rc == 0 && (lastLength != kTextStepLength || std::memcmp(path + lastStart, kTextStep, kTextStepLength) != 0)) {
        Trace(ctx, QEVA_ERR_ARGUMENT, "necessary to write 'text()'", __LINE__);
        rc = QEVA_ERR_ARGUMENT;
    }
    // "/text()" alone passes the earlier tests but names no tag. Refusing it also keeps tagSteps
    // at 1 or more below.
    if (rc == 0 && steps < 2) {
        Trace(ctx, QEVA_ERR_ARGUMENT, "necessary to write a item or 'text()'", __LINE__);
        rc = QEVA_ERR_ARGUMENT;
    }
    if (rc != 0) {
        std::free(bounds);
        return rc;
    }
    const int32_t tagSteps = steps - 1;
    auto* ids = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(tagSteps)));
    if (ids == nullptr) {
        std::free(bounds);
        return Memory(ctx, __LINE__);
    }
    // If memory runs out midway, tag names already added stay in the table and are freed with it.
    // Only the ids array is given up here.
    for (int32_t k = 0; k < tagSteps && rc == 0; ++k) {
        rc = RegistTag(&info->tags, path + bounds[2 * k], bounds[2 * k + 1] - bounds[2 * k], &ids[k], ctx);
    }
    std::free(bounds);
    if (rc != 0) {
        std::free(ids);
        return rc;
    }
    // Hands over ids, which must not be freed or used here afterwards.
    return RegistPathIds(&info->paths, ids, tagSteps, id, ctx);
}

void iFreeFormulaInfo(AnalyzeFormulaInfo* info) {
    if (info == nullptr) {
        return;
    }
    std::free(info->group);
    if (info->existing != nullptr) {
        for (int32_t i = 0; i < info->existing->count; ++i) {
            std::free(info->existing->items[i].name);
        }
        std::free(info->existing->items);
        std::free(info->existing);
    }
    // Goes by nextReg, which reaches every entry without visiting the hash heads. The successor is
    // read before its entry is freed.
    for (TagHashEntry* e = info->tags.first; e != nullptr;) {
        TagHashEntry* next = e->nextReg;
        std::free(e->name);
        std::free(e);
        e = next;
    }
    for (int32_t i = 0; i < info->paths.count; ++i) {
        std::free(info->paths.entries[i].tagIds);
    }
    // Clearing the whole structure afterwards leaves no stale pointers, so a second call finds
    // nothing to free. The structure itself still belongs to the caller.
    std::free(info->paths.entries);
    *info = AnalyzeFormulaInfo{};
}
