// tessarine-cli's folder command end to end: the built program runs as a child process over a
// real tree in a temporary folder, with its own top-level-domain lists, and is judged by its
// exit status, standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/folder/DeepTree.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;

// Runs the program with these arguments, no standard input and the C locale.
RunResult RunCli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TESSARINE_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

class FolderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeFolder("data");
    dir.Write("data/GTLD.db", "com\nnet\norg\n");
    dir.Write("data/CTLD.db", "de\nuk\n");
    data = dir / "data";
    root = dir / "tree";
  }

  void Put(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    dir.Write(std::filesystem::relative(path, dir.path()).string(), bytes);
  }

  // The command's output for the tree with these options before the command.
  RunResult Folder(std::vector<std::string> options, const std::string& folder = "") {
    std::vector<std::string> args = {"--data-dir", data};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("folder");
    args.push_back(folder.empty() ? root : folder);
    return RunCli(args);
  }

  TempDir dir;
  std::string data;
  std::string root;
};

TEST_F(FolderCli, PrintsEachAddressOnceInWalkOrderWithTheWindowsDefaults) {
  Put("b.txt", "second@example.com First@Example.com");
  Put("a.txt", "first@example.com");
  Put("sub/c.txt", "third@example.org SECOND@EXAMPLE.com");
  Put("sub/.hidden.txt", "hidden@example.com");
  Put(".hidden-folder/x.txt", "never@example.com");
  Put("empty.txt", "");
  dir.MakeFifo("tree/fifo");
  dir.MakeSymlink("tree/zero", "/dev/zero");
  const RunResult r = Folder({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "first@example.com\nsecond@example.com\nthird@example.org\n");
  EXPECT_EQ(r.err, "");
  // A trailing separator walks the same tree.
  EXPECT_EQ(Folder({}, root + "/").out, r.out);
}

TEST_F(FolderCli, OptionsChangeWhatIsScanned) {
  Put("top.txt", "top@example.com");
  Put("top.log", "log@example.com");
  Put(".dot.txt", "dot@example.com");
  Put("sub/inner.TXT", "inner@example.com");
  Put("exact.txt", "exact@example.com" + std::string(1048576 - 17, ' '));
  Put("over.txt", "over@example.com" + std::string(1048577 - 16, ' '));
  dir.MakeFifo("tree/sub/fifo.txt");
  struct {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{},
       "exact@example.com\nover@example.com\nlog@example.com\ntop@example.com\n"
       "inner@example.com\n"},
      {{"--mask", "*.txt"},
       "exact@example.com\nover@example.com\ntop@example.com\ninner@example.com\n"},
      {{"--mask", ""}, ""},
      {{"--no-recursive"},
       "exact@example.com\nover@example.com\nlog@example.com\n"
       "top@example.com\n"},
      {{"--max-size-mb", "1"},
       "exact@example.com\nlog@example.com\ntop@example.com\ninner@example.com\n"},
      {{"--max-size-mb", "1", "--no-size-limit"},
       "exact@example.com\nover@example.com\nlog@example.com\ntop@example.com\n"
       "inner@example.com\n"},
      {{"--include-hidden", "--mask", "*.txt"},
       "dot@example.com\nexact@example.com\nover@example.com\ntop@example.com\n"
       "inner@example.com\n"},
      {{"--include-system", "--mask", "*.txt"},
       "exact@example.com\nover@example.com\ntop@example.com\ninner@example.com\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = Folder(c.options);
    std::string shown;
    for (const auto& option : c.options) shown += "'" + option + "' ";
    EXPECT_EQ(r.exitCode, 0) << shown << r.err;
    EXPECT_EQ(r.out, c.out) << shown;
  }
}

// A file 2,100 folders down, past the longest path, is found, by a command that may hold only a
// few dozen files open.
TEST_F(FolderCli, WalksATreeDeeperThanAnyPath) {
  dir.MakeFolder("tree");
  const testing::DeepTree tree(root, 2100, 1);
  ASSERT_GT(tree.BottomFile().size(), 4096u);
  RunResult r;
  {
    const testing::OpenFileLimit limit(64);  // the child inherits it
    r = Folder({});
  }
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "shallow@example.com\nbottom@example.com\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(FolderCli, RefusesWhatIsNoFolderAndBadOptions) {
  Put("file.txt", "a@example.com");
  struct {
    std::vector<std::string> args;
    std::string err;  // a part of standard error
  } cases[] = {
      {{"folder", dir / "missing"}, "no such folder"},
      {{"folder", root + "/file.txt"}, "no such folder"},
      {{"folder"}, "folder needs one DIR"},
      {{"folder", root, root}, "folder needs one DIR"},
      {{"--max-size-mb", "0", "folder", root}, "--max-size-mb"},
      {{"--max-size-mb", "100001", "folder", root}, "--max-size-mb"},
      {{"--max-size-mb", "12x", "folder", root}, "--max-size-mb"},
      {{"folder", root, "--mask"}, "--mask needs a mask"},
      {{"--mask", "*.txt", "file", root + "/file.txt"}, "folder command only"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--data-dir", data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.err;
  }
}

}  // namespace
}  // namespace tessarine
