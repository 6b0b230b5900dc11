// tessarine-cli urls end to end: the built program runs as a child process on list files in a
// temporary folder, fetching from a real server on loopback, and is judged by its exit status,
// standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebTest.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::LoopbackSite;
using testing::ReadWholeFile;
using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;
using testing::WebTest;

class WebCli : public WebTest {
 protected:
  // Runs the program with the arguments, no shell, an environment without any proxy, and the
  // test's own top-level-domain lists.
  RunResult Run(std::vector<std::string> args) {
    dir_.Write("GTLD.db", "(?i)com\n(?i)org\n");
    dir_.Write("CTLD.db", "(?i)de\n");
    args.insert(args.begin(), {TESSARINE_CLI, "--data-dir", dir_.path()});
    return RunProgram(args);
  }
  TempDir dir_;
};

struct ListCase {
  const char* name;
  bool utf16, bigEndian, signature;
  const char* lineEnd;
  std::string out;
};
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class WebCliList : public WebCli, public ::testing::WithParamInterface<ListCase> {};

TEST_P(WebCliList, PrintsTheAddressesOfAllPagesInListOrder) {
  LoopbackSite site([](const httplib::Request& request, httplib::Response& response) {
    if (request.target == "/a")
      response.set_content("ann@example.com bob@example.org", "text/html");
    if (request.target == "/b") response.set_content("BOB@example.org cy@example.de", "text/html");
  });
  const ListCase& c = GetParam();
  const std::vector<std::string> lines = {"", site.Url("/a"), "   ", site.Url("/", true),
                                          "\t" + site.Url("/b") + " "};
  std::string text;
  for (const auto& line : lines) text += line + c.lineEnd;
  std::string bytes = text;
  if (c.utf16) {
    const std::u16string units(text.begin(), text.end());  // the list is ASCII
    bytes = c.signature ? (c.bigEndian ? testing::Utf16BeFile(units) : testing::Utf16LeFile(units))
                        : testing::Utf16Bytes(units, c.bigEndian);
  } else if (c.signature) {
    bytes = "\xEF\xBB\xBF" + text;
  }
  const RunResult result = Run({"urls", dir_.Write("list.txt", bytes)});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
}

const std::string kAll = "ann@example.com\nbob@example.org\ncy@example.de\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, WebCliList,
    ::testing::Values(ListCase{"Utf8Lf", false, false, false, "\n", kAll},
                      ListCase{"Utf8SignatureCrLf", false, false, true, "\r\n", kAll},
                      ListCase{"LoneCr", false, false, false, "\r", kAll},
                      ListCase{"Utf16Le", true, false, true, "\r\n", kAll},
                      ListCase{"Utf16Be", true, true, true, "\n", kAll},
                      // Read as 8-bit text, the list ends at its first zero byte: no URL.
                      ListCase{"Utf16LeWithoutSignature", true, false, false, "\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each address's source is its page's URL as listed (trimmed); the line and offset count in the
// body as received, blanks before the text included.
TEST_F(WebCli, CsvNamesEachPage) {
  LoopbackSite site([](const httplib::Request& request, httplib::Response& response) {
    if (request.target == "/a") response.set_content("\r\n\n  hi ann@example.com", "text/plain");
    if (request.target == "/b,\"c\"") {
      response.set_content("ANN@EXAMPLE.COM bob@example.org", "text/plain");
    }
  });
  const std::string a = site.Url("/a"), b = site.Url("/b,\"c\"");
  const std::string list = dir_.Write("list.txt", " " + a + "\t\n" + b + "\n" + a + "\n");
  const RunResult csv = Run({"--format", "csv", "urls", list});
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out, "address,source,line,offset,count\r\nann@example.com," + a +
                         ",3,8,3\r\nbob@example.org,\"" + site.Url("/b,\"\"c\"\"") +
                         "\",1,16,1\r\n");
  const RunResult progress = Run({"--progress", "urls", list});
  EXPECT_EQ(progress.out, "ann@example.com\nbob@example.org\n");
  EXPECT_TRUE(progress.err.ends_with("3 pages, 77 B, 2 addresses\033[K\n")) << progress.err;
}

TEST_F(WebCli, ReportsAListThatIsMissingOrUnreadable) {
  const RunResult missing = Run({"urls", dir_ / "no-such-list.txt"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "tessarine-cli: " + (dir_ / "no-such-list.txt") + ": no such file\n");

  const RunResult fifo = Run({"urls", dir_.MakeFifo("list.fifo")});
  EXPECT_EQ(fifo.exitCode, 1);
  EXPECT_EQ(fifo.err,
            "tessarine-cli: Cannot open file \"" + (dir_ / "list.fifo") + "\". No such device\n");

  const RunResult empty = Run({"urls", dir_.Write("empty.txt", "")});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(WebCli, TakesExactlyOneList) {
  for (const auto& args :
       {std::vector<std::string>{"urls"}, std::vector<std::string>{"urls", "one.txt", "two.txt"}}) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("urls needs one LISTFILE"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace tessarine
