// The password cipher shared by the definition command (which enciphers the analysis-server
// password into qvezrconf.ini with mode 4) and the summary-report output command (which deciphers
// it with mode 5). The stored text is a file format: both commands must keep reading what the
// other wrote, so the cipher stays exactly as it is. It is an obfuscation of a stored secret, not
// protection of it; the settings file's access rights are what protect it.
//
// How it works. Two blocks X and Y are derived from a pair of strings with a CBC-MAC over DES
// (cipher_mac.h): Y = MAC(0, 0, s2), X = MAC(Y, 0, s1), Y = MAC(X, Y, s2). CryptMakeKey derives
// them from the two key words and returns the radix-64 texts of Y and X as the two key strings.
// CryptString derives X and Y from the key strings and runs a byte-wise feedback stream: S starts
// as X; for every byte S = DES_Y(S), k = S[0], the byte is transformed with k and S[0] is replaced
// by the feedback byte. Every pass starts again from S = X.
//
//   mode  work                                    input                  check
//   0     encipher plain -> radix-64 cipher text  plain 1..64 bytes      every plain byte in 32..126
//   1     decipher radix-64 -> plain              cipher 1..88 chars     every plain byte in 32..126
//   2     form-preserving encipher plain->cipher  plain 1..64 bytes      none (same length out)
//   3     form-preserving decipher cipher->plain  cipher 1..64 bytes     none
//   4     as 0 without the check                  plain 1..64 bytes
//   5     as 1 without the check                  cipher 1..88 chars
//
// Modes 0/4 encipher two random bytes and the password (c = b + k, feedback c) and write the L + 2
// bytes as radix-64 with random filler bits: 4 characters for 1 byte, 88 for 64. Modes 1/5 decode
// (failing on a character outside the alphabet, a length of 4m + 1, or 2 bytes or fewer), decipher
// (b = c - k, feedback c) and drop the two random bytes. Modes 2/3 keep each byte in its class:
// when every byte is in 32..126, as indices 0..94 mod 95 (feedback the cipher index); otherwise
// 0..31 mod 32, 32..126 mod 95 and 127..255 mod 129 (feedback the cipher byte); in both a pass,
// a reversal of the string and a second pass. Mode 2 refuses input whose result would hold a 0
// byte, which would cut the text short.
//
// Every failure is -1 with the output buffer untouched. The module writes no trace and clears
// every key string, block and work buffer it made before it returns. Its only lasting state is
// the random-byte generator (cipher_random.h); it is not thread-safe.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPT_KEY_STRING_SIZE 12  /* 11 characters and the NUL */
#define CRYPT_PLAIN_TEXT_SIZE 65  /* room a caller provides for a plain text output */
#define CRYPT_CIPHER_TEXT_SIZE 89 /* room a caller provides for a cipher text output */
#define CRYPT_PLAIN_MAX 64        /* bytes of a plain text */
#define CRYPT_CIPHER_TEXT_MAX 88  /* characters of a radix-64 cipher text */

#define CRYPT_MODE_ENCRYPT 0
#define CRYPT_MODE_DECRYPT 1
#define CRYPT_MODE_FORM_ENCRYPT 2
#define CRYPT_MODE_FORM_DECRYPT 3
#define CRYPT_MODE_ENCRYPT_ANY 4
#define CRYPT_MODE_DECRYPT_ANY 5

// The two key strings of a pair of key words; 0, or -1 for a NULL pointer or an empty word.
// REQUIRES: key1 and key2 have CRYPT_KEY_STRING_SIZE bytes.
int CryptMakeKey(const char* word1, const char* word2, char* key1, char* key2);

// Enciphering modes read `plain` and write `cipher`, deciphering modes the other way round; 0, or
// -1 for a NULL pointer, an empty key1, a mode outside 0..5 or input the mode refuses.
// REQUIRES: an output buffer has CRYPT_CIPHER_TEXT_SIZE / CRYPT_PLAIN_TEXT_SIZE bytes.
int CryptString(const char* key1, const char* key2, char* plain, char* cipher, int mode);

#ifdef __cplusplus
}
#endif
