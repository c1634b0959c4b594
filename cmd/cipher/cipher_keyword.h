// The cipher key material: the two key words from which CryptMakeKey makes the key strings. Every
// command that enciphers or deciphers the stored password reads them here, so they agree.
//
// Setting file <folder>/qvezrcipher.ini, in the same etc folder as qvezrconf.ini (and backed up and
// restored with it), mode 0600:
//
//   [Cipher]
//   KeyWord1=<first key word>
//   KeyWord2=<second key word>
//
// A missing file or key takes the built-in default word. A word must be 1 to
// CRYPT_KEYWORD_MAX bytes of 7-bit ASCII. The file is refused when it is not a regular file or
// may be read or written by its group or by others: whoever reads the words can decipher the
// password stored under them, and a key that anyone could change would make that password
// unreadable. Changing the words makes every password stored under the old ones unreadable until
// it is set again.
//
// The words are secrets: they are never traced, and the caller clears its copies with
// explicit_bzero when done.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPT_KEYWORD_FILE "qvezrcipher.ini"
#define CRYPT_KEYWORD_SECTION "Cipher"
#define CRYPT_KEYWORD1_NAME "KeyWord1"
#define CRYPT_KEYWORD2_NAME "KeyWord2"
#define CRYPT_KEYWORD_MAX 1023 /* bytes of a word, the longest ini value */
#define CRYPT_KEYWORD_SIZE (CRYPT_KEYWORD_MAX + 1)

// Results of CryptReadKeyWords.
#define CRYPT_KEYWORD_OK 0
#define CRYPT_KEYWORD_UNSAFE 1 /* not a regular file, or readable or writable by group or others */
#define CRYPT_KEYWORD_BAD 2    /* unreadable, a syntax error, or an empty or non-ASCII word */

// Fills word1 and word2 (CRYPT_KEYWORD_SIZE bytes each) from the setting file in `folder`, or with
// the defaults. On a failure both are cleared.
int CryptReadKeyWords(const char* folder, char* word1, char* word2);

#ifdef __cplusplus
}
#endif
