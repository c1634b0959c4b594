// What the control point's category, sort-key, display-column and editing tests share: a control
// point with its category fields in reach, the dictionary's answers about one view point written as the
// analysis-server peer's [answer] rules, and a session logged on to the peer (alice / secret, the road
// fixture behind the case's own rules, which win) with a catalogue of the texts the control point
// loads.
//
//   class MyTest : public lumo::testing::PointSessionTest {};
//   TEST_F(MyTest, X) {
//       CZovEdizSession* session = Session(kVersion, SortKeyRules(21, {{7, "K1", 1}}));
//       TestPoint point(session);
//       point.SetViewPointId(21);
//       ... Asked(kOpSortColumns) ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adminpoint_test_support.h"
#include "answer_rules.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects_test_support.h"
#include "server_peer.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace lumo::testing {

using lumvw::testing::AnswerRule;
using lumvw::testing::Le32;

inline constexpr uint32_t kServerVersion = 80000000;
inline constexpr uint32_t kDictionaryFunc = 0x99999999;

// The dictionary requests the control point makes.
inline constexpr uint16_t kOpOpenCategory = 910;
inline constexpr uint16_t kOpGetCategory = 912;
inline constexpr uint16_t kOpCloseCategory = 911;
inline constexpr uint16_t kOpSortColumns = 1701;
inline constexpr uint16_t kOpDisplayColumns = 1301;
inline constexpr uint16_t kOpDescription = 1312;

// The catalogue texts: the mask mark, and the two condition true/false texts.
inline constexpr char kMaskMark[] = "#M masked";
inline constexpr char kAllButText[] = "all but the chosen";
inline constexpr char kNoneText[] = "none of the chosen";

// ---- The dictionary's answers --------------------------------------------------------------------

// A category with its kind (0 gives kind value 1, 1 and 2 give 2) and one label per display column.
struct DictCategory {
    uint32_t id;
    uint32_t kind;
    std::vector<std::string> labels;
};

// The categories of view point `view` read through the display columns `columns` as list `list`, and
// the list's close;
// `count` overrides the number the open reports (for the over-the-limit and no-category cases).
inline std::string CategoryRules(uint32_t view, const std::vector<uint32_t>& columns,
                                 const std::vector<DictCategory>& categories, int64_t count = -1, uint32_t list = 61) {
    constexpr size_t kRecordsAt = 324, kStride = 108;
    std::string text;
    AnswerRule open("pointopen" + std::to_string(view), kOpOpenCategory);
    open.Match(328, Le32(view))
        .Block(332)
        .I16(34, 1)
        .U32(324, list)
        .U32(328, static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(categories.size())));
    text += open.str();
    for (size_t j = 0; j < columns.size(); ++j) {
        AnswerRule get("pointget" + std::to_string(view) + "_" + std::to_string(j), kOpGetCategory);
        get.Match(328, Le32(columns[j])).Match(332, Le32(list));
        get.Block(static_cast<uint32_t>(kRecordsAt + kStride * categories.size()))
            .I16(312, static_cast<int16_t>(categories.size()));
        for (size_t k = 0; k < categories.size(); ++k) {
            const size_t at = kRecordsAt + kStride * k;
            get.U32(at + 16, categories[k].id).U32(at + 20, categories[k].kind);
            get.FText(at + 24, 84, j < categories[k].labels.size() ? categories[k].labels[j] : "");
        }
        text += get.str();
    }
    AnswerRule close("pointclose" + std::to_string(view), kOpCloseCategory);
    close.Match(332, Le32(list)).Block(324);
    return text + close.str();
}

// The open of view point `view`'s categories fails on the server.
inline std::string CategoryFailureRule(uint32_t view) {
    AnswerRule open("pointopenfails" + std::to_string(view), kOpOpenCategory);
    open.Match(328, Le32(view)).Answer(332).ServerError(4, "LUM9999E", "no categories today");
    return open.str();
}

struct DictSortKey {
    uint32_t id;
    std::string name;
    uint32_t direction; // 1 ascending, 2 descending
};
inline std::string SortKeyRules(uint32_t view, const std::vector<DictSortKey>& keys) {
    constexpr size_t kRecordsAt = 328, kStride = 180;
    AnswerRule rule("pointsortkeys" + std::to_string(view), kOpSortColumns);
    rule.Match(324, Le32(view)).Block(static_cast<uint32_t>(kRecordsAt + kStride * keys.size()));
    rule.U32(324, static_cast<uint32_t>(keys.size()));
    for (size_t k = 0; k < keys.size(); ++k) {
        const size_t at = kRecordsAt + kStride * k;
        rule.U32(at, keys[k].id).FText(at + 4, 52, keys[k].name).U32(at + 56, keys[k].direction);
    }
    return rule.str();
}

// A display column as the dictionary lists it: its id and attribute (any column of attribute 1 makes
// id 0 the type-1 column and id 1 the type-2 one; without, id 0 is type 2), and its heading.
struct DictColumn {
    uint32_t id;
    uint32_t attribute;
    std::string heading;
};
inline std::string DisplayColumnRules(uint32_t view, const std::vector<DictColumn>& columns) {
    constexpr size_t kRecordsAt = 328, kStride = 64;
    AnswerRule rule("pointcolumns" + std::to_string(view), kOpDisplayColumns);
    rule.Match(324, Le32(view)).Block(static_cast<uint32_t>(kRecordsAt + kStride * columns.size()));
    rule.U32(324, static_cast<uint32_t>(columns.size()));
    for (size_t k = 0; k < columns.size(); ++k) {
        const size_t at = kRecordsAt + kStride * k;
        rule.U32(at, columns[k].id).U32(at + 4, columns[k].attribute);
        rule.I16(at + 8, static_cast<int16_t>(columns[k].heading.size())).Bytes(at + 10, columns[k].heading);
    }
    return rule.str();
}

// The dictionary's description of view point `view`: its heading.
inline std::string DescriptionRule(uint32_t view, const std::string& heading) {
    AnswerRule rule("pointdescription" + std::to_string(view), kOpDescription);
    rule.Match(324, Le32(view)).Block(1196).FText(324, 52, heading);
    return rule.str();
}

// ---- The control point ------------------------------------------------------------------------

// PointProbe with the category, sort-key and condition fields in reach, and columns made with labels.
class TestPoint : public PointProbe {
public:
    explicit TestPoint(CZovEdizSession* session = nullptr) : PointProbe(session, nullptr) {}
    using PointProbe::AddColumn;

    WordList& Kinds() { return m_arrCateKind; }
    WordList& Flags() { return m_arrCondPos; }
    std::uint16_t& Master() { return m_nMaster; }
    void SetPointType(std::uint16_t type) { m_nType = type; }
    std::uint16_t& GetInfoFlag() { return m_nGetInfoFlag; }
    IdList& SortKeyIds() { return m_arrSortKeyId; }
    IdList& SortKeyOrders() { return m_arrSortKeyOrder; }
    std::uint16_t& LoadedSortFlag() { return m_nLoadedSortFlag; }
    std::uint32_t& LoadedSortOrder() { return m_dwLoadedSortOrder; }
    int& CondTrueFalseSaved() { return m_iCond_TrueFalseSaved; }
    int ColumnCount() const { return m_arrDispray.GetSize(); }
    CQDELDisprayColObjectNew* Column(int i) { return static_cast<CQDELDisprayColObjectNew*>(m_arrDispray.GetAt(i)); }

    // A display column of `type` with `labels`, owned by the point.
    CQDELDisprayColObjectNew* AddColumn(unsigned long id, unsigned short type, std::vector<std::string> labels = {},
                                        const char* heading = "") {
        auto* column = new CQDELDisprayColObjectNew();
        column->SetData(id, LUMCString(heading), type, this);
        TextList texts;
        for (const std::string& label : labels)
            texts.Add(LUMCString(label));
        column->SetLabel(texts);
        AddDispray(column);
        return column;
    }
    // Categories 1..n, all shown in order and none in the condition; automatic order off.
    void HoldCategories(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            m_arrCateID.Add(static_cast<unsigned long>(i + 1));
            m_arrCateKind.Add(1);
            m_arrCatePos.Add(static_cast<unsigned long>(i));
            m_arrCondPos.Add(0);
        }
        m_iSortAuto = 0;
    }
};

template <class List> std::vector<unsigned long> Values(const List& list) {
    std::vector<unsigned long> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(static_cast<unsigned long>(list.GetAt(i)));
    return out;
}
inline std::vector<std::string> Texts(const CControlPoint::TextList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list.GetAt(i).bytes());
    return out;
}
// The texts behind a list of label pointers.
inline std::vector<std::string> Labels(const CControlPoint::PtrList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.emplace_back(static_cast<const char*>(list.GetAt(i)));
    return out;
}

// ---- The session on the peer ---------------------------------------------------------------------

class PointSessionTest : public TracedTest {
protected:
    PointSessionTest() : folder_(dir_.path()) {
        EXPECT_TRUE(lumc::testing::WriteCatalogue(
            dir_.Path("LUM45.msg"), {{37, 'I', kMaskMark}, {105, 'I', kAllButText}, {106, 'I', kNoneText}}));
    }

    // A session logged on to a peer of server version `version` that answers with `rules` first and
    // then the road fixture; null (and the case fails) when the logon failed.
    CZovEdizSession* Session(const std::string& rules = {}, uint32_t version = kServerVersion) {
        return logon_.Open(version, rules);
    }

    // How many dictionary requests of `op` the peer has received.
    size_t Asked(uint16_t op) const { return logon_.BlocksAsked(kDictionaryFunc, op); }

private:
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
};

} // namespace lumo::testing
