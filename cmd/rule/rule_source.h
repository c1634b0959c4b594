// The rule source language: how one line of a normalization rule source is parsed and checked.
//
//   ; comment           ("; EnableVariable=<name>" enables a comment-enabled variable)
//   [Filter]            exactly so, nothing after the "]"
//   Pattern=<regular expression>                    one part, 1-2048 bytes, must compile
//   PositionParam=<separator>,<order>[-],<target>[,<source>]
//   CsvParam=<order>[-],<target>[,<source>]
//   TitleParam=<text before>,<text after>,<order>,<target>[,<source>]
//   SetParam=<fixed text>,<target>
//   ColumnParam=<start column>,<length>,<target>[,<source>]
//
// Bytes of value 0x20 or less at the start of a line are skipped. The key is the text before the
// first "=" that is no byte of a double-byte character (walked by the ANSI code page), with its
// trailing bytes of value 0x20 or less cut; the value is everything after that "=", unchanged.
// Values other than Pattern's are split at commas: "\" takes the next character literally ("\t"
// is a tab, a final "\" is dropped), double-byte characters are copied whole, parts are not
// trimmed; at most RULE_PART_MAX parts of at most RULE_PART_LENGTH_MAX bytes. An order is 1 to 3
// characters that strtoul reads completely, 1-999, with an optional final "-" (to the end) where
// the key allows it. Variables come from the item definition file; the first of a line is the
// target and counts against its limit per section, the optional last one is the source.
//
// Messages go to standard error (AR_pfmt) with the line number text and the source path: 1010
// memory, 1050 / 1051 / 1055 section lines, 1052 keys, 1053 variables, 1054 values.
// Single-threaded: the separator remembered for a section's PositionParams is process-wide.
#pragma once

#include <stdint.h>

#include <string>

#include "cmdframe.h"
#include "logcnvt_itemdef.h"
#include "rule_regexp.h"
#include "rule_result.h"

#define RULE_PART_MAX 5
#define RULE_PART_LENGTH_MAX 2048
#define RULE_TEXT_MAX 1024 /* TitleParam texts and the SetParam text */
#define RULE_ORDER_DIGITS_MAX 3
#define RULE_ORDER_MAX 999
#define RULE_COLUMN_MAX 2048
#define RULE_PATTERN_MAX 2048
#define RULE_KEY_PATTERN 1 /* key kind of Pattern; the parameter kinds are those of the BINRULE */
#define RULE_SECTION_FILTER "Filter"
#define RULE_ENABLE_VARIABLE "EnableVariable"
#define RULE_DEFAULT_SEPARATOR ' '

// The parse result of one line; every text is empty and every number 0 until the line sets it.
struct LINETOKEN {
    char separator[2] = {0, 0}; // PositionParam's separator byte and a NUL
    char to_end = 0;            // 1 when the order ended in "-"
    std::string section;        // "Filter" for a section line
    std::string key;
    std::string value; // the whole value, for messages
    int32_t part_count = 0;
    std::string parts[RULE_PART_MAX];
    int32_t kind = 0; // RULE_KEY_PATTERN or a FilterKeyKind
    int32_t order = 0;
    int32_t start_column = 0;
    int32_t length = 0;
    int32_t target_item = 0;
    int32_t source_item = 0; // 0 when the line names no source
    std::string pattern;
    std::string title1;
    std::string title2;
    std::string set_text;
};

// Parses and checks one line: RULE_OK for a section or key line (token filled), RULE_NOTHING for a
// blank line or a comment, RULE_FORMAT_ERROR or RULE_NO_MEMORY after the message,
// RULE_NO_ARGUMENT for a missing context, line or token.
int conv_iniline(CMDINFO* info, const char* line, LINETOKEN* token, const char* lineno, const char* path,
                 SAVEVAR* vars);
// The steps of conv_iniline over the line behind its leading blanks; each 0 or its error.
// get_inisection gives RULE_NOTHING when the line is no section header.
int get_inisection(CMDINFO* info, const char* text, LINETOKEN* token, const char* lineno, const char* path);
int get_inikey(CMDINFO* info, const char* text, LINETOKEN* token, const char* lineno, const char* path);
int get_inivalue(CMDINFO* info, const char* text, LINETOKEN* token, const char* lineno, const char* path);
int check_inivalue(CMDINFO* info, LINETOKEN* token, const char* lineno, const char* path, SAVEVAR* vars);
// Back to the empty token.
void free_linetoken(CMDINFO* info, LINETOKEN* token);

// 0 with *order (and *to_end when dash_allowed and the text ends in "-"), -1 with *order 0.
int check_strorder(CMDINFO* info, const char* text, int dash_allowed, int32_t* order, char* to_end);
// The item number of the first enabled variable of that name, -1 when there is none.
int check_savevariable(CMDINFO* info, SAVEVAR* vars, const char* name);
// Counts a use on the first variable of that name: the new count, or -1 when the name is unknown
// or its positive limit is reached.
int count_savevariable(CMDINFO* info, SAVEVAR* vars, const char* name);
// Every counter to 0, every comment-enabled variable (state 0) back to -1.
void reset_savevariable(CMDINFO* info, SAVEVAR* vars);
// A comment line (its ";" included): "EnableVariable=<name>" sets the first variable of that name
// from -1 to 0. Nothing is reported.
void do_comment(CMDINFO* info, const char* comment, SAVEVAR* vars);

// The rule compiler's pattern check, called by the Pattern key's value check: the program of a
// Pattern after its leading ".*" pairs are dropped, NULL when it does not compile; the caller
// reports 1054 and releases the program (free_regprog). Not the normalizer's routine of the same
// name (logcnvt_readrule.h), which compiles into a loaded filter and reports 3208 itself.
qv::rule::regexp* chgreg(CMDINFO* info, const char* pattern);
void free_regprog(qv::rule::regexp** program);

// The separator that empty PositionParam separators take; cleared at each file and section start.
void ClearRememberedSeparator(void);
