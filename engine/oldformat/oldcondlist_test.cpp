// The old condition list: its record of each version against the encoder's, the tree made for the
// records without one, the failed reads and the conversion to the current list and back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "document/lists.h"
#include "mfc_archive.h"
#include "olddatalists.h"
#include "records_test_support.h"

namespace {

using lum_oldformat::testing::ReadEmbedded;
using lum_oldformat::testing::Rec;
using lum_oldformat::testing::WriteEmbedded;

// Takes the condition list through reading, writing for several catalog versions, failed reads,
// access by index and conversion to the current class and back. The records come from the outside
// encoder, and without its output the fixture skips the tests. Trees are compared as short strings
// in which each leaf names its entry by position, so a leaf pointing at an object outside the list
// shows up as a question mark.
class OldCondListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lum_oldformat::testing::Encoded().empty())
            GTEST_SKIP() << "python3 did not run the encoder";
    }
};

// The top-level leaves as "<connective><entry index>", e.g. "A0 O1"; '?' for a target not an entry.
std::string Leaves(const CQDEPCondList& list) {
    std::string out;
    for (const lum_oldformat::AndOrNode* node : list.m_tree.m_root) {
        // A node that is not a leaf is a group; it is marked G and its contents are not followed.
        const auto* leaf = dynamic_cast<const CQDEOANDORObjectData*>(node);
        if (leaf == nullptr) {
            out += "G ";
            continue;
        }
        out += leaf->m_connective.m_connective == CQDEOANDORObject::kOr ? 'O' : 'A';
        std::size_t i = 0;
        // Compares pointers, not values: the leaf must refer to the very object in the list.
        while (i < list.m_entries.size() && list.m_entries[i] != leaf->m_target)
            ++i;
        // One character per index, so this reads well for up to ten entries.
        out += i < list.m_entries.size() ? static_cast<char>('0' + i) : '?';
        out += ' ';
    }
    return out;
}

TEST_F(OldCondListTest, EachVersionReadsWithItsTreeAndIsWrittenForItsCatalogVersion) {
    struct Case {
        const char* record;
        std::uint16_t save; // written back for it; 0: not written back
        const char* kinds;  // of the entries read
        const char* leaves; // the tree read
        std::size_t points;
    } const cases[] = {
        {"rec_lct2", 0, "01", "A0 A1 ", 1},          // no tree: one AND leaf per entry, in order
        {"rec_lct3", 10, "01", "A0 O1 ", 1},         // the tree as written
        {"rec_lct_v1_orphan", 0, "11", "A0 A1 ", 2}, // split, the unnamed time point dropped
    };
    for (const Case& c : cases) {
        CQDEPCondList list;
        CZovEdizDoc* document = reinterpret_cast<CZovEdizDoc*>(&list); // only handed on
        list.SetDocument(document);
        ReadEmbedded(list, Rec(c.record));
        std::string kinds;
        // One digit per entry, so "01" is a data item followed by a display column.
        for (int i = 0; i < list.GetCount(); ++i)
            kinds += static_cast<char>('0' + list.GetItemKind(i));
        EXPECT_EQ(kinds, c.kinds) << c.record;
        EXPECT_EQ(Leaves(list), c.leaves) << c.record;
        EXPECT_EQ(list.m_points.size(), c.points) << c.record;
        if (list.GetItemKind(0) == CQDEPCondList::kKindDataItem) {
            EXPECT_EQ(static_cast<CQDELDataDetailObject*>(list.m_entries[0])->m_document, document) << c.record;
        }
        if (c.save == 0)
            continue;
        // The bytes can match only if the list and its points choose the same record versions for
        // this catalog version as the encoder did.
        list.SetSaveCatalogVersion(c.save);
        EXPECT_EQ(WriteEmbedded(list), Rec(c.record)) << c.record;
    }
}

TEST_F(OldCondListTest, CatalogEightWritesNoTreeAndCatalogNineKeepsIt) {
    CQDEPCondList list;
    ReadEmbedded(list, Rec("rec_lct3"));
    struct Case {
        std::uint16_t save;
        std::uint16_t version;
        const char* leaves;
    } const cases[] = {{8, 2, "A0 A1 "}, {9, 3, "A0 O1 "}, {10, 3, "A0 O1 "}};
    // The same list is written three times. For catalog version 8 the OR of the second leaf is
    // lost, as the reader builds a new tree in which both leaves are AND.
    for (const Case& c : cases) {
        list.SetSaveCatalogVersion(c.save);
        const std::string bytes = WriteEmbedded(list);
        // The version is a little-endian word at bytes 4 and 5. The zero byte is appended as a
        // character, because a string literal would end at it.
        EXPECT_EQ(bytes.substr(4, 2), std::string(1, static_cast<char>(c.version)) + '\0') << c.save;
        EXPECT_EQ(bytes.find("ANDORLIST") != std::string::npos, c.version == 3) << c.save;
        CQDEPCondList back;
        ReadEmbedded(back, bytes);
        EXPECT_EQ(Leaves(back), c.leaves) << c.save;
    }
}

TEST_F(OldCondListTest, AWrongRecordLeavesTheListAndACutOneEmptiesIt) {
    CQDEPCondList list;
    ReadEmbedded(list, Rec("rec_lct3"));
    // Both are refused at the record head, before Serialize deletes the old contents, so the list
    // of the first read must survive both rounds.
    for (const std::string& bytes : {Rec("rec_broken_lct_v4"), Rec("rec_ldt1")}) {
        lum_oldformat::testing::ExpectRefused(list, bytes);
        EXPECT_EQ(list.GetCount(), 2) << "unchanged";
        EXPECT_EQ(Leaves(list), "A0 O1 ");
    }
    // Cut in the tree, and in the entries: points, items and tree are gone, nothing leaks.
    for (std::size_t cut : {3u, 40u}) {
        const std::string whole = Rec("rec_lct3");
        EXPECT_THROW(ReadEmbedded(list, whole.substr(0, whole.size() - cut)), CArchiveException) << cut;
        EXPECT_EQ(list.GetCount(), 0) << cut;
        EXPECT_TRUE(list.m_points.empty()) << cut;
        EXPECT_TRUE(list.m_tree.m_root.empty()) << cut;
    }
}

TEST_F(OldCondListTest, KindsOfMissingAndEmptyEntries) {
    CQDEPCondList list;
    CObject* entry = nullptr;
    int kind = 0;
    EXPECT_THROW(list.GetObjectA(0, &entry, &kind), std::invalid_argument);
    EXPECT_THROW(list.GetItemKind(0), std::invalid_argument);
    ReadEmbedded(list, Rec("rec_lct2"));
    // Makes a third entry that is an empty slot, at index 2.
    list.m_entries.push_back(nullptr);
    EXPECT_EQ(list.GetItemKind(2), CQDEPCondList::kKindOther);
    EXPECT_THROW(list.GetItemKind(3), std::invalid_argument);
    EXPECT_THROW(list.GetItemKind(-1), std::invalid_argument);
    list.GetObjectA(-1, &entry, &kind);
    EXPECT_EQ(kind, CQDEPCondList::kKindDataItem);
    // Index 9 is cut back to the last entry, the empty slot, so a null entry comes back without an
    // exception.
    list.GetObjectA(9, &entry, &kind);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(kind, CQDEPCondList::kKindOther);
    std::vector<CQDELDisprayColObject*> columns;
    EXPECT_EQ(list.GetDisplay(&columns), 1);
    // The column handed out is the list's own pointer, not a copy.
    EXPECT_EQ(columns[0], list.m_entries[1]);
}

TEST_F(OldCondListTest, ConvertingToTheCurrentListAndBackKeepsEntriesTreeAndEmptySlots) {
    CQDEPCondList list;
    ReadEmbedded(list, Rec("rec_lct3"));
    // The empty slot has no leaf in the tree, yet it must keep its place through both conversions.
    list.m_entries.push_back(nullptr);
    list.SetSaveCatalogVersion(9);
    CQDEPCondListNew current;
    list.CopyToCQDEPCondList(&current);
    EXPECT_EQ(current.GetSaveCatalogVersion(), 9);
    ASSERT_EQ(current.GetDetailArray()->GetSize(), 3);
    EXPECT_EQ(current.GetItemKind(0), CQDEPCondListNew::kKindDataItem);
    EXPECT_EQ(current.GetItemKind(1), CQDEPCondListNew::kKindDisplay);
    // The slot is kept as null, so the positions of the entries stay the same in the current list.
    EXPECT_EQ(current.GetDetailArray()->GetAt(2), nullptr);
    EXPECT_EQ(current.GetAdminPointArray()->GetSize(), 1);

    CQDEPCondList back;
    back.CopyFromCQDEPCondList(&current);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetItemKind(2), CQDEPCondList::kKindOther);
    EXPECT_EQ(Leaves(back), "A0 O1 ");
    // Equal bytes also show that catalog version 9 came back with the list, since it selects the
    // record versions of the points.
    EXPECT_EQ(WriteEmbedded(back), WriteEmbedded(list));
}

} // namespace
