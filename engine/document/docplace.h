// What the document's placing, removing and item-making operations share (internal to LUM_A_9000):
// the data item as the object model implements it, the expression uses the document guards, and
// the re-wrap of the page's refusals.
#pragma once

#include <vector>

#include "docframe.h"
#include "engine/fwd.h"

namespace lum_document {

// Codes the document raises itself around the page's placings.
inline constexpr int kDocCodeControlPoint = 17; // KEST_ERROR_CONTROLPOINT
inline constexpr int kDocCodeType = 19;         // KEST_ERROR_TYPE
inline constexpr int kDocCodeExecuting = 27;    // KEST_ERROR_EXECUTING
inline constexpr int kDocCodeParam = 38;        // KEST_ERROR_PARAM
inline constexpr int kDocCodeNotFound = 53;     // KEST_ERROR_ADD_NOTFOUND
inline constexpr int kDocCodeUsedInExpression = 104;
inline constexpr int kDocCodeInternalError = 128;

// The implementation behind a data item handle (every data item is one); null stays null.
CQDELDataDetailObjectNew* DetailOf(CDataItem* item);

// Whether the page's result is open, which forbids every edit of its layout.
bool IsExecuting(CZovEdizDocPageNew* page);

// The entries of every calculated item of the page's data list that point at `item` become empty,
// so that nothing reaches the item once it is deleted: the expression format keeps its "?", and the
// rebuilt text reports the missing item (GetExpression's 114) instead of reading freed memory.
void ForgetUses(CZovEdizDocPageNew* page, CQDELDataDetailObjectNew* item);

// The data items `item` uses, in order, taken out of its use list (their counts lowered).
std::vector<CQDELDataDetailObjectNew*> TakeUses(CQDELDataDetailObjectNew* item);
// Gives them back in the same order (their counts raised again).
void GiveBackUses(CQDELDataDetailObjectNew* item, const std::vector<CQDELDataDetailObjectNew*>& uses);

} // namespace lum_document
