// tessarine-cli's csv and jsonl outputs, "-" as a PATH, and the progress line, end to end: the
// built program runs as a child process on files in a temporary folder and is judged by its
// standard output and standard error.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::RunOptions;
using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;

// Every "@D" in text replaced by the folder.
std::string InFolder(std::string text, const std::string& folder) {
  // The search goes on behind the inserted folder, not at its start: a folder whose own path held
  // "@D" would otherwise be expanded again without end.
  for (size_t at = text.find("@D"); at != std::string::npos; at = text.find("@D", at)) {
    text.replace(at, 2, folder);
    at += folder.size();
  }
  return text;
}

// gtest builds the fixture anew for each test, so every test has its own folder and its own two
// lists.
class CliFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir.MakeFolder("data");
    // Caseless entries: addresses in capitals are valid too.
    dir.Write("data/GTLD.db", "(?i)com\n(?i)net\n(?i)org\n");
    dir.Write("data/CTLD.db", "(?i)de\n");
  }
  // Runs the program on the test's lists, "@D" in any argument standing for the folder.
  RunResult Run(std::vector<std::string> args, const std::string& input = "") {
    for (auto& arg : args) arg = InFolder(arg, dir.path());
    // Put in front after the placeholders are replaced, so the program comes first, then the data
    // folder, then the test's options and command.
    args.insert(args.begin(), {TESSARINE_CLI, "--data-dir", data});
    RunOptions options;
    options.input = input;
    return RunProgram(args, options);
  }

  TempDir dir;
  std::string data;
};

// One set of files and arguments with what two formats must print for it; csv and jsonl describe
// the same addresses in the same order.
struct FormatCase {
  const char* name;
  // A plain literal given here ends at its first NUL byte, so bytes that hold one need a string
  // that carries its length.
  std::vector<std::pair<std::string, std::string>> files;  // name in the folder, bytes
  std::vector<std::string> args;                           // after --format FORMAT
  std::string input;                                       // standard input
  std::string csv;                                         // without the header; "@D": the folder
  std::string jsonl;
};
// gtest finds this through the argument's type and shows the case's name in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class CliFormat : public CliFormats, public ::testing::WithParamInterface<FormatCase> {
 protected:
  void SetUp() override {
    // This SetUp replaces the base one, so without the call there would be no lists and no data
    // folder to pass on.
    CliFormats::SetUp();
    for (const auto& [name, bytes] : GetParam().files) {
      // Cut at the last slash: "tree/sub/c.txt" has "tree/sub" made before the file is written,
      // and a name without a slash goes straight into the folder.
      const size_t slash = name.rfind('/');
      if (slash != std::string::npos) dir.MakeFolder(name.substr(0, slash));
      dir.Write(name, bytes);
    }
  }
  RunResult RunFormat(const char* format) {
    std::vector<std::string> args = {"--format", format};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    return Run(args, GetParam().input);
  }
};

// Runs the program once per format on the same files. csv and jsonl are held to the case's own
// texts; the text output has none in the case and is held to the addresses picked out of the JSON
// lines.
TEST_P(CliFormat, CsvAndJsonLines) {
  const RunResult csv = RunFormat("csv");
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  // The cases leave the header out, so it is added here. The folder's path goes in as it stands,
  // so the expected texts hold only while that path has nothing that CSV must quote or JSON must
  // escape.
  EXPECT_EQ(csv.out, "address,source,line,offset,count\r\n" + InFolder(GetParam().csv, dir.path()));
  const RunResult jsonl = RunFormat("jsonl");
  EXPECT_EQ(jsonl.exitCode, 0) << jsonl.err;
  EXPECT_EQ(jsonl.out, InFolder(GetParam().jsonl, dir.path()));
  // The text output lists the same addresses, in the same order.
  const RunResult text = RunFormat("text");
  std::string addresses;
  const std::string key = "{\"address\":\"";
  // Each step moves past the key to the first letter of the address, which is also where the next
  // search starts. The address ends at the next quote, so this relies on cases whose addresses
  // need no escape.
  for (size_t at = jsonl.out.find(key); at != std::string::npos; at = jsonl.out.find(key, at)) {
    at += key.size();
    addresses += jsonl.out.substr(at, jsonl.out.find('"', at) - at) + "\n";
  }
  EXPECT_EQ(text.out, addresses);
}

// A text longer than the piece (4 MiB) that a file without a byte order mark is scanned in,
// whose CR LF is split by the piece's end, then an address: one line break.
struct LongText {
  std::string text;
  // Counted from 1, and raised by one for each line break put before the late address.
  uint64_t lateLine = 1;
  uint64_t lateOffset = 0;
};
// Fills the text up to piece - 1 = 4194303 bytes, so that the CR is the last byte of the first
// piece and the LF, at offset 4194304, the first of the second. The prefix must be shorter than
// that and break its lines with LF, the only break counted in it.
LongText CrLfAcrossPieces(const std::string& prefix) {
  const size_t piece = size_t(4) << 20;
  LongText t;
  t.text.reserve(piece + 32);
  t.text = prefix;
  for (const char c : prefix) t.lateLine += c == '\n';
  // Each round adds two bytes and one line. The bound stops it at 4194302 or 4194303 bytes,
  // depending on whether the prefix has an even or odd length.
  for (; t.text.size() + 2 <= piece - 1; ++t.lateLine) t.text += "w\n";
  // After an even prefix one byte is still missing; a letter fills it without adding a line.
  if (t.text.size() < piece - 1) t.text += 'w';
  t.text += "\r\n late@x.com";
  ++t.lateLine;
  // The CR is at piece - 1, the LF at piece and the space at piece + 1, so the address starts at
  // piece + 2 = 4194306.
  t.lateOffset = piece + 2;
  return t;
}

const FormatCase kFormatCases[] = {
    {"CommaAndQuoteInPath",
     {{"a,\"b\".txt", "x@y.com"}},
     {"file", "@D/a,\"b\".txt"},
     "",
     "x@y.com,\"@D/a,\"\"b\"\".txt\",1,0,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/a,\\\"b\\\".txt\",\"line\":1,\"offset\":0,"
     "\"count\":1}\n"},
    {"LineBreakAndBackslashInPath",
     {{"two\nlines\\.txt", "x@y.com"}},
     {"file", "@D/two\nlines\\.txt"},
     "",
     "x@y.com,\"@D/two\nlines\\.txt\",1,0,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/two\\nlines\\\\.txt\",\"line\":1,\"offset\":0,"
     "\"count\":1}\n"},
    {"NonAsciiPath",
     {{"café/naïve ünïcode.txt", "\n\nsee x@y.com"}},
     {"file", "@D/café/naïve ünïcode.txt"},
     "",
     "x@y.com,@D/café/naïve ünïcode.txt,3,6,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/café/naïve ünïcode.txt\",\"line\":3,\"offset\":6,"
     "\"count\":1}\n"},
    {"PathNotUtf8",
     {{"bad\xFF.txt", "x@y.com"}},
     {"file", "@D/bad\xFF.txt"},
     "",
     "x@y.com,@D/bad\xFF.txt,1,0,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/bad\xEF\xBF\xBD.txt\",\"line\":1,\"offset\":0,"
     "\"count\":1}\n"},
    {"CountsAcrossFilesWithOtherLetterCase",
     {{"a.txt", "Ann@Mail.org x@y.com ann@mail.org"}, {"b.txt", "zed@z.de\r\nANN@MAIL.ORG\n"}},
     {"file", "@D/a.txt", "@D/b.txt"},
     "",
     "Ann@Mail.org,@D/a.txt,1,0,3\r\nx@y.com,@D/a.txt,1,13,1\r\nzed@z.de,@D/b.txt,1,0,1\r\n",
     "{\"address\":\"Ann@Mail.org\",\"source\":\"@D/a.txt\",\"line\":1,\"offset\":0,\"count\":3}\n"
     "{\"address\":\"x@y.com\",\"source\":\"@D/a.txt\",\"line\":1,\"offset\":13,\"count\":1}\n"
     "{\"address\":\"zed@z.de\",\"source\":\"@D/b.txt\",\"line\":1,\"offset\":0,\"count\":1}\n"},
    {"StandardInputAmongPaths",
     {{"a.txt", "a@a.com"}},
     {"file", "@D/a.txt", "-"},
     "one\ntwo b@b.com A@A.COM",
     "a@a.com,@D/a.txt,1,0,2\r\nb@b.com,-,2,8,1\r\n",
     "{\"address\":\"a@a.com\",\"source\":\"@D/a.txt\",\"line\":1,\"offset\":0,\"count\":2}\n"
     "{\"address\":\"b@b.com\",\"source\":\"-\",\"line\":2,\"offset\":8,\"count\":1}\n"},
    {"TextCommandIsStandardInput",
     {},
     {"text"},
     "\xFF\xFE x@y.com",  // two ill-formed bytes, each U+FFFD (3 bytes) in the text scanned
     "x@y.com,-,1,7,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"-\",\"line\":1,\"offset\":7,\"count\":1}\n"},
    {"LineEnds",
     {{"ends.txt", "a\rb\r\nc\nd\n\r\n\r x@y.com"}},
     {"file", "@D/ends.txt"},
     "",
     "x@y.com,@D/ends.txt,7,13,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/ends.txt\",\"line\":7,\"offset\":13,\"count\":1}\n"},
    {"CrLfAcrossSixteenByteBlocks",
     {{"blocks.txt", "123456789012345\r\n12345678901234\r\r\n x@y.com"}},
     {"file", "@D/blocks.txt"},
     "",
     "x@y.com,@D/blocks.txt,4,35,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/"
     "blocks.txt\",\"line\":4,\"offset\":35,\"count\":1}\n"},
    {"Utf8WithByteOrderMark",
     {{"bom.txt", "\xEF\xBB\xBFü x@y.com"}},
     {"file", "@D/bom.txt"},
     "",
     "x@y.com,@D/bom.txt,1,3,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/bom.txt\",\"line\":1,\"offset\":3,\"count\":1}\n"},
    {"Utf16IsScannedAsUtf8",
     {{"wide.txt", testing::Utf16LeFile(u"\u00e9\u4e2d\r\n x@y.com")}},
     {"file", "@D/wide.txt"},
     "",
     "x@y.com,@D/wide.txt,2,8,1\r\n",
     "{\"address\":\"x@y.com\",\"source\":\"@D/wide.txt\",\"line\":2,\"offset\":8,\"count\":1}\n"},
    {"FolderWalkPaths",
     {{"tree/b.txt", "b@b.com"}, {"tree/a.txt", "a@a.com B@B.COM"}, {"tree/sub/c.txt", "c@c.com"}},
     {"folder", "@D/tree"},
     "",
     "a@a.com,@D/tree/a.txt,1,0,1\r\nB@B.COM,@D/tree/a.txt,1,8,2\r\nc@c.com,@D/tree/sub/c.txt,1,0,"
     "1\r\n",
     "{\"address\":\"a@a.com\",\"source\":\"@D/tree/a.txt\",\"line\":1,\"offset\":0,\"count\":1}\n"
     "{\"address\":\"B@B.COM\",\"source\":\"@D/tree/a.txt\",\"line\":1,\"offset\":8,\"count\":2}\n"
     "{\"address\":\"c@c.com\",\"source\":\"@D/tree/sub/c.txt\",\"line\":1,\"offset\":0,"
     "\"count\":1}\n"},
};

// gtest builds the test's name from the case's, so case names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CliFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliFormats, LongFileScannedInPieces) {
  const LongText t = CrLfAcrossPieces("first@x.com\n");
  // The first address comes again behind the piece's end: its count must reach 2 while its place
  // stays the one in the first piece.
  const std::string path = dir.Write("long.txt", t.text + " first@x.com");
  const RunResult r = Run({"--format", "csv", "file", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "address,source,line,offset,count\r\nfirst@x.com," + path + ",1,0,2\r\n" +
                       "late@x.com," + path + "," + std::to_string(t.lateLine) + "," +
                       std::to_string(t.lateOffset) + ",1\r\n");
}

// Whatever the number of threads, the same lines: the sources, places and counts of a file are
// kept with its addresses until its turn comes.
TEST_F(CliFormats, SameOutputWhateverTheThreads) {
  const std::string tree = dir.MakeFolder("tree");
  std::vector<std::string> files;
  // Numbers from 1000 to 1149 all have four digits, so the order of the names is the order of the
  // loop, and the walk and the list of files can be compared.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".txt";
    std::string text;
    // Zero to six lines in front give the addresses different lines and offsets from file to file.
    for (int line = 0; line < i % 7; ++line) text += "nothing here\n";
    // The first two addresses come back in many files, in two letter cases, so counts must be
    // joined across files; the third is new in each file, so each has something to print in its
    // turn.
    text += "a" + std::to_string(i % 13) + "@x.com\r\nA" + std::to_string(i % 5) + "@X.COM " + "u" +
            std::to_string(i) + "@y.org\n";
    files.push_back(dir.Write("tree/" + name, text));
  }
  // The name sorts behind the others, so the file that takes several pieces is last in the walk as
  // well as in the list.
  files.push_back(dir.Write("tree/zz-long.txt", CrLfAcrossPieces("").text));
  // a0@x.com 12 times, A0@X.COM 30 times: one address.
  const std::pair<const char*, std::string> kFormats[] = {
      {"csv", "a0@x.com,@D/tree/f1000.txt,1,0,42\r\n"},
      {"jsonl",
       "{\"address\":\"a0@x.com\",\"source\":\"@D/tree/f1000.txt\",\"line\":1,\"offset\":0,"
       "\"count\":42}\n"}};
  for (const auto& [format, first] : kFormats) {
    SCOPED_TRACE(format);
    std::vector<std::string> fileArgs = {"--format", format, "-j", "1", "file"};
    fileArgs.insert(fileArgs.end(), files.begin(), files.end());
    // The run with one thread is the reference for all the others.
    const RunResult one = Run(fileArgs);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // Only the line of the shared address is checked by value: i % 13 is 0 for 12 files and i % 5
    // for 30, together 42, with the place in the first file.
    EXPECT_NE(one.out.find(InFolder(first, dir.path())), std::string::npos) << one.out;
    const RunResult walk = Run({"--format", format, "-j", "1", "folder", tree});
    EXPECT_EQ(walk.out, one.out);
    for (const char* threads : {"2", "4"}) {
      SCOPED_TRACE(threads);
      // Index 3 is the value behind "-j"; it moves if an argument is put in front of it.
      fileArgs[3] = threads;
      EXPECT_EQ(Run(fileArgs).out, one.out);
      EXPECT_EQ(Run({"--format", format, "-j", threads, "folder", tree}).out, one.out);
    }
  }
}

TEST_F(CliFormats, StandardInputAsAPathInTextOutput) {
  const std::string a = dir.Write("a.txt", "a@a.com");
  const RunResult r = Run({"file", "-", a, "-"}, "b@b.com a@a.com");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The second "-" finds the input used up.
  EXPECT_EQ(r.out, "b@b.com\na@a.com\n");
  EXPECT_EQ(Run({"-j", "3", "file", a, "-"}, "b@b.com").out, "a@a.com\nb@b.com\n");
  // A file named "-" is reached through its folder.
  dir.Write("-", "dash@d.com");
  EXPECT_EQ(Run({"file", "@D/-"}).out, "dash@d.com\n");
}

struct ProgressCase {
  const char* name;
  std::vector<std::string> options;
  // Whether the progress line is expected on standard error.
  bool shown;
};
void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

class CliProgress : public CliFormats, public ::testing::WithParamInterface<ProgressCase> {};

// The tests' standard error is no terminal: the line shows only when asked for, on standard
// error only, and standard output stays exactly the same.
TEST_P(CliProgress, OnStandardErrorOnlyWhenAsked) {
  dir.MakeFolder("tree");
  const std::string a = dir.Write("tree/a.txt", "a@a.com b@b.com");
  const std::string b = dir.Write("tree/b.txt", "B@B.COM c@c.com");
  const std::vector<std::vector<std::string>> commands = {
      {"file", a, b}, {"-j", "2", "file", a, b}, {"folder", "@D/tree"}, {"text"}};
  for (const char* format : {"text", "csv"}) {
    for (const auto& command : commands) {
      // The parentheses make a string first; two plain character pointers cannot be added.
      SCOPED_TRACE(format + (" " + command[0]));
      std::vector<std::string> plainArgs = {"--format", format};
      plainArgs.insert(plainArgs.end(), command.begin(), command.end());
      std::vector<std::string> args = GetParam().options;
      args.insert(args.end(), plainArgs.begin(), plainArgs.end());
      // The same command without the case's options gives the standard output to compare with. All
      // commands get the input, but only "text" has its 7 bytes in the figures.
      const RunResult plain = Run(plainArgs, "x@x.com");
      const RunResult r = Run(args, "x@x.com");
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.out, plain.out);
      if (!GetParam().shown) {
        EXPECT_EQ(r.err, "");
        continue;
      }
      // The command with "-j" in front is told apart rightly too: it reads the two files.
      const bool text = command[0] == "text";
      // The last figures stay, on a line of their own.
      const std::string last =
          text ? "1 file, 7 B, 1 address\033[K\n" : "2 files, 30 B, 3 addresses\033[K\n";
      // Ends the test here if the output is too short, since the subtraction below would wrap
      // around and substr would throw.
      ASSERT_GE(r.err.size(), last.size()) << r.err;
      EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
      EXPECT_EQ(r.err.front(), '\r');
    }
  }
}

// The last two cases show that the later of two contrary options decides.
const ProgressCase kProgressCases[] = {
    {"DefaultOffWithoutTerminal", {}, false},
    {"Asked", {"--progress"}, true},
    {"AskedThenRefused", {"--progress", "--no-progress"}, false},
    {"RefusedThenAsked", {"--no-progress", "--progress"}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliProgress, ::testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliFormats, ProgressGivesWayToComplaints) {
  const std::string a = dir.Write("a.txt", "a@a.com");
  const RunResult r = Run({"--progress", "file", a, "@D/missing.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "a@a.com\n");
  // The complaint stands on a line of its own: the progress figures are taken away first.
  const std::string complaint = "tessarine-cli: " + dir.path() + "/missing.txt: no such file\n";
  const size_t at = r.err.find(complaint);
  ASSERT_NE(at, std::string::npos) << r.err;
  // A carriage return and the terminal's erase to the end of the line must stand directly before
  // the complaint, or it would be mixed with old figures.
  EXPECT_TRUE(r.err.substr(0, at).ends_with("\r\033[K")) << r.err;
  // The missing file is not counted in the last figures, which are drawn again after the
  // complaint.
  EXPECT_TRUE(r.err.ends_with("1 file, 7 B, 1 address\033[K\n")) << r.err;
}

TEST_F(CliFormats, BadFormatIsAUsageError) {
  // One value that is no format, and one option with its value missing at the end. The input holds
  // an address, so an empty output shows that it was not scanned and printed all the same.
  for (const auto& args : {std::vector<std::string>{"--format", "xml", "text"},
                           std::vector<std::string>{"text", "--format"}}) {
    const RunResult r = Run(args, "a@b.com");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--format needs text, csv or jsonl"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tessarine
