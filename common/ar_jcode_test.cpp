/*
 * Exercises the Shift_JIS, EUC-JP and UTF-8 conversions against byte-exact expected texts, both
 * with and without a converter library. The fixture points the registry at temporary folders, and
 * a test copies a converter library into one of them before opening the shared context, because
 * the library is looked up at open time only. Plain and bounded conversions are checked for their
 * fallback output and their cuts, the replacing ones for their text and their replacement count.
 * The last test changes registry values and files between opens to show which library wins.
 */
#include "ar_jcode.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "al_path.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using platform::RegHive;
using platform::RegValue;

const std::string kHyouSo = "\x95\x5C\x83\x5C"; // Shift_JIS characters with a backslash trail byte

// Holds one context and two temporary folders per test: install_ stands for the installation,
// shared_ for the shared folder. No converter is present until a test calls Install.
class ConversionTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, "XQ FullPathName", RegValue::Sz(install_.path()));
    }
    // Runs after a failed ASSERT too, so a loaded converter is still released. A test that has
    // already closed the context closes a cleared one here, which is allowed and returns 0.
    void TearDown() override { opljcode_close(&context_); }
    // Places a converter stand-in where the registry points.
    std::string Install(const char* name, const std::string& folder) {
        // Must run before opljcode_open. copy_file without options throws when the target exists,
        // so a library can be placed only once per folder.
        fs::create_directories(folder);
        std::string target = folder + "/lib" + name + ".so";
        fs::copy_file(std::string(QV_OUTSIDE_LIB_DIR) + "/lib" + name + ".so", target);
        return target;
    }
    // Asks dladdr which shared object contains the loaded iconv function. Only the file name is
    // returned, since the folders differ from run to run; an empty string means no converter is
    // loaded.
    std::string LoadedFrom() {
        Dl_info info{};
        if (context_.iconv == nullptr || dladdr(reinterpret_cast<void*>(context_.iconv), &info) == 0)
            return "";
        return fs::path(info.dli_fname).filename().string();
    }
    qv::testing::TempDir install_;
    qv::testing::TempDir shared_;
    OPLJCODE context_{};
};

TEST_F(ConversionTest, WithoutConverterCopiesAndFallsBackToHex) {
    opljcode_open(&context_);
    EXPECT_EQ(context_.library, nullptr);
    char out[OPLJCODE_SJUJ_SIZE];
    // NULL reports the failure, yet the output still holds a copy of the input.
    EXPECT_EQ(oplsjtouj(&context_, out, ("ab" + kHyouSo).c_str()), nullptr);
    EXPECT_EQ(std::string(out), "ab" + kHyouSo);
    EXPECT_STREQ(oplsjtouj_plus(&context_, out, "AB", 10), "4142");
    // Size 6 leaves five characters beside the terminator, and hexadecimal is cut to whole bytes:
    // two digit pairs fit, a fifth digit would be half of "43".
    EXPECT_STREQ(oplsjtouj_plus(&context_, out, "ABCDEF", 6), "4142");
    EXPECT_STREQ(oplujtosj_plus(&context_, out, "", 6), "");

    // An input above 6143 bytes is cut to fit the 6144-byte output, on a character boundary.
    std::string big(7000, 'x');
    // The 6143 bytes that fit are indexes 0 to 6142, so a plain cut would keep the lead byte and
    // lose its trail byte at 6143. The text must therefore end after 6142 bytes.
    big[6142] = '\x95';
    big[6143] = '\x5C';
    // Exactly the documented size on the heap, so a write past it leaves the allocation, where a
    // memory checker can see it.
    auto exact = std::make_unique<char[]>(OPLJCODE_SJUJ_SIZE);
    EXPECT_EQ(oplsjtouj(&context_, exact.get(), big.c_str()), nullptr);
    EXPECT_EQ(std::string(exact.get()), big.substr(0, 6142));
    OPLJCODE cleared{};
    EXPECT_EQ(opljcode_close(&cleared), 0);
    EXPECT_EQ(cleared.library, nullptr);
}

TEST_F(ConversionTest, RoundTripsThroughTheConverter) {
    Install("b2wricnv", install_.Path("iconv"));
    opljcode_open(&context_);
    ASSERT_NE(context_.library, nullptr);
    ASSERT_NE(context_.sjto8j, nullptr);
    // Backslash and tilde are included because some Shift_JIS tables map 0x5C and 0x7E to the yen
    // sign and the overline; here they must stay ASCII in every encoding.
    const std::string original = kHyouSo + "C:\\x~";
    char utf8[64];
    char euc[OPLJCODE_SJUJ_SIZE];
    char back[OPLJCODE_SJUJ_SIZE];
    ASSERT_NE(oplsjto8j(&context_, utf8, original.c_str()), nullptr);
    // The literal is split because a hex escape takes in every hex digit that follows: "\xBDC"
    // would be read as one escape.
    EXPECT_EQ(std::string(utf8), "\xE8\xA1\xA8\xE3\x82\xBD"
                                 "C:\\x~");
    ASSERT_NE(opl8jtouj(&context_, euc, utf8), nullptr);
    EXPECT_EQ(std::string(euc), "\xC9\xBD\xA5\xBD"
                                "C:\\x~");
    ASSERT_NE(oplujtosj(&context_, back, euc), nullptr);
    EXPECT_EQ(std::string(back), original);
    ASSERT_NE(oplujto8j(&context_, utf8, euc), nullptr);
    ASSERT_NE(opl8jtosj(&context_, back, utf8), nullptr);
    EXPECT_EQ(std::string(back), original);

    // A lone lead byte at the end: NULL with the converted part.
    EXPECT_EQ(oplsjtouj(&context_, euc, "ab\x95"), nullptr);
    EXPECT_STREQ(euc, "ab");

    // The bounded forms cut on character boundaries.
    char small[8];
    // Size 5 leaves four bytes for text. "abc" takes three, the two-byte character does not fit in
    // the last one, and a "." is expected there; one more byte lets the character through.
    EXPECT_STREQ(oplujtosj_plus(&context_, small, "abc\xA4\xA2", 5), "abc.");
    EXPECT_STREQ(oplujtosj_plus(&context_, small, "abc\xA4\xA2", 6), "abc\x82\xA0");
    EXPECT_STREQ(oplsjtouj_plus(&context_, small, "ab\x82\xA0", 4), "ab");
    // The cut lead byte fails the conversion, so the whole input appears in hexadecimal, not just
    // the converted "ab": six digits and the terminator fit in 8.
    EXPECT_STREQ(oplsjtouj_plus(&context_, small, "ab\x95", 8), "616295");

    // Half-width katakana double in EUC-JP: 3000 of them need 6000 bytes and the terminator.
    std::string kana(3000, '\xB1');
    auto wide = std::make_unique<char[]>(7000);
    oplsjtouj_plus(&context_, wide.get(), kana.c_str(), 7000);
    std::string expected;
    for (int i = 0; i < 3000; ++i)
        expected += "\x8E\xB1";
    EXPECT_EQ(std::string(wide.get()), expected);
}

// Into UTF-8 nothing else ever comes out: each byte that does not convert, or is no UTF-8, is U+FFFD.
TEST_F(ConversionTest, ReplacingConversionsAlwaysGiveUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    // In UTF-8 input each byte of a malformed sequence is replaced on its own. ED A0 80 would
    // decode to the surrogate U+D800 and gives three replacements; F4 90 80 80 would be U+110000
    // and gives four.
    struct Case {
        const char* name;
        std::string in;
        std::string want;
        size_t replaced;
    } utf8[] = {
        {"ascii", "abc", "abc", 0},
        {"two, three and four bytes", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80",
         0},
        {"stray bytes",
         "a\x80\xFF"
         "b",
         "a" + r + r + "b", 2},
        {"cut character at the end", "a\xE3\x81", "a" + r + r, 2},
        {"cut character before ascii", "\xE3\x81z", r + r + "z", 2},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", r + r + r + r + r, 5},
        {"surrogate", "\xED\xA0\x80", r + r + r, 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, 4},
        {"empty", "", "", 0},
    };
    for (const Case& c : utf8) {
        // The worst case is one three-byte U+FFFD per input byte plus the terminator. The "#"
        // filling makes a missing terminator show up in the comparison.
        std::string out(3 * c.in.size() + 1, '#');
        EXPECT_EQ(opl8jto8j_replacing(out.data(), c.in.data(), c.in.size()), c.replaced) << c.name;
        EXPECT_EQ(std::string(out.c_str()), c.want) << c.name;
    }

    // Without a converter only the 7-bit bytes come through; a pair is one character all the same.
    opljcode_open(&context_);
    char out[64];
    const std::string sjis = "a" + kHyouSo;
    // Five bytes give two replacements: each pair counts once, and its 0x5C trail byte must not
    // come through as a backslash.
    EXPECT_EQ(oplsjto8j_replacing(&context_, out, sjis.data(), sjis.size()), 2u);
    EXPECT_EQ(std::string(out), "a" + r + r);
    opljcode_close(&context_);

    Install("b2wricnv", install_.Path("iconv"));
    opljcode_open(&context_);
    ASSERT_NE(context_.library, nullptr);
    Case converted[] = {
        {"Shift_JIS", kHyouSo + "x", "\xE8\xA1\xA8\xE3\x82\xBDx", 0},
        {"no Shift_JIS bytes",
         "\x80"
         "a\xFD" +
             kHyouSo,
         r + "a" + r + "\xE8\xA1\xA8\xE3\x82\xBD", 2},
        {"cut lead byte at the end", "ab\x95", "ab" + r, 1},
        {"lead byte before a byte that trails no character", "\x95\x0A", r + "\x0A", 1},
    };
    for (const Case& c : converted) {
        std::string out(3 * c.in.size() + 1, '#');
        EXPECT_EQ(oplsjto8j_replacing(&context_, out.data(), c.in.data(), c.in.size()), c.replaced) << c.name;
        EXPECT_EQ(std::string(out.c_str()), c.want) << c.name;
    }
    char euc[32];
    // Of the four bytes, C9 BD is one character, FF is replaced and "a" passes.
    EXPECT_EQ(oplujto8j_replacing(&context_, euc, "\xC9\xBD\xFF" "a", 4), 1u);
    EXPECT_EQ(std::string(euc), "\xE8\xA1\xA8" + r + "a");
}

// A character that does not convert is one replacement, whatever its bytes: a Shift_JIS or EUC-JP
// pair that has no character is replaced whole and the next one converts from its own first byte;
// a character the target code lacks is the code page's "?"; a NUL is replaced like any byte that
// is no text.
TEST_F(ConversionTest, EachCharacterThatDoesNotConvertIsOneReplacement) {
    Install("b2wricnv", install_.Path("iconv"));
    opljcode_open(&context_);
    ASSERT_NE(context_.library, nullptr);
    using Replacing = size_t (*)(const OPLJCODE*, char*, const char*, size_t);
    const std::string r = "\xEF\xBF\xBD";
    const std::string a_i_u_euc = "\xA4\xA2\xA4\xA4\xA4\xA6", a_i_u_utf8 = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";
    // opl8jto8j_replacing cannot be listed, as it takes no context. Inputs with a NUL are built
    // with an explicit length, since a plain literal would end there. In the UTF-8 to Shift_JIS
    // row, the accented letter, the euro sign and the emoji become one "?" each, whatever their
    // byte count.
    struct Case {
        const char* name;
        Replacing convert;
        std::string in, want;
        size_t replaced;
    } cases[] = {
        {"Shift_JIS pair without a character, then a", oplsjto8j_replacing, "\x85\x9F\x82\xA0", r + "\xE3\x81\x82", 1},
        {"Shift_JIS lead before a byte that cannot trail", oplsjto8j_replacing, "\x85\x0A\x82\xA0",
         r + "\n\xE3\x81\x82", 1},
        {"Shift_JIS lead cut by a NUL", oplsjto8j_replacing, std::string("x\x85\0y", 4), "x" + r + r + "y", 2},
        {"EUC pair without a character, then a i u", oplujto8j_replacing, "\xA9\xA1" + a_i_u_euc, r + a_i_u_utf8, 1},
        {"EUC lead before a byte that cannot trail", oplujto8j_replacing, "\xA9" "a" + a_i_u_euc, r + "a" + a_i_u_utf8,
         1},
        {"EUC three-byte form without a character", oplujto8j_replacing, "\x8F\xA1\xA1" "z", r + "z", 1},
        {"NUL in EUC", oplujto8j_replacing, std::string("a\0b", 3), "a" + r + "b", 1},
        {"UTF-8 lacking in Shift_JIS", opl8jtosj_replacing, "caf\xC3\xA9 \xE2\x82\xAC" "1 \xF0\x9F\x98\x80 "
         "\xE3\x81\x82", "caf? ?1 ? \x82\xA0", 3},
        {"no UTF-8 into Shift_JIS", opl8jtosj_replacing, "a\xFF\xE3\x81" "b", "a???b", 3},
        {"UTF-8 into EUC: JIS X 0212 kept, an emoji replaced", opl8jtouj_replacing, "\xC3\xA9\xF0\x9F\x98\x80",
         "\x8F\xAB\xB1?", 1},
        {"Shift_JIS pair without a character into EUC", oplsjtouj_replacing, "\x85\x9F\x82\xA0", "?\xA4\xA2", 1},
        {"EUC pair without a character into Shift_JIS", oplujtosj_replacing, "\xA9\xA1\xA4\xA2", "?\x82\xA0", 1},
    };
    for (const Case& c : cases) {
        // Sized for UTF-8 output, which also covers the 2 x length + 1 bytes the other targets
        // need.
        std::string out(3 * c.in.size() + 1, '#');
        EXPECT_EQ(c.convert(&context_, out.data(), c.in.data(), c.in.size()), c.replaced) << c.name;
        EXPECT_EQ(std::string(out.c_str()), c.want) << c.name;
    }
}

TEST_F(ConversionTest, LibraryChoiceFollowsTheRegistry) {
    Install("b2wricnv", install_.Path("iconv"));
    Install("b2weicnv", shared_.path());
    platform::RegSetValue(RegHive::LocalMachine, OPLJCODE_SHARED_KEY, "insdir", RegValue::Sz(shared_.path() + "//"));
    opljcode_open(&context_);
    EXPECT_EQ(LoadedFrom(), "libb2weicnv.so");
    // Close before each reopening: opljcode_open clears the context, so the handles of the earlier
    // load would be lost.
    opljcode_close(&context_);

    // With this value present the shared folder is passed over, although its library is still in
    // place.
    platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, "QVICONV_ENABLE", RegValue::Sz(""));
    opljcode_open(&context_);
    EXPECT_EQ(LoadedFrom(), "libb2wricnv.so");
    opljcode_close(&context_);

    // Makes the shared folder eligible again, so that the next open falls back because of the
    // removed library alone.
    platform::RegDeleteValue(RegHive::LocalMachine, AL_HOST_KEY, "QVICONV_ENABLE");
    fs::remove(shared_.Path("libb2weicnv.so"));
    opljcode_open(&context_);
    EXPECT_EQ(LoadedFrom(), "libb2wricnv.so"); // the shared folder has none
    opljcode_close(&context_);

    // With the shared library gone too, neither place yields a converter, and the open leaves
    // library NULL.
    platform::RegDeleteValue(RegHive::LocalMachine, AL_HOST_KEY, "XQ FullPathName");
    opljcode_open(&context_);
    EXPECT_EQ(context_.library, nullptr);
}

} // namespace
