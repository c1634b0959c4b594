// The host product's access-control library, as far as the tool set sees it. Files in
// "qvfwsecapi/" below the stand-in machine root:
//   access.txt         lines "user<TAB>role<TAB>mask" (mask in decimal; "#" starts a comment line);
//                      a user and role without a line get mask 0
//   createpac-result   a number: QvFwsec_CreatePac returns it (no context is made unless it is 0)
//   getaccess-result   a number: QvFwsec_GetAccess returns it (no mask is set unless it is 0)
// The access context holds a mark and the name of the user who made it (the effective uid's).
// Calls whose fixed arguments differ from what the library documents get 87 with an error text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "qv_export.h"
#include "qvfwsecapi.h"
#include "standin_files.h"
#include "user_account.h"

namespace {

namespace platform = qv::platform;

constexpr const char* kFolder = "qvfwsecapi";
constexpr int32_t kInvalidParameter = 87;
constexpr char kContextMark[] = "QVFWSEC1";
constexpr size_t kUserOffset = sizeof kContextMark;
constexpr uint32_t kUserNameSize = 128;

int32_t Result(const char* name) { return static_cast<int32_t>(platform::StandinNumber(kFolder, name).value_or(0)); }

int32_t Refuse(QvFwsecError* error, const char* text) {
    if (error != nullptr) {
        std::strncpy(error->text, text, sizeof error->text - 1);
        error->text[sizeof error->text - 1] = '\0';
    }
    return kInvalidParameter;
}

uint32_t MaskOf(const std::string& user, const std::string& role) {
    for (const std::string& line : platform::StandinLines(kFolder, "access.txt")) {
        if (line.empty() || line[0] == '#') continue;
        size_t first = line.find('\t');
        size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) continue;
        if (line.compare(0, first, user) == 0 && first == user.size() &&
            line.compare(first + 1, second - first - 1, role) == 0 && second - first - 1 == role.size()) {
            return static_cast<uint32_t>(std::strtoul(line.c_str() + second + 1, nullptr, 10));
        }
    }
    return 0;
}

}  // namespace

extern "C" {

QV_EXPORT int32_t QvFwsec_CreatePac(QvFwsecOptions options, int32_t a, int32_t b, QvFwsecContext* context,
                                    QvFwsecError* error) {
    for (unsigned char byte : options.bytes) {
        if (byte != 0) return Refuse(error, "options must be zero");
    }
    if (a != 1 || b != 1 || context == nullptr || error == nullptr) return Refuse(error, "bad arguments");
    int32_t result = Result("createpac-result");
    if (result != 0) return result;
    std::memset(context->bytes, 0, sizeof context->bytes);
    std::memcpy(context->bytes, kContextMark, sizeof kContextMark);
    uint32_t size = kUserNameSize;
    if (!platform::GetUserName(reinterpret_cast<char*>(context->bytes + kUserOffset), &size)) {
        return Refuse(error, "no user name");
    }
    return 0;
}

QV_EXPORT int32_t QvFwsec_GetAccess(QvFwsecContext context, int32_t a, int32_t b, const char* role, uint32_t* mask,
                                    QvFwsecError* error) {
    if (a != 0 || b != 0 || role == nullptr || mask == nullptr || error == nullptr) return Refuse(error, "bad arguments");
    if (std::memcmp(context.bytes, kContextMark, sizeof kContextMark) != 0) return Refuse(error, "no access context");
    int32_t result = Result("getaccess-result");
    if (result != 0) return result;
    context.bytes[kUserOffset + kUserNameSize - 1] = 0;
    *mask = MaskOf(reinterpret_cast<const char*>(context.bytes + kUserOffset), role);
    return 0;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&QvFwsec_CreatePac), QvFwsecCreatePacProc>);
static_assert(std::is_same_v<decltype(&QvFwsec_GetAccess), QvFwsecGetAccessProc>);
