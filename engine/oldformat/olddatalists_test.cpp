// The old data list: its record against the encoder's, the ABC sort rule of the writer, a failed
// item read and the conversion to the current list and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/lists.h"
#include "mfc_archive.h"
#include "olddatalists.h"
#include "records_test_support.h"

namespace {

using lum_oldformat::testing::Rec;

class OldDataListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lum_oldformat::testing::Encoded().empty())
            GTEST_SKIP() << "python3 did not run the encoder";
    }
};

void ReadInto(CQDEPDataList& list, const std::string& bytes) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        list.Serialize(ar);
    } catch (...) {
        ar.DeleteUnclaimed();
        throw;
    }
}

std::string Written(CQDEPDataList& list) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    list.Serialize(ar);
    ar.Close();
    return file.bytes();
}

TEST_F(OldDataListTest, TheRecordReadsAndIsWrittenAsTheEncoderWroteIt) {
    CQDEPDataList list;
    CZovEdizDoc* document = reinterpret_cast<CZovEdizDoc*>(&list); // only handed on
    list.SetDocument(document);
    ReadInto(list, Rec("rec_ldt1"));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.m_items[1]->m_id, "QTY");
    EXPECT_EQ(list.m_items[0]->m_document, document) << "a read item gets the list's document";
    list.SetSaveCatalogVersion(10);
    EXPECT_EQ(Written(list), Rec("rec_ldt1"));

    // A cut item: the list is emptied, nothing leaks.
    const std::string cut = Rec("rec_ldt1").substr(0, Rec("rec_ldt1").size() - 3);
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
    for (const Case& c : cases) {
        CQDEPDataList list;
        for (const char* p = c.items; *p != '\0'; ++p) {
            auto* item = new CQDELDataDetailObject;
            item->m_form = *p == 'a' ? 0x0803 : 0x0101;
            item->SetSortInformation(*p == 'a' ? 2 : *p == '-' ? 0 : static_cast<std::uint16_t>(*p - '0'), 7, 7);
            list.m_items.push_back(item);
        }
        CQDEPDataList back;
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
    EXPECT_EQ(back.GetSaveCatalogVersion(), 10);
    EXPECT_EQ(Written(back), Written(list));
}

} // namespace
