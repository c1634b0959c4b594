// Results of the rule compiler's routines, of the line routines up to the whole compile run.
#pragma once

#define RULE_OK 0
#define RULE_NOTHING 2 /* a blank or comment line; the end of a file for read_ruleline */
#define RULE_NO_ARGUMENT 103
#define RULE_FORMAT_ERROR 111
#define RULE_NO_MEMORY 114
#define RULE_READ_FAILED 115
#define RULE_WRITE_FAILED 116
#define RULE_INTERNAL 255
