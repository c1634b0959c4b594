// The alternative drill-down format: its check, and the rebuilding of an AND/OR list after it over a
// document's working list of item conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "andor_nodes.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "document/andorlist.h"
#include "document/document.h"
#include "document/layout.h"
#include "layout_test_support.h"
#include "objects/andorgroup.h"
#include "objects/andoritem.h"
#include "objects/docpage.h"
#include "session/session.h"
#include "testing/raised_by.h"

namespace {

using lum_document::testing::AddItemCondition;
using lum_document::testing::MakeItem;
using lumd::testing::RaisedBy;

constexpr char kFormatText[] = "bad format: %1";

class AlternativeDrillDownTest : public ::testing::Test {
protected:
    AlternativeDrillDownTest() : folder_(dir_.path()) {
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
            EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path(file), {{96, 'I', kFormatText}}));
        doc_.SetSession(&session_);
    }
    ~AlternativeDrillDownTest() override { doc_.SetSession(nullptr); }

    // `count` item conditions on the active page, all joined by `connective`, put into one group of
    // the working list as a drill call leaves them; the group.
    CAndOrGroup* Conditions(int count, int connective, CZovEdizDoc* doc = nullptr) {
        doc = doc == nullptr ? &doc_ : doc;
        CQDEPLayoutNew* layout = doc->GetActiveDocument()->GetLayoutObject();
        for (int i = 0; i < count; ++i)
            AddItemCondition(*layout, MakeItem("C" + std::to_string(i + 1), "S.T", "S.T"));
        list_ = doc->GetAndOrList();
        std::vector<void*> objects;
        std::vector<unsigned int> kinds;
        list_->GetAndOrObject(nullptr, &objects, &kinds);
        items_ = objects;
        for (void* item : items_)
            lum_document::andor::AsItem(item)->SetCondAndOr(connective);
        CAndOrGroup* group = nullptr;
        list_->SetGrouping(objects, &group);
        return group;
    }
    // The tree below `group`: "c<n>" per condition in its first order, a group in parentheses, the
    // connective ("&" or "|") before every object but a group's first.
    std::string Describe(CAndOrGroup* group) {
        std::vector<void*> objects;
        std::vector<unsigned int> kinds;
        list_->GetAndOrObject(group, &objects, &kinds);
        std::string out;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            int connective = 0;
            std::string text;
            if (kinds[i] == CAndOrList::kPublicKindGroup) {
                auto* inner = lum_document::andor::AsGroup(objects[i]);
                inner->GetCondAndOr(&connective);
                text = "(" + Describe(inner) + ")";
            } else {
                lum_document::andor::AsItem(objects[i])->GetCondAndOr(&connective);
                for (std::size_t k = 0; k < items_.size(); ++k)
                    if (items_[k] == objects[i])
                        text = "c" + std::to_string(k + 1);
            }
            if (i > 0)
                out += connective == 1 ? "&" : connective == 2 ? "|" : "?";
            out += text;
        }
        return out;
    }

    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    CZovEdizSession session_;
    CZovEdizDoc doc_;
    CAndOrList* list_ = nullptr;
    std::vector<void*> items_;
};

TEST_F(AlternativeDrillDownTest, TheCheckRefusesMisplacedCharactersAndUnbalancedParentheses) {
    struct Case {
        const char* format;
        bool passes;
    } const cases[] = {
        {"", true},
        {"%", true},
        {"%&%|%", true},
        {"%|(%&%)&(%|%)", true},
        {"((%&%)|%)&%", true},
        {"%&", true},            // a trailing connective is not checked against what follows
        {"%|", true},            //
        {"x%&%", true},          // any first character
        {"(%&%))&((%&%)", true}, // counts and ends agree; the rebuilding refuses it
        {"%(%)", false},         // "(" after "%"
        {"(%)(%)", false},       // "(" after ")"
        {"%%", false},           // "%" after "%"
        {"(%)%", false},         // "%" after ")"
        {"&%", false},           // leading connective or closing
        {"|%", false},           //
        {")%", false},           //
        {"()", false},           // an empty pair
        {"%&&%", false},         // a connective after a connective
        {"(&%)", false},         // a connective after "("
        {"%&)", false},          // ")" after a connective
        {"%x", false},           // another character after the first
        {"((%&%)", false},       // counts differ
        {"(%&%))", false},       //
        {"%)&(%", false},        // no ")" after the last "(" (and ")" before the first "(")
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto raised = RaisedBy([&] { doc_.CheckAlternativeDrillDownFormat(c.format); });
        if (c.passes) {
            EXPECT_EQ(raised.code, -1);
        } else {
            EXPECT_EQ(raised.code, 38);
            EXPECT_EQ(raised.message, std::string("bad format: ") + c.format);
            EXPECT_FALSE(raised.onServer);
        }
    }
}

// Whatever the conditions' connectives were before, the text sets every one it joins.
TEST_F(AlternativeDrillDownTest, GroupsAndConnectivesFollowTheText) {
    struct Case {
        const char* format;
        int conditions;
        const char* tree;
    } const cases[] = {
        {"%&%|%", 3, "c1&c2|c3"},
        {"%&(%|%)", 3, "c1&(c2|c3)"},
        {"(%&%)|%", 3, "(c1&c2)|c3"},
        {"(%&%)", 2, "(c1&c2)"},
        {"((%&%)|%)&%", 4, "((c1&c2)|c3)&c4"},
        {"%|(%&%)&(%|%)", 5, "c1|(c2&c3)&(c4|c5)"},
        {"(%|%)&(%|(%&%))", 5, "(c1|c2)&(c3|(c4&c5))"},
    };
    for (const Case& c : cases)
        for (int before : {1, 2}) {
            SCOPED_TRACE(std::string(c.format) + " over " + std::to_string(before));
            CZovEdizDoc doc;
            doc.SetSession(&session_);
            CAndOrGroup* all = Conditions(c.conditions, before, &doc);
            if (std::string(c.format).find('(') == std::string::npos)
                doc_.AlternativeDrillDownSetAndOr(&doc, all, c.format);
            else
                doc_.AlternativeDrillDownSetGroup(&doc, all, c.format);
            std::vector<void*> top;
            std::vector<unsigned int> kinds;
            list_->GetAndOrObject(nullptr, &top, &kinds);
            ASSERT_EQ(top.size(), 1u) << "one group holds everything";
            EXPECT_EQ(Describe(all), c.tree);
            doc.SetSession(nullptr);
        }
}

TEST_F(AlternativeDrillDownTest, ATrailingConnectiveChangesNothing) {
    CAndOrGroup* all = Conditions(2, 2);
    doc_.AlternativeDrillDownSetAndOr(&doc_, all, "%&%&");
    EXPECT_EQ(Describe(all), "c1&c2");
}

TEST_F(AlternativeDrillDownTest, ParenthesesThatDoNotNestFailInTheRebuilding) {
    CAndOrGroup* all = Conditions(4, 1);
    const auto raised = RaisedBy([&] { doc_.AlternativeDrillDownSetGroup(&doc_, all, "(%&%))&((%&%)"); });
    EXPECT_EQ(raised.code, 38);

    std::string text = "(%&%))&((%&%)";
    std::vector<std::string> groups;
    std::vector<int> positions;
    int position = -1;
    text = doc_.AlternativeDrillDownParsing(text, groups, positions, position);
    EXPECT_EQ(text, "(%&%))&($");
    EXPECT_EQ(groups, std::vector<std::string>{"(%&%)"});
    EXPECT_EQ(positions, std::vector<int>{8});
    EXPECT_EQ(position, 8);
    EXPECT_EQ(RaisedBy([&] { doc_.AlternativeDrillDownParsing(text, groups, positions, position); }).code, 38)
        << "the last \"(\" has no \")\" after it";
}

} // namespace
