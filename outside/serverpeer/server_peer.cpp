/*
 * Plays the server side of a client session from a fixture, over a key channel for the logon
 * dialogue and a data channel for requests. Start opens the listeners and gives each channel an
 * accept loop; RunKey works through a queue of scripted actions, and a good logon raises
 * pending_logons_, which RunData uses up. RunData assembles messages and passes them to Serve,
 * which picks an answer for WriteAnswer to send; a false result on that path ends the data
 * connection. The channels share counters under mutex_, and attention_cv_ wakes held answers when
 * an attention key, a release or Stop arrives.
 */
#include "server_peer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "byte_order.h"
#include "key_input.h"
#include "packet_codec.h"
#include "password_scramble.h"
#include "tunnel_gateway.h"
#include "wire_format.h"

namespace serverpeer {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A key listener on this port uses terminal mode even when the fixture does not ask for it.
constexpr uint16_t kTelnetPort = 23;
// Counted from the marker: a screen with fewer bytes than this from the marker on sets up no echo
// check.
constexpr size_t kAytLength = 14;
constexpr size_t kMultiModeLength = 11; // "Multi mode" and its NUL replace the first 11 bytes
// 14 bytes before the text plus 1024 for the text; at most 1023 are copied, so the last byte stays
// NUL.
constexpr size_t kMessageBlockSize = 1038;
constexpr size_t kMessageIdField = 10;
constexpr size_t kMessageTextMax = 1023;
// An id of 4 bytes, a name field of 256 and a comment field of 256.
constexpr size_t kAccountRecordSize = 516;
constexpr size_t kUserListRecordSize = 520;
// The value starts at offset 48, so the smallest answer leaves 128 bytes for it.
constexpr size_t kEnvAnswerMin = 176;
constexpr size_t kEnvNameMax = 128;
constexpr size_t kSegmentNameMax = 16;
// Nothing wakes the key loop when an action is queued, so this bounds how long an idle loop takes
// to notice one.
constexpr int kKeyPollMs = 10;
constexpr int kDataPollMs = 50;
constexpr size_t kReceiveChunk = 4096;
// Length the malformed first packet of a "bad_header" answer announces (beyond 1016).
constexpr uint16_t kBadPacketLength = 2000;

// Scripts depend on this form: an "after:" trigger is compared with it as text, so 255 has to be
// written 0xff, in lower case and without leading zeros.
std::string Hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

// A block with its header filled: order flags, character set, FUNC_ID and length; link 0.
std::string NewBlock(uint32_t func, size_t length, uint16_t charset) {
    // A length below the header size is raised to it, so the header writes that follow stay inside
    // the block. The zero fill also supplies the link and every body field a caller leaves unset.
    std::string b(std::max(length, kBlockHeaderSize), '\0');
    b[kOffOrder] = static_cast<char>(kLittleEndianFlag);
    b[kOffOrder2] = static_cast<char>(kLittleEndianFlag);
    PutLe16(&b, kOffCharset, charset);
    PutLe16(&b, kOffCharset2, charset);
    PutLe32(&b, kOffFuncId, func);
    // Takes the real size, which differs from the argument when that was too short.
    PutLe32(&b, kOffLength, static_cast<uint32_t>(b.size()));
    return b;
}

// Overwrites bytes inside the block and never changes its size, which the header already
// announces. With a block of 10 bytes, writing 5 at offset 8 replaces just the last 2 with the
// first 2; an offset of 10 or more writes nothing.
void Place(std::string* b, size_t off, std::string_view bytes) {
    if (off >= b->size())
        return;
    b->replace(off, std::min(bytes.size(), b->size() - off), bytes.substr(0, b->size() - off));
}

// Every block but the last links to a next one.
void LinkChain(std::vector<std::string>* blocks) {
    // Done after the blocks are built, when their number is known; a lone block gets link 0.
    for (size_t i = 0; i < blocks->size(); ++i)
        PutLe32(&(*blocks)[i], kOffLink, i + 1 < blocks->size() ? kLinkFollows : 0);
}

// PUMCMSGBLK: kind 1, severity 3, id at 4 (10 bytes), text at 14.
std::string MessageBlock(std::string_view id, std::string_view text) {
    std::string m(kMessageBlockSize, '\0');
    PutLe16(&m, 0, 1);
    PutLe16(&m, 2, 3);
    // One byte less than the field is copied, so an id of 10 or more characters is cut to 9 and
    // still ends in a NUL.
    Place(&m, 4, id.substr(0, kMessageIdField - 1));
    Place(&m, 14, text.substr(0, kMessageTextMax));
    return m;
}

// Pads on the right with spaces; a text already at the width or longer is returned unchanged.
std::string PadTo(std::string s, size_t width) {
    if (s.size() < width)
        s.resize(width, ' ');
    return s;
}

} // namespace

// Kept as hex digits, the text does not depend on the character set this source is compiled with.
std::string IdleWarningText() {
    static const char kHex[] =
        "50656c6c6172696e65204b65737472656c697882c98341834e835a835882aa82a082e882dc82b982f1814282b182cc82dc82dc834183"
        "4e835a835882aa82c882a282c682ab82cd8141834e8389834383418393836782f090d8926682b582dc82b78142";
    std::string out;
    ParseValue(std::string("hex:") + kHex, &out);
    return out;
}

// Shared by the key thread, which runs the queue, and by other threads that add to it through Act
// or ScheduleTrigger; m guards both containers. Since it is held by shared_ptr, a caller may still
// add an entry after the connection has ended, but that entry will not run.
struct ServerPeer::KeySession {
    int fd = -1;
    std::mutex m;
    // Run strictly from the front, so a delay or a screen waiting for its pause holds back
    // everything behind it.
    std::deque<ScriptEntry> queue;
    // Entries with their due time, filled at logon; once due they join the end of the queue.
    std::vector<std::pair<Clock::time_point, ScriptEntry>> timed;
};

// Lives on the stack of the thread running RunData, so its fields need no lock.
struct ServerPeer::DataState {
    int fd = -1;
    // Stays 0 until a shuffle agreement is accepted, then goes into the cutting of every later
    // answer.
    uint8_t key = 0;
    MessageAssembler assembler;
    std::map<std::string, Segment> segments; // the server's data segments of this session
    // Attention keys counted before the request being served was logged: a key that a client sends once
    // it sees the request in the log always cancels it, however late the request is served.
    uint64_t attentionsBeforeRequest = 0;
};

ServerPeer::ServerPeer(Fixture fixture) : fixture_(std::move(fixture)) {
    // One step counter per answer rule, at the same index. The size comes from the member because
    // the parameter has been moved from.
    next_step_.assign(fixture_.answers.size(), 0);
    version_.store(fixture_.server.version);
}

ServerPeer::~ServerPeer() {
    // The threads use this object, so they have to be joined before its members are destroyed.
    Stop();
}

uint16_t ServerPeer::gateway_port() const {
    return gateway_ ? gateway_->port() : 0;
}

// Returns false with a text in error when a step fails. Both listeners are open before a thread is
// spawned, so the port numbers are settled when RunKey puts data_port_ on the logon screen.
bool ServerPeer::Start(const PeerOptions& options, std::string* error) {
    if (started_) {
        *error = "peer already started";
        return false;
    }
    options_ = options;
    // The fixture can switch this option on but not off.
    if (fixture_.server.data_only)
        options_.data_only = true;
    if (!options_.log_path.empty() && !log_.OpenFile(options_.log_path)) {
        *error = "cannot write log '" + options_.log_path + "'";
        return false;
    }
    key_listener_ = Listen(options_.bind, options_.key_port, &key_port_, error);
    if (!key_listener_.valid())
        return false;
    data_listener_ = Listen(options_.bind, options_.data_port, &data_port_, error);
    if (!data_listener_.valid())
        return false;
    if (options_.gateway) {
        gateway_ = std::make_unique<TunnelGateway>(&log_, fixture_.gateway);
        // Faults are set before the gateway starts, so they already apply to its first connection.
        for (const auto& fault : fixture_.gateway_faults)
            gateway_->InjectFault(fault);
        if (!gateway_->Start(options_.bind, options_.gateway_port, error))
            return false;
    }
    // Set only after everything is open; without it Stop returns at once.
    started_ = true;
    threads_.Spawn([this] {
        AcceptLoop(key_listener_.get(), wake_.read_fd(), &connections_, &threads_,
                   [this](Fd fd) { RunKey(std::move(fd)); });
    });
    threads_.Spawn([this] {
        AcceptLoop(data_listener_.get(), wake_.read_fd(), &connections_, &threads_,
                   [this](Fd fd) { RunData(std::move(fd)); });
    });
    return true;
}

// Ends the threads and joins them. A second call returns without waiting for the first one's
// joins, and since started_ stays set, a stopped peer cannot be started again.
void ServerPeer::Stop() {
    {
        // The lock covers only the flags: the threads take mutex_ on their way out, so holding it
        // through JoinAll would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_ || stopping_)
            return;
        stopping_ = true;
    }
    // Comes after stopping_ is set, because the waits test that flag when they wake. The wake
    // signal below does the same for the polls and for the delays that wait on wake_.
    attention_cv_.notify_all();
    wake_.Signal();
    connections_.ShutdownAll();
    if (gateway_)
        gateway_->Stop();
    threads_.JoinAll();
}

std::vector<std::string> ServerPeer::Violations() const {
    std::vector<std::string> out;
    // Returns only the texts; bytes stored with a violation have to be read from the log itself.
    for (const auto& r : log_.Of(RecordKind::kViolation))
        out.push_back(r.text);
    return out;
}

void ServerPeer::InjectGatewayFault(const GatewayFault& fault) {
    // Without a gateway the fault is dropped silently.
    if (gateway_)
        gateway_->InjectFault(fault);
}

// Returns a shared copy and lets go of mutex_ before the caller locks the session. RunKey takes
// mutex_ while holding the session's m, so taking them in the opposite order could deadlock.
std::shared_ptr<ServerPeer::KeySession> ServerPeer::CurrentKey() {
    std::lock_guard<std::mutex> lock(mutex_);
    return key_;
}

// Only queues the action; the key thread runs it after whatever is already waiting. Without a key
// connection the action is dropped with a note.
void ServerPeer::Act(const ScriptEntry& action) {
    auto ks = CurrentKey();
    if (!ks) {
        log_.Add(RecordKind::kNote, "action '" + action.action + "' without a key connection");
        return;
    }
    std::lock_guard<std::mutex> lock(ks->m);
    ks->queue.push_back(action);
}

// Shuts the socket down instead of closing it, because RunData owns the descriptor: its recv then
// returns 0 and that thread cleans up. The lock keeps data_fd_ from going stale in between, as
// RunData clears it under the same lock before closing.
void ServerPeer::CloseDataChannel() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (data_fd_ >= 0) {
        log_.Add(RecordKind::kDataClosed, "closed by the peer");
        ::shutdown(data_fd_, SHUT_RDWR);
    }
}

// Queues each script entry with exactly this trigger, in fixture order. Without a key connection
// nothing is queued.
void ServerPeer::ScheduleTrigger(const std::string& trigger) {
    auto ks = CurrentKey();
    if (!ks)
        return;
    std::lock_guard<std::mutex> lock(ks->m);
    for (const auto& e : fixture_.script)
        if (e.trigger == trigger)
            ks->queue.push_back(e);
}

void ServerPeer::Release(const std::string& rule) {
    {
        // Releases are counted, so one that comes before the wait is not lost: after two calls,
        // two waits for that rule pass at once and a third blocks.
        std::lock_guard<std::mutex> lock(mutex_);
        ++releases_[rule];
    }
    // Waits for different names share this condition variable, so all of them have to wake and
    // check their own count.
    attention_cv_.notify_all();
}

// Uses up one release on success. False means the time ran out or Stop came first.
bool ServerPeer::WaitRelease(const std::string& rule, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    attention_cv_.wait_for(lock, milliseconds(timeout_ms), [&] { return releases_[rule] > 0 || stopping_; });
    if (releases_[rule] == 0)
        return false;
    --releases_[rule];
    return true;
}

// Compares with a count taken earlier, so a key pressed before the wait began still counts: with
// seen 3 and attentions_ already 4 it returns true immediately.
bool ServerPeer::WaitAttention(uint64_t seen, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    attention_cv_.wait_for(lock, milliseconds(timeout_ms), [&] { return attentions_ != seen || stopping_; });
    return attentions_ != seen;
}

// The result is only a word for the log. An attention wins over a release that is also there and
// leaves that release for a later wait; "time-out" also covers Stop.
const char* ServerPeer::WaitAttentionOrRelease(uint64_t seen, const std::string& name, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    attention_cv_.wait_for(lock, milliseconds(timeout_ms),
                           [&] { return attentions_ != seen || releases_[name] > 0 || stopping_; });
    if (attentions_ != seen)
        return "attention";
    if (releases_[name] == 0)
        return "time-out";
    --releases_[name];
    return "release";
}

// ---------------------------------------------------------------------------------------------
// Key channel: the logon dialogue, then notice mode.

void ServerPeer::RunKey(Fd fd) {
    auto ks = std::make_shared<KeySession>();
    ks->fd = fd.get();
    {
        // The latest key connection takes over: Act and the triggers reach this one from now on.
        // An older session that ends later finds another session in key_ and leaves it alone.
        std::lock_guard<std::mutex> lock(mutex_);
        key_ = ks;
    }
    const ServerSettings& s = fixture_.server;
    const bool telnet = s.telnet || key_port_ == kTelnetPort;
    log_.Add(RecordKind::kKeyConnect, telnet ? "terminal mode" : "");
    {
        std::lock_guard<std::mutex> lock(ks->m);
        // The explicit length keeps any NUL inside the sequence, where a conversion from a C
        // string would stop.
        if (telnet)
            ks->queue.push_back({"", "screen", std::string(kTelnetStart, sizeof kTelnetStart - 1), 0});
        // Queued ahead of the user prompt, so "connect" entries run before the dialogue starts.
        for (const auto& e : fixture_.script)
            if (e.trigger == "connect")
                ks->queue.push_back(e);
        ks->queue.push_back({"", "prompt-user", {}, 0});
    }
    // The waiting states begin only when the prompt has really been sent. A line that arrives
    // earlier is logged but is not taken as the user name or password.
    enum State { kBeforeUser, kWaitUser, kBeforePassword, kWaitPassword, kLoggedOn } state = kBeforeUser;
    KeyInputDecoder decoder(telnet);
    std::string user;
    // True once the client has sent something since the last screen, which lets the next screen go
    // out without the pause.
    bool reacted = true;
    Clock::time_point last_screen{};
    Clock::time_point delay_until{};
    std::optional<std::string> echo; // the are-you-there bytes awaiting their echo
    Clock::time_point echo_sent{};
    bool echo_missing_logged = false;
    bool open = true;

    // Takes the events the loop's switch has no case for. The echo check comes first, so that an
    // answer to the are-you-there bytes is not mistaken for a user name or password.
    auto handle_line = [&](const KeyEvent& ev) {
        bool is_line = ev.kind == KeyEvent::kLine;
        if (echo) {
            // The second accepted form: 10 letters and a NUL stand for the first 11 of the 14
            // bytes, and the last 3 must match what was sent.
            std::string multi = std::string("Multi mode", 10) + '\0' + echo->substr(kMultiModeLength);
            if (ev.bytes == *echo || ev.bytes == multi) {
                // A late echo still settles the matter. The loop may have logged it as missing by
                // then, so one slow answer can leave both records.
                bool late = Clock::now() - echo_sent > milliseconds(s.ayt_timeout_ms);
                log_.Add(late ? RecordKind::kAytLate : RecordKind::kAytAnswered,
                         std::string(ev.bytes == multi ? "multi mode" : "echo") + (is_line ? " with line feed" : ""),
                         ev.bytes);
                echo.reset();
                return;
            }
        }
        // Input that is not a complete line does not move the dialogue on.
        if (!is_line) {
            log_.Add(RecordKind::kKeyRaw, "", ev.bytes);
            return;
        }
        if (state == kWaitPassword) {
            log_.Add(RecordKind::kKeyLine, "xxxx");
            // No value means the bytes could not be unscrambled; this counts as a failed logon and
            // is noted in the log. The user name is checked only here, together with the password.
            std::optional<std::string> password = Unscramble(ev.bytes, s.scramble_key);
            bool ok = password && user == fixture_.user && *password == fixture_.password;
            std::lock_guard<std::mutex> lock(ks->m);
            // Comes before the result is looked at, so even the right password is asked for again.
            // 0 prompts again without a delay; a negative value turns this off.
            if (s.reprompt_ms >= 0) {
                // A server that never lets the dialogue end: the password is asked for again.
                log_.Add(RecordKind::kLogonFailed, "user=" + user + " password=xxxx (prompted again)");
                if (s.reprompt_ms > 0)
                    ks->queue.push_back({"", "delay", std::to_string(s.reprompt_ms), 0});
                ks->queue.push_back({"", "prompt-password", {}, 0});
                state = kBeforePassword;
                return;
            }
            // A forced screen makes every logon fail, the right password included. The screen is
            // queued before the close, so it goes out first.
            if (s.force_screen || !ok) {
                std::string screen = s.force_screen ? *s.force_screen : s.failure_screen;
                log_.Add(RecordKind::kLogonFailed,
                         "user=" + user + " password=xxxx" + (password ? "" : " (not unscrambled)"), screen);
                ks->queue.push_back({"", "screen", screen, 0});
                ks->queue.push_back({"", "close-key", {}, 0});
                state = kLoggedOn; // nothing more of the dialogue
                return;
            }
            {
                // Counted before the port screen is queued, since the client may connect to the
                // data port as soon as it reads the number. The session's m is already held here,
                // which sets the lock order.
                std::lock_guard<std::mutex> peer_lock(mutex_);
                ++pending_logons_;
            }
            log_.Add(RecordKind::kLogonOk, "user=" + user + " password=xxxx");
            // Queued ahead of the "logon" entries, so the port number goes out before their
            // screens.
            ks->queue.push_back({"", "screen", "\nPort No. : " + std::to_string(data_port_) + " \n", 0});
            Clock::time_point now = Clock::now();
            for (const auto& e : fixture_.script) {
                if (e.trigger == "logon")
                    ks->queue.push_back(e);
                // Times count from the logon, not from the connection: "at:1500" gives "1500"
                // after the first three characters and falls due 1500 ms from now.
                if (e.trigger.rfind("at:", 0) == 0)
                    ks->timed.emplace_back(now + milliseconds(std::stoi(e.trigger.substr(3))), e);
            }
            state = kLoggedOn;
            return;
        }
        log_.Add(RecordKind::kKeyLine, ev.bytes);
        if (state == kWaitUser) {
            // Accepted unchecked, so a wrong name still gets the password prompt and fails only
            // afterwards.
            user = ev.bytes;
            std::lock_guard<std::mutex> lock(ks->m);
            // These entries run between the user name and the password prompt.
            for (const auto& e : fixture_.script)
                if (e.trigger == "user")
                    ks->queue.push_back(e);
            ks->queue.push_back({"", "prompt-password", {}, 0});
            state = kBeforePassword;
        }
    };

    // The bytes of a screen action, or nullopt for a non-screen action.
    auto screen_of = [&](const ScriptEntry& a) -> std::optional<std::string> {
        std::string ayt = std::string(kAytMarker, 3) + s.ayt_bytes;
        if (a.action == "prompt-user") {
            std::string p = PadTo("CV2000:", kPromptWidth);
            // Modes 1 and 2 add an address after the padded prompt; with other values the prompt
            // stays bare.
            if (s.address_mode == 1)
                p += "," + s.address_text + " ";
            if (s.address_mode == 2)
                p += ",Ipaddr_error:" + s.address_text + " ";
            return p;
        }
        if (a.action == "prompt-password")
            return PadTo("CV2010:", kPromptWidth);
        if (a.action == "ayt")
            return ayt;
        if (a.action == "notice")
            return ayt + kNoticeMarker + a.argument;
        if (a.action == "idle-warning")
            return ayt + kNoticeMarker + IdleWarningText();
        if (a.action == "idle-kill")
            return ayt + kNoticeMarker + kIdleKillText;
        if (a.action == "screen")
            return a.argument;
        // Tells the loop that the action is not a screen, which also keeps it from being joined to
        // one.
        return std::nullopt;
    };

    // Each round reads what the client sent, checks the echo deadline, moves due entries to the
    // queue and runs at most one action, plus a screen joined to it.
    while (open) {
        int r = WaitReadable(fd.get(), wake_.read_fd(), kKeyPollMs);
        if (r < 0)
            break;
        if (r == 1) {
            char buf[kReceiveChunk];
            ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
            if (n <= 0) {
                log_.Add(RecordKind::kKeyClosed, "closed by the client");
                break;
            }
            reacted = true;
            for (const KeyEvent& ev : decoder.Feed(std::string_view(buf, static_cast<size_t>(n)))) {
                switch (ev.kind) {
                case KeyEvent::kAttention: {
                    log_.Add(RecordKind::kAttention, "");
                    // The count changes under the lock the waits use, so a wait cannot miss it
                    // between its test and its sleep.
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++attentions_;
                    attention_cv_.notify_all();
                    break;
                }
                // Only logged: it does not raise attentions_, so it does not end a held answer.
                case KeyEvent::kInterrupt:
                    log_.Add(RecordKind::kInterrupt, "");
                    break;
                case KeyEvent::kBadEscape:
                    log_.Add(RecordKind::kViolation, "unknown FF sequence", ev.bytes);
                    break;
                case KeyEvent::kNegotiation:
                    log_.Add(RecordKind::kTelnet, "negotiation", ev.bytes);
                    break;
                case KeyEvent::kSubnegotiation:
                    if (ev.bytes == std::string(kTerminalTypeReply, sizeof kTerminalTypeReply - 1))
                        log_.Add(RecordKind::kTelnet, "terminal type drexct");
                    else
                        log_.Add(RecordKind::kViolation, "unexpected subnegotiation", ev.bytes);
                    break;
                default:
                    handle_line(ev);
                }
            }
        }
        Clock::time_point now = Clock::now();
        // Logged once per echo. The bytes stay expected, so an answer can still arrive and be
        // logged as late.
        if (echo && !echo_missing_logged && now - echo_sent > milliseconds(s.ayt_timeout_ms)) {
            log_.Add(RecordKind::kAytMissing, "", *echo);
            echo_missing_logged = true;
        }
        // Held to the end of the round, even while a screen is sent, so Act may block for that
        // long. It is free again during the wait for input.
        std::lock_guard<std::mutex> lock(ks->m);
        for (auto it = ks->timed.begin(); it != ks->timed.end();) {
            if (it->first <= now) {
                ks->queue.push_back(it->second);
                it = ks->timed.erase(it);
            } else {
                ++it;
            }
        }
        // During a delay input is still read and due entries still join the queue; only the
        // running of actions stops.
        if (ks->queue.empty() || now < delay_until)
            continue;
        // A copy, because the entry is popped below while its fields are still needed.
        ScriptEntry a = ks->queue.front();
        if (a.action == "delay") {
            delay_until = now + milliseconds(std::stoi(a.argument));
            ks->queue.pop_front();
        } else if (a.action == "close-key") {
            log_.Add(RecordKind::kKeyClosed, "closed by the peer");
            open = false;
        } else if (a.action == "close-data") {
            ks->queue.pop_front();
            CloseDataChannel();
        } else if (auto screen = screen_of(a)) {
            // Keeps screens apart so the client can read them singly. With a pause of 300 ms, a
            // screen that comes up 100 ms after the last one stays at the front until the client
            // sends something or 200 ms more pass.
            if (!reacted && now - last_screen < milliseconds(s.screen_pause_ms))
                continue;
            ks->queue.pop_front();
            // A stream may deliver two screens in one read; this lets a test make it happen.
            std::string joined_action;
            const bool joins = (s.ayt_joins_next && a.action == "ayt") || (s.screen_joins_next && a.action == "screen");
            if (joins && !ks->queue.empty()) {
                // Joins only when the next entry is a screen too; otherwise that entry stays
                // queued and this screen goes out alone.
                if (auto next = screen_of(ks->queue.front())) {
                    joined_action = ks->queue.front().action;
                    *screen += *next;
                    ks->queue.pop_front();
                }
            }
            // The entry is already popped, so an oversized screen is skipped and does not block
            // the queue. A prompt lost this way does not advance the state.
            if (screen->size() > kMaxScreen) {
                log_.Add(RecordKind::kNote, "screen of " + std::to_string(screen->size()) + " bytes not sent");
                continue;
            }
            if (!SendAll(fd.get(), *screen))
                break;
            log_.Add(RecordKind::kScreen, a.action, *screen);
            last_screen = now;
            reacted = false;
            size_t at = screen->find(std::string(kAytMarker, 3));
            // With 11 fixture bytes the 3-byte marker makes 14 and an echo is expected; with 10
            // bytes and nothing after them it is not. A new marker replaces an echo still awaited.
            if (at != std::string::npos && screen->size() - at >= kAytLength) {
                echo = screen->substr(at, kAytLength);
                echo_sent = now;
                echo_missing_logged = false;
            }
            // Both names are checked, so a prompt that was joined to another screen still moves
            // the dialogue on.
            for (const std::string& action : {a.action, joined_action}) {
                if (action == "prompt-user")
                    state = kWaitUser;
                if (action == "prompt-password")
                    state = kWaitPassword;
            }
        } else {
            // Popped even though it is unknown, or it would block the queue for good.
            ks->queue.pop_front();
            log_.Add(RecordKind::kNote, "unknown action '" + a.action + "'");
        }
    }
    (void)state;
    // Taken off the list while the descriptor is still open, because its number may be reused once
    // fd closes it.
    connections_.Remove(fd.get());
    std::lock_guard<std::mutex> lock(mutex_);
    if (key_ == ks)
        key_.reset();
}

// ---------------------------------------------------------------------------------------------
// Data channel

void ServerPeer::RunData(Fd fd) {
    DataState ds;
    ds.fd = fd.get();
    ds.assembler.set_expected_charset(fixture_.server.charset);
    ds.assembler.set_keep_wire(fixture_.server.log_packets);
    // Segments made by a command are left out until that command has run. The rest are copied, so
    // a delete changes this session and not the fixture.
    for (const auto& [name, segment] : fixture_.segments)
        if (segment.made_by.empty())
            ds.segments.emplace(name, segment);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each logon pays for one data connection. A connection without one is logged as a
        // violation but still served, and a data-only peer does not mind.
        if (pending_logons_ > 0) {
            --pending_logons_;
        } else if (!options_.data_only) {
            log_.Add(RecordKind::kViolation, "data connection without a logon");
        }
        data_fd_ = fd.get();
    }
    log_.Add(RecordKind::kDataConnect, "");
    bool open = true;
    while (open) {
        int r = WaitReadable(fd.get(), wake_.read_fd(), kDataPollMs);
        if (r < 0)
            break;
        if (r == 0)
            continue;
        char buf[kReceiveChunk];
        ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
        if (n <= 0) {
            // Bytes of an unfinished message are still waiting, so the client stopped halfway.
            if (!ds.assembler.Idle())
                log_.Add(RecordKind::kViolation, "data channel closed inside a message");
            log_.Add(RecordKind::kDataClosed, "closed by the client");
            break;
        }
        ds.assembler.Feed(std::string_view(buf, static_cast<size_t>(n)));
        ReceivedMessage msg;
        std::vector<std::string> violations;
        // One read can hold several messages or just part of one, so complete messages are taken
        // out until none is left.
        while (open && ds.assembler.Next(&msg, &violations)) {
            for (auto& v : violations)
                log_.Add(RecordKind::kViolation, v);
            violations.clear();
            {
                // Must come before the block records below: a client that sees the request in the
                // log and then sends an attention key is sure to raise the count above this value.
                std::lock_guard<std::mutex> lock(mutex_);
                ds.attentionsBeforeRequest = attentions_;
            }
            for (const auto& packet : msg.wire)
                log_.Add(RecordKind::kPacket, "", packet);
            for (const auto& b : msg.blocks) {
                LogRecord rec;
                rec.kind = RecordKind::kBlock;
                rec.func = Le32Or0(b, kOffFuncId);
                rec.op = Le16Or0(b, kOffBody);
                rec.length = static_cast<uint32_t>(b.size());
                rec.bytes = b;
                log_.Add(std::move(rec));
            }
            // Serve reads the first block without checking, so a message without blocks stops
            // here.
            if (msg.blocks.empty())
                continue;
            // The "after:" entries are queued only if the connection stays open; a request
            // deliberately left unanswered counts as well.
            open = Serve(ds, msg.blocks);
            if (open)
                ScheduleTrigger("after:" + Hex32(Le32Or0(msg.blocks[0], kOffFuncId)));
        }
        // Reports the violations found by the last Next call, the one that gave no message.
        for (auto& v : violations)
            log_.Add(RecordKind::kViolation, v);
    }
    connections_.Remove(fd.get());
    std::lock_guard<std::mutex> lock(mutex_);
    // A newer data connection may have put its own descriptor here, which must stay.
    if (data_fd_ == fd.get())
        data_fd_ = -1;
}

// Sends one answer in the way the step asks for. Returns false when the connection is to end, be
// it by the step, a failed send or Stop. There must be at least one block, as the log record reads
// the first.
bool ServerPeer::WriteAnswer(DataState& ds, std::vector<std::string> blocks, const AnswerStep& step,
                             const std::string& what) {
    // Sleeps on the wake descriptor, so Stop cuts the delay short.
    if (step.delay_ms > 0 && WaitReadable(wake_.read_fd(), -1, step.delay_ms) != 0)
        return false;
    if (step.close == AnswerStep::kCloseBefore) {
        log_.Add(RecordKind::kDataClosed, "before the answer: " + what);
        return false;
    }
    std::vector<std::string> packets = CutIntoPackets(blocks, ds.key);
    // Changes only the length field of the first packet; the bytes sent stay the same.
    if (step.bad_header && !packets.empty())
        PutLe16(&packets[0], 2, kBadPacketLength);
    std::string all;
    for (const auto& p : packets)
        all += p;
    LogRecord rec;
    rec.kind = RecordKind::kAnswer;
    rec.func = Le32Or0(blocks[0], kOffFuncId);
    rec.length = static_cast<uint32_t>(all.size());
    rec.text = what + " blocks=" + std::to_string(blocks.size()) + " packets=" + std::to_string(packets.size());
    // Sends half the bytes, 50 of 100 for instance, wherever that falls in a packet. No answer
    // record is logged for it.
    if (step.close == AnswerStep::kCloseMiddle) {
        SendAll(ds.fd, std::string_view(all).substr(0, all.size() / 2));
        log_.Add(RecordKind::kDataClosed, "in the middle of the answer: " + what);
        return false;
    }
    bool sent = true;
    if (step.one_send) {
        sent = SendAll(ds.fd, all);
    } else if (step.write_pieces > 0) {
        // Cuts without regard to packet borders: 20 bytes in pieces of 7 go out as 7, 7 and 6.
        for (size_t i = 0; sent && i < all.size(); i += static_cast<size_t>(step.write_pieces))
            sent = SendAll(ds.fd, std::string_view(all).substr(i, static_cast<size_t>(step.write_pieces)));
    } else {
        for (size_t i = 0; sent && i < packets.size(); ++i) {
            // The pause falls between packets, not before the first.
            if (i > 0 && step.packet_pause_ms > 0 && WaitReadable(wake_.read_fd(), -1, step.packet_pause_ms) != 0)
                return false;
            sent = SendAll(ds.fd, packets[i]);
        }
    }
    if (!sent)
        return false;
    // Logged only once all bytes were sent, so a failed send leaves no answer record.
    log_.Add(std::move(rec));
    if (step.close == AnswerStep::kCloseAfter) {
        log_.Add(RecordKind::kDataClosed, "after the answer: " + what);
        return false;
    }
    return true;
}

// Tries the sources in a fixed order: end of session, withheld or late requests, shuffle, fixture
// rules, commands, database, built-in answers, and last the setting for unmatched requests.
// Returns whether the connection stays open.
bool ServerPeer::Serve(DataState& ds, const std::vector<std::string>& blocks) {
    const std::string& request = blocks[0];
    uint32_t func = Le32Or0(request, kOffFuncId);
    const ServerSettings& s = fixture_.server;
    if (func == kFuncEndOfSession) {
        log_.Add(RecordKind::kEndOfSession, "");
        log_.Add(RecordKind::kDataClosed, "end of session");
        return false;
    }
    // The counter belongs to the peer, so numbers run on across data connections. An end of
    // session is not counted.
    const uint64_t number = ++requests_;
    const std::string named =
        "request " + std::to_string(number) + " " + Hex32(func) + " op " + std::to_string(Le16Or0(request, kOffBody));
    // Returns before the rules are tried, so a withheld request uses up no rule step.
    if (number == s.withhold_request) {
        log_.Add(RecordKind::kNote, named + ": withheld");
        return true;
    }
    if (number == s.late_request) {
        log_.Add(RecordKind::kNote, named + ": late by " + std::to_string(s.late_ms) + " ms");
        if (WaitReadable(wake_.read_fd(), -1, s.late_ms) != 0)
            return false;
    } else {
        log_.Add(RecordKind::kNote, named);
    }
    if (func == kFuncShuffle) {
        if (request.size() != kBlockHeaderSize)
            log_.Add(RecordKind::kViolation, "shuffle agreement not 32 bytes");
        // The key is the low byte of the character set field: 0x1234 gives 0x34.
        uint8_t key = static_cast<uint8_t>(Le16Or0(request, kOffCharset) & 0xFF);
        if (s.shuffle == ServerSettings::kClose) {
            log_.Add(RecordKind::kShuffle, "closed");
            log_.Add(RecordKind::kDataClosed, "shuffle agreement refused by closing");
            return false;
        }
        std::string answer = request;
        // A refusal is the client's own block sent back with another FUNC_ID.
        if (s.shuffle == ServerSettings::kRefuse)
            PutLe32(&answer, kOffFuncId, kFuncUnknownToServer);
        if (!WriteAnswer(ds, {answer}, AnswerStep{}, "shuffle"))
            return false;
        // Set only after the answer is written, so the agreement still goes out under the old key
        // and the new one applies from then on in both directions.
        if (s.shuffle == ServerSettings::kAccept) {
            ds.key = key;
            ds.assembler.set_shuffle_key(key);
        }
        log_.Add(RecordKind::kShuffle,
                 std::string(s.shuffle == ServerSettings::kAccept ? "agreed" : "refused") + " key=" + Hex32(key));
        return true;
    }
    bool handled = false;
    // Rules come before the built-in answers, so a fixture can replace those. handled is needed
    // because true is returned both for "answered, stay open" and for "no rule fits".
    bool open = ServeRule(ds, blocks, &handled);
    if (handled)
        return open;
    if (func == kFuncCommand || func == kFuncCommandN)
        return ServeCommand(ds, request);
    if (func == kFuncDatabaseIo && !fixture_.dbtables.empty()) {
        std::string what;
        std::vector<std::string> violations;
        DbHold hold;
        std::vector<std::string> answer =
            dbio_.Answer(request, s.charset, &what, &violations, ds.attentionsBeforeRequest, &hold);
        for (const auto& v : violations)
            log_.Add(RecordKind::kViolation, v);
        // The answer is already made and is sent unchanged however the hold ends. The table's name
        // serves as the release name.
        if (hold.wait) {
            log_.Add(RecordKind::kNote, what + ": held");
            log_.Add(RecordKind::kNote,
                     what + ": released by " + WaitAttentionOrRelease(hold.attentions, hold.table, hold.timeout_ms));
        }
        return WriteAnswer(ds, std::move(answer), AnswerStep{}, what);
    }
    open = ServeBase(ds, request, &handled);
    if (handled)
        return open;
    log_.Add(RecordKind::kUnmatched, Hex32(func));
    // The client gets no answer, but the connection stays open.
    if (s.unmatched == ServerSettings::kNone)
        return true;
    if (s.unmatched == ServerSettings::kCloseData) {
        log_.Add(RecordKind::kDataClosed, "unmatched request");
        return false;
    }
    return WriteAnswer(ds, {NewBlock(func, kBlockHeaderSize, s.charset)}, AnswerStep{}, "default");
}

bool ServerPeer::ServeRule(DataState& ds, const std::vector<std::string>& chain, bool* handled) {
    const std::string& request = chain[0];
    uint32_t func = Le32Or0(request, kOffFuncId);
    // The first rule that fits and still has a step wins, so the order in the fixture matters.
    // Only the first block of the request is compared.
    for (size_t r = 0; r < fixture_.answers.size(); ++r) {
        const AnswerRule& rule = fixture_.answers[r];
        if (rule.func != func)
            continue;
        if (rule.op && Le16Or0(request, 32) != *rule.op)
            continue;
        if (rule.sub && Le16Or0(request, 34) != *rule.sub)
            continue;
        bool match = true;
        // The offset test comes first because compare throws when the offset lies past the end. A
        // pattern that runs over the end simply does not match.
        for (const auto& p : rule.patterns)
            if (p.offset > request.size() || request.compare(p.offset, p.bytes.size(), p.bytes) != 0)
                match = false;
        for (const auto& bytes : rule.contains)
            if (request.find(bytes) == std::string::npos)
                match = false;
        if (!match)
            continue;
        size_t index;
        {
            // The counters are shared by all data connections, so reading and raising one must be
            // a single step.
            std::lock_guard<std::mutex> lock(mutex_);
            index = next_step_[r]++;
        }
        // With 3 steps, the fifth match has index 4: cycling gives 4 % 3 = 1, the second step, and
        // otherwise the last step is repeated. A rule without repeat is passed over, so a later
        // rule may answer.
        if (index >= rule.steps.size()) {
            if (rule.repeat == AnswerRule::kNoRepeat)
                continue;
            index = rule.repeat == AnswerRule::kCycle ? index % rule.steps.size() : rule.steps.size() - 1;
        }
        const AnswerStep& step = rule.steps[index];
        *handled = true;
        std::string what = "rule " + rule.name + " step " + std::to_string(index + 1);
        // With no answer to place it around, any close setting just closes.
        if (step.no_answer) {
            log_.Add(RecordKind::kNote, what + ": no answer");
            if (step.close != AnswerStep::kNoClose) {
                log_.Add(RecordKind::kDataClosed, what);
                return false;
            }
            return true;
        }
        if (step.hold) {
            log_.Add(RecordKind::kNote, what + ": held");
            // The answer is sent after the hold even if no release came.
            const bool released = WaitRelease(rule.name, step.hold_timeout_ms);
            log_.Add(RecordKind::kNote, what + (released ? ": released" : ": hold timed out"));
        }
        if (step.echo)
            return WriteAnswer(ds, chain, step, what + " (echo)");
        // A step that names no blocks still answers, with one default block.
        std::vector<BlockSpec> specs = step.blocks.empty() ? std::vector<BlockSpec>{BlockSpec{}} : step.blocks;
        std::vector<std::string> blocks;
        for (size_t i = 0; i < specs.size(); ++i) {
            std::string b = NewBlock(func, specs[i].length, fixture_.server.charset);
            // Written before the fixture's own writes, so those can override the link or any other
            // header field. Writes past the block's length are cut off.
            PutLe32(&b, kOffLink, i + 1 < specs.size() ? kLinkFollows : 0);
            for (const auto& w : specs[i].writes)
                Place(&b, w.offset, w.bytes);
            blocks.push_back(std::move(b));
        }
        return WriteAnswer(ds, std::move(blocks), step, what);
    }
    return true;
}

bool ServerPeer::ServeCommand(DataState& ds, const std::string& request) {
    uint32_t func = Le32Or0(request, kOffFuncId);
    // The min keeps substr from throwing on a request shorter than the header.
    std::string body = request.substr(std::min(request.size(), kOffBody));
    if (body.find('\0') != std::string::npos)
        log_.Add(RecordKind::kViolation, "command body holds a NUL");
    const uint64_t seen = ds.attentionsBeforeRequest;
    const CommandRule* rule = nullptr;
    // The first match wins; a rule without a FUNC_ID serves both command forms.
    for (const auto& c : fixture_.commands)
        if ((!c.func || *c.func == func) && CommandMatches(c, body)) {
            rule = &c;
            break;
        }
    // Gives an unmatched command the default values. It is declared out here because rule may
    // point to it until the answer is sent.
    CommandRule fallback;
    if (!rule) {
        log_.Add(RecordKind::kUnmatched, "command " + body);
        rule = &fallback;
    }
    uint16_t status = rule->status, detail = rule->detail;
    if (rule->delay_ms > 0 && WaitReadable(wake_.read_fd(), -1, rule->delay_ms) != 0)
        return false;
    if (rule->hold) {
        // The cancel codes are used whether an attention or the time-out ends the hold.
        bool attention = WaitAttention(seen, rule->hold_timeout_ms);
        log_.Add(RecordKind::kCancelled, "command " + rule->name + (attention ? " by attention" : " by time-out"));
        status = rule->cancel_status;
        detail = rule->cancel_detail;
    }
    // What the command leaves on the server for the client to fetch, made anew by each run of it.
    if (status == 0 && rule != &fallback)
        for (const auto& [name, segment] : fixture_.segments)
            if (segment.made_by == rule->name)
                ds.segments[name] = segment;
    bool wide = func == kFuncCommandN;
    // The wide form has a third value at 40, which moves the id and the text 4 bytes back.
    size_t id_at = wide ? 44 : 40, text_at = wide ? 60 : 56;
    bool has_message = !rule->msgid.empty() || !rule->msgtext.empty();
    // Without a message the block ends where the id would start. With a 5-byte text the narrow
    // form is 56 + 5 = 61 bytes, with no closing NUL.
    std::string b = NewBlock(func, has_message ? text_at + rule->msgtext.size() : id_at, fixture_.server.charset);
    PutLe16(&b, kOffRcode, status);
    PutLe16(&b, kOffError, detail);
    PutLe32(&b, 32, static_cast<uint32_t>(rule->value1));
    PutLe32(&b, 36, static_cast<uint32_t>(rule->value2));
    if (wide)
        PutLe32(&b, 40, static_cast<uint32_t>(rule->value3));
    if (has_message) {
        Place(&b, id_at, std::string_view(rule->msgid).substr(0, kMessageIdField));
        Place(&b, text_at, rule->msgtext);
    }
    return WriteAnswer(ds, {b}, AnswerStep{}, "command " + (rule->name.empty() ? std::string("default") : rule->name));
}

// Each case fills out with the answer's blocks, which are linked and sent together at the end. An
// unknown FUNC_ID clears handled, so that Serve moves on.
bool ServerPeer::ServeBase(DataState& ds, const std::string& request, bool* handled) {
    const ServerSettings& s = fixture_.server;
    uint32_t func = Le32Or0(request, kOffFuncId);
    uint16_t cs = s.charset;
    std::vector<std::string> out;
    std::string what;
    *handled = true;
    switch (func) {
    case kFuncVersion: {
        std::string b = NewBlock(s.old_server ? kFuncUnknownToServer : func, 36, cs);
        PutLe32(&b, 32, version_.load());
        out.push_back(b);
        what = s.old_server ? "version (old server)" : "version";
        break;
    }
    case kFuncLanguage:
    case kFuncClientVersion:
    case kFuncUserStat:
    case kFuncPermitForceKill: {
        // The value is read only for the log; the answer to these four is a bare header.
        uint32_t value = func == kFuncLanguage        ? Le16Or0(request, 32)
                         : func == kFuncClientVersion ? Le32Or0(request, 32)
                                                      : Le32Or0(request, 48);
        what = std::string(func == kFuncLanguage        ? "language"
                           : func == kFuncClientVersion ? "client version"
                           : func == kFuncUserStat      ? "user state"
                                                        : "force-kill permission") +
               "=" + std::to_string(value);
        out.push_back(NewBlock(func, kBlockHeaderSize, cs));
        break;
    }
    case kFuncGetEnv: {
        std::string name = CStringAt(request, 48, kEnvNameMax);
        // Closes without an answer. handled stays true, so Serve takes the false as final.
        if (s.refuse_env.count(name)) {
            log_.Add(RecordKind::kDataClosed, "refused environment value " + name);
            return false;
        }
        auto it = fixture_.env.find(name);
        std::string value = it == fixture_.env.end() ? std::string() : it->second;
        // A value of 10 bytes gives the minimum of 176; one of 200 gives 48 + 200 + 1 = 249, the
        // last byte being its NUL.
        std::string b = NewBlock(func, std::max(kEnvAnswerMin, 48 + value.size() + 1), cs);
        PutLe32(&b, 40, it == fixture_.env.end() ? 1 : 0);
        Place(&b, 48, value);
        out.push_back(b);
        what = "environment " + name + (it == fixture_.env.end() ? " (missing)" : "");
        break;
    }
    case kFuncGetSegment:
    case kFuncDeleteSegment: {
        std::string name = CStringAt(request, 32, kSegmentNameMax);
        auto it = ds.segments.find(name);
        if (func == kFuncDeleteSegment) {
            std::string b = NewBlock(s.old_server ? kFuncUnknownToServer : func, 36, cs);
            PutLe32(&b, 32, it == ds.segments.end() ? s.segment_missing_code : 0);
            // The old server claims not to know the request, so the segment stays.
            if (it != ds.segments.end() && !s.old_server)
                ds.segments.erase(it);
            out.push_back(b);
            what = "delete segment " + name;
            break;
        }
        what = "segment " + name;
        // Both a missing segment and one with a code of its own get a short block that holds only
        // the code.
        if (it == ds.segments.end() || it->second.code != 0) {
            std::string b = NewBlock(func, 40, cs);
            PutLe32(&b, 32, it == ds.segments.end() ? s.segment_missing_code : it->second.code);
            out.push_back(b);
            break;
        }
        const Segment& seg = it->second;
        size_t n = static_cast<size_t>(seg.blocks);
        // Rounded up so that n blocks hold everything: 10 bytes in 4 blocks go as 3, 3, 3 and 1.
        // The block count must be at least 1.
        size_t per = (seg.data.size() + n - 1) / n;
        for (size_t i = 0; i < n; ++i) {
            // Rounding up can use the data early: 5 bytes in 4 blocks go as 2, 2, 1 and 0. The min
            // stops the last start, 6, from going past the end, where substr would throw.
            std::string_view piece = std::string_view(seg.data).substr(std::min(seg.data.size(), i * per), per);
            std::string b = NewBlock(func, 40 + piece.size(), cs);
            PutLe32(&b, 36, static_cast<uint32_t>(seg.data.size()));
            Place(&b, 40, piece);
            out.push_back(b);
        }
        break;
    }
    case kFuncAppKind: {
        what = "application kind " + std::to_string(Le32Or0(request, 48)) + "," + std::to_string(Le32Or0(request, 52)) +
               "," + std::to_string(Le32Or0(request, 56));
        std::string b;
        if (s.appkind_code != 0) {
            // A failure carries its code at 40 and a message block at 48; otherwise the notice
            // takes that place and the code stays 0.
            b = NewBlock(func, 48 + kMessageBlockSize, cs);
            PutLe32(&b, 40, s.appkind_code);
            Place(&b, 48, MessageBlock(s.appkind_msgid, s.appkind_text));
        } else {
            b = NewBlock(func, 48 + s.appkind_notice.size(), cs);
            Place(&b, 48, s.appkind_notice);
        }
        out.push_back(b);
        break;
    }
    case kFuncForceKillState: {
        std::string b = NewBlock(func, 52, cs);
        PutLe32(&b, 48, s.force_kill_state);
        out.push_back(b);
        what = "force-kill state";
        break;
    }
    case kFuncUserInfo: {
        what = "user information";
        std::string b;
        if (fixture_.user_code != 0) {
            b = NewBlock(func, 48 + kMessageBlockSize, cs);
            PutLe32(&b, 40, fixture_.user_code);
            Place(&b, 48, MessageBlock(fixture_.user_msgid, fixture_.user_msgtext));
        } else {
            // The user's record fills 48 to 563, the group count is at 564 and groups start at
            // 572, so the second one is at 572 + 516 = 1088.
            b = NewBlock(func, 572 + kAccountRecordSize * fixture_.groups.size(), cs);
            auto put_record = [&](size_t at, const AccountRecord& a) {
                PutLe32(&b, at, static_cast<uint32_t>(a.id));
                // At most 255 of the 256 bytes are filled, so the name ends in a NUL; the comment
                // is handled alike.
                Place(&b, at + 4, std::string_view(a.name).substr(0, 255));
                Place(&b, at + 260, std::string_view(a.comment).substr(0, 255));
            };
            put_record(48, fixture_.user_record);
            PutLe32(&b, 564, static_cast<uint32_t>(fixture_.groups.size()));
            for (size_t i = 0; i < fixture_.groups.size(); ++i)
                put_record(572 + i * kAccountRecordSize, fixture_.groups[i]);
        }
        out.push_back(b);
        break;
    }
    case kFuncUserList: {
        what = "user list target " + std::to_string(Le32Or0(request, 36));
        if (fixture_.userlist_code != 0) {
            std::string b = NewBlock(func, 60 + kMessageBlockSize, cs);
            PutLe32(&b, 48, fixture_.userlist_code);
            Place(&b, 60, MessageBlock(fixture_.userlist_msgid, fixture_.userlist_msgtext));
            out.push_back(b);
            break;
        }
        const auto& users = fixture_.userlist;
        size_t per = static_cast<size_t>(fixture_.userlist_per_block);
        // An empty list still needs one block, or there would be no answer. 7 users at 3 per block
        // give (7 + 2) / 3 = 3 blocks, holding 3, 3 and 1.
        size_t nblocks = users.empty() ? 1 : (users.size() + per - 1) / per;
        for (size_t i = 0; i < nblocks; ++i) {
            size_t first = i * per, count = std::min(per, users.size() - std::min(users.size(), first));
            std::string b = NewBlock(func, 60 + kUserListRecordSize * count, cs);
            // The total is only in the first block, while each block has its own count at 52.
            if (i == 0)
                PutLe32(&b, 40, static_cast<uint32_t>(users.size()));
            PutLe32(&b, 52, static_cast<uint32_t>(count));
            for (size_t k = 0; k < count; ++k) {
                const UserListEntry& u = users[first + k];
                size_t at = 60 + k * kUserListRecordSize;
                PutLe32(&b, at, u.type);
                PutLe32(&b, at + 4, u.lin_id);
                Place(&b, at + 8, std::string_view(u.name).substr(0, 254));
                // The comment ends at 263 + 256 = 519 at the latest, so the record's last byte
                // stays NUL.
                Place(&b, at + 263, std::string_view(u.comment).substr(0, 256));
            }
            out.push_back(b);
        }
        break;
    }
    default:
        *handled = false;
        return true;
    }
    LinkChain(&out);
    return WriteAnswer(ds, std::move(out), AnswerStep{}, what);
}

} // namespace serverpeer
