// Search objects: how a merged keyword condition becomes the byte strings of the keyword automata.
//
// - Numeric constants are held as a sign class (2 zero or positive, 3 negative) and digit strings.
// - Keyword texts become bytes (selChgEntCode): escapes, the anchors 0x05 / 0x06 (or the
//   separator byte in word mode), "\n" as CR LF in CRLF mode, doubled quotes in CSV.
// - A term's items are read into parts (selChgFormRst): wildcard runs, near terms and word marks
//   open new parts with an interval descriptor between them, and a part whose ranges and
//   alternatives would multiply to 16384 strings or more is split, the next part following
//   without a gap.
// - Every combination of the items' variants is one string (the last item varies fastest);
//   "==" and "!==" frame it with 0x05 and 0x06 so the whole value must match.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "q7mzQeva.h"
#include "selsrc/selOptions.h"
#include "selsrc/selQueryLogic.h"
#include "selsrc/selSigma.h"

enum {
    SEL_VARIANT_LIMIT = 16384,
    // At most this many part boundaries split a keyword into variant lists (2^bits lists); beyond
    // it a boundary behind partly separator-ended strings keeps mode 2 for all of them.
    SEL_VARIANT_LEVEL_BITS = 6
};

struct SelNumConstant {
    int32_t signClass = 2;
    std::string integer;  // digits without leading zeros; "0" when none
    std::string fraction; // significant fraction digits (up to the last non-zero one)
};

struct SelPart {
    std::vector<SelItem> items;
    int32_t wordFlag = 0;
    int32_t pathNumber = 0;
    int32_t endFlag = 0;
};

struct SelPartList {
    std::vector<SelPart> parts;
    std::vector<SelInterval> intervals; // intervals[i] lies between parts i and i+1 (a final one may follow)
};

// Context of the byte conversion.
struct SelObjContext {
    const SelOptions* options = nullptr;
    int32_t lineFeedMode = 1;
};

SelNumConstant selCreateNumOutput(std::string_view text);
std::string selChgEntCode(std::string_view text, bool wordMode, const SelObjContext& c);
// Number of strings an item develops into.
int64_t selVariantCount(const SelItem& item, const SelObjContext& c);
// The variants of one item.
std::vector<std::string> selDevelopItem(const SelItem& item, bool wordMode, const SelObjContext& c);
// Parts of a keyword term (kind 10) or near term (8, 9). 0, or -1 (03005) for an unknown item.
int selChgFormRst(const SelCondition& condition, SelPartList* out, QevaMsgContext* ctx, const SelObjContext& c);
// Every string of one part for the operator.
std::vector<std::string> selPartStrings(const SelPart& part, int32_t opCode, const SelObjContext& c);
// Enters every string of the condition's parts into the plain or word automaton (the word one when
// the first part has the word flag). Parts after the first carry a copy of the descriptor before
// them with their own part and base lengths; a words descriptor behind strings that end with the
// separator becomes mode 2, and when only some do, the keyword is entered once per variant list
// (output level), *levelCount giving their number (1 for a one-part keyword). 0 or negative.
int selCreateStr(const SelCondition& condition, const SelPartList& parts, SelSigma* plain, SelSigma* word,
                 const SelObjContext& c, QevaMsgContext* ctx, int32_t* levelCount = nullptr);
