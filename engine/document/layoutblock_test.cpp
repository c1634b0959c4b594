// The layout block "LAD": the fields of a new layout as bytes, the version gates and mappings of
// older versions, refusals before anything is written or read, the automatic comment of a bound
// layout, the clean-up after a failed list block, and a round trip into a fresh layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/layout.h"
#include "layout_text_test_support.h"
#include "objects/datadetailobject.h"

namespace {

using namespace lum_document::testing;
using namespace std::string_literals;
using Lines = CQDEPLayoutNew::StringArray;

// The blocks of six empty lists at version v, in block order around the time display type `tdt`:
// "LDT", "LRT", "LCT", "LWT" with its "ANDORLIST", time display type, "PORC", "TCT".
std::string EmptyLists(const std::string& v, const std::string& tdt = "4") {
    // The s suffix keeps the embedded NULs; a plain literal would end at its first byte. A text is
    // NUL, bytes, NUL, line feed, and an empty array is its count 0, NUL, line feed. The nested
    // ANDORLIST block carries its own version 13 whatever v is, and tdt stands between the
    // condition list and the OR-condition list because Serialize2 writes it there.
    return "\0LDT\0\n"s + v + "\n0\0\n"s +                                     // data list
           "\0LRT\0\n"s + v + "\n0\0\n0\0\n"s +                                // row list
           "\0LCT\0\n"s + v + "\n0\0\n0\0\n"s +                                // column list
           "\0LWT\0\n"s + v + "\n0\0\n0\0\n"s + "0\n\0ANDORLIST\0\n13\n0\n"s + // condition list
           tdt + "\n" +                                                        // time display type
           "\0PORC\0\n"s + v + "\n\0\0\n0\0\n0\0\n1\n"s +                      // OR-condition list
           "\0TCT\0\n"s + v + "\n0\n0\0\n0\0\n"s;                              // time-span list
}

// Fields 16 to 26 of a new layout, the second option word given.
std::string NewTail(const std::string& optionInf2 = "0") {
    // These eleven fields follow the time-span list in every version, so only the gated fields are
    // left for the caller to append. In order: ABC labels, borders, kind, two texts and value,
    // template options 1 and 2, the second option word, large-master options 1 and 2.
    return "0\0\n0\0\n0\n\0\0\n\0\0\n0\n0\n0\n"s + optionInf2 + "\n0\n0\n";
}

class LayoutBlockTest : public LayoutTextTest {};

TEST_F(LayoutBlockTest, ANewLayoutWritesVersion23AndAllFields) {
    CQDEPLayoutNew layout;
    // 3676 is 0x0E5C, the option word of a new layout, followed by layout type 0 and four empty
    // texts. After NewTail come the relaxed option, two empty hint arrays, view mode, spreadsheet
    // source and template option 3. No session is bound, so the automatic comment is the stored
    // empty text.
    const std::string want =
        "\0LAD\0\n23\n3676\n0\n\0\0\n\0\0\n\0\0\n\0\0\n"s + EmptyLists("23") + NewTail() + "0\n0\0\n0\0\n0\n0\n0\n"s;
    EXPECT_EQ(Written(layout), want);
    // The write stores the version it settled on, so the unset version has become 23 after
    // Written.
    EXPECT_EQ(layout.GetSaveCatalogVersion(), 23);
    EXPECT_EQ(layout.GetCondList()->GetSaveCatalogVersion(), 23) << "the lists take the version";
}

TEST_F(LayoutBlockTest, VersionsGateTheLaterFieldsAndMapTheOptionWords) {
    // option and option2 are the decimal lines expected for the two option words; gated is
    // everything expected after large-master option 2.
    struct Case {
        const char* what;
        unsigned short version;
        std::uint32_t optionInf;
        std::uint16_t optionInf2;
        std::string option, option2, gated;
    };
    const std::string hints = "0\0\n0\0\n"s;
    // In the first row 0x10E5C loses 0x10000 and gains 0x20, giving 0x0E7C = 3708, and 0xFFFF &
    // 0xff7d gives 65405. In the third, 0x30000 becomes 0x20020 and the cut to 16 bits leaves 0x20
    // = 32. Versions 17, 19, 20 and 23 are the gates; 16 and 22 lie just below one.
    const Case cases[] = {
        {"16: 0x10000 becomes 0x20", 16, 0x10000 | 0x0E5C, 0xFFFF, "3708", "65405", ""},
        {"16: 0x20000 alone becomes 0x2000", 16, 0x20000 | 0x0E5C, 0x0082, "11868", "0", ""},
        {"16: both bits, the first mapping wins and 0x20000 is cut", 16, 0x30000, 0x0003, "32", "1", ""},
        {"17 writes the whole word and the relaxed column option", 17, 0x30000, 0x0082, "196608", "0", "0\n"},
        {"19 adds the hints and keeps the second word", 19, 0x30000, 0x0082, "196608", "130", "0\n" + hints},
        {"20 adds view mode and spreadsheet source", 20, 0x0E5C, 0x0002, "3676", "2", "0\n" + hints + "1\n2\n"},
        {"22 as 20", 22, 0x0E5C, 0, "3676", "0", "0\n" + hints + "1\n2\n"},
        {"23 adds template option 3", 23, 0x0E5C, 0, "3676", "0", "0\n" + hints + "1\n2\n9\n"},
    };
    for (const Case& c : cases) {
        CQDEPLayoutNew layout;
        // The second argument is the time display type; 4 agrees with the default line of
        // EmptyLists.
        layout.SetOptionInf(c.optionInf, 4);
        layout.SetOptionInf2(c.optionInf2);
        // The gated values are set for every version, so one whose gate is still closed would show
        // up as extra bytes: the 9 of template option 3 appears in the row of 23 alone.
        layout.SetViewMode(1);
        layout.SetExcelSource(2);
        layout.SetTemplateOption(0, 0, 9);
        layout.SetSaveCatalogVersion(c.version);
        const std::string v = std::to_string(c.version);
        const std::string want = "\0LAD\0\n"s + v + "\n" + c.option + "\n0\n\0\0\n\0\0\n\0\0\n\0\0\n"s + EmptyLists(v) +
                                 NewTail(c.option2) + c.gated;
        EXPECT_EQ(Written(layout), want) << c.what;
        // The mapping to 16 bits works on a copy. Were it stored, a layout saved once for an old
        // version would lose its high bits in a later save with 23.
        EXPECT_EQ(layout.GetOptionInf(), c.optionInf) << c.what << ": the layout's word is not changed";
    }
}

TEST_F(LayoutBlockTest, AVersionTooOldIsRefusedBeforeAnythingIsWritten) {
    CQDEPLayoutNew layout;
    layout.SetSaveCatalogVersion(12);
    std::string bytes;
    // 12 can be read but not written, as the lowest written version is 13. WriteCode truncates the
    // file first, so empty bytes show that the refusal comes ahead of the tag line.
    EXPECT_EQ(WriteCode(layout, &bytes), 79);
    EXPECT_EQ(bytes, "");
}

TEST_F(LayoutBlockTest, ReadingRefusesOtherTagsAndVersionsBeforeAnyField) {
    const struct {
        const char* what;
        // 24 and 11 are the nearest versions outside 12 to 23; LADX checks that a tag is compared
        // whole and not only by its first three characters. The 7 would land in the option word if
        // reading went on.
        std::string bytes;
    } cases[] = {
        {"version 24", "\0LAD\0\n24\n7\n"s},
        {"version 11", "\0LAD\0\n11\n7\n"s},
        {"tag LAX", "\0LAX\0\n23\n7\n"s},
        {"tag LADX", "\0LADX\0\n23\n7\n"s},
    };
    for (const auto& c : cases) {
        CQDEPLayoutNew layout;
        EXPECT_EQ(ReadBack(layout, c.bytes), 76) << c.what;
        EXPECT_EQ(layout.GetOptionInf(), CQDEPLayoutNew::kDefaultOptionInf) << c.what;
        EXPECT_EQ(layout.GetLoadCatalogVersion(), 0xFFFF) << c.what;
    }
}

TEST_F(LayoutBlockTest, ReadingAnOlderVersionKeepsTheFieldsItDoesNotCarry) {
    CQDEPLayoutNew layout;
    layout.SetRelaxColnumOption(1);
    layout.SetViewMode(1);
    layout.SetExcelSource(2);
    // 5 and 6 are overwritten by the block's 8 and 9, while 7 has to survive, since template
    // option 3 starts with version 23.
    layout.SetTemplateOption(5, 6, 7);
    Lines tables, sentences;
    tables.Add(LUMCString("S.T"));
    sentences.Add(LUMCString("/*+ FULL */"));
    layout.SetHintSentence(tables, sentences);
    // The block ends with large-master options 10 and 11, as 16 lies below each gate. The ABC
    // arrays hold one entry each: the count, a NUL, the entry between NULs and a closing NUL.
    const std::string block = "\0LAD\0\n16\n32\n1\n\0-\0\n\0Title\0\n\0Comment\0\n\0Auto\0\n"s + EmptyLists("16", "3") +
                              "1\0\0A\0\0\n1\0\0B\0\0\n2\n\0t1\0\n\0t2\0\n3\n8\n9\n130\n10\n11\n"s;
    ASSERT_EQ(ReadBack(layout, block), -1);
    EXPECT_EQ(layout.GetLoadCatalogVersion(), 16);
    EXPECT_EQ(layout.GetOptionInf(), 32u) << "the mapped bit stays as read";
    EXPECT_EQ(layout.GetLayoutType(), 1);
    EXPECT_EQ(layout.GetTimeDisplayType(), 3);
    // 130 is 0x82, the two bits a write below 19 clears; reading takes the word as it stands.
    EXPECT_EQ(layout.GetOptionInf2(), 130);
    const char* heading = nullptr;
    layout.GetHeadingString(&heading);
    EXPECT_STREQ(heading, "Title");
    EXPECT_EQ(layout.GetCommentString().bytes(), "Comment");
    int first = 0, second = 0, third = 0;
    layout.GetTemplateOption(&first, &second, &third);
    EXPECT_EQ(first, 8);
    EXPECT_EQ(second, 9);
    EXPECT_EQ(third, 7) << "template option 3 is not in a block of 16";
    int huge1 = 0, huge2 = 0;
    layout.GetHugeMasterOption(&huge1, &huge2);
    EXPECT_EQ(huge1, 10);
    EXPECT_EQ(huge2, 11);
    EXPECT_EQ(layout.GetRelaxColnumOption(), 1);
    EXPECT_EQ(layout.GetViewMode(), 1);
    EXPECT_EQ(layout.GetExcelSource(), 2);
    Lines readTables, readSentences;
    layout.GetHintSentence(&readTables, &readSentences);
    ASSERT_EQ(readTables.GetSize(), 1);
    EXPECT_EQ(readTables.GetAt(0).bytes(), "S.T");
    Lines labels, borders;
    int kind = 0, value = 0;
    LUMCString text1, text2;
    layout.GetABCOption(&labels, &borders, &kind, &text1, &text2, &value);
    ASSERT_EQ(labels.GetSize(), 1);
    EXPECT_EQ(labels.GetAt(0).bytes(), "A");
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(text1.bytes(), "t1");
    EXPECT_EQ(value, 3);
}

TEST_F(LayoutBlockTest, ABoundLayoutWritesTheRebuiltAutomaticComment) {
    CQDEPLayoutNew layout;
    layout.SetHeadingString(LUMCString("Title"));
    CQDELDataDetailObjectNew item;
    item.SetHead(LUMCString("Sales"));
    layout.GetDataList()->LayoutInsertString(0, &item);
    const std::string unbound = Written(layout);
    // Heading, empty comment and empty automatic comment, then the tag of the data list: without a
    // session Serialize2 does not call GetAutoCreateCommentString.
    EXPECT_NE(unbound.find("\0Title\0\n\0\0\n\0\0\n\0LDT"s), std::string::npos) << "the stored (empty) text";

    layout.SetSession(&session_);
    Lines lines;
    layout.GetAutoCreateCommentString(&lines, 2147483647);
    // Serialize2 joins the lines without a separator in the same way, so heading and item head run
    // together as TitleSales.
    std::string joined;
    for (const LUMCString& line : lines)
        joined += line.bytes();
    EXPECT_EQ(joined, "TitleSales");
    EXPECT_NE(Written(layout).find("\0Title\0\n\0\0\n\0TitleSales\0\n\0LDT"s), std::string::npos);
}

TEST_F(LayoutBlockTest, AFailedListBlockLeavesAllSixListsEmpty) {
    CQDEPLayoutNew layout;
    CQDELDataDetailObjectNew item;
    item.SetHead(LUMCString("Sales"));
    layout.GetDataList()->LayoutInsertString(0, &item);
    Cell cell = MakeCell("Region", {"East"});
    layout.GetCondList()->Paste(0, cell.column, cell.point);
    Cell orCell = MakeCell("Area", {"North"});
    LUMCArray<void*, void*> group;
    group.Add(orCell.column);
    layout.GetOrCondList()->ORAddCond(group);

    // The row list's block carries another tag.
    std::string block =
        "\0LAD\0\n23\n3676\n0\n\0\0\n\0\0\n\0\0\n\0\0\n"s + EmptyLists("23") + NewTail() + "0\n0\0\n0\0\n0\n0\n0\n"s;
    // The replacement has the same length and leaves the data list's block intact, so the head and
    // the first list are read before the row list raises 76.
    block.replace(block.find("LRT"), 3, "LRX");
    EXPECT_EQ(ReadBack(layout, block), 76);
    EXPECT_EQ(layout.GetDataList()->GetCount(), 0);
    // This list and the OR list are the real proof: reading stops at the row list, so their blocks
    // are never reached and only the clean-up in the catch branch can have removed the entries
    // added above.
    EXPECT_EQ(layout.GetCondList()->GetCount(), 0);
    EXPECT_EQ(layout.GetOrCondList()->GetCount(), 0);
    EXPECT_EQ(layout.GetRowList()->GetCount(), 0);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 0);
    EXPECT_EQ(layout.GetTimeSpanList()->GetCount(), 0);
}

TEST_F(LayoutBlockTest, ALayoutRoundTripsIntoAFreshLayout) {
    CQDEPLayoutNew layout;
    // 0x12345 does not fit in 16 bits, and at version 23 it goes out unmapped.
    layout.SetOptionInf(0x12345, 5);
    layout.SetOptionInf2(0x00FF);
    layout.SetLayoutType(2);
    layout.SetNullString(LUMCString("-"));
    // The text contains a line feed, the character that also ends a record, so the reader must not
    // stop at the first one.
    layout.SetHeadingString(LUMCString("Title\r\nsecond"));
    layout.SetCommentString(LUMCString("Comment"));
    Lines labels, borders;
    labels.Add(LUMCString("A"));
    borders.Add(LUMCString("70"));
    layout.SetABCOption(labels, borders, 1, LUMCString("x"), LUMCString("y"), 4);
    layout.SetTemplateOption(1, 2, 3);
    layout.SetHugeMasterOption(6, 7);
    layout.SetRelaxColnumOption(1);
    layout.SetViewMode(1);
    layout.SetExcelSource(2);
    Lines tables, sentences;
    tables.Add(LUMCString("S.T"));
    sentences.Add(LUMCString("hint"));
    layout.SetHintSentence(tables, sentences);
    CQDELDataDetailObjectNew item;
    item.SetHead(LUMCString("Sales"));
    layout.GetDataList()->LayoutInsertString(0, &item);
    Cell cond = MakeCell("Region", {"East"});
    layout.GetCondList()->Paste(0, cond.column, cond.point);
    Cell orCell = MakeCell("Area", {"North"});
    LUMCArray<void*, void*> group;
    group.Add(orCell.column);
    layout.GetOrCondList()->ORAddCond(group);
    CQDELDataDetailObjectNew* stored = nullptr;
    layout.GetDataList()->GetObjectA(0, &stored);
    // Four different identifiers, so an entry that landed in the wrong list or a point taken for
    // its column would show below.
    stored->SetUID(11);
    cond.column->SetUID(12);
    cond.point->SetUID(13);
    orCell.column->SetUID(14);

    const std::string bytes = Written(layout);
    CQDEPLayoutNew fresh;
    ASSERT_EQ(ReadBack(fresh, bytes), -1);
    EXPECT_EQ(fresh.GetLoadCatalogVersion(), 23);
    EXPECT_EQ(fresh.GetOptionInf(), 0x12345u);
    EXPECT_EQ(fresh.GetOptionInf2(), 0x00FF);
    EXPECT_EQ(fresh.GetTimeDisplayType(), 5);
    EXPECT_EQ(fresh.GetLayoutType(), 2);
    const char* text = nullptr;
    fresh.GetNullString(&text);
    EXPECT_STREQ(text, "-");
    fresh.GetHeadingString(&text);
    EXPECT_STREQ(text, "Title\r\nsecond");
    EXPECT_EQ(fresh.GetCommentString().bytes(), "Comment");
    Lines readLabels, readBorders;
    int kind = 0, value = 0;
    LUMCString text1, text2;
    fresh.GetABCOption(&readLabels, &readBorders, &kind, &text1, &text2, &value);
    ASSERT_EQ(readBorders.GetSize(), 1);
    EXPECT_EQ(readBorders.GetAt(0).bytes(), "70");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(text2.bytes(), "y");
    EXPECT_EQ(value, 4);
    int first = 0, second = 0, third = 0;
    fresh.GetTemplateOption(&first, &second, &third);
    EXPECT_EQ(third, 3);
    int huge1 = 0, huge2 = 0;
    fresh.GetHugeMasterOption(&huge1, &huge2);
    EXPECT_EQ(huge2, 7);
    EXPECT_EQ(fresh.GetRelaxColnumOption(), 1);
    EXPECT_EQ(fresh.GetViewMode(), 1);
    EXPECT_EQ(fresh.GetExcelSource(), 2);
    Lines readTables, readSentences;
    fresh.GetHintSentence(&readTables, &readSentences);
    ASSERT_EQ(readSentences.GetSize(), 1);
    EXPECT_EQ(readSentences.GetAt(0).bytes(), "hint");
    EXPECT_EQ(fresh.GetOrCondList()->IsUse(), 1);
    LUMCString expression;
    fresh.GetOrCondList()->GetProtString(&expression);
    EXPECT_EQ(expression.bytes(), "(???0 )");
    const auto ids = [](LUMCArray<unsigned int, unsigned int>* array) {
        return std::vector<unsigned int>(array->begin(), array->end());
    };
    EXPECT_EQ(ids(fresh.GetDataList()->GetDetailUniqueID()), std::vector<unsigned int>{11});
    EXPECT_EQ(ids(fresh.GetCondList()->GetDetailUniqueID()), std::vector<unsigned int>{12});
    EXPECT_EQ(ids(fresh.GetCondList()->GetAdminUniqueID()), std::vector<unsigned int>{13});
    EXPECT_EQ(ids(fresh.GetOrCondList()->GetDisplayUniqueID()), std::vector<unsigned int>{14});
}

} // namespace
