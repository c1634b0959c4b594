// The picture compiler: rejections, codes, header counts and flags.
#include "picture_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using luwce::CompiledPicture;
using luwce::CompileOutcome;
using luwce::CompilePicture;

// Passes the string's own size instead of relying on a terminator, so the row holding a zero byte
// reaches the compiler with all three bytes and is refused for that byte.
CompileOutcome Compile(const std::string& picture, CompiledPicture* out) {
    return CompilePicture(reinterpret_cast<const uint8_t*>(picture.data()), static_cast<int>(picture.size()), out);
}

// Stops at outputLength, so the end code is left out here and has to be checked on its own. A
// rejected picture has length 0 and gives an empty vector.
std::vector<int> Codes(const CompiledPicture& p) { return std::vector<int>(p.codes, p.codes + p.outputLength); }

// One byte, equal to kCurrencySymbol. A '$' is no picture character and fails as kBadPicture.
const std::string kYen(1, '\x5C');

// Length and bytes are checked before composition, so a picture with both faults reports
// kBadPicture: in "9(5)" the '5' decides, although the '(' is also out of place.
TEST(PictureCompiler, RejectsBadPicturesAndBrokenRules) {
    struct Case {
        std::string picture;
        CompileOutcome outcome;
    };
    // Near pairs mark the edges of the rules. "9Z" compiles but "9,Z" does not, because rule 8
    // needs an insertion character between the two. "+9-" has two sign kinds with one run each,
    // while "+9+" makes two runs of '+', since a '9' ends a run. "+V9" fails as a fixed sign
    // before 'V', but the floating run in "++V.99" may stand there.
    const Case cases[] = {
        {"9(5)", CompileOutcome::kBadPicture},
        {"$99", CompileOutcome::kBadPicture},
        {"", CompileOutcome::kBadPicture},
        {std::string(81, '9'), CompileOutcome::kBadPicture},
        {std::string("9\0" "9", 3), CompileOutcome::kBadPicture},
        {"9z", CompileOutcome::kBadPicture},
        {"ZZ**", CompileOutcome::kBadComposition},
        {"Z*", CompileOutcome::kBadComposition},
        {"+9+", CompileOutcome::kBadComposition},
        {"S9S", CompileOutcome::kBadComposition},
        {"+Z+", CompileOutcome::kBadComposition},
        {kYen + "9" + kYen, CompileOutcome::kBadComposition},
        {"9,Z", CompileOutcome::kBadComposition},
        {"99.ZZ", CompileOutcome::kBadComposition},
        {"ZZ9.ZZ", CompileOutcome::kBadComposition},
        {"(-9)", CompileOutcome::kBadComposition},
        {"(9-", CompileOutcome::kBadComposition},
        {"(+9)", CompileOutcome::kBadComposition},
        {"9)", CompileOutcome::kBadComposition},
        {"(9)9", CompileOutcome::kBadComposition},
        {"9(9", CompileOutcome::kBadComposition},
        {"VV9", CompileOutcome::kBadComposition},
        {"9V9V9", CompileOutcome::kBadComposition},
        {"9EE9", CompileOutcome::kBadComposition},
        {"9E*9", CompileOutcome::kBadComposition},
        {"+V9", CompileOutcome::kBadComposition},
        {"9+E9", CompileOutcome::kBadComposition},
        {"+,V9", CompileOutcome::kBadComposition},
        {"9+9", CompileOutcome::kBadComposition},
        {"9++", CompileOutcome::kBadComposition},
        {"V+9", CompileOutcome::kBadComposition},
        {"+-", CompileOutcome::kBadComposition},
        {"S+9", CompileOutcome::kBadComposition},
        {"+9-", CompileOutcome::kCompiled},
        {"S9+", CompileOutcome::kCompiled},
        {"9Z", CompileOutcome::kCompiled},
        {"9*", CompileOutcome::kCompiled},
        {"(E+", CompileOutcome::kCompiled},
        {"++E99", CompileOutcome::kCompiled},
        {"++V.99", CompileOutcome::kCompiled},
        {"9999-", CompileOutcome::kCompiled},
        {"9999S", CompileOutcome::kCompiled},
        {"V+", CompileOutcome::kCompiled},
        {"9" + kYen, CompileOutcome::kCompiled},
        {"+" + kYen + kYen + "9", CompileOutcome::kCompiled},
        {kYen + "ZZ9", CompileOutcome::kCompiled},
        {"S9ES9", CompileOutcome::kCompiled},
        {"+9E+9", CompileOutcome::kCompiled},
        {"(ZZ9)", CompileOutcome::kCompiled},
        {"(**9)", CompileOutcome::kCompiled},
        {"(" + kYen + "99)", CompileOutcome::kCompiled},
        {"(9E99)", CompileOutcome::kCompiled},
    };
    for (const Case& c : cases) {
        CompiledPicture p;
        // EXPECT lets the remaining rows run after a mismatch, and the streamed picture tells
        // which row failed.
        EXPECT_EQ(Compile(c.picture, &p), c.outcome) << c.picture;
    }
}

TEST(PictureCompiler, CodesCountsAndFlags) {
    struct Case {
        std::string picture;
        std::vector<int> codes;
        // The mantissa count includes the fraction digits: "ZZV.Z9" has 4 and 2. In the flags 0x01
        // is set on every success, a mantissa 'Z' adds 0x40, a mantissa '*' adds 0x50 and an
        // exponent 'Z' adds 0x20.
        int mantissa, fraction, exponent, flags;
    };
    const std::vector<int> twenty6(6, 20);
    // The codes are those left after the backward pass from the rightmost '9'. "+++V.++" has no
    // '9' and keeps 41 after the point; "+++V.++9" turns both into 20. The first symbol of a run
    // holds no digit, so five '+' count as 4 mantissa digits.
    const Case cases[] = {
        {"-9V.99999ES99", {71, 20, 112, 20, 20, 20, 20, 20, 100, 114, 20, 20}, 6, 5, 2, 0x01},
        {"S9V.999999ES99", {65, 20, 112, 20, 20, 20, 20, 20, 20, 100, 114, 20, 20}, 7, 6, 2, 0x01},
        {"ZZ,ZZ9", {22, 22, 83, 22, 22, 20}, 5, 0, 0, 0x41},
        {"******9", {24, 24, 24, 24, 24, 24, 20}, 7, 0, 0, 0x51},
        {std::string(6, '\x5C') + "9", {26, 27, 27, 27, 27, 28, 20}, 6, 0, 0, 0x01},
        {"+++V.++", {38, 39, 40, 112, 41, 41}, 4, 2, 0, 0x01},
        {"+++V.++9", {38, 39, 40, 112, 20, 20, 20}, 5, 3, 0, 0x01},
        {"9E+++", {20, 100, 38, 39, 40}, 1, 0, 2, 0x01},
        {"+,+9", {38, 81, 40, 20}, 2, 0, 0, 0x01},
        {"+B+9", {38, 95, 40, 20}, 2, 0, 0, 0x01},
        {"9,999", {20, 80, 20, 20, 20}, 4, 0, 0, 0x01},
        {"9V,99", {20, 80, 20, 20}, 3, 2, 0, 0x01},
        {"-----9", {44, 45, 45, 45, 46, 20}, 5, 0, 0, 0x01},
        {"+,999", {68, 80, 20, 20, 20}, 3, 0, 0, 0x01},
        {"++,9", {38, 42, 82, 20}, 2, 0, 0, 0x01},
        {"(9,999)", {110, 20, 80, 20, 20, 20, 111}, 4, 0, 0, 0x01},
        {"ZZV.Z9", {22, 22, 112, 20, 20}, 4, 2, 0, 0x41},
        {"ZZZV.ZZE99", {22, 22, 22, 112, 20, 20, 100, 20, 20}, 5, 2, 2, 0x41},
        {"ZZZZ9V99", {22, 22, 22, 22, 20, 20, 20}, 7, 2, 0, 0x41},
        {"9EZ9", {20, 100, 22, 20}, 1, 0, 2, 0x21},
        {"ZZB,ZZ9", {22, 22, 95, 83, 22, 22, 20}, 5, 0, 0, 0x41},
        {"++,+++,++9", {38, 39, 81, 39, 39, 39, 81, 39, 40, 20}, 7, 0, 0, 0x01},
        {"9V9.9", {20, 20, 112, 20}, 3, 2, 0, 0x01},
        {"(E+", {110, 101, 68}, 0, 0, 0, 0x01},
        {"(B,9)", {110, 95, 80, 20, 111}, 1, 0, 0, 0x01},
    };
    for (const Case& c : cases) {
        CompiledPicture p;
        // ASSERT ends the whole test here, because the checks below mean nothing for a picture
        // that was not compiled.
        ASSERT_EQ(Compile(c.picture, &p), CompileOutcome::kCompiled) << c.picture;
        EXPECT_EQ(Codes(p), c.codes) << c.picture;
        // The end code sits just past the last output position; the codes array has one element
        // more than the longest picture for it.
        EXPECT_EQ(p.codes[p.outputLength], 0xFF) << c.picture;
        EXPECT_EQ(p.mantissaDigits, c.mantissa) << c.picture;
        EXPECT_EQ(p.fractionDigits, c.fraction) << c.picture;
        EXPECT_EQ(p.exponentDigits, c.exponent) << c.picture;
        EXPECT_EQ(p.flags, c.flags) << c.picture;
    }
    CompiledPicture p;
    ASSERT_EQ(Compile("-9V.99999ES99", &p), CompileOutcome::kCompiled);
    // The picture has 13 characters but 12 output positions, because 'V' produces no code.
    EXPECT_EQ(p.outputLength, 12);
}

} // namespace
