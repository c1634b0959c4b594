// Pieces of the content matching that the record cutters and the tests use directly.
//
// - Path steps against the open elements (innermost last): a tag step names the element, -2 is
//   one element of any tag, -1 any number of levels (none included); the first step must be the
//   record's top element unless it is -1; a -2 step directly before a -1 step never matches.
// - Values are compared as text (bytewise over the shorter length, then the shorter is smaller)
//   or as numbers parsed once: bytes before the first digit set the sign class ('-' negative,
//   any other byte not negative; a '.' there starts the fraction), ',' is skipped in the integer
//   part, leading zeros and trailing fraction zeros do not count, and a value without any digit
//   is not a number (every numeric comparison on it fails). An empty value never holds.
#pragma once

#include <stdint.h>

#include "selsrc/selKarama.h"
#include "selsrc/selScan.h"
#include "selsrc/selSigma.h"

bool selPathMatches(const int32_t* steps, int32_t n, const int32_t* tags, int32_t depth);
void selParseValue(SelValueCache* value);
// True when `value` stands to the output's constant as its operator asks.
bool selCompareValue(SelValueCache* value, const SelPathOutput* comparison);
// A numeric comparison's order of a parsed number (not notNumber) against the output's constant.
int selNumericOrder(const SelValueCache* value, const SelPathOutput* comparison);
// Orders the constants of numeric comparisons so that every number's selNumericOrder against them
// falls (never rises) along the order: negative constants first, largest first, then the others,
// smallest first.
bool selConstantBefore(const SelPathOutput* a, const SelPathOutput* b);
// Counts one keyword output ending at record-relative `offset` (one-part keywords when their path
// matches; later parts of multi-part keywords by their distance rule).
void selHitKeyword(SelScan* s, const SelOutput& out, int32_t offset, bool inCdata, bool csv);
