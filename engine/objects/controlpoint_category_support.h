// What the category operations of CControlPoint share inside LUM_O_9000: the display column whose
// labels name the categories, the error codes they raise, and the copy of a place change to the other
// pages of the document.
#pragma once

#include "engine/fwd.h"

class CControlPoint;

namespace lumo::categories {

inline constexpr int kErrorType = 19;      // KEST_ERROR_TYPE
inline constexpr int kErrorCategory = 20;  // KEST_ERROR_CATEGORY
inline constexpr int kErrorZero = 21;      // KEST_ERROR_ZERO: no category matches
inline constexpr int kErrorOver8000 = 22;  // KEST_ERROR_OVER8000
inline constexpr int kErrorNonMatch = 23;  // KEST_ERROR_NONMATCH
inline constexpr int kErrorValue = 24;     // KEST_ERROR_VALUE
inline constexpr int kErrorParam = 38;     // KEST_ERROR_PARAM
inline constexpr int kErrorMaxCate = 129;  // KEST_ERROR_MAXCATE, also a client kind without the feature
inline constexpr int kErrorDatabase = 150; // the search is not offered on the database

// Internal types that keep no categories of their own (time, time template).
inline bool WithoutCategories(unsigned type) {
    return type == 6 || type == 11;
}

// The display column of `master` among the point's columns as they stand (none is created): master 1
// the first column of kind 1, only on a master-type point (type 3); master 0 the first column of kind
// 2, or of kind 1 on a type-4 point. Null for any other master or when no column fits.
CQDELDisprayColObjectNew* ChosenColumn(CControlPoint& point, int master);

// The document copies the point's places to the same point on its other pages; a point outside a
// document has no other pages.
void CopyToAllPages(CControlPoint& point);

} // namespace lumo::categories
