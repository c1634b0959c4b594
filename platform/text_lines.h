// Reading text-mode files line by line: a line ends at LF, a CR before the LF is dropped (files
// keep the original's CR LF line ends), and a last line without line end counts as a line.
#pragma once

#include <cstdio>
#include <string>

namespace lumc {

// Reads the next line of `file` without its line end into *line, keeping at most `maxLength`
// characters; the rest of a longer line is skipped, so line counting stays right. Returns false at
// the end of the file when no character was read.
bool ReadTextLine(FILE* file, size_t maxLength, std::string* line);

}  // namespace lumc
