// The lists a session reads from the server: the registered resources (five forms), the remote
// resource definitions, the server's users one per call, the user name in an Oracle base database and
// the names of the remote resources connected in this logon.
//
// The resource list comes one record per dictionary call until the end of the list (rcode 10); the
// remote definitions likewise, except that the end of the list and a failure both just end the loop.
// The remote definitions carry the stored user id and password of each definition: the session keeps
// neither and overwrites the buffers they arrived in.
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "code_page.h"
#include "lumcmfc_convert.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/serverenv.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd {
namespace {

// Fetches lists from the server and copies them into arrays or variables of the caller. The
// CZovEdizSession methods check pointers and state, while the CQDEDServerEnvInfo methods make the
// dictionary calls, looping on a cursor that starts null until an rcode other than 0 arrives.
// Forms with MFC or standard arrays gather into engine arrays first and convert afterwards. A
// failure's text goes to the session's message registry, where the first message wins, so the
// methods that raise with that text clear the registry before they ask. The user list works
// differently: it hands out one user per call, and its caller keeps the cursor.
constexpr unsigned kTraceGetResourceList = 1020;
constexpr unsigned kTraceGetUserList = 1024;

constexpr int32_t kListNext = 1;
constexpr int32_t kListMode = 0;
// Both the resource list and the user list finish with this rcode, so it has to be told apart from
// the other nonzero codes, which are failures.
constexpr int32_t kEndOfList = 10;
constexpr int16_t kRemoteDefinitions = 0;
// A remote definition is copied out only when its state equals this value; another state skips the
// record without ending the loop.
constexpr int32_t kReportedDefinition = 1;

// The connect modes the four-array resource lists report.
constexpr unsigned kListedUserAndPassword = 1;
constexpr unsigned kListedUserOnly = 2;

constexpr int kExceptionListFailed = 49;
constexpr int kExceptionServerTooOld = 82;
constexpr int kExceptionUserList = 130;
// The lowest version that is still served: 60200000 passes, 60100000 is refused before anything is
// sent.
constexpr int32_t kUserListServer = 60200000;
// The option of GetUserList that ends a list early. Such a call succeeds without delivering a
// user.
constexpr int32_t kUserListClose = 1;
// The engine base's texts of one user and its message fields.
constexpr size_t kUserNameSize = 256;
// A comment of 256 bytes needs 257 with its terminating NUL, so the size of the name buffer would
// not do here.
constexpr size_t kUserCommentSize = 258;
constexpr size_t kBaseMsgIdSize = 12;
constexpr size_t kBaseMsgTextSize = 1024;
// The user-list failure's text with its rcode behind it stays within the message buffer.
constexpr size_t kUserListTextSize = CQDEDRegisterMessage::kSize;

constexpr size_t kOracleNameSize = 256;

using Texts = LUMCArray<LUMCString, const LUMCString&>;
using Numbers = LUMCArray<unsigned int, unsigned int>;

// One call takes pointers of a single type, which is why callers with text and number arrays join
// several calls with ||.
template <class T> bool AnyNull(std::initializer_list<const T*> pointers) {
    return std::any_of(pointers.begin(), pointers.end(), [](const T* p) { return p == nullptr; });
}

// The texts of a remote definition that the session does not keep (the stored credentials).
struct StoredCredentials {
    char user[LUMVW_RESO_USER_SIZE] = {};
    char password[LUMVW_RESO_PASSWORD_SIZE] = {};
    // explicit_bzero is used because a compiler may drop a plain memset on a buffer that is not
    // read again.
    void Wipe() {
        explicit_bzero(user, sizeof user);
        explicit_bzero(password, sizeof password);
    }
    // Covers the ways out of the loop that do not pass the explicit Wipe, such as an exception.
    ~StoredCredentials() { Wipe(); }
};

} // namespace
} // namespace lumd

using namespace lumd;

// ---- The server-environment info's lists -------------------------------------------------------

int CQDEDServerEnvInfo::ListResources(Texts* names, Texts* comments, Texts* kindNames, Numbers* kindCodes,
                                      Numbers* connectModes) {
    // Returns 1 at the end of the list and 0 on a failure. The arrays are appended to, not
    // emptied, and the pointers are used unchecked, so the callers must check them and decide
    // about older contents.
    PUMCVT* cv = static_cast<PUMCVT*>(session->GetCVT());
    // Carries the position from one call to the next, so it has to live outside the loop. Null
    // starts a new list.
    void* cursor = nullptr;
    for (;;) {
        // Declared inside the loop so that each record starts from zeroed fields and keeps nothing
        // of the one before.
        DictionaryAnswer answer;
        int32_t reserved = 0, number = 0, kind = 0, value3 = 0, value5 = 0, listedMode = 0;
        int32_t value6 = 0, value7 = 0, value8 = 0;
        char kindName[LUMVW_KIND_NAME_SIZE] = {};
        char name[LUMVW_RESOURCE_NAME_SIZE] = {};
        char comment[LUMVW_RESOURCE_TEXT_SIZE] = {};
        DICAPGetResourceList(cv, &answer.rcode, nullptr, nullptr, kListNext, &cursor, kListMode, &reserved, &number,
                             &kind, kindName, name, comment, &value3, &value5, &listedMode, &value6, &value7, &value8,
                             answer.msgId, answer.msgText);
        // Tested before the general failure check, because 10 is nonzero too and would otherwise
        // be registered as an error.
        if (answer.rcode == kEndOfList)
            return 1;
        // Records added before the failure stay in the arrays; a caller that wants all or nothing
        // has to discard them itself.
        if (answer.rcode != 0) {
            Register(session->GetRegMegPtr(), answer);
            return 0;
        }
        // One element goes into each of the five arrays per record, so the entries added here stay
        // aligned by index.
        names->Add(LUMCString(name));
        comments->Add(LUMCString(comment));
        kindNames->Add(LUMCString(kindName));
        kindCodes->Add(static_cast<unsigned int>(kind));
        connectModes->Add(static_cast<unsigned int>(listedMode));
    }
}

int CQDEDServerEnvInfo::ListRdaInfo(Texts* names, Texts* texts, Texts* connectTypes, Texts* hostNames, Numbers* ports,
                                    Texts* accessNames, Texts* codeTypes, Numbers* remoteKinds) {
    // Returns how many definitions were added, for example 3 when four records arrive with states
    // 1, 0, 1 and 1. A failure halfway also returns the count so far, so the number alone does not
    // tell a complete list from a broken one.
    PUMCVT* cv = static_cast<PUMCVT*>(session->GetCVT());
    void* cursor = nullptr;
    uint32_t done = 0, jobId = 0;
    int count = 0;
    StoredCredentials stored;
    for (;;) {
        DictionaryAnswer answer;
        int32_t total = 0, id = 0, kind = 0, value8 = 0, value12 = 0, siteKind = 0, valueA = 0, port = 0, valueB = 0;
        int32_t remoteKind = 0, state = 0;
        char name[LUMVW_RESO_NAME_SIZE] = {};
        char second[LUMVW_RESO_TEXT_SIZE] = {};
        char connectType[LUMVW_RESO_CONNTYPE_SIZE] = {};
        char host[LUMVW_RESO_HOST_SIZE] = {};
        char access[LUMVW_RESO_ACCESS_SIZE] = {};
        char codeType[LUMVW_RESO_CODETYPE_SIZE] = {};
        DICAPInfResource(cv, &answer.rcode, &done, &jobId, &cursor, kRemoteDefinitions, &total, &id, &kind, name,
                         second, &value8, &value12, &siteKind, &valueA, connectType, host, &port, access, codeType,
                         &valueB, stored.user, stored.password, &remoteKind, &state, answer.msgId, answer.msgText);
        // Wiped right after the call, before the record is looked at, so the credentials are gone
        // on every path below, including the return.
        stored.Wipe();
        if (answer.rcode == 0 && state == kReportedDefinition) {
            names->Add(LUMCString(name));
            texts->Add(LUMCString(second));
            connectTypes->Add(LUMCString(connectType));
            hostNames->Add(LUMCString(host));
            ports->Add(static_cast<unsigned int>(port));
            accessNames->Add(LUMCString(access));
            codeTypes->Add(LUMCString(codeType));
            remoteKinds->Add(static_cast<unsigned int>(remoteKind));
            ++count;
        } else {
            Register(session->GetRegMegPtr(), answer);
        }
        // Comes after the record was handled, and any nonzero rcode leaves the loop: the end of
        // the list as well as a failure.
        if (answer.rcode != 0)
            return count;
    }
}

// A result of 1 has two meanings: the name was found, or the base is not Oracle and the name stays
// empty. A result of 0 means the request failed and its message was registered.
int CQDEDServerEnvInfo::WhoAmIInOracleBase(LUMCString* name) {
    // Emptied before anything else, so that neither the early return nor a failure leaves an older
    // name standing.
    name->Empty();
    // When Oracle is not the base database there is no such user, and no request is sent.
    if ((oracleWord & kDbBase) == 0)
        return 1;
    DictionaryAnswer answer;
    char user[kOracleNameSize] = {};
    DICAPWhoAmIInOracleBase(static_cast<PUMCVT*>(session->GetCVT()), &answer.rcode, user, answer.msgId,
                            answer.msgText);
    if (answer.rcode != 0) {
        Register(session->GetRegMegPtr(), answer);
        return 0;
    }
    *name = user;
    return 1;
}

// ---- The resource list -------------------------------------------------------------------------

int CZovEdizSession::GetResourceList(Texts* names, Texts* comments, Texts* kindNames, Numbers* kindCodes,
                                     Numbers* connectModes) {
    // This form reports bad arguments or a missing context by returning 0, without raising an
    // exception or registering a message.
    if (m_cvt == nullptr || AnyNull({names, comments, kindNames}) || AnyNull({kindCodes, connectModes}))
        return 0;
    // The arrays are passed on as they are, so a second call with the same arrays appends the list
    // again.
    return m_envInfo.ListResources(names, comments, kindNames, kindCodes, connectModes);
}

// The raising form with four arrays. It fills empty comments with the resource's name and drops
// connect modes other than 1 and 2: listed modes 1, 3, 2 give {1, 2}. After such a drop an index
// into connectModes no longer matches the same index in names.
void CZovEdizSession::GetResourceList(Texts* names, Texts* comments, Numbers* kindCodes, Numbers* connectModes) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceGetResourceList, "CZovEdizSession::GetResourceList",
                 "(" KEST_TRACE_PTR "," KEST_TRACE_PTR "," KEST_TRACE_PTR ")", KestTracePointer(names),
                 KestTracePointer(comments), KestTracePointer(connectModes));
    // Checked before the arrays are emptied, so a call refused here leaves the caller's data
    // untouched.
    if (AnyNull({names, comments}) || AnyNull({kindCodes, connectModes})) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetResourceList, "CZovEdizSession::GetResourceList", "%s",
                     "parameter null");
        throw CZovEdizException(CQDEDApiResource::LUMAPI_LoadString(m_cvt, "LUM45110I", "", ""), false,
                                kExceptionListFailed);
    }
    RequireContext(kTraceGetResourceList);
    if (!IsOpened()) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetResourceList, "CZovEdizSession::GetResourceList", "%s",
                     "INVALID CALL");
        throw CZovEdizException("", false, KEST_ERROR_CONNECT);
    }
    // The message of a failure below becomes the exception's text: an older one must not stand for it.
    ClearServerMessage();
    // The listing below appends, so older entries have to go first. This happens only after all
    // the checks have passed.
    names->RemoveAll();
    comments->RemoveAll();
    kindCodes->RemoveAll();
    connectModes->RemoveAll();
    // ListResources fills five arrays and does not accept null for any. The kind names are dropped
    // at the end; the numbers are copied over only after success.
    Texts kindNames;
    Numbers kinds, listedModes;
    // Names and comments go straight into the caller's arrays, so after a failure they may hold
    // the first part of the list while both number arrays are empty.
    if (m_envInfo.ListResources(names, comments, &kindNames, &kinds, &listedModes) == 0) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetResourceList, "CZovEdizSession::GetResourceList", "%s",
                     "KEST_ERROR_LIST");
        // The registered server text is copied into a string of its own before the exception is
        // built from it.
        const LUMCString text(GetServerMessage());
        throw CZovEdizException(text, true, kExceptionListFailed);
    }
    // Both arrays were emptied and then filled in step, so index i names the same resource in
    // each. A resource R1 without a comment gets the comment R1.
    for (int i = 0; i < comments->GetSize(); ++i)
        if (comments->GetAt(i).IsEmpty())
            comments->GetAt(i) = names->GetAt(i);
    for (unsigned int kind : kinds)
        kindCodes->Add(kind);
    // Only the modes a client can act on are reported; the array is shorter when the server lists others.
    for (unsigned int mode : listedModes)
        if (mode == kListedUserAndPassword || mode == kListedUserOnly)
            connectModes->Add(mode);
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceGetResourceList, "CZovEdizSession::GetResourceList", "%s",
                 "");
}

namespace lumd {
namespace {

// The four-array forms with other array types: a null output raises before anything changes; the
// outputs are emptied, and filled from the engine form's arrays, each by its own length.
template <class Convert, class NameArray, class NumberArray>
void ResourceListInto(CZovEdizSession* session, NameArray* names, NameArray* comments, NumberArray* kindCodes,
                      NumberArray* connectModes, Convert convert) {
    // The engine form makes the same check, but it only sees the local arrays below, which are not
    // null, so the caller's pointers must be tested here.
    if (AnyNull({names, comments}) || AnyNull({kindCodes, connectModes})) {
        KestApiTrace(session, session, KEST_TRACE_ERROR, kTraceGetResourceList, "CZovEdizSession::GetResourceList",
                     "%s", "parameter null");
        throw CZovEdizException(CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), "LUM45110I", "", ""), false,
                                kExceptionListFailed);
    }
    // Converting empty arrays clears the outputs before the request, so an exception from the
    // engine form leaves them empty rather than with older entries.
    convert(Texts(), names);
    convert(Texts(), comments);
    convert(Numbers(), kindCodes);
    convert(Numbers(), connectModes);
    Texts n, c;
    Numbers k, m;
    // An exception passes straight through to the caller, and the conversions below are then
    // skipped, so no partial list reaches the outputs.
    session->GetResourceList(&n, &c, &k, &m);
    convert(n, names);
    convert(c, comments);
    convert(k, kindCodes);
    convert(m, connectModes);
}

// The array types are left to LumcToMfc's overloads, so one operator serves both texts and
// numbers.
struct ToMfc {
    template <class From, class To> void operator()(const From& from, To* to) const { LumcToMfc(from, to); }
};
struct ToStandard {
    void operator()(const Texts& from, std::vector<std::string>* to) const {
        // push_back appends, so the vector is emptied first; this also makes converting an empty
        // array a way to clear the output.
        to->clear();
        for (const LUMCString& text : from)
            to->push_back(text.bytes());
    }
    void operator()(const Numbers& from, std::vector<unsigned int>* to) const { to->assign(from.begin(), from.end()); }
};

} // namespace
} // namespace lumd

void CZovEdizSession::GetResourceList(CStringArray* names, CStringArray* comments, CUIntArray* kindCodes,
                                      CUIntArray* connectModes) {
    ResourceListInto(this, names, comments, kindCodes, connectModes, ToMfc());
}

void CZovEdizSession::GetResourceList(std::vector<std::string>* names, std::vector<std::string>* comments,
                                      std::vector<unsigned int>* kindCodes, std::vector<unsigned int>* connectModes) {
    ResourceListInto(this, names, comments, kindCodes, connectModes, ToStandard());
}

// Returns 0 with the outputs unchanged when a pointer is null. Otherwise the outputs are emptied
// first and filled only when the whole list arrived, so a failure leaves them empty, unlike the
// engine form, which keeps what came before the error.
int CZovEdizSession::GetResourceList(CStringArray* names, CStringArray* comments, CStringArray* kindNames,
                                     CUIntArray* kindCodes, CUIntArray* connectModes) {
    if (AnyNull({names, comments, kindNames}) || AnyNull({kindCodes, connectModes}))
        return 0;
    for (CStringArray* texts : {names, comments, kindNames})
        texts->SetSize(0);
    kindCodes->SetSize(0);
    connectModes->SetSize(0);
    Texts n, c, kn;
    Numbers k, m;
    // The argument types select the engine form with five arrays, which reports through its result
    // instead of raising.
    const int result = GetResourceList(&n, &c, &kn, &k, &m);
    if (result == 1) {
        LumcToMfc(n, names);
        LumcToMfc(c, comments);
        LumcToMfc(kn, kindNames);
        LumcToMfc(k, kindCodes);
        LumcToMfc(m, connectModes);
    }
    return result;
}

// Rebuilds the MFC copy from the engine array on each call and returns a reference to that one
// member. A caller that keeps the reference sees its contents change with the next call, and
// changes made through it do not reach the engine array.
CStringArray& CZovEdizSession::mfc_GetResourceName() {
    LumcToMfc(m_envInfo.resourceNames, &m_envInfo.mfcResourceNames);
    return m_envInfo.mfcResourceNames;
}

// ---- Remote definitions ------------------------------------------------------------------------

int CZovEdizSession::GetRdaInfo(Texts* names, Texts* texts, Texts* connectTypes, Texts* hostNames, Numbers* ports,
                                Texts* accessNames, Texts* codeTypes, Numbers* remoteKinds) {
    // Returns 0 without a message, the same number that an empty list gives.
    if (m_cvt == nullptr || AnyNull({names, texts, connectTypes, hostNames, accessNames, codeTypes}) ||
        AnyNull({ports, remoteKinds}))
        return 0;
    return m_envInfo.ListRdaInfo(names, texts, connectTypes, hostNames, ports, accessNames, codeTypes, remoteKinds);
}

int CZovEdizSession::GetRdaInfo(CStringArray* names, CStringArray* texts, CStringArray* connectTypes,
                                CStringArray* hostNames, CUIntArray* ports, CStringArray* accessNames,
                                CStringArray* codeTypes, CUIntArray* remoteKinds) {
    // Checked here because the engine form below receives local arrays and would not notice a null
    // output.
    if (AnyNull({names, texts, connectTypes, hostNames, accessNames, codeTypes}) || AnyNull({ports, remoteKinds}))
        return 0;
    Texts n, t, ct, h, a, cd;
    Numbers p, r;
    // The conversions run whatever the count is, so definitions gathered before a failure are
    // still handed over, and the outputs lose their older entries even when nothing came.
    const int count = GetRdaInfo(&n, &t, &ct, &h, &p, &a, &cd, &r);
    LumcToMfc(n, names);
    LumcToMfc(t, texts);
    LumcToMfc(ct, connectTypes);
    LumcToMfc(h, hostNames);
    LumcToMfc(p, ports);
    LumcToMfc(a, accessNames);
    LumcToMfc(cd, codeTypes);
    LumcToMfc(r, remoteKinds);
    return count;
}

// ---- Users and the Oracle base ----------------------------------------------------------------

void CZovEdizSession::GetUserList(long* rcode, long* cursor, int option, int kind, int targetId, int* type, int* id,
                                  std::string* name, std::string* comment) {
    // Has to come before the trace of the call, which already reads *cursor.
    if (AnyNull({rcode, cursor}) || AnyNull({type, id}) || AnyNull({name, comment})) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetUserList, "CZovEdizSession::GetUserList", "%s",
                     "KEST_ERROR_PARAM");
        throw CZovEdizException("", false, KEST_ERROR_PARAM);
    }
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceGetUserList, "CZovEdizSession::GetUserList",
                 "ca=%ld, opt=%d, kind=%d, targetid=%d", *cursor, option, kind, targetId);
    // RequireContext gets the first say on a session that is not open; only if it returns is the
    // session error raised.
    if (!IsOpened()) {
        RequireContext(kTraceGetUserList);
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetUserList, "CZovEdizSession::GetUserList", "%s",
                     "KEST_ERROR_SESSION");
        throw CZovEdizException("", false, KEST_ERROR_SESSION);
    }
    if (m_serverVersion < kUserListServer) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetUserList, "CZovEdizSession::GetUserList", "%s",
                     "KEST_ERROR_KESTSV_OLD");
        throw CZovEdizException("", false, kExceptionServerTooOld);
    }
    ClearServerMessage(); // a failure's message is the exception's text, not an older one
    // The engine base keeps its list behind a pointer-wide cursor; the caller holds it in a long.
    void* list = reinterpret_cast<void*>(static_cast<intptr_t>(*cursor));
    uint32_t rc = 0, userType = 0, userId = 0;
    char userName[kUserNameSize] = {};
    char userComment[kUserCommentSize] = {};
    char msgId[kBaseMsgIdSize] = {};
    char msgText[kBaseMsgTextSize] = {};
    // The cursor and the rcode are handed back before the rcode is judged, so the caller has both
    // even when an exception follows. The caller passes the cursor back unchanged to get the next
    // user; 0 starts a new list.
    LUMC_GetUserList(static_cast<PUMCVT*>(m_cvt), &rc, &list, option, kind, targetId, &userType, &userId, userName,
                     userComment, msgId, msgText);
    *cursor = static_cast<long>(reinterpret_cast<intptr_t>(list));
    *rcode = static_cast<long>(rc);
    if (rc == 0) {
        // Closing also gives rcode 0 but brings no user, so the outputs keep the values of the
        // last user read.
        if (option != kUserListClose) {
            *name = userName;
            *comment = userComment;
            *type = static_cast<int>(userType);
            *id = static_cast<int>(userId);
            KestApiTrace(this, this, KEST_TRACE_TRACE, kTraceGetUserList, "CZovEdizSession::GetUserList",
                         "ca=%ld, type=%d, lin_id=%d, name=%s, comment=%s", *cursor, *type, *id, userName, userComment);
        }
    } else if (rc == kEndOfList) {
        // The end of the list is no exception: the caller sees it in *rcode, and the four user
        // outputs stay as they were.
        KestApiTrace(this, this, KEST_TRACE_TRACE, kTraceGetUserList, "CZovEdizSession::GetUserList", "%s",
                     "rcode=10");
    } else {
        // The rcode goes behind the server's text; the text gives way (at a character boundary) so that
        // the rcode still fits the message buffer behind the id line that the buffer keeps of an "LU" id.
        const std::string suffix = "(" + std::to_string(rc) + ")";
        const std::string text(msgText);
        // The id line counts the id's characters plus one for the separator. For an id without the
        // "LU" prefix nothing is set aside.
        const size_t idLine =
            std::strncmp(msgId, "LU", 2) == 0 ? strnlen(msgId, CQDEDRegisterMessage::kIdCharacters) + 1 : 0;
        // The 1 is for the terminating NUL. If kIdCharacters allows the whole id LUM16016E, its
        // line takes 10 bytes and the suffix (16) takes 4, so the text may use 15 bytes less than
        // the buffer's size.
        const size_t room = kUserListTextSize - 1 - idLine - suffix.size();
        // A plain cut at the byte limit could split a double-byte character of the active code
        // page.
        const size_t kept = qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), text, room);
        RegisterMessage(msgId, (text.substr(0, kept) + suffix).c_str());
        // Read back from the registry, so the exception carries the message in the form the
        // registry keeps it.
        const LUMCString message(GetServerMessage());
        throw CZovEdizException(message, true, kExceptionUserList);
    }
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceGetUserList, "CZovEdizSession::GetUserList", "%s", "");
}

int CZovEdizSession::GetWhoAmIinOracleBase(LUMCString* name) {
    if (name == nullptr)
        return 0;
    return m_envInfo.WhoAmIInOracleBase(name);
}

int CZovEdizSession::GetWhoAmIinOracleBase(CString* name) {
    if (name == nullptr)
        return 0;
    // Converted even after a failure: the engine form empties its string first, so the caller's
    // older text is replaced by an empty one.
    LUMCString found;
    const int result = GetWhoAmIinOracleBase(&found);
    LumcToMfc(found, name);
    return result;
}
