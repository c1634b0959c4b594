// DICAPStartKestSV and DICAPStopKestSV: the whole logon and logoff of a server session in one call.
//
// The logon runs PUMCCICM (mode 3), PUMCCSTD and LumcNoteAppKind (3, 17, 33); the first step that
// fails decides rcode and the messages, and the session is closed again with DICAPStopKestSV on
// buffers of its own, so the first failure stays in the caller's. The password goes only to
// PUMCCSTD, which never traces it. The message blocks the logon calls hand out are freed once
// their id and text are copied.
#include "dic_frame.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr char kLogSource[] = "vwstnvsv";
constexpr int32_t kLogKind = 1;
constexpr uint32_t kPathMode = 3;
constexpr uint32_t kAppKind1 = 3;
constexpr uint32_t kAppKind2 = 17;
constexpr uint32_t kAppKind3 = 33;

// Copies the id and text of a PUMCMSGBLK into the caller's buffers and frees the block.
void TakeMessageBlock(PUMCVT* cv, void** block, char* msgId, char* msgText) {
    if (*block == nullptr)
        return;
    const char* bytes = static_cast<const char*>(*block);
    CopyText(msgId, kMsgIdSize, TextOf(bytes + kMessageBlockIdAt, kMessageBlockIdWidth));
    CopyText(msgText, kMsgTextSize, TextOf(bytes + kMessageBlockTextAt, kMessageBlockTextWidth));
    int32_t rc = 0;
    FRESG0(cv, &rc, block);
}

void FreeMessageBlock(PUMCVT* cv, void** block) {
    if (*block != nullptr) {
        int32_t rc = 0;
        FRESG0(cv, &rc, block);
    }
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPStartKestSV(PUMCVT** cvp, int32_t* rcode, const char* server, const char* user,
                                 const char* password, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    PUMCVT* cv = *cvp;
    uint32_t rc = 0;
    uint16_t socketError = 0;
    void* message = nullptr;
    PUMCCICM(cv, &rc, &socketError, server, 0, kPathMode, &message);
    if (rc == 0) {
        FreeMessageBlock(cv, &message);
        PUMCCSTD(cv, &rc, &socketError, server, user, password == nullptr ? "" : password, &message);
    }
    if (rc == 0) {
        FreeMessageBlock(cv, &message);
        LumcErrorLog_Dump0(kLogKind, kLogSource, __LINE__, "(DICAPStartKestSV)LumcNoteAppKind start\n", 0, 0, 0, 0, 0);
        char id[kEngineIdSize] = {};
        char text[kEngineTextSize] = {};
        LumcNoteAppKind(cv, &rc, kAppKind1, kAppKind2, kAppKind3, id, text);
        if (rc == 0)
            return;
        CopyText(MsgID, kMsgIdSize, TextOf(id, sizeof id));
        CopyText(MsgText, kMsgTextSize, TextOf(text, sizeof text));
        LumcErrorLog_Dump0(
            kLogKind, kLogSource, __LINE__, "(DICAPStartKestSV)LumcNoteAppKind error.rcode=%ld,MsgId=%s,MsgText=%s\n",
            static_cast<intptr_t>(rc), reinterpret_cast<intptr_t>(MsgID), reinterpret_cast<intptr_t>(MsgText), 0, 0);
    } else {
        TakeMessageBlock(cv, &message, MsgID, MsgText);
    }
    *rcode = static_cast<int32_t>(rc);
    int32_t ignored = 0;
    char ownId[kMsgIdSize];
    char ownText[kMsgTextSize];
    DICAPStopKestSV(cv, &ignored, server, ownId, ownText);
}

extern "C" void DICAPStopKestSV(PUMCVT* cv, int32_t* rcode, const char* server, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    uint32_t rc = 0;
    uint16_t socketError = 0;
    void* message = nullptr;
    PUMCCECO(cv, &rc, &socketError, server, &message);
    FreeMessageBlock(cv, &message);
    PUMCCTCM(cv, &rc, &socketError, server, &message);
    FreeMessageBlock(cv, &message);
}
