// What the tests of the page's drill jump and drill detail share: access to the drill state and the
// steps, the answers of the heads' drill fields and of display columns, the category-code requests
// the peer received, and a fixture over the aggregation page tests' peer session that executes a
// page and keeps the documents a drill hands out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "agg_page_fixture.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "session/exception.h"
#include "session/session.h"

// Tests only: the stored drill cells and the steps of the drill jump and the drill detail that no
// public operation reaches alone.
class DrillJumpTestAccess {
public:
    using UIntArray = CZovEdizDocPageNew::UIntArray;
    static std::vector<unsigned int> Cells(CZovEdizDocPageNew& page) {
        UIntArray c1, c2, c3;
        page.GetDrillCell(&c1, &c2, &c3);
        std::vector<unsigned int> out;
        for (int i = 0; i < c1.GetSize(); ++i)
            out.insert(out.end(), {c1.GetAt(i), c2.GetAt(i), c3.GetAt(i)});
        return out;
    }
    static void SetCells(CZovEdizDocPageNew& page, const std::vector<std::vector<unsigned int>>& cells) {
        UIntArray c1, c2, c3;
        for (const auto& cell : cells) {
            c1.Add(cell[0]);
            c2.Add(cell[1]);
            c3.Add(cell[2]);
        }
        page.SetDrillCell(c1, c2, c3);
    }
    static void SetInsertIndex(CZovEdizDocPageNew& page, int index) { page.SetInsertIndexForDrillJump(index); }
    static int Insert(CZovEdizDocPageNew& page, bool rows, CQDELAdminPointObjectNew* cp,
                      CQDELDisprayColObjectNew* display) {
        int status = 1;
        return rows ? page.LayoutInsertRowForDrillJump(&status, 0, cp, display)
                    : page.LayoutInsertColForDrillJump(&status, 0, cp, display);
    }
    static unsigned int FrameType(CZovEdizDocPageNew& page) { return page.GetDrillFrameType(); }
    static int Kind(CZovEdizDocPageNew& page) { return page.GetDrillKind(); }
    // The stored cells as they were set, repeats included: pattern, record, data-item position each.
    static std::vector<unsigned int> StoredCells(CZovEdizDocPageNew& page) {
        std::vector<unsigned int> out;
        for (int i = 0; i < page.m_DrillCell1.GetSize(); ++i)
            out.insert(out.end(), {page.m_DrillCell1.GetAt(i), page.m_DrillCell2.GetAt(i), page.m_DrillCell3.GetAt(i)});
        return out;
    }
    static int DeleteHead(CZovEdizDocPageNew& page, int index) { return page.LayoutDeleteHeadForDrillDetail(index); }
    static int DataOfTable(CZovEdizDocPageNew& page, const char* table, CZovEdizDocPageNew::PointerArray* items,
                           UIntArray* values) {
        return page.LayoutGetDataForDrillDetail(LUMCString(table), items, values);
    }
};

namespace drilltest {

using namespace aggtest;
using lumvw::testing::Field;
using lumvw::testing::Le32;

constexpr uint16_t kCodeOp = 3224, kCodeMasOp = 3225, kCodeTimeOp = 3226;
constexpr uint16_t kDisplayColumnsOp = 1301;

// The commands of a page's run, the check of its work table and the head-label table; the test adds
// the result table "[dbtable aggresult]" (FROM DREXWDB.LUMAGGA).
inline const std::string kRunCommandRules = R"([command agg]
func = 0x302
prefix = AGGREGATE
value3 = 700
[command lumlf]
func = 0x302
prefix = LUMLF
[command drops]
func = 0x301
prefix = DROP TABLE
[command release]
func = 0x301
prefix = LUMLHZ
[answer tablecheck]
func = 0x77771111
op = 3
contains = LUMAGGA
block = 312
[dbtable labels]
database = DREXWDB
table = PUM0
select = FROM DREXWDB.PUM0
column = 81, 8, 0, 0
column = 22, 4, 0, 0
column = 22, 4, 0, 0
values = A, 11, 1
values = B, 12, 1
)";

// The field-name answer of a head: its drill field and level.
inline std::string DrillField(uint32_t view, const std::string& field, uint32_t level) {
    return AnswerRule("field" + std::to_string(view), 3228)
        .Match(408, Le32(view))
        .Block(400)
        .FText(324, 40, field)
        .U32(364, level)
        .Text(368, "X.F" + std::to_string(view))
        .str();
}

// The display columns of view point `view`: (id, attribute) each. With an attribute of 1 in the list,
// ids 0 and 1 have display types 1 and 2; without one, id 0 has type 2 and any other type 3.
inline std::string DisplayColumns(uint32_t view, const std::vector<std::pair<uint32_t, uint32_t>>& columns) {
    AnswerRule rule("columns" + std::to_string(view), kDisplayColumnsOp);
    rule.Match(324, Le32(view)).Block(static_cast<uint32_t>(328 + 64 * columns.size()));
    rule.U32(324, static_cast<uint32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        const size_t at = 328 + 64 * i;
        rule.U32(at, columns[i].first).U32(at + 4, columns[i].second).I16(at + 8, 4).FText(at + 10, 54, "col");
    }
    return rule.str();
}

// The category-code requests the peer received: op, drill field, level, category id.
struct CodeRequest {
    uint16_t op;
    std::string field;
    int32_t level;
    int32_t id;
    bool operator==(const CodeRequest&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const CodeRequest& r) {
    return out << r.op << ":" << r.field << "/" << r.level << "/" << r.id;
}

inline int32_t I32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return static_cast<int32_t>(v);
}

// A page of a document on the peer session, executed, drilled, and the documents the drill handed
// out, which the fixture deletes.
class DrillPageTest : public AggPageTest {
protected:
    ~DrillPageTest() override {
        for (CZovEdizDoc* document : handed_)
            delete document;
    }

    // A session of a server of version 40200000 answering `rules` (which the run needs too) and the
    // preparation of the run's commands; the commands run synchronously.
    bool OpenDrillPeer(const std::string& rules) {
        if (!OpenPeer(40200000, rules + AnswerRule("prepare", 3259).Answer(324).str()))
            return false;
        session_->GetExecStatePtr()->asyncMode.store(0);
        return true;
    }
    // One whole execution, fetched and ended.
    static bool Execute(CZovEdizDocPageNew* page) {
        int status = 1;
        if (page->Open(&status) != 1)
            return false;
        while (page->Fetch() == 0) {
        }
        page->EndFetch();
        return true;
    }
    std::vector<CodeRequest> CodeRequests() {
        std::vector<CodeRequest> out;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock)) {
            if (r.func != kDictionary || (r.op != kCodeOp && r.op != kCodeMasOp && r.op != kCodeTimeOp))
                continue;
            const std::string field = r.bytes.substr(328, 40);
            out.push_back({r.op, field.substr(0, field.find('\0')), I32At(r.bytes, 368), I32At(r.bytes, 372)});
        }
        return out;
    }
    // The code of what `call` throws; 0 when it throws nothing.
    static int CodeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const CZovEdizException& e) {
            return e.GetReturnCode();
        }
        return 0;
    }
    CZovEdizDoc* Keep(CZovEdizDoc* document) {
        handed_.push_back(document);
        return document;
    }
    static std::vector<uint32_t> RowViews(CZovEdizDoc* document) {
        CQDEPRowListNew* rows = document->GetActiveDocument()->GetLayoutObject()->GetRowList();
        std::vector<uint32_t> out;
        for (int i = 0; i < rows->GetCount(); ++i) {
            CQDELDisprayColObjectNew* entry = nullptr;
            rows->GetObjectA(i, &entry);
            out.push_back(entry->GetAdmitOb()->GetViewPointId());
        }
        return out;
    }

    std::vector<CZovEdizDoc*> handed_; // documents handed to the test, which deletes them
};

} // namespace drilltest
