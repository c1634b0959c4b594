// The item lists' MFC forms, checked against the standard-container forms of the same walk: the
// same objects, handed out as platform objects, and the same kinds, in the same order.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "mfc_array.h"
#include "objects/zovedizobject.h"

namespace lum_document::testing {

inline void ExpectSameWalk(const CObArray& children, const CUIntArray& kinds, const std::vector<void*>& wantChildren,
                           const std::vector<unsigned int>& wantKinds) {
    ASSERT_EQ(children.GetSize(), static_cast<int>(wantChildren.size()));
    ASSERT_EQ(kinds.GetSize(), static_cast<int>(wantKinds.size()));
    for (int i = 0; i < children.GetSize(); ++i) {
        EXPECT_EQ(dynamic_cast<CZovedizObject*>(children[i]), wantChildren[static_cast<std::size_t>(i)]);
        EXPECT_EQ(kinds[i], wantKinds[static_cast<std::size_t>(i)]);
    }
}

} // namespace lum_document::testing
