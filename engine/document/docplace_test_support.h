// What the tests of the document's placings share: a document on the analysis-server peer whose
// active page reads S.T1, control points and data items placed on its pages or offered by its lists,
// the records of one function, a route choice record left to settle what it can, and the peer's answers
// for an all-value column.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docframe.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "document/selectiteminfo.h"
#include "objects/docpage.h"
#include "objects_test_support.h"
#include "placement_test_support.h"

namespace lum_document::testing {

constexpr std::uint32_t kPoint = 40;
constexpr std::uint32_t kAllValueView = 30;

// The all-value column of every data item, and its two display columns (60-byte records: id, name,
// the code-column attribute).
inline std::string AllValueRule() {
    using lumvw::testing::Field;
    using lumvw::testing::Le32;
    lumvw::testing::AnswerRule rule("allvalue", 3255);
    rule.Answer(380).U32(324, 1).FText(328, 52, "all codes");
    lumvw::testing::AnswerRule columns("allvalue columns", 3252);
    const std::string records = Le32(0) + Field("CODE", 52) + Le32(1) + Le32(1) + Field("NAME", 52) + Le32(0);
    columns.Answer(static_cast<std::uint32_t>(328 + records.size())).U32(324, 2).Bytes(328, records);
    return rule.str() + columns.str();
}

// Lets the record settle what it can: whether a pair is left for the client.
inline bool Decide(CSelectItemInfo& info) {
    CControlPoint* point = nullptr;
    std::vector<std::string> r1, r2, r3, r4, r5, r6;
    return info.GetUndecidedRoute(&point, &r1, &r2, &r3, &r4, &r5, &r6);
}

class DocumentPlacingTest : public lumo::testing::TracedTest {
protected:
    // A document on the peer (`rules` first) whose active page reads S.T1; null when the logon failed.
    // A document opened before goes first, before its session.
    CZovEdizDoc* Open(const std::string& rules = {}, int kind = 3, std::uint32_t version = 80000000) {
        doc_.reset();
        session_ = logon_.Open(version, rules + NoParents() + EvaluationRule("T1", {{{kPoint}, {41}}}), kind);
        if (session_ == nullptr)
            return nullptr;
        doc_ = std::make_unique<CZovEdizDoc>();
        doc_->SetSession(session_);
        AddData(*Layout(), "1", "S.T1");
        return doc_.get();
    }
    CQDEPLayoutNew* Layout(int page = -1) {
        LUMCArray<void*, void*> pages;
        doc_->GetDocumentPageArray(&pages);
        auto* chosen = page < 0 ? doc_->GetActiveDocument() : static_cast<CZovEdizDocPageNew*>(pages.GetAt(page));
        return chosen->GetLayoutObject();
    }
    static void AddData(CQDEPLayoutNew& layout, const std::string& id, const std::string& parent) {
        CQDELDataDetailObjectNew* item = MakeItem(id, "S.T" + id, parent);
        layout.GetDataList()->GetDataArray()->Add(item);
    }
    CQDELDataDetailObjectNew* DataAt(int index, int page = -1) {
        CQDELDataDetailObjectNew* item = nullptr;
        Layout(page)->GetDataList()->GetObjectA(index, &item);
        return item;
    }
    // A new control point placed on the rows (1) or the conditions (3) of a page.
    CQDELAdminPointObjectNew* Put(int axis, const Spec& spec, int page = -1) {
        CQDELAdminPointObjectNew* point = Make(spec, &destroyed_);
        if (axis == 1)
            Place(*Layout(page)->GetRowList(), point);
        else
            AddPointCondition(*Layout(page), point);
        return point;
    }
    // A data item of the document's list (which owns it), of parent table `parent`.
    CQDELDataDetailObjectNew* OfferedItem(const std::string& id, const std::string& parent) {
        CQDELDataDetailObjectNew* item = MakeItem(id, "S.T" + id, parent);
        item->SetSession(session_);
        item->SetDocument(doc_.get());
        item->SetRelID(LUMCString("REL"));
        doc_->GetDataItemList()->AddtoListObject(item, nullptr);
        return item;
    }
    CQDELAdminPointObjectNew* Offered(const Spec& spec) {
        CQDELAdminPointObjectNew* point = Make(spec, &destroyed_);
        doc_->GetControlPointList()->AddtoListObject(point, nullptr);
        return point;
    }
    // The texts of the records of one function, as "kind:text".
    std::vector<std::string> Texts(unsigned function) const {
        std::vector<std::string> out;
        for (const auto& r : Records({function}))
            out.push_back(std::to_string(r.kind) + ":" + r.text);
        return out;
    }

    qv::testing::ScopedMachineRoot root_;
    lumd::testing::PeerSession logon_;
    CZovEdizSession* session_ = nullptr;
    std::unique_ptr<CZovEdizDoc> doc_;
    int destroyed_ = 0;
};

} // namespace lum_document::testing
