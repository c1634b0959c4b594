// Option parser in the manner of getopt, with its state in the caller's record so that several
// parsers may run. A letter followed by ":" in the option letters takes an argument.
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SCOPTSTATE {
    char* optarg; /* argument of the current option, or NULL */
    int optind;   /* index of the next word; 0 counts as 1 */
    int optopt;   /* the current option letter */
    int optpos;   /* position of the next letter within a word of grouped letters, 0 between words */
} SCOPTSTATE;

// The next option letter; '?' for an unknown letter (the rest of its word is skipped) or a missing
// argument; -1 at the end of the options: no more words, a word not starting with "-", "-" alone,
// a word starting with "--" (passed over), or a letter taking an argument that is not the first
// letter of its word.
QV_EXPORT int SCgetopt(int argc, char* const argv[], const char* letters, SCOPTSTATE* state);

#ifdef __cplusplus
}
#endif
