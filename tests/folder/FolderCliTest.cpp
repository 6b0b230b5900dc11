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
#include "tests/read/PdfTestSupport.h"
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

// Any number of threads gives the one thread's output, standard error and status, over a tree
// whose big first file is still being read while the small ones after it are done, and over
// several PATHs of the file command, some of which cannot be read.
TEST_F(FolderCli, EveryThreadCountPrintsWhatOneThreadPrints) {
  std::string big;
  for (int i = 0; big.size() < (size_t(6) << 20); ++i) {
    big += "word Late" + std::to_string(i % 700) + "@Example.com text\n";
  }
  Put("a-big.txt", big);
  for (int i = 0; i < 200; ++i) {
    Put("s" + std::to_string(i % 7) + "/t" + std::to_string(i) + ".txt",
        "late" + std::to_string(i * 3 % 900) + "@example.com own" + std::to_string(i) +
            "@example.org");
  }
  dir.MakeFifo("tree/fifo.txt");
  const RunResult one = Folder({"-j", "1"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_NE(one.out.find("Late0@Example.com\n"), std::string::npos);
  for (const char* threads : {"2", "3", "16"}) {
    const RunResult r = Folder({"-j", threads});
    EXPECT_EQ(r.exitCode, 0) << threads;
    EXPECT_EQ(r.out, one.out) << threads;
  }
  EXPECT_EQ(Folder({}).out, one.out);

  std::vector<std::string> paths = {root + "/a-big.txt", root + "/missing.txt", root + "/s1",
                                    root + "/fifo.txt"};
  for (int i = 0; i < 28; ++i) paths.push_back(root + "/s2/t" + std::to_string(7 * i + 2) + ".txt");
  auto files = [&](const std::string& threads) {
    std::vector<std::string> args = {"--data-dir", data, "-j", threads, "file"};
    args.insert(args.end(), paths.begin(), paths.end());
    return RunCli(args);
  };
  const RunResult oneFile = files("1");
  EXPECT_EQ(oneFile.exitCode, 2);
  EXPECT_NE(oneFile.err.find("missing.txt: no such file"), std::string::npos) << oneFile.err;
  for (const char* threads : {"2", "5"}) {
    const RunResult r = files(threads);
    EXPECT_EQ(r.exitCode, oneFile.exitCode) << threads;
    EXPECT_EQ(r.out, oneFile.out) << threads;
    EXPECT_EQ(r.err, oneFile.err) << threads;
  }
}

// Documents among the paths and in the tree: PDFs (whose engine reads for one thread at a time),
// mail and text, a missing PDF and a file named as a PDF that is not one give on any number of
// threads what one thread gives, complaints included.
TEST_F(FolderCli, DocumentsOnAnyNumberOfThreadsGiveWhatOneGives) {
  std::vector<std::string> paths;
  for (int i = 0; i < 24; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        Put("d" + n + ".pdf", testing::MakePdf({{"Pdf" + n + "@Example.com and shared@example.com",
                                                 {"mailto:link" + n + "@example.org"}},
                                                {"second page SHARED@example.com", {}}}));
        break;
      case 1:
        Put("d" + n + ".eml", "From: Mail" + n + "@example.net\r\nSubject: hi\r\n\r\nbody " +
                                  "Shared@Example.com\r\n");
        break;
      case 2:
        Put("d" + n + ".PDF", "not a pdf at all, text" + n + "@example.com");
        break;
      default:
        Put("d" + n + ".txt", "plain" + n + "@example.com shared@EXAMPLE.com");
        break;
    }
    paths.push_back(root + (i % 4 == 0   ? "/d" + n + ".pdf"
                            : i % 4 == 1 ? "/d" + n + ".eml"
                            : i % 4 == 2 ? "/d" + n + ".PDF"
                                         : "/d" + n + ".txt"));
    if (i == 9) paths.push_back(root + "/missing.pdf");
  }
  auto files = [&](const std::string& threads) {
    std::vector<std::string> args = {"--data-dir", data, "--read-documents", "-j", threads, "file"};
    args.insert(args.end(), paths.begin(), paths.end());
    return RunCli(args);
  };
  const RunResult one = files("1");
  EXPECT_EQ(one.exitCode, 2);
  EXPECT_NE(one.out.find("Pdf0@Example.com\nshared@example.com\nlink0@example.org\n"),
            std::string::npos)
      << one.out;
  EXPECT_NE(one.err.find("missing.pdf: no such file"), std::string::npos) << one.err;
  const RunResult folderOne = Folder({"--read-documents", "-j", "1"});
  ASSERT_EQ(folderOne.exitCode, 0);
  // Each address's source, nested path included, line and offset, as one thread finds them.
  const RunResult placesOne = Folder({"--read-documents", "--format", "csv", "-j", "1"});
  ASSERT_NE(placesOne.out.find(".pdf,"), std::string::npos) << placesOne.out;
  for (const char* threads : {"2", "4", "8"}) {
    SCOPED_TRACE(threads);
    const RunResult r = files(threads);
    EXPECT_EQ(r.exitCode, one.exitCode);
    EXPECT_EQ(r.out, one.out);
    EXPECT_EQ(r.err, one.err);
    EXPECT_EQ(Folder({"--read-documents", "-j", threads}).out, folderOne.out);
    EXPECT_EQ(Folder({"--read-documents", "--format", "csv", "-j", threads}).out, placesOne.out);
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
      {{"--mask", "*.txt", "file", root + "/file.txt"}, "folder, list folder and listed only"},
      {{"-j", "0", "folder", root}, "-j needs"},
      {{"-j", "1025", "folder", root}, "-j needs"},
      {{"-j", "2x", "folder", root}, "-j needs"},
      {{"folder", root, "-j"}, "-j needs"},
      {{"-j", "2", "text"}, "-j applies"},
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
