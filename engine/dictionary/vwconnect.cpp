// Resource connections and server modes: the connections to the base, an Oracle or SQL Server
// base and a registered resource, the checks of the base and resource connections, and the mode
// switches of the server.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2207, 2214 DICAPConnectOracle, DICAPConnectSQLServer  one-record block: switch at 320, user
//                                                          and password as two slots from 340
//   2274 DICAPConnectResource          992  name 324 (132), kind 456, user 460 (132), password mode
//                                           592, password 596 (132), option 728 (264)
//   2272 DICAPCheckBaseConnection      328
//   2273 DICAPCheckResourceConnection  668  name 324 (132), kind 456
//        answer of both checks: DICConnectStateRecord from 324
//   2211 DICAPChangeOverDic 328; 2208 DICAPSetInconsistMode 328, u16 320, 322;
//   2199 DICAPStartSetupMode 328, u16 320; 2205 DICAPSetSiteMode one-record block, u16 320, one slot
//
// The server takes the passwords of 2207, 2214 and 2274 as they are: they travel in the clear on
// the data channel. They never reach a trace or a log. DICAPConnectResource logs its option text,
// which may carry connect settings, with the value of any password setting masked.
#include <cctype>
#include <string>

#include "dic_list.h"
#include "lumvw.h"
#include "resource_calls.h"

namespace lumvw {
namespace {

// The bodies below pass their row to Call, and shared helpers read what differs between calls back
// from it: CheckConnection takes the name and the log source from call.row(), and ConnectBase
// serves two op codes because its caller picks the row.
constexpr FunctionRow kConnectOracleRow{"DICAPConnectOracle", 2207, kR5, false, Memory::kEngine, "VWCNORAC",
                                        PathSource::kCopy,    3};
constexpr FunctionRow kConnectSQLServerRow{"DICAPConnectSQLServer", 2214, kR5, false, Memory::kEngine, "VWCNSQLS",
                                           PathSource::kCopy,       3};
constexpr FunctionRow kConnectResourceRow{"DICAPConnectResource", 2274, kR6,       false, Memory::kText, "VWCONRES",
                                          PathSource::kCopy,      0,    "vwconres"};
constexpr FunctionRow kCheckBaseRow{"DICAPCheckBaseConnection", 2272, kR6,       false, Memory::kText, "VWCKBASE",
                                    PathSource::kCopy,          0,    "vwckbase"};
constexpr FunctionRow kCheckResourceRow{
    "DICAPCheckResourceConnection", 2273, kR6, false, Memory::kText, "VWCKRESC", PathSource::kCopy, 0, "vwckresc"};
constexpr FunctionRow kChangeOverDicRow{"DICAPChangeOverDic", 2211, kR5, false, Memory::kEngine, "VWCHGDIC"};
constexpr FunctionRow kSetInconsistRow{"DICAPSetInconsistMode", 2208, kR5, false, Memory::kEngine, "VWSTINCO",
                                       PathSource::kCopy,       3};
constexpr FunctionRow kStartSetupRow{"DICAPStartSetupMode", 2199, kR5, false, Memory::kEngine, "VWSTSETU"};
constexpr FunctionRow kSetSiteModeRow{"DICAPSetSiteMode", 2205, kR5, false, Memory::kEngine, "VWSTSITE",
                                      PathSource::kCopy,  3};

constexpr uint32_t kModeRequestSize = 328;
constexpr uint32_t kConnectResourceSize = 992;
constexpr uint32_t kCheckBaseSize = 328;
constexpr uint32_t kCheckResourceSize = 668;
// The fields of the connect request follow each other without gaps: 324 + 132 = 456 for the kind,
// + 4 = 460 for the user, + 132 = 592 for the password mode, + 4 = 596 for the password, + 132 =
// 728 for the option, + 264 = 992, which is kConnectResourceSize. Changing one width moves every
// later offset and the size. The check of a resource connection uses the same name and kind
// offsets, and the answer of both checks has its name at 324 too.
constexpr size_t kNameAt = 324;
constexpr size_t kNameWidth = 132;
constexpr size_t kKindAt = 456;
constexpr size_t kUserAt = 460;
constexpr size_t kUserWidth = 132;
constexpr size_t kPasswordModeAt = 592;
constexpr size_t kPasswordAt = 596;
constexpr size_t kPasswordWidth = 132;
constexpr size_t kOptionAt = 728;
constexpr size_t kOptionWidth = 264;
// The one site mode in which DICAPSetSiteMode sends the caller's resource name; any other value
// sends an empty slot.
constexpr int32_t kSiteModeWithName = 3;

// DICConnectStateRecord from 324.
struct ConnectState {
    // The texts are held as strings of their own, so the state stays usable after CheckConnection
    // returns and its answer chain is gone.
    std::string resourceName;
    uint32_t kindCode = 0;
    std::string kindName;
    uint32_t status = 0;
    uint32_t mode = 0;
    uint32_t userNameMode = 0;
    std::string userName;
    uint32_t passwordMode = 0;
    uint32_t optionMode = 0;
};

// Sends a check request and reads its state record; true on success.
bool CheckConnection(Call& call, Request request, ConnectState* state) {
    // Both failure paths below write a log entry before returning false, so the callers just
    // return.
    AnswerChain answer;
    if (!call.Asynchronous(std::move(request), &answer)) {
        LogFailure(call);
        return false;
    }
    const BlockReader b(answer.first());
    // The record is read into a local first, and *state is assigned at the very end. A record that
    // breaks off halfway therefore leaves the caller's state as it was.
    ConnectState s;
    // The reads stop at the first field that fails, and the answer then counts as malformed. The
    // offsets run on without gaps: name 324 to 455, kind code 456, kind name 460 to 511, then
    // three words at 512, 516 and 520, user name 524 to 655, and two words at 656 and 660.
    if (!b.Text(kNameAt, kNameWidth, &s.resourceName) || !b.U32(456, &s.kindCode) || !b.Text(460, 52, &s.kindName) ||
        !b.U32(512, &s.status) || !b.U32(516, &s.mode) || !b.U32(520, &s.userNameMode) ||
        !b.Text(524, 132, &s.userName) || !b.U32(656, &s.passwordMode) || !b.U32(660, &s.optionMode)) {
        call.Malformed();
        LogFailure(call);
        return false;
    }
    // The function name becomes part of the format string itself, so a row name must not contain a
    // percent sign. The log call has five value slots, which is why the state is split over two
    // entries.
    const std::string getInfo = "(" + std::string(call.row().name) +
                                ") Get_Info ResourceName=%s ResourceKindCode=%d ResourceKindName=%s "
                                "ConnectStatus=%d ConnectMode=%d\n";
    // Texts go to the log as pointers cast to intptr_t. They point into s, so both log calls have
    // to come before s is moved into *state.
    LumcErrorLog_Dump0(1, call.row().logSource, 0, getInfo.c_str(), reinterpret_cast<intptr_t>(s.resourceName.c_str()),
                       s.kindCode, reinterpret_cast<intptr_t>(s.kindName.c_str()), s.status, s.mode);
    LumcErrorLog_Dump0(1, call.row().logSource, 0, "UserNameMode=%d UserName=%s PasswordMode=%d OptionMode=%d\n",
                       s.userNameMode, reinterpret_cast<intptr_t>(s.userName.c_str()), s.passwordMode, s.optionMode, 0);
    *state = std::move(s);
    return true;
}

// Common body of the Oracle and SQL Server connects, which differ only in their row. User and
// password become the two slots of a one-record block, and the job id and done flag are passed on
// to Asynchronous.
void ConnectBase(const FunctionRow& row, PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, const char* user,
                 const char* password, int16_t connectSwitch, char* msgId, char* msgText) {
    Call call(cv, row, rcode, msgId, msgText);
    RecordBuilder builder(kResourceRecordMax);
    // The order of the slots is part of the request format: the user first, then the password.
    builder.Text(TextOf(user)).Text(TextOf(password));
    // The bytes are taken out of the builder into a named string so that this copy of the password
    // can be wiped below.
    std::string record = builder.Release();
    Request request = ResourceRequest(call, record);
    // The wipe must come after ResourceRequest, which reads the record, and before the null test,
    // so that the early return does not skip it.
    Wipe(&record);
    if (!request)
        return;
    // The switch is signed for the caller and travels as its 16-bit pattern, so -1 is sent as
    // 0xFFFF.
    request.writer().U16(kWord1At, static_cast<uint16_t>(connectSwitch));
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, jobId, done);
}

// Sends a prepared mode request; nothing is read from the answer here. It does not test the
// request, so it relies on Asynchronous to deal with an empty one. Note the order of the last two
// parameters: jobId comes before done, while most of the exported functions take done first. Both
// are uint32_t pointers, so the compiler accepts them swapped.
void ModeCall(Call& call, Request request, uint32_t* jobId, uint32_t* done) {
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, jobId, done);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPConnectOracle(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, const char* user,
                                   const char* password, int16_t connectSwitch, char* MsgID, char* MsgText) {
    ConnectBase(kConnectOracleRow, cv, rcode, done, jobId, user, password, connectSwitch, MsgID, MsgText);
}

extern "C" void DICAPConnectSQLServer(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, const char* user,
                                      const char* password, int16_t connectSwitch, char* MsgID, char* MsgText) {
    ConnectBase(kConnectSQLServerRow, cv, rcode, done, jobId, user, password, connectSwitch, MsgID, MsgText);
}

namespace lumvw {
namespace {

// The option text as the error log shows it: the value of every "key=value" setting whose key
// names a password (compared without case) shown as "xxxx", as the logs show the password itself.
// Settings end at ',', ';' or a blank, bytes that are never the trail byte of a double-byte
// character, so the walk can go byte by byte.
std::string MaskedOption(const std::string& option) {
    // The keys must be written in lower case, because the key from the option is lowered before an
    // exact comparison of the whole key.
    static constexpr const char* kPasswordKeys[] = {"password", "passwd", "pwd", "pass", "pw"};
    const auto ends = [](char c) { return c == ',' || c == ';' || c == ' ' || c == '\t'; };
    std::string out;
    // Start of the current setting's key; it moves to the byte after each separator. With
    // "user=abc;PWD=x1;mode=2" it is 0, then 9, then 16, and the result is
    // "user=abc;PWD=xxxx;mode=2".
    size_t keyStart = 0;
    for (size_t i = 0; i < option.size(); ++i) {
        out.push_back(option[i]);
        if (ends(option[i])) {
            keyStart = i + 1;
            continue;
        }
        if (option[i] != '=')
            continue;
        std::string key = option.substr(keyStart, i - keyStart);
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, and bytes of double-byte characters are negative where char is signed.
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool secret = false;
        for (const char* k : kPasswordKeys)
            secret = secret || key == k;
        if (!secret)
            continue;
        // The value runs to the next separator or the end of the text, so a further '=' inside it
        // is skipped along with the rest.
        size_t end = i + 1;
        while (end < option.size() && !ends(option[end]))
            ++end;
        // The mask has a fixed length, so it does not show how long the value was; an empty value
        // gets it as well.
        out += "xxxx";
        // Steps back one so that the loop's ++i lands on the separator, which is then copied and
        // starts the next key. For an empty value end is i + 1, so i keeps its value and the loop
        // still moves forward.
        i = end - 1;
    }
    return out;
}

} // namespace
} // namespace lumvw

// Logs the parameters, fills the fixed 992-byte block and sends it. The call has no output besides
// the return code and the message: nothing is read from the answer.
extern "C" void DICAPConnectResource(PUMCVT* cv, int32_t* rcode, const char* ResourceName, int32_t ResourceKindCode,
                                     const char* UserName, int32_t PasswordMode, const char* Password,
                                     const char* Option, char* MsgID, char* MsgText) {
    Call call(cv, kConnectResourceRow, rcode, MsgID, MsgText);
    // Named copies give the log calls NUL-terminated texts that live until the end of the
    // function. The password gets no such copy, as it is not logged.
    const std::string name(TextOf(ResourceName)), user(TextOf(UserName)), option(TextOf(Option));
    LumcErrorLog_Dump0(1, "vwconres", 0, "ResourceName=%s ResourceKindCode=%d UserName=%s PasswordMode=%d\n",
                       reinterpret_cast<intptr_t>(name.c_str()), ResourceKindCode,
                       reinterpret_cast<intptr_t>(user.c_str()), PasswordMode, 0);
    // Two forms of the option exist from here on: shownOption is for the log only, while the
    // request below must carry the unmasked option.
    const std::string shownOption = MaskedOption(option);
    // The literal stands in for the password whether or not one was given.
    LumcErrorLog_Dump0(1, "vwconres", 0, "Password=%s Option=%s \n", reinterpret_cast<intptr_t>("xxxx"),
                       reinterpret_cast<intptr_t>(shownOption.c_str()), 0, 0, 0);
    Request request = call.NewRequest(kConnectResourceSize);
    if (!request) {
        LumcErrorLog_Dump0(1, "vwconres", 0, "(DIC_ConnectResourceBlock) ASGSG0_Error. Rcode=%ld MsgID=%s MsgText=%s\n",
                           *rcode, reinterpret_cast<intptr_t>(MsgID), reinterpret_cast<intptr_t>(MsgText), 0, 0);
        return;
    }
    // w refers to the writer inside request, so every field has to be written before the request
    // is moved into Asynchronous.
    BlockWriter& w = request.writer();
    w.FixedText(kNameAt, kNameWidth, name);
    w.U32(kKindAt, static_cast<uint32_t>(ResourceKindCode));
    w.FixedText(kUserAt, kUserWidth, user);
    w.U32(kPasswordModeAt, static_cast<uint32_t>(PasswordMode));
    w.FixedText(kPasswordAt, kPasswordWidth, TextOf(Password));
    w.FixedText(kOptionAt, kOptionWidth, option);
    AnswerChain answer;
    if (!call.Asynchronous(std::move(request), &answer))
        LogFailure(call);
}

// ResourceName is an output here, unlike in DICAPCheckResourceConnection: the request names no
// resource, and the answer tells which one the base is.
extern "C" void DICAPCheckBaseConnection(PUMCVT* cv, int32_t* rcode, char* ResourceName, int32_t* ResourceKindCode,
                                         char* ResourceKindName, int32_t* ConnectStatus, int32_t* ConnectMode,
                                         int32_t* UserNameMode, char* UserName, int32_t* PasswordMode,
                                         int32_t* OptionMode, char* MsgID, char* MsgText) {
    Call call(cv, kCheckBaseRow, rcode, MsgID, MsgText);
    // All outputs are cleared before anything is sent, so after a failed check the caller finds
    // empty texts and zeros instead of old values. The int32_t pointers are written without a test
    // and must not be null.
    CopyText(ResourceName, LUMVW_RESOURCE_NAME_SIZE, {});
    CopyText(ResourceKindName, LUMVW_KIND_NAME_SIZE, {});
    CopyText(UserName, LUMVW_RESOURCE_NAME_SIZE, {});
    *ResourceKindCode = *ConnectStatus = *ConnectMode = *UserNameMode = *PasswordMode = *OptionMode = 0;
    ConnectState s;
    // Nothing is written into this request, so it goes straight to CheckConnection without a null
    // test.
    if (!CheckConnection(call, call.NewRequest(kCheckBaseSize), &s))
        return;
    CopyText(ResourceName, LUMVW_RESOURCE_NAME_SIZE, s.resourceName);
    *ResourceKindCode = static_cast<int32_t>(s.kindCode);
    CopyText(ResourceKindName, LUMVW_KIND_NAME_SIZE, s.kindName);
    *ConnectStatus = static_cast<int32_t>(s.status);
    *ConnectMode = static_cast<int32_t>(s.mode);
    *UserNameMode = static_cast<int32_t>(s.userNameMode);
    CopyText(UserName, LUMVW_RESOURCE_NAME_SIZE, s.userName);
    *PasswordMode = static_cast<int32_t>(s.passwordMode);
    *OptionMode = static_cast<int32_t>(s.optionMode);
}

// The name and kind code are inputs that select the connection. The answer repeats both, but they
// are only logged by CheckConnection and not handed back.
extern "C" void DICAPCheckResourceConnection(PUMCVT* cv, int32_t* rcode, const char* ResourceName,
                                             int32_t ResourceKindCode, char* ResourceKindName, int32_t* ConnectStatus,
                                             int32_t* ConnectMode, int32_t* UserNameMode, char* UserName,
                                             int32_t* PasswordMode, int32_t* OptionMode, char* MsgID, char* MsgText) {
    Call call(cv, kCheckResourceRow, rcode, MsgID, MsgText, false);
    const std::string name(TextOf(ResourceName));
    call.TraceEntry("ResourceName=%s ResourceKindCode=%d\n", reinterpret_cast<intptr_t>(name.c_str()),
                    ResourceKindCode);
    // Clearing comes before the allocation, so the early return for a missing request also leaves
    // empty texts and zeros.
    CopyText(ResourceKindName, LUMVW_KIND_NAME_SIZE, {});
    CopyText(UserName, LUMVW_RESOURCE_NAME_SIZE, {});
    *ConnectStatus = *ConnectMode = *UserNameMode = *PasswordMode = *OptionMode = 0;
    Request request = call.NewRequest(kCheckResourceSize);
    // The test is needed here because the name and kind are written into the request before it is
    // sent.
    if (!request)
        return;
    request.writer().FixedText(kNameAt, kNameWidth, name);
    request.writer().U32(kKindAt, static_cast<uint32_t>(ResourceKindCode));
    ConnectState s;
    if (!CheckConnection(call, std::move(request), &s))
        return;
    CopyText(ResourceKindName, LUMVW_KIND_NAME_SIZE, s.kindName);
    *ConnectStatus = static_cast<int32_t>(s.status);
    *ConnectMode = static_cast<int32_t>(s.mode);
    *UserNameMode = static_cast<int32_t>(s.userNameMode);
    CopyText(UserName, LUMVW_RESOURCE_NAME_SIZE, s.userName);
    *PasswordMode = static_cast<int32_t>(s.passwordMode);
    *OptionMode = static_cast<int32_t>(s.optionMode);
}

extern "C" void DICAPChangeOverDic(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, char* MsgID,
                                   char* MsgText) {
    Call call(cv, kChangeOverDicRow, rcode, MsgID, MsgText);
    // The op code alone carries the command, so the block is sent as NewRequest made it.
    ModeCall(call, call.NewRequest(kModeRequestSize), jobId, done);
}

extern "C" void DICAPSetInconsistMode(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t Inconsist,
                                      int32_t UptoDate, char* MsgID, char* MsgText) {
    Call call(cv, kSetInconsistRow, rcode, MsgID, MsgText);
    PUMCJDBG(3, "  Inconsist=%ld,UptoDate=%ld\n", Inconsist, UptoDate, 0, 0, 0);
    Request request = call.NewRequest(kModeRequestSize);
    // A missing request is not a reason to return: the empty one still goes through ModeCall, as
    // in the other mode switches.
    if (request) {
        // Only the low 16 bits of each int32_t travel, so 65536 would arrive as 0.
        request.writer().U16(kWord1At, static_cast<uint16_t>(Inconsist));
        request.writer().U16(kWord2At, static_cast<uint16_t>(UptoDate));
    }
    ModeCall(call, std::move(request), jobId, done);
}

// Here jobId comes before done, the reverse of the other calls in this group that take both; keep
// the order when copying a call from a neighbour.
extern "C" void DICAPStartSetupMode(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int16_t mode,
                                    char* MsgID, char* MsgText) {
    Call call(cv, kStartSetupRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kModeRequestSize);
    if (request)
        request.writer().U16(kWord1At, static_cast<uint16_t>(mode));
    ModeCall(call, std::move(request), jobId, done);
}

extern "C" void DICAPSetSiteMode(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t SiteMode,
                                 const char* ResourceName, char* MsgID, char* MsgText) {
    Call call(cv, kSetSiteModeRow, rcode, MsgID, MsgText);
    const std::string name(TextOf(ResourceName));
    PUMCJDBG(3, "  SiteMode=%ld,ResourceName=%s\n", SiteMode, reinterpret_cast<intptr_t>(name.c_str()), 0, 0, 0);
    RecordBuilder record;
    // The slot is added in every mode, so the record has the same shape throughout: mode 3 fills
    // it with the name, the others leave it empty even when the caller passed a name. The trace
    // above shows the name as given.
    record.Text(SiteMode == kSiteModeWithName ? std::string_view(name) : std::string_view());
    Request request = ResourceRequest(call, record.bytes());
    if (request)
        request.writer().U16(kWord1At, static_cast<uint16_t>(SiteMode));
    ModeCall(call, std::move(request), jobId, done);
}
