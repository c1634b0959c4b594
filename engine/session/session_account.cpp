// Integrated logon: an outside program checks a user's credentials and learns the account in one
// call. The session logs on, asks the engine base for the logged-on user's account and groups, and
// logs off again whatever the answer, so it is closed when the call returns or raises past the logon.
#include <string.h>

#include <string>
#include <vector>

#include "lumcsysc.h"
#include "session/account.h"
#include "session/exception.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd {
namespace {

// The account request came with this server version.
constexpr int32_t kAccountServer = 40300020;
constexpr int kErrorServerTooOld = 82;

// A text field of the account block, up to its NUL or its end.
template <size_t N> std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The account block of the engine base, released once whatever happens after it was filled.
struct AccountBlock {
    LUMCSV_KESTACCOUNT info{};
    ~AccountBlock() {
        if (info.groups != nullptr)
            LUMCSV_FreeKestUserInfo(&info);
    }
};

} // namespace
} // namespace lumd

using namespace lumd;

void CZovEdizSession::IntegratedLogonKest(const char* user, const char* password, const char* server, int* userId,
                                          std::string* userName, std::string* userComment, std::vector<int>* groupIds,
                                          std::vector<std::string>* groupNames, std::vector<std::string>* groupComments,
                                          const char* option) {
    // Nowhere to put the account: refused before the logon, so the server sees nothing.
    if (userId == nullptr || userName == nullptr || userComment == nullptr || groupIds == nullptr ||
        groupNames == nullptr || groupComments == nullptr)
        throw CZovEdizException("", false, KEST_ERROR_PARAM);
    userName->clear();
    userComment->clear();
    Open(user, password, server, option);
    if (GetServerVersion() < kAccountServer) {
        Close_Internal();
        throw CZovEdizException("", false, kErrorServerTooOld);
    }
    ClearServerMessage();
    BaseAnswer answer;
    AccountBlock account;
    LUMCSV_GetKestUserInfo(static_cast<PUMCVT*>(m_cvt), &answer.rcode, &account.info, answer.msgId, answer.msgText);
    std::string kept;
    if (answer.rcode == 0) {
        // The engine base's id is a signed 32-bit field that the server fills as unsigned.
        *userId = static_cast<int>(static_cast<uint32_t>(account.info.user.id));
        *userName = FieldText(account.info.user.name);
        *userComment = FieldText(account.info.user.comment);
        if (account.info.groups != nullptr) {
            for (uint32_t i = 0; i < account.info.groupCount; ++i) {
                const LUMCSV_KESTUSERINFO& group = account.info.groups[i];
                groupIds->push_back(static_cast<int>(static_cast<uint32_t>(group.id)));
                groupNames->push_back(FieldText(group.name));
                groupComments->push_back(FieldText(group.comment));
            }
        }
    } else {
        Register(&m_messages, answer);
        kept = GetServerMessage();
    }
    Close_Internal();
    if (answer.rcode != 0)
        throw CZovEdizException(kept.c_str(), true, KEST_ERROR_LOGON);
}

void CZovEdizSession::IntegratedLogon(const char* user, const char* password, const char* server,
                                      CKestIntegratedAccount* account, const char* option) {
    if (account == nullptr)
        throw CZovEdizException("", false, KEST_ERROR_PARAM);
    int id = 0;
    std::string name, comment;
    std::vector<int> ids;
    std::vector<std::string> names, comments;
    IntegratedLogonKest(user, password, server, &id, &name, &comment, &ids, &names, &comments, option);
    account->SetUserId(id);
    account->SetUserName(name.c_str());
    account->SetUserComment(comment.c_str());
    account->SetGroupIdArray(ids);
    account->SetGroupNameArray(names);
    account->SetGroupCommentArray(comments);
}
