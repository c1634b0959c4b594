// The key and data channel primitives over TCP: creating, connecting and closing the sockets,
// sending key codes and text and receiving screens on the key channel (with the TELNET handling of
// port 23), and reading and writing the data channel.
//
// Every primitive returns kCvOk or kCvFailed and, on failure, a transport error code (socket_errors.h).
// Sockets are plain descriptors; kNoSocket (-1) or any negative value means none. IPv4 only.
// Every call sets the blocking mode of its socket first (a key send in a mode other than 1 leaves
// it non-blocking); sends use MSG_NOSIGNAL, so a closed peer is 10054 rather than SIGPIPE.
//
// Key service port: QD_SERVICE_NAME (first 32 characters) or "qd", looked up as a service;
// LUMC_SERVICE_PORT_NUM (0..65535, else 0) gives the port when the service is missing, or when
// QD_SERVICE_NAME is unset and the number is not 0. Neither: 30000.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lumcsysc.h"

namespace lumc {

inline constexpr int kNoSocket = -1;
inline constexpr uint16_t kTelnetPort = 23;
inline constexpr size_t kKeyTextMax = 1024;
inline constexpr size_t kScreenMax = 2048;
inline constexpr size_t kDataReadMax = 1024;
inline constexpr int kKeyRecvWaitMs = 20;
inline constexpr int kDataReadWaitMs = 1000;
inline constexpr size_t kServiceNameMax = 32;

inline constexpr uint16_t kKeyInterrupt = 82;
inline constexpr uint16_t kKeyAttention = 83;
inline constexpr uint16_t kKeyEnter = 125;

// CVKEYWAIT: mode 1 waits (blocking) until writable, at most `seconds` (0: no limit).
struct CvKeyWait {
    uint16_t mode = 0;
    uint16_t seconds = 0;
};
inline constexpr uint16_t kWaitBlocking = 1;

// CVKEYDATA: the text of a key send (not NUL-terminated).
struct CvKeyData {
    uint16_t length = 0;
    const char* text = nullptr;
};

// CVKEYBUF: one received screen; `text` points into `area`.
struct CvKeyBuf {
    uint16_t count = 0;
    char* text = nullptr;
    char area[kScreenMax];
};

// CVDATABUF: bytes of the data channel; a buffer filled by CVDataRead is released with CVDataFree.
struct CvDataBuf {
    uint32_t count = 0;
    char* bytes = nullptr;
};

uint16_t CVKeyOpen(PUMCVT* cv, int* socket, uint16_t* error);
uint16_t CVKeyConnect(PUMCVT* cv, int socket, uint16_t* error, sockaddr_in* address, const char* host);
uint16_t CVKeyInform(PUMCVT* cv, int socket, uint16_t* error, const sockaddr_in* address);
// `sensitive` marks a send whose bytes must not reach a trace (the scrambled password): its dump
// reads "xxxx".
uint16_t CVKeySend(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, uint16_t keyCode, const CvKeyData* data,
                   bool sensitive = false);
uint16_t CVKeyRecv(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, CvKeyBuf** screen);
uint16_t CVKeyFree(PUMCVT* cv, CvKeyBuf* screen);
uint16_t CVKeyClose(PUMCVT* cv, int socket, uint16_t* error);
inline uint16_t CVDataClose(PUMCVT* cv, int socket, uint16_t* error) { return CVKeyClose(cv, socket, error); }
// 1 when the key channel runs without TELNET (key service port not 23), else 0.
uint16_t CVKeyIsPlain(PUMCVT* cv);

// *portInSocketOut: the data port in, the socket out (handed out before connecting; on a failed
// connection the caller closes it).
uint16_t CVDataOpen(PUMCVT* cv, int* portInSocketOut, uint16_t* error, const char* host);
uint16_t CVDataRead(PUMCVT* cv, int socket, uint16_t* error, CvDataBuf* out);
// The same, waiting at most `waitMs` (at most kDataReadWaitMs) for the first byte.
uint16_t CVDataReadWithin(PUMCVT* cv, int socket, uint16_t* error, CvDataBuf* out, int waitMs);
uint16_t CVDataWrite(PUMCVT* cv, int socket, uint16_t* error, const CvDataBuf* in);
uint16_t CVDataFree(PUMCVT* cv, CvDataBuf* buffer);

// Tunnel forms of the key-channel primitives: the same exchanges through the HTTP tunnel of the
// context's connection settings. The key channel's replies wait in the context's tunnel buffer
// until a receive hands them out. Error codes are the tunnel's (a gateway status that does not fit
// 16 bits reads 0xFFFF).
uint16_t CVHTTPKeyConnect(PUMCVT* cv, uint16_t* error, sockaddr_in* address, const char* host);
uint16_t CVHTTPKeySend(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, uint16_t keyCode,
                       const CvKeyData* data, bool sensitive = false);
uint16_t CVHTTPKeySend_NoRecv(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, uint16_t keyCode,
                              const CvKeyData* data, bool sensitive = false);
uint16_t CVHTTPKeyRecv(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, CvKeyBuf** screen);
uint16_t CVHTTPKeyRecv_NoSend(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, CvKeyBuf** screen);
uint16_t CVHTTPKeyClose(PUMCVT* cv, uint16_t* error);

// The key service port as described above; false with *error 30000 when it cannot be determined.
// `tunnelForm`: also try the service "drexct", and fall back to 23 instead of failing.
bool DetermineKeyPort(bool tunnelForm, uint16_t* port, uint16_t* error);

// The bytes of a key send: FF doubled in texts, 0A after code 125; 82/83 by the port. false when
// the text is longer than 1024 bytes.
bool BuildKeyBytes(uint16_t keyCode, const CvKeyData* data, bool telnet, std::string* bytes);

// The TELNET filter of port 23 over bytes[0..*count): keeps the data bytes in front, answers the
// server's negotiation through `reply`. Returns 0, or the error code of a failed reply.
template <typename Reply>
uint16_t TelnetFilter(char* bytes, size_t* count, Reply reply);

}  // namespace lumc

#include "telnet_filter.inc"
