// What the aggregation command object's page tests share: a session on the analysis-server peer with
// the road fixture behind the test's own answers, a real document whose pages the test lays out with
// control points of the object model's test probes and data items, the answers of the heads' field
// names and categories, and the lists as joined texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "answer_rules.h"
#include "catalogue_writer.h"
#include "command/aggcommand.h"
#include "document/document.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "scoped_machine_root.h"
#include "testing/peer_session.h"
#include "timepoint_test_support.h"

namespace aggtest {

using lumo::testing::CategoryRules;
using lumo::testing::DictCategory;
using lumo::testing::TestPoint;
using lumvw::testing::AnswerRule;
using lumvw::testing::Le32;
// A control point whose free conditions the test sets.
template <class P> class WithFree : public P {
public:
    using P::P;
    void SetFree(std::initializer_list<const char*> texts) {
        this->m_arrSetCondition.RemoveAll();
        for (const char* t : texts)
            this->m_arrSetCondition.Add(LUMCString(t));
    }
};
using PlainPoint = WithFree<TestPoint>;
using TimePoint = WithFree<lumo::testing::TimeProbe<CQDELTimePointObjectNew>>;

constexpr char kTable[] = "S.P1";
constexpr char kOtherTable[] = "S.P2";
constexpr uint32_t kDictionary = 0x99999999;
// The pass's own message for a step that fails without the server's word, as the catalogue holds it.
constexpr char kUnusableText[] =
    "The aggregation cannot be made: a control point or a condition of the page cannot be used in it.";

// A data item of table `table` and parent table `parent`, method SUM, original type 3.
inline CQDELDataDetailObjectNew* Item(const std::string& id, const std::string& parent, unsigned short type = 3) {
    auto* item = new CQDELDataDetailObjectNew();
    item->SetData(LUMCString(id), LUMCString("S.T"), LUMCString(id + " head"), 0, type, 1);
    item->SetPTID(LUMCString(parent));
    item->SetForm(0x101);
    return item;
}

inline DICDateInfo Day(uint16_t year, uint16_t month, uint16_t day) {
    DICDateInfo date{};
    date.form = 1;
    date.unit = 7;
    date.year = year;
    date.month = month;
    date.day = day;
    return date;
}

// Four categories of the name column: A, B, C, D (ids 11 to 14).
inline const std::vector<DictCategory> kCategories = {
    {11, 0, {"a", "A"}}, {12, 0, {"b", "B"}}, {13, 0, {"c", "C"}}, {14, 0, {"d", "D"}}};

// The field-name answer for view point `view` with drill level `level`.
inline std::string FieldNameRule(uint32_t view, uint32_t level) {
    return AnswerRule("field" + std::to_string(view), 3228)
        .Match(408, Le32(view))
        .Block(400)
        .FText(324, 40, "F" + std::to_string(view))
        .U32(364, level)
        .Text(368, "X.F" + std::to_string(view))
        .str();
}

inline std::string Joined(const LUMCArray<LUMCString, const LUMCString&>& list) {
    std::string out;
    for (int i = 0; i < list.GetSize(); ++i)
        out += (i == 0 ? "" : ",") + list.GetAt(i).bytes();
    return out;
}
inline std::string Joined(const LUMCArray<unsigned int, unsigned int>& list) {
    std::string out;
    for (int i = 0; i < list.GetSize(); ++i)
        out += (i == 0 ? "" : ",") + std::to_string(list.GetAt(i));
    return out;
}

// Field names of the heads, each at drill level 1.
inline std::string FieldNameRules(std::initializer_list<uint32_t> views) {
    std::string rules;
    for (uint32_t view : views)
        rules += FieldNameRule(view, 1);
    return rules;
}

// A SUM item of type INTEGER.
inline CQDELDataDetailObjectNew* IntegerItem(const std::string& id, const std::string& parent) {
    CQDELDataDetailObjectNew* item = Item(id, parent);
    item->SetAccuracy(2, 10, 0);
    return item;
}

inline std::string Categories(std::initializer_list<uint32_t> views) {
    std::string rules;
    for (uint32_t view : views)
        rules += CategoryRules(view, {0, 1}, kCategories);
    return rules;
}

class AggPageTest : public ::testing::Test {
protected:
    AggPageTest() : folder_(dir_.path()) {
        const std::vector<lumc::testing::CatalogueMessage> texts = {
            {2, 'I', "Total"}, {3, 'I', "Subtotal"}, {4, 'I', "Bottom"}, {6, 'I', "Sub"}, {7, 'I', "Tot"},
            {158, 'I', kUnusableText}};
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), texts));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), texts));
    }
    ~AggPageTest() override {
        command_.reset();
        document_.reset();
    }

    // A session on a peer of `version` answering `rules` in front of the road fixture (and OK answers
    // for the block requests the road leaves out), a document of `pages` pages bound to it, and a
    // command object of this page; false when the logon failed.
    bool OpenPeer(uint32_t version, const std::string& rules = {}, int pages = 1, int kind = 3) {
        command_.reset();
        document_.reset();
        std::string all = rules;
        for (uint16_t op : {3258, 3257, 3268, 3233, 3260})
            all += AnswerRule("ok" + std::to_string(op), op).Answer(324).str();
        for (uint16_t op : {3276, 3277})
            all += "[answer packet" + std::to_string(op) + "]\nfunc = 0x99999999\nop = " + std::to_string(op) +
                   "\nblock = 48\n";
        session_ = logon_.Open(version, all, kind);
        if (session_ == nullptr)
            return false;
        document_ = std::make_unique<CZovEdizDoc>();
        for (int i = 1; i < pages; ++i)
            document_->AddDocument();
        document_->SetSession(session_);
        command_ = std::make_unique<CQDESAggCommand>();
        command_->SetSession(session_);
        return true;
    }
    CZovEdizDocPageNew* Page(int i = 0) {
        LUMCArray<void*, void*> pages;
        document_->GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages.GetAt(i));
    }
    CQDEPLayoutNew& Layout(int i = 0) { return *Page(i)->GetLayoutObject(); }

    // A control point of view point `view` and dictionary type `type` with a code column (id 0) and
    // a name column (id 1, the master), its route for both tables, categories read from the peer
    // (rules from CategoryRules(view, {0, 1}, kCategories)), all shown in order, none in the condition.
    PlainPoint* Point(uint32_t view, unsigned short type, bool loadCategories = true) {
        auto* point = new PlainPoint(session_);
        point->SetData(view, LUMCString("P" + std::to_string(view)), 0, type, 0);
        for (const char* table : {kTable, kOtherTable}) {
            LUMCString key(table), route("R" + std::to_string(view)), heading, comment;
            point->SetRoute(key, route, heading, comment);
        }
        point->AddColumn(0, 2, {}, "code");
        point->AddColumn(1, 1, {}, ("head" + std::to_string(view)).c_str());
        point->Master() = 1;
        point->SetSortAuto(0);
        if (loadCategories) {
            CControlPoint::IdList order;
            CControlPoint::PtrList labels;
            LUMCString key;
            EXPECT_EQ(point->GetCategoryInfo(&order, &labels, 1, 0, key, 0), 1) << view;
            point->Flags().RemoveAll();
            for (int i = 0; i < point->Ids().GetSize(); ++i)
                point->Flags().Add(0);
        }
        return point;
    }
    static CQDELDisprayColObjectNew* NameColumn(CQDELAdminPointObjectNew* point) {
        CControlPoint::PtrList columns;
        point->GetDispray(&columns, 0);
        return static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(columns.GetSize() - 1));
    }
    template <class List> static void Place(List& list, CQDELAdminPointObjectNew* point) {
        ASSERT_NE(list.Paste(list.GetCount(), NameColumn(point), point), nullptr);
    }
    static void AddData(CQDEPLayoutNew& layout, CQDELDataDetailObjectNew* item) {
        layout.GetDataList()->GetDataArray()->Add(item);
    }
    // Puts a copy of the data-item condition at `at` of the condition list and deletes the item.
    static void AddCondition(CQDEPLayoutNew& layout, int at, CQDELDataDetailObjectNew* condition) {
        LUMCArray<LUMCString, LUMCString const&> none;
        EXPECT_EQ(layout.GetCondList()->InsertString(
                      at, 0, nullptr, none, none,
                      reinterpret_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(condition))),
                  1);
        delete condition;
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    CZovEdizSession* session_ = nullptr;
    std::unique_ptr<CZovEdizDoc> document_;
    std::unique_ptr<CQDESAggCommand> command_;
};

} // namespace aggtest
