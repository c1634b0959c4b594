// Fixture documents for the tests of every part that reads or runs a report document: documents built
// offline through our own classes (no session, no dictionary), saved to a ".qde" file and loaded back
// as the document loader does, with a stream whose exceptions are on.
//
//   lum_document::testing::FixtureDocument f;          // one empty page, times pinned
//   auto* region = f.Row(11, "REGION", {{1, "Region code", 1}, {2, "Region name", 2}}, 3);
//   f.Route(region, "DREXWDB.R4001", "R4001->REGION");
//   auto* month = f.ColumnTimePoint(72, "SALES_DATE", {{1, "Month", 2}});
//   f.ClosingDate(month, "DREXWDB.R4001");
//   f.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
//   f.ConditionItem("QTY", "DREXWDB.R4001", "DREXWDB.R4001");   // with its AND/OR leaf
//   std::string bytes = f.Save(path);                    // catalog version 23 unless chosen
//
// Objects go straight into the lists' arrays, as a load leaves them; the lists own them from then on.
// The test programs that include this header link the whole engine stack and have engine/document on
// their include path (document_test_support.h).
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

#include "document/andorconditionlist.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "document_test_support.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"

namespace lum_document::testing {

// The times every fixture document carries (2009-06-01 00:00:00 UTC and an hour later).
inline constexpr std::int32_t kFixtureDocumentTime = 1243814400;
inline constexpr std::int32_t kFixturePageTime = 1243818000;

struct FixtureColumn {
    unsigned long id;
    const char* heading;
    unsigned short type; // 1 and 2: the columns of a control point with two masters
};

// A control point of a fixture: display columns and routes without the dictionary.
template <class Base> class FixturePointOf : public Base {
public:
    using Base::Base;
    template <class Column = CQDELDisprayColObjectNew> CQDELDisprayColObjectNew* AddColumn(const FixtureColumn& spec) {
        auto* column = new Column;
        column->SetData(spec.id, LUMCString(spec.heading), spec.type, this);
        column->SetAdmitOb(this);
        this->m_arrDispray.Add(column);
        return column;
    }
    CQDELDisprayColObjectNew* Column(int index) {
        return static_cast<CQDELDisprayColObjectNew*>(this->m_arrDispray.GetAt(index));
    }
    int ColumnCount() const { return this->m_arrDispray.GetSize(); }
    void AddRoute(const char* key, const char* route) {
        this->m_arrRouteKey.Add(LUMCString(key));
        this->m_arrRoute.Add(LUMCString(route));
        this->m_arrRouteHeading.Add(LUMCString(std::string(key) + " heading"));
        this->m_arrRouteComment.Add(LUMCString());
    }
};

using FixturePoint = FixturePointOf<CQDELAdminPointObjectNew>;

class FixtureTimePoint : public FixturePointOf<CQDELTimePointObjectNew> {
public:
    // A closing date of the route from `table`, linked to this point and in use.
    CQDELCloseObjectNew* AddClosingDate(const char* table) {
        auto* object = new CQDELCloseObjectNew(GetSession());
        LUMCString key(table), relation(std::string(table) + " relation"), head(std::string(table) + " heading");
        LUMCString comment;
        object->SetCloseInfo(key, relation, DICCloseDateInfo{}, head, comment);
        object->SetUse(1);
        object->SetTimeObject(this);
        m_arrCloseObject.Add(object);
        return object;
    }
    int ClosingDateCount() const { return m_arrCloseObject.GetSize(); }
};

class FixtureDocument {
public:
    FixtureDocument() : document_(std::make_unique<CZovEdizDoc>()) { Pin(); }

    CZovEdizDoc& Document() { return *document_; }
    CZovEdizDocPageNew& Page(int index = 0) {
        LUMCArray<void*, void*> pages;
        document_->GetDocumentPageArray(&pages);
        return *static_cast<CZovEdizDocPageNew*>(pages.GetAt(index));
    }
    CQDEPLayoutNew& Layout(int index = 0) { return *Page(index).GetLayoutObject(); }

    // The document and page times and the header's server and creator fixed.
    void Pin() {
        DocumentProbe probe(*document_);
        probe.SetTime(kFixtureDocumentTime);
        probe.SetServerAndCreator("", "");
        for (int i = 0; i < document_->GetDocumentPageNumber(); ++i)
            Page(i).GetTime() = LUMCTime(kFixturePageTime);
    }

    // A control point of view point `viewPoint` on the rows (columns, condition axis): every display
    // column is one entry of the list.
    FixturePoint* Row(unsigned long viewPoint, const char* heading, std::initializer_list<FixtureColumn> columns,
                      unsigned short type = 1) {
        return Head(*Layout().GetRowList(), Make<FixturePoint>(viewPoint, heading, columns, type));
    }
    FixturePoint* Column(unsigned long viewPoint, const char* heading, std::initializer_list<FixtureColumn> columns,
                         unsigned short type = 1) {
        return Head(*Layout().GetColumnList(), Make<FixturePoint>(viewPoint, heading, columns, type));
    }
    // A time point on the columns; its display columns are time display columns.
    FixtureTimePoint* ColumnTimePoint(unsigned long viewPoint, const char* heading,
                                      std::initializer_list<FixtureColumn> columns) {
        auto* point = new FixtureTimePoint;
        point->SetData(viewPoint, LUMCString(heading), 0, 6, 0);
        for (const FixtureColumn& c : columns)
            point->AddColumn<CQDELDisplayTimeObjectNew>(c);
        return Head(*Layout().GetColumnList(), point);
    }
    FixturePoint* ConditionPoint(unsigned long viewPoint, const char* heading,
                                 std::initializer_list<FixtureColumn> columns, unsigned short type = 1) {
        auto* point = Make<FixturePoint>(viewPoint, heading, columns, type);
        CQDEPCondListNew* list = Layout().GetCondList();
        list->GetAdminPointArray()->Add(point);
        for (int i = 0; i < point->ColumnCount(); ++i) {
            list->GetDetailArray()->Add(point->Column(i));
            list->GetAndOrListObject()->AddObject(point->Column(i));
        }
        return point;
    }
    template <class Point> void Route(Point* point, const char* table, const char* route) {
        point->AddRoute(table, route);
    }
    CQDELCloseObjectNew* ClosingDate(FixtureTimePoint* point, const char* table) {
        return point->AddClosingDate(table);
    }

    // A data item `id` of `table` under the parent table `parent`, heading "<id> head", method SUM.
    CQDELDataDetailObjectNew* Data(const char* id, const char* table, const char* parent) {
        CQDELDataDetailObjectNew* item = Item(id, table, parent);
        Layout().GetDataList()->GetDataArray()->Add(item);
        return item;
    }
    CQDELDataDetailObjectNew* ConditionItem(const char* id, const char* table, const char* parent) {
        CQDELDataDetailObjectNew* item = Item(id, table, parent);
        CQDEPCondListNew* list = Layout().GetCondList();
        list->GetDetailArray()->Add(item);
        list->GetAndOrListObject()->AddObject(item);
        return item;
    }

    // The document saved in `version` (0xFFFF: not set, written as the current one); the file's bytes.
    std::string Save(const std::string& path, unsigned short version = 0xFFFF) {
        document_->SetSaveCatalogVersion(version);
        {
            std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
            out.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
            document_->Serialize2(&out, 1);
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    template <class Point>
    Point* Make(unsigned long viewPoint, const char* heading, std::initializer_list<FixtureColumn> columns,
                unsigned short type) {
        auto* point = new Point;
        point->SetData(viewPoint, LUMCString(heading), 0, type, 0);
        for (const FixtureColumn& c : columns)
            point->AddColumn(c);
        return point;
    }
    template <class List, class Point> Point* Head(List& list, Point* point) {
        list.GetAdminPointArray()->Add(point);
        for (int i = 0; i < point->ColumnCount(); ++i)
            list.GetDisplayPointArray()->Add(point->Column(i));
        return point;
    }
    CQDELDataDetailObjectNew* Item(const char* id, const char* table, const char* parent) {
        auto* item = new CQDELDataDetailObjectNew(nullptr, document_.get());
        item->SetData(LUMCString(id), LUMCString(table), LUMCString(std::string(id) + " head"), 0, 3, 1);
        item->SetPTID(LUMCString(parent));
        item->SetForm(kMethodSum);
        return item;
    }

    static constexpr unsigned short kMethodSum = 0x101;
    std::unique_ptr<CZovEdizDoc> document_;
};

// Reads the document at `path` into `document` as the loader does (mode 0 empties it first).
inline void LoadFixture(CZovEdizDoc& document, const std::string& path) {
    std::fstream in(path, std::ios::in | std::ios::binary);
    in.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
    document.Serialize2(&in, 0);
}

// The committed fixture file `name` of tests/data/qde (the test program names the folder as
// LUM_QDE_FIXTURES).
#ifdef LUM_QDE_FIXTURES
inline std::string QdeFixture(const std::string& name) {
    return std::string(LUM_QDE_FIXTURES) + "/" + name;
}
#endif

} // namespace lum_document::testing
