// Where the programs look for their read-only data files: beside themselves in the build folder
// or a copied program, in <prefix>/share/tessarine when installed. Real folders laid out as each
// case has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DataFolder.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::TempDir;

struct DataDirCase {
  const char* name;
  std::vector<std::string> folders;  // made under the case's root
  std::vector<std::string> files;    // written under the case's root
  const char* expected;              // relative to the root, with the trailing "/"
};

class DataDirTest : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(DataDirTest, FindsTheDataFolder) {
  const DataDirCase& c = GetParam();
  TempDir root;
  root.MakeFolder("bin");
  for (const auto& folder : c.folders) root.MakeFolder(folder);
  for (const auto& file : c.files) root.Write(file, "com\n");
  EXPECT_EQ(DataDirFor(root / "bin/"), root / c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DataDirTest,
    ::testing::Values(
        DataDirCase{"BuildFolder", {}, {"bin/GTLD.db", "bin/CTLD.db"}, "bin/"},
        DataDirCase{
            "Installed", {"share/tessarine"}, {"share/tessarine/GTLD.db"}, "share/tessarine/"},
        DataDirCase{"InstalledWithoutFilesYet", {"share/tessarine"}, {}, "share/tessarine/"},
        DataDirCase{"BesideWinsOverInstalled",
                    {"share/tessarine"},
                    {"bin/GTLD.db", "share/tessarine/GTLD.db"},
                    "bin/"},
        DataDirCase{"NeitherFallsBackToBeside", {}, {}, "bin/"},
        DataDirCase{"OtherShareFolderIsNotOurs", {"share/other"}, {"share/other/GTLD.db"}, "bin/"},
        DataDirCase{"FileWhereTheFolderWouldBe", {"share"}, {"share/tessarine"}, "bin/"}),
    [](const ::testing::TestParamInfo<DataDirCase>& info) { return info.param.name; });

TEST(DataDirTest, ProgramDirectoryWithoutTrailingSlashOrAtTheRoot) {
  TempDir root;
  root.MakeFolder("bin");
  root.MakeFolder("share/tessarine");
  EXPECT_EQ(DataDirFor(root / "bin//"), root / "share/tessarine/");
  EXPECT_EQ(DataDirFor("./"), "./");
}

}  // namespace
}  // namespace tessarine
