// The data list of an old layout (internal to LUM_OO_9000): record "LDT" (1 written, 0 and 1 read),
// embedded in the layout; the list owns its data items. Before writing, one item sorted by kind 2 or
// 4 loses its sort (1, 0, 0) beside an ABC-analysis item: the last such item before the first ABC
// item, or without one the first after it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fwd.h"
#include "mfc_object.h"
#include "oldandor.h"
#include "oldaxislists.h"
#include "oldcontrolpoint.h"
#include "olddataitem.h"

class CQDEPDataList : public CObject {
    QV_DECLARE_SERIAL(CQDEPDataList)
public:
    static constexpr std::uint16_t kVersion = 1;

    ~CQDEPDataList() override { DeleteContents(); }
    void Serialize(CArchive& ar) override;
    void DeleteContents();
    void SetSession(CZovEdizSession* session);
    void SetDocument(CZovEdizDoc* document) { m_document = document; }
    void SetSaveCatalogVersion(std::uint16_t version);
    std::uint16_t GetSaveCatalogVersion() const { return m_saveCatalogVersion; }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The ABC rule above; at most one item changes.
    void MakeSortConsistent();

    void CopyToCQDEPDataList(CQDEPDataListNew* list) const;
    void CopyFromCQDEPDataList(CQDEPDataListNew* list);

    std::vector<CQDELDataDetailObject*> m_items; // owned
    CZovEdizSession* m_session = nullptr;
    CZovEdizDoc* m_document = nullptr;
    std::uint16_t m_saveCatalogVersion = 0xFFFF;
};

// The OR-condition list of an old layout: record "PORC" (2 written from catalog version 10, else 1;
// up to 2 read): the expression text, the position words, the display columns (the list owns their
// control points, one point may show several) and from version 2 the in-use flag (before it 1).
class CQDEPOrCondList : public CObject {
    QV_DECLARE_SERIAL(CQDEPOrCondList)
public:
    static constexpr std::uint16_t kVersion = 2;
    static constexpr std::uint16_t kVersionBefore10 = 1;

    ~CQDEPOrCondList() override { DeleteContents(); }
    void Serialize(CArchive& ar) override;
    // Empties the texts, deletes each owner once (its columns with it), in use again.
    void DeleteContents();
    // Also on the columns' points.
    void SetSession(CZovEdizSession* session);
    void SetSaveCatalogVersion(std::uint16_t version);
    int GetCount() const { return static_cast<int>(m_columns.size()); }

    // One current control point per display column, made from the column's owner.
    void CopyToCQDEPOrCondList(CQDEPOrCondListNew* list) const;
    void CopyFromCQDEPOrCondList(CQDEPOrCondListNew* list);

    std::string m_expression;
    lum_oldformat::DWords m_positions;
    std::vector<CQDELDisprayColObject*> m_columns; // null: an empty slot
    CZovEdizSession* m_session = nullptr;
    CZovEdizDoc* m_document = nullptr;
    std::uint16_t m_saveCatalogVersion = 0xFFFF;
    std::uint32_t m_inUse = 1;

private:
    void DeleteOwners();
};

// The condition list of an old layout: record "LCT" (3 with the AND/OR tree written from catalog
// version 9, else 2 without it; 0 to 3 read, 0 read as 1): the control points, then the entries
// (data items, owned by the list, and display columns of its points), then from version 3 the tree.
// Older records get one AND leaf per entry; version 1 splits its time points as the axis lists do.
class CQDEPCondList : public lum_oldformat::AxisList {
    QV_DECLARE_SERIAL(CQDEPCondList)
public:
    static constexpr std::uint16_t kVersion = 3;
    static constexpr std::uint16_t kVersionBefore9 = 2;
    static constexpr int kKindDataItem = 0;
    static constexpr int kKindDisplay = 1;
    static constexpr int kKindOther = -1; // an empty slot too

    ~CQDEPCondList() override { DeleteContents(); }
    void Serialize(CArchive& ar) override;
    // Takes each entry's leaf out of the tree, deletes the data items, then the points and the tree.
    void DeleteContents();
    void SetSession(CZovEdizSession* session);
    void SetDocument(CZovEdizDoc* document) { m_document = document; }
    void SetSaveCatalogVersion(std::uint16_t version);
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // An index outside the entries throws std::invalid_argument.
    int GetItemKind(int index) const;
    // Clamped as the axis lists' GetObjectA.
    void GetObjectA(int index, CObject** entry, int* kind) const;
    // The display-column entries in order; their count.
    int GetDisplay(std::vector<CQDELDisprayColObject*>* columns) const;

    void CopyToCQDEPCondList(CQDEPCondListNew* list) const;
    void CopyFromCQDEPCondList(CQDEPCondListNew* list);

    std::vector<CObject*> m_entries; // a data item is owned, a display column belongs to its point
    CQDEPANDORConditionList m_tree;
};
