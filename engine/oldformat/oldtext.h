// Lists between the old classes (std containers) and the current ones (LUMCArray), replaced whole.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "lumcarray.h"
#include "lumcstring.h"

namespace lum_oldformat {

// Emptying the target first makes a repeated call replace the items, not append. The branch is
// chosen at compile time, so element types other than std::string must convert implicitly in Add.
template <class Old, class Current> void ToCurrent(const std::vector<Old>& from, Current& to) {
    to.RemoveAll();
    for (const Old& value : from) {
        if constexpr (std::is_same_v<Old, std::string>)
            to.Add(LUMCString(value));
        else
            to.Add(value);
    }
}

// The static_cast narrows silently: with a 16-bit unsigned Old, 70000 arrives as 4464.
template <class Old, class Current> void FromCurrent(const Current& from, std::vector<Old>& to) {
    to.clear();
    for (int i = 0; i < from.GetSize(); ++i) {
        if constexpr (std::is_same_v<Old, std::string>)
            to.push_back(from.GetAt(i).bytes());
        else
            to.push_back(static_cast<Old>(from.GetAt(i)));
    }
}

} // namespace lum_oldformat
