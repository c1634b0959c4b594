// The query language parser: one search expression into its SelQueryLogic.
//
// The expression (1 to 65535 bytes in the handle's character code) is only ever data: no piece of
// it is used as a format, a path or a command. A refused expression gives message 05110 and -84
// with a trace line naming the rule; memory shortage 03000 and -3; an impossible state 03005, -1.
// A failed parse leaves the query's logic empty.
//
// Recursion is bounded: selCreateLogicFormula calls itself once per filter and filters nest at
// most 8 deep; groups and extended-keyword levels use counters and the level stack.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "selsrc/selOptions.h"
#include "selsrc/selQueryLogic.h"

// Parses `text` into query->logic (character code, input type and separators from options;
// references checked against set). 0, or -84 / -3 / -1.
int selEnterKeywords(SelQuery* query, const char* text, const SelOptions* options, const SelQuerySet* set,
                     QevaMsgContext* ctx);
