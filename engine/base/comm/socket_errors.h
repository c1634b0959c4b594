// Transport error codes of the channels: the Windows Sockets numbers that the engine's messages are
// keyed on (message ids 17235 to 17271 are 7200 + the code), mapped from errno, and the channels'
// own codes.
#pragma once

#include <cstdint>

namespace lumc {

inline constexpr uint16_t kCvOk = 0;
inline constexpr uint16_t kCvFailed = 2;

inline constexpr uint16_t kErrNoMemory = 12;        // work buffer, or a key text above 1024 bytes
inline constexpr uint16_t kErrRelease = 900;        // a work buffer could not be released
inline constexpr uint16_t kErrUnknownHost = 901;
inline constexpr uint16_t kErrZeroSent = 999;       // the peer accepted zero bytes
inline constexpr uint16_t kErrWouldBlock = 10035;   // nothing within the wait
inline constexpr uint16_t kErrInProgress = 10036;
inline constexpr uint16_t kErrAlready = 10037;
inline constexpr uint16_t kErrAddressInUse = 10048;
inline constexpr uint16_t kErrNetUnreachable = 10051;
inline constexpr uint16_t kErrAborted = 10053;
inline constexpr uint16_t kErrReset = 10054;        // also: the peer closed the connection
inline constexpr uint16_t kErrIsConnected = 10056;
inline constexpr uint16_t kErrTimedOut = 10060;
inline constexpr uint16_t kErrRefused = 10061;
inline constexpr uint16_t kErrHostUnreachable = 10065;
inline constexpr uint16_t kErrNoServicePort = 30000;

// The Windows Sockets number of an errno value (WSABASEERR + the BSD number for the rest).
uint16_t SocketErrorOf(int errnoValue);

}  // namespace lumc
