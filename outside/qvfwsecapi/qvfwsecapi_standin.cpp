// The host product's access-control library, as far as the tool set sees it. Files in
// "qvfwsecapi/" below the stand-in machine root:
//   roles                lines "user role[=mask][,role[=mask]...]" ("#" starts a comment line); users
//                        and roles match exactly; a role listed without a mask holds mask 8, the
//                        access kind the tool set asks for. A user without a line holds nothing.
//                        The file decides who may do what, so it is trusted only as a regular file
//                        (no link), owned by root or the running user and writable by nobody else:
//                        otherwise, or when it is missing, no access context is made.
//   createpac-result     a number: QvFwsec_CreatePac returns it and makes no context
//   getaccess-result     a number: QvFwsec_GetAccess returns it and sets no mask
//   checkaccess-result   a number: QvFwsec_CheckAccess returns it and sets no granted value
//   checkaccess-granted  a number: QvFwsec_CheckAccess answers it as the granted value (a library
//                        answering out of range)
// An identity all zero stands for the calling process's user (the effective uid's name), else for
// the user it names. The access context holds a mark and the user's role list from the file, as
// it was when the context was made. Calls whose fixed arguments differ from what the library
// documents get 87; every failure fills the error record's two texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qv_export.h"
#include "qvfwsecapi.h"
#include "standin_files.h"
#include "user_account.h"

namespace {

namespace platform = qv::platform;

constexpr const char* kFolder = "qvfwsecapi";
constexpr int32_t kInvalidParameter = 87;
constexpr int32_t kRefused = 5;
constexpr char kContextMark[] = "QVFWSEC2";
constexpr size_t kRolesAt = 16; // ",role[=mask],...," NUL-terminated, up to the context's end
constexpr uint32_t kUserNameSize = 256;
constexpr size_t kRolesFileMax = 1 << 20; // a larger file is refused, not cut

int32_t Fail(QvFwsecError* error, int32_t result, const char* code, const char* text) {
    if (error != nullptr) {
        std::memset(error, 0, sizeof *error);
        std::strncpy(error->code, code, sizeof error->code - 1);
        std::strncpy(error->text, text, sizeof error->text - 1);
    }
    return result;
}

int32_t BadArguments(QvFwsecError* error) {
    return Fail(error, kInvalidParameter, "FWSEC-0001", "bad arguments");
}

std::optional<int32_t> Switch(const char* name) {
    std::optional<long long> value = platform::StandinNumber(kFolder, name);
    if (!value)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

// The whole roles file, read from one descriptor that was checked to be trustworthy.
std::optional<std::string> ReadRolesFile(const char** reason) {
    std::string path = platform::StandinPath(kFolder, "roles");
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        *reason = "the roles file is missing or not a regular file";
        return std::nullopt;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != 0 && st.st_uid != geteuid())) {
        close(fd);
        *reason = "the roles file may be changed by other users";
        return std::nullopt;
    }
    std::string content;
    char block[4096];
    ssize_t n = 0;
    while ((n = read(fd, block, sizeof block)) > 0 && content.size() <= kRolesFileMax)
        content.append(block, n);
    close(fd);
    if (n < 0 || content.size() > kRolesFileMax) {
        *reason = "the roles file cannot be read";
        return std::nullopt;
    }
    return content;
}

// The role list of the user's line (empty when there is none), or nothing with the reason.
std::optional<std::string> RolesOf(std::string_view user, const char** reason) {
    std::optional<std::string> file = ReadRolesFile(reason);
    if (!file)
        return std::nullopt;
    std::string_view rest = *file;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = line.find_first_of(" \t");
        if (blank == std::string_view::npos || line.substr(0, blank) != user)
            continue;
        std::string_view list = line.substr(blank);
        size_t first = list.find_first_not_of(" \t");
        list = first == std::string_view::npos ? std::string_view() : list.substr(first);
        list = list.substr(0, list.find_first_of(" \t"));
        return std::string(list);
    }
    return std::string();
}

// The mask the role list gives the role: 0 when it is not listed or its mask is not a number.
uint32_t MaskOf(std::string_view roles, std::string_view role) {
    while (!roles.empty()) {
        size_t comma = roles.find(',');
        std::string_view entry = roles.substr(0, comma);
        roles = comma == std::string_view::npos ? std::string_view() : roles.substr(comma + 1);
        size_t equals = entry.find('=');
        if (entry.substr(0, equals) != role)
            continue;
        if (equals == std::string_view::npos)
            return QVFWSEC_ACCESS_KIND;
        std::string_view digits = entry.substr(equals + 1);
        uint32_t mask = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mask);
        return ec == std::errc() && end == digits.data() + digits.size() ? mask : 0;
    }
    return 0;
}

// The role list kept in a context the library made; nothing for any other block.
std::optional<std::string> RolesIn(QvFwsecPac& pac) {
    if (std::memcmp(pac.bytes, kContextMark, sizeof kContextMark) != 0)
        return std::nullopt;
    pac.bytes[sizeof pac.bytes - 1] = 0;
    return std::string(reinterpret_cast<const char*>(pac.bytes + kRolesAt));
}

// The two texts a failure of a call puts into the error record.
struct Failure {
    const char* code;
    const char* text;
};

// The role's mask in a context the library made, unless the call's failure switch is set: then
// the switch's number, with the call's failure texts.
int32_t MaskIn(QvFwsecPac& pac, const char* role, const char* switch_name, Failure failure, uint32_t* mask,
               QvFwsecError* error) {
    std::optional<std::string> roles = RolesIn(pac);
    if (!roles)
        return Fail(error, kInvalidParameter, "FWSEC-0005", "no access context");
    if (std::optional<int32_t> result = Switch(switch_name); result && *result != 0)
        return Fail(error, *result, failure.code, failure.text);
    *mask = MaskOf(*roles, role);
    return 0;
}

bool AllZero(const QvFwsecIdentity& identity) {
    return identity.host == nullptr && identity.user == nullptr && identity.reserved1 == 0 && identity.reserved2 == 0 &&
           identity.reserved3 == 0 && identity.reserved4 == 0;
}

} // namespace

extern "C" {

QV_EXPORT int32_t QvFwsec_CreatePac(QvFwsecIdentity identity, int32_t flag1, int32_t flag2, QvFwsecPac* pac,
                                    QvFwsecError* error) {
    if (flag1 != 1 || (flag2 != 0 && flag2 != 1) || pac == nullptr || error == nullptr)
        return BadArguments(error);
    if (identity.reserved1 != 0 || identity.reserved2 != 0 || identity.reserved3 != 0 || identity.reserved4 != 0)
        return BadArguments(error);
    std::string user;
    if (AllZero(identity)) {
        char name[kUserNameSize];
        uint32_t size = sizeof name;
        if (!platform::GetUserName(name, &size))
            return Fail(error, kRefused, "FWSEC-0006", "no user name");
        user = name;
    } else if (identity.user != nullptr) {
        user = identity.user;
    } else {
        return BadArguments(error); // a host without a user
    }
    if (std::optional<int32_t> result = Switch("createpac-result"); result && *result != 0)
        return Fail(error, *result, "FWSEC-0003", "the access context cannot be made");
    const char* reason = nullptr;
    std::optional<std::string> roles = user.empty() ? std::string() : RolesOf(user, &reason);
    if (!roles)
        return Fail(error, kRefused, "FWSEC-0002", reason);
    if (kRolesAt + roles->size() + 1 > sizeof pac->bytes)
        return Fail(error, kRefused, "FWSEC-0004", "too many roles");
    std::memset(pac->bytes, 0, sizeof pac->bytes);
    std::memcpy(pac->bytes, kContextMark, sizeof kContextMark);
    std::memcpy(pac->bytes + kRolesAt, roles->c_str(), roles->size() + 1);
    return 0;
}

QV_EXPORT int32_t QvFwsec_GetAccess(QvFwsecPac pac, int32_t a, int32_t b, const char* role, uint32_t* mask,
                                    QvFwsecError* error) {
    if (a != 0 || b != 0 || role == nullptr || mask == nullptr || error == nullptr)
        return BadArguments(error);
    return MaskIn(pac, role, "getaccess-result", {"FWSEC-0007", "the access mask cannot be read"}, mask, error);
}

QV_EXPORT int32_t QvFwsec_CheckAccess(QvFwsecPac pac, const char* object1, const char* object2, const char* role,
                                      int32_t access, int32_t* granted, QvFwsecError* error) {
    if (object1 == nullptr || object2 == nullptr || role == nullptr || granted == nullptr || error == nullptr)
        return BadArguments(error);
    uint32_t mask = 0;
    if (int32_t result =
            MaskIn(pac, role, "checkaccess-result", {"FWSEC-0008", "the access cannot be checked"}, &mask, error);
        result != 0)
        return result;
    uint32_t kind = static_cast<uint32_t>(access);
    *granted = kind != 0 && (mask & kind) == kind ? 1 : 0;
    if (std::optional<int32_t> forced = Switch("checkaccess-granted"))
        *granted = *forced;
    return 0;
}

} // extern "C"

static_assert(std::is_same_v<decltype(&QvFwsec_CreatePac), QvFwsecCreatePacProc>);
static_assert(std::is_same_v<decltype(&QvFwsec_GetAccess), QvFwsecGetAccessProc>);
static_assert(std::is_same_v<decltype(&QvFwsec_CheckAccess), QvFwsecCheckAccessProc>);
