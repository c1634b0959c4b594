// The server environment: the environment check of logon, the database-kind flag word and its
// availability tests, and one environment value of the server by name.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2206 DICAPCheckKestEnv, 2215 DICAPCheckKestEnvEx  340  u16 kind at 320; answer u32 340, 344
//   2212 DICAPGetDBMSKind (and the availability tests) 328  answer: i16 flag word at 320
//   3299 DICAPGetSVEnvValue                            584  name in a 260-byte field at 324;
//                                                           answer: the value from 324
#include <cstring>
#include <string>

#include "dic_frame.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// The environment checks write their entry line themselves: no exit line follows it.
constexpr FunctionRow kCheckKestEnvRow{"DICAPCheckKestEnv", 2206, kR5, false, Memory::kText80, "VWIFRESO"};
// Differs from the row above in name and request number alone; both entries run the same
// CheckKestEnv body.
constexpr FunctionRow kCheckKestEnvExRow{"DICAPCheckKestEnvEx", 2215, kR5, false, Memory::kText80, "VWIFRESO"};
constexpr FunctionRow kDBMSKindRow{"DICAPGetDBMSKind", 2212, kR5, false, Memory::kEngine, "VWGTDBMS"};
constexpr FunctionRow kSVEnvValueRow{"DICAPGetSVEnvValue", 3299, kR1, false, Memory::kText, "VWGTSVEV"};

// The two answer values lie just past the request's 340 bytes, so an answer needs at least 348
// bytes for both to be read.
constexpr uint32_t kEnvRequestSize = 340;
constexpr size_t kEnvValue1At = 340;
constexpr size_t kEnvValue2At = 344;
constexpr uint32_t kDBMSKindRequestSize = 328;
constexpr size_t kFlagWordAt = 320;
// The name field fills the request to its end: 324 + 260 = 584. In the answer the value starts at
// the same offset as the name did.
constexpr uint32_t kSVEnvRequestSize = 584;
constexpr size_t kSVEnvNameAt = 324;
constexpr size_t kSVEnvNameWidth = 260;
constexpr size_t kSVEnvValueAt = 324;

constexpr uint32_t kBitKind1 = 0x0001;
constexpr uint32_t kBitKind2 = 0x0002;
constexpr uint32_t kBitKind3 = 0x0004;
constexpr uint32_t kBitKind4 = 0x0008;
// The tens part of kind2: together with kBitKind2 (a word of 0x0012) it makes kind2 11, alone it
// makes kind2 10.
constexpr uint32_t kBitKind2Plus10 = 0x0010;
constexpr uint32_t kBitKind4Plus10 = 0x0020;
constexpr uint32_t kBitODBC = 0x0400;
constexpr uint32_t kBitAnyDB = 0x1000;

constexpr char kAnyDBValueName[] = "QD_ANYDB_DBMS_NAME";
constexpr char kAnyDBDefaultName[] = "ANYDB";
constexpr int32_t kAnyDBKind = 3;

// Shared body of both entries. value1 and value2 are written together, after both have been read
// from the answer, so a failed call leaves the caller's values as they were.
void CheckKestEnv(const FunctionRow& row, PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int16_t kind,
                  int32_t* value1, int32_t* value2, char* msgId, char* msgText) {
    PUMCJDBG(3, "<<VWIFRESO>> start.\n", 0, 0, 0, 0, 0);
    Call call(cv, row, rcode, msgId, msgText, false);
    Request request = call.NewRequest(kEnvRequestSize);
    // The kind is written into the request next, so a request that could not be made has to end
    // the call here.
    if (!request)
        return;
    request.writer().U16(kWord1At, static_cast<uint16_t>(kind));
    AnswerChain answer;
    if (!call.Asynchronous(std::move(request), &answer, jobId, done))
        return;
    const BlockReader block(answer.first());
    // Read into locals first: an answer of 344 bytes holds value1 but not value2, and must not
    // change just one of the caller's fields.
    uint32_t v1 = 0, v2 = 0;
    if (!block.U32(kEnvValue1At, &v1) || !block.U32(kEnvValue2At, &v2))
        return call.Malformed();
    *value1 = static_cast<int32_t>(v1);
    *value2 = static_cast<int32_t>(v2);
}

// The flag word, sign-extended; *flags is written only on success.
bool GetFlagWord(Call& call, uint32_t* jobId, uint32_t* done, int32_t* flags) {
    AnswerChain answer;
    if (!call.Asynchronous(call.NewRequest(kDBMSKindRequestSize), &answer, jobId, done))
        return false;
    // Signed, so a word of 0x8000 reaches the caller as 0xFFFF8000. The masks above lie in the low
    // 16 bits, which the extension leaves alone.
    int16_t word = 0;
    if (!BlockReader(answer.first()).I16(kFlagWordAt, &word)) {
        call.Malformed();
        return false;
    }
    *flags = word;
    return true;
}

// The result and *flag are the same number: 1 if at least one of the given bits is set. A failure
// also gives 0, so a caller has to look at rcode to tell "not available" from "could not ask".
int32_t AvailabilityTest(PUMCVT* cv, int32_t* rcode, int32_t* flag, uint32_t bits, char* msgId, char* msgText) {
    *flag = 0;
    int32_t flags = 0;
    DIC_GetDBMSKindFlags(cv, rcode, &flags, msgId, msgText);
    if (*rcode != kRcOk)
        return *flag;
    *flag = (static_cast<uint32_t>(flags) & bits) != 0 ? 1 : 0;
    return *flag;
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPCheckKestEnv(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int16_t kind,
                                  int32_t* value1, int32_t* value2, char* MsgID, char* MsgText) {
    CheckKestEnv(kCheckKestEnvRow, cv, rcode, done, jobId, kind, value1, value2, MsgID, MsgText);
}

extern "C" void DICAPCheckKestEnvEx(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int16_t kind,
                                    int32_t* value1, int32_t* value2, char* MsgID, char* MsgText) {
    CheckKestEnv(kCheckKestEnvExRow, cv, rcode, done, jobId, kind, value1, value2, MsgID, MsgText);
}

// This entry has no done or jobId parameter, so locals take their place. *flags keeps its old
// value on failure.
extern "C" void DIC_GetDBMSKindFlags(PUMCVT* cv, int32_t* rcode, int32_t* flags, char* MsgID, char* MsgText) {
    Call call(cv, kDBMSKindRow, rcode, MsgID, MsgText, false);
    uint32_t job = 0, done = 0;
    GetFlagWord(call, &job, &done, flags);
}

// Turns the flag word into four numbers, two of them with a tens part. A word of 0x0032 gives
// kind1 0, kind2 1 + 10 = 11, kind3 0 and kind4 0 + 10 = 10. On failure none of the four is
// written.
extern "C" void DICAPGetDBMSKind(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t* kind1,
                                 int32_t* kind2, int32_t* kind3, int32_t* kind4, char* MsgID, char* MsgText) {
    Call call(cv, kDBMSKindRow, rcode, MsgID, MsgText, false);
    int32_t signedFlags = 0;
    if (!GetFlagWord(call, jobId, done, &signedFlags))
        return;
    const uint32_t flags = static_cast<uint32_t>(signedFlags);
    const auto bit = [flags](uint32_t b) { return (flags & b) != 0 ? 1 : 0; };
    *kind1 = bit(kBitKind1);
    *kind2 = bit(kBitKind2) + 10 * bit(kBitKind2Plus10);
    *kind3 = bit(kBitKind3);
    *kind4 = bit(kBitKind4) + 10 * bit(kBitKind4Plus10);
}

// One of the three bits is enough; they need not be set together.
extern "C" int32_t DICAPIsAddDataSourceAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* MsgID,
                                                 char* MsgText) {
    return AvailabilityTest(cv, rcode, flag, kBitKind3 | kBitODBC | kBitAnyDB, MsgID, MsgText);
}

extern "C" int32_t DICAPIsODBCAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* MsgID, char* MsgText) {
    return AvailabilityTest(cv, rcode, flag, kBitODBC, MsgID, MsgText);
}

extern "C" int32_t DICAPIsPellaRDBNETAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* MsgID, char* MsgText) {
    return AvailabilityTest(cv, rcode, flag, kBitKind3, MsgID, MsgText);
}

// Makes two calls in turn: the flag word decides the result, then an environment value supplies
// the name. Name and kind are cleared first, so a failure of the first call leaves them empty and
// 0.
extern "C" int32_t DICAPIsAnyDBAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* databaseName, int32_t* kind,
                                         char* MsgID, char* MsgText) {
    CopyText(databaseName, LUMVW_SVENV_VALUE_SIZE, {});
    *kind = 0;
    AvailabilityTest(cv, rcode, flag, kBitAnyDB, MsgID, MsgText);
    if (*rcode != kRcOk)
        return *flag;
    // The name is asked for even when the flag is 0; from here on rcode tells how this second call
    // went.
    DICAPGetSVEnvValue(cv, rcode, kAnyDBValueName, databaseName, MsgID, MsgText);
    // This one failure counts as success with the default name. Another failure stays in rcode,
    // and the name is then empty because DICAPGetSVEnvValue clears it before sending.
    if (*rcode == kRcNoPath) {
        *rcode = kRcOk;
        CopyText(databaseName, LUMVW_SVENV_VALUE_SIZE, kAnyDBDefaultName);
    }
    *kind = kAnyDBKind;
    return *flag;
}

extern "C" void DICAPGetSVEnvValue(PUMCVT* cv, int32_t* rcode, const char* name, char* value, char* MsgID,
                                   char* MsgText) {
    // Cleared before the first step that can fail, so the caller finds an empty value after a
    // failure.
    CopyText(value, LUMVW_SVENV_VALUE_SIZE, {});
    Call call(cv, kSVEnvValueRow, rcode, MsgID, MsgText, false);
    Request request = call.NewRequest(kSVEnvRequestSize);
    if (!request)
        return;
    request.writer().FixedText(kSVEnvNameAt, kSVEnvNameWidth, TextOf(name));
    AnswerChain answer;
    if (!call.Synchronous(std::move(request), &answer))
        return;
    std::string text;
    if (!BlockReader(answer.first()).Text(kSVEnvValueAt, SIZE_MAX, &text))
        return call.Malformed();
    // The value ends at its first zero byte. Without one, find gives npos and substr keeps the
    // whole text, which CopyText then fits to the caller's buffer.
    CopyText(value, LUMVW_SVENV_VALUE_SIZE, text.substr(0, text.find('\0')));
}
