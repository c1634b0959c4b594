// What the lists of a layout share: record heads, unique-id lines and copies of control points.
#include "list_support.h"

#include <vector>

#include "objects/adminpoint.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"

namespace lum_document {

std::uint16_t ListSaveVersion(std::uint16_t stored) {
    // Only the not-set marker is replaced. A stored 12 comes back as 12, which RefuseListVersion
    // then rejects.
    return stored == lumo::kCatalogVersionNotSet ? kListVersionHighest : stored;
}

void RefuseListVersion(std::uint16_t version) {
    // Must run before the first line is written, since raising here cannot take back output.
    if (version < kListVersionLowestWrite) {
        lumo::ThrowRecordError(lumo::kCodeCatalogTooOld);
    }
}

std::uint16_t ReadListHead(lumo::RecordReader& in, const char* tag) {
    const std::uint16_t version = in.Part(tag, kListVersionHighest);
    // Part is given only the upper limit, so the lower one is tested here: 11 raises, 12 passes.
    if (version < kListVersionLowestRead) {
        lumo::ThrowRecordError(lumo::kCodeBadRecord);
    }
    return version;
}

void ReadUniqueIdLines(lumo::RecordReader& in, std::initializer_list<UidArray*> arrays) {
    std::vector<UidArray> lines(arrays.size());
    for (UidArray& line : lines) {
        in.Array(&line);
    }
    std::size_t at = 0;
    for (UidArray* into : arrays) {
        // Ids already present stay: an array holding 5 that reads 7 and 8 ends as 5, 7, 8.
        into->insert(into->end(), lines[at].begin(), lines[at].end());
        ++at;
    }
}

CQDELAdminPointObjectNew* CopyAdminPoint(CQDELAdminPointObjectNew& model, CZovEdizSession* session,
                                         CZovEdizDoc* document) {
    CQDELAdminPointObjectNew* copy = nullptr;
    if (model.IsKindOf("CQDELTimeTemplateObjectNew") != 0) {
        copy = new CQDELTimeTemplateObjectNew(session);
        // This constructor takes only the session, so the document is set here, before the
        // assignment below runs.
        copy->SetDocument(document);
    } else if (model.IsKindOf("CQDELTimePointObjectNew") != 0) {
        copy = new CQDELTimePointObjectNew(session);
        copy->SetDocument(document);
    } else {
        copy = new CQDELAdminPointObjectNew(session, document);
    }
    *copy = model;
    copy->SetSession(session);
    copy->SetDocument(document);
    // Made with new and not kept here; releasing it is left to the caller.
    return copy;
}

} // namespace lum_document
