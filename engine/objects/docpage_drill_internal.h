// What the page's drill jump and drill detail share (internal to LUM_O_9000): the fault trace of a
// step, the display columns of a control point, a clamped entry of an axis list, the control points
// made from a dictionary row, and the binding of a copied layout's items to the drill document.
#pragma once

#include <memory>
#include <vector>

#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "session/apitrace.h"

namespace lumo::drill {

constexpr unsigned short kTypeMaster = 3;     // a control point with two masters
constexpr unsigned short kTypeMasterCode = 4; // its categories are asked by master value too
constexpr unsigned short kTypeTimePoint = 6;
constexpr unsigned short kTypeTimeTemplate = 11;

using Columns = std::vector<CQDELDisprayColObjectNew*>;

// A fault inside a step: one trace record naming the step, its line and the code, which it returns.
inline int Fault(CZovEdizSession* session, const void* page, const char* step, int line, int code) {
    KestApiTrace(session, page, KEST_TRACE_ERROR, 0, "", "CZovEdizDocPageNew::%s line=%d rc=%d", step, line, code);
    return code;
}

inline Columns DisplayColumnsOf(CControlPoint* point, int create) {
    LUMCArray<void*, void*> all;
    point->GetDispray(&all, create);
    Columns out;
    for (void* column : all)
        if (column != nullptr)
            out.push_back(static_cast<CQDELDisprayColObjectNew*>(column));
    return out;
}

template <class List> CQDELDisprayColObjectNew* EntryAt(List* list, unsigned int index) {
    if (index >= static_cast<unsigned int>(list->GetCount()))
        return nullptr;
    CQDELDisprayColObjectNew* entry = nullptr;
    list->GetObjectA(static_cast<int>(index), &entry);
    return entry;
}

// A control point of a dictionary row of point type `type`, bound to the session and the document:
// a time point, a time template without periods, or a plain control point.
inline std::unique_ptr<CQDELAdminPointObjectNew> MakeDictionaryPoint(CZovEdizSession* session, CZovEdizDoc* document,
                                                                     unsigned short type) {
    if (type == kTypeTimePoint) {
        auto point = std::make_unique<CQDELTimePointObjectNew>(session);
        point->SetDocument(document);
        return point;
    }
    if (type == kTypeTimeTemplate) {
        auto point = std::make_unique<CQDELTimeTemplateObjectNew>(session);
        point->SetDocument(document);
        const DICDateInfo zero{};
        point->SetDateAgg(zero, zero);
        point->SetDateCond(zero, zero);
        return point;
    }
    return std::make_unique<CQDELAdminPointObjectNew>(session, document);
}

// The data items and the data-item conditions of a layout copied onto a drill page belong to that
// page's document; the data items drop their alarm rules. With `relink`, calculated items find their
// operands among the copied items again (the source turned them into ids before the copy).
inline void BindCopiedItems(CQDEPLayoutNew& layout, CZovEdizDoc* document, bool relink) {
    CQDEPDataListNew* data = layout.GetDataList();
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item == nullptr)
            continue;
        if (relink && item->IsExpObject() != 0)
            item->ExpIdArrayToObArray(data);
        item->SetDocument(document);
        item->ClearAlarmObject();
    }
    CQDEPCondListNew* conditions = layout.GetCondList();
    for (int i = 0; i < conditions->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int entryKind = 0;
        conditions->GetObjectA(i, &entry, &entryKind);
        if (entry != nullptr && entry->IsKindOf(LUMCString("CQDELDataDetailObjectNew")) != 0)
            static_cast<CQDELDataDetailObjectNew*>(entry)->SetDocument(document);
    }
}

} // namespace lumo::drill
