// The old layout record of a page (internal to LUM_OO_9000). Its record, its lists and their
// conversion to and from the current layout come with the old records; until then the product's
// layout names what it cannot do yet (ENGINE_PENDING), and the tests put an empty record in its place.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/fwd.h"
#include "mfc_archive.h"
#include "qv_export.h"

namespace lum_oldformat {

class OldLayout {
public:
    virtual ~OldLayout() = default;
    virtual void Serialize(CArchive& ar) = 0;
    virtual void DeleteContents() = 0;
    virtual void SetSession(CZovEdizSession* session) = 0;
    virtual void SetDocument(CZovEdizDoc* document) = 0;
    virtual void SetSaveCatalogVersion(std::uint16_t version) = 0;
    virtual std::uint16_t GetLoadCatalogVersion() = 0;
    virtual int DataItemCount() = 0;          // the data list's items
    virtual int ConditionDataItemCount() = 0; // the condition list's data-item entries
    virtual void CopyTo(CQDEPLayoutNew* layout) = 0;
    virtual void CopyFrom(CQDEPLayoutNew* layout) = 0;
};

std::unique_ptr<OldLayout> MakeLayout();

// Test seam: layouts whose record is empty (nothing read or written), which take the data-item count
// and the load catalog version of the current layout they are converted from and hand the load
// catalog version back. Off: the product's layout.
QV_EXPORT void UseEmptyLayoutRecordsForTesting(bool on);

} // namespace lum_oldformat
