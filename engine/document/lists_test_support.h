// What the tests of the layout lists share: control points of each class built in the test with
// display columns that count their destruction, lists filled through their own Paste (which takes the
// objects over), and readers of a list's entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects_test_support.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"

namespace lum_document::testing {

using lumo::testing::LoadRecord;
using lumo::testing::RaisedBy;
using lumo::testing::SavedRecord;

// A control point of class Base that takes display columns over, as after a document load; it adds
// nothing to the class chain.
template <class Base> class Point : public Base {
public:
    using Base::Base;
    void AddColumn(CQDELDisprayColObjectNew* column) {
        column->SetAdmitOb(this);
        this->m_arrDispray.Add(column);
    }
};

// A display column of class Base that counts its destruction.
template <class Base> class Column : public Base {
public:
    Column(std::uint32_t id, const std::string& heading, int* destroyed) : destroyed_(destroyed) {
        this->SetId(id);
        LUMCString text(heading);
        this->SetHead(text);
    }
    ~Column() override { ++*destroyed_; }

private:
    int* destroyed_;
};

using PlainPoint = Point<CQDELAdminPointObjectNew>;
using PlainColumn = Column<CQDELDisprayColObjectNew>;
using TimeColumn = Column<CQDELDisplayTimeObjectNew>;

// What a control point of the test is made of.
struct PointSpec {
    std::uint32_t viewPoint = 0;
    std::string heading;
    std::vector<std::pair<std::string, std::string>> routes; // table id, route text
    std::vector<std::pair<std::uint32_t, std::string>> columns; // display-column id, heading
};

// A new control point of class P with display columns of class C; `destroyed` counts the columns
// destroyed.
template <class P = PlainPoint, class C = PlainColumn> P* MakePoint(const PointSpec& spec, int* destroyed) {
    auto* point = new P();
    point->SetData(spec.viewPoint, LUMCString(spec.heading), 0, 0, 0);
    for (const auto& [table, route] : spec.routes) {
        LUMCString key(table), text(route), heading, comment;
        point->SetRoute(key, text, heading, comment);
    }
    for (const auto& [id, heading] : spec.columns) {
        point->AddColumn(new C(id, heading, destroyed));
    }
    return point;
}

// Links the points parent to child in the given order.
inline void Chain(const std::vector<CQDELAdminPointObjectNew*>& points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        points[i - 1]->SetChildViewPoint(points[i]);
        points[i]->SetParentViewPoint(points[i - 1]);
    }
}

// The display columns of a control point, in its order.
inline std::vector<CQDELDisprayColObjectNew*> ColumnsOf(CQDELAdminPointObjectNew* point) {
    CControlPoint::PtrList columns;
    point->GetDispray(&columns, 0);
    std::vector<CQDELDisprayColObjectNew*> out;
    for (void* column : columns) {
        out.push_back(static_cast<CQDELDisprayColObjectNew*>(column));
    }
    return out;
}

// Hands the point over to the list: each of its columns becomes an entry at the end.
template <class List> void Place(List& list, CQDELAdminPointObjectNew* point) {
    for (CQDELDisprayColObjectNew* column : ColumnsOf(point)) {
        ASSERT_EQ(list.Paste(list.GetCount(), column, point), column);
    }
}

// The headings of the entries, in order.
template <class List> std::vector<std::string> Heads(List& list) {
    std::vector<std::string> out;
    for (void* entry : *list.GetDisplayPointArray()) {
        out.push_back(static_cast<CQDELDisprayColObjectNew*>(entry)->GetHead().bytes());
    }
    return out;
}

// The headings of the admin points, in array order.
template <class List> std::vector<std::string> PointHeads(List& list) {
    std::vector<std::string> out;
    for (void* point : *list.GetAdminPointArray()) {
        out.push_back(static_cast<CQDELAdminPointObjectNew*>(point)->GetHead().bytes());
    }
    return out;
}

template <class List> CQDELAdminPointObjectNew* PointAt(List& list, int index) {
    return static_cast<CQDELAdminPointObjectNew*>(list.GetAdminPointArray()->GetAt(index));
}

template <class List> CQDELDisprayColObjectNew* EntryAt(List& list, int index) {
    return static_cast<CQDELDisprayColObjectNew*>(list.GetDisplayPointArray()->GetAt(index));
}

inline std::vector<unsigned int> Ids(const LUMCArray<unsigned int, unsigned int>& ids) {
    return std::vector<unsigned int>(ids.begin(), ids.end());
}

} // namespace lum_document::testing
