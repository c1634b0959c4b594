// Test fixture of the detail-list SELECT: a report document whose first page the test lays out with
// control points, display columns and data items it builds, a session logged on to the
// analysis-server peer (alice / secret, the case's rules in front of the road fixture), the
// catalogue texts of the category block, the API trace file, and readers of the dictionary requests
// the peer received.
//
//   class MyTest : public lumz::testing::SelectPageTest {};
//   TEST_F(MyTest, X) {
//       auto* region = new Point(101, 1);
//       region->Column(5, 2);
//       Row(region);
//       Data(Item("D1", "S.T1", "S.P1"));
//       CZovEdizSession* session = Session(80000000, rules);
//       const size_t mark = Mark();
//       CQDEFSelCommand command;
//       OpenPage(command, session);
//       Ops(mark) ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "api_trace_records.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "command/selcommand.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/apitrace.h"
#include "session/session.h"
#include "testing/peer_session.h"
#include "timepoint_test_support.h"

namespace lumz::testing {

using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le32;

// Dictionary op codes of the SELECT's requests.
namespace op {
inline constexpr uint16_t kBegin = 1401, kEnd = 1402, kFree = 1403, kKey = 3221, kResultCols = 3223,
                          kPreparePost = 3222, kMonth = 3243, kDay = 3246, kHint = 3270, kDispField = 3229,
                          kDeclare = 1310, kField = 3228, kExpression = 3227, kCategoryBlock = 913, kWhere = 1410,
                          kWhereMas = 1411, kWhereTime = 1415, kWhereTimeEx = 3278, kJoinTablesEx = 3264,
                          kJoinTables = 1413, kJoinKeys = 1414, kMakeWhere = 1412;
} // namespace op

// A control point of class Base whose dictionary type, display columns and categories the test
// sets; it owns its columns (the layout's lists own the point once it is placed).
template <class Base> class BuiltPoint : public Base {
public:
    BuiltPoint(uint32_t id, unsigned short type) {
        this->SetData(id, LUMCString("P" + std::to_string(id)), 0, type, 0);
        this->SetSortAuto(0);
    }
    // A display column of `kind` (1 master, 2 ordinary).
    CQDELDisprayColObjectNew* Column(uint32_t id, unsigned short kind) {
        auto* column = new CQDELDisprayColObjectNew;
        column->SetData(id, LUMCString("C" + std::to_string(id)), kind, this);
        column->SetAdmitOb(this);
        this->m_arrDispray.Add(column);
        return column;
    }
    // The route of the point for a part table.
    void Route(const char* table, const char* route) {
        LUMCString key(table), text(route), heading, comment;
        this->SetRoute(key, text, heading, comment);
    }
    // Category ids and their places as the dictionary left them (-1 hidden), and the labels of the
    // master column (the first), which a master type hands out as its category objects.
    // Ids past 32 bits are what a dictionary of another width may leave; the server takes none.
    void Categories(const std::vector<unsigned long>& ids, const std::vector<int32_t>& places,
                    const std::vector<std::string>& labels = {}) {
        for (unsigned long id : ids)
            this->m_arrCateID.Add(id);
        for (int32_t place : places)
            this->m_arrCatePos.Add(static_cast<uint32_t>(place));
        auto* master = static_cast<CQDELDisprayColObjectNew*>(this->m_arrDispray.GetAt(0));
        auto* held = master->GetLabelPtr(); // emptied by the call
        for (const std::string& label : labels)
            held->Add(LUMCString(label));
    }
    // The texts entered as conditions on the point.
    void FreeConditions(const std::vector<std::string>& texts) {
        for (const std::string& text : texts)
            this->m_arrSetCondition.Add(LUMCString(text));
    }
    // The condition's true/false mode (0 none), set as a loaded report holds it.
    void TrueFalse(int mode) { this->m_iCond_TrueFalse = mode; }
    // Per category: 1 when it is in the condition.
    void CondFlags(const std::vector<uint16_t>& flags) {
        for (uint16_t flag : flags)
            this->m_arrCondPos.Add(flag);
    }
};

using Point = BuiltPoint<CQDELAdminPointObjectNew>;
using TimePoint = BuiltPoint<lumo::testing::TimeProbe<CQDELTimePointObjectNew>>;

// A data item of table `table` with parent table `parent`; a method set, so it describes itself
// without the dictionary.
inline CQDELDataDetailObjectNew* Item(const std::string& id, const std::string& table, const std::string& parent,
                                      unsigned long dbType = 1) {
    auto* item = new CQDELDataDetailObjectNew();
    item->SetData(LUMCString(id), LUMCString(table), LUMCString(id + " head"), 0, 3, 1);
    item->SetPTID(LUMCString(parent));
    item->SetForm(0x101);
    item->SetDBType(dbType);
    return item;
}

// The pass's own message for a failure that left the session without one, as the catalogue holds it.
inline constexpr char kUnusableText[] =
    "The detail list cannot be made: a control point or a condition of the page cannot be used in it.";

// One request block the peer received.
struct Sent {
    uint16_t op;
    std::string bytes;
    uint32_t U32(size_t at) const {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
        return v;
    }
    // The NUL-terminated text at `at`.
    std::string Text(size_t at) const { return std::string(bytes.c_str() + at); }
};

class SelectPageTest : public ::testing::Test {
protected:
    SelectPageTest() : folder_(dir_.path()) {
        const std::vector<lumc::testing::CatalogueMessage> labels = {
            {2, 'I', "Total"}, {3, 'I', "Subtotal"}, {6, 'I', "Sub"}, {7, 'I', "All"}, {159, 'I', kUnusableText}};
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), labels));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), labels));
        ::setenv("QD_KESTAPITRACE_DUMP", "YES", 1);
        ::setenv("QD_KESTAPITRACE_FILE", dir_.Path("api.tsv").c_str(), 1);
        ::unsetenv("QD_KESTAPITRACE_TYPE");
        KestApiTraceRereadSettingsForTesting(); // each case traces into its own folder, in one process too
        doc_ = std::make_unique<CZovEdizDoc>();
        Layout()->SetLayoutType(1);
    }
    ~SelectPageTest() override {
        if (doc_)
            doc_->SetSession(nullptr);
    }

    // A session on a peer of `version` with `rules` in front of the road fixture, bound to the
    // document.
    CZovEdizSession* Session(uint32_t version, const std::string& rules = {}) {
        // Unbound first: the close of the previous session would empty the document.
        doc_->SetSession(nullptr);
        CZovEdizSession* session = logon_.Open(version, rules);
        if (session != nullptr)
            doc_->SetSession(session);
        return session;
    }
    CZovEdizDocPageNew* Page() { return doc_->GetActiveDocument(); }
    // Open on the page with the status word 1, as the page calls it.
    int OpenPage(CQDEFSelCommand& command, CZovEdizSession* session) {
        int status = 1;
        return command.Open(&status, session, Page());
    }
    CQDEPLayoutNew* Layout() { return Page()->GetLayoutObject(); }

    // Places the point on the row axis with every display column it has (so its columns come first).
    template <class P> P* Row(P* point) {
        CQDEPRowListNew* list = Layout()->GetRowList();
        list->GetAdminPointArray()->Add(point);
        CControlPoint::PtrList columns;
        point->GetDispray(&columns, 0);
        for (void* column : columns)
            list->GetDisplayPointArray()->Add(column);
        return point;
    }
    CQDELDataDetailObjectNew* Data(CQDELDataDetailObjectNew* item) {
        Layout()->GetDataList()->GetDataArray()->Add(item);
        return item;
    }
    // Places the point in the condition area by its first display column, as a user drops it there
    // (the AND/OR tree gets its entry).
    template <class P> P* ConditionPoint(P* point) {
        CControlPoint::PtrList columns;
        point->GetDispray(&columns, 0);
        CQDEPCondListNew* list = Layout()->GetCondList();
        EXPECT_NE(list->Paste(list->GetCount(), static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(0)), point),
                  nullptr);
        return point;
    }
    // Puts a copy of the data-item condition at the end of the condition list (and its AND/OR tree)
    // and deletes the model; the list's copy.
    CQDELDataDetailObjectNew* ItemCondition(CQDELDataDetailObjectNew* model) {
        CQDEPCondListNew* list = Layout()->GetCondList();
        const int at = list->GetCount();
        LUMCArray<LUMCString, LUMCString const&> none;
        EXPECT_EQ(list->InsertString(at, 0, nullptr, none, none,
                                     reinterpret_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(model))),
                  1);
        delete model;
        CQDELDataDetailObjectNew* copy = nullptr;
        list->GetObjectA(at, &copy);
        return copy;
    }
    // A file of the test's folder.
    std::string Path(const std::string& name) const { return dir_.Path(name); }

    // Where the peer's log stands; the dictionary requests received after it.
    size_t Mark() const { return logon_.StartedPeer()->log().Of(serverpeer::RecordKind::kBlock).size(); }
    std::vector<Sent> SentSince(size_t mark) const {
        std::vector<Sent> out;
        const auto blocks = logon_.StartedPeer()->log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = mark; i < blocks.size(); ++i)
            if (blocks[i].func == 0x99999999)
                out.push_back({blocks[i].op, blocks[i].bytes});
        return out;
    }
    std::vector<uint16_t> Ops(size_t mark) const {
        std::vector<uint16_t> out;
        for (const Sent& s : SentSince(mark))
            out.push_back(s.op);
        return out;
    }
    std::vector<Sent> Of(size_t mark, uint16_t code) const {
        std::vector<Sent> out;
        for (const Sent& s : SentSince(mark))
            if (s.op == code)
                out.push_back(s);
        return out;
    }
    std::string TraceFile() const { return qv::testing::ReadFile(dir_.Path("api.tsv")); }
    serverpeer::ServerPeer& Peer() { return logon_.Peer(); }

private:
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;

protected:
    std::unique_ptr<CZovEdizDoc> doc_; // destroyed before the session
};

// ---- Answers -----------------------------------------------------------------------------------

// The display field text of the columns of control point `id`.
inline std::string DisplayField(uint32_t id, const std::string& text) {
    return AnswerRule("disp" + std::to_string(id), op::kDispField)
        .Match(408, Le32(id))
        .Answer(360 + static_cast<uint32_t>(text.size()))
        .Text(324, text)
        .str();
}

// The field name, drill field and drill level of control point `id`.
inline std::string FieldName(uint32_t id, const std::string& name, const std::string& drill, uint32_t level) {
    return AnswerRule("field" + std::to_string(id), op::kField)
        .Match(408, Le32(id))
        .Answer(400 + static_cast<uint32_t>(name.size()))
        .FText(324, 40, drill)
        .U32(364, level)
        .Text(368, name)
        .str();
}

// The expressions of the data items, one per request in turn.
inline std::string Expressions(const std::vector<std::string>& texts) {
    AnswerRule rule("expressions", op::kExpression);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            rule.Then();
        rule.Answer(360 + static_cast<uint32_t>(texts[i].size())).Text(324, texts[i]);
    }
    return rule.str();
}

inline std::string JoinTable(const char* schema, const char* table, const char* alias, uint32_t kind) {
    return Field(schema, 40) + Field(table, 40) + Field(alias, 40) + Le32(kind);
}

// The extended join-table list: its tables and the server's FROM text (empty: none).
inline std::string JoinTablesEx(const std::vector<std::string>& tables, const std::string& from = {}) {
    std::string bytes;
    for (const std::string& t : tables)
        bytes += t;
    bytes += from + '\0';
    return AnswerRule("jointablesex", op::kJoinTablesEx)
        .Answer(332 + static_cast<uint32_t>(bytes.size()))
        .U32(324, static_cast<uint32_t>(tables.size()))
        .U32(328, static_cast<uint32_t>(from.size()))
        .Bytes(332, bytes)
        .str();
}

// The join keys: each (right alias, right column, left alias, left column).
inline std::string JoinKeys(const std::vector<std::vector<std::string>>& keys) {
    std::string bytes;
    for (const auto& k : keys)
        bytes += Field(k[0], 40) + Field(k[1], 40) + Field(k[2], 40) + Field(k[3], 40);
    return AnswerRule("joinkeys", op::kJoinKeys)
        .Answer(324 + static_cast<uint32_t>(bytes.size()), static_cast<int16_t>(keys.size()))
        .Bytes(324, bytes)
        .str();
}

} // namespace lumz::testing
