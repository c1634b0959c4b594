/*
 * Answers who runs the process from its effective credentials, in the form of Windows group
 * identifiers and a user name. For the groups, a registry setting is turned into a gid, membership
 * of that gid is tested, and the result decides whether the administrators SID joins the list.
 * Nothing is kept between calls, so each one asks for the credentials and accounts again. A
 * missing setting or an unknown account ends in a default gid or a decimal uid, not in an error.
 */
#include "user_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "registry.h"

namespace qv::platform {

namespace {

constexpr size_t kPasswdBufferStart = 1024;
constexpr size_t kPasswdBufferMax = 1 << 20;

// A decimal id of the whole text, or nothing.
std::optional<unsigned long> DecimalId(const std::string& text) {
    // Ten digits are enough for the largest 32-bit id, 4294967295.
    if (text.empty() || text.size() > 10) return std::nullopt;
    // strtoul alone would skip blanks, take a sign and stop at the first other character, so
    // "12ab" would become 12. Here it is no number and is looked up as a name.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::strtoul(text.c_str(), nullptr, 10);
}

std::optional<gid_t> GroupIdOfName(const std::string& name) {
    std::vector<char> buffer(kPasswdBufferStart);
    while (true) {
        struct group entry {};
        struct group* found = nullptr;
        int rc = getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry's strings did not fit. The buffer doubles from 1024 up to 1 << 20
        // bytes, ten retries at most; after that ERANGE counts as a failure below.
        if (rc == ERANGE && buffer.size() < kPasswdBufferMax) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A name without an entry gives rc 0 and a null `found`, so both must be tested.
        if (rc != 0 || found == nullptr) return std::nullopt;
        return found->gr_gid;
    }
}

std::string NameOfUid(uid_t uid) {
    std::vector<char> buffer(kPasswdBufferStart);
    while (true) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < kPasswdBufferMax) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0') {
            return std::to_string(uid);
        }
        // pw_name points into `buffer`; the conversion to std::string copies it before the buffer
        // goes.
        return found->pw_name;
    }
}

bool InGroup(gid_t gid) {
    // POSIX leaves open whether getgroups lists the effective gid, so it is compared separately.
    if (getegid() == gid) return true;
    int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    n = getgroups(n, groups.data());
    // If the second getgroups fails, n is -1, the loop does not run and the answer is false.
    for (int i = 0; i < n; ++i) {
        if (groups[static_cast<size_t>(i)] == gid) return true;
    }
    return false;
}

std::vector<TokenGroup> CurrentGroups() {
    uid_t uid = geteuid();
    std::vector<TokenGroup> groups{{kSidEveryone, kSeGroupDefault}, {kSidUsers, kSeGroupDefault}};
    if (IsAdministrator()) groups.push_back({kSidAdministrators, kSeGroupDefault});
    // For example, uid 65534 gives rid 66534 and uid 0 gives 500.
    uint32_t rid = uid == 0 ? kAdministratorRid : kFirstUserRid + static_cast<uint32_t>(uid);
    groups.push_back({std::string(kSidMachinePrefix) + std::to_string(rid), kSeGroupDefault});
    return groups;
}

}  // namespace

gid_t AdministratorsGroupId() {
    std::optional<std::string> setting = RegQueryString(RegHive::LocalMachine, kSecurityKey, kAdministratorsGroupValue);
    if (!setting || setting->empty()) return kDefaultAdministratorsGid;
    // Digits win over names: a group that is itself named "4711" cannot be chosen by that name.
    if (std::optional<unsigned long> id = DecimalId(*setting)) return static_cast<gid_t>(*id);
    return GroupIdOfName(*setting).value_or(kDefaultAdministratorsGid);
}

bool IsAdministrator() { return geteuid() == 0 || InGroup(AdministratorsGroupId()); }

int GetTokenGroups(TokenGroup* groups, uint32_t capacity, uint32_t* count) {
    std::vector<TokenGroup> current = CurrentGroups();
    // Set before the capacity test, so a call with a null array and capacity 0 serves as a size
    // query.
    if (count != nullptr) *count = static_cast<uint32_t>(current.size());
    if (groups == nullptr || capacity < current.size()) return kErrorInsufficientBuffer;
    for (size_t i = 0; i < current.size(); ++i) groups[i] = current[i];
    return 0;
}

bool GetUserName(char* buffer, uint32_t* size) {
    if (size == nullptr) return false;
    std::string name = NameOfUid(geteuid());
    // The extra byte is the terminator: "root" needs 5.
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<uint32_t>(name.size() + 1);
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size() + 1);
    return true;
}

}  // namespace qv::platform
