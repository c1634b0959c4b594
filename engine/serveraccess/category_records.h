// The category records a condition or a category block hands the server: DICCodePair by code and
// DICCodeText by text, built from the caller's parallel lists. The where conditions, the free
// conditions and the category blocks build them alike.
#pragma once

#include <cstring>
#include <vector>

#include "access_frame.h"
#include "lumvw.h"
#include "serveraccess/command.h"

namespace lumi {

inline constexpr size_t kCategoryText = 80; // characters of a category text, the NUL not counted

// The pairs of a category list by code, zeroed first; false with a second list shorter or a
// category id beyond 32 bits.
template <class Second>
bool CodePairs(const CQDEICommand::IdList& first, const Second& second, std::vector<DICCodePair>* out) {
    const int n = first.GetSize();
    if (!ListsCover(n, second) || !IdsFit(first))
        return false;
    out->assign(static_cast<size_t>(n), DICCodePair{});
    for (int i = 0; i < n; ++i) {
        DICCodePair& p = (*out)[static_cast<size_t>(i)];
        p.categoryId = static_cast<int32_t>(first.GetAt(i));
        p.flag = static_cast<int32_t>(second.GetAt(i));
    }
    return true;
}

inline const char* TextAt(const CQDEICommand::PtrList& texts, int i) {
    return static_cast<const char*>(texts.GetAt(i));
}
inline const char* TextAt(const CQDEICommand::TextList& texts, int i) {
    return texts.GetAt(i);
}

// The records of a category list by text, zeroed first (the 40 unfilled bytes included); false
// with a text missing or over 80 characters, or a value list shorter.
template <class Texts, class Values>
bool CodeTexts(const Texts& texts, const Values& values, std::vector<DICCodeText>* out) {
    const int n = texts.GetSize();
    if (!ListsCover(n, values))
        return false;
    out->assign(static_cast<size_t>(n), DICCodeText{});
    for (int i = 0; i < n; ++i) {
        const char* text = TextAt(texts, i);
        const size_t length = text == nullptr ? kCategoryText + 1 : strnlen(text, kCategoryText + 1);
        if (length > kCategoryText)
            return false;
        DICCodeText& r = (*out)[static_cast<size_t>(i)];
        std::memcpy(r.value, text, length);
        r.flag = static_cast<int32_t>(values.GetAt(i));
    }
    return true;
}

} // namespace lumi
