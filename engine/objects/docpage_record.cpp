// CZovEdizDocPageNew: the page record "DOCPAGE" of the document stream (record_io.h gives the line
// forms). In stream order:
//
//   tag "DOCPAGE", record version (u16), page time (LUMCTime), time span (int),
//   from 22: five reserved texts and five reserved ints,
//   object count (u32), then per object its class-name chain (text) and its own record,
//   the layout block "LAD" with the lists' unique-id records.
//
// Saving numbers the objects by their position in the object table, which it fills in a fixed order
// (column list, row list, data list, condition list, OR-condition list, time-span list); each object is
// written once, under its first position, however many lists reach it. Loading makes the objects from
// their chains, links display columns and dimension parents by unique id, lets the layout read its
// block and then turns the lists' unique ids back into pointers.
//
// A file is outside input. The lists take from it only objects of the class they hold and never an
// object another list already owns; an id that fails either test gives an empty entry, as an id that
// names nothing does. Whatever the load made and no list came to own is destroyed before the record
// ends, on success and on failure alike, so the page neither leaks nor holds a pointer to something
// destroyed. Both ways remove from the time points the closing dates of tables no data item uses.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/andorconditionlist.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/andorobjectdata.h"
#include "objects/closeobject.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects/docpage.h"
#include "objects/record_io.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

using PointerArray = CZovEdizDocPageNew::PointerArray;
using UidArray = LUMCArray<unsigned int, unsigned int>;

constexpr std::uint16_t kRecordVersionCurrent = ZOV_SAVE_CATALOG_CURRENT; // 23, also the highest read
constexpr std::uint16_t kRecordVersionLowest = 12;                        // lower ones are not written
constexpr std::uint16_t kRecordVersionReserves = 22;                      // the reserved lines
constexpr short kWriteMode = 1;

constexpr int kCodeInternal = 128;
constexpr char kInternalErrorText[] = "Internal Error (%d:%d) - %s";

constexpr char kDataItemClass[] = "CQDELDataDetailObjectNew";
constexpr char kDisplayColumnClass[] = "CQDELDisprayColObjectNew";
constexpr char kAdminPointClass[] = "CQDELAdminPointObjectNew";
constexpr char kTimePointClass[] = "CQDELTimePointObjectNew";

bool IsA(CZovedizObject* object, const char* name) {
    return object != nullptr && object->IsKindOf(LUMCString(name)) != 0;
}

CQDELAdminPointObjectNew* AsPoint(CZovedizObject* object) {
    return IsA(object, kAdminPointClass) ? static_cast<CQDELAdminPointObjectNew*>(object) : nullptr;
}
CQDELDisprayColObjectNew* AsColumn(CZovedizObject* object) {
    return IsA(object, kDisplayColumnClass) ? static_cast<CQDELDisprayColObjectNew*>(object) : nullptr;
}
CQDELDataDetailObjectNew* AsItem(CZovedizObject* object) {
    return IsA(object, kDataItemClass) ? static_cast<CQDELDataDetailObjectNew*>(object) : nullptr;
}
CZovedizObject* Root(void* entry) {
    return static_cast<CZovedizObject*>(entry);
}

// The object a chain names, the derived classes tried first (a chain holds its bases' names too);
// null for a chain that names none of them.
std::unique_ptr<CZovedizObject> MakeObject(const std::string& chain, CZovEdizSession* session, CZovEdizDoc* document) {
    const auto has = [&chain](std::string_view name) { return chain.find(name) != std::string::npos; };
    if (has("::CQDELDataDetailObjectNew"))
        return std::make_unique<CQDELDataDetailObjectNew>(session, document);
    if (has("::CQDELDisplayTimeObjectNew"))
        return std::make_unique<CQDELDisplayTimeObjectNew>();
    if (has("::CQDELDisprayColObjectNew"))
        return std::make_unique<CQDELDisprayColObjectNew>();
    if (has("::CQDELTimeTemplateObjectNew")) {
        auto point = std::make_unique<CQDELTimeTemplateObjectNew>(session);
        point->SetDocument(document);
        return point;
    }
    if (has("::CQDELTimePointObjectNew")) {
        auto point = std::make_unique<CQDELTimePointObjectNew>(session);
        point->SetDocument(document);
        return point;
    }
    if (has("::CQDELAdminPointObjectNew"))
        return std::make_unique<CQDELAdminPointObjectNew>(session, document);
    return nullptr;
}

// ---- Saving ---------------------------------------------------------------------------------------

// The object table of a save, each object once.
class SaveTable {
public:
    explicit SaveTable(PointerArray& table) : table_(table) {}

    void Add(void* object) {
        if (object != nullptr && seen_.insert(object).second)
            table_.Add(object);
    }
    void AddAll(const PointerArray& objects) {
        for (void* object : objects)
            Add(object);
    }
    // The points, then the display columns of each in the points' order.
    void AddPointsWithColumns(const PointerArray& points) {
        AddAll(points);
        for (void* entry : points) {
            if (entry == nullptr)
                continue;
            PointerArray columns;
            static_cast<CQDELAdminPointObjectNew*>(entry)->GetDispray(&columns, 0);
            AddAll(columns);
        }
    }

private:
    PointerArray& table_;
    std::set<void*> seen_;
};

void BuildSaveTable(CQDEPLayoutNew& layout, PointerArray& table) {
    SaveTable out(table);
    if (layout.GetColumnList()->GetCount() > 0)
        out.AddPointsWithColumns(*layout.GetColumnList()->GetAdminPointArray());
    if (layout.GetRowList()->GetCount() > 0)
        out.AddPointsWithColumns(*layout.GetRowList()->GetAdminPointArray());
    if (layout.GetDataList()->GetCount() > 0)
        out.AddAll(*layout.GetDataList()->GetDataArray());
    CQDEPCondListNew* conditions = layout.GetCondList();
    if (conditions->GetCount() > 0) {
        out.AddPointsWithColumns(*conditions->GetAdminPointArray());
        for (int i = 0; i < conditions->GetCount(); ++i)
            if (conditions->GetItemKind(i) == CQDEPCondListNew::kKindDataItem)
                out.Add(conditions->GetDetailArray()->GetAt(i));
    }
    CQDEPOrCondListNew* orConditions = layout.GetOrCondList();
    if (orConditions->GetCount() > 0) {
        PointerArray points;
        orConditions->GetAdminPointArray(&points);
        out.AddPointsWithColumns(points);
    }
    CQDEPTimeSpanListNew* spans = layout.GetTimeSpanList();
    if (spans->GetCount() > 0) {
        out.AddAll(*spans->GetAdminPointArray());
        out.AddAll(*spans->GetDisplayPointArray());
    }
}

// ---- Closing dates --------------------------------------------------------------------------------

[[noreturn]] void ThrowInternal(int status, CZovEdizSession* session) {
    int code = 0;
    LUMCString text;
    if (session != nullptr)
        session->GetInternalErrorInfo(&code, &text);
    char message[512];
    std::snprintf(message, sizeof message, kInternalErrorText, status, code, static_cast<const char*>(text));
    throw CZovEdizException(message, false, kCodeInternal);
}

void PointOfEntry(void* entry, std::vector<CQDELAdminPointObjectNew*>* points) {
    if (CQDELDisprayColObjectNew* column = AsColumn(Root(entry)))
        if (column->GetAdmitOb() != nullptr)
            points->push_back(column->GetAdmitOb());
}

// Removes from each time point of the layout the closing dates of tables that no data item uses.
void PruneClosingDates(CQDEPLayoutNew& layout, CZovEdizSession* session) {
    std::vector<CQDELAdminPointObjectNew*> points;
    for (void* entry : *layout.GetRowList()->GetDisplayPointArray())
        PointOfEntry(entry, &points);
    for (void* entry : *layout.GetColumnList()->GetDisplayPointArray())
        PointOfEntry(entry, &points);
    CQDEPCondListNew* conditions = layout.GetCondList();
    for (int i = 0; i < conditions->GetCount(); ++i)
        if (conditions->GetItemKind(i) != CQDEPCondListNew::kKindDataItem)
            PointOfEntry(conditions->GetDetailArray()->GetAt(i), &points);
    for (void* entry : *layout.GetOrCondList()->GetDisplayPointArray())
        PointOfEntry(entry, &points);
    for (void* entry : *layout.GetTimeSpanList()->GetDisplayPointArray())
        PointOfEntry(entry, &points);

    for (CQDELAdminPointObjectNew* point : points) {
        if (!IsA(point, kTimePointClass))
            continue;
        auto* timePoint = static_cast<CQDELTimePointObjectNew*>(point);
        LUMCArray<LUMCString, LUMCString const&> tables;
        layout.GetPatblid(&tables);
        int status = 1;
        PointerArray closing;
        timePoint->GetCloseObject(&status, &closing);
        if (status != 1)
            ThrowInternal(status, session);
        // The tables first: removing one route may take more than one closing date with it.
        std::vector<LUMCString> unused;
        for (void* object : closing) {
            LUMCString table;
            static_cast<CQDELCloseObjectNew*>(object)->GetPtblid(&table);
            bool used = false;
            for (const LUMCString& parent : tables)
                used = used || parent.bytes() == table.bytes();
            if (!used)
                unused.push_back(table);
        }
        for (LUMCString& table : unused)
            timePoint->DeleteRoute(table);
    }
}

// ---- Loading --------------------------------------------------------------------------------------

// Resolves ids against the object table for the lists, which own what they receive: an owning array
// takes an object of its class that no list owns yet, everything else gives an empty entry.
class Rebuild {
public:
    explicit Rebuild(CZovEdizDocPageNew& page) : page_(page) {}

    CZovedizObject* Lookup(unsigned int uid) { return page_.GetObjectForUniqueID(uid); }

    void Columns(const UidArray& ids, PointerArray* into) {
        for (unsigned int uid : ids)
            into->Add(AsColumn(Lookup(uid)));
    }
    void Points(const UidArray& ids, PointerArray* into) {
        for (unsigned int uid : ids)
            into->Add(Claim(AsPoint(Lookup(uid))));
    }
    void Items(const UidArray& ids, PointerArray* into) {
        for (unsigned int uid : ids)
            into->Add(Claim(AsItem(Lookup(uid))));
    }
    // Condition entries: data items, owned by the list, and display columns, owned by their points,
    // which must be points of the list (`points`): a column of another list's point goes with that
    // list and gives an empty entry here.
    void ConditionEntries(const UidArray& ids, const PointerArray& points, PointerArray* into) {
        for (unsigned int uid : ids) {
            CZovedizObject* object = Lookup(uid);
            if (CQDELDataDetailObjectNew* item = AsItem(object)) {
                into->Add(Claim(item));
                continue;
            }
            CQDELDisprayColObjectNew* column = AsColumn(object);
            const bool own = column != nullptr && column->GetAdmitOb() != nullptr &&
                             std::find(points.begin(), points.end(), column->GetAdmitOb()) != points.end();
            into->Add(own ? column : nullptr);
        }
    }
    // OR entries: the list owns each entry's point, which its entries may share among themselves.
    void OrEntries(const UidArray& ids, PointerArray* into) {
        std::set<void*> mine;
        for (unsigned int uid : ids) {
            CQDELDisprayColObjectNew* column = AsColumn(Lookup(uid));
            CQDELAdminPointObjectNew* point = column == nullptr ? nullptr : column->GetAdmitOb();
            if (point == nullptr || (owned_.count(point) != 0 && mine.count(point) == 0)) {
                into->Add(nullptr);
                continue;
            }
            owned_.insert(point);
            mine.insert(point);
            into->Add(column);
        }
    }
    // A leaf names an entry of its own list (`entries`); any other target would outlive its owner.
    void Targets(CQDEPANDORConditionListNew* tree, const PointerArray& entries) {
        PointerArray leaves;
        tree->GetAllAndOrObjectData(&leaves);
        for (void* entry : leaves) {
            auto* leaf = static_cast<CQDEOANDORObjectDataNew*>(entry);
            CZovedizObject* target = Lookup(leaf->GetTargetObjectUID());
            const bool listed = target != nullptr && std::find(entries.begin(), entries.end(), target) != entries.end();
            leaf->SetTargetObject(listed ? target : nullptr);
        }
    }

private:
    template <class T> T* Claim(T* object) {
        if (object == nullptr || !owned_.insert(object).second)
            return nullptr;
        return object;
    }

    CZovEdizDocPageNew& page_;
    std::set<void*> owned_;
};

void RebuildLists(CZovEdizDocPageNew& page, CQDEPLayoutNew& layout) {
    Rebuild ids(page);
    if (CQDEPColumnListNew* list = layout.GetColumnList(); list->GetDisplayUniqueID()->GetSize() > 0) {
        ids.Columns(*list->GetDisplayUniqueID(), list->GetDisplayPointArray());
        ids.Points(*list->GetAdminUniqueID(), list->GetAdminPointArray());
    }
    if (CQDEPRowListNew* list = layout.GetRowList(); list->GetDisplayUniqueID()->GetSize() > 0) {
        ids.Columns(*list->GetDisplayUniqueID(), list->GetDisplayPointArray());
        ids.Points(*list->GetAdminUniqueID(), list->GetAdminPointArray());
    }
    if (CQDEPDataListNew* list = layout.GetDataList(); list->GetDetailUniqueID()->GetSize() > 0)
        ids.Items(*list->GetDetailUniqueID(), list->GetDataArray());
    if (CQDEPCondListNew* list = layout.GetCondList(); list->GetDetailUniqueID()->GetSize() > 0) {
        ids.Points(*list->GetAdminUniqueID(), list->GetAdminPointArray());
        ids.ConditionEntries(*list->GetDetailUniqueID(), *list->GetAdminPointArray(), list->GetDetailArray());
        ids.Targets(list->GetAndOrListObject(), *list->GetDetailArray());
    }
    if (CQDEPOrCondListNew* list = layout.GetOrCondList(); list->GetDisplayUniqueID()->GetSize() > 0)
        ids.OrEntries(*list->GetDisplayUniqueID(), list->GetDisplayPointArray());
    if (CQDEPTimeSpanListNew* list = layout.GetTimeSpanList(); list->GetDisplayUniqueID()->GetSize() > 0) {
        ids.Columns(*list->GetDisplayUniqueID(), list->GetDisplayPointArray());
        ids.Points(*list->GetAdminUniqueID(), list->GetAdminPointArray());
    }
}

// Links each display column to its control point and each control point to its parent.
void LinkObjects(CZovEdizDocPageNew& page, const PointerArray& table) {
    for (void* entry : table) {
        CZovedizObject* object = Root(entry);
        if (AsItem(object) != nullptr)
            continue;
        if (CQDELDisprayColObjectNew* column = AsColumn(object)) {
            if (column->GetAdimnUID() == ZOV_NONE_ID)
                lumo::ThrowRecordError(lumo::kCodeBadRecord);
            if (CQDELAdminPointObjectNew* point = AsPoint(page.GetObjectForUniqueID(column->GetAdimnUID()))) {
                column->SetAdmitOb(point);
                point->AddDispray(column);
            }
        } else if (CQDELAdminPointObjectNew* point = AsPoint(object)) {
            if (point->GetParentAdimnUID() == ZOV_NONE_ID)
                continue;
            if (CQDELAdminPointObjectNew* parent = AsPoint(page.GetObjectForUniqueID(point->GetParentAdimnUID()))) {
                point->SetParentViewPoint(parent);
                parent->SetChildViewPoint(point);
            }
        }
    }
}

// What the lists of the layout hold after the rebuild: the owned points and items.
std::set<void*> HeldByLists(CQDEPLayoutNew& layout) {
    std::set<void*> held;
    const auto addAll = [&held](const PointerArray& objects) {
        for (void* object : objects)
            if (object != nullptr)
                held.insert(object);
    };
    addAll(*layout.GetColumnList()->GetAdminPointArray());
    addAll(*layout.GetRowList()->GetAdminPointArray());
    addAll(*layout.GetTimeSpanList()->GetAdminPointArray());
    addAll(*layout.GetDataList()->GetDataArray());
    addAll(*layout.GetCondList()->GetAdminPointArray());
    for (void* entry : *layout.GetCondList()->GetDetailArray())
        if (AsItem(Root(entry)) != nullptr)
            held.insert(entry);
    PointerArray orPoints;
    layout.GetOrCondList()->GetAdminPointArray(&orPoints);
    addAll(orPoints);
    return held;
}

void ScrubArray(PointerArray* entries, const std::set<void*>& gone) {
    for (void*& entry : *entries)
        if (entry != nullptr && gone.count(entry) != 0)
            entry = nullptr;
}

// Destroys every object of the table that no list holds, each once (a linked display column goes with
// its control point), after taking every pointer to them out of the layout and the points kept.
void DestroyUnheld(CQDEPLayoutNew& layout, const PointerArray& table) {
    const std::set<void*> held = HeldByLists(layout);
    std::vector<CZovedizObject*> doomed;
    std::set<void*> gone;
    for (void* entry : table) {
        CZovedizObject* object = Root(entry);
        if (held.count(entry) != 0)
            continue;
        if (CQDELDisprayColObjectNew* column = AsColumn(object); column != nullptr && column->GetAdmitOb() != nullptr)
            continue;
        doomed.push_back(object);
        gone.insert(entry);
        if (CQDELAdminPointObjectNew* point = AsPoint(object)) {
            PointerArray columns;
            point->GetDispray(&columns, 0);
            for (void* column : columns)
                gone.insert(column);
        }
    }
    if (doomed.empty())
        return;
    ScrubArray(layout.GetColumnList()->GetDisplayPointArray(), gone);
    ScrubArray(layout.GetRowList()->GetDisplayPointArray(), gone);
    ScrubArray(layout.GetTimeSpanList()->GetDisplayPointArray(), gone);
    ScrubArray(layout.GetCondList()->GetDetailArray(), gone);
    ScrubArray(layout.GetOrCondList()->GetDisplayPointArray(), gone);
    PointerArray leaves;
    layout.GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&leaves);
    for (void* entry : leaves) {
        auto* leaf = static_cast<CQDEOANDORObjectDataNew*>(entry);
        CZovedizObject* target = nullptr;
        leaf->GetTargetObject(&target);
        if (target != nullptr && gone.count(target) != 0)
            leaf->SetTargetObject(nullptr);
    }
    for (void* entry : held)
        if (CQDELAdminPointObjectNew* point = AsPoint(Root(entry))) {
            if (gone.count(point->GetParentViewPoint()) != 0)
                point->SetParentViewPoint(nullptr);
            if (gone.count(point->GetChildViewPoint()) != 0)
                point->SetChildViewPoint(nullptr);
        }
    for (CZovedizObject* object : doomed)
        delete object;
}

// Empties the object table whichever way the record pass ends.
class TableScope {
public:
    explicit TableScope(PointerArray& table) : table_(table) { table_.RemoveAll(); }
    ~TableScope() { table_.RemoveAll(); }
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;

private:
    PointerArray& table_;
};

} // namespace

void CZovEdizDocPageNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::Serialize2");
    const TableScope scope(m_ObjectTable);
    if (mode == kWriteMode) {
        SetSaveCatalogVersion(m_SaveCatalogVersion == lumo::kCatalogVersionNotSet ? kRecordVersionCurrent
                                                                                  : m_SaveCatalogVersion);
        const std::uint16_t version = m_SaveCatalogVersion;
        if (version < kRecordVersionLowest)
            lumo::ThrowRecordError(lumo::kCodeCatalogTooOld);
        lumo::RecordWriter out(*stream);
        out.Text(LUMCString(lumo::kTagDocPage));
        out.Word(version);
        out.Time(m_Time);
        out.Int(m_TimeSpan);
        if (version >= kRecordVersionReserves) {
            for (const LUMCString* text :
                 {&m_ReservedText1, &m_ReservedText2, &m_ReservedText3, &m_ReservedText4, &m_ReservedText5})
                out.Text(*text);
            for (std::int32_t value :
                 {m_ReservedValue1, m_ReservedValue2, m_ReservedValue3, m_ReservedValue4, m_ReservedValue5})
                out.Int(value);
        }
        PruneClosingDates(m_Layout, m_pSession);
        BuildSaveTable(m_Layout, m_ObjectTable);
        for (int i = 0; i < m_ObjectTable.GetSize(); ++i)
            Root(m_ObjectTable.GetAt(i))->SetUID(static_cast<unsigned int>(i));
        out.UInt(static_cast<std::uint32_t>(m_ObjectTable.GetSize()));
        for (void* entry : m_ObjectTable) {
            out.Text(Root(entry)->GetClassNameA());
            Root(entry)->Serialize2(stream, kWriteMode);
        }
        m_Layout.Serialize2(stream, kWriteMode);
        return;
    }

    lumo::RecordReader in(*stream);
    if (in.Text().bytes() != std::string_view(lumo::kTagDocPage))
        lumo::ThrowRecordError(lumo::kCodeBadRecord);
    const std::uint16_t version = in.Word();
    if (version > kRecordVersionCurrent)
        lumo::ThrowRecordError(lumo::kCodeBadRecord);
    in.Time(&m_Time);
    m_TimeSpan = in.Int();
    if (version >= kRecordVersionReserves) {
        for (LUMCString* text :
             {&m_ReservedText1, &m_ReservedText2, &m_ReservedText3, &m_ReservedText4, &m_ReservedText5})
            *text = in.Text();
        for (std::int32_t* value :
             {&m_ReservedValue1, &m_ReservedValue2, &m_ReservedValue3, &m_ReservedValue4, &m_ReservedValue5})
            *value = in.Int();
    }
    // The count only bounds a loop that reads one object at a time: a count larger than the stream
    // ends in a failed read, not in a large allocation.
    const std::uint32_t count = in.UInt();
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<CZovedizObject> object = MakeObject(in.Text().bytes(), m_pSession, m_pDocument);
            if (object == nullptr)
                lumo::ThrowRecordError(lumo::kCodeBadRecord);
            m_ObjectTable.Add(object.get());
            CZovedizObject* made = object.release();
            made->Serialize2(stream, mode);
        }
        LinkObjects(*this, m_ObjectTable);
        m_Layout.Serialize2(stream, mode);
    } catch (...) { // a record failure, or the stream's own on a cut file: both pass on unchanged
        DestroyUnheld(m_Layout, m_ObjectTable);
        throw;
    }
    RebuildLists(*this, m_Layout);
    try {
        PruneClosingDates(m_Layout, m_pSession);
    } catch (...) {
        DestroyUnheld(m_Layout, m_ObjectTable);
        throw;
    }
    DestroyUnheld(m_Layout, m_ObjectTable);
}
