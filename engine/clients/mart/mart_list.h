// The lists of the mart service: one request on the first call, then one entry per call from the
// answer chain kept in the caller's context.
//
// Each block of the chain counts its entries (44) and, written by this library, the entries it has
// handed out (48); a call finds its entry by stepping over the handed-out ones of the first block
// that has entries left. Every count and entry is checked against its block, and a name must fit
// the caller's buffer; otherwise the list ends with rcode 16. The call that ends the list (rcode 10
// or a failure) frees the chain and sets the context to null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mart_call.h"

namespace lumvw_mart {

enum class EntryForm {
    kValueName,     // u32 value, short string
    kTwoValuesName, // u32 value 1, u32 value 2, short string
    kName,          // short string
};

struct ListKind {
    EntryForm form;
    size_t nameMax; // characters the caller's name buffer holds, its NUL apart
    bool essbase;   // an Essbase list: its failed answers follow the Essbase rule
};

struct ListEntry {
    std::string name;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
};

// One call of a list. true with the next entry in *entry; false with the call's rcode (10 at the
// end of the list) set.
bool NextListEntry(Call& call, void** context, const ListKind& kind, const Request& request, ListEntry* entry);

} // namespace lumvw_mart
