// CQDEPLayoutNew: the operation-log records of the control points laid out on an axis, sent with the
// start of an analysis operation. One record per display entry: the view point, a copy of the heading,
// the display kind and, per data table of the layout, a 140-byte entry of the table id's schema part
// (40 bytes), its table part (40) and the control point's route to it (60), each NUL-terminated. A text
// longer than its field is cut on a character boundary of the ANSI code page, never run into the next
// field.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "code_page.h"
#include "document/layout.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"

namespace {

// The route field runs over the entry's third text and the bytes after it.
constexpr std::size_t kTablePartField = sizeof(DICOpeInfo_Entry::text1);
constexpr std::size_t kRouteAt = offsetof(DICOpeInfo_Entry, text3);
constexpr std::size_t kRouteField = sizeof(DICOpeInfo_Entry) - kRouteAt;
static_assert(sizeof(DICOpeInfo_Entry) == 140 && kRouteAt == 80 && kRouteField == 60);

// A control point of this internal type is shown as codes (display type 1) or names (2).
constexpr unsigned short kCodeNameType = 3;
constexpr int kKindCodes = 0;
constexpr int kKindNames = 1;
constexpr int kKindOther = 2;

// `text` into a zero-filled field of `width` bytes, cut to leave room for the NUL.
void PutField(char* field, std::size_t width, const std::string& text) {
    const std::size_t length = qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), text, width - 1);
    std::memcpy(field, text.data(), length);
}

int KindOf(CQDELAdminPointObjectNew* point, CQDELDisprayColObjectNew& entry) {
    if (point == nullptr || point->GetType() != kCodeNameType)
        return kKindOther;
    switch (entry.GetType()) {
    case 1:
        return kKindCodes;
    case 2:
        return kKindNames;
    default:
        return kKindOther;
    }
}

} // namespace

void CQDEPLayoutNew::FreeCPInfoForBeginOperation(DICOpeInfo_CP* records, int count) {
    for (int k = 0; k < count; ++k) {
        delete[] records[k].name;
        delete[] records[k].entries;
        records[k].name = nullptr;
        records[k].entries = nullptr;
    }
}

int CQDEPLayoutNew::GetCPInfoForBeginOperation(DICOpeInfo_CP* records, PointerArray* displayEntries) {
    StringArray tables;
    GetPatblid(&tables);
    const std::uint32_t codePage = qv::platform::GetACP();
    for (int k = 0; k < displayEntries->GetSize(); ++k) {
        auto& entry = *static_cast<CQDELDisprayColObjectNew*>(displayEntries->GetAt(k));
        CQDELAdminPointObjectNew* point = entry.GetAdmitOb();
        DICOpeInfo_CP& record = records[k];
        // An entry without its control point has no view point and no routes to name.
        record.id = point != nullptr ? static_cast<std::int32_t>(point->GetViewPointId()) : 0;
        const std::string heading = entry.GetHead().bytes();
        char* name = new (std::nothrow) char[heading.size() + 1];
        if (name == nullptr)
            return 0;
        std::memcpy(name, heading.c_str(), heading.size() + 1);
        record.name = name;
        record.kind = KindOf(point, entry);
        auto* entries = new (std::nothrow) DICOpeInfo_Entry[static_cast<std::size_t>(tables.GetSize())]();
        if (entries == nullptr)
            return 0;
        for (int t = 0; t < tables.GetSize(); ++t) {
            LUMCString tableId = tables.GetAt(t);
            const std::string& id = tableId.bytes();
            const std::size_t dot = qv::platform::FindFirstOfOutsideDoubleByte(codePage, id, ".");
            PutField(entries[t].text1, kTablePartField, dot == std::string::npos ? id : id.substr(0, dot));
            PutField(entries[t].text2, kTablePartField, dot == std::string::npos ? id : id.substr(dot + 1));
            LUMCString route, routeHeading, comment;
            if (point != nullptr)
                point->GetRoute(tableId, &route, &routeHeading, &comment);
            PutField(reinterpret_cast<char*>(&entries[t]) + kRouteAt, kRouteField, route.bytes());
        }
        record.entryCount = tables.GetSize();
        record.entries = entries;
    }
    return 1;
}
