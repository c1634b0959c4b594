// The old data list: its record against the encoder's, the ABC sort rule of the writer, a failed
// item read and the conversion to the current list and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/lists.h"
#include "document/orcondlist.h"
#include "mfc_archive.h"
#include "objects/displaycolumn.h"
#include "olddatalists.h"
#include "records_test_support.h"

namespace {

using lum_oldformat::testing::Rec;

// Checks the old lists by building them in memory or reading encoder records, writing them with a
// chosen catalog version and comparing the bytes or the list read back. The fixture skips a test
// when the encoder gave nothing, since Rec supplies the expected records. The data-list tests go
// through ReadInto and Written; the OR-list tests call the embedded read and write helpers
// directly and mostly start from FillOrList, whose two columns share one control point. Conversion
// tests go to the current list and back into a fresh old one.
class OldDataListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lum_oldformat::testing::Encoded().empty())
            GTEST_SKIP() << "python3 did not run the encoder";
    }
};

void ReadInto(CQDEPDataList& list, const std::string& bytes) {
    lum_oldformat::testing::ReadEmbedded(list, bytes);
}

std::string Written(CQDEPDataList& list) {
    return lum_oldformat::testing::WriteEmbedded(list);
}

TEST_F(OldDataListTest, TheRecordReadsAndIsWrittenAsTheEncoderWroteIt) {
    CQDEPDataList list;
    CZovEdizDoc* document = reinterpret_cast<CZovEdizDoc*>(&list); // only handed on
    // Set before the read, because the items take the document over while they are read.
    list.SetDocument(document);
    ReadInto(list, Rec("rec_ldt1"));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.m_items[1]->m_id, "QTY");
    EXPECT_EQ(list.m_items[0]->m_document, document) << "a read item gets the list's document";
    list.SetSaveCatalogVersion(10);
    EXPECT_EQ(Written(list), Rec("rec_ldt1"));

    // A cut item: the list is emptied, nothing leaks.
    const std::string cut = Rec("rec_ldt1").substr(0, Rec("rec_ldt1").size() - 3);
    // The list still holds the two items of the first read, so a count of 0 afterwards shows that
    // the old items went as well as the partly read ones.
    EXPECT_THROW(ReadInto(list, cut), CArchiveException);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(OldDataListTest, OnlyTheLastItemSortedBeforeTheFirstAbcItemLosesItsSort) {
    // 'a' ABC analysis, '2' and '4' sorted by that kind, '-' no sort kind; a sorted item after the
    // ABC item counts when none stands before it.
    struct Case {
        const char* items;
        const char* changed; // '1' where the sort becomes (1, 0, 0)
    } const cases[] = {
        {"4a", "10"}, {"2a2", "100"}, {"24a", "010"}, {"242", "000"}, {"a2", "01"}, {"-a", "00"},
    };
    // In "24a" items 0 and 1 both stand before the ABC item and the later one is reset, giving
    // "010". In "a2" none stands before it, so the item after it is reset. "242" has no ABC item
    // and stays as it is.
    for (const Case& c : cases) {
        CQDEPDataList list;
        for (const char* p = c.items; *p != '\0'; ++p) {
            auto* item = new CQDELDataDetailObject;
            // The ABC item also gets sort kind 2 below, so the rule has to tell it by its form:
            // going by the kind alone would count it as a sorted item.
            item->m_form = *p == 'a' ? 0x0803 : 0x0101;
            // The digit becomes the kind ('4' gives 4). The two sevens make an untouched sort
            // differ from the reset value (1, 0, 0) in every position.
            item->SetSortInformation(*p == 'a' ? 2 : *p == '-' ? 0 : static_cast<std::uint16_t>(*p - '0'), 7, 7);
            list.m_items.push_back(item);
        }
        CQDEPDataList back;
        // The rule is applied on writing, so the outcome is looked for in the list read back.
        ReadInto(back, Written(list));
        for (std::size_t i = 0; i < back.m_items.size(); ++i) {
            const std::uint16_t* sort = back.m_items[i]->m_sort;
            const bool reset = sort[0] == 1 && sort[1] == 0 && sort[2] == 0;
            EXPECT_EQ(reset, c.changed[i] == '1') << c.items << " item " << i;
        }
    }
}

TEST_F(OldDataListTest, ConvertingToTheCurrentListAndBackKeepsTheItems) {
    CQDEPDataList list;
    ReadInto(list, Rec("rec_ldt1"));
    list.SetSaveCatalogVersion(10);
    CQDEPDataListNew current;
    list.CopyToCQDEPDataList(&current);
    CQDEPDataList back;
    back.CopyFromCQDEPDataList(&current);
    // Nothing sets a version on this list directly, so the 10 must have travelled through the
    // current list.
    EXPECT_EQ(back.GetSaveCatalogVersion(), 10);
    EXPECT_EQ(Written(back), Written(list));
}

} // namespace

namespace {

using lum_oldformat::testing::ReadEmbedded;
using lum_oldformat::testing::WriteEmbedded;

// A point of view point 5 with display columns 1 and 2, both in the list.
void FillOrList(CQDEPOrCondList& list) {
    // Not deleted here: the list deletes each owner once, and the columns go with it.
    auto* point = new CQDELAdminPointObject;
    point->m_viewPointId = 5;
    for (std::uint32_t id : {1u, 2u}) {
        auto* column = new CQDELDisprayColObject;
        column->SetData(id, "Code", 1, point);
        // The link is needed both ways: SetData gives the column its owner, and this call makes
        // the column known to the point.
        point->AddDispray(column);
        list.m_columns.push_back(column);
    }
    list.m_expression = "#1 OR #2";
    list.m_positions = {0, 1};
}

TEST_F(OldDataListTest, AnOrListOfCatalogNineHasNoInUseFlagAndReadsBackInUse) {
    struct Case {
        std::uint16_t save;
        std::uint32_t inUse;
        std::uint16_t version;
        std::uint32_t readBack;
    } const cases[] = {{9, 0, 1, 1}, {10, 0, 2, 0}, {10, 1, 2, 1}};
    // Saved for catalog version 9, a flag of 0 is lost and reads back as 1; saved for 10, it is
    // kept as 0.
    for (const Case& c : cases) {
        CQDEPOrCondList list;
        FillOrList(list);
        list.m_inUse = c.inUse;
        list.SetSaveCatalogVersion(c.save);
        const std::string bytes = WriteEmbedded(list);
        // The version word starts at byte 5 with its low byte first, so version 2 is 02 00. The
        // zero is appended as a character, because a string literal holding only a zero would add
        // nothing.
        EXPECT_EQ(bytes.substr(5, 2), std::string(1, static_cast<char>(c.version)) + '\0') << c.save;
        CQDEPOrCondList back;
        ReadEmbedded(back, bytes);
        EXPECT_EQ(back.m_inUse, c.readBack) << c.save;
        ASSERT_EQ(back.GetCount(), 2) << c.save;
        EXPECT_EQ(back.m_columns[0]->m_owner, back.m_columns[1]->m_owner) << "one point shows both";
        EXPECT_EQ(back.m_expression, "#1 OR #2");
    }
    CQDEPOrCondList encoded;
    ReadEmbedded(encoded, Rec("rec_porc2"));
    encoded.SetSaveCatalogVersion(10);
    EXPECT_EQ(WriteEmbedded(encoded), Rec("rec_porc2"));
}

TEST_F(OldDataListTest, AnOrListOfVersionThreeOrAnotherTagFailsAndLeavesTheList) {
    CQDEPOrCondList list;
    FillOrList(list);
    for (const std::string& bytes : {Rec("rec_broken_porc_v3"), Rec("rec_ldt1")}) {
        // A wrong version or tag is noticed at the record head, before the list is emptied. The
        // cut record below fails later, when the old contents are already gone.
        lum_oldformat::testing::ExpectRefused(list, bytes);
        EXPECT_EQ(list.GetCount(), 2) << "unchanged";
    }
    // A cut column: the list is emptied, its point deleted.
    const std::string cut = Rec("rec_porc2").substr(0, Rec("rec_porc2").size() - 12);
    EXPECT_THROW(ReadEmbedded(list, cut), CArchiveException);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.m_positions.empty());
}

TEST_F(OldDataListTest, TwoColumnsOfOnePointConvertToTwoCurrentControlPoints) {
    CQDEPOrCondList list;
    FillOrList(list);
    CQDEPOrCondListNew current;
    list.CopyToCQDEPOrCondList(&current);
    LUMCArray<void*, void*>* entries = current.GetDisplayPointArray();
    ASSERT_EQ(entries->GetSize(), 2);
    auto* first = static_cast<CQDELDisprayColObjectNew*>(entries->GetAt(0));
    auto* second = static_cast<CQDELDisprayColObjectNew*>(entries->GetAt(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The old columns share one point, but the conversion makes a point for each column, so the
    // two owners must differ.
    EXPECT_NE(first->GetAdmitOb(), second->GetAdmitOb());
    EXPECT_EQ(first->GetId(), 1u);
    EXPECT_EQ(second->GetId(), 2u);
    CQDEPOrCondList back;
    back.CopyFromCQDEPOrCondList(&current);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.m_columns[1]->GetId(), 2);
    EXPECT_EQ(back.m_positions, (lum_oldformat::DWords{0, 1}));
    EXPECT_EQ(back.m_inUse, 1u);
}

} // namespace
