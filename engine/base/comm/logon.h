// Logon and logoff (PUMCCICM, PUMCCSTD, PUMCCECO, PUMCCTCM; exported, see lumcsysc.h) and the
// key-channel operations of the transport table: open (slot 0), close (1), type (4), screen read
// (5) and the logon dialogue (12).
//
// The dialogue reads the server's screens on the key channel, in this order of tests:
//   "CV2000:" (or "CV2760: LUM19040E CV2000:")  user prompt: address field at offset 33, the user
//                                               name is sent
//   FE F6 3A                                    are-you-there: its first 14 bytes go back ("Multi
//                                               mode" and NUL in place of the first 11 in multi mode)
//   "CV2010:"                                   password prompt: the scrambled password is sent
//   "Port No. :" from the second character on   the data port: the dialogue ends
//   "CV2760:"                                   a server message: the logon fails with it
//   an error prefix (kLogonErrors)              the logon fails with its code
// and ignores anything else. Every answer goes with key code 125 (text and a line feed). The
// dialogue as a whole is bounded: it ends once the answer time-out (server_path.h) has passed since
// it began (rcode 20, error 10060, as a lost connection), and after kLogonScreensMax screens or a
// password prompt beyond kPasswordPromptsMax (rcode 20, error kErrLogonFailed: the logon failed),
// whatever the server keeps sending.
//
// Points that are the feature and stay: the data address the server announces (address mode 1) is
// dialled as given, and the server names the host alias file (QD_CHANGE_HOST_FILE) that is written
// into "Zovediz.ini" and decides where later logons, and their credentials, go.
//
// The path entry keeps the logon password scrambled (key_scrambler.h) for the "same user and same
// password" check of a second logon; every clear or scrambled copy is wiped when the logon fails
// or the path is released. The password send is traced as "xxxx".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lumcsysc.h"
#include "server_path.h"

namespace lumc {

inline constexpr size_t kUserMax = 464;
inline constexpr size_t kPasswordMax = 127;
inline constexpr size_t kAytAnswerSize = 14;
inline constexpr size_t kAddressFieldAt = 33;
inline constexpr size_t kScreenReadMax = 4096;
inline constexpr size_t kScreenColumns = 80;
inline constexpr uint32_t kClientVersion = 80000000;
inline constexpr uint16_t kKeyCodeText = 125;
inline constexpr uint16_t kCodeEuc = 101;
inline constexpr uint16_t kCodeSjis = 31;

inline constexpr uint16_t kErrKeyTunnelUnusable = 9011;
inline constexpr uint16_t kErrNoticeMode = 9012;
inline constexpr uint16_t kErrNoKeyChannel = 9013;
inline constexpr uint16_t kErrServerNumber = 20000;
inline constexpr uint16_t kErrLogonFailed = 9002;
// A dialogue needs three screens (user prompt, password prompt, data port) and a few probes or
// notices between them.
inline constexpr size_t kLogonScreensMax = 32;
inline constexpr size_t kPasswordPromptsMax = 3;

struct LogonError {
    const char* prefix;
    uint16_t code;
};
// First match wins, compared over the prefix's length.
inline constexpr LogonError kLogonErrors[] = {
    {"CV2600:", 9003},     {"CV2700:", 9004},     {"CV2710:", 9005},     {"CV2950:", 9006},     {"CV2960:", 9007},
    {"\nPUM17310S", 9001}, {"\nPUM17313S", 9017}, {"\nPUM17314S", 9018}, {"\nPUM17316S", 9019}, {"\nPUM17315S", 20000},
    {"\nLUM17310S", 9001}, {"\nLUM17313S", 9017}, {"\nLUM17314S", 9018}, {"\nLUM17316S", 9019}, {"\nLUM17315S", 20000},
    {"CV2730:", 20015},    {"CV2740:", 20014},    {"CV2750:", 20016},    {"CV2770:", 20017},    {"CV2780:", 20018},
    {"CV2790:", 20019},
};

// Transport-table slots of the key channel.
void KeyChannelOpen(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint32_t reserved, uint32_t mode,
                    void** message);
void KeyChannelClose(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** message);
void StartDaemon(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, const char* user, const char* password,
                 std::string_view key, void** message);
void KeyType(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint16_t attribute1, uint16_t attribute2,
             uint16_t keyCode, uint16_t length, const char* text);
// *text: a 4096-byte segment of 80-column lines that the caller frees.
void KeyScreenRead(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint16_t quietTime, uint16_t* columns,
                   char** text);

// Fills the slots of a mode-3 path from the fixed table.
void FillTransportTable(PathEntry* path);

// Lays out terminal text as 80-column lines (at most kScreenReadMax - 1 bytes and a NUL): a line
// feed or CR LF pads the line with blanks, a CR before anything else drops both, NUL is dropped;
// the last line is padded too. *columns: the columns before that last padding.
std::string LayOutScreen(std::string_view text, uint16_t* columns);

// A key-channel send on the path's channel (TCP/IP or tunnel form).
uint16_t SendOnKeyChannel(PUMCVT* cv, PathEntry* path, uint16_t* error, uint16_t keyCode, std::string_view text,
                          bool sensitive, bool tunnelNoReceive = false);

} // namespace lumc
