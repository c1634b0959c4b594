// The handle table of the scripting API: 32-bit ids in place of the addresses of documents, control
// points and data items.
//
// A scripting client holds 32-bit values, and an address does not fit them; nor may a value the client
// keeps after the object went (or makes up) ever be followed as a pointer. So every object handed out
// gets an id, never 0 and never given twice in the life of the process, and every call looks its ids up
// here. A control point or data item is registered with the document that gave it out: closing the
// document drops its id and every id of its objects, and the entry points ask the document whether it
// still holds an object (by address comparison only) before they touch it.
//
// The same object handed out again by the same document gets its first id back, so a client sees one
// value per object. The table is shared by every thread of the process and locks itself.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "capi/zovediza.h"

class CControlPoint;
class CDataItem;
class CZovedizObject;
class CZovEdizDoc;

namespace zovediza {

enum class HandleKind { kDocument, kControlPoint, kDataItem };

// The typed pointers are kept as they were when the object was handed out: one that may be gone is
// only compared, never converted (a checked conversion would read the object).
struct HandleEntry {
    HandleKind kind;
    CZovedizObject* object;         // the document itself, or the control point or data item
    KestHandle document;            // the id of the document that gave the object out (its own for a document)
    CControlPoint* point = nullptr; // kind kControlPoint
    CDataItem* item = nullptr;      // kind kDataItem
};

class HandleTable {
public:
    // The id of a new document. REQUIRES: the document is not registered yet.
    KestHandle AddDocument(CZovEdizDoc* document);
    // The id of a control point or data item that `document` (a registered id) gave out; the id it had
    // when it is registered already. 0 when the document is not registered.
    KestHandle AddControlPoint(KestHandle document, CControlPoint* point);
    KestHandle AddDataItem(KestHandle document, CDataItem* item);
    std::optional<HandleEntry> Find(KestHandle id) const;
    // The document of a document id, or null.
    CZovEdizDoc* Document(KestHandle id) const;
    // Drops one id of a control point or data item.
    void Remove(KestHandle id);
    // Drops a document id and every id its objects were given.
    void RemoveDocument(KestHandle document);
    size_t Size() const;
    // Empties the table and hands over the documents it held, for the unloading of the library.
    std::vector<CZovEdizDoc*> TakeDocuments();

private:
    KestHandle NextId(); // REQUIRES: mutex_ held
    KestHandle AddObject(KestHandle document, const HandleEntry& entry);

    mutable std::mutex mutex_;
    KestHandle last_ = 0;
    std::map<KestHandle, HandleEntry> entries_;
    std::map<std::pair<KestHandle, const CZovedizObject*>, KestHandle> byObject_;
};

// The table of the process.
HandleTable& Handles();

} // namespace zovediza
