// The rule control command qvezrrulectl: registers rule sources of "<etc>/rule" as compiled rules
// of "<data>/rule" (-A file|ALL), deletes compiled rules (-D file|ALL), checks a source without
// registering it (-C file|/path/file) and, without options, lists the registered rules.
//
// File arguments of -A and -D are bare file names (neither "/" nor "\"), so that no argument can
// name a file outside the rule folders; -C also takes a full path ("/..."). A name is
// "qvezrrule_<1-80 bytes>.ini", 7-bit, prefix and suffix in any case; "ALL" is exact case. At most
// RULECTL_RULE_LIMIT rules may be registered. Replacing a registered rule, and deleting all rules,
// ask first (one character from standard input; only "y" or "Y" goes on).
#pragma once

#include <stdint.h>

#include "cmdframe.h"
#include "rule_compile.h"

#define RULECTL_RULE_LIMIT 100
#define RULECTL_ARG_MAX 94        /* -A, -D */
#define RULECTL_CHECK_ARG_MAX 256 /* -C */
#define RULECTL_NAME_MIN 15       /* prefix, one byte of name, suffix */
#define RULECTL_ALL "ALL"
#define RULECTL_FILE_SIZE 512

#define RULECTL_MODE_REGISTER 1
#define RULECTL_MODE_DELETE 2
#define RULECTL_MODE_CHECK 3
#define RULECTL_MODE_LIST 4

#define RULECTL_FAILED 255

struct RULECTLOPT {
    int mode;
    int all;
    char file[RULECTL_FILE_SIZE + 1];
};

// 0 with the options, or RULECTL_FAILED after the refusal's message (1015, 1017, 1027, 1031).
int CheckOption(CMDINFO* info, int argc, char** argv, RULECTLOPT* option);
// The operations; 0 or their failure (messages printed), as the command's main reports them.
int AddNormalizationRule(CMDINFO* info, const RULECTLOPT* option);
int DelNormalizationRule(CMDINFO* info, const RULECTLOPT* option);
int CheckNormalizationRule(CMDINFO* info, const RULECTLOPT* option);
int ListNormalizationRule(CMDINFO* info);
// The number of rules registered after `sources` are: the sources plus every registered rule that
// none of them replaces (same length, equal without regard to case but for the last 4 bytes).
int count_rulelist(const RULELIST* sources, const RULELIST* registered);
// The whole command after a successful start: options, operation, summary message; the exit code.
int RunRuleControl(CMDINFO* info);
