/*
 * Derives two DES blocks from a pair of strings and drives a byte-wise feedback stream with them,
 * either to write a text as radix-64 or to swap bytes within their own range. CryptMakeKey returns
 * the blocks as text; CryptString checks its arguments, derives the blocks and hands the work to
 * Encipher, Decipher or FormPreserve. Those three work in a wiped buffer and write the caller's
 * output last, once nothing can be refused any more. Both directions call Next and Feed in the
 * same order with the cipher value as feedback, which keeps their streams in step.
 */
#include "password_cipher.h"

#include <string.h>

#include <algorithm>

#include "cipher_mac.h"
#include "cipher_random.h"
#include "des.h"
#include "radix64.h"
#include "wiped_buffer.h"

namespace qv::cipher {

namespace {

constexpr size_t kRandomPrefix = 2; // random bytes enciphered in front of the password
constexpr size_t kStreamMax = CRYPT_PLAIN_MAX + kRandomPrefix;
constexpr size_t kKeyBlockText = 11; // radix-64 characters of one 8-byte block
// An 8-byte block gives 8 characters for its first 6 bytes and 3 for the last 2, so 11.
static_assert(Radix64Length(kDesBlockSize) == kKeyBlockText && kKeyBlockText + 1 == CRYPT_KEY_STRING_SIZE);
static_assert(Radix64Length(kStreamMax) == CRYPT_CIPHER_TEXT_MAX &&
              CRYPT_CIPHER_TEXT_MAX + 1 == CRYPT_CIPHER_TEXT_SIZE);
// Decipher sizes its buffer by this: the longest accepted text, 88 characters, decodes to 66
// bytes, two random and 64 of plain text.
static_assert(Radix64DecodedMax(CRYPT_CIPHER_TEXT_MAX) == kStreamMax);

// The allowed characters are 32..126 minus an excluded list, which is empty; the index of an
// allowed character is its position among them.
constexpr unsigned kAllowedFirst = 32;
constexpr unsigned kAllowedLast = 126;
constexpr unsigned kAllowedCount = kAllowedLast - kAllowedFirst + 1;

bool IsAllowed(unsigned char c) {
    return c >= kAllowedFirst && c <= kAllowedLast;
}

// The byte classes of the second form-preserving scheme: first byte and size of each.
struct ByteClass {
    unsigned first;
    unsigned size;
};
// The ranges 0..31, 32..126 and 127..255 cover every byte value once and none has size 0, so
// FormPass can take remainders by the size.
ByteClass ClassOf(unsigned char b) {
    if (b < kAllowedFirst)
        return {0, kAllowedFirst};
    if (b <= kAllowedLast)
        return {kAllowedFirst, kAllowedCount};
    return {kAllowedLast + 1, 256 - (kAllowedLast + 1)};
}

// The byte-wise feedback stream: S = DES_Y(S), k = S[0], then S[0] = the feedback byte.
class FeedbackStream {
public:
    // Only the pointer to blocks.x is kept, for Restart, so the blocks must outlive the stream.
    explicit FeedbackStream(const DerivedBlocks& blocks) : start_(blocks.x) {
        DesSetKey(&key_, blocks.y);
        Restart();
    }
    FeedbackStream(const FeedbackStream&) = delete;
    FeedbackStream& operator=(const FeedbackStream&) = delete;
    ~FeedbackStream() {
        DesClearKey(&key_);
        explicit_bzero(s_, sizeof s_);
    }
    void Restart() { memcpy(s_, start_, sizeof s_); }
    // Enciphers S in place; bytes 1..7 carry over to the next call. Call Feed once after each
    // Next, in both directions, or the two streams drift apart.
    unsigned char Next() {
        DesEncryptBlock(key_, s_, s_);
        return s_[0];
    }
    void Feed(unsigned char feedback) { s_[0] = feedback; }

private:
    const unsigned char* start_;
    DesKey key_;
    unsigned char s_[kDesBlockSize];
};

// Looks at no more than max + 1 bytes, so an overlong text gives max + 1 and fails the caller's
// range test.
size_t BoundedLength(const char* text, size_t max) {
    return strnlen(text, max + 1);
}

int Encipher(const DerivedBlocks& blocks, const char* plain, char* cipher, bool check) {
    size_t length = BoundedLength(plain, CRYPT_PLAIN_MAX);
    if (length < 1 || length > CRYPT_PLAIN_MAX)
        return -1;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(plain);
    if (check && !std::all_of(in, in + length, IsAllowed))
        return -1;
    WipedBuffer<kStreamMax> work;
    unsigned char* buf = work.bytes();
    size_t n = length + kRandomPrefix;
    // The random bytes go first because their cipher bytes feed the stream and so affect
    // everything after them.
    buf[0] = RandomByte();
    buf[1] = RandomByte();
    memcpy(buf + kRandomPrefix, in, length);
    FeedbackStream stream(blocks);
    for (size_t i = 0; i < n; ++i) {
        // The sum wraps at 256: 200 with k = 100 gives 44, and Decipher's 44 - 100 wraps back to
        // 200.
        unsigned char c = static_cast<unsigned char>(buf[i] + stream.Next());
        buf[i] = c;
        stream.Feed(c);
    }
    // Filler matters only for a partial last group: 2 plain bytes make n = 4 and leave 4 spare
    // bits, 1 plain byte makes n = 3 and leaves none.
    unsigned char filler = n % 3 != 0 ? RandomByte() : 0;
    Radix64Encode(buf, n, filler, cipher);
    return 0;
}

int Decipher(const DerivedBlocks& blocks, const char* cipher, char* plain, bool check) {
    size_t length = BoundedLength(cipher, CRYPT_CIPHER_TEXT_MAX);
    if (length < 1 || length > CRYPT_CIPHER_TEXT_MAX)
        return -1;
    WipedBuffer<kStreamMax> work;
    unsigned char* buf = work.bytes();
    long n = Radix64Decode(cipher, length, buf, work.size());
    // One test covers the decoder's -1 and texts without a plain byte. The cast keeps the
    // comparison signed; as an unsigned value -1 would pass.
    if (n <= static_cast<long>(kRandomPrefix))
        return -1;
    FeedbackStream stream(blocks);
    for (long i = 0; i < n; ++i) {
        // The cipher byte is the feedback, so it is saved before the plain byte overwrites it.
        unsigned char c = buf[i];
        buf[i] = static_cast<unsigned char>(c - stream.Next());
        stream.Feed(c);
    }
    const unsigned char* out = buf + kRandomPrefix;
    size_t out_length = static_cast<size_t>(n) - kRandomPrefix;
    if (check && !std::all_of(out, out + out_length, IsAllowed))
        return -1;
    memcpy(plain, out, out_length);
    plain[out_length] = '\0';
    return 0;
}

// One pass of the form-preserving modes over work[0..n-1].
void FormPass(FeedbackStream& stream, unsigned char* work, size_t n, bool by_index, bool encipher) {
    stream.Restart();
    for (size_t i = 0; i < n; ++i) {
        unsigned k = stream.Next();
        // A result stays in the class of its input, so deciphering finds the same class from the
        // cipher byte.
        ByteClass cls = by_index ? ByteClass{0, kAllowedCount} : ClassOf(work[i]);
        unsigned in = work[i] - cls.first;
        // With size 95, in = 90 and k = 200 give 290 % 95 = 5; back again, k % 95 = 10 and (5 + 95
        // - 10) % 95 = 90. Adding the size first keeps the unsigned difference from wrapping below
        // zero.
        unsigned out = encipher ? (in + k) % cls.size : (in + cls.size - k % cls.size) % cls.size;
        unsigned char result = static_cast<unsigned char>(cls.first + out);
        // When deciphering, work[i] still holds the cipher value here, so Feed must come before
        // the store.
        stream.Feed(encipher ? result : work[i]);
        work[i] = result;
    }
}

int FormPreserve(const DerivedBlocks& blocks, const char* input, char* output, bool encipher) {
    size_t length = BoundedLength(input, CRYPT_PLAIN_MAX);
    if (length < 1 || length > CRYPT_PLAIN_MAX)
        return -1;
    WipedBuffer<CRYPT_PLAIN_MAX> work;
    memcpy(work.bytes(), input, length);
    unsigned char* begin = work.bytes();
    unsigned char* end = work.bytes() + length;
    // Deciphering makes the same choice without a flag: index results return to 32..126, and in
    // the class scheme a byte outside that range stays outside.
    bool by_index = std::all_of(begin, end, IsAllowed);
    if (by_index) {
        for (unsigned char* p = begin; p != end; ++p)
            *p = static_cast<unsigned char>(*p - kAllowedFirst);
    }
    FeedbackStream stream(blocks);
    FormPass(stream, begin, length, by_index, encipher);
    // The second pass runs from the other end, so early bytes come to depend on later ones too.
    // The same sequence with inverse passes undoes it, so the string must stay reversed
    // afterwards.
    std::reverse(begin, end);
    FormPass(stream, begin, length, by_index, encipher);
    if (by_index) {
        for (unsigned char* p = begin; p != end; ++p)
            *p = static_cast<unsigned char>(*p + kAllowedFirst);
    }
    // Only the class 0..31 can give 0, since index results are at least 32 again by now.
    if (std::find(begin, end, 0) != end)
        return -1; // a 0 byte would end the text early
    memcpy(output, begin, length);
    output[length] = '\0';
    return 0;
}

} // namespace

} // namespace qv::cipher

using qv::cipher::DerivedBlocks;

extern "C" int CryptMakeKey(const char* word1, const char* word2, char* key1, char* key2) {
    if (word1 == nullptr || word2 == nullptr || key1 == nullptr || key2 == nullptr)
        return -1;
    if (word1[0] == '\0' || word2[0] == '\0')
        return -1;
    DerivedBlocks blocks;
    qv::cipher::DeriveBlocks(word1, word2, &blocks);
    qv::cipher::Radix64Encode(blocks.y, sizeof blocks.y, 0, key1);
    qv::cipher::Radix64Encode(blocks.x, sizeof blocks.x, 0, key2);
    return 0;
}

extern "C" int CryptString(const char* key1, const char* key2, char* plain, char* cipher, int mode) {
    if (key1 == nullptr || key1[0] == '\0' || key2 == nullptr || plain == nullptr || cipher == nullptr)
        return -1;
    // This range test leaves CRYPT_MODE_FORM_DECRYPT as the one mode that reaches default below.
    if (mode < CRYPT_MODE_ENCRYPT || mode > CRYPT_MODE_DECRYPT_ANY)
        return -1;
    DerivedBlocks blocks;
    // The key strings go in as text; they are not decoded back into the blocks CryptMakeKey made.
    qv::cipher::DeriveBlocks(key1, key2, &blocks);
    switch (mode) {
    case CRYPT_MODE_ENCRYPT:
    case CRYPT_MODE_ENCRYPT_ANY:
        return qv::cipher::Encipher(blocks, plain, cipher, mode == CRYPT_MODE_ENCRYPT);
    case CRYPT_MODE_DECRYPT:
    case CRYPT_MODE_DECRYPT_ANY:
        return qv::cipher::Decipher(blocks, cipher, plain, mode == CRYPT_MODE_DECRYPT);
    case CRYPT_MODE_FORM_ENCRYPT:
        return qv::cipher::FormPreserve(blocks, plain, cipher, true);
    default:
        return qv::cipher::FormPreserve(blocks, cipher, plain, false);
    }
}
