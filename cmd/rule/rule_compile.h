// The rule compile run: rule sources ("qvezrrule_<name>.ini", language in rule_source.h) into
// compiled rules (BINRULE, binrule_format.h), and the listing of sources and compiled rules.
//
// Places: sources in "<etc>/rule" (a listed name that holds a "/" is used as a path as it is);
// register mode writes "<data>/rule/<source name lower-cased, less its last 4 bytes>.bin", test
// compile "<var>/tmp/<source name less its last 4 bytes>.bin" (case kept). Both are written to the
// same name ending in ".tmp" and then renamed over the compiled file in one step, so a compiled
// rule is never missing while it is replaced, and a failed compile leaves the older one as it was.
//
// Per file the line counter starts at 1 with the first physical line; blank and comment lines may
// stand anywhere; a file is optional comments followed by [Filter] sections, each its "[Filter]"
// line, one Pattern line before any other key, then parameter lines. Structure errors: 1050 key
// before any section, 1060 section without Pattern (named by its "[Filter]" line), 1061 key before
// the Pattern, 1062 second Pattern. After every line message the line is echoed on standard error.
// A section with a Pattern and no parameter line leaves nothing in the compiled file.
//
// Modes: 1 check (nothing written; every line still parsed after an error so that all line errors
// are listed), 2 test compile, 3 register (the source name printed on standard output when it is
// registered); any other value acts as 1. In modes 2 and 3 a file stops at its first error. The
// result of a run is the first error of any file; later files are still compiled.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "cmdframe.h"
#include "logcnvt_itemdef.h"
#include "rule_result.h"

#define RULELIST_NAME_SIZE 512
#define RULE_PREFIX "qvezrrule_"
#define RULE_SOURCE_EXTENSION ".ini"
#define RULE_BINARY_EXTENSION ".bin"
#define RULE_TEMP_EXTENSION ".tmp"
#define RULE_EXTENSION_LENGTH 4
#define RULE_NAME_MAX 80 /* bytes between the prefix and the extension */
#define RULE_FOLDER "rule"
#define RULE_TEST_FOLDER "tmp"
#define RULE_LINE_GROWTH 1024

#define RULE_MODE_CHECK 1
#define RULE_MODE_TEST 2
#define RULE_MODE_REGISTER 3

#define RULE_LIST_SOURCES 1 /* get_rulelist: the sources of "<etc>/rule"; else "<data>/rule" */

// A chain of rule file names; a caller may build a one-node chain itself (zeroed node).
struct RULELIST {
    RULELIST* next;
    char name[RULELIST_NAME_SIZE];
};

// Appends to *list, in the folder's listing order, the names of "<etc>/rule/*.ini" (which 1) or
// "<data>/rule/*.bin" (else) that are 7-bit, begin with "qvezrrule_" and end with the extension
// (both in any case) and have 1 to 80 bytes between them; with as_ini 1 each name's last 4 bytes
// become ".ini". 0; 103 without context or list; 114 (message 1010, the chain freed); 115 when
// the folder cannot be read (message 3109 with the folder).
int get_rulelist(CMDINFO* info, int which, int as_ini, RULELIST** list);
// Frees the chain and sets *list to NULL.
void free_rulelist(RULELIST** list);

// Compiles every listed file in `mode` (header comment): 0 when all compiled or checked cleanly,
// 103 without context, the item definition reader's 114 / 115, else the first error of the run
// (111 format, 114 memory, 115 read, 116 write, 255 internal). Without files 0 at once.
int conv_txtrule(CMDINFO* info, RULELIST* files, int mode);

// The compiled file a source name is registered as (mode 3) or test-compiled to (mode 2).
std::string CompiledRulePath(const CMDINFO* info, const char* source, int mode);

// The next line of a rule source into *line, its LF and a CR before it removed: 0 (also for a last
// line without LF), 2 at the end of the file, 114 memory, 115 read error.
int read_ruleline(std::string* line, FILE* file);
