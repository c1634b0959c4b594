// The session and error entry points: the one session of the process, its resource connections, and
// the last error.
#include "api_frame.h"
#include "capi/zovediza.h"
#include "mfc_string.h"
#include "session/session.h"

using zovediza::Call;
using zovediza::Session;

namespace {

void OpenSession(int32_t* status, const char* user, const char* password, const char* server, const char* option) {
    Call call(status);
    // A second open touches neither the session nor the last message.
    if (Session().IsOpened()) {
        call.Fail(KEST_ERROR_RECONNECT);
        return;
    }
    call.Run([&] { Session().Open(CString(user), CString(password), CString(server), CString(option)); });
}

} // namespace

extern "C" {

void KestOpenSession(int32_t* status, const char* user, const char* password, const char* server) {
    OpenSession(status, user, password, server, "");
}

void KestOpenSessionWithApinfo(int32_t* status, const char* user, const char* password, const char* server,
                               const char* apinfo) {
    OpenSession(status, user, password, server, apinfo);
}

// No status to report through: a failure (the session busy, a failed logoff) is left as the last error.
void KestCloseSession() {
    zovediza::RunUnchecked([] { Session().Close(); });
}

int32_t KestIsSessionOpened() {
    return Session().IsOpened() ? 1 : 0;
}

void KestConnectOracle(int32_t* status, const char* user, const char* password) {
    Call call(status);
    call.Run([&] { Session().ConnectOracle(CString(user), CString(password)); });
}

void KestConnectSQLServer(int32_t* status, const char* user, const char* password) {
    Call call(status);
    call.Run([&] { Session().ConnectSQLServer(CString(user), CString(password)); });
}

void KestConnectRDA(int32_t* status, const char* user, const char* password, const char* resource) {
    Call call(status);
    call.Run([&] { Session().ConnectRDA(CString(user), CString(password), CString(resource)); });
}

void KestConnectBaseDBMS(int32_t* status, int32_t kind, const char* user, const char* password, const char* option) {
    Call call(status);
    call.Run([&] {
        CString text(option);
        Session().ConnectBaseDBMS(kind, CString(user), CString(password), text);
    });
}

void KestConnectResource(int32_t* status, const char* name, int32_t kind, const char* user, const char* password,
                         const char* option) {
    Call call(status);
    call.Run([&] {
        CString resource(name), account(user), secret(password), text(option);
        Session().ConnectResource(resource, kind, account, secret, text);
    });
}

void KestConnectResourceNoAuth(int32_t* status) {
    Call call(status);
    call.Run([&] { Session().ConnectResourceNoAuth(); });
}

// The last code is left as it is: the message is read after the call that failed.
void KestGetErrorMessage(int32_t* status, BSTR* message) {
    const std::string text = zovediza::LastMessage();
    zovediza::Store(status, text.empty() ? KEST_STATUS_NO_MESSAGE : KEST_STATUS_OK);
    try {
        zovediza::SetText(message, text);
    } catch (const std::bad_alloc&) {
        zovediza::Store(status, KEST_STATUS_FAILED);
        zovediza::SetLastCode(1);
    }
}

void KestGetErrorCode(int32_t* code) {
    zovediza::Store(code, zovediza::LastCode());
}

void SysFreeString(BSTR text) {
    qv::platform::SysFreeString(text);
}

uint32_t SysStringByteLen(BSTR text) {
    return qv::platform::SysStringByteLen(text);
}

} // extern "C"
