// Checks of the parsed join parameters against each other, and the escape processing of CSV
// column names and literals.
//
// The checks run in a fixed order and the first failure ends them: input and output type, the
// journal, the masters, the ListDef groups and their items (names unique over all files), the
// output items (each names an item of some group), the join conditions (journal items on the left, the items of exactly
// one master on the right, one condition per master) and the record node.
#pragma once

#include <stdint.h>

#include <string>

#include "rplsrc/rplContext.h"

// 0; -8 input type, -10 output type, -40 journal, -41 masters, -42 item lists, -45 conditions,
// -43 output items, -44 record node; each with its message. Sets the context's input type, group file kinds and
// indexes, term item indexes and item usages.
int rplChkJCondDef(ReplaceContext* context, JoinParseInfo* parse);

// XML item path: "/step/.../text()" with at least one element step of item-name characters,
// none "*". 0 or -42.
int rplParChkText(ReplaceContext* context, const std::string& path);
// Record node path: "/step/..." of item-name characters, none "*", not ending in "/". 0 or -44.
int rplParChkPath(ReplaceContext* context, const std::string& path);

// Escape processing in place: a leading double quote drops the first and last byte; "\S" gives
// the full-width space of the character code, "\n" the handle's line feed, "\s" a space, "\t" a
// TAB, any other escaped character itself. 0; -4 for a backslash at the end or an invalid
// character.
int rplConvEscString(std::string* text, ReplaceContext* context);

// Moves the checked parse block into the stored settings: escaped CSV column names and literals,
// XML element ids (one table for all paths, ids from 1), the conditions indexed by master, the
// output-name list and the formula set. 0; -40 / -41 for a column name that cannot be escaped
// (05115), -45 for a literal (05101).
int rplSetJcondInfo(ReplaceContext* context, JoinParseInfo* parse);
