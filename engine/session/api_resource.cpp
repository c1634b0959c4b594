#include "session/apiresource.h"

#include <cstring>
#include <mutex>
#include <string>

#include "lumcsysc.h"

namespace {

constexpr int32_t kTextMax = 257;

std::mutex& MessageTextLock() {
    static std::mutex* lock = new std::mutex(); // never destroyed: texts may be asked for at exit
    return *lock;
}

} // namespace

LUMCString CQDEDApiResource::LUMAPI_LoadString(void* context, const char* messageId, const char* insert1,
                                               const char* insert2) {
    std::lock_guard<std::mutex> guard(MessageTextLock());
    if (messageId == nullptr || insert1 == nullptr || insert2 == nullptr) {
        return LUMCString();
    }
    // The lookup rewrites the id's first characters in place; the caller's id may be read-only.
    std::string id(messageId);
    char text[kTextMax] = {};
    int32_t length = 0;
    int32_t rcode = 0;
    GETMG2(static_cast<PUMCVT*>(context), &rcode, id.data(), 0, kTextMax, text, &length, insert1,
           static_cast<int32_t>(std::strlen(insert1)), insert2, static_cast<int32_t>(std::strlen(insert2)));
    if (rcode != 0 || length <= 0 || length > kTextMax) {
        return LUMCString();
    }
    return LUMCString(std::string(text, static_cast<size_t>(length)));
}
