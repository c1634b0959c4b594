/*
 * Answers two questions about the calling process: whether its token holds an administrators
 * group, and whether a role's access mask has a certain bit. ALisadmin reads the token's groups,
 * hands their texts to ALgroupbits and tests one bit of the result; ALgroupbits parses each usable
 * text into numbers and maps them to a bit. ALcheckacl is independent of these: it reads a
 * registry value, loads a library and calls two of its entry points in turn, the second with the
 * context that the first filled in. Both checks answer 0 for yes, so a result must not be used as
 * a truth value.
 */
#include "al_admin.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "al_path.h"
#include "ar_loadlib.h"
#include "qvfwsecapi.h"
#include "registry.h"
#include "user_account.h"

namespace {

namespace platform = qv::platform;

constexpr uint64_t kNtAuthority = 5;
constexpr uint64_t kMaxAuthority = 0xFFFFFFFFFFFFull;  // six bytes
constexpr uint32_t kBuiltinDomain = 32;
constexpr uint32_t kBuiltinAdministrators = 544;
constexpr uint32_t kNonUniqueDomain = 21;
constexpr size_t kDomainAccountSubauthorities = 5;  // 21, three domain parts, the account rid
constexpr uint32_t kAdministratorRid = 500;
constexpr uint32_t kDomainAdminsRid = 512;

// A Sid returned by ParseSid has at least one entry in sub, and BitsOf relies on that when it
// calls back().
struct Sid {
    uint64_t authority = 0;
    std::vector<uint32_t> sub;
};

// Bits of the well-known relative identifiers other than the administrators' ones.
struct RidBit {
    uint32_t rid;
    uint32_t bit;
};
// Several rids may share a bit, as 513 and 545 do with 0x200. BitsOf searches here only after the
// administrators test has failed, so an entry for 500, 512 or 544 would give a bit to identifiers
// that merely end in that number.
constexpr RidBit kRidBits[] = {
    {1, 0x1},       {2, 0x2},       {3, 0x4},       {4, 0x8},       {6, 0x10},       {501, 0x400},
    {546, 0x400},   {513, 0x200},   {545, 0x200},   {547, 0x800},   {548, 0x10000},  {549, 0x20000},
    {550, 0x40000}, {551, 0x80000}, {552, 0x100000},
};

template <typename T>
bool Number(std::string_view text, int base, T* out) {
    // The whole text must be consumed: "544x" fails, and so does a number too large for T. After
    // such a partial match *out already holds 544, so the result has to be tested before *out is
    // used.
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// "S-1-<authority>-<sub>..." (the authority decimal, or hexadecimal with "0x"), revision 1 only.
std::optional<Sid> ParseSid(std::string_view text) {
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return std::nullopt;
    text.remove_prefix(2);
    std::vector<std::string_view> parts;
    for (size_t dash; (dash = text.find('-')) != std::string_view::npos; text.remove_prefix(dash + 1)) {
        parts.push_back(text.substr(0, dash));
    }
    parts.push_back(text);
    // The first two parts are the revision and the authority, so from 3 to 17 parts give the
    // permitted 1 to 15 sub-authorities. Empty parts from a doubled dash are still present here
    // and fail later in Number.
    if (parts.size() < 3 || parts.size() - 2 > AL_SID_SUBAUTHORITY_MAX || parts[0] != "1") return std::nullopt;
    Sid sid;
    std::string_view authority = parts[1];
    // from_chars takes no "0x" prefix, so it is cut off first. A bare "0x" goes to the decimal
    // branch and fails at the x.
    bool ok = authority.size() > 2 && (authority.substr(0, 2) == "0x" || authority.substr(0, 2) == "0X")
                  ? Number(authority.substr(2), 16, &sid.authority)
                  : Number(authority, 10, &sid.authority);
    if (!ok || sid.authority > kMaxAuthority) return std::nullopt;
    for (size_t i = 2; i < parts.size(); ++i) {
        uint32_t value = 0;
        if (!Number(parts[i], 10, &value)) return std::nullopt;
        sid.sub.push_back(value);
    }
    return sid;
}

bool IsAdministratorsSid(const Sid& sid) {
    if (sid.authority != kNtAuthority) return false;
    if (sid.sub.size() == 2 && sid.sub[0] == kBuiltinDomain && sid.sub[1] == kBuiltinAdministrators) return true;
    return sid.sub.size() == kDomainAccountSubauthorities && sid.sub[0] == kNonUniqueDomain &&
           (sid.sub.back() == kAdministratorRid || sid.sub.back() == kDomainAdminsRid);
}

uint32_t BitsOf(const Sid& sid) {
    if (IsAdministratorsSid(sid)) return AL_GROUP_ADMINISTRATORS;
    for (const RidBit& entry : kRidBits) {
        if (entry.rid == sid.sub.back()) return entry.bit;
    }
    return 0;
}

// The library released on every way out.
struct Library {
    AR_HMODULE handle;
    explicit Library(const char* name) : handle(AR_LoadLibrary(name)) {}
    // Runs on each return of ALcheckacl after the load, so entry points are usable only while the
    // object lives. Copying is deleted because two owners would free the same handle twice.
    ~Library() {
        if (handle != nullptr) AR_FreeLibrary(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    template <typename Proc>
    Proc Entry(const char* name) const {
        return reinterpret_cast<Proc>(AR_GetProcAddress(handle, name));
    }
};

}  // namespace

extern "C" {

uint32_t ALgroupbits(const ALGROUP* groups, size_t count) {
    uint32_t bits = 0;
    for (size_t i = 0; groups != nullptr && i < count; ++i) {
        uint32_t attributes = groups[i].attributes;
        // Attributes 0x14 are passed over although the enabled bit 0x4 is set, because 0x10 marks
        // the group deny-only.
        if ((attributes & AL_SE_GROUP_ENABLED) == 0 || (attributes & AL_SE_GROUP_USE_FOR_DENY_ONLY) != 0) continue;
        if (groups[i].sid == nullptr) continue;
        if (std::optional<Sid> sid = ParseSid(groups[i].sid)) bits |= BitsOf(*sid);
    }
    return bits;
}

int ALisadmin(void) {
    std::vector<platform::TokenGroup> token(AL_TOKEN_GROUPS_FIRST);
    uint32_t count = 0;
    int rc = platform::GetTokenGroups(token.data(), static_cast<uint32_t>(token.size()), &count);
    // count from the first call gives the size for the second. There is one retry only; if that
    // fails too, the answer is 1.
    if (rc == platform::kErrorInsufficientBuffer) {
        token.resize(count);
        rc = platform::GetTokenGroups(token.data(), static_cast<uint32_t>(token.size()), &count);
    }
    if (rc != 0) return 1;
    std::vector<ALGROUP> groups;
    // Each ALGROUP borrows its text from token, which must stay unchanged until ALgroupbits has
    // returned.
    for (uint32_t i = 0; i < count; ++i) groups.push_back({token[i].sid.c_str(), token[i].attributes});
    return (ALgroupbits(groups.data(), groups.size()) & AL_GROUP_ADMINISTRATORS) != 0 ? 0 : 1;
}

int ALcheckacl(void) {
    std::optional<uint32_t> install_type =
        platform::RegQueryDword(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType");
    // 0x8000 passes here, while 0x1FFF has none of the bits 13 to 15 and ends the check before a
    // library is loaded.
    if (!install_type || (*install_type & AL_INSTALLTYPE_ACL_BITS) == 0) return -1;
    Library library(QVFWSEC_LIBRARY);
    if (library.handle == nullptr) return -1;
    auto create_pac = library.Entry<QvFwsecCreatePacProc>(QVFWSEC_CREATEPAC);
    auto get_access = library.Entry<QvFwsecGetAccessProc>(QVFWSEC_GETACCESS);
    if (create_pac == nullptr || get_access == nullptr) return -1;
    // An identity all zero asks for the calling user's context. The error record's texts are not
    // reported: every failure of this check is a plain -1 to the caller.
    QvFwsecIdentity caller{};
    QvFwsecPac context{};
    QvFwsecError error{};
    if (create_pac(caller, 1, 1, &context, &error) != 0) return -1;
    uint32_t mask = 0;
    if (get_access(context, 0, 0, AL_ACL_ROLE, &mask, &error) != 0) return -1;
    return (mask & AL_ACL_ACCESS_BIT) != 0 ? 0 : 1;
}

}  // extern "C"
