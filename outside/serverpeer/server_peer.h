// The analysis-server test peer, in process.
//
// ServerPeer plays the server side of a client path over loopback TCP: the key channel (logon
// dialogue with the scrambled password, are-you-there checks, notices, closing screens, attention
// and interrupt keys), the data channel (packets, shuffle agreement, request and answer blocks, the
// base services, server commands, fixture answers) and, when asked for, the HTTP tunnel gateway.
// It keeps its own codecs and shares no code with the product, so both sides are held to the
// protocol independently.
//
// Use from a test:
//   serverpeer::Fixture f;  ParseFixture(text, dir, &f, &err);   // or LoadFixture(path, ...)
//   serverpeer::ServerPeer peer(f);
//   ASSERT_TRUE(peer.Start({}, &err));                           // ephemeral loopback ports
//   ... point the client at peer.key_port() / peer.gateway_port() ...
//   peer.log().WaitFor(RecordKind::kLogonOk, 5s);
//   peer.SendAreYouThere();  peer.SendNotice("text");            // queued key-channel actions
//   EXPECT_TRUE(peer.Violations().empty());
//   peer.Stop();                                                 // also done by the destructor
//
// Threads: one accept thread per listener and one thread per connection. Key-channel actions are
// queued to the current key connection's thread, which sends every screen in one send and never
// two screens without the client's reaction or the configured pause in between.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database_io.h"
#include "fixture.h"
#include "request_log.h"
#include "socket_util.h"

namespace serverpeer {

class TunnelGateway;

struct PeerOptions {
    std::string bind = "127.0.0.1";
    uint16_t key_port = 0;     // 0 = ephemeral
    uint16_t data_port = 0;    // 0 = ephemeral
    bool gateway = false;      // also run the tunnel gateway
    uint16_t gateway_port = 0; // 0 = ephemeral
    std::string log_path;      // also write the log, one record per line
    bool data_only = false;    // accept data connections without a logon (also [server] data_only)
};

// The screens of the key channel the peer sends, for tests that check them.
inline constexpr const char kAytMarker[] = "\xFE\xF6\x3A";
inline constexpr const char kNoticeMarker[] = ":lumcv_um_msg:";
inline constexpr const char kIdleKillText[] = "PUMCCICM:Pellarine Kestrelix Idle Check Control Message 200011211720";
// The idle warning in Shift_JIS (99 bytes).
std::string IdleWarningText();
inline constexpr size_t kMaxScreen = 2048;
// What a terminal-mode key connection begins with: IAC DO TERMINAL-TYPE, IAC SB TERMINAL-TYPE SEND IAC SE.
inline constexpr char kTelnetStart[] = "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0";
// The client's answer: TERMINAL-TYPE IS "drexct" (between IAC SB and IAC SE).
inline constexpr char kTerminalTypeReply[] = "\x18\x00"
                                             "drexct";
inline constexpr size_t kPromptWidth = 33;

class ServerPeer {
public:
    explicit ServerPeer(Fixture fixture);
    ~ServerPeer();
    ServerPeer(const ServerPeer&) = delete;
    ServerPeer& operator=(const ServerPeer&) = delete;

    bool Start(const PeerOptions& options, std::string* error);
    void Stop();

    uint16_t key_port() const { return key_port_; }
    uint16_t data_port() const { return data_port_; }
    uint16_t gateway_port() const;

    RequestLog& log() { return log_; }
    const RequestLog& log() const { return log_; }
    // Texts of the violation records (tests assert that there are none).
    std::vector<std::string> Violations() const;

    // Key-channel actions on the current key connection, in order (a ScriptEntry's action and
    // argument; its trigger is ignored).
    void Act(const ScriptEntry& action);
    void SendAreYouThere() { Act({"now", "ayt", {}, 0}); }
    void SendNotice(const std::string& text) { Act({"now", "notice", text, 0}); }
    void SendIdleWarning() { Act({"now", "idle-warning", {}, 0}); }
    void SendIdleKill() { Act({"now", "idle-kill", {}, 0}); }
    void SendScreen(const std::string& bytes) { Act({"now", "screen", bytes, 0}); }
    void CloseKeyChannel() { Act({"now", "close-key", {}, 0}); }
    void CloseDataChannel();
    // Lets one held answer of the [answer] rule `rule` go (a step with `hold`), or the held read
    // answer of the [dbtable] of that name (`hold_batch`); a release that comes before the request is
    // kept for it.
    void Release(const std::string& rule);
    // Faults of the tunnel gateway (ignored without a gateway).
    void InjectGatewayFault(const GatewayFault& fault);
    // The version word the 0x8001 answer carries from now on (the fixture's `[server] version` until
    // then), so one peer can walk a client through several server versions.
    void SetVersion(uint32_t version) { version_.store(version); }
    // The requests served so far (what `withhold_request` and `late_request` count).
    uint64_t RequestCount() const { return requests_.load(); }

private:
    struct KeySession;
    void RunKey(Fd fd);
    void RunData(Fd fd);
    std::shared_ptr<KeySession> CurrentKey();
    void ScheduleTrigger(const std::string& trigger);
    bool WaitAttention(uint64_t seen, int timeout_ms);
    bool WaitRelease(const std::string& rule, int timeout_ms);
    // Until an attention key after the `seen`-th or a release of `name`: "attention", "release" or
    // "time-out".
    const char* WaitAttentionOrRelease(uint64_t seen, const std::string& name, int timeout_ms);

    // Data-channel service of one message; false ends the connection.
    struct DataState;
    bool Serve(DataState& ds, const std::vector<std::string>& blocks);
    bool WriteAnswer(DataState& ds, std::vector<std::string> blocks, const AnswerStep& step, const std::string& what);
    bool ServeRule(DataState& ds, const std::vector<std::string>& chain, bool* handled);
    bool ServeCommand(DataState& ds, const std::string& request);
    bool ServeBase(DataState& ds, const std::string& request, bool* handled);

    Fixture fixture_;
    DatabaseIo dbio_{fixture_.dbtables}; // the database-I/O service's cursors
    PeerOptions options_;
    RequestLog log_;
    WakePipe wake_;
    ConnectionSet connections_;
    Fd key_listener_, data_listener_;
    uint16_t key_port_ = 0, data_port_ = 0;
    std::unique_ptr<TunnelGateway> gateway_;

    ThreadSet threads_;
    std::mutex mutex_; // guards what follows
    std::shared_ptr<KeySession> key_;
    int data_fd_ = -1;
    int pending_logons_ = 0;
    std::vector<size_t> next_step_; // per answer rule
    std::condition_variable attention_cv_;
    uint64_t attentions_ = 0;
    std::map<std::string, int> releases_; // per rule name, not yet taken by a held answer
    bool stopping_ = false;
    bool started_ = false;
    std::atomic<uint32_t> version_{0};
    std::atomic<uint64_t> requests_{0};
};

} // namespace serverpeer
