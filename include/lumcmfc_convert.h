// Converters between the MFC-shaped value classes (platform/mfc: CString and the five arrays) and the
// engine's value classes (LUMCString, LUMCArray), for the MFC overloads of the engine's class layers:
// an overload converts its arguments with MfcToLumc, calls the engine-typed method, and hands its
// outputs back with LumcToMfc.
//
// Strings carry the same bytes up to the first NUL, as LUMCString assignment takes them. An array copy
// sets the target to the source's count and fills it in order, so the target holds the same elements
// in the same order whatever it held before. Pairs:
//   CStringArray <-> LUMCArray<LUMCString, const LUMCString&>
//   CDWordArray  <-> LUMCArray<unsigned long, unsigned long>   (see below)
//   CUIntArray   <-> LUMCArray<unsigned int, unsigned int>
//   CWordArray   <-> LUMCArray<unsigned short, unsigned short>
//   CPtrArray    <-> LUMCArray<void*, void*>
// CDWordArray values are 32 bits (as on the wire) while unsigned long is 64 bits here: widening is
// exact; narrowing REQUIRES every value to fit in 32 bits (asserted in debug builds).
// A null target pointer converts nothing. The converters never use the result of either Add, which
// differs between the two families (index against count).
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "lumcmfc.h"
#include "mfc_types.h"

// ---- Strings -----------------------------------------------------------------------------------
inline LUMCString MfcToLumc(const CString& from) {
    return LUMCString(static_cast<const char*>(from));
}
inline CString LumcToMfc(const LUMCString& from) {
    return CString(static_cast<const char*>(from));
}
inline void MfcToLumc(const CString& from, LUMCString* to) {
    if (to != nullptr) {
        *to = static_cast<const char*>(from);
    }
}
inline void LumcToMfc(const LUMCString& from, CString* to) {
    if (to != nullptr) {
        *to = static_cast<const char*>(from);
    }
}

// ---- Arrays ------------------------------------------------------------------------------------
namespace lumcmfc_detail {

// One element in the other family's type: strings through the string converters, numbers widened
// exactly or narrowed (REQUIRES the value to fit), pointers as they are.
template <class To, class From> To Convert(const From& value) {
    if constexpr (std::is_same_v<To, CString>) {
        return LumcToMfc(value);
    } else if constexpr (std::is_same_v<To, LUMCString>) {
        return MfcToLumc(value);
    } else if constexpr (std::is_integral_v<To> && sizeof(To) < sizeof(From)) {
        assert(value <= std::numeric_limits<To>::max() && "the value must fit the MFC array's element");
        return static_cast<To>(value);
    } else {
        return value;
    }
}

template <class MfcArrayType, class T, class ARG> void ToLumc(const MfcArrayType& from, LUMCArray<T, ARG>* to) {
    if (to != nullptr) {
        to->SetSize(from.GetSize());
        for (int i = 0; i < from.GetSize(); ++i) {
            to->GetAt(i) = Convert<T>(from.GetAt(i));
        }
    }
}

template <class MfcArrayType, class T, class ARG> void ToMfc(const LUMCArray<T, ARG>& from, MfcArrayType* to) {
    if (to != nullptr) {
        to->SetSize(from.GetSize());
        for (int i = 0; i < from.GetSize(); ++i) {
            to->SetAt(i, Convert<typename MfcArrayType::Element>(from.GetAt(i)));
        }
    }
}

} // namespace lumcmfc_detail

inline void MfcToLumc(const CStringArray& from, LUMCArray<LUMCString, const LUMCString&>* to) {
    lumcmfc_detail::ToLumc(from, to);
}
inline void MfcToLumc(const CDWordArray& from, LUMCArray<unsigned long, unsigned long>* to) {
    lumcmfc_detail::ToLumc(from, to);
}
inline void MfcToLumc(const CUIntArray& from, LUMCArray<unsigned int, unsigned int>* to) {
    lumcmfc_detail::ToLumc(from, to);
}
inline void MfcToLumc(const CWordArray& from, LUMCArray<unsigned short, unsigned short>* to) {
    lumcmfc_detail::ToLumc(from, to);
}
inline void MfcToLumc(const CPtrArray& from, LUMCArray<void*, void*>* to) {
    lumcmfc_detail::ToLumc(from, to);
}

inline void LumcToMfc(const LUMCArray<LUMCString, const LUMCString&>& from, CStringArray* to) {
    lumcmfc_detail::ToMfc(from, to);
}
inline void LumcToMfc(const LUMCArray<unsigned long, unsigned long>& from, CDWordArray* to) {
    lumcmfc_detail::ToMfc(from, to);
}
inline void LumcToMfc(const LUMCArray<unsigned int, unsigned int>& from, CUIntArray* to) {
    lumcmfc_detail::ToMfc(from, to);
}
inline void LumcToMfc(const LUMCArray<unsigned short, unsigned short>& from, CWordArray* to) {
    lumcmfc_detail::ToMfc(from, to);
}
inline void LumcToMfc(const LUMCArray<void*, void*>& from, CPtrArray* to) {
    lumcmfc_detail::ToMfc(from, to);
}
