// What the openers of a category list share: a control point's list (DICAPOpenCategory) and a
// column view's (DICAPOpenColViewCategory) answer alike and are read and closed alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ana_frame.h"

namespace lumvw {

// The key search selected no category: no list was opened.
inline constexpr int32_t kRcNoMatch = 8;
inline constexpr size_t kNoMatchAt = 42;

// The open's answer: i16 at 42 not 0 gives rcode 8 with the list id 0 and the limit word left;
// otherwise the list id from 324 and the list's count into the limit word from 328.
void TakeOpenAnswer(AnaCall& call, const BlockReader& block, uint32_t* listId, uint32_t* limit);

} // namespace lumvw
