// The built-in period labels: the predefined time views carry fixed view ids, and wherever a view,
// view-join or parent record names one of them the client shows its own name (and, for the view
// list, its own description) in the client's message language instead of the server's text.
//
//   70 time series   71 fiscal year   72 half year   73 quarter   74 month   77 day
//
// Ids 75 and 76 have no label: the server's texts stay. Japanese texts are Shift_JIS bytes (the
// longest description is 40 bytes), chosen when GetUseLanguageType gives 2 for the call's handle;
// every other language type takes the English texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lumcsysc.h"

namespace lumvw {

enum class LabelLanguage : uint8_t { kJapanese, kEnglish };

struct PeriodLabel {
    uint32_t viewId;
    std::string_view name[2];        // by LabelLanguage
    std::string_view description[2]; // by LabelLanguage
};

// The label of `viewId`, or null when the view has none.
const PeriodLabel* FindPeriodLabel(uint32_t viewId);

// The language of the labels for the client handle (GetUseLanguageType: 2 Japanese, else English).
LabelLanguage LabelLanguageOf(PUMCVT* cv);

// When `viewId` has a label, overwrites `name` (a buffer of `nameSize` bytes) with the label's name
// and, when `description` is given, that buffer with its description; texts are cut to their buffer
// less one byte and terminated. Returns true when a label was applied. The language is asked only
// for a labelled id.
bool ApplyPeriodLabel(PUMCVT* cv, uint32_t viewId, char* name, size_t nameSize, char* description = nullptr,
                      size_t descriptionSize = 0);

} // namespace lumvw
