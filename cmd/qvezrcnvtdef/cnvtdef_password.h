// Password entry of qvezrcnvtdef: single keystrokes from the controlling terminal (/dev/tty) in
// raw mode, so nothing typed is echoed but one "*" per accepted key on standard output.
//
//   Enter (13 or 10)    ends the entry
//   Ctrl+C (3)          cancels
//   Backspace (8, 127)  drops the last character ("\b \b" when there is one)
//   ESC "[" / ESC "O"   a cursor or function key: the sequence up to its final byte (0x40-0x7E)
//                       is read and dropped; ESC alone, or before another byte, is ignored
//   33 to 126           "*", stored while fewer than 64 are stored; the count grows past 64 so
//                       that an over-long entry is refused at Enter
//   anything else       ignored (the blank too)
//
// Both entries are read in one raw-mode stretch, so keys typed ahead are neither lost nor echoed.
// The terminal settings are restored on every return and also when SIGTERM, SIGHUP, SIGINT or
// SIGQUIT ends the process during the entry. Without a terminal no prompt is shown: message 1003 names
// /dev/tty and the entry counts as cancelled.
// The caller's buffers are cleared with explicit_bzero wherever an entry is given up.
#pragma once

#include <stddef.h>

namespace qv::cnvtdef {

inline constexpr size_t kPasswordMax = 64;
inline constexpr size_t kPasswordSize = kPasswordMax + 1;

// Results of one entry (InputPassword).
inline constexpr int kInputOk = 0;
inline constexpr int kInputTooLong = 9;
inline constexpr int kInputEmpty = 12;
inline constexpr int kInputCancelled = 255;
// Results of OutputPassword.
inline constexpr int kPasswordOk = 0;
inline constexpr int kPasswordTooLong = 7;
inline constexpr int kPasswordMismatch = 8;
inline constexpr int kPasswordCancelled = 255;

// Prompts "Enter password: " and "Conform password: " (again after an empty entry), compares
// the two entries and copies the confirmed one into password (kPasswordSize bytes). Prints 3004
// or 3005 on those failures, and 1003 naming /dev/tty when there is no terminal to read from. Both entries are cleared before it returns.
int OutputPassword(char* password);

} // namespace qv::cnvtdef
