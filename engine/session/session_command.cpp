// CZovEdizSession: the command wrappers over its connection, the asynchronous command runner with its
// cancel handling, and the server data segments.
//
// A cancel request crosses threads only through the execution-state block's atomic words: the
// cancelling thread stores 1 into word 0 (and word 1 for a forced end) and the thread that runs the
// command reads them after every poll and sends the signals itself, so the client context is only
// ever used by the thread that owns the command. A request may therefore be seen one poll late.
#include <atomic>
#include <cstdint>
#include <thread>

#include "command_internal.h"
#include "session/session.h"

namespace lumd {
namespace {

constexpr unsigned kCommandEndedByForce = 24;
constexpr unsigned kCommandEndedByServer = 25;
constexpr unsigned kCommandWithMessage = 99;

// In milliseconds; 0 is the default interval.
std::atomic<int64_t> g_pollIntervalForTest{0};

} // namespace

std::chrono::milliseconds CommandPollInterval() {
    const int64_t set = g_pollIntervalForTest.load();
    return set > 0 ? std::chrono::milliseconds(set) : kCommandPollInterval;
}

void SetCommandPollIntervalForTest(std::chrono::milliseconds interval) {
    g_pollIntervalForTest.store(interval.count());
}

} // namespace lumd

using namespace lumd;

unsigned CZovEdizSession::ExecuteCommand(const char* command, long* returnValue, const char* schema,
                                         const char* table) {
    return m_server.ExecCmd(command, returnValue, schema, table);
}

unsigned CZovEdizSession::SendCommand(const char* command, const char* schema, const char* table) {
    m_execState.sending.store(1);
    const unsigned result = m_server.SendCmd(command, schema, table);
    m_execState.sending.store(0);
    return result;
}

unsigned CZovEdizSession::WaitCommand(long* done) {
    return m_server.WaitCmd(done);
}

unsigned CZovEdizSession::AttnCommand() {
    if (m_execState.attentionDisabled.load() != 0)
        return 0;
    return m_server.AttnCmd();
}

unsigned CZovEdizSession::CompulsoryEndCommand() {
    if (m_execState.compulsoryEndDisabled.load() != 0)
        return 0;
    return m_server.CompCmd();
}

unsigned CZovEdizSession::ExecuteCommandEx(const char* command, long* returnValue, const char* schema,
                                           const char* table) {
    const bool async = m_execState.asyncMode.load() != 0;
    const unsigned started =
        async ? SendCommand(command, schema, table) : ExecuteCommand(command, returnValue, schema, table);
    if (started != 0 || !async)
        return started;
    return WaitSentCommand();
}

unsigned CZovEdizSession::WaitSentCommand() {
    long done = 0;
    bool attentionSent = false;
    for (;;) {
        std::this_thread::sleep_for(CommandPollInterval());
        const unsigned polled = WaitCommand(&done);
        if (polled == kCommandEndedByServer || polled == kCommandWithMessage)
            return polled;
        if (!attentionSent && (m_execState.attention.load() != 0 || m_execState.compulsoryEnd.load() != 0)) {
            AttnCommand(); // a failed signal changes nothing: the poll goes on
            attentionSent = true;
        }
        if (attentionSent && m_execState.compulsoryEnd.load() != 0) {
            CompulsoryEndCommand();
            return kCommandEndedByForce;
        }
        if (done != 0)
            return 0;
    }
}

int CZovEdizSession::GetSegment(const char* name, long* length, char** address) {
    return m_server.GetSegment(name, length, address);
}

void CZovEdizSession::FreeSegment(const char* name, char* address) {
    m_server.FreeSegment(name, address);
}
