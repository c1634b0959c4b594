// What the document's services that hand a result or its shape to the server share (internal to
// LUM_A_9000): personal marts (docmart.cpp), cube descriptions (doccube.cpp) and the operation log
// (docoplog.cpp).
//
// None of them writes trace records or passes the session's thread gate. Where they talk to the
// server they refuse a document without a session, or with one whose communication context is gone,
// with the frame's code 1 (empty text, not on server), but without its "INVALID CALL" record.
#pragma once

#include "document/document.h"

namespace lum_document {

// Codes of CreatePersonalMart.
inline constexpr int kMartCodeColumnsRefused = 1; // SetResultColInfo refused; the server's message
inline constexpr int kMartCodeNoDataColumn = 11;  // KEST_ERROR_CATALOG
inline constexpr int kMartCodeNoResult = 13;      // KEST_ERROR_EXECUTE
inline constexpr int kMartCodeBadArgument = 38;   // KEST_ERROR_PARAM
inline constexpr int kMartCodeRefused = 146;      // the server refused the mart; its message

// The session of `doc`, alive; raises code 1 otherwise.
CZovEdizSession* LiveSessionOf(CZovEdizDoc* doc);

// The mart service's codes of a document's mart kind (1 to 4) and of the session's work-table
// database kind (1, 2, 4); false for any other value.
bool MartKindCode(int kind, int* code);
bool WorkTableDbKindCode(long kind, int* code);

} // namespace lum_document
