// What the command's tests share: the stored form of a test password and the date in the names.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "cipher_keyword.h"
#include "password_cipher.h"

namespace qv::testing {

// The mode-4 cipher text of `plain` under the key words of `folder`.
inline std::string Enciphered(const std::string& folder, const char* plain) {
    char w1[CRYPT_KEYWORD_SIZE], w2[CRYPT_KEYWORD_SIZE], k1[CRYPT_KEY_STRING_SIZE], k2[CRYPT_KEY_STRING_SIZE];
    char text[CRYPT_PLAIN_TEXT_SIZE], cipher[CRYPT_CIPHER_TEXT_SIZE] = "";
    std::snprintf(text, sizeof text, "%s", plain);
    if (CryptReadKeyWords(folder.c_str(), w1, w2) != 0 || CryptMakeKey(w1, w2, k1, k2) != 0 ||
        CryptString(k1, k2, text, cipher, CRYPT_MODE_ENCRYPT_ANY) != 0)
        return "";
    return cipher;
}

// The local date as the report names carry it, "%Y%m%d".
inline std::string Today() {
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &t);
    return text;
}

} // namespace qv::testing
