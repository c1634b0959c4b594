// What the document's one-call drill documents share (internal to LUM_A_9000): the refusal of every
// client kind but 5, and the catalogue texts those clients get in their exceptions.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "session/exception.h"

namespace lum_document {

// The client kind served by the one-call drill documents.
inline constexpr int kDrillClientKind = 5;
inline constexpr int kCodeDrillKindOnly = 129;

inline constexpr long kDefaultCategoryLimit = 8000;

// The category limit of the server's "QD_MAX_CATE_NUM": a decimal number, 8000 when it is 0 or less or
// does not stay below the largest 32-bit number.
inline long DrillCategoryLimit(const char* value) {
    const long limit = std::atol(value);
    return limit <= 0 || limit >= INT_MAX ? kDefaultCategoryLimit : limit;
}

// Code 129 (no message, not on server) unless the session's client kind is 5. REQUIRES a session.
void RequireDrillClient(CZovEdizSession* session);

// The catalogue text `id` with one insert ("" when there is no session to read it through).
LUMCString DrillCatalogue(CZovEdizSession* session, const char* id, const std::string& insert = {});

} // namespace lum_document
