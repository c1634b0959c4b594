// The installer's main sequence. The program acts by its name (the base name, compared without
// regard to letter case over the length of each prefix):
//   "setup"    (5 characters)  installs the tool set from the current folder into the host's folder
//   "unsetup"  (7 characters)  checks that nothing uses the tool set, removes the console plug-ins
//                              and starts the removal copy
//   "_unsetup" (8 characters)  removes the tool set's folder and registry keys
// Any other name waits for a key and exits 1. The exit codes are those of setup_text.h.
#pragma once

#include <cstdio>

namespace qv::setup {

enum class Mode { Unknown = 0, Install = 1, StartRemoval = 2, Removal = 3 };

// The mode of the program path.
Mode ModeOfName(const char* program);

// Runs the mode of `program` with the answers read from `in` and the texts printed to `out`;
// the exit code.
int SetupMain(const char* program, std::FILE* in, std::FILE* out);

} // namespace qv::setup
