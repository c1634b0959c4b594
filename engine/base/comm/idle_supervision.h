// Idle supervision and server notices: the full path pass (slot 13 of the transport table) and
// the notice pass; the idle states are in process_state.h.
//
// The full pass reads every screen waiting on the key channel (at most kNoticeScreensPerPass, and
// for no longer than the answer time-out, so that a server that never stops sending cannot hold
// the pass), answers and interprets each, then makes one queue step. A screen that carries the are-you-there bytes (FE F6 3A and 11 more) gets
// those 14 bytes back unchanged (key code 96, no line feed); such a screen of at least 29
// characters with ":lumcv_um_msg:" carries a notice up to its end (not read over the tunnel with
// idle supervision off):
//   - the idle warning (kIdleWarningText, compared with its NUL): while idle, the box of
//     "LUM19064", then QD_USER_IDLE_TIME is asked of the server; its failure means the server
//     ended the client: idle-kill state 1 and the box of "LUM19065";
//   - the idle-kill notice: while the warning shows, the state becomes "kill"; in that state the
//     data channel of the current path is ended;
//   - any other notice goes to the message-display program (base_requests.h).
// Any screen holding "CV2980" or "CV2990" ends the pass with rcode 20 and 9008 or 9009 (9009
// when both appear). The pass state keeps a pass started meanwhile (from the window timer while a
// box is open) off the channels; over the tunnel such a pass still answers are-you-there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumc {

inline constexpr char kAytMarkerBytes[] = "\xFE\xF6\x3A";
inline constexpr size_t kAytSize = 14;
inline constexpr size_t kNoticeScreensPerPass = 64;
inline constexpr char kNoticeMarkerText[] = ":lumcv_um_msg:";
inline constexpr size_t kNoticeScreenMin = 29;
inline constexpr uint16_t kKeyCodeRaw = 96;
inline constexpr char kBoxCaption[] = "Kestrelix Message";
inline constexpr char kWarningMessageId[] = "LUM19064";
inline constexpr char kEndedMessageId[] = "LUM19065";
inline constexpr char kIdleTimeVariable[] = "QD_USER_IDLE_TIME";
inline constexpr uint16_t kErrClosingScreen2980 = 9008;
inline constexpr uint16_t kErrClosingScreen2990 = 9009;

// The idle warning notice in Shift_JIS (99 bytes).
inline constexpr char kIdleWarningText[] = "Pellarine Kestrelix"
                                           "\x82\xC9\x83\x41\x83\x4E\x83\x5A\x83\x58\x82\xAA\x82\xA0\x82\xE8\x82\xDC"
                                           "\x82\xB9\x82\xF1\x81\x42\x82\xB1\x82\xCC\x82\xDC\x82\xDC\x83\x41\x83\x4E"
                                           "\x83\x5A\x83\x58\x82\xAA\x82\xC8\x82\xA2\x82\xC6\x82\xAB\x82\xCD\x81\x41"
                                           "\x83\x4E\x83\x89\x83\x43\x83\x41\x83\x93\x83\x67\x82\xF0\x90\xD8\x92\x66"
                                           "\x82\xB5\x82\xDC\x82\xB7\x81\x42";
static_assert(sizeof kIdleWarningText - 1 == 99, "the warning is 99 bytes of Shift_JIS");
inline constexpr char kIdleKillText[] = "PUMCCICM:Pellarine Kestrelix Idle Check Control Message 200011211720";

} // namespace lumc
