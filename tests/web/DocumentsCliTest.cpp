// tessarine-cli --read-documents end to end: the built program runs as a child process on files,
// folders and pages made by the test (pages from a real server on loopback), and is judged by
// its exit status and output, beside the same run without the option.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/read/ArchiveFixtures.h"
#include "tests/read/MailFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebTest.h"

namespace tessarine {
namespace {

using testing::Base64;

using testing::Container;
using testing::LoopbackSite;
using testing::MakeArchive;
using testing::ReadWholeFile;
using testing::RunOptions;
using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;

const std::string kMail =
    "Subject: hi\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "x=3Dqp.user@example.com long.address.sp=\r\nlit@example.org\r\n";
const std::string kHtml =
    "<p>html&#46;ent&#x40;example.com <a href=\"mailto:%68tml.pct@example.org\">";

// Runs the program with the arguments, no shell, the test's own top-level-domain lists in dir.
RunResult RunCli(const TempDir& dir, std::vector<std::string> args) {
  dir.Write("GTLD.db", "(?i)com\n(?i)org\n");
  dir.Write("CTLD.db", "(?i)de\n");
  args.insert(args.begin(), {TESSARINE_CLI, "--data-dir", dir.path()});
  return RunProgram(args);
}

// Text that deflate shrinks only a few times, so that a member of this size stays within the
// expansion budget and only the size limit can keep it out.
std::string Filler(size_t size) {
  std::string text(size, ' ');
  uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = "abcdefghijklmnop \n"[(state >> 16) % 18];
  }
  return text;
}

class DocumentsCli : public ::testing::Test {
 protected:
  RunResult Cli(std::vector<std::string> args) { return RunCli(dir_, std::move(args)); }
  TempDir dir_;
};

TEST_F(DocumentsCli, FileAndFolder) {
  const std::string tree = dir_.MakeFolder("tree");
  const std::string zip = dir_.Write(
      "tree/bundle.zip",
      MakeArchive(Container::Zip, {{"inner/letter.eml", kMail},
                                   {"page.html", kHtml},
                                   {"big.txt", Filler(size_t(3) << 19) + " big@example.de"}}));
  const std::string plain = dir_.Write("tree/plain.txt", "plain@example.com");

  const RunResult off = Cli({"file", zip});
  EXPECT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(off.out, "");  // a deflated ZIP holds no address as it lies
  const RunResult on = Cli({"--read-documents", "file", zip});
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.out,
            "qp.user@example.com\nlong.address.split@example.org\nhtml.ent@example.com\n"
            "html.pct@example.org\nbig@example.de\n");

  // The folder's size limit holds for the members too.
  const RunResult folder = Cli({"--read-documents", "--max-size-mb", "1", "folder", tree});
  EXPECT_EQ(folder.exitCode, 0) << folder.err;
  EXPECT_EQ(folder.out,
            "qp.user@example.com\nlong.address.split@example.org\nhtml.ent@example.com\n"
            "html.pct@example.org\nplain@example.com\n");

  // Any number of threads gives the same, for several PATHs too.
  const RunResult files = Cli({"--read-documents", "-j", "1", "file", zip, plain});
  EXPECT_EQ(files.exitCode, 0) << files.err;
  EXPECT_EQ(files.out, on.out + "plain@example.com\n");
  for (const char* threads : {"2", "4"}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(Cli({"--read-documents", "-j", threads, "file", zip, plain}).out, files.out);
    EXPECT_EQ(Cli({"--read-documents", "-j", threads, "--max-size-mb", "1", "folder", tree}).out,
              folder.out);
  }

  const RunResult text = Cli({"--read-documents", "text"});
  EXPECT_EQ(text.exitCode, 2);
  EXPECT_NE(text.err.find("--read-documents applies to file, folder, listed and urls"),
            std::string::npos);
  EXPECT_NE(Cli({"--help"}).out.find("--read-documents"), std::string::npos);
}

// The csv output names each address's nested file, with its line and offset in that file's
// text; a mail's text resumed after an attachment goes on where it stopped.
TEST_F(DocumentsCli, CsvNamesNestedFiles) {
  const std::string inner = MakeArchive(Container::Zip, {{"deep.txt", "x\ndeep@example.de"}});
  const std::string zip = dir_.Write(
      "bundle.zip",
      MakeArchive(Container::Zip, {{"inner/people.csv", "name,mail\nAnn,ann@example.com\n"},
                                   {"inner.zip", inner}}));
  const std::string files = MakeArchive(Container::Zip, {{"note.txt", "zipped@example.com"}});
  const std::string mail = dir_.Write(
      "m.eml",
      "From: a@example.com\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nbefore@example.com\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=files.zip\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
          Base64(files) +
          "--b\r\nContent-Type: text/plain\r\n\r\none\r\ntwo after@example.com\r\n--b--\r\n");
  const RunResult r = Cli({"--read-documents", "--format", "csv", "file", zip});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "address,source,line,offset,count\r\n"
            "ann@example.com," +
                zip +
                "!inner/people.csv,2,14,1\r\n"
                "deep@example.de," +
                zip + "!inner.zip!deep.txt,2,2,1\r\n");
  // The same from standard input, and as JSON lines.
  RunOptions piped;
  piped.input = ReadWholeFile(zip);
  const RunResult stdinRun = RunProgram({TESSARINE_CLI, "--data-dir", dir_.path(),
                                         "--read-documents", "--format", "jsonl", "file", "-"},
                                        piped);
  EXPECT_EQ(stdinRun.out,
            "{\"address\":\"ann@example.com\",\"source\":\"-!inner/people.csv\",\"line\":2,"
            "\"offset\":14,\"count\":1}\n"
            "{\"address\":\"deep@example.de\",\"source\":\"-!inner.zip!deep.txt\",\"line\":2,"
            "\"offset\":2,\"count\":1}\n");

  const RunResult m = Cli({"--read-documents", "--format", "csv", "file", mail});
  EXPECT_EQ(m.exitCode, 0) << m.err;
  // address, source, line, offset per line after the header
  std::vector<std::vector<std::string>> rows;
  for (size_t at = m.out.find("\r\n") + 2; at < m.out.size();) {
    const size_t end = m.out.find("\r\n", at);
    std::vector<std::string>& row = rows.emplace_back();
    for (size_t field = at; field <= end;) {
      const size_t comma = std::min(m.out.find(',', field), end);
      row.push_back(m.out.substr(field, comma - field));
      field = comma + 1;
    }
    at = end + 2;
  }
  ASSERT_EQ(rows.size(), 4u) << m.out;
  EXPECT_EQ(rows[0][0], "a@example.com");
  EXPECT_EQ(rows[1][0], "before@example.com");
  EXPECT_EQ(rows[1][1], mail);
  EXPECT_EQ(rows[2][0], "zipped@example.com");
  EXPECT_EQ(rows[2][1], mail + "!files.zip!note.txt");
  EXPECT_EQ(rows[2][2] + "," + rows[2][3], "1,0");
  EXPECT_EQ(rows[3][0], "after@example.com");
  EXPECT_EQ(rows[3][1], mail);
  // Counted on from the text before the attachment: had the mail's text begun again, the last
  // address would stand on line 2 at offset 9.
  EXPECT_GT(std::stoi(rows[3][2]), std::stoi(rows[1][2])) << m.out;
  EXPECT_GT(std::stoi(rows[3][3]), std::stoi(rows[1][3]) + 18) << m.out;
}

class DocumentsCliWeb : public testing::WebTest {};

TEST_F(DocumentsCliWeb, PagesReadAsWhatTheyAre) {
  const std::string zip = MakeArchive(Container::Zip, {{"a.eml", kMail}});
  LoopbackSite site([&](const httplib::Request& request, httplib::Response& response) {
    if (request.target == "/page") response.set_content(kHtml, "text/html");
    if (request.target == "/files") response.set_content(zip, "application/zip");
  });
  TempDir dir;
  const std::string list =
      dir.Write("list.txt", site.Url("/page") + "\n" + site.Url("/files") + "\n");
  const RunResult off = RunCli(dir, {"urls", list});
  EXPECT_EQ(off.out, "68tml.pct@example.org\n");
  const RunResult on = RunCli(dir, {"--read-documents", "urls", list});
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.out,
            "html.ent@example.com\nhtml.pct@example.org\nqp.user@example.com\n"
            "long.address.split@example.org\n");
  // Each address's source: the URL as listed, then the file nested in what it gave.
  const RunResult csv = RunCli(dir, {"--read-documents", "--format", "csv", "urls", list});
  EXPECT_NE(csv.out.find("\r\nhtml.ent@example.com," + site.Url("/page") + ",1,"),
            std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find("\r\nqp.user@example.com," + site.Url("/files") + "!a.eml,"),
            std::string::npos)
      << csv.out;
}

}  // namespace
}  // namespace tessarine
