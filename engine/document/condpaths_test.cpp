/*
 * Checks that a document turns the condition-file paths of its data items into relative ones and
 * back to full ones, measured from the folder of the document path it is given. Each test sets a
 * path on an item, converts through the document and reads the item again. The folder is only text
 * here; no file is opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "testing/fixture_document.h"

namespace {

using lum_document::testing::FixtureDocument;

std::string PathOf(CQDELDataDetailObjectNew* item) {
    LUMCString path;
    item->GetImportedCondFilePath(path);
    return path.bytes();
}

void SetPath(CQDELDataDetailObjectNew* item, const char* text) {
    LUMCString path(text);
    item->SetImportedCondFilePath(path);
}

TEST(DocFileConditionPaths, PathsGoRelativeAndBackWhileEmptyOnesStayEmpty) {
    FixtureDocument f;
    CQDELDataDetailObjectNew* withPath = f.ConditionItem("QTY", "DREXWDB.R4001", "DREXWDB.R4001");
    CQDELDataDetailObjectNew* without = f.ConditionItem("AMT", "DREXWDB.R4001", "DREXWDB.R4001");
    CQDELDataDetailObjectNew* data = f.Data("SUM", "DREXWDB.R4001", "DREXWDB.R4001");
    SetPath(withPath, "/data/x/cond.csv");
    SetPath(data, "/data/x/other.csv"); // the data axis is not converted

    // The folder of this path is /data/x, so /data/x/cond.csv shrinks to cond.csv.
    f.Document().SetDataItemConditionRelativePath(LUMCString("/data/x/rep.qde"));
    EXPECT_EQ(PathOf(withPath), "cond.csv");
    EXPECT_EQ(PathOf(without), "");
    EXPECT_EQ(PathOf(data), "/data/x/other.csv");

    f.Document().SetDataItemConditionFullPath(LUMCString("/data/x/rep.qde"));
    EXPECT_EQ(PathOf(withPath), "/data/x/cond.csv");
    EXPECT_EQ(PathOf(without), "");
}

TEST(DocFileConditionPaths, StoredPathsReadWithEitherSeparator) {
    // The third case climbs one folder: from /data/x the two dots lead to /data, then y gives
    // /data/y/cond.csv. A path that is already full is left as it is.
    struct Case {
        const char* stored;
        const char* full;
    } const cases[] = {
        {"sub\\cond.csv", "/data/x/sub/cond.csv"},
        {"sub/cond.csv", "/data/x/sub/cond.csv"},
        {"..\\y\\cond.csv", "/data/y/cond.csv"},
        {"/elsewhere/cond.csv", "/elsewhere/cond.csv"},
    };
    for (const Case& c : cases) {
        FixtureDocument f;
        CQDELDataDetailObjectNew* item = f.ConditionItem("QTY", "DREXWDB.R4001", "DREXWDB.R4001");
        SetPath(item, c.stored);
        f.Document().SetDataItemConditionFullPath(LUMCString("/data/x/rep.qde"));
        EXPECT_EQ(PathOf(item), c.full) << c.stored;
    }
}

} // namespace
