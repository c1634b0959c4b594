// The drill detail of a page: from a set of selected data cells of an executed aggregation result a
// new report document is built that breaks the cells down for one table of the dictionary. Its single
// page has this page's layout with the categories of the cells as OR conditions (one OR group per
// distinct cell: the finest heads of the cell, narrowed to its categories), the column heads moved to
// the end of the rows (those the chosen table joins, and all-value columns), no column axis, and only
// the data items of that table.
//
// The protocol is StartDrillDetail (check the selection, make the document, list one group per table
// of the selected data items), CreateDrillDetailDoc (finish the layout for the chosen group and hand
// the document out) and EndDrillDetail (drop the groups and a document not handed out). The drill
// state is the drill jump's; the preparation and the detail run on the drill document's page.
//
// Ownership: the page owns the groups until EndDrillDetail (the caller's vector holds the same
// pointers), and the document until CreateDrillDetailDoc hands it out. The OR-condition list takes
// over the control points of the narrowed head copies; the copies it does not take are deleted here.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "callframe.h"
#include "command/newclass.h"
#include "docpage_drill_internal.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/dataitem.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/groupcolobject.h"
#include "serveraccess/command.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

using lumo::drill::DisplayColumnsOf;
using lumo::drill::EntryAt;
using lumo::drill::Fault;
using lumo::drill::kTypeMaster;
using lumo::drill::kTypeMasterCode;
using lumo::drill::kTypeTimePoint;
using lumo::drill::kTypeTimeTemplate;

constexpr int kCodeParam = 38;        // KEST_ERROR_PARAM
constexpr int kCodeSideMax = 56;      // KEST_ERROR_ADD_SIDEMAX
constexpr int kCodeLayoutType = 97;   // a layout the detail cannot start from
constexpr int kCodeOutsideHeads = 98; // a cell outside the heads, or without a category
constexpr int kCodeNoDrill = 99;      // no drill document, or no groups
constexpr int kCodeFailed = 102;      // a step of the preparation or the detail failed
constexpr int kCodeCalculated = 116;  // a cell of a calculated item

constexpr unsigned int kFrameDataCells = 4;
constexpr int kDrillKindDetail = 2;
// The move of column heads into the rows is refused once the row list already holds this many
// entries, so 509 is the largest count it can reach that way.
constexpr int kRowLimit = 509;
constexpr unsigned short kBreakSplit = 0x0040;
// Data items whose format reports this type keep their format untouched when DoDrillDetail clears
// the separators.
constexpr int kFormatNoType = 5;
constexpr int kDataArea = 4;
constexpr unsigned int kAllDataColumns = 2; // the dictionary's listing mode of GetDataCol
constexpr unsigned short kJoinedItemKind = 4;
constexpr unsigned long kItemDictionaryType = 1;
constexpr size_t kNameBuffer = 64; // GetTableName writes names of up to 40 bytes

using StringArray = CZovEdizDocPageNew::StringArray;
using UIntArray = CZovEdizDocPageNew::UIntArray;
using PointerArray = CZovEdizDocPageNew::PointerArray;

// A table id "schema.table" split at its first dot; without one the whole id is the schema.
std::pair<std::string, std::string> SplitTable(const std::string& id) {
    // "S.T" gives {"S", "T"}, "S.T.U" gives {"S", "T.U"}, and "S" gives {"S", ""}. The pair has
    // the same shape as the result of TableNames, so the two can be compared directly.
    const size_t dot = id.find('.');
    if (dot == std::string::npos)
        return {id, std::string()};
    return {id.substr(0, dot), id.substr(dot + 1)};
}

// The schema and table names the dictionary gives for `id`; empty names when it gives none.
std::pair<std::string, std::string> TableNames(CZovEdizSession* session, uint32_t id) {
    // Both buffers start zeroed and get a terminator in the last byte after the call, so building
    // the strings below cannot run past the array.
    char schema[kNameBuffer] = {};
    char table[kNameBuffer] = {};
    CQDEIGetInfo info;
    if (info.GetTableName(session->GetCVT(), session->GetRegMegPtr(), static_cast<int32_t>(id), schema, table) == 0)
        return {};
    schema[kNameBuffer - 1] = '\0';
    table[kNameBuffer - 1] = '\0';
    return {schema, table};
}

// The entries of an axis list as a pointer array of display columns.
template <class List> PointerArray EntriesOf(List* list) {
    // The order of the list is kept and null entries are skipped. The pointers are borrowed: the
    // list still owns its display columns.
    PointerArray out;
    for (int i = 0; i < list->GetCount(); ++i)
        if (CQDELDisprayColObjectNew* entry = EntryAt(list, static_cast<unsigned int>(i)))
            out.Add(entry);
    return out;
}

// A head copy is released through its control point; the display column is not deleted separately
// here. Each copy must therefore have a control point of its own, or one would be deleted twice.
void DeleteCopies(PointerArray& copies) {
    for (void* copy : copies)
        if (copy != nullptr)
            delete static_cast<CQDELDisprayColObjectNew*>(copy)->GetAdmitOb();
    copies.RemoveAll();
}

// The array holds untyped pointers, so an entry must have been stored as a
// CQDELAdminPointObjectNew pointer for this cast to be valid. LayoutGetAdminpointForDrillDetail
// stores them that way, also for the time points and time templates.
void DeletePoints(PointerArray& points) {
    for (void* point : points)
        delete static_cast<CQDELAdminPointObjectNew*>(point);
    points.RemoveAll();
}

// One copied head of a cell: its copy, drill field, level and category id.
struct CellHead {
    // Borrowed: the control point behind the copy is released by LayoutSetTargetCellForDrillDetail
    // or goes to the OR-condition list.
    CQDELDisprayColObjectNew* copy;
    LUMCString field;
    int32_t level;
    int32_t id;
    // Set by MarkFinest; a head with this flag becomes a condition of the OR group, the others are
    // deleted.
    bool finest = false;
};

// Of the heads of one drill field those of the highest level stand for all of them; a head of level 0
// stands for itself.
void MarkFinest(std::vector<CellHead>& heads) {
    // Pairs of drill field and level that stand for their field. With heads F level 1, F level 2,
    // F level 3 and G level 1, the list becomes (F,3) and (G,1), so the third and the fourth head
    // are marked.
    std::vector<std::pair<std::string, int32_t>> kept;
    for (size_t i = 0; i < heads.size(); ++i) {
        const std::string field = heads[i].field.bytes();
        if (heads[i].level == 0) {
            kept.emplace_back(field, 0);
            continue;
        }
        // A field is settled at its first head, which already took the maximum over all later
        // ones.
        const bool listed = std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == field; });
        if (listed)
            continue;
        int32_t highest = heads[i].level;
        // Searching forward from i is enough, because an earlier head of the same field would have
        // listed it already.
        for (size_t j = i + 1; j < heads.size(); ++j)
            if (heads[j].field.bytes() == field)
                highest = std::max(highest, heads[j].level);
        kept.emplace_back(field, highest);
    }
    // The marking is a second pass over all heads, since the highest level of a field is known
    // only after its later heads were seen. Two heads with the same field and level are both
    // marked.
    for (CellHead& head : heads)
        head.finest = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            return k.first == head.field.bytes() && k.second == head.level;
        });
}

} // namespace

// ---- The drill-detail state -------------------------------------------------------------------------

void CZovEdizDocPageNew::SetParentTableArrayForDrillDetail(StringArray& tables) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetParentTableArrayForDrillDetail");
    // StartDrillDetail and CreateDrillDetailDoc are separate calls, so the table list found by the
    // first is kept on the source page for the second.
    m_DrillDetailParentTables = tables;
}

void CZovEdizDocPageNew::GetParentTableArrayForDrillDetail(StringArray* tables) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetParentTableArrayForDrillDetail");
    tables->RemoveAll();
    *tables = m_DrillDetailParentTables;
}

void CZovEdizDocPageNew::DeleteDrillDetailGroups() {
    // The vector returned to the caller by StartDrillDetail holds these same pointers, so they are
    // invalid there once this has run.
    for (CGroupObject* group : m_DrillDetailGroups)
        delete group;
    m_DrillDetailGroups.clear();
}

// ---- The public protocol ----------------------------------------------------------------------------

// `rows` and `columns` name the selected cells: a record number and a data-column number each, the
// data-column number counting pattern times the data items plus the item.
void CZovEdizDocPageNew::StartDrillDetail(std::vector<unsigned int> rows, std::vector<unsigned int> columns,
                                          std::vector<CGroupObject*>* groups) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::StartDrillDetail");
    BeginDrill();
    // OR conditions that exist but are switched off do not stop the detail; PrepareDrillDetail
    // removes them from the copied layout.
    CQDEPOrCondListNew* orConditions = m_Layout.GetOrCondList();
    if (orConditions->GetCount() > 0 && orConditions->IsUse() != 0)
        throw lumo::Refusal(kCodeLayoutType);
    CQDEPDataListNew* data = m_Layout.GetDataList();
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item != nullptr && item->GetIsCompPrev() != 0)
            throw lumo::Refusal(kCodeLayoutType);
    }
    // This check must come before the groups vector is used, as the error path below clears it
    // without testing it again.
    if (groups == nullptr || rows.size() != columns.size())
        throw lumo::Refusal(kCodeParam);

    // The data list may have been emptied since the execution: nothing to divide by.
    const auto items = static_cast<unsigned int>(data->GetCount());
    if (items == 0)
        throw lumo::Refusal(kCodeParam);
    const int columnLevels = GetNumCol(COLTYPE_COLUMN);
    const int rowHeads = GetNumCol(COLTYPE_ROW);
    UIntArray patterns, records, positions;
    for (size_t i = 0; i < rows.size(); ++i) {
        // With 3 data items, column number 7 is pattern 7 / 3 = 2 and item 7 % 3 = 1.
        const unsigned int pattern = columns[i] / items;
        // An axis without heads has a single position, number 0, so any other number on it cannot
        // be a cell of this result.
        if ((columnLevels == 0 && pattern != 0) || (rowHeads == 0 && rows[i] != 0))
            throw lumo::Refusal(kCodeOutsideHeads);
        records.Add(rows[i]);
        patterns.Add(pattern);
        positions.Add(columns[i] % items);
    }
    SetDrillFrameType(kFrameDataCells);
    // The three arrays run in parallel, one entry per selected cell. PrepareDrillDetail reads them
    // back from this page, so they must be set before it is called.
    SetDrillCell(patterns, records, positions);

    // The document of an earlier drill has to go first, as the pointer to it is overwritten below.
    DropDrillDocument();
    auto document = std::make_unique<CZovEdizDoc>();
    // The session must be set before the preparation, which runs on the new document's page and
    // fails without one.
    document->SetSession(m_pSession);
    // From here the raw member holds the document, so the failure path has to delete it by hand.
    m_pDrillDoc = document.release();

    CZovEdizDocPageNew* page = m_pDrillDoc->GetActiveDocument();
    const int rc = page == nullptr ? kCodeFailed : page->PrepareDrillDetail(this, kDrillKindDetail, groups);
    if (rc != 0) {
        // The caller's vector is emptied along with the groups, so it is not left with pointers to
        // deleted objects. Resetting the document pointer makes a later CreateDrillDetailDoc
        // refuse with kCodeNoDrill.
        groups->clear();
        DeleteDrillDetailGroups();
        delete m_pDrillDoc;
        m_pDrillDoc = nullptr;
        throw lumo::ServerFailure(m_pSession, rc);
    }
}

CZovEdizDoc* CZovEdizDocPageNew::CreateDrillDetailDoc(CGroupObject* group) {
    const lumo::DumpScope scope("LUM_O - CZovEdizDocPageNew::CreateDrillDetail Start",
                                "LUM_O - CZovEdizDocPageNew::CreateDrillDetail End");
    if (m_pSession != nullptr)
        m_pSession->ClearServerMessage();
    // Without a successful StartDrillDetail there is no drill document and the call is refused
    // before the group is looked at.
    CZovEdizDocPageNew* page = m_pDrillDoc == nullptr ? nullptr : m_pDrillDoc->GetActiveDocument();
    if (page == nullptr)
        throw lumo::Refusal(kCodeNoDrill);
    // A failure leaves the handed-out mark unset, so the document stays with this page and
    // EndDrillDetail still disposes of it.
    const int rc = page->DoDrillDetail(this, group);
    if (rc != 0)
        throw lumo::ServerFailure(m_pSession, rc);
    // Set only once the detail has succeeded: from this point the document belongs to the caller.
    m_DrillDocHandedOut = 1;

    // The calculated items stay on this page; nothing on the new page is used by an expression.
    if (DoCalculate() != 0) {
        CQDEPDataListNew* data = page->m_Layout.GetDataList();
        for (int i = 0; i < data->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            data->GetObjectA(i, &item);
            // The use count is lowered step by step until it reads 0; an item used by two
            // expressions takes two rounds.
            while (item != nullptr && item->GetIsUsedInExpression() != 0)
                item->DecrementIsUsedInExpression();
        }
    }
    return m_pDrillDoc;
}

void CZovEdizDocPageNew::EndDrillDetail() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::EndDrillDetail");
    // The group passed to CreateDrillDetailDoc must not be used after this call, even when the
    // document itself was handed out.
    DeleteDrillDetailGroups();
    DropDrillDocument();
}

// ---- The preparation, on the drill document's page ---------------------------------------------------

int CZovEdizDocPageNew::PrepareDrillDetail(CZovEdizDocPageNew* source, int kind, std::vector<CGroupObject*>* groups) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::PrepareDrillDetail");
    // The steps sit in a lambda so that every early return passes through one place below, where a
    // failure empties the half-built layout.
    const auto steps = [&]() -> int {
        if (m_pSession != nullptr)
            m_pSession->ClearServerMessage();
        if (groups == nullptr || source == nullptr)
            return kCodeParam;
        if (m_pSession == nullptr)
            return Fault(m_pSession, this, "PrepareDrillDetail", __LINE__, kCodeFailed);

        // The copied layout is detached from the source page's document at once; its data items
        // and conditions are bound separately by BindCopiedItems further down.
        m_Layout = source->m_Layout;
        m_Layout.SetDocument(m_pDocument);
        CQDEPDataListNew* data = m_Layout.GetDataList();
        for (int i = 0; i < data->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            data->GetObjectA(i, &item);
            if (item != nullptr)
                item->ClearAlarmObject();
        }

        UIntArray patterns, records, positions;
        source->GetDrillCell(&patterns, &records, &positions);
        // Only the selected items are tested, so calculated items elsewhere in the layout do not
        // stop the detail. A position beyond the data list is skipped.
        for (unsigned int position : positions) {
            CQDELDataDetailObjectNew* item = nullptr;
            if (position < static_cast<unsigned int>(data->GetCount()))
                data->GetObjectA(static_cast<int>(position), &item);
            if (item != nullptr && item->IsExpObject() != 0)
                return kCodeCalculated;
        }
        // No relinking: the expressions of calculated items are not resolved against the copied
        // list.
        lumo::drill::BindCopiedItems(m_Layout, m_pDocument, false);
        CQDEPOrCondListNew* orConditions = m_Layout.GetOrCondList();
        // OR groups that came along with the copied layout would otherwise stand beside those of
        // the selected cells and widen the result.
        if (orConditions->GetCount() > 0)
            orConditions->DeleteContents();

        // One OR group per kept cell.
        const int columnLevels = source->GetNumCol(COLTYPE_COLUMN);
        const int rowHeads = source->GetNumCol(COLTYPE_ROW);
        // The drill fields and levels of the heads come from the executed command of the source
        // page. Without it the command pointer stays null, and LayoutSetTargetCellForDrillDetail
        // then fails for the first cell.
        CQDEZNewClass* sourceCommand = source->m_pCommand;
        CQDEICommand* command = sourceCommand == nullptr ? nullptr : sourceCommand->GetCommandPtr();
        for (int j = 0; j < patterns.GetSize(); ++j) {
            UIntArray columnIds, columnLevelList, rowIds, rowLevelList;
            StringArray columnFields, rowFields;
            const auto heads = [&](COLTYPE axis, int count, long at, UIntArray* ids, StringArray* fields,
                                   UIntArray* levels) {
                // Collects the category id, drill field and level of each head of one axis into
                // parallel arrays. The position is the pattern number for the column axis and the
                // record number for the row axis.
                for (int i = 0; i < count; ++i) {
                    ids->Add(static_cast<unsigned int>(source->GetIdCate(axis, i, at)));
                    LUMCString field;
                    int level = 0;
                    if (sourceCommand != nullptr) {
                        sourceCommand->GetDrillFld(axis, i, &field);
                        sourceCommand->GetDrillLvl(axis, i, &level);
                    }
                    fields->Add(field);
                    levels->Add(static_cast<unsigned int>(level));
                }
            };
            heads(COLTYPE_COLUMN, columnLevels, static_cast<long>(patterns.GetAt(j)), &columnIds, &columnFields,
                  &columnLevelList);
            heads(COLTYPE_ROW, rowHeads, static_cast<long>(records.GetAt(j)), &rowIds, &rowFields, &rowLevelList);
            // Each call adds one OR group to this page's layout. Groups already added by earlier
            // cells need no undoing here, because a nonzero result empties the whole layout below.
            const int rc = LayoutSetTargetCellForDrillDetail(command, columnIds, columnFields, columnLevelList, rowIds,
                                                             rowFields, rowLevelList);
            if (rc != 0)
                return rc;
        }

        // The parent tables, and one table index per table the selection reaches, in the order it
        // first reaches them; repeated cells count here too.
        StringArray parents;
        m_Layout.GetPatblid(&parents);
        // Indexes into the parent tables, without repeats. With parents {S.A, S.B} and selected
        // items of S.B, S.A and S.B, the list becomes {1, 0}, and the groups are offered in that
        // order.
        std::vector<int> indexes;
        for (unsigned int position : source->m_DrillCell3) {
            CQDELDataDetailObjectNew* item = nullptr;
            if (position < static_cast<unsigned int>(data->GetCount()))
                data->GetObjectA(static_cast<int>(position), &item);
            if (item == nullptr)
                continue;
            LUMCString table;
            item->GetPTID(&table);
            int index = -1;
            for (int t = 0; t < parents.GetSize() && index < 0; ++t)
                if (parents.GetAt(t).bytes() == table.bytes())
                    index = t;
            const bool listed = std::any_of(indexes.begin(), indexes.end(),
                                            [&](int s) { return parents.GetAt(s).bytes() == table.bytes(); });
            // An item whose table is not among the parent tables adds nothing and is not an error.
            if (index >= 0 && !listed)
                indexes.push_back(index);
        }

        CQDEIDictionaryInfo::IdList ids;
        CQDEIDictionaryInfo::StringList headings, names, tables, seconds, qualifiers;
        CQDEIDictionaryInfo::FlagList itemKinds, dataTypes, recordDates;
        CQDEIDictionaryInfo dictionary;
        // The lists filled here run in parallel by data column. Of these, the ids and names are
        // used below: the id finds the column's table and later identifies the group.
        if (dictionary.GetDataCol(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), 0, &ids, &headings, &itemKinds,
                                  &names, &tables, &seconds, &qualifiers, &dataTypes, &recordDates,
                                  kAllDataColumns) == 0)
            return Fault(m_pSession, this, "PrepareDrillDetail", __LINE__, kCodeFailed);

        // One group per table index: the first data column of that table. The names of a column are
        // asked once.
        source->DeleteDrillDetailGroups();
        // An empty optional means the column was not asked yet, while a pair of empty names means
        // the dictionary had none. This keeps a failed lookup from being repeated for each table.
        std::vector<std::optional<std::pair<std::string, std::string>>> known(static_cast<size_t>(ids.GetSize()));
        size_t made = 0;
        for (int s : indexes) {
            // Schema and table are compared as a pair, both exactly as spelled; there is no
            // folding of case.
            const auto wanted = SplitTable(parents.GetAt(s).bytes());
            for (int c = 0; c < ids.GetSize(); ++c) {
                auto& namesOf = known[static_cast<size_t>(c)];
                if (!namesOf)
                    namesOf = TableNames(m_pSession, static_cast<uint32_t>(ids.GetAt(c)));
                if (*namesOf != wanted)
                    continue;
                auto group = std::make_unique<CQDELGroupColObject>(m_pSession, m_pDocument);
                // The group carries the id of a data column, not of a table. DoDrillDetail gets
                // back to the table by asking the dictionary for the names of that id.
                group->SetInfo(ids.GetAt(c), c < names.GetSize() ? names.GetAt(c) : LUMCString(), nullptr, 0, 1);
                source->m_DrillDetailGroups.push_back(group.release());
                ++made;
                break;
            }
        }
        // A table for which no data column was found fails the whole preparation rather than being
        // left out. The groups made so far are on the source page, where StartDrillDetail deletes
        // them.
        if (made < indexes.size())
            return Fault(m_pSession, this, "PrepareDrillDetail", __LINE__, kCodeFailed);

        *groups = source->m_DrillDetailGroups;
        // The kind and the parent tables are stored on the source page because DoDrillDetail reads
        // them from there.
        source->SetDrillKind(kind);
        source->SetParentTableArrayForDrillDetail(parents);
        return 0;
    };
    const int rc = steps();
    // A failed preparation leaves no part of the copied layout on this page.
    if (rc != 0)
        m_Layout.DeleteContents();
    return rc;
}

// Adds one OR group for one cell. The heads of both axes are copied, the finest ones are narrowed
// to the cell's categories through the server command, and these go together into the OR-condition
// list. The layout's own heads are not changed, so the next cell starts from the same ones.
int CZovEdizDocPageNew::LayoutSetTargetCellForDrillDetail(CQDEICommand* command, UIntArray& columnIds,
                                                          StringArray& columnFields, UIntArray& columnLevels,
                                                          UIntArray& rowIds, StringArray& rowFields,
                                                          UIntArray& rowLevels) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutSetTargetCellForDrillDeail");
    PointerArray copies;
    PointerArray columnEntries = EntriesOf(m_Layout.GetColumnList());
    PointerArray rowEntries = EntriesOf(m_Layout.GetRowList());
    LayoutCreateCopyForDrillDetail(columnEntries, &copies);
    PointerArray rowCopies;
    LayoutCreateCopyForDrillDetail(rowEntries, &rowCopies);
    // Column heads come first and row heads follow; the loop below tells them apart by this order.
    for (void* copy : rowCopies)
        copies.Add(copy);

    std::vector<CellHead> heads;
    // With 2 column heads and 3 row heads, copy 3 is row head 3 - 2 = 1. This mapping relies on
    // one copy for each entry, in the order of the entries.
    for (int i = 0; i < copies.GetSize(); ++i) {
        const bool onColumns = i < columnEntries.GetSize();
        const int at = onColumns ? i : i - columnEntries.GetSize();
        UIntArray& ids = onColumns ? columnIds : rowIds;
        StringArray& fields = onColumns ? columnFields : rowFields;
        UIntArray& levels = onColumns ? columnLevels : rowLevels;
        // A head without a matching array entry gets an empty field, level 0 and id -1.
        CellHead head{static_cast<CQDELDisprayColObjectNew*>(copies.GetAt(i)),
                      at < fields.GetSize() ? fields.GetAt(at) : LUMCString(),
                      at < levels.GetSize() ? static_cast<int32_t>(levels.GetAt(at)) : 0,
                      at < ids.GetSize() ? static_cast<int32_t>(ids.GetAt(at)) : -1};
        heads.push_back(head);
    }
    MarkFinest(heads);

    // Until ORAddCond is called, all copies belong to this method, including those already
    // gathered as conditions, so each failure exit has to go through here.
    const auto failed = [&](int line, int code) {
        DeleteCopies(copies);
        return Fault(m_pSession, this, "LayoutSetTargetCellForDrillDeail", line, code);
    };
    if (m_pSession == nullptr || command == nullptr)
        return failed(__LINE__, kCodeFailed);
    void* cv = m_pSession->GetCVT();
    CQDEDRegisterMessage* messages = m_pSession->GetRegMegPtr();
    PointerArray conditions;
    // Asks the server for the category behind each finest head. The question depends on the type
    // of the control point: masters also return a label, time types return a date range, and the
    // rest return a code.
    for (const CellHead& head : heads) {
        if (!head.finest)
            continue;
        CQDELAdminPointObjectNew* point = head.copy->GetAdmitOb();
        if (point == nullptr)
            return failed(__LINE__, kCodeFailed);
        const unsigned short type = point->GetType();
        LUMCString code, label;
        int32_t category = 0, found = 0;
        int answered = 0;
        if (type == kTypeMaster || type == kTypeMasterCode) {
            answered = command->GetCategoryCodeMas(cv, messages, head.field, head.level, head.id, &code, &label,
                                                   &category, &found);
        } else if (type == kTypeTimePoint || type == kTypeTimeTemplate) {
            DICDateInfo from{}, to{};
            answered =
                command->GetCategoryCodeTime(cv, messages, head.field, head.level, head.id, &code, &from, &to, &found);
            // The range is applied only when exactly one category was found; otherwise the dates
            // may still be the zeroed ones.
            if (answered != 0 && found == 1)
                LayoutSetCondTimeForDrillDetail(head.copy, from, to);
        } else {
            answered =
                command->GetCategoryCode(cv, messages, head.field, head.level, head.id, &code, &category, &found);
        }
        // No answer at all is a failed step, while an answer that does not name exactly one
        // category means that the cell lies outside the heads.
        if (answered == 0)
            return failed(__LINE__, kCodeFailed);
        if (found != 1)
            return failed(__LINE__, kCodeOutsideHeads);
        // Time heads were already narrowed by their date range above, so they get no category
        // list.
        if (type != kTypeTimePoint && type != kTypeTimeTemplate) {
            UIntArray ids;
            StringArray labels, codes;
            ids.Add(static_cast<unsigned int>(category));
            // Only the master types have a label from the server; the others pass an empty one,
            // which LayoutSetCondForDrillDetail does not use for them.
            labels.Add(type == kTypeMaster || type == kTypeMasterCode ? label : LUMCString());
            codes.Add(code);
            LayoutSetCondForDrillDetail(head.copy, ids, labels, codes);
        }
        conditions.Add(head.copy);
    }
    // The control points of the marked copies pass to the list here. No exit through the failure
    // helper may follow, as it would delete them a second time.
    m_Layout.GetOrCondList()->ORAddCond(conditions);

    // The coarser heads are implied by the finer ones of their field and were not given to the
    // list, so their control points are released here.
    for (const CellHead& head : heads)
        if (!head.finest)
            delete head.copy->GetAdmitOb();
    return 0;
}

int CZovEdizDocPageNew::LayoutCreateCopyForDrillDetail(PointerArray& displays, PointerArray* copies) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutCreateCopyForDrillDeail");
    copies->RemoveAll();
    CQDEPColumnListNew* columnList = m_Layout.GetColumnList();
    CQDEPRowListNew* rowList = m_Layout.GetRowList();
    for (void* display : displays) {
        // Matches by pointer, not by content, so the displays must be entries of this page's own
        // lists. Copies or entries of the source page would not be found.
        const auto find = [display](auto* list) {
            for (int j = 0; j < list->GetCount(); ++j)
                if (EntryAt(list, static_cast<unsigned int>(j)) == display)
                    return j;
            return -1;
        };
        CQDELAdminPointObjectNew* point = nullptr;
        CQDELDisprayColObjectNew* copy = nullptr;
        // The column list is searched first and the row list only when that fails. A display found
        // in neither gets no copy, which makes the result shorter than the input.
        if (const int j = find(columnList); j >= 0)
            copy = columnList->LayoutCopy(j, &point);
        else if (const int r = find(rowList); r >= 0)
            copy = rowList->LayoutCopy(r, &point);
        if (copy != nullptr)
            copies->Add(copy);
    }
    return 1;
}

int CZovEdizDocPageNew::LayoutSetCondForDrillDetail(CQDELDisprayColObjectNew* display, UIntArray& ids,
                                                    StringArray& labels, StringArray& codes) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutSetCondForDrillDeail");
    CQDELAdminPointObjectNew* point = display->GetAdmitOb();
    CQDELAdminPointObjectNew::WordList flags, kinds;
    CQDELAdminPointObjectNew::IdList order, categories;
    unsigned short master = 0;
    // The current setting is read only for the master number, which has to survive. The four lists
    // are emptied and built anew.
    point->GetCategory(&flags, &order, &categories, &kinds, &master);
    flags.RemoveAll();
    order.RemoveAll();
    categories.RemoveAll();
    kinds.RemoveAll();
    // Builds four parallel lists with one entry per category. A single id 42 gives flags {1},
    // order {0}, categories {42} and kinds {1}.
    for (int i = 0; i < ids.GetSize(); ++i) {
        flags.Add(1);
        order.Add(static_cast<unsigned long>(i));
        categories.Add(ids.GetAt(i));
        kinds.Add(1);
    }
    point->SetCategory(flags, order, categories, kinds, master);
    if (point->GetType() == kTypeMaster || point->GetType() == kTypeMasterCode) {
        // A master point has several display columns. The one at the master index shows the labels
        // and the others show the codes: with master 0, column 0 gets the labels and column 1 the
        // codes.
        const lumo::drill::Columns columns = DisplayColumnsOf(point, 1);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i]->SetLabel(i == master ? labels : codes);
    } else {
        display->SetLabel(codes);
    }
    return 1;
}

int CZovEdizDocPageNew::LayoutSetCondTimeForDrillDetail(CQDELDisprayColObjectNew* display, DICDateInfo from,
                                                        DICDateInfo to) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutSetCondTimeForDrillDeail");
    CQDELAdminPointObjectNew* point = display->GetAdmitOb();
    // A time head is restricted by a date range instead of a category list; both ends come from
    // the server's answer for that head.
    point->SetAllFlagCond(1);
    point->SetDateCond(from, to);
    return 1;
}

// ---- The detail, on the drill document's page --------------------------------------------------------

int CZovEdizDocPageNew::DoDrillDetail(CZovEdizDocPageNew* source, CGroupObject* group) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::DoDrillDetail");
    if (m_pSession != nullptr)
        m_pSession->ClearServerMessage();
    StringArray parents;
    source->GetParentTableArrayForDrillDetail(&parents);
    const std::vector<CGroupObject*>& groups = source->m_DrillDetailGroups;
    if (groups.empty())
        return kCodeNoDrill;
    // The pointer is searched for among the groups before it is dereferenced, so a null, foreign
    // or outdated one ends with a parameter error.
    if (group == nullptr || std::find(groups.begin(), groups.end(), group) == groups.end())
        return kCodeParam;
    if (m_pSession == nullptr)
        return Fault(m_pSession, this, "DoDrillDetail", __LINE__, kCodeFailed);

    // Reverses the choice made in the preparation: group id to data column, data column to schema
    // and table, and these to the entry of the parent tables. The joined text must equal the
    // stored id exactly.
    const auto [schema, tableName] = TableNames(m_pSession, static_cast<uint32_t>(group->GetId()));
    const std::string table = schema + "." + tableName;
    int k = -1;
    for (int t = 0; t < parents.GetSize() && k < 0; ++t)
        if (parents.GetAt(t).bytes() == table)
            k = t;
    if (k < 0)
        return kCodeParam;
    const LUMCString parent = parents.GetAt(k);

    CQDEPDataListNew* data = m_Layout.GetDataList();
    // Runs backwards, so that deleting entry i does not shift the entries still to be visited.
    // Empty entries are deleted too.
    for (int i = data->GetCount() - 1; i >= 0; --i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        LUMCString itemTable;
        if (item != nullptr)
            item->GetPTID(&itemTable);
        if (item == nullptr || itemTable.bytes() != parent.bytes())
            data->LayoutDeleteString(i);
    }

    // The control points the chosen table joins. They belong to this method until DeletePoints,
    // both on success and in the failure helper.
    PointerArray points;
    UIntArray values;
    if (LayoutGetAdminpointForDrillDetail(parent, &points, &values) == 0)
        return Fault(m_pSession, this, "DoDrillDetail", __LINE__, kCodeFailed);

    // The column heads go to the end of the rows, in their order.
    CQDEPRowListNew* rows = m_Layout.GetRowList();
    CQDEPColumnListNew* columns = m_Layout.GetColumnList();
    // Row entry firstAppended + n belongs to links[n]. This holds because each successful
    // insertion is followed by exactly one added link, also for all-value heads, which add (0, 0).
    const int firstAppended = rows->GetCount();
    std::vector<std::pair<uint32_t, uint32_t>> links; // remembered (child, parent) view ids; 0 for none
    const auto moveFailed = [&](int line, int code) {
        m_Layout.DeleteContents();
        DeletePoints(points);
        return Fault(m_pSession, this, "DoDrillDetail", line, code);
    };
    // The column list is only read in this loop and emptied afterwards, so the index stays valid
    // and the head can still be compared.
    for (int h = 0; h < columns->GetCount(); ++h) {
        CQDELDisprayColObjectNew* head = EntryAt(columns, static_cast<unsigned int>(h));
        CQDELAdminPointObjectNew* e = head == nullptr ? nullptr : head->GetAdmitOb();
        if (e == nullptr)
            continue;
        std::unique_ptr<CQDELAdminPointObjectNew> allValue;
        CQDELAdminPointObjectNew* moved = nullptr;
        uint32_t childId = 0, parentId = 0;
        CQDEIGetInfo info;
        // An all-value head needs no join with the table, so it gets a fresh control point instead
        // of being looked up among the joined ones.
        if (info.IsDataAllValue(e->GetViewPointId()) != 0) {
            allValue = std::make_unique<CQDELAdminPointObjectNew>(m_pSession, nullptr);
            allValue->SetData(e->GetViewPointId(), e->GetHead(), e->GetDataType(), e->GetType(), e->GetDicType());
            allValue->SetIsRecordDate(e->GetIsRecordDate());
            StringArray keys, routes;
            e->GetRouteArray(&keys, &routes);
            for (int r = 0; r < keys.GetSize() && r < routes.GetSize(); ++r) {
                LUMCString key = keys.GetAt(r), route = routes.GetAt(r), none1, none2;
                allValue->SetRoute(key, route, none1, none2);
            }
            *allValue = *e;
            moved = allValue.get();
        } else {
            for (void* p : points)
                if (moved == nullptr &&
                    static_cast<CQDELAdminPointObjectNew*>(p)->GetViewPointId() == e->GetViewPointId())
                    moved = static_cast<CQDELAdminPointObjectNew*>(p);
            if (moved == nullptr)
                continue; // the table does not join this head: it is dropped
            // The assignment takes over everything from the column head, including its conditions,
            // so the icon and the dictionary type that belong to the joined point are saved first
            // and put back afterwards.
            const unsigned short icon = moved->GetIconType();
            const uint32_t dicType = moved->GetDicType();
            *moved = *e;
            moved->SetIconType(icon);
            // SetData takes all five values together; four are handed back unchanged to replace
            // the dictionary type alone.
            moved->SetData(moved->GetViewPointId(), moved->GetHead(), moved->GetDataType(), moved->GetType(), dicType);
            // The neighbours are remembered by view point id and not by pointer, since those
            // pointers still lead to other points than the moved ones.
            if (CQDELAdminPointObjectNew* c = moved->GetChildViewPoint())
                childId = c->GetViewPointId();
            if (CQDELAdminPointObjectNew* p = moved->GetParentViewPoint())
                parentId = p->GetViewPointId();
        }
        const lumo::drill::Columns listed = DisplayColumnsOf(moved, 1);
        if (listed.empty())
            return moveFailed(__LINE__, kCodeFailed);
        // The display column with the id of the original head is used, so that the same one of
        // several columns is shown; the first one serves when none matches.
        CQDELDisprayColObjectNew* display = listed.front();
        for (CQDELDisprayColObjectNew* column : listed)
            if (column->GetId() == head->GetId()) {
                display = column;
                break;
            }
        if (rows->GetCount() >= kRowLimit)
            return moveFailed(__LINE__, kCodeSideMax);
        StringArray keys, routes;
        moved->GetRouteArray(&keys, &routes);
        // The all-value point ends with this iteration and the joined points are deleted at the
        // end of the method, so the row list must not depend on the passed object staying alive.
        if (rows->InsertString(rows->GetCount(), moved, routes, keys, nullptr, nullptr, display) == 0)
            return moveFailed(__LINE__, kCodeFailed);
        links.emplace_back(childId, parentId);
    }

    // The links among the moved heads: to the last other moved head of the remembered view point.
    for (size_t a = 0; a < links.size(); ++a) {
        CQDELDisprayColObjectNew* entry = EntryAt(rows, static_cast<unsigned int>(firstAppended + static_cast<int>(a)));
        CQDELAdminPointObjectNew* point = entry == nullptr ? nullptr : entry->GetAdmitOb();
        if (point == nullptr)
            continue;
        const auto linked = [&](uint32_t view) -> CQDELAdminPointObjectNew* {
            CQDELAdminPointObjectNew* found = nullptr;
            // Id 0 stands for no link and skips the search, giving null.
            for (size_t b = 0; b < links.size() && view != 0; ++b) {
                CQDELDisprayColObjectNew* other =
                    EntryAt(rows, static_cast<unsigned int>(firstAppended + static_cast<int>(b)));
                CQDELAdminPointObjectNew* otherPoint = other == nullptr ? nullptr : other->GetAdmitOb();
                // A head is never linked to itself, and without a break the last match wins.
                if (b != a && otherPoint != nullptr && otherPoint != point && otherPoint->GetViewPointId() == view)
                    found = otherPoint;
            }
            return found;
        };
        // Where the linked head was not moved, null is set, which removes any pointer taken over
        // from the original head.
        point->SetChildViewPoint(linked(links[a].first));
        point->SetParentViewPoint(linked(links[a].second));
    }

    // Entry 0 is deleted repeatedly, as the rest move up. The loop also ends when a deletion
    // returns 0, so a head that cannot be removed does not make it run forever.
    while (columns->GetCount() > 0 && LayoutDeleteHeadForDrillDetail(0) != 0) {
    }
    m_Layout.SetLayoutType(source->GetDrillKind());
    Close();

    for (int i = 0; i < GetDataItemNumber(kDataArea); ++i) {
        CDataItem* item = GetDataItem2(kDataArea, i);
        int type = 0, precision = 0, scale = 0, separator = 0;
        item->GetDataFormat(&type, &precision, &scale, &separator);
        // Type, precision and scale are written back as read; only the separator is set to 0.
        if (type != kFormatNoType)
            item->SetDataFormat(type, precision, scale, 0);
    }
    m_Layout.SetOptionInf2(static_cast<unsigned short>(m_Layout.GetOptionInf2() & ~kBreakSplit));
    DeletePoints(points);
    // Switches on the OR groups gathered per cell, without which the report would not be limited
    // to the selection. A page with such conditions in use is refused by StartDrillDetail, so a
    // detail page cannot start another detail.
    m_Layout.GetOrCondList()->SetIsUse(1);
    return 0;
}

int CZovEdizDocPageNew::LayoutGetAdminpointForDrillDetail(LUMCString table, PointerArray* points, UIntArray* values) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutGetAdminpointForDrillDeail");
    if (m_pSession == nullptr)
        return 0;
    CQDEIDictionaryInfo::StringList tables;
    tables.Add(table);
    CQDEIDictionaryInfo::IdList ids, dictionaryTypes, dataTypes, levels, vias, seconds;
    CQDEIDictionaryInfo::StringList names;
    CQDEIDictionaryInfo::FlagList icons, markers, recordDates;
    CQDEIDictionaryInfo::ShortList types;
    CQDEIDictionaryInfo info;
    if (info.GetAdminPointJoin(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), tables, &ids, &names, &icons,
                               &dictionaryTypes, &markers, &dataTypes, &types, &levels, &vias, &seconds,
                               &recordDates) == 0)
        return 0;
    // The id list sets the number of points. The other lists run parallel to it, and a missing
    // entry is read as 0 or as an empty name.
    for (int i = 0; i < ids.GetSize(); ++i) {
        const unsigned short type = i < types.GetSize() ? types.GetAt(i) : 0;
        std::unique_ptr<CQDELAdminPointObjectNew> point =
            lumo::drill::MakeDictionaryPoint(m_pSession, m_pDocument, type);
        point->SetIconType(static_cast<unsigned short>(i < icons.GetSize() ? icons.GetAt(i) : 0));
        point->SetData(ids.GetAt(i), i < names.GetSize() ? names.GetAt(i) : LUMCString(),
                       i < dataTypes.GetSize() ? dataTypes.GetAt(i) : 0, type,
                       i < dictionaryTypes.GetSize() ? dictionaryTypes.GetAt(i) : 0);
        // Only the value 1 marks a record date; other values and missing entries count as no.
        point->SetIsRecordDate(i < recordDates.GetSize() && recordDates.GetAt(i) == 1 ? 1 : 0);
        // Ownership passes to the caller's array, which has to be released with DeletePoints. The
        // level of each point is added at the same index of the second array.
        points->Add(point.release());
        values->Add(static_cast<unsigned int>(i < levels.GetSize() ? levels.GetAt(i) : 0));
    }
    // Success is reported also when the table joins no control point and nothing was added.
    return 1;
}

int CZovEdizDocPageNew::LayoutDeleteHeadForDrillDetail(int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutDeleteHeadForDrillDeail");
    CQDEPColumnListNew* columns = m_Layout.GetColumnList();
    // An index outside the column list returns 0, the same value that ends the caller's loop.
    if (index < 0 || index >= columns->GetCount())
        return 0;
    return m_Layout.LayoutDelete(EntryAt(columns, static_cast<unsigned int>(index)));
}

int CZovEdizDocPageNew::LayoutGetDataForDrillDetail(LUMCString table, PointerArray* items, UIntArray* values) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutGetDataForDrillDeail");
    if (m_pSession == nullptr)
        return 0;
    // Works like the control point method above, but for data items: the dictionary returns
    // parallel lists, the ids set the count, and one item is made per id.
    CQDEIDictionaryInfo::IdList ids, levels;
    CQDEIDictionaryInfo::StringList headings, names, tables, seconds, qualifiers, longTexts;
    CQDEIDictionaryInfo::FlagList dataTypes, recordDates;
    CQDEIDictionaryInfo info;
    if (info.GetDataColJoinAll(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), 0, table.bytes().c_str(), 0, &ids,
                               &headings, &names, &tables, &seconds, &qualifiers, &dataTypes, &recordDates, &levels,
                               &longTexts) == 0)
        return 0;
    // Shorter lists give an empty string instead of an access beyond their end.
    const auto at = [](const CQDEIDictionaryInfo::StringList& list, int i) {
        return i < list.GetSize() ? list.GetAt(i) : LUMCString();
    };
    for (int i = 0; i < ids.GetSize(); ++i) {
        auto item = std::make_unique<CQDELDataDetailObjectNew>(m_pSession, m_pDocument);
        item->SetData(at(names, i), at(tables, i), at(headings, i), kJoinedItemKind,
                      static_cast<unsigned short>(i < dataTypes.GetSize() ? dataTypes.GetAt(i) : 0),
                      kItemDictionaryType);
        // The value read back by GetPTID is what DoDrillDetail compares with the parent table, so
        // it has to be set apart from the names given to SetData.
        item->SetPTID(at(seconds, i));
        item->SetIsRecordDate(i < recordDates.GetSize() && recordDates.GetAt(i) == 1 ? 1 : 0);
        // The caller takes over the new items and has to delete them; the level of each goes to
        // the same index of the second array.
        items->Add(item.release());
        values->Add(static_cast<unsigned int>(i < levels.GetSize() ? levels.GetAt(i) : 0));
    }
    return 1;
}
