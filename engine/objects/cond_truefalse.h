// The condition true/false mode that control points and data items keep (internal to LUM_O_9000):
// 0 the condition as set, 1 all true, 2 all false; the setter also restores (3) and stores (4) a
// saved copy. Both objects change it and show it the same way.
#pragma once

#include <cstdint>
#include <string>

#include "callframe.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace lumo {

inline constexpr int kCondAllTrue = 1;
inline constexpr int kCondAllFalse = 2;

// One step of the setter. Without a session the server's version is not known, and an unknown
// server is not trusted with the mode (82); values outside 0-4 are refused with 38. `current` is
// asked only when the mode is stored, since the getter writes trace records of its own.
template <class Current>
void StepCondTrueFalse(CZovEdizSession* session, int value, int& mode, int& saved, Current current) {
    constexpr std::int32_t kFirstServer = 22;
    constexpr int kErrorOldServer = 82;
    constexpr int kErrorParam = 38; // KEST_ERROR_PARAM
    if (session == nullptr || session->GetServerVersion() < kFirstServer)
        throw Refusal(kErrorOldServer);
    switch (value) {
    case 0:
    case 1:
    case 2:
        mode = value;
        break;
    case 3:
        mode = saved;
        break;
    case 4:
        saved = current();
        break;
    default:
        throw Refusal(kErrorParam);
    }
}

// The text that stands for a condition in all-true or all-false mode, from the catalogue of the
// session (none: the default catalogue); empty for the other modes.
inline std::string CondTrueFalseText(CZovEdizSession* session, int mode) {
    const char* id = mode == kCondAllTrue ? "LUM45105I" : mode == kCondAllFalse ? "LUM45106I" : nullptr;
    if (id == nullptr)
        return {};
    return CQDEDApiResource::LUMAPI_LoadString(session != nullptr ? session->GetCVT() : nullptr, id, "", "").bytes();
}

} // namespace lumo
