/*
 * Asks the server for its version on each call and turns the answer into the choice between a
 * method's newer and older form, with the gate's row deciding how a failed request is treated.
 */
#include "server_version.h"

#include "access_frame.h"
#include "lumcsysc.h"

namespace lumi {
namespace {

// The engine base's message fields: a 10-byte id and a 1024-byte text, copied whole.
constexpr size_t kBaseMsgIdSize = 12;
constexpr size_t kBaseMsgTextSize = 1024;

} // namespace

bool ReadServerVersion(void* cv, CQDEDRegisterMessage* messages, VersionUnreadable unreadable, uint32_t* version) {
    uint32_t rcode = 0;
    uint32_t value = 0;
    char msgId[kBaseMsgIdSize] = {};
    char msgText[kBaseMsgTextSize] = {};
    PUMC_GetVersion(static_cast<PUMCVT*>(cv), &rcode, &value, msgId, msgText);
    if (rcode == 0) {
        *version = value;
        return true;
    }
    *version = 0;
    // Every threshold is above 0, so the caller takes the older form and the message is dropped.
    if (unreadable == VersionUnreadable::kCountsAsZero)
        return true;
    RegisterFailure(messages, msgId, msgText);
    return false;
}

bool PassGate(void* cv, CQDEDRegisterMessage* messages, Gate gate, bool* newer) {
    uint32_t version = 0;
    // *newer is left unset here.
    if (!ReadServerVersion(cv, messages, GateRowOf(gate).unreadable, &version))
        return false;
    *newer = IsNewerForm(gate, version);
    return true;
}

} // namespace lumi
