// Making PUMCMSGBLK message blocks (request_format.h has the layout): a 1038-byte segment,
// cleared, with kind, severity, a NUL-terminated id field of at most 9 characters and a
// NUL-terminated text of at most 1023 characters. The caller frees the block with FRESG0.
#pragma once

#include <cstdint>
#include <string_view>

#include "lumcsysc.h"

namespace lumc {

inline constexpr uint16_t kMessageKindText = 0; // only id and text filled
inline constexpr uint16_t kSeverityNone = 0;

// A block with the given id and text, both cut to their fields. Null when memory is short (the
// segment's rcode in *rcode).
void* TextMessage(PUMCVT* cv, uint32_t* rcode, std::string_view id, std::string_view text, uint16_t kind,
                  uint16_t severity);

// A block of catalogue message `id` (eight characters such as "PUM17331") with its inserts: the
// id field holds the id and the catalogue's severity letter. Null with the catalogue's or the
// segment's rcode in *rcode when either fails.
void* CatalogueMessage(PUMCVT* cv, uint32_t* rcode, const char* id, const LumcMessageInsert* inserts,
                       int32_t insertCount, uint16_t kind, uint16_t severity);

// Copies the id and text of a block into caller buffers (at least 10 and 1024 bytes; null ones
// are skipped) and frees the block; a null block does nothing.
void HandOutMessage(PUMCVT* cv, void* message, char* msgId, char* msgText);

// Empties caller message buffers (null ones are skipped).
void ClearMessage(char* msgId, char* msgText);

} // namespace lumc
