// The document's drill step, drill jump and drill detail (internal to LUM_A_9000; the methods are
// the drill operations of CZovEdizDoc, docdrill.cpp).
//
// All the drill logic lives in the active page, which keeps the drill state between a start and its
// end; the document checks that a session is bound and that it has the one page a start needs,
// clears the server message, forwards, and throws a page's error again with its text and code, on
// server exactly when it carries a text. Each public form does this around its _Internal form, which
// does it again around the page's call. No drill operation passes the session's thread gate; only
// the drill-detail bodies write trace records.
#pragma once

namespace lum_document {

// The codes the document itself raises (empty text, not on server); all others are the page's.
inline constexpr int kDrillCodeNoSessionForSetting = 1; // SetDrillDetail without a session
inline constexpr int kDrillCodeNoSession = 13;          // KEST_ERROR_EXECUTE
inline constexpr int kDrillCodeNotOnePage = 97;
inline constexpr int kDrillCodeNoActivePage = 102; // also the create operations without a session
// CanUseDrillDetail's answer without an active page: not usable.
inline constexpr int kDrillDetailNotUsable = 101;

} // namespace lum_document
