// The internal C++ forms of the entry, category and base-value calls whose exports cut what the
// server sends into fixed caller buffers: here every text comes whole, as far as its answer block
// holds it.
#pragma once

#include <cstdint>
#include <string>

#include "lumcsysc.h"

namespace lumvw {

// ---- Dictionary entries -------------------------------------------------------------------------

struct EntryDescription {
    uint32_t kind = 0;
    std::string name;        // at most 51 bytes
    std::string description; // at most 259 bytes
    uint32_t stamp1 = 0;     // seconds since 1970
    uint32_t stamp2 = 0;
    std::string thirdText; // whole
};

// DICAPGetEntryDesc: true with *out written (for entry ids 70 to 77 with the time-series label of
// the client's language). On any failure *out is cleared: a transport failure gives rcode 20 with
// the transport's message for its codes 16 and 20, a server failure the server's code with its
// message id and text whatever they hold, a malformed answer 16.
bool GetEntryDesc(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entryId, EntryDescription* out, char* msgId,
                  char* msgText);

// ---- Category definitions -----------------------------------------------------------------------

// The word of DICAPUpdateCategory and DICAPGetCategoryID, a segment of the client handle: building
// (firstRequest set), reading (firstAnswer set) or gone (the word NULL).
struct DICCategoryIdCursor {
    uint32_t count;     // announced records, and so the ids to deliver
    uint32_t delivered; // ids delivered so far
    void* firstAnswer;
    void* currentAnswer;
    void* firstRequest;
};

// The refusals of the calls that collect category records in a caller's word.
inline constexpr char kAnnouncedCountText[] = "The announced record count must be 1 or more.";
inline constexpr char kIdsUnreadText[] = "The ids of the last category update have not all been read.";

struct CategoryRecord {
    uint32_t categoryId = 0;
    uint32_t values[3] = {};
    std::string name; // whole
};

// DICAPReadCategory: true when a record was delivered into *out.
bool ReadCategory(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t ownerId, CategoryRecord* out,
                  char* msgId, char* msgText);

// ---- Base values --------------------------------------------------------------------------------

enum class BaseValueForm : uint8_t { kRead, kRead2, kReadEx, kReadEx2 };

// The caller's inputs: numbers 1 to 7 (the older forms send 3 or 4 of them) and the name (not
// sent by DICAPReadBaseValue; 39 bytes at most, a longer one is refused with rcode 16).
struct BaseValueInputs {
    uint32_t numbers[7] = {};
    const char* name = nullptr;
};

struct BaseValueRecord {
    uint32_t numbers[6] = {};
    std::string texts[6]; // whole
};

// The four base-value lists: true when a record was delivered into *out.
bool ReadBaseValues(PUMCVT* cv, int32_t* rcode, BaseValueForm form, int32_t op, void** ca,
                    const BaseValueInputs& inputs, BaseValueRecord* out, char* msgId, char* msgText);

} // namespace lumvw
