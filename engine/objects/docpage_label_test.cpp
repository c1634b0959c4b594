// The label data file of a page: counts, quoted headings, type and length lines with CR LF ends, and
// the refusals of a path that cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "docpage_output_test_support.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"

namespace {

using lumo::testing::PageShape;
using lumo::testing::ReadFile;

class DocPageLabelTest : public lumo::testing::PageOutputTest {
protected:
    // A page of two row heads and one item, laid out but not run.
    bool Lay(int layoutType = 0, bool columnHead = false) {
        PageShape shape;
        shape.layoutType = layoutType;
        shape.columnHead = columnHead;
        shape.items = 1;
        if (!Prepare(shape))
            return false;
        Heading(0, "Shop");
        Heading(1, "Area");
        Item()->SetHead(CString("Sales"));
        return true;
    }
    void Heading(int row, const char* text) {
        CQDELDisprayColObjectNew* column = nullptr;
        Layout().GetRowList()->GetObjectA(row, &column);
        LUMCString heading(text);
        column->SetHead(heading);
    }
    CQDELDataDetailObjectNew* Item() {
        CQDELDataDetailObjectNew* item = nullptr;
        Layout().GetDataList()->GetObjectA(0, &item);
        return item;
    }
    std::string Save() {
        LUMCString path(Path("page.lbl").c_str());
        Page()->SaveLabelData(path);
        return ReadFile(Path("page.lbl"));
    }
};

TEST_F(DocPageLabelTest, RowHeadsAndAnIntegerItem) {
    ASSERT_TRUE(Lay());
    EXPECT_EQ(Save(), "0\r\n2,0,1\r\n\"Shop\",\"Area\",\"Sales\"\r\nCHAR,CHAR,INTEGER\r\n80,80,9\r\n");
}

// The type and length texts by the item's accuracy on an aggregation page.
TEST_F(DocPageLabelTest, TypesAndLengthsOfTheItem) {
    struct Case {
        unsigned short type, digits, places;
        const char* types;
        const char* lengths;
    } const cases[] = {
        {4, 12, 3, "CHAR,CHAR,DECIMAL", "80,80,12-3"},
        {3, 7, 2, "CHAR,CHAR,NUMERIC", "80,80,7-2"},
        {1, 4, 0, "CHAR,CHAR,SMALLINT", "80,80,4"},
        {5, 15, 0, "CHAR,CHAR,FLOAT", "80,80,18"},
    };
    ASSERT_TRUE(Lay());
    for (const Case& c : cases) {
        Item()->SetAccuracy(c.type, c.digits, c.places);
        const std::string file = Save();
        EXPECT_NE(file.find(std::string("\r\n") + c.types + "\r\n" + c.lengths + "\r\n"), std::string::npos)
            << c.type << ": " << file;
    }
    // A type code outside the table is character data of the item's position count.
    Item()->SetAccuracy(12, 5, 0);
    char length[32];
    std::snprintf(length, sizeof length, "80,80,%d\r\n", Item()->GetPosition());
    const std::string file = Save();
    EXPECT_NE(file.find(std::string("CHAR,CHAR,CHAR\r\n") + length), std::string::npos) << file;
}

TEST_F(DocPageLabelTest, QuoteInAHeadingIsDoubled) {
    ASSERT_TRUE(Lay());
    Heading(0, "the \"big\" shop");
    EXPECT_NE(Save().find("\"the \"\"big\"\" shop\",\"Area\""), std::string::npos);
}

TEST_F(DocPageLabelTest, DetailListCountsNoColumnHeads) {
    ASSERT_TRUE(Lay(1, true));
    EXPECT_EQ(Save().substr(0, 10), "0\r\n2,0,1\r\n");
}

// An empty path, and a path below a regular file (which cannot be opened, whoever runs the test).
TEST_F(DocPageLabelTest, PathThatCannotBeWrittenIsRefused) {
    ASSERT_TRUE(Lay());
    std::ofstream(Path("plain")) << "x";
    for (const std::string& name : {std::string(), Path("plain") + "/page.lbl"}) {
        LUMCString path(name.c_str());
        try {
            Page()->SaveLabelData(path);
            ADD_FAILURE() << "no exception for '" << name << "'";
        } catch (const CZovEdizException& e) {
            EXPECT_EQ(e.GetReturnCode(), 16) << name;
        }
    }
}

// A session that switched the list creator's file off writes nothing and reports nothing.
TEST_F(DocPageLabelTest, ListCreatorSwitchSkipsTheFile) {
    ASSERT_TRUE(Lay());
    session_->SetErrFlgForFW(1);
    LUMCString path(Path("skipped.lbl").c_str());
    Page()->SaveLabelData(path);
    EXPECT_FALSE(lumo::testing::FileExists(Path("skipped.lbl")));
}

} // namespace
