// The column, row and time-span lists of an old layout (internal to LUM_OO_9000): records "LCT" and
// "LRT" (2 written, 0 to 2 read, 0 read as 1) and "TCT" (11 written with the time-span kind, up to
// 11 read), embedded in the layout. A list owns its control points; its display columns, in axis
// order, are the points' own (an empty slot is a null reference).
//
// Version 1 let one time control point own several display columns: reading splits it into a chain
// of time points with one column each, the largest id at the head, and drops the time points no
// display column names.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fwd.h"
#include "mfc_array.h"
#include "mfc_object.h"
#include "oldcontrolpoint.h"

namespace lum_oldformat {

class AxisList : public CObject {
public:
    ~AxisList() override { DeleteContents(); }
    void DeleteContents();
    void SetSession(CZovEdizSession* session);
    void SetSaveCatalogVersion(std::uint16_t version);
    std::uint16_t GetSaveCatalogVersion() const { return m_saveCatalogVersion; }
    int GetCount() const { return static_cast<int>(m_columns.size()); }
    // -1 the first, at or past the end the last; other negatives or an empty list throw
    // std::invalid_argument.
    void GetObjectA(int index, CQDELAdminPointObject** point) const;
    void GetObjectA(int index, CQDELDisprayColObject** column) const;
    // The display columns (still their points') in place of the caller's array; their count.
    int GetDisplay(CObArray* columns) const;
    CZovEdizSession* GetSession() const { return m_session; }
    CZovEdizDoc* GetDocument() const { return m_document; }

    std::vector<CQDELDisprayColObject*> m_columns; // not owned: each belongs to a point of the list
    std::vector<CQDELAdminPointObject*> m_points;  // owned
    CZovEdizSession* m_session = nullptr;
    CZovEdizDoc* m_document = nullptr;
    std::uint16_t m_saveCatalogVersion = 0xFFFF;

protected:
    // The control points (still the list's) in place of the caller's array; their count. The column
    // and row lists offer it as GetViewPoint.
    int ViewPoints(CObArray* points) const;
    // The column or row record under `tag`.
    void SerializeAxis(CArchive& ar, const char* tag);
    void ReadArrays(CArchive& ar, bool split);
    // The control points; split: version 1's, split into `read`'s leftovers and the list.
    void ReadPoints(CArchive& ar, bool split, std::vector<CQDELAdminPointObject*>& read);
    // Drops the time points none of `named_by` belongs to.
    void DropUnnamedTimePoints(CArchive& ar, const std::vector<CQDELDisprayColObject*>& named_by);
    bool IsOwnColumn(const CQDELDisprayColObject* column) const;
    // After a failed read: deletes the split leftovers, and the archive forgets the list's points.
    void ForgetRead(CArchive& ar, std::vector<CQDELAdminPointObject*>& read);

private:
    void Split(CArchive& ar, std::vector<CQDELAdminPointObject*>& read);
};

} // namespace lum_oldformat

class CQDEPColumnList : public lum_oldformat::AxisList {
    QV_DECLARE_SERIAL(CQDEPColumnList)
public:
    void Serialize(CArchive& ar) override { SerializeAxis(ar, "LCT"); }
    int GetViewPoint(CObArray* points) const { return ViewPoints(points); }
    void CopyToCQDEPColumnList(CQDEPColumnListNew* list) const;
    void CopyFromCQDEPColumnList(CQDEPColumnListNew* list);
};

class CQDEPRowList : public lum_oldformat::AxisList {
    QV_DECLARE_SERIAL(CQDEPRowList)
public:
    void Serialize(CArchive& ar) override { SerializeAxis(ar, "LRT"); }
    int GetViewPoint(CObArray* points) const { return ViewPoints(points); }
    void CopyToCQDEPRowList(CQDEPRowListNew* list) const;
    void CopyFromCQDEPRowList(CQDEPRowListNew* list);
};

class CQDEPTimeSpanList : public lum_oldformat::AxisList {
    QV_DECLARE_SERIAL(CQDEPTimeSpanList)
public:
    static constexpr std::uint16_t kVersion = 11;
    void Serialize(CArchive& ar) override;
    void CopyToCQDEPTimeSpanList(CQDEPTimeSpanListNew* list) const;
    void CopyFromCQDEPTimeSpanList(CQDEPTimeSpanListNew* list);

    std::int32_t m_kind = 0;
};
