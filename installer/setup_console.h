// The installer's dialogue on the console: the yes/no question and the closing key press.
#pragma once

#include <cstdio>

namespace qv::setup {

// Bytes of one answer line (the rest of a longer line is read as the next answer).
inline constexpr int kAnswerLineMax = 255;

// Prints the question and one blank, then reads answer lines from `in`: each is cut at its first
// new line (a carriage return before it is dropped, as text-mode input does) and upper-cased;
// "Y"/"YES" give 'Y', "N"/"NO" give 'N', and any other line prints the input-error text and reads
// the next line without asking again. End of input counts as 'N', so that nothing is changed when
// nobody answers.
char Confirm(std::FILE* in, std::FILE* out, const char* question);

// Prints a new line and the press-any-key text, then waits for one key from the controlling
// terminal, read without echo and without waiting for a new line; the terminal's settings are
// restored afterwards. Without a terminal, or at its end, it goes on at once.
void WaitKey(std::FILE* out);

} // namespace qv::setup
