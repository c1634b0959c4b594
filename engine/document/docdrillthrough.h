// What the document's one-call drill documents share (internal to LUM_A_9000): the refusal of every
// client kind but 5, and the catalogue texts those clients get in their exceptions.
#pragma once

#include <string>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "session/exception.h"

namespace lum_document {

// The client kind served by the one-call drill documents.
inline constexpr int kDrillClientKind = 5;
inline constexpr int kCodeDrillKindOnly = 129;

// Code 129 (no message, not on server) unless the session's client kind is 5. REQUIRES a session.
void RequireDrillClient(CZovEdizSession* session);

// The catalogue text `id` with one insert ("" when there is no session to read it through).
LUMCString DrillCatalogue(CZovEdizSession* session, const char* id, const std::string& insert = {});

} // namespace lum_document
