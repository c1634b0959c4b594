// Test library: raises the engine's exception from outside LUM_D_9000, as a class library does.
#include "qv_export.h"
#include "session/exception.h"

extern "C" QV_EXPORT void LumDThrowForTest(const char* message, int onServer, int code) {
    throw CZovEdizException(message, onServer, code);
}
