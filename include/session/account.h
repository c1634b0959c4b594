// CKestIntegratedAccount: a user's account on the analysis server as an outside program receives it
// from CZovEdizSession::IntegratedLogon (library LUM_D_9000).
//
// A plain value class: the user's id, name and comment and the groups the user belongs to, each group
// as one entry of three parallel vectors (ids, names, comments). A copy shares nothing with the
// account it was copied from. The user id of a default-constructed account is 0.
#pragma once

#include <string>
#include <vector>

#include "qv_export.h"

class QV_EXPORT CKestIntegratedAccount {
public:
    CKestIntegratedAccount() = default;
    CKestIntegratedAccount(const CKestIntegratedAccount& other) = default;
    CKestIntegratedAccount& operator=(const CKestIntegratedAccount& other) = default;
    ~CKestIntegratedAccount() = default;

    void SetUserId(int id) { m_userId = id; }
    // A null text is the empty text.
    void SetUserName(const char* name) { m_userName = name == nullptr ? "" : name; }
    void SetUserComment(const char* comment) { m_userComment = comment == nullptr ? "" : comment; }
    void GetUserId(int* id) const { *id = m_userId; }
    void GetUserNameA(std::string* name) const { *name = m_userName; }
    void GetUserComment(std::string* comment) const { *comment = m_userComment; }

    // The setters replace the group entries with copies of the caller's, in order; the getters empty
    // the caller's vector and append every entry in order.
    void SetGroupIdArray(std::vector<int>& ids) { m_groupIds = ids; }
    void SetGroupNameArray(std::vector<std::string>& names) { m_groupNames = names; }
    void SetGroupCommentArray(std::vector<std::string>& comments) { m_groupComments = comments; }
    void GetGroupIdArray(std::vector<int>* ids) const { *ids = m_groupIds; }
    void GetGroupNameArray(std::vector<std::string>* names) const { *names = m_groupNames; }
    void GetGroupCommentArray(std::vector<std::string>* comments) const { *comments = m_groupComments; }

private:
    int m_userId = 0;
    std::string m_userName;
    std::string m_userComment;
    std::vector<int> m_groupIds;
    std::vector<std::string> m_groupNames;
    std::vector<std::string> m_groupComments;
};
