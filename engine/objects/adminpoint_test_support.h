// Test support for control points and display columns: a control point whose fields a test can
// reach, and a display column that counts its destruction.
#pragma once

#include <vector>

#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects_test_support.h"

namespace lumo::testing {

// Adds nothing to the class chain, so it answers every class test as a plain control point.
class PointProbe : public CQDELAdminPointObjectNew {
public:
    using CQDELAdminPointObjectNew::CQDELAdminPointObjectNew;

    // The control point owns what is added, as after a document load.
    void AddColumn(CQDELDisprayColObjectNew* column) {
        column->SetAdmitOb(this);
        m_arrDispray.Add(column);
    }
    std::vector<CQDELDisprayColObjectNew*> ColumnList() const {
        std::vector<CQDELDisprayColObjectNew*> out;
        for (void* column : m_arrDispray)
            out.push_back(static_cast<CQDELDisprayColObjectNew*>(column));
        return out;
    }
    unsigned short Type() const { return m_nType; }
    unsigned short SortIndex() const { return m_nSortIndex; }
    void SetSortIndex(unsigned short index) { m_nSortIndex = index; }
    int SortAuto() const { return m_iSortAuto; }
    int MaskMode() const { return m_iMaskMode; }
    int CondMode() const { return m_iCond_TrueFalse; }
    void SetCondMode(int mode) { m_iCond_TrueFalse = mode; }
    std::uint32_t& LoadedSortKey() { return m_dwLoadedSortKey; }
    IdList& Ids() { return m_arrCateID; }
    IdList& Places() { return m_arrCatePos; }
    TextList& SortKeyNames() { return m_arrSortKeyName; }
    TextList& RouteKeys() { return m_arrRouteKey; }
    TextList& Routes() { return m_arrRoute; }
    TextList& RouteHeadings() { return m_arrRouteHeading; }
    TextList& RouteComments() { return m_arrRouteComment; }
    DICDateInfo& RecordDate() { return m_RecordDate; }
    DICDateInfo& DefaultRecordDate() { return m_DefaultRecordDate; }
    LUMCTime& RecordDateSet() { return m_tRecordDateSet; }
    const LUMCString& Path() const { return m_strPathInDimension; }
};

// A display column that counts its destruction in the caller's counter.
class CountedColumn : public CQDELDisprayColObjectNew {
public:
    CountedColumn(std::uint32_t id, int* destroyed, const char* heading = "") : destroyed_(destroyed) {
        SetId(id);
        LUMCString text(heading);
        SetHead(text);
    }
    ~CountedColumn() override { ++*destroyed_; }
    using CQDELDisprayColObjectNew::operator=;

private:
    int* destroyed_;
};

} // namespace lumo::testing
