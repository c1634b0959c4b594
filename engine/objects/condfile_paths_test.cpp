// The path operations of a condition file: the document's folder, a path made relative to it and
// resolved again, with drive forms, the full paths of this system and double-byte folder names.
#include <gtest/gtest.h>

#include <string>

#include "objects/datadetailobject.h"
#include "scoped_machine_root.h"

namespace {

using Item = CQDELDataDetailObjectNew;

// "\x95\x5C" is a Shift_JIS character whose trail byte is a backslash; "\x83\x41" and "\x83\x61"
// differ only in a trail byte that is a letter in ASCII.
class CondFilePathTest : public qv::testing::MachineRootTest {
protected:
    std::string Dir(const std::string& path) { return item_.getFileDir(LUMCString(path)).bytes(); }
    std::string Relative(const std::string& folder, const std::string& path) {
        return item_.getRelativePath(LUMCString(folder), LUMCString(path)).bytes();
    }
    std::string Full(const std::string& folder, const std::string& path) {
        return item_.getFullPath(LUMCString(folder), LUMCString(path)).bytes();
    }

    Item item_;
};

TEST_F(CondFilePathTest, TheFolderOfAPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:/docs/report.rpt", "C:/docs/"},
        {"C:\\docs\\report.rpt", "C:\\docs\\"},
        {"C:/docs\\report.rpt", "C:/docs\\"},
        {"/home/u/docs/report.rpt", "/home/u/docs/"},
        {"report.rpt", ""},
        {"C:/docs/", "C:/docs/"},
        {"", ""},
        {"C:/\x95\x5C", "C:/"},
        {"C:/\x95\x5C/report.rpt", "C:/\x95\x5C/"},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(Dir(path), folder) << path;
}

TEST_F(CondFilePathTest, PathsMadeRelativeToTheDocumentsFolder) {
    struct Case {
        std::string folder, path, relative;
    };
    const Case cases[] = {
        {"C:/docs/", "C:/docs/cond/list.csv", "cond/list.csv"},
        {"C:/docs/a/", "C:/docs/b/list.csv", "../b/list.csv"},
        {"C:/docs/", "D:/data/list.csv", "D:/data/list.csv"},
        {"C:/Docs/", "c:/docs/list.csv", "list.csv"},
        {"C:/docs/a/b/", "C:/docs/list.csv", "../../list.csv"},
        {"C:\\docs\\", "C:\\docs\\\\cond\\list.csv", "cond/list.csv"},
        {"C:/docs/", "C:/docs/list.csv", "list.csv"},
        {"", "C:/docs/list.csv", "C:/docs/list.csv"},
        {"C:/docs/", "", ""},
        {"/home/u/docs/", "/home/u/docs/cond/list.csv", "cond/list.csv"},
        {"/home/u/docs/", "/home/u/other/list.csv", "../other/list.csv"},
        {"/home/u/docs/", "/data/list.csv", "/data/list.csv"},
        {"/home/u/docs/", "/data//x\\list.csv", "/data/x/list.csv"},
        {"C:/docs/", "/data/list.csv", "/data/list.csv"},
        {"C:/docs/", "\\data\\list.csv", "data/list.csv"}, // an older document's form keeps its rule
        {"/home/u/\x95\x5C/", "/home/u/\x95\x5C/list.csv", "list.csv"},
        {"C:/\x83\x41/", "C:/\x83\x61/list.csv", "../\x83\x61/list.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Relative(c.folder, c.path), c.relative) << c.folder << " | " << c.path;
}

TEST_F(CondFilePathTest, RelativePathsResolvedAgainstTheDocumentsFolder) {
    struct Case {
        std::string folder, path, full;
    };
    const Case cases[] = {
        {"C:/docs/", "cond/list.csv", "C:/docs/cond/list.csv"},
        {"C:/docs/a/", "../b/list.csv", "C:/docs/b/list.csv"},
        {"C:/docs/", "D:/data/list.csv", "D:/data/list.csv"},
        {"C:/docs/", "../../../list.csv", "list.csv"},
        {"C:/docs/", "./x/./list.csv", "C:/docs/x/list.csv"},
        {"C:/docs/", "x/..", "C:/docs/x/.."}, // the file name is not interpreted
        {"C:\\docs\\", "cond\\list.csv", "C:/docs/cond/list.csv"},
        {"C:/docs/", "\\cond\\list.csv", "C:/docs/cond/list.csv"},
        {"", "cond/list.csv", "cond/list.csv"},
        {"C:/docs/", "", ""},
        {"/home/u/docs/", "cond/list.csv", "/home/u/docs/cond/list.csv"},
        {"/home/u/docs/", "../other/list.csv", "/home/u/other/list.csv"},
        {"/home/u/docs/", "../../../../list.csv", "/list.csv"},
        {"/home/u/docs/", "/data/list.csv", "/data/list.csv"},
        {"/home/u/docs/", "D:/data/list.csv", "D:/data/list.csv"},
        {"C:/docs/", "\x95\x5C/list.csv", "C:/docs/\x95\x5C/list.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Full(c.folder, c.path), c.full) << c.folder << " | " << c.path;
}

// What the document does around a save and a load: relative inside the file, the same full path after.
TEST_F(CondFilePathTest, APathSurvivesASaveAndALoad) {
    const std::string document = "/home/u/docs/report.rpt";
    for (const std::string path :
         {"/home/u/docs/cond/list.csv", "/home/u/list.csv", "/data/list.csv", "/home/u/\x95\x5C/list.csv"}) {
        const std::string folder = Dir(document);
        EXPECT_EQ(Full(folder, Relative(folder, path)), path) << path;
    }
    LUMCString stored("/data/list.csv");
    item_.SetImportedCondFilePath(stored);
    LUMCString out("x");
    item_.GetImportedCondFilePath(out);
    EXPECT_EQ(out.bytes(), "/data/list.csv");
}

} // namespace
