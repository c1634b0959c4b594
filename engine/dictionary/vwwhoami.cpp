// DICAPWhoAmI, DICAPWhoAmIInOracleBase and DICAPWhoAmIEx: who the client is on the server.
#include "lumvw.h"
#include "session_calls.h"

namespace lumvw {
namespace {

constexpr size_t kAuthorityAt = 324;
// The name starts right behind the 4-byte authority, 324 + 4.
constexpr size_t kUserNameAt = 328;
constexpr size_t kExValue1At = 36;
constexpr size_t kExValue2At = 40;
constexpr size_t kExValue3At = 44;
// The texts follow the third number, 44 + 4, and have no fixed offsets beyond this first one.
constexpr size_t kExTextsAt = 48;

// The 324-byte request of op 3001 or 3003, sent on the current path; the name from 328.
bool AskIdentity(Call& call, int32_t* authority, std::string* userName) {
    // A null authority means that the answer's number is not read at all. Both values go into
    // locals first, so a malformed answer leaves the caller's variables as they were.
    AnswerChain answer;
    if (!call.Synchronous(call.NewRequest(kFixedRequestSize), &answer))
        return false;
    const BlockReader block(answer.first());
    uint32_t value = 0;
    std::string name;
    if ((authority != nullptr && !block.U32(kAuthorityAt, &value)) || !block.Text(kUserNameAt, SIZE_MAX, &name)) {
        call.Malformed();
        return false;
    }
    if (authority != nullptr)
        *authority = static_cast<int32_t>(value);
    *userName = std::move(name);
    return true;
}

} // namespace

// The result of AskIdentity is dropped here because the outcome reaches the caller through rcode,
// which the exported function then tests.
void WhoAmI(PUMCVT* cv, int32_t* rcode, int32_t* authority, std::string* userName, char* msgId, char* msgText) {
    Call call(cv, kWhoAmIRow, rcode, msgId, msgText);
    AskIdentity(call, authority, userName);
}

void WhoAmIInOracleBase(PUMCVT* cv, int32_t* rcode, std::string* userName, char* msgId, char* msgText) {
    Call call(cv, kWhoAmIInOracleBaseRow, rcode, msgId, msgText);
    AskIdentity(call, nullptr, userName);
}

bool WhoAmIEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, WhoAmIExAnswer* out, char* msgId,
              char* msgText) {
    Call call(cv, kWhoAmIExRow, rcode, msgId, msgText);
    AnswerChain answer;
    // The request is handed over as a function, so TwoPhase decides when it is built; jobId and
    // done belong to the caller and link its calls.
    const auto build = [](Call& c) { return c.NewRequest(kFixedRequestSize, kWhoAmIExLength); };
    if (!call.TwoPhase(jobId, done, build, kWhoAmIExMessage, &answer))
        return false;
    const BlockReader block(answer.first());
    WhoAmIExAnswer read;
    uint32_t v1 = 0, v2 = 0, v3 = 0;
    bool ok = block.U32(kExValue1At, &v1) && block.U32(kExValue2At, &v2) && block.U32(kExValue3At, &v3);
    // Each Prefixed call moves `at` to the end of the text it read, so the texts must be read in
    // order. The loop stops at the first one that cannot be read.
    size_t at = kExTextsAt;
    for (int i = 0; ok && i < kWhoAmIExTexts; ++i)
        ok = block.Prefixed(at, &read.texts[i], &at);
    if (!ok) {
        call.Malformed();
        return false;
    }
    read.value1 = static_cast<int32_t>(v1);
    read.value2 = static_cast<int32_t>(v2);
    read.value3 = static_cast<int32_t>(v3);
    *out = std::move(read);
    return true;
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPWhoAmI(PUMCVT* cv, int32_t* rcode, int32_t* authority, char* userName, char* MsgID,
                            char* MsgText) {
    std::string name;
    int32_t value = 0;
    WhoAmI(cv, rcode, &value, &name, MsgID, MsgText);
    // The outputs are written on success alone. rcode is dereferenced here and so must not be
    // null, and userName must have room for LUMVW_TEXT_SIZE bytes.
    if (*rcode == kRcOk) {
        *authority = value;
        CopyText(userName, LUMVW_TEXT_SIZE, name);
    }
}

extern "C" void DICAPWhoAmIInOracleBase(PUMCVT* cv, int32_t* rcode, char* userName, char* MsgID, char* MsgText) {
    std::string name;
    WhoAmIInOracleBase(cv, rcode, &name, MsgID, MsgText);
    if (*rcode == kRcOk)
        CopyText(userName, LUMVW_TEXT_SIZE, name);
}

extern "C" void DICAPWhoAmIEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t* value1,
                              int32_t* value2, char* text1, char* text2, char* text3, int32_t* value3, char* text4,
                              char* text5, char* MsgID, char* MsgText) {
    WhoAmIExAnswer answer;
    // The bool decides here, not rcode: without a parsed answer none of the outputs is touched.
    if (!WhoAmIEx(cv, rcode, jobId, done, &answer, MsgID, MsgText))
        return;
    *value1 = answer.value1;
    *value2 = answer.value2;
    *value3 = answer.value3;
    // The parameter list puts value3 between text3 and text4; the array brings the texts back into
    // the order of the answer.
    char* texts[kWhoAmIExTexts] = {text1, text2, text3, text4, text5};
    for (int i = 0; i < kWhoAmIExTexts; ++i)
        CopyText(texts[i], LUMVW_TEXT_SIZE, answer.texts[i]);
}
