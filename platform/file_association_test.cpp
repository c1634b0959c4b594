/*
 * Checks the result codes and the program path that FindExecutable reports, using real files in a
 * temporary folder and a registry kept under a throwaway machine root. The one test runs as a
 * sequence: it starts with no associations, then registers a program for the extension twice, so
 * the order of its steps matters.
 */
#include "file_association.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "registry.h"
#include "scoped_machine_root.h"

namespace qv::platform {
namespace {

void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

TEST(FileAssociationTest, AnswersAsWindowsDoes) {
    testing::ScopedMachineRoot root;
    testing::TempDir dir;
    Touch(dir.Path("Excel.EXE"));
    Touch(dir.Path("QDE.xls"));
    Touch(dir.Path("sheets"));
    std::string program = "old";
    EXPECT_EQ(FindExecutable("Excel.EXE", dir.path(), &program), kFindExecutableFound) << "an .exe is its own program";
    EXPECT_EQ(program, dir.Path("Excel.EXE"));
    EXPECT_EQ(FindExecutable("Missing.exe", dir.path(), nullptr), kFindExecutableFileNotFound);
    EXPECT_EQ(FindExecutable(dir.Path("QDE.xls"), "/nowhere", nullptr), kFindExecutableNoAssociation)
        << "no association by default; a full path ignores the folder";
    ASSERT_EQ(RegSetValue(RegHive::LocalMachine, kFileAssociationsKey, ".xls", RegValue::Sz(dir.Path("gone"))), 0);
    EXPECT_EQ(FindExecutable("QDE.xls", dir.path(), nullptr), kFindExecutableNoAssociation)
        << "the registered program must exist";
    // The lookup of QDE.xls below succeeds only if value names match in any letter case, so that
    // this entry takes over from the one for gone.
    ASSERT_EQ(RegSetValue(RegHive::LocalMachine, kFileAssociationsKey, ".XLS", RegValue::Sz(dir.Path("sheets"))), 0);
    EXPECT_EQ(FindExecutable("QDE.xls", dir.path(), &program), kFindExecutableFound);
    EXPECT_EQ(program, dir.Path("sheets"));
    EXPECT_EQ(FindExecutable("sheets", dir.path(), nullptr), kFindExecutableNoAssociation) << "no extension";
    EXPECT_EQ(FindExecutable("", dir.path(), nullptr), kFindExecutableFileNotFound);
}

} // namespace
} // namespace qv::platform
