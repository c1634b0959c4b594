// The MFC-shaped arrays that the engine's class layers take in their MFC overloads: one vector-backed
// template and the six instances CStringArray, CDWordArray, CUIntArray, CWordArray, CPtrArray and
// CObArray (pointers to platform objects, mfc_object.h; the array owns none of them).
//
// Each instance is a class of its own (the template's second argument names it), so overloads on
// CDWordArray and CUIntArray stay apart although uint32_t and unsigned int are one type here, and a
// header may declare `class CStringArray;` ahead.
//
// Positions and counts are int. Differences from LUMCArray (include/lumcarray.h) that callers trip on:
//   - Add returns the INDEX of the new element (0 after the first Add), LUMCArray::Add the new count;
//   - Append returns the count before the call, as LUMCArray::Append does.
// A position outside the array raises std::out_of_range (the array unchanged), a negative size or count
// std::length_error. Elements made by growing are zero for numbers and pointers, empty for strings.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "mfc_string.h"

template <class T, class Self> class MfcArray {
public:
    using Element = T;
    // Numbers and pointers are passed by value, strings by const reference.
    using Arg = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

    int GetSize() const { return static_cast<int>(m_elements.size()); }
    int GetUpperBound() const { return GetSize() - 1; } // -1 when empty

    // Grows with new elements or cuts; growBy is ignored.
    void SetSize(int count, int growBy = -1) {
        (void)growBy;
        m_elements.resize(Count(count));
    }

    const T& GetAt(int index) const { return m_elements[Index(index)]; }
    void SetAt(int index, Arg value) { m_elements[Index(index)] = value; }
    T& ElementAt(int index) { return m_elements[Index(index)]; }
    T& operator[](int index) { return ElementAt(index); }
    const T& operator[](int index) const { return GetAt(index); }

    int Add(Arg value) {
        m_elements.push_back(value);
        return GetUpperBound(); // the new element's index
    }
    // count copies of value in front of position index; an index beyond the end grows the array first.
    void InsertAt(int index, Arg value, int count = 1) {
        const size_t n = Count(count);
        const T copy = value; // value may be an element of this array, which growing moves
        const size_t at = Edge(index, true);
        m_elements.insert(m_elements.begin() + static_cast<std::ptrdiff_t>(at), n, copy);
    }
    // Every element of `other` in front of position index (nothing for a null array).
    void InsertAt(int index, const Self* other) {
        const std::vector<T> copies = other != nullptr ? other->m_elements : std::vector<T>(); // may be this array
        const size_t at = Edge(index, true);
        if (!copies.empty()) {
            m_elements.insert(m_elements.begin() + static_cast<std::ptrdiff_t>(at), copies.begin(), copies.end());
        }
    }
    // Removes count elements from index on; std::out_of_range when they are not all there.
    void RemoveAt(int index, int count = 1) {
        const size_t at = Edge(index, false);
        const size_t n = Count(count);
        if (n > m_elements.size() - at) {
            throw std::out_of_range("MfcArray::RemoveAt: beyond the end");
        }
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(at),
                         m_elements.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    void RemoveAll() { m_elements.clear(); }

    void Copy(const Self& other) {
        if (&other != this) {
            m_elements = other.m_elements;
        }
    }
    int Append(const Self& other) {
        const int before = GetSize();
        const std::vector<T> copies = other.m_elements; // other may be this array
        m_elements.insert(m_elements.end(), copies.begin(), copies.end());
        return before;
    }

private:
    // An existing element's position; raises outside the array.
    size_t Index(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= m_elements.size()) {
            throw std::out_of_range("MfcArray: index outside the array");
        }
        return static_cast<size_t>(index);
    }
    // A position up to the end of the array for inserts and removals; a position beyond the end grows
    // the array to it when `grow` is set, else raises.
    size_t Edge(int index, bool grow) {
        if (index < 0) {
            throw std::out_of_range("MfcArray: negative index");
        }
        const size_t at = static_cast<size_t>(index);
        if (at > m_elements.size()) {
            if (!grow) {
                throw std::out_of_range("MfcArray: index beyond the end");
            }
            m_elements.resize(at);
        }
        return at;
    }
    static size_t Count(int count) {
        if (count < 0) {
            throw std::length_error("MfcArray: negative count");
        }
        return static_cast<size_t>(count);
    }

    std::vector<T> m_elements;
};

class CStringArray : public MfcArray<CString, CStringArray> {};
class CDWordArray : public MfcArray<uint32_t, CDWordArray> {};
class CUIntArray : public MfcArray<unsigned int, CUIntArray> {};
class CWordArray : public MfcArray<uint16_t, CWordArray> {};
class CPtrArray : public MfcArray<void*, CPtrArray> {};

class CObject;
class CObArray : public MfcArray<CObject*, CObArray> {};
