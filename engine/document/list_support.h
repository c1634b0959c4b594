// What the lists of a layout share (library LUM_A_9000, internal): the catalog version of their
// records, the head lines of the records, the unique-id lines, and the copies of control points that
// the column, row, time-span and condition lists make. Entry lookups by index (the clamp of
// GetObjectA, null for an empty list) are inline in document/lists.h, since the object model uses
// them without linking this library.
//
// List records: tag line, catalog-version line, then the list's own lines. A list writes with its save
// catalog version, 0xFFFF ("not set") being the current version 23, and refuses to write below 13
// (code 79, nothing written); it reads versions 12 to 23 and raises 76 for any other, or another tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "objects/record_io.h"

namespace lum_document {

inline constexpr std::uint16_t kListVersionLowestWrite = 13;
inline constexpr std::uint16_t kListVersionLowestRead = 12;
inline constexpr std::uint16_t kListVersionHighest = ZOV_SAVE_CATALOG_CURRENT;

using EntryArray = LUMCArray<void*, void*>;
using UidArray = LUMCArray<unsigned int, unsigned int>;

// The version a list record is written with: the stored one, or the current one when not set.
std::uint16_t ListSaveVersion(std::uint16_t stored);

// Raises code 79 (empty text, on-server 0) for a version below the lowest a list writes.
void RefuseListVersion(std::uint16_t version);

// Reads the tag line and the version line; another tag or a version outside 12..23 raises 76.
std::uint16_t ReadListHead(lumo::RecordReader& in, const char* tag);

// Replaces the ids with the unique ids of the objects (each a T*) in array order; a null object is
// written as "none".
template <class T> void FillUniqueIds(const EntryArray& objects, UidArray* ids) {
    ids->RemoveAll();
    for (void* object : objects) {
        ids->Add(object != nullptr ? static_cast<T*>(object)->GetUID() : ZOV_NONE_ID);
    }
}

// Reads one id line for each array, in order, and appends each line to its array once all are read:
// a damaged line raises 76 and leaves every array as it was.
void ReadUniqueIdLines(lumo::RecordReader& in, std::initializer_list<UidArray*> arrays);

// True when index names an entry of a list of count entries.
inline bool IsEntryIndex(std::size_t count, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// Calls f(T*) for every entry that is not null, in array order. Loading can leave null entries where
// an id named no object.
template <class T, class F> void ForEachEntry(const EntryArray& entries, F f) {
    for (void* entry : entries) {
        if (entry != nullptr) {
            f(static_cast<T*>(entry));
        }
    }
}

// A new control point of the model's class, copied from the model with its virtual assignment: a time
// template when the model is one, else a time point when the model is one, else a plain control
// point. Time templates are tested first, since a derived class's name chain holds its bases' names.
// The new one is bound to the session and the document, also after the assignment (which takes the
// model's session over).
CQDELAdminPointObjectNew* CopyAdminPoint(CQDELAdminPointObjectNew& model, CZovEdizSession* session,
                                         CZovEdizDoc* document);

} // namespace lum_document
