/*
 * Passes a failure's id and text to the caller's message buffer, a null text with length 0.
 */
#include "access_frame.h"

namespace lumi {

void RegisterFailure(CQDEDRegisterMessage* messages, const char* id, const char* text) {
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    int result = 0;
    messages->RegisterMessage(&result, id, text, static_cast<int>(length));
}

} // namespace lumi
