// The session switches of CQDEIGetInfo: server environment values, the dictionary exclusion and the
// partial mode, which the session sets at logon and releases at logoff, and the all-value view test.
#include <algorithm>
#include <iterator>

#include "access_frame.h"
#include "lumcmfc_convert.h"
#include "serveraccess/getinfo.h"

namespace lumi {
namespace {

// The exclusion actions and the pair of request values each stands for.
struct ExclusionAction {
    // Compared as a whole value, not as a set of bits: 3 matches no entry, although 1 and 2 both
    // do.
    int action;
    int32_t first;
    int32_t second;
};
// Action 4, for example, sends the pair 1, 2.
constexpr ExclusionAction kExclusionActions[] = {{1, 1, 1}, {2, 2, 1}, {4, 1, 2}, {8, 2, 2}};
constexpr int kExclusionParts[] = {1, 2};

// These values go to the caller through the state pointer, as SetDicExclusion has no return value.
constexpr int kExclusionDone = 1;
constexpr int kExclusionRefused = 2; // the server's rcode 4
constexpr int kExclusionFailed = 3;
constexpr int32_t kRcodeExclusionRefused = 4;

constexpr int kPartialModeOff = 0;
constexpr int kPartialModeOn = 1;

} // namespace
} // namespace lumi

using namespace lumi;

// Returns 1 even when the request fails, and registers no message. A failed request shows only as
// an empty value, which a caller can't tell from a variable that is empty on the server.
int CQDEIGetInfo::GetEnvValue(void* cv, CQDEDRegisterMessage* /*messages*/, const LUMCString& name, LUMCString* value) {
    *value = "";
    const FixedField<LUMVW_SVENV_VALUE_SIZE> field(name);
    char received[LUMVW_SVENV_VALUE_SIZE] = {};
    Answer answer;
    DICAPGetSVEnvValue(static_cast<PUMCVT*>(cv), &answer.rcode, field.bytes, received, answer.msgId, answer.msgText);
    if (answer.ok())
        *value = received;
    return 1;
}

int CQDEIGetInfo::GetEnvValue(void* cv, CQDEDRegisterMessage* messages, const CString& name, CString* value) {
    LUMCString engineValue;
    const int result = GetEnvValue(cv, messages, MfcToLumc(name), &engineValue);
    LumcToMfc(engineValue, value);
    return result;
}

// Both arguments are checked before the request. An unknown one gives state 3 with no message,
// while a failing request also registers its message.
void CQDEIGetInfo::SetDicExclusion(void* cv, CQDEDRegisterMessage* messages, int* state, int action, int exclusion) {
    const ExclusionAction* pair = nullptr;
    for (const ExclusionAction& a : kExclusionActions)
        if (a.action == action)
            pair = &a;
    const bool knownPart =
        std::find(std::begin(kExclusionParts), std::end(kExclusionParts), exclusion) != std::end(kExclusionParts);
    if (pair == nullptr || !knownPart) {
        *state = kExclusionFailed;
        return;
    }
    Answer answer;
    DICAPSetDicExclusion(static_cast<PUMCVT*>(cv), &answer.rcode, pair->first, pair->second, exclusion, 0, answer.msgId,
                         answer.msgText);
    if (answer.ok()) {
        *state = kExclusionDone;
        return;
    }
    // A refusal registers its message like any other failure and differs only in the state: rcode
    // 4 gives 2, rcode 16 gives 3.
    RegisterFailure(messages, answer);
    *state = answer.rcode == kRcodeExclusionRefused ? kExclusionRefused : kExclusionFailed;
}

// Only 0 and 1 pass, so the cast to 16 bits below can't change the value. Any other mode returns 0
// without a request.
int CQDEIGetInfo::StartPartialMode(void* cv, CQDEDRegisterMessage* messages, int mode) {
    if (mode != kPartialModeOn && mode != kPartialModeOff)
        return 0;
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPStartPartialMode(static_cast<PUMCVT*>(cv), &a.rcode, static_cast<int16_t>(mode), a.msgId, a.msgText);
        },
        [] {});
}

// Decided from the id alone, so it needs no connection.
int CQDEIGetInfo::IsDataAllValue(uint32_t viewId) {
    return viewId == kDataAllValueViewId ? 1 : 0;
}
