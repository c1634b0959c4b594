/*
 * Replaces the texts of a few fixed view ids with built-in ones in the language of the client
 * handle. ApplyPeriodLabel looks the id up in a constant table first, asks for the language only
 * on a hit, and uses that language as the index into the label's text pairs. An id outside the
 * table leaves the caller's buffers untouched.
 */
#include "ana_period_labels.h"

#include "dic_codec.h"

namespace lumvw {
namespace {

constexpr uint16_t kLanguageTypeJapanese = 2;

// Shift_JIS bytes of the Japanese texts (written out: the source stays plain ASCII).
constexpr PeriodLabel kPeriodLabels[] = {
    {70,
     {"\x8e\x9e\x8a\xd4", "Time"},
     {"\x8e\x9e\x8a\xd4\x8c\x5e\x8a\xc7\x97\x9d\x83\x7c\x83\x43\x83\x93\x83\x67", "Time series dimension"}},
    {71, {"\x94\x4e\x93\x78", "Year"}, {"\x89\xef\x8c\x76\x94\x4e\x93\x78\x82\xb2\x82\xc6", "By Fiscal Year"}},
    {72,
     {"\x94\xbc\x8a\xfa", "Half Year"},
     {"\x89\xef\x8c\x76\x94\x4e\x93\x78\x82\xcc\x8a\x4a\x8e\x6e\x8c\x8e\x82\xa9\x82\xe7\x82\x55\x82\xa9\x8c\x8e"
      "\x82\xb2\x82\xc6\x81\x69\x94\x4e\x82\x51\x8a\xfa\x81\x6a",
      "For every 6 months after start of FY"}},
    {73,
     {"\x8e\x6c\x94\xbc\x8a\xfa", "Quarter Year"},
     {"\x89\xef\x8c\x76\x94\x4e\x93\x78\x82\xcc\x8a\x4a\x8e\x6e\x8c\x8e\x82\xa9\x82\xe7\x82\x52\x82\xa9\x8c\x8e"
      "\x82\xb2\x82\xc6\x81\x69\x94\x4e\x82\x53\x8a\xfa\x81\x6a",
      "For every 3 months after start of FY"}},
    {74,
     {"\x8c\x8e\x93\x78", "Month"},
     {"\x89\xef\x8c\x76\x94\x4e\x93\x78\x82\xcc\x8a\x4a\x8e\x6e\x93\xfa\x82\xa9\x82\xe7\x82\x50\x82\xa9\x8c\x8e"
      "\x82\xb2\x82\xc6",
      "For every month after start of FY"}},
    {77, {"\x93\xfa", "Day"}, {"\x82\x50\x93\xfa\x82\xb2\x82\xc6", "By day"}},
};

} // namespace

const PeriodLabel* FindPeriodLabel(uint32_t viewId) {
    for (const PeriodLabel& label : kPeriodLabels)
        if (label.viewId == viewId)
            return &label;
    return nullptr;
}

// The return code is not consulted. The type starts at 0, so if the query writes nothing the
// labels come out in English.
LabelLanguage LabelLanguageOf(PUMCVT* cv) {
    uint32_t rc = 0;
    uint16_t type = 0;
    GetUseLanguageType(cv, &rc, &type);
    return type == kLanguageTypeJapanese ? LabelLanguage::kJapanese : LabelLanguage::kEnglish;
}

bool ApplyPeriodLabel(PUMCVT* cv, uint32_t viewId, char* name, size_t nameSize, char* description,
                      size_t descriptionSize) {
    const PeriodLabel* label = FindPeriodLabel(viewId);
    if (label == nullptr)
        return false;
    // The enum value is the array index: kJapanese is 0 and kEnglish is 1. The enum's order and
    // the order of each pair in the table must change together.
    const auto language = static_cast<size_t>(LabelLanguageOf(cv));
    CopyText(name, nameSize, label->name[language]);
    if (description != nullptr)
        CopyText(description, descriptionSize, label->description[language]);
    return true;
}

} // namespace lumvw
