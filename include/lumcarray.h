// LUMCArray<T, ARG>: the engine's array template (library lumcmfc_9000).
//
// It derives publicly from std::vector<T>, so every vector operation stays available; its only virtual
// operation is the destructor, and instances are deleted through a pointer to the array. T is the
// element type and ARG the type in which elements are passed. Five instances are compiled into the
// library and exported; no other instance can be used (the member definitions live in the library):
//   LUMCArray<unsigned short, unsigned short>  LUMCArray<unsigned int, unsigned int>
//   LUMCArray<unsigned long, unsigned long>    LUMCArray<LUMCString, LUMCString const &>
//   LUMCArray<void*, void*>
// Positions and counts are int, compared with the element count as unsigned numbers: a negative index
// or count is a caller's error, never a request for nothing. Elements made by growing (not by inserting
// a given value) are zero for numbers and pointers and empty for strings.
//
// Serialised form (put / get), part of the engine's document streams, fixed byte for byte:
//   count in decimal, NUL, then per element:
//     numbers:  the value in decimal, NUL
//     strings:  the string's own form (NUL, bytes, NUL), then one more NUL
//     pointers: the pointer in this platform's stream notation ("0x1f2e" or "0"), NUL; hexadecimal
//               without "0x" (as other platforms wrote it) is read as well. Such values mean nothing
//               outside the process that wrote them.
// get APPENDS what it reads to the elements already present. It reads the count and the separators as
// formatted input (white space before them is skipped); it stops at the first stream failure and
// appends only the elements read whole, so a count that is negative or far larger than the stream
// costs nothing but the elements actually there. unsigned long is 64 bits here; values written by the
// 32-bit original fit.
#pragma once

#include <iosfwd>
#include <vector>

#include "lumcstring.h"
#include "qv_export.h"

template <class T, class ARG> class QV_EXPORT LUMCArray : public std::vector<T> {
public:
    LUMCArray();
    LUMCArray(const LUMCArray& other);
    LUMCArray& operator=(const LUMCArray& other);
    virtual ~LUMCArray();

    int GetSize() const;
    int GetUpperBound() const; // GetSize() - 1, so -1 when empty

    int Add(ARG value);                 // the NEW element count (1 after the first Add)
    int Append(const LUMCArray& other); // the count BEFORE the call (index of the first appended)
    // Removes count elements from index on; std::out_of_range when index + count exceeds the count.
    void RemoveAt(int index, int count = 1);
    // Grows the array to index elements first when index is beyond its end, then inserts in front of
    // position index all elements of `other` (nothing when null), or count copies of value.
    void InsertAt(int index, LUMCArray* other);
    void InsertAt(int index, ARG value, int count = 1);

    // REQUIRES 0 <= index < GetSize() (no check).
    T& GetAt(int index);
    const T& GetAt(int index) const;
    // Replaces the element; std::out_of_range outside 0..GetSize()-1, the array unchanged.
    void SetAt(int index, ARG value);
    // Replaces the element at index, or grows the array so that value stands at index.
    void SetAtGrow(int index, ARG value);
    // Grows with new elements, or cuts and releases the spare capacity; grow_by is ignored.
    void SetSize(int count, int grow_by = -1);
    void RemoveAll(); // keeps the capacity
    void FreeExtra(); // capacity becomes exactly the element count

    void put(std::ostream& out) const;
    void get(std::istream& in); // appends; see the serialised form above
};

extern template class LUMCArray<unsigned short, unsigned short>;
extern template class LUMCArray<unsigned int, unsigned int>;
extern template class LUMCArray<unsigned long, unsigned long>;
extern template class LUMCArray<LUMCString, LUMCString const&>;
extern template class LUMCArray<void*, void*>;
