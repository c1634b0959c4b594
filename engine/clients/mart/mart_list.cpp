/*
 * Hands out a list one entry per call, sending a request only when the caller's context is null.
 * NextListEntry moves the chain out of the context, lets TakeNext find and count the next entry,
 * and puts the chain back only on success. The position between calls lives in the blocks
 * themselves, in the word at 48, so the chain has to stay unchanged between calls.
 */
#include "mart_list.h"

#include "mart_format.h"

namespace lumvw_mart {
namespace {

size_t ValueBytes(EntryForm form) {
    switch (form) {
    case EntryForm::kValueName:
        return 4;
    case EntryForm::kTwoValuesName:
        return 8;
    case EntryForm::kName:
        break;
    }
    return 0;
}

// The entry at `at`: its values and name, and the offset of the next entry. false when the entry's
// bytes do not lie in the block.
bool ReadEntry(const AnswerBlock& block, size_t at, EntryForm form, ListEntry* entry, size_t* next) {
    const size_t values = ValueBytes(form);
    int16_t n = 0;
    std::string_view name;
    // The sign of n is tested before it is cast to a size. A kValueName entry at 52 named "abc"
    // has its length at 56, its name at 58 and its successor at 64.
    if ((values >= 4 && !block.U32(at, &entry->value1)) || (values >= 8 && !block.U32(at + 4, &entry->value2)) ||
        !block.I16(at + values, &n) || n < 0 || !block.Bytes(at + values + 2, static_cast<size_t>(n), &name))
        return false;
    entry->name.assign(name);
    *next = at + values + (static_cast<size_t>(n) + 2 + 3) / 4 * 4;
    return true;
}

enum class Step { kEntry, kEnd, kMalformed, kTooLong };

// The next entry of the chain; counts it as handed out in its block.
Step TakeNext(void* chain, const ListKind& kind, ListEntry* entry) {
    for (void* segment = chain; segment != nullptr; segment = LumcGetNextBlock(segment)) {
        AnswerBlock block(segment);
        int32_t count = 0, handedOut = 0;
        if (!block.I32(kListCountAt, &count) || !block.I32(kListHandedOutAt, &handedOut) || count < 0 || handedOut < 0)
            return Step::kMalformed;
        if (handedOut >= count)
            continue;
        size_t at = kListEntriesAt;
        // Entries vary in size, so the walk starts at the first one each time. With 2 handed out
        // it reads three, and the last read stays in entry.
        for (int32_t i = 0; i <= handedOut; ++i) {
            if (!ReadEntry(block, at, kind.form, entry, &at))
                return Step::kMalformed;
        }
        if (entry->name.size() > kind.nameMax)
            return Step::kTooLong;
        // Counted only after the entry has passed the checks.
        block.PutU32(kListHandedOutAt, static_cast<uint32_t>(handedOut + 1));
        return Step::kEntry;
    }
    return Step::kEnd;
}

} // namespace

bool NextListEntry(Call& call, void** context, const ListKind& kind, const Request& request, ListEntry* entry) {
    // From here the local owner holds the chain, so every return without Release frees it and
    // leaves the context null.
    AnswerChain chain(call.cv());
    chain.Reset(*context);
    *context = nullptr;
    if (chain.first() == nullptr) {
        if (!call.Exchange(request, &chain))
            return false;
        const AnswerBlock first(chain.first());
        int16_t status = 0;
        if (!first.I16(kStatusAt, &status)) {
            call.Malformed();
            return false;
        }
        if (status != 0) {
            if (kind.essbase)
                call.TakeEssbaseAnswer(first, kListMessageAt);
            else
                call.TakeMartAnswer(first, kListMessageAt);
            return false;
        }
    }
    switch (TakeNext(chain.first(), kind, entry)) {
    case Step::kEntry:
        *context = chain.Release();
        return true;
    case Step::kEnd:
        call.SetRcode(kRcEndOfList);
        break;
    case Step::kMalformed:
        call.Malformed();
        break;
    case Step::kTooLong:
        call.NameTooLong(kind.nameMax);
        break;
    }
    return false;
}

} // namespace lumvw_mart
