// The report document's call frame (docframe.h).
#include "docframe.h"

#include <cstdio>

#include "lumcstring.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace lum_document {

namespace {

// Record texts are formatted into 256 bytes, as the trace keeps them.
constexpr std::size_t kTextSize = 256;

// Client kind whose exceptions carry the catalogue text of the method (rule A).
constexpr int kCatalogueTextKind = 5;

} // namespace

// Returns a new exception for the caller to throw and leaves the caught one untouched. The return
// code is carried over under both rules; only the message and the flag can differ.
CZovEdizException Rewrapped(const CZovEdizException& caught, RewrapRule rule, CZovEdizSession* session,
                            const char* messageId) {
    LUMCString message;
    caught.GetErrorMessage(&message);
    bool onServer = false;
    if (rule == RewrapRule::kA) {
        onServer = caught.IsOnServer();
        // The text is joined on without a separator, so a catalogue entry has to bring its own
        // leading space.
        if (messageId != nullptr && session != nullptr && session->GetKestKind() == kCatalogueTextKind)
            message += CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), messageId, "", "");
    } else {
        // The caught flag is not consulted here: an exception caught as on-server with an empty
        // message leaves as not on-server.
        onServer = !message.IsEmpty();
    }
    return CZovEdizException(static_cast<const char*>(message), onServer, caught.GetReturnCode());
}

SessionGate::SessionGate(CZovEdizSession* session) : session_(session) {
    // The null test comes first, so EnterThread is never called through a null pointer. When this
    // throws, the object was never constructed and its destructor does not run, so a refused call
    // cannot release the mark another call holds.
    if (session_ == nullptr || session_->EnterThread() == 0)
        throw CZovEdizException("", false, session_ == nullptr ? kDocCodeNoSession : kDocCodeBusy);
}

SessionGate::~SessionGate() {
    session_->ExitThread();
}

DocFrame::DocFrame(const void* document, CZovEdizSession* session, unsigned id, const char* method)
    : DocFrame(document, session, id, method, "CZovEdizDoc") {}

DocFrame::DocFrame(const void* object, CZovEdizSession* session, unsigned id, const char* method, const char* className)
    : document_(object), session_(session), id_(id), method_(std::string(className) + "::" + method) {}

void DocFrame::Write(unsigned type, const void* session, const std::string& label, const char* format,
                     std::va_list args) {
    // The buffer starts empty for a null or empty format. Longer texts are cut to 255 characters
    // plus the terminator.
    char text[kTextSize] = "";
    if (format != nullptr && *format != '\0')
        std::vsnprintf(text, sizeof text, format, args);
    // The finished text goes through "%s", so a percent sign inside an argument is not read as a
    // format again.
    KestApiTrace(session, document_, type, id_, label.c_str(), "%s", text);
}

void DocFrame::StartWithoutSession() {
    KestApiTrace(nullptr, document_, KEST_TRACE_START_FUNCTION, id_, Label(" ENTER").c_str(), "%s", "");
}

void DocFrame::Start(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Write(KEST_TRACE_START_FUNCTION, session_, Label(" ENTER"), format, args);
    va_end(args);
}

void DocFrame::Enter(const char* format, ...) {
    StartWithoutSession();
    std::va_list args;
    va_start(args, format);
    Write(KEST_TRACE_START_FUNCTION, session_, Label(" ENTER"), format, args);
    va_end(args);
}

void DocFrame::EnterWithArguments(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first Write uses up its argument list, so the second needs a copy taken beforehand.
    va_copy(again, args);
    Write(KEST_TRACE_START_FUNCTION, nullptr, Label(" ENTER"), format, args);
    Write(KEST_TRACE_START_FUNCTION, session_, Label(" ENTER"), format, again);
    va_end(again);
    va_end(args);
}

void DocFrame::CheckSession() {
    if (session_ != nullptr && session_->GetCVT() != nullptr)
        return;
    // The record is written before the throw, and session_ may be null at this point.
    KestApiTrace(session_, document_, KEST_TRACE_ERROR, id_, Label(" INVALID CALL").c_str(), "%s", "INVALID CALL");
    throw CZovEdizException("", false, kDocCodeNoSession);
}

void DocFrame::CheckSessionWithBareRecord() {
    if (session_ != nullptr && session_->GetCVT() != nullptr)
        return;
    // Uses method_ directly, so WithoutLabels does not blank this text.
    KestApiTrace(session_, document_, 0, 0, "", "%s", (method_ + " INVALID CALL\n").c_str());
    throw CZovEdizException("", false, kDocCodeNoSession);
}

void DocFrame::ClearServerMessage() {
    // Dereferences session_ unchecked, hence the session check has to come first.
    session_->ClearServerMessage();
}

void DocFrame::Info(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // An empty suffix leaves the bare method name as the label.
    Write(KEST_TRACE_TRACE, session_, Label(""), format, args);
    va_end(args);
}

void DocFrame::Exit(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Write(KEST_TRACE_END_FUNCTION, session_, Label(" EXIT"), format, args);
    va_end(args);
}

} // namespace lum_document
