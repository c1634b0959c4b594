#include "setup_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::setup {
namespace {

// The texts as the user reads them, written here in UTF-8 independently of the program's escapes.
const std::string kInputErrorLine = "入力エラーです。\n";

struct Answer {
    std::string input;
    char expected;
    int input_errors;
};

class ConfirmTest : public ::testing::TestWithParam<Answer> {};

TEST_P(ConfirmTest, AnswersLineByLine) {
    const Answer& answer = GetParam();
    std::FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    std::fwrite(answer.input.data(), 1, answer.input.size(), in);
    std::rewind(in);
    char* printed = nullptr;
    size_t printed_size = 0;
    std::FILE* out = open_memstream(&printed, &printed_size);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Confirm(in, out, "Q?"), answer.expected);
    std::fclose(in);
    std::fclose(out);
    std::string expected = "Q? ";
    for (int i = 0; i < answer.input_errors; ++i)
        expected += kInputErrorLine;
    EXPECT_EQ(std::string(printed, printed_size), expected); // the question is never repeated
    std::free(printed);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmTest,
                         ::testing::Values(Answer{"y\n", 'Y', 0}, Answer{"yes\n", 'Y', 0}, Answer{"Yes\n", 'Y', 0},
                                           Answer{"YES\n", 'Y', 0}, Answer{"n\n", 'N', 0}, Answer{"no\n", 'N', 0},
                                           Answer{"x\ny\n", 'Y', 1}, Answer{"ye\n\nyess\nNo\n", 'N', 3},
                                           // Windows line ends of piped text, and a last line without one.
                                           Answer{"y\r\n", 'Y', 0}, Answer{"YES", 'Y', 0},
                                           // End of input: nobody said yes.
                                           Answer{"", 'N', 0}, Answer{"x\n", 'N', 1},
                                           // A line longer than an answer line is read in pieces, each one an answer.
                                           Answer{std::string(255, 'y') + "y\n", 'Y', 1}));

} // namespace
} // namespace qv::setup
