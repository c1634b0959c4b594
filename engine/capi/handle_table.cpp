#include "handle_table.h"

#include "document/document.h"
#include "objects/controlpoint.h"
#include "objects/dataitem.h"

namespace zovediza {

KestHandle HandleTable::NextId() {
    // Ids run up and are never given twice; after 2^32 - 1 of them the count would wrap, so an id still
    // in use (or 0) is stepped over.
    do {
        ++last_;
    } while (last_ == 0 || entries_.count(last_) != 0);
    return last_;
}

KestHandle HandleTable::AddDocument(CZovEdizDoc* document) {
    std::lock_guard<std::mutex> lock(mutex_);
    const KestHandle id = NextId();
    entries_[id] = HandleEntry{HandleKind::kDocument, document, id};
    byObject_[{id, document}] = id;
    return id;
}

KestHandle HandleTable::AddControlPoint(KestHandle document, CControlPoint* point) {
    HandleEntry entry{HandleKind::kControlPoint, point, document};
    entry.point = point;
    return AddObject(document, entry);
}

KestHandle HandleTable::AddDataItem(KestHandle document, CDataItem* item) {
    HandleEntry entry{HandleKind::kDataItem, item, document};
    entry.item = item;
    return AddObject(document, entry);
}

KestHandle HandleTable::AddObject(KestHandle document, const HandleEntry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto owner = entries_.find(document);
    if (owner == entries_.end() || owner->second.kind != HandleKind::kDocument)
        return 0;
    const auto known = byObject_.find({document, entry.object});
    if (known != byObject_.end()) {
        // The address may now be an object of the other kind (the first was deleted and its memory
        // reused): the id follows the object that is there now.
        entries_.at(known->second) = entry;
        return known->second;
    }
    const KestHandle id = NextId();
    entries_[id] = entry;
    byObject_[{document, entry.object}] = id;
    return id;
}

std::optional<HandleEntry> HandleTable::Find(KestHandle id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

CZovEdizDoc* HandleTable::Document(KestHandle id) const {
    const std::optional<HandleEntry> entry = Find(id);
    if (!entry || entry->kind != HandleKind::kDocument)
        return nullptr;
    return static_cast<CZovEdizDoc*>(entry->object);
}

void HandleTable::Remove(KestHandle id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || found->second.kind == HandleKind::kDocument)
        return;
    byObject_.erase({found->second.document, found->second.object});
    entries_.erase(found);
}

void HandleTable::RemoveDocument(KestHandle document) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.document == document) {
            byObject_.erase({it->second.document, it->second.object});
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

size_t HandleTable::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::vector<CZovEdizDoc*> HandleTable::TakeDocuments() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CZovEdizDoc*> documents;
    for (const auto& [id, entry] : entries_)
        if (entry.kind == HandleKind::kDocument)
            documents.push_back(static_cast<CZovEdizDoc*>(entry.object));
    entries_.clear();
    byObject_.clear();
    return documents;
}

HandleTable& Handles() {
    // Built on first use and never destroyed: it is read by the unloading of the library too.
    static HandleTable* table = new HandleTable;
    return *table;
}

} // namespace zovediza
