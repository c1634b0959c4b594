/*
 * Opens a path to the server, logs a user on over it, ends its data work and closes it again.
 * PUMCCICM finds or creates the path entry and opens its key channel; PUMCCSTD then runs the logon
 * dialogue there until the server names a data port, and opens the data channel. PUMCCECO and
 * PUMCCTCM end and close. The entry points reach the channel operations through the path's
 * transport slots, and the operations choose between plain sockets and the HTTP tunnel by the
 * context's protocol. The path entry carries the channels and credentials between calls, and the
 * process state remembers the current path name.
 */
#include "logon.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "base_requests.h"
#include "client_context.h"
#include "client_start.h"
#include "code_conversion.h"
#include "debug_trace.h"
#include "idle_supervision.h"
#include "key_channel.h"
#include "key_scrambler.h"
#include "message_block.h"
#include "platform_standins.h"
#include "process_state.h"
#include "request_format.h"
#include "tunnel.h"
#include "utilities.h"

namespace lumc {
namespace {

constexpr int32_t kTraceLevel = 3;
// Socket states arrive in *error under their Winsock numbers, so they are compared with these and
// not with the platform's errno values.
constexpr uint16_t kErrConnectWouldBlock = 10035;
constexpr uint16_t kErrConnectInProgress = 10036;
constexpr uint16_t kErrConnectAlready = 10037;
constexpr uint16_t kErrConnectIsConnected = 10056;
constexpr uint16_t kTunnelDataChannel = 1;
constexpr size_t kHostNameMax = 260;
constexpr char kAytMarker[] = "\xFE\xF6\x3A";
constexpr char kMultiModeAnswer[] = "Multi mode"; // with its NUL: 11 bytes
constexpr char kUserPrompt[] = "CV2000:";
// This begins with the same "CV2760:" as kServerMessage, so the dialogue must test for it first,
// or a repeated user prompt would end the logon as a server error.
constexpr char kUserPromptAgain[] = "CV2760: LUM19040E CV2000:";
constexpr char kPasswordPrompt[] = "CV2010:";
// Recognises the port line, while kPortField, with its trailing blank, is what AnnouncedPort needs
// to read the number. A line that matches only this one yields no port and the dialogue goes on.
constexpr char kPortLine[] = "Port No. :";
constexpr char kPortField[] = "Port No. : ";
constexpr char kServerMessage[] = "CV2760:";
constexpr char kAddressError[] = ",Ipaddr_error:";
constexpr char kInvalidKeyText[] = "The key-channel key (LUMC_KEYCHANNEL_KEY) is not set to 31 printable characters.";
// The local refusals of a logon, made before anything is sent.
constexpr char kTooLongId[] = "PUM17343";
constexpr char kUnsendablePasswordId[] = "PUM17344";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool Tunnel(PUMCVT* cv) {
    return ContextOf(cv)->protocol == kProtocolHttp;
}

// Returns void so that the void operations can set both codes and leave in one statement, `return
// Fail(...)`.
void Fail(uint32_t* rcode, uint16_t* error, uint32_t rc, uint16_t code) {
    *rcode = rc;
    *error = code;
}

// The alias of `host` (the name the path table knows).
std::string Alias(PUMCVT* cv, const char* host) {
    // Zeroed, so a buffer that the call leaves untouched reads as an empty name. A null host is
    // looked up as "".
    char aliased[kHostNameMax] = {};
    int32_t rc = 0;
    LumcChgHostName(cv, &rc, host == nullptr ? "" : host, aliased, sizeof aliased);
    return aliased;
}

// Over the tunnel the session number is the sign of an open channel, because KeyChannelOpen sets
// keyChannel to 0 there without any socket behind it.
bool KeyChannelIsOpen(PUMCVT* cv, const PathEntry* path) {
    return Tunnel(cv) ? ContextOf(cv)->tunnel.session != 0 : path->keyChannel != kClosedChannel;
}

// One screen from the key channel; kCvOk with *screen, or the primitive's failure.
uint16_t ReceiveScreen(PUMCVT* cv, PathEntry* path, uint16_t* error, CvKeyBuf** screen) {
    CvKeyWait wait;
    if (Tunnel(cv))
        return CVHTTPKeyRecv(cv, path->keyChannel, error, &wait, screen);
    return CVKeyRecv(cv, path->keyChannel, error, &wait, screen);
}

// Text of `screen` from `at` to its end without its last character (empty when out of range).
std::string FieldWithoutLast(std::string_view screen, size_t at) {
    if (at >= screen.size())
        return {};
    return std::string(screen.substr(at, screen.size() - at - 1));
}

// The port of the data-port line, or nullopt when the line carries none.
std::optional<uint16_t> AnnouncedPort(std::string_view screen) {
    // The search starts at index 2 so that a line break in front of the words is not taken for the
    // end of the line. "\nPort No. : 5001\r\n" gives the line up to its '\r' and so port 5001.
    const size_t end = screen.find('\n', 2);
    const std::string_view line = screen.substr(0, end);
    const size_t field = line.find(kPortField);
    if (field == std::string_view::npos)
        return std::nullopt;
    const size_t colon = line.find(':', field);
    size_t at = colon + 1;
    while (at < line.size() && line[at] == ' ')
        ++at;
    uint32_t port = 0;
    size_t digits = 0;
    for (; at < line.size() && line[at] != ' ' && line[at] != '\r'; ++at, ++digits) {
        // A sixth digit is refused, so the sum stays at or below 99999 and cannot overflow before
        // the range check. Any other character inside the number also means no port.
        if (line[at] < '0' || line[at] > '9' || digits >= 5)
            return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(line[at] - '0');
    }
    if (digits == 0 || port == 0 || port > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(port);
}

// The message block of a "CV2760:" screen: the second token its id, a server ("LUM") id taking
// its catalogue text, any other the third token as text.
void* ServerScreenMessage(PUMCVT* cv, std::string_view screen) {
    // "CV2760: LUM19040E text" splits into the prompt word, the id and the first word of the text.
    // Tokens that are absent stay empty, so a short screen still gives a message.
    std::string tokens[3];
    size_t count = 0, at = 0;
    while (count < 3 && at < screen.size()) {
        while (at < screen.size() && (screen[at] == ' ' || screen[at] == '\n'))
            ++at;
        const size_t start = at;
        while (at < screen.size() && screen[at] != ' ' && screen[at] != '\n')
            ++at;
        if (at > start)
            tokens[count++] = std::string(screen.substr(start, at - start));
    }
    // Ten characters or more fill the id field (kept terminated) and leave the text empty.
    const std::string id = tokens[1].substr(0, kMessageIdSize - 1);
    uint32_t ignored = 0;
    if (StartsWith(id, "LUM")) {
        char lookup[kMessageIdSize + 1] = {};
        std::memcpy(lookup, id.data(), id.size());
        char text[kMessageTextSize] = {};
        int32_t length = 0, rc = 0;
        GETMG0(cv, &rc, lookup, 0, static_cast<int32_t>(sizeof text - 1), text, &length);
        // A failed catalogue lookup still produces the message, with its id and an empty text.
        const size_t shown = rc == 0 && length > 0 ? static_cast<size_t>(length) : 0;
        return TextMessage(cv, &ignored, id, std::string_view(text, shown), kMessageKindText, kSeverityNone);
    }
    const std::string text = tokens[1].size() >= kMessageIdSize ? std::string() : tokens[2];
    return TextMessage(cv, &ignored, id, text, kMessageKindLibrary, kSeverityError);
}

// Message "PUM17324" with the number between the screen's first and second ':' as its insert.
void* ServerNumberMessage(PUMCVT* cv, std::string_view screen) {
    int32_t number = 0;
    const size_t first = screen.find(':');
    const size_t second = first == std::string_view::npos ? first : screen.find(':', first + 1);
    if (second != std::string_view::npos) {
        for (size_t i = first + 1; i < second; ++i) {
            // Characters other than digits are skipped, so ": 42 :" gives 42. The bound stops
            // further digits once nine significant ones are in, which keeps the result at or below
            // 999999999 and inside int32_t. Without a second ':' the number stays 0.
            if (screen[i] >= '0' && screen[i] <= '9' && number < 100000000)
                number = number * 10 + (screen[i] - '0');
        }
    }
    uint32_t ignored = 0;
    const LumcMessageInsert insert{&number, LUMC_INSERT_LONG};
    return CatalogueMessage(cv, &ignored, "PUM17324", &insert, 1, kMessageKindLibrary, kSeverityError);
}

// Opens the data channel on the announced port (address mode 0 the path's host, 1 the server's
// address).
void OpenDataChannel(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint16_t port,
                     const std::string& address) {
    LumcClientContext* c = ContextOf(cv);
    if (Tunnel(cv)) {
        // The port goes into the context first because the settings for the connect are built from
        // the context on the next line.
        c->tunnel.dataPort = port;
        LUMCHTTP_SETTINGS settings = TunnelSettingsOf(*c);
        uint32_t code = 0;
        void* reply = nullptr;
        uint16_t replyLength = 0;
        LUMCHTTPConnect(&code, nullptr, &settings, kTunnelDataChannel, &reply, &replyLength);
        // The reply is not used, and it is released before the result is examined so that success
        // and failure both free it.
        LUMCHTTPFreeBuffer(reply);
        // Copied back before the code is tested, since KeyChannelClose looks at the context's
        // session to decide whether there is anything to close.
        c->tunnel.session = settings.session;
        if (code != 0)
            return Fail(rcode, error, kRcConnection, static_cast<uint16_t>(code > 0xFFFF ? 0xFFFF : code));
        // No socket exists over the tunnel. The 0 only differs from kClosedChannel, which is how
        // PUMCCSTD sees that the path is already logged on.
        path->dataChannel = 0;
        path->lostError = 0;
        path->waitStart = 0;
        return;
    }
    // One variable serves both ways: the port goes in, and on success the socket comes out. With
    // an empty address the connection goes to the path's own host name.
    int socket = port;
    if (CVDataOpen(cv, &socket, error, address.empty() ? path->name : address.c_str()) != 0) {
        uint16_t ignored = 0;
        if (socket >= 0)
            CVDataClose(cv, socket, &ignored);
        path->dataChannel = kClosedChannel;
        *rcode = kRcConnection;
        return;
    }
    path->dataChannel = socket;
    path->lostError = 0;
    path->waitStart = 0;
}

// Where in `screen` (after its first byte) a screen of the logon dialogue begins, or npos.
size_t NextKnownScreen(std::string_view screen) {
    size_t first = std::string_view::npos;
    const auto look = [&](std::string_view marker, size_t back) {
        for (size_t at = screen.find(marker, 1); at != std::string_view::npos; at = screen.find(marker, at + 1)) {
            // A result of at least 1 makes the remainder shorter than the screen it came from, so
            // handling it again must come to an end. For the port line, a marker found at index 1
            // would give 0 and is passed over.
            if (at >= back && at - back >= 1) {
                first = std::min(first, at - back);
                return;
            }
        }
    };
    for (const char* marker : {kUserPrompt, kPasswordPrompt, kServerMessage, kAytMarker})
        look(marker, 0);
    look(kPortLine, 1); // the port line begins one byte before its words
    for (const LogonError& e : kLogonErrors)
        look(e.prefix, 0);
    return first;
}

// explicit_bzero is used because a plain memset on a buffer that is not read again may be
// optimised away. The string keeps its length and holds zeros afterwards.
void Wipe(std::string& text) {
    explicit_bzero(text.data(), text.size());
}

void WipeCredentials(PathEntry* path) {
    explicit_bzero(path->user, sizeof path->user);
    explicit_bzero(path->password, sizeof path->password);
}

} // namespace

uint16_t SendOnKeyChannel(PUMCVT* cv, PathEntry* path, uint16_t* error, uint16_t keyCode, std::string_view text,
                          bool sensitive, bool tunnelNoReceive) {
    CvKeyWait wait;
    // The length field has 16 bits, so text must not exceed 65535 bytes. The data only points at
    // the caller's text, which has to live until the send returns.
    const CvKeyData data{static_cast<uint16_t>(text.size()), text.data()};
    if (Tunnel(cv)) {
        if (tunnelNoReceive)
            return CVHTTPKeySend_NoRecv(cv, path->keyChannel, error, &wait, keyCode, &data, sensitive);
        return CVHTTPKeySend(cv, path->keyChannel, error, &wait, keyCode, &data, sensitive);
    }
    return CVKeySend(cv, path->keyChannel, error, &wait, keyCode, &data, sensitive);
}

// The slots hold functions cast to a common type. Whoever takes one out must cast it back to
// exactly the signature stored here, as the SlotOf calls below do, because a call through another
// type is undefined. Changing a parameter list means changing the matching SlotOf too.
// path->transport must already point to a table.
void FillTransportTable(PathEntry* path) {
    TransportTable* t = path->transport;
    t->slot[kSlotKeyOpen] = reinterpret_cast<AnyOperation>(&KeyChannelOpen);
    t->slot[kSlotKeyClose] = reinterpret_cast<AnyOperation>(&KeyChannelClose);
    t->slot[kSlotKeyType] = reinterpret_cast<AnyOperation>(&KeyType);
    t->slot[kSlotKeyRead] = reinterpret_cast<AnyOperation>(&KeyScreenRead);
    t->slot[kSlotDaemon] = reinterpret_cast<AnyOperation>(&StartDaemon);
    FillDataSlots(path);
}

// Connects the key channel and finds out which mode the server runs it in. A failure leaves the
// path entry as far as it got; PUMCCICM then closes and removes it.
void KeyChannelOpen(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint32_t /*reserved*/,
                    uint32_t /*mode*/, void** /*message*/) {
    *rcode = kRcOk;
    FillTransportTable(path);
    sockaddr_in address{};
    if (Tunnel(cv)) {
        if (CVHTTPKeyConnect(cv, error, &address, path->name) != 0)
            return Fail(rcode, error, kRcConnection, *error);
        path->keyChannel = 0;
        // The mode decides what may follow: KeyType and KeyScreenRead refuse to work in notice
        // mode, while the logon dialogue runs in either mode on an open channel.
        path->keyMode = CVKeyIsPlain(cv) != 0 ? kKeyModeNotice : kKeyModeTerminal;
        return;
    }
    int socket = kNoSocket;
    if (CVKeyOpen(cv, &socket, error) != 0)
        return Fail(rcode, error, kRcConnection, *error);
    // Recorded before the connect, so that the close after a failed connect or inform finds the
    // socket.
    path->keyChannel = socket;
    uint16_t status = 0;
    // A connect that would block is called again until it settles. The repeated call may then
    // report that the socket is already connected, which counts as success below.
    do {
        status = CVKeyConnect(cv, socket, error, &address, path->name);
    } while (status != 0 && *error == kErrConnectWouldBlock);
    if (status != 0 && *error != kErrConnectIsConnected)
        return Fail(rcode, error, kRcConnection, *error);
    *error = 0;
    // While the connection is still being made the inform step reports that it is in progress, so
    // it is repeated until it gets a real result.
    do {
        status = CVKeyInform(cv, socket, error, &address);
    } while (status != 0 && (*error == kErrConnectInProgress || *error == kErrConnectAlready));
    if (status != 0)
        return Fail(rcode, error, kRcConnection, *error);
    path->keyMode = CVKeyIsPlain(cv) != 0 ? kKeyModeNotice : kKeyModeTerminal;
}

void KeyChannelClose(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** /*message*/) {
    *rcode = kRcOk;
    if (Tunnel(cv)) {
        if (ContextOf(cv)->tunnel.session != 0 && CVHTTPKeyClose(cv, error) != 0)
            *rcode = kRcConnection;
        // Cleared even when the close failed, so a second close finds nothing to do and reports
        // kRcOk.
        ContextOf(cv)->tunnel.session = 0;
        path->keyChannel = kClosedChannel;
        return;
    }
    if (path->keyChannel != kClosedChannel) {
        if (CVKeyClose(cv, path->keyChannel, error) != 0)
            *rcode = kRcConnection;
        path->keyChannel = kClosedChannel;
    }
}

// Runs the logon as a loop over screens: each is matched by its opening words and answered, kept,
// skipped or turned into a failure, until a port line arrives. After that it opens the data
// channel, agrees the shuffle if it is switched on, and settles the language. The order of the
// matches matters where openings overlap. On failure *message is either set here, when the server
// or the address gives a text, or left for PUMCCSTD to fill from the codes.
void StartDaemon(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, const char* user, const char* password,
                 std::string_view key, void** message) {
    *rcode = kRcOk;
    *error = 0;
    LumcClientContext* c = ContextOf(cv);
    if (!Tunnel(cv) && path->keyChannel == kClosedChannel)
        return Fail(rcode, error, kRcConnection, kErrNoKeyChannel);
    // Over the tunnel a missing session is accepted in notice mode only.
    if (Tunnel(cv) && c->tunnel.session == 0 && path->keyMode != kKeyModeNotice)
        return Fail(rcode, error, kRcConnection, kErrKeyTunnelUnusable);

    int addressMode = 0;
    std::string address;
    std::optional<uint16_t> port;
    // The key channel is a byte stream: a screen the server sends right after an are-you-there
    // probe can arrive in the same read. It is kept here and handled as the next screen, or the
    // dialogue would wait for ever for a prompt that has already come.
    std::string following;
    // The dialogue as a whole is owed within the answer bound, and within kLogonScreensMax screens
    // and kPasswordPromptsMax password prompts: a server that prompts for ever, or keeps the
    // dialogue going one screen at a time, cannot hold the client or draw the password out again
    // and again.
    const AnswerDeadline deadline;
    size_t screens = 0, passwordPrompts = 0;
    while (!port) {
        uint32_t ignored = 0;
        PUMCCMSG(cv, &ignored);
        if (deadline.Passed()) {
            DebugLine(kTraceLevel, "(PUMCCSTD)no logon within the answer time-out\n");
            return Fail(rcode, error, kRcConnection, kErrAnswerTimedOut);
        }
        std::string screen;
        // Text left over from the last read is handled before anything new is received. The swap
        // empties `following`, so it is used once.
        if (!following.empty()) {
            screen.swap(following);
        } else {
            CvKeyBuf* received = nullptr;
            if (ReceiveScreen(cv, path, error, &received) != 0) {
                // Nothing has arrived yet, so the loop goes round again, and the deadline at its
                // top bounds the waiting.
                if (*error == kErrConnectWouldBlock)
                    continue;
                return Fail(rcode, error, kRcConnection, *error);
            }
            // Copied by count and not as a C string, because a probe may hold NUL bytes, and
            // copied before the buffer is freed.
            screen.assign(received->text, received->count);
            CVKeyFree(cv, received);
        }
        if (screen.empty())
            continue;
        if (++screens > kLogonScreensMax) {
            DebugLine(kTraceLevel, "(PUMCCSTD)no logon within %u screens\n", static_cast<unsigned>(kLogonScreensMax));
            return Fail(rcode, error, kRcConnection, kErrLogonFailed);
        }
        uint16_t status = 0;
        if (StartsWith(screen, kUserPrompt) || StartsWith(screen, kUserPromptAgain)) {
            if (screen.size() > 3 && screen[3] == '0')
                DebugLine(kTraceLevel, "(PUMCCSTD)user prompt\n");
            const std::string field = screen.size() > kAddressFieldAt ? screen.substr(kAddressFieldAt) : "";
            // An address error also begins with ',', so it has to be tested before the plain
            // address. It does not stop the dialogue; the failure is reported once the port has
            // come.
            if (field.find(kAddressError) != std::string::npos) {
                addressMode = 2;
                address = FieldWithoutLast(screen, kAddressFieldAt + sizeof kAddressError - 1);
            } else if (!field.empty() && field[0] == ',') {
                addressMode = 1;
                // A field ",hostA\n" gives "hostA": the comma and the closing character are left
                // out.
                address = FieldWithoutLast(screen, kAddressFieldAt + 1);
            } else {
                // The latest user prompt decides, so an address from an earlier one is dropped.
                addressMode = 0;
                address.clear();
            }
            status = SendOnKeyChannel(cv, path, error, kKeyCodeText, user, false);
        } else if (StartsWith(screen, kAytMarker)) {
            // The probe is answered with its own first kAytAnswerSize bytes. In multi mode the
            // first 11 are overwritten by the marker text and its NUL, which leaves the length
            // unchanged; an answer too short for the marker goes back as it came.
            std::string answer = screen.substr(0, kAytAnswerSize);
            if (c->multiMode && answer.size() >= sizeof kMultiModeAnswer)
                answer.replace(0, sizeof kMultiModeAnswer, kMultiModeAnswer, sizeof kMultiModeAnswer);
            status = SendOnKeyChannel(cv, path, error, kKeyCodeText, answer, false);
            // A notice rides on the probe itself and stays with it; anything else is the next screen.
            if (screen.size() > kAytAnswerSize && screen.find(kNoticeMarkerText, kAytAnswerSize) == std::string::npos)
                following = screen.substr(kAytAnswerSize);
        } else if (StartsWith(screen, kPasswordPrompt)) {
            // A prompt after the password was sent is the server's refusal of it.
            if (++passwordPrompts > kPasswordPromptsMax) {
                DebugLine(kTraceLevel, "(PUMCCSTD)password prompted again\n");
                return Fail(rcode, error, kRcConnection, kErrLogonFailed);
            }
            // The room is the password plus four pads, the count character and the NUL, so 8
            // characters need 14 bytes.
            std::string scrambled(std::strlen(password) + kScramblePadMax + 2, '\0');
            CVKeyScramble(cv, scrambled.data(), password, kScramble, key);
            // The view ends at the NUL, so the room for pads that were not drawn is not sent.
            // Scrambled characters lie in 32..127 and so contain no NUL of their own. The last
            // argument marks the text as sensitive.
            status = SendOnKeyChannel(cv, path, error, kKeyCodeText, std::string_view(scrambled.c_str()), true);
            // Wiped before the send status is looked at, so a failed send clears it too.
            Wipe(scrambled);
        } else if (StartsWith(std::string_view(screen).substr(1), kPortLine)) {
            port = AnnouncedPort(screen);
            continue;
        } else if (StartsWith(screen, kServerMessage)) {
            *message = ServerScreenMessage(cv, screen);
            // The code is 0 because the message built from the screen already names the cause.
            return Fail(rcode, error, kRcConnection, 0);
        } else {
            for (const LogonError& e : kLogonErrors) {
                if (!StartsWith(screen, e.prefix))
                    continue;
                // This prefix carries a number that belongs in the message. For the other prefixes
                // *message stays null and PUMCCSTD makes the text from the code.
                if (e.code == kErrServerNumber)
                    *message = ServerNumberMessage(cv, screen);
                return Fail(rcode, error, kRcConnection, e.code);
            }
            // A screen the dialogue does not know is skipped, but only up to the next screen it
            // knows: a prompt that came in the same read is the next screen.
            const size_t next = NextKnownScreen(screen);
            if (next != std::string::npos)
                following = screen.substr(next);
            DebugLine(kTraceLevel, "(PUMCCSTD)screen ignored\n");
        }
        // One check serves the three answers above; a skipped screen arrives here with status 0.
        if (status != 0)
            return Fail(rcode, error, kRcConnection, *error);
    }

    if (addressMode == 2) {
        uint32_t ignored = 0;
        const LumcMessageInsert insert{address.c_str(), LUMC_INSERT_STRING};
        *message = CatalogueMessage(cv, &ignored, "PUM17342", &insert, 1, kMessageKindLibrary, kSeverityError);
        return Fail(rcode, error, kRcConnection, 0);
    }
    path->dataChannel = *port;
    // An empty address makes OpenDataChannel use the path's host name, so the server's own address
    // counts only in mode 1.
    OpenDataChannel(cv, rcode, error, path, *port, addressMode == 1 ? address : std::string());
    if (*rcode != kRcOk)
        return;

    if (PathTableOf(cv)->shuffleSwitch != 0) {
        // The proposal is the low byte of the clock, a value from 0 to 255.
        const auto proposed = static_cast<uint8_t>(std::time(nullptr) % 256);
        AgreeShuffle(cv, rcode, error, path, proposed);
        if (*rcode != kRcOk)
            return;
    }
    uint16_t language = 0;
    GetUseLanguageType(cv, rcode, &language);
    SetUseLanguageType(cv, rcode, language);
    if (*rcode != kRcOk) {
        // A path given up on the way (a late or broken answer) keeps the cause, which the logon's
        // message then names.
        if (*rcode == kRcConnection && path->lostError != 0)
            *error = path->lostError;
        return;
    }
    uint32_t ignored = 0;
    LumcNoteClientVersion(cv, &ignored, kClientVersion);
}

// Sends typed text to the server on an open key channel in terminal mode. The text goes out
// unmarked, so it is not the way to send a password.
void KeyType(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint16_t /*attribute1*/,
             uint16_t /*attribute2*/, uint16_t keyCode, uint16_t length, const char* text) {
    *rcode = kRcOk;
    if (!KeyChannelIsOpen(cv, path))
        return Fail(rcode, error, kRcConnection, kErrNoKeyChannel);
    if (path->keyMode == kKeyModeNotice)
        return Fail(rcode, error, kRcConnection, kErrNoticeMode);
    if (SendOnKeyChannel(cv, path, error, keyCode, std::string_view(text == nullptr ? "" : text, length), false) != 0)
        *rcode = kRcConnection;
}

// Turns a stream of text into one run of fixed-width rows, replacing line ends by blanks up to the
// next row. If rows were 80 wide, "AB" and a line feed would become "AB" and 78 blanks. NUL bytes
// are dropped. *columns receives the length before the last row is filled up, not the width of a
// row.
std::string LayOutScreen(std::string_view text, uint16_t* columns) {
    std::string out;
    // One byte is held back for the NUL that KeyScreenRead adds in its segment of kScreenReadMax
    // bytes.
    const size_t limit = kScreenReadMax - 1;
    auto pad = [&] {
        // At an exact multiple of the width this is a whole row, so two line feeds in succession
        // leave one blank row between the texts.
        const size_t blanks = kScreenColumns - out.size() % kScreenColumns;
        out.append(std::min(blanks, limit - std::min(limit, out.size())), ' ');
    };
    for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
        const char ch = text[i];
        if (ch == '\n') {
            pad();
        } else if (ch == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                pad();
            }
            ++i; // CR LF counts once; a CR before anything else drops both
        } else if (ch != '\0') {
            out.push_back(ch);
        }
    }
    *columns = static_cast<uint16_t>(out.size());
    pad();
    return out;
}

// Gathers what the server sends until it has been quiet for quietTime, the screen is full or the
// answer bound has passed, then converts the text and lays it out. *text is a newly assigned
// segment that passes to the caller, and it is set on success only.
void KeyScreenRead(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint16_t quietTime, uint16_t* columns,
                   char** text) {
    *rcode = kRcOk;
    if (!KeyChannelIsOpen(cv, path))
        return Fail(rcode, error, kRcConnection, kErrNoKeyChannel);
    if (path->keyMode == kKeyModeNotice)
        return Fail(rcode, error, kRcConnection, kErrNoticeMode);
    std::string collected;
    uint32_t lastText = 0;
    // The screen is owed within the answer bound as a whole: silence fails as a late answer, and
    // text that keeps trickling in is taken as it stands once the bound has passed.
    const AnswerDeadline deadline;
    for (;;) {
        if (deadline.Passed()) {
            if (collected.empty())
                return Fail(rcode, error, kRcConnection, kErrAnswerTimedOut);
            break;
        }
        CvKeyBuf* screen = nullptr;
        if (ReceiveScreen(cv, path, error, &screen) == 0) {
            // Never negative, because the loop ends as soon as the limit is reached. What does not
            // fit from the last buffer is dropped.
            const size_t room = kScreenReadMax - collected.size();
            collected.append(screen->text, std::min<size_t>(screen->count, room));
            CVKeyFree(cv, screen);
            lastText = TickCountMs();
            if (collected.size() >= kScreenReadMax)
                break;
        } else if (*error != kErrConnectWouldBlock) {
            return Fail(rcode, error, kRcConnection, *error);
        }
        // quietTime counts tenths of a second, so 5 waits for 500 ms of silence. With 0 the first
        // text received ends the read. Before any text has come only the deadline applies.
        if (!collected.empty() && TickCountMs() - lastText >= quietTime * 100u)
            break;
    }
    *error = 0;
    std::string converted(collected.size() * 2 + 1, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes converted.
    int32_t length = static_cast<int32_t>(converted.size());
    int32_t rc = 0;
    CVTCSZ(cv, &rc, converted.data(), &length, kCodeSjis, collected.data(), static_cast<int32_t>(collected.size()),
           kCodeEuc, 0);
    // Any result other than 0 or 2 is treated as an empty screen and not as a failure of the read.
    converted.resize(rc == 0 || rc == 2 ? static_cast<size_t>(length) : 0);
    const std::string lines = LayOutScreen(converted, columns);
    void* segment = nullptr;
    int32_t segRc = 0;
    ASGSG0(cv, &segRc, kScreenReadMax, 0, &segment);
    if (segRc != 0)
        return Fail(rcode, error, static_cast<uint32_t>(segRc), 0);
    // The layout holds at most kScreenReadMax - 1 characters, so its NUL still fits.
    std::memcpy(segment, lines.c_str(), lines.size() + 1);
    *text = static_cast<char*>(segment);
}

} // namespace lumc

using namespace lumc;

// Gives the caller an open path to the host. A path that already exists only gains a user;
// otherwise an entry is created, named and opened through its transport slot. When opening fails
// the entry is taken down again, so the caller gets the cause and has nothing to close.
extern "C" void PUMCCICM(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, uint32_t reserved,
                         uint32_t mode, void** message) {
    *rcode = kRcOk;
    *message = nullptr;
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        *rcode = kRcBadArgument;
        return;
    }
    ProcessState& process = Process();
    process.stopHook = &ReleaseStoppingContext;
    process.idleKill = 0;
    process.idleState = kIdleStateNoIdle;
    const std::string aliased = Alias(cv, host);
    // PUMCCTCM looks the path up by this name and not by its host argument, so it must be set
    // before the failure branch below calls it.
    process.currentPathName = aliased;
    // The first conversation to arrive keeps the timer handle; later calls leave it alone.
    if (!c->timerHandleSet) {
        c->timerHandle = cv;
        c->timerHandleSet = true;
    }
    DebugLine(kTraceLevel, "(PUMCCICM)host=%s\n", aliased.c_str());
    uint32_t rc = 0;
    PathEntry* path = nullptr;
    PUMCCPAT(cv, &rc, aliased.c_str(), &path, kPatSearch);
    if (rc == kRcOk) {
        ++path->furtherUsers;
        *error = 0;
        return;
    }
    // Only "not found" leads on to creating a path. Any other search result goes straight back to
    // the caller.
    if (rc != kRcNotFound) {
        *rcode = rc;
        return;
    }
    // One path at a time: while another entry is in use, a second host is refused with -1.
    if (PathTableOf(cv)->inUse != 0) {
        *rcode = static_cast<uint32_t>(-1);
        return;
    }
    // Only mode 3 has a transport here.
    if (mode != kPathModeServer) {
        Fail(rcode, error, kRcConnection, kErrOtherMode);
        uint32_t ignored = 0;
        PUMCCERR(cv, &ignored, nullptr, *rcode, *error, message);
        return;
    }
    // Created under an empty name. The real one is attached below, once storage for it has been
    // obtained.
    PUMCCPAT(cv, &rc, "", &path, kPatCreate);
    if (rc != kRcOk) {
        *rcode = rc;
        return;
    }
    void* name = nullptr;
    int32_t segRc = 0;
    ASGSG0(cv, &segRc, static_cast<uint32_t>(aliased.size() + 1), 0, &name);
    // The entry has no name yet, so it cannot be removed by a lookup. It is undone by hand: its
    // transport table released, the entry cleared and the count taken back.
    if (segRc != 0) {
        PathTable* table = PathTableOf(cv);
        ReleaseSegment(cv, path->transport);
        std::memset(static_cast<void*>(path), 0, sizeof *path);
        --table->inUse;
        *rcode = static_cast<uint32_t>(segRc);
        return;
    }
    std::memcpy(name, aliased.c_str(), aliased.size() + 1);
    path->name = static_cast<char*>(name);
    path->mode = mode;
    auto open =
        SlotOf<void (*)(PUMCVT*, uint32_t*, uint16_t*, PathEntry*, uint32_t, uint32_t, void**)>(path, kSlotKeyOpen);
    open(cv, rcode, error, path, reserved, mode, message);
    if (*rcode != kRcOk) {
        uint32_t ignored = 0;
        // The message is made before the close because PUMCCERR is given the path entry, which
        // PUMCCTCM removes.
        if (*message == nullptr)
            PUMCCERR(cv, &ignored, path, *rcode, *error, message);
        uint32_t closeRc = 0;
        uint16_t closeError = 0;
        void* closeMessage = nullptr;
        // The close gets result variables of its own, so it cannot overwrite the cause of the
        // failed open.
        PUMCCTCM(cv, &closeRc, &closeError, host, &closeMessage);
        ReleaseSegment(cv, closeMessage);
        return;
    }
    *error = 0;
    PathTable* table = PathTableOf(cv);
    table->current = path;
    // The timer starts with the first path in use; PUMCCTCM stops it when it closes the last one.
    if (table->inUse == 1)
        StartPumpTimer(cv);
}

// Logs a user on to a path that PUMCCICM has opened. Whatever can be refused locally is refused
// first: lengths, characters, the key and the path. A path that is already logged on is only
// compared with the given user; otherwise the dialogue runs through the path's daemon slot.
extern "C" void PUMCCSTD(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, const char* user,
                         const char* password, void** message) {
    *rcode = kRcOk;
    *message = nullptr;
    uint32_t ignored = 0;
    const std::string_view userText(user == nullptr ? "" : user);
    const std::string_view passwordText(password == nullptr ? "" : password);
    // Each refusal has an id of its own: the transport table gives "PUM17332" to the server's CV2710
    // screen, so a local refusal under that id would read as the server's. Bytes outside 32..126
    // would not survive the scrambler, so such a password is refused before anything is sent.
    const char* refusal = nullptr;
    // The later copies into path->user and path->password have no length check of their own and
    // rely on this one.
    if (userText.size() > kUserMax || passwordText.size() > kPasswordMax)
        refusal = kTooLongId;
    else if (!IsScramblable(passwordText))
        refusal = kUnsendablePasswordId;
    if (refusal != nullptr) {
        *rcode = kRcBadArgument;
        *message = CatalogueMessage(cv, &ignored, refusal, nullptr, 0, kMessageKindText, kSeverityNone);
        return;
    }
    std::optional<std::string> key = ScrambleKeyFromEnvironment();
    if (!key) {
        *rcode = kRcBadArgument;
        *message = TextMessage(cv, &ignored, "PUM17000", kInvalidKeyText, kMessageKindText, kSeverityNone);
        return;
    }
    const std::string aliased = Alias(cv, host);
    DebugLine(kTraceLevel, "(PUMCCSTD)host=%s user=%s\n", aliased.c_str(), std::string(userText).c_str());
    PathEntry* path = nullptr;
    uint32_t rc = 0;
    // Without a path table there is nothing to search, so the answer is the same as for an unknown
    // host.
    if (PathTableOf(cv) == nullptr) {
        rc = kRcNotFound;
    } else {
        PUMCCPAT(cv, &rc, aliased.c_str(), &path, kPatSearch);
    }
    if (rc != kRcOk) {
        Fail(rcode, error, rc, kErrNoPath);
        PUMCCERR(cv, &ignored, nullptr, *rcode, *error, message);
        Wipe(*key);
        return;
    }
    // An open data channel means that a logon has already succeeded here. The same user and
    // password count as success without any traffic; anyone else gets -1, and the existing logon
    // stays.
    if (path->dataChannel != kClosedChannel) {
        std::string stored(sizeof path->password, '\0');
        // The stored form has to be unscrambled for the comparison. Scrambling the new password
        // and comparing would fail, because the random pads make the same password come out
        // differently each time.
        CVKeyScramble(cv, stored.data(), path->password, kUnscramble, *key);
        const bool same = userText == path->user && passwordText == stored.c_str();
        Wipe(stored);
        Wipe(*key);
        DebugLine(kTraceLevel,
                  same ? "This User had already logined\n" : "This path is already logined by another user\n");
        *rcode = same ? kRcOk : static_cast<uint32_t>(-1);
        if (same)
            *error = 0;
        return;
    }
    const std::string userCopy(userText);
    const std::string passwordCopy(passwordText);
    auto daemon =
        SlotOf<void (*)(PUMCVT*, uint32_t*, uint16_t*, PathEntry*, const char*, const char*, std::string_view, void**)>(
            path, kSlotDaemon);
    // An empty slot fails with the same code as a closed key channel.
    if (daemon == nullptr) {
        Fail(rcode, error, kRcConnection, kErrNoKeyChannel);
    } else {
        daemon(cv, rcode, error, path, userCopy.c_str(), passwordCopy.c_str(), *key, message);
    }
    if (*rcode != kRcOk) {
        if (*message == nullptr)
            PUMCCERR(cv, &ignored, path, *rcode, *error, message);
        // Only the credentials go. The path entry stays in the table, so the caller still closes
        // it with PUMCCTCM.
        WipeCredentials(path);
        std::string wipe = passwordCopy;
        Wipe(wipe);
        Wipe(*key);
        return;
    }
    *error = 0;
    char value[kMessageTextSize] = {};
    char msgId[kMessageIdSize] = {}, msgText[kMessageTextSize] = {};
    CSYS_GetEnvSV(cv, &rc, "QD_CHANGE_HOST_FILE", value, msgId, msgText);
    if (rc == kRcOk) {
        WriteProfileString(kAliasProfile, kAliasSection, kAliasKey, value[0] == '\0' ? kAliasNoFile : value);
        // Cleared before the copy, so nothing of a longer earlier name remains behind the new one.
        std::memset(path->user, 0, sizeof path->user);
        std::memcpy(path->user, userCopy.data(), userCopy.size());
        std::memset(path->password, 0, sizeof path->password);
        // Stored in scrambled form, which is what the comparison for a repeated logon reads. The
        // pads are drawn anew, so it need not equal the text sent to the server.
        CVKeyScramble(cv, path->password, passwordCopy.c_str(), kScramble, *key);
    }
    std::string wipe = passwordCopy;
    Wipe(wipe);
    Wipe(*key);
}

// Runs the end operation that the path keeps in its data slot. The path entry and its credentials
// are not touched here; closing is left to PUMCCTCM.
extern "C" void PUMCCECO(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, void** message) {
    *rcode = kRcOk;
    *message = nullptr;
    const std::string aliased = Alias(cv, host);
    uint32_t ignored = 0;
    if (PathTableOf(cv) == nullptr) {
        Fail(rcode, error, kRcNotFound, kErrNoPath);
        PUMCCERR(cv, &ignored, nullptr, *rcode, *error, message);
        return;
    }
    PathEntry* path = nullptr;
    uint32_t rc = 0;
    PUMCCPAT(cv, &rc, aliased.c_str(), &path, kPatSearch);
    if (rc != kRcOk) {
        Fail(rcode, error, rc, kErrNoPath);
        PUMCCERR(cv, &ignored, nullptr, *rcode, *error, message);
        return;
    }
    // A path without this operation has nothing to end and counts as success.
    if (auto end = SlotOf<EndOperation>(path, kSlotDataEnd))
        end(cv, rcode, error, path, 0, message);
    if (*rcode != kRcOk) {
        if (*message == nullptr)
            PUMCCERR(cv, &ignored, path, *rcode, *error, message);
        return;
    }
    *error = 0;
}

// Gives up one use of the current path and, for the last user, closes its channels, wipes its
// credentials and removes the entry. A channel that fails to close does not stop the removal:
// *rcode stays kRcOk and the trouble shows only in *message and *error.
extern "C" void PUMCCTCM(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, void** message) {
    *rcode = kRcOk;
    *message = nullptr;
    DebugLine(kTraceLevel, "(PUMCCTCM)host=%s\n", host == nullptr ? "" : host);
    uint32_t ignored = 0;
    PathTable* table = PathTableOf(cv);
    if (table == nullptr) {
        Fail(rcode, error, kRcNotFound, kErrNoPath);
        PUMCCERR(cv, &ignored, nullptr, *rcode, *error, message);
        return;
    }
    // The path is the one PUMCCICM opened or found last; the host argument is only traced.
    const std::string name = Process().currentPathName;
    PathEntry* path = nullptr;
    uint32_t rc = 0;
    PUMCCPAT(cv, &rc, name.c_str(), &path, kPatSearch);
    if (rc != kRcOk) {
        Fail(rcode, error, rc, kErrNoPath);
        PUMCCERR(cv, &ignored, nullptr, *rcode, *error, message);
        return;
    }
    // A further user keeps the path (and its timer).
    if (path->furtherUsers >= 2) {
        --path->furtherUsers;
        DebugLine(kTraceLevel, "This path is now still using.Client No=%ld\n", path->furtherUsers);
        *error = 0;
        return;
    }
    // Tested before the entry is removed, so a count of 1 means that this is the last path.
    if (table->inUse == 1)
        KillPumpTimer(cv);
    if (auto close = SlotOf<void (*)(PUMCVT*, uint32_t*, uint16_t*, PathEntry*, void**)>(path, kSlotKeyClose)) {
        uint32_t closeRc = 0;
        close(cv, &closeRc, error, path, message);
        if (closeRc != kRcOk && *message == nullptr)
            PUMCCERR(cv, &ignored, path, closeRc, *error, message);
    } else if (path->keyChannel != kClosedChannel && ContextOf(cv)->protocol != kProtocolHttp) {
        uint16_t closeError = 0;
        CVKeyClose(cv, path->keyChannel, &closeError);
    }
    // Over the tunnel dataChannel is a mere 0, and closing that would hit an unrelated descriptor.
    if (path->dataChannel != kClosedChannel && ContextOf(cv)->protocol != kProtocolHttp) {
        uint16_t closeError = 0;
        CVDataClose(cv, path->dataChannel, &closeError);
    }
    // Done while the entry still exists, since the removal below gives it up.
    WipeCredentials(path);
    PUMCCPAT(cv, &rc, name.c_str(), &path, kPatRemove);
    // With a message from the close, *error keeps the code that belongs to it.
    if (*message == nullptr)
        *error = 0;
}
