/*
 * Walks one local table, not the shared one from Handles(), through a single sequence: two
 * documents are registered, both give out the same control point, the first also gives out a data
 * item, then ids are looked up, removed singly, removed by document and finally taken away. Later
 * checks rest on the entries left by earlier steps, so the order matters.
 */
#include "handle_table.h"

#include <gtest/gtest.h>

#include "document/document.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"

namespace zovediza {
namespace {

TEST(HandleTableTest, IdsAreNeverZeroNeverGivenTwiceAndStablePerObject) {
    HandleTable table;
    CZovEdizDoc first, second;
    CQDELAdminPointObjectNew a;
    CQDELDataDetailObjectNew b;
    const KestHandle doc1 = table.AddDocument(&first);
    const KestHandle doc2 = table.AddDocument(&second);
    EXPECT_NE(doc1, 0u);
    EXPECT_NE(doc1, doc2);
    const KestHandle a1 = table.AddControlPoint(doc1, &a);
    EXPECT_EQ(table.AddControlPoint(doc1, &a), a1) << "one id per object";
    const KestHandle a2 = table.AddControlPoint(doc2, &a);
    EXPECT_NE(a2, a1) << "per document";
    const KestHandle b1 = table.AddDataItem(doc1, &b);
    // The refused calls return before NextId and use up no id: the documents hold 1 and 2, a1 is
    // 3, a2 is 4, b1 is 5, and the point added again after its removal gets 6.
    EXPECT_EQ(table.AddDataItem(a1, &b), 0u) << "only a document gives objects out";
    EXPECT_EQ(table.AddDataItem(999, &b), 0u);
    EXPECT_EQ(table.Document(doc1), &first);
    EXPECT_EQ(table.Document(a1), nullptr);
    ASSERT_TRUE(table.Find(b1));
    EXPECT_EQ(table.Find(b1)->kind, HandleKind::kDataItem);
    EXPECT_EQ(table.Find(b1)->document, doc1);
    EXPECT_EQ(table.Find(b1)->item, &b);
    EXPECT_EQ(table.Find(a1)->point, &a);

    table.Remove(a1);
    EXPECT_FALSE(table.Find(a1));
    table.Remove(doc1); // a document goes only with RemoveDocument
    EXPECT_TRUE(table.Find(doc1));
    const KestHandle again = table.AddControlPoint(doc1, &a);
    EXPECT_GT(again, b1) << "a removed id is not given again";

    table.RemoveDocument(doc1);
    EXPECT_FALSE(table.Find(doc1));
    EXPECT_FALSE(table.Find(b1));
    EXPECT_FALSE(table.Find(again));
    EXPECT_TRUE(table.Find(a2)) << "the other document's ids stay";
    EXPECT_EQ(table.TakeDocuments(), std::vector<CZovEdizDoc*>{&second});
    EXPECT_EQ(table.Size(), 0u);
}

} // namespace
} // namespace zovediza
