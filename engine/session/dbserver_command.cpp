// CQDEDBServer: server commands, the attention signals and the server's named data segments.
//
// A command whose caller names a work table drops that table first, since the command recreates it:
// the drop's text is composed from the caller's schema and table names, which come partly from stored
// documents and server answers, so it runs only for names shaped like identifiers and the command is
// refused otherwise; the command text itself is the caller's to build. The engine base hands its
// result values back as 32-bit numbers and its message fields as 12 and 1024 bytes; this layer keeps
// the callers' long values and widens.
#include <cstring>
#include <string>

#include "code_page.h"
#include "command_internal.h"
#include "session/apitrace.h"
#include "session/dbserver.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd {
namespace {

constexpr int32_t kSeeds = 2;
constexpr unsigned kCommandDone = 0;
constexpr unsigned kCommandNoMessage = 24;
constexpr unsigned kCommandEndedByServer = 25;
constexpr unsigned kCommandWithMessage = 99;
constexpr uint32_t kRcodeServerEnded = 8;
constexpr uint32_t kRcodeNoSegment = 4;
constexpr uint32_t kRcodeNoDeletion = 0xFFFFFFFF; // a server that cannot delete segments
constexpr uint32_t kStatusRunning = 0;
constexpr uint32_t kStatusEnded = 1;
constexpr const char kDropTable[] = "DROP TABLE ";

bool Given(const char* text) {
    return text != nullptr && *text != '\0';
}

const char* OrEmpty(const char* text) {
    return text == nullptr ? "" : text;
}

// The session's client context; a connection without one has never logged on, and each method then
// fails the way it fails without a server message.
PUMCVT* SessionContext(const CZovEdizSession* session) {
    return session == nullptr ? nullptr : static_cast<PUMCVT*>(session->GetCVT());
}

void FreeSegmentOf(PUMCVT* cv, void* segment) {
    if (segment != nullptr) {
        int32_t freed = 0;
        FRESG0(cv, &freed, &segment);
    }
}

} // namespace

bool IsDropTableName(std::string_view name) {
    if (name.empty())
        return false;
    const uint32_t codePage = qv::platform::GetACP();
    char previous = '\0'; // the last single-byte character, for "--" and "/*"
    for (size_t at = 0; at < name.size();) {
        const int length = qv::platform::CharLength(codePage, name.data() + at, name.size() - at);
        if (length <= 0)
            return false; // a NUL inside the name, or a broken double-byte character
        if (length == 2) {
            previous = '\0';
            at += 2;
            continue;
        }
        const char c = name[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || std::strchr(" '\";,.()", c) != nullptr)
            return false;
        if ((previous == '-' && c == '-') || (previous == '/' && c == '*'))
            return false;
        previous = c;
        ++at;
    }
    return true;
}

} // namespace lumd

using namespace lumd;

namespace {

// Drops schema.table before a command when both names are given. false when a name is refused (the
// command must not run); a failed drop counts as done.
bool DropBefore(const CQDEDBServer* connection, PUMCVT* cv, const char* schema, const char* table) {
    if (!Given(schema) || !Given(table))
        return true;
    if (!IsDropTableName(schema) || !IsDropTableName(table)) {
        KestApiTrace(nullptr, connection, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer DROP TABLE", "%s",
                     "DROP TABLE refused: the work table's name is no identifier");
        return false;
    }
    const std::string text = std::string(kDropTable) + schema + "." + table;
    const auto length = static_cast<int32_t>(text.size());
    uint32_t rc = 0;
    int32_t detail = 0;
    int32_t value = 0;
    void* block = nullptr;
    KestApiTrace(nullptr, connection, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer EXCCMDX",
                 "CALL EXCCMDX(" KEST_TRACE_PTR ",xxx,%s,%d,xxx,xxx,xxx,xxx)", KestTracePointer(cv), text.c_str(),
                 length);
    EXCCMDX(cv, &rc, text.c_str(), length, &detail, &value, kSeeds, &block);
    KestApiTrace(nullptr, connection, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer EXCCMDX",
                 "END EXCCMDX return(xxx,%u,xxx,xxx,xxx,xxx,xxx,xxx)", rc);
    FreeSegmentOf(cv, block); // the table may not exist yet: the drop's outcome does not matter
    return true;
}

} // namespace

unsigned CQDEDBServer::ExecCmd(const char* command, long* returnValue, const char* schema, const char* table) {
    PUMCVT* cv = SessionContext(m_session);
    if (cv == nullptr)
        return kCommandNoMessage;
    if (!DropBefore(this, cv, schema, table))
        return kCommandNoMessage;
    const char* text = OrEmpty(command);
    const auto length = static_cast<int32_t>(std::strlen(text));
    uint32_t rc = 0;
    int32_t detail = 0;
    int32_t value = 0;
    int32_t records = 0;
    void* block = nullptr;
    KestApiTrace(nullptr, this, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer::ExecCmd EXCCMDN",
                 "CALL EXCCMDN(" KEST_TRACE_PTR ",xxx,%s,%d,xxx,xxx,xxx,xxx,xxx)", KestTracePointer(cv), text, length);
    EXCCMDN(cv, &rc, text, length, &detail, &value, &records, kSeeds, &block);
    KestApiTrace(nullptr, this, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer::ExecCmd EXCCMDN",
                 "END EXCCMDN(xxx,%u,xxx,xxx,xxx,xxx,xxx,xxx,xxx)", rc);
    if (returnValue != nullptr)
        *returnValue = value;
    m_recordCount = records;
    if (rc == 0) {
        TakeMessageBlock(&block, false); // a warning of a command that ran is not a failure
        return kCommandDone;
    }
    return TakeMessageBlock(&block, true) ? kCommandWithMessage : kCommandNoMessage;
}

unsigned CQDEDBServer::SendCmd(const char* command, const char* schema, const char* table) {
    PUMCVT* cv = SessionContext(m_session);
    if (cv == nullptr)
        return kCommandNoMessage;
    if (!DropBefore(this, cv, schema, table))
        return kCommandNoMessage;
    const char* text = OrEmpty(command);
    BaseAnswer answer;
    uint32_t jobId = 0;
    KestApiTrace(nullptr, this, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer::SendCmd SENDCMD",
                 "CALL SENDCMD(" KEST_TRACE_PTR ",xxx,%s,xxx,xxx,xxx)", KestTracePointer(cv), text);
    SENDCMD(cv, &answer.rcode, text, &jobId, answer.msgId, answer.msgText);
    KestApiTrace(nullptr, this, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer::SendCmd SENDCMD",
                 "END SENDCMD return(xxx,%u,xxx,%u,xxx,%s,%s)", answer.rcode, jobId, answer.msgId, answer.msgText);
    if (answer.rcode != 0) {
        MsgBox2(answer.msgText, answer.msgId);
        return kCommandWithMessage;
    }
    m_subJobId = static_cast<int32_t>(jobId);
    return kCommandDone;
}

unsigned CQDEDBServer::WaitCmd(long* done) {
    PUMCVT* cv = SessionContext(m_session);
    if (cv == nullptr)
        return kCommandWithMessage; // a poll that can never end the command stops the caller's loop
    BaseAnswer answer;
    uint32_t status = 0;
    int32_t second = 0;
    int32_t first = 0;
    int32_t records = 0;
    WAITCMD(cv, &answer.rcode, static_cast<uint32_t>(m_subJobId), &status, &second, &first, &records, answer.msgId,
            answer.msgText);
    m_recordCount = records;
    if (answer.rcode == kRcodeServerEnded)
        return kCommandEndedByServer;
    if (answer.rcode != 0) {
        MsgBox2(answer.msgText, answer.msgId);
        return kCommandWithMessage;
    }
    if (done != nullptr && (status == kStatusRunning || status == kStatusEnded))
        *done = static_cast<long>(status);
    return kCommandDone;
}

unsigned CQDEDBServer::AttnCmd() {
    PUMCVT* cv = SessionContext(m_session);
    if (cv == nullptr)
        return 1;
    uint32_t rc = 0;
    SENDATTN(cv, &rc);
    return rc != 0 ? 1 : 0;
}

unsigned CQDEDBServer::CompCmd() {
    PUMCVT* cv = SessionContext(m_session);
    if (cv == nullptr)
        return 1;
    uint32_t rc = 0;
    SENDATTN2(cv, &rc);
    return rc != 0 ? 1 : 0;
}

int CQDEDBServer::GetSegment(const char* name, long* length, char** address) {
    // The outputs are cleared first, so a caller that frees what a failed fetch left frees nothing.
    if (length != nullptr)
        *length = 0;
    if (address != nullptr)
        *address = nullptr;
    PUMCVT* cv = SessionContext(m_session);
    if (cv == nullptr)
        return 0;
    BaseAnswer answer;
    uint32_t size = 0;
    void* data = nullptr;
    GETSG1(cv, &answer.rcode, OrEmpty(name), &size, &data, answer.msgId, answer.msgText);
    if (answer.rcode == kRcodeNoSegment)
        return 1;
    if (answer.rcode != 0) {
        MsgBox2(answer.msgText, answer.msgId);
        FreeSegmentOf(cv, data);
        return 0;
    }
    if (length == nullptr || address == nullptr) {
        FreeSegmentOf(cv, data); // no place to hand it to
        return 1;
    }
    *length = static_cast<long>(size);
    *address = static_cast<char*>(data);
    return 1;
}

int CQDEDBServer::FreeSegment(const char* name, char* address) {
    PUMCVT* cv = SessionContext(m_session);
    if (cv == nullptr)
        return 0;
    FreeSegmentOf(cv, address);
    BaseAnswer answer;
    DELSG1(cv, &answer.rcode, OrEmpty(name), answer.msgId, answer.msgText);
    if (answer.rcode == 0 || answer.rcode == kRcodeNoSegment || answer.rcode == kRcodeNoDeletion)
        return 1;
    MsgBox2(answer.msgText, answer.msgId);
    return 0;
}

