// The value lists, dates and owned object arrays of the old records (internal to LUM_OO_9000), in
// the archive's encodings: a list is its count and then its elements; an owned object array is its
// count and one object reference per element.
//
// A read list is built element by element (the count reserves nothing). An owned array takes only
// objects of the expected class that no other owner holds; a null entry or an object claimed before
// fails the read (the array would free it twice), and what was read stays in the array for its owner
// to delete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumvw.h"
#include "mfc_archive.h"

namespace lum_oldformat {

using Strings = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;
using DWords = std::vector<std::uint32_t>;

// The announcement in front of every archived date: its size.
inline constexpr std::uint32_t kDateBytes = 16;

inline void WriteList(CArchive& ar, const Strings& list) {
    ar.WriteCount(static_cast<std::uint32_t>(list.size()));
    for (const std::string& s : list)
        ar.WriteString(s);
}
inline void WriteList(CArchive& ar, const Words& list) {
    ar.WriteCount(static_cast<std::uint32_t>(list.size()));
    for (std::uint16_t v : list)
        ar.WriteWord(v);
}
inline void WriteList(CArchive& ar, const DWords& list) {
    ar.WriteCount(static_cast<std::uint32_t>(list.size()));
    for (std::uint32_t v : list)
        ar.WriteDWord(v);
}
// The list is emptied first; a failure leaves what was read.
inline void ReadList(CArchive& ar, Strings& list) {
    list.clear();
    for (std::uint32_t n = ar.ReadCount(); n > 0; --n)
        list.push_back(ar.ReadString());
}
inline void ReadList(CArchive& ar, Words& list) {
    list.clear();
    for (std::uint32_t n = ar.ReadCount(); n > 0; --n)
        list.push_back(ar.ReadWord());
}
inline void ReadList(CArchive& ar, DWords& list) {
    list.clear();
    for (std::uint32_t n = ar.ReadCount(); n > 0; --n)
        list.push_back(ar.ReadDWord());
}

void WriteDate(CArchive& ar, const DICDateInfo& date);
// The DWORD 16 and the 16 bytes; anything else fails with the bad-index cause.
DICDateInfo ReadDate(CArchive& ar);
void WriteCloseDateBytes(CArchive& ar, const DICCloseDateInfo& value);

template <class T> void WriteOwned(CArchive& ar, const std::vector<T*>& list) {
    ar.WriteCount(static_cast<std::uint32_t>(list.size()));
    for (const T* object : list)
        ar.WriteObject(object);
}
// Appends to `list` (which the caller has emptied and owns); `expected` is T's class.
template <class T> void ReadOwned(CArchive& ar, std::vector<T*>& list, const CRuntimeClass* expected) {
    for (std::uint32_t n = ar.ReadCount(); n > 0; --n) {
        CObject* object = ar.ReadObject(expected);
        if (!ar.Claim(object))
            CArchive::Fail();
        list.push_back(static_cast<T*>(object));
    }
}
// A reference that does not own: null, or an object of the expected class.
template <class T> T* ReadReference(CArchive& ar, const CRuntimeClass* expected) {
    return static_cast<T*>(ar.ReadObject(expected));
}

template <class T> void DeleteAll(std::vector<T*>& list) {
    std::vector<T*> doomed;
    doomed.swap(list);
    for (T* object : doomed)
        delete object;
}

} // namespace lum_oldformat
