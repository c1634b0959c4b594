// Test support of the page: control points of a chosen dictionary type with display columns of
// chosen headings and display types, data items of a heading, the entries put straight into the
// lists of a page's layout (as a document load leaves them), and a peer session of a chosen server
// version with the commands it received.
//
//   lumo::testing::PageLayout layout(page);
//   layout.Row(Point(1, {{"Region", 2}}));           // the list owns the point, the point its columns
//   layout.Data(Item("Sales"));
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "comm_test_support.h"
#include "objects_test_support.h"
#include "testing/peer_session.h"

namespace lumo::testing {

// A control point whose dictionary type the test sets; it owns the display columns it is given.
class TypedPoint : public CQDELAdminPointObjectNew {
public:
    explicit TypedPoint(unsigned short type) { m_nType = type; }
    CQDELDisprayColObjectNew* AddColumn(const char* heading, unsigned short displayType) {
        auto* column = new CQDELDisprayColObjectNew;
        column->SetData(static_cast<unsigned long>(m_arrDispray.GetSize() + 1), LUMCString(heading), displayType, this);
        column->SetAdmitOb(this);
        m_arrDispray.Add(column);
        return column;
    }
    CQDELDisprayColObjectNew* Column(int index) {
        return static_cast<CQDELDisprayColObjectNew*>(m_arrDispray.GetAt(index));
    }
    int ColumnCount() const { return m_arrDispray.GetSize(); }
};

struct ColumnSpec {
    const char* heading;
    unsigned short displayType;
};

inline TypedPoint* Point(unsigned short type, std::initializer_list<ColumnSpec> columns) {
    auto* point = new TypedPoint(type);
    for (const ColumnSpec& c : columns)
        point->AddColumn(c.heading, c.displayType);
    return point;
}

inline CQDELDataDetailObjectNew* Item(const char* heading, unsigned short sortWord = 1, unsigned short form = 0) {
    auto* item = new CQDELDataDetailObjectNew;
    item->SetHead(LUMCString(heading));
    item->SetSortInformation(sortWord, 0, 0);
    item->SetForm(form);
    return item;
}

// Puts entries into the lists of a page's layout; every list takes over what it is given.
class PageLayout {
public:
    explicit PageLayout(CZovEdizDocPageNew& page) : layout_(*page.GetLayoutObject()) {}

    // One entry per display column of the point.
    TypedPoint* Row(TypedPoint* point) { return Head(layout_.GetRowList(), point); }
    TypedPoint* Column(TypedPoint* point) { return Head(layout_.GetColumnList(), point); }
    TypedPoint* ConditionPoint(TypedPoint* point) {
        CQDEPCondListNew* list = layout_.GetCondList();
        list->GetAdminPointArray()->Add(point);
        for (int i = 0; i < point->ColumnCount(); ++i)
            list->GetDetailArray()->Add(point->Column(i));
        return point;
    }
    CQDELDataDetailObjectNew* ConditionItem(CQDELDataDetailObjectNew* item) {
        layout_.GetCondList()->GetDetailArray()->Add(item);
        return item;
    }
    CQDELDataDetailObjectNew* Data(CQDELDataDetailObjectNew* item) {
        layout_.GetDataList()->GetDataArray()->Add(item);
        return item;
    }
    // An OR condition of the drill detail.
    TypedPoint* OrCondition(TypedPoint* point) {
        layout_.GetOrCondList()->GetDisplayPointArray()->Add(point->Column(0));
        return point;
    }

private:
    template <class List> TypedPoint* Head(List* list, TypedPoint* point) {
        list->GetAdminPointArray()->Add(point);
        for (int i = 0; i < point->ColumnCount(); ++i)
            list->GetDisplayPointArray()->Add(point->Column(i));
        return point;
    }

    CQDEPLayoutNew& layout_;
};

// A page whose lookup table the test fills, as the record pass does.
class TablePage : public CZovEdizDocPageNew {
public:
    using CZovEdizDocPageNew::ObjectTable;
};

// The command texts a peer received, in order.
inline std::vector<std::string> PeerCommands(const serverpeer::ServerPeer& peer) {
    std::vector<std::string> out;
    for (const auto& r : peer.log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x301 || r.func == 0x302)
            out.push_back(r.bytes.substr(32));
    return out;
}

// A traced test with a session on the peer at a version of the case's choosing.
class PagePeerTest : public TracedTest {
protected:
    PagePeerTest() : folder_(dir_.path()) {}

    CZovEdizSession* Session(std::uint32_t version, const std::string& rules = {}) {
        return logon_.Open(version, rules);
    }
    std::vector<std::string> Commands() const {
        return logon_.StartedPeer() == nullptr ? std::vector<std::string>{} : PeerCommands(*logon_.StartedPeer());
    }
    void StopPeer() { logon_.Stop(); }

private:
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
};

} // namespace lumo::testing
