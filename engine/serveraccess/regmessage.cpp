/*
 * Holds one server message in a fixed buffer: the first registration fills it, and later ones are
 * dropped until ClearMessage zeroes it. A NUL in the first byte is the sign of a free buffer, so a
 * registration that leaves no characters does not block the next.
 */
#include "serveraccess/regmessage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kLibraryIdPrefix[] = "LU";

} // namespace

CQDEDRegisterMessage::CQDEDRegisterMessage() {
    ClearMessage();
}

CQDEDRegisterMessage::CQDEDRegisterMessage(const CQDEDRegisterMessage& other) {
    std::memcpy(m_text, other.m_text, kSize);
}

CQDEDRegisterMessage& CQDEDRegisterMessage::operator=(const CQDEDRegisterMessage& other) {
    // memmove, since the source may be this same object.
    std::memmove(m_text, other.m_text, kSize);
    return *this;
}

int CQDEDRegisterMessage::RegisterMessage(int* result, const char* id, const char* text, int offered) {
    if (result != nullptr)
        *result = 0;
    if (m_text[0] != '\0')
        return 0;
    size_t used = 0;
    if (id != nullptr && std::strncmp(id, kLibraryIdPrefix, 2) == 0) {
        used = strnlen(id, kIdCharacters);
        std::memcpy(m_text, id, used);
        m_text[used++] = '\n';
    }
    // One byte stays back for the NUL: with 256 bytes and a nine-character id plus line feed, 245
    // remain for the text.
    const size_t room = kSize - 1 - used;
    if (text != nullptr && offered > 0) {
        const size_t take = strnlen(text, std::min(static_cast<size_t>(offered), room));
        std::memcpy(m_text + used, text, take);
        used += take;
    }
    m_text[used] = '\0';
    m_text[kSize - 1] = '\0';
    return 0;
}

void CQDEDRegisterMessage::ClearMessage() {
    std::memset(m_text, 0, kSize);
}

char* CQDEDRegisterMessage::GetMessageA() {
    return m_text;
}
