/*
 * Logs the calls made on CZovEdizDocOld into one process-wide State, which tests read and script
 * through docold_recording. Each recorded member fills a Call and hands it to Record, which throws
 * when that call was scripted to fail, so whatever follows Record in a member is skipped. A test
 * that needs a clean start calls Reset first, since the log, a pending failure and the copy action
 * outlive the document objects.
 */
#include "docold_recording.h"

#include <fstream>
#include <optional>
#include <stdexcept>

#include "document/document.h"
#include "oldformat/docold.h"
#include "session/exception.h"

struct CZovEdizDocOld::Impl {
    // Stays 0 until CopyFromCZovEdizDoc runs, so a save before that writes "QDE>0".
    unsigned short saveVersion = 0;
};

namespace docold_recording {
namespace {

struct Failure {
    std::string name;
    int code;
    std::string message;
    bool onServer;
};

struct State {
    std::vector<Call> calls;
    std::optional<Failure> failure;
    std::function<void(CZovEdizDoc*)> copyTo;
};

State& Recorded() {
    static State state;
    return state;
}

// Records the call and raises the scripted failure when it is this call's.
void Record(Call call) {
    State& state = Recorded();
    // Copied before the move below, because the comparison and the error text still need the name.
    const std::string name = call.name;
    state.calls.push_back(std::move(call));
    if (!state.failure || state.failure->name != name)
        return;
    const Failure failure = *state.failure;
    // Cleared before the throw, so a scripted failure strikes once and a retry of the same call
    // goes through.
    state.failure.reset();
    if (failure.code < 0)
        throw std::runtime_error("scripted failure of " + name);
    throw CZovEdizException(failure.message.c_str(), failure.onServer, failure.code);
}

} // namespace

const std::vector<Call>& Calls() {
    return Recorded().calls;
}

std::vector<std::string> CallNames() {
    std::vector<std::string> out;
    for (const Call& call : Recorded().calls)
        out.push_back(call.name);
    return out;
}

void Reset() {
    Recorded() = State{};
}

void FailNext(const std::string& name, int code, const std::string& message, bool onServer) {
    // Replaces a failure still pending; calls of other names leave it armed.
    Recorded().failure = Failure{name, code, message, onServer};
}

void OnCopyTo(std::function<void(CZovEdizDoc*)> action) {
    Recorded().copyTo = std::move(action);
}

std::string SavedBytes(unsigned short version) {
    return "QDE>" + std::to_string(version);
}

} // namespace docold_recording

using docold_recording::Call;
using docold_recording::Record;

namespace {
Call Named(const char* name) {
    Call call;
    call.name = name;
    return call;
}
} // namespace

CZovEdizDocOld::CZovEdizDocOld() : m_impl(std::make_unique<Impl>()) {}
CZovEdizDocOld::~CZovEdizDocOld() = default;

void CZovEdizDocOld::CopyFromCZovEdizDoc(CZovEdizDoc* document) {
    Call call = Named("CopyFromCZovEdizDoc");
    call.document = document;
    call.session = document->GetSession();
    call.saveVersion = document->GetSaveCatalogVersion();
    // Set ahead of Record, so the version is kept even when this call is scripted to fail.
    m_impl->saveVersion = call.saveVersion;
    Record(std::move(call));
}

void CZovEdizDocOld::CopyToCZovEdizDoc(CZovEdizDoc* document) {
    Call call = Named("CopyToCZovEdizDoc");
    call.document = document;
    call.session = document->GetSession();
    // Recorded before the emptying, so a scripted failure leaves the document's contents
    // untouched.
    Record(std::move(call));
    document->DeleteContents();
    if (docold_recording::Recorded().copyTo)
        docold_recording::Recorded().copyTo(document);
}

void CZovEdizDocOld::DeleteContents() {
    Record(Named("DeleteContents"));
}

void CZovEdizDocOld::LoadDocument(const CString& path) {
    Call call = Named("LoadDocument");
    call.path = static_cast<const char*>(path);
    Record(std::move(call));
}

void CZovEdizDocOld::SaveDocument(const CString& path, int mode) {
    Call call = Named("SaveDocument");
    call.path = static_cast<const char*>(path);
    call.mode = mode;
    const std::string file = call.path;
    // A scripted failure leaves here, before the stream truncates a file already at the path.
    Record(std::move(call));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << docold_recording::SavedBytes(m_impl->saveVersion);
}
