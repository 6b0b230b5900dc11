// tessarine-cli's merge, list and listed commands, end to end: the built program joins parts
// written into a temporary folder, and a scan made in parts and merged is held to one run over
// all the sources, in every format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::RunOptions;
using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;

// Binary, so that CR LF and other bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each whole CSV part starts with this line, CR LF included, and so does the merged output, once.
constexpr const char* kHeader = "address,source,line,offset,count\r\n";

struct MergeCase {
  const char* name;
  const char* format;
  // Their order matters: the first part that has an address decides its spelling, its source and
  // its place in the output.
  std::vector<std::string> parts;  // written as p1, p2, ...
  std::string out;                 // what merge prints
};
void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

// Writes the parts as p1, p2 and so on into the folder and names them in that order. No data
// folder is passed, unlike in the scans further down. The input matters only to a part given as
// "-".
RunResult Merge(const TempDir& dir, const char* format, const std::vector<std::string>& parts,
                const std::string& input = "") {
  std::vector<std::string> args = {TESSARINE_CLI, "--format", format, "merge"};
  for (size_t i = 0; i < parts.size(); ++i) {
    args.push_back(dir.Write("p" + std::to_string(i + 1), parts[i]));
  }
  RunOptions options;
  options.input = input;
  return RunProgram(args, options);
}

class CliMerge : public ::testing::TestWithParam<MergeCase> {
 protected:
  TempDir dir;
};

// Standard error must be empty too: joining whole parts, empty ones among them, gives no
// complaint.
TEST_P(CliMerge, JoinsPartsAsOneRun) {
  const RunResult merged = Merge(dir, GetParam().format, GetParam().parts);
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  EXPECT_EQ(merged.out, GetParam().out);
}

const MergeCase kMergeCases[] = {
    {"TextFirstSpellingLetterCaseIgnored",
     "text",
     {"Ann@Mail.org\nb@b.com\n", "ANN@MAIL.ORG\nc@c.de\nB@b.com\n", "", "c@C.DE\nd@d.com\n"},
     "Ann@Mail.org\nb@b.com\nc@c.de\nd@d.com\n"},
    {"CsvCountsSummedFirstPlaceKept",
     "csv",
     {std::string(kHeader) + "Ann@Mail.org,a.txt,3,17,2\r\nx@y.com,a.txt,1,0,1\r\n",
      std::string(kHeader) + "zed@z.de,b.txt,1,0,1\r\nANN@MAIL.ORG,b.txt,2,10,5\r\n"},
     std::string(kHeader) +
         "Ann@Mail.org,a.txt,3,17,7\r\nx@y.com,a.txt,1,0,1\r\nzed@z.de,b.txt,1,0,1\r\n"},
    {"CsvQuotedFieldsAndLineBreaksInSources",
     "csv",
     {std::string(kHeader) + "a@a.com,\"d/a,\"\"b\"\".txt\",1,0,1\r\n",
      std::string(kHeader) + "b@b.com,\"two\r\nlines\nhere\",2,4,1\r\nA@A.COM,\"x\",1,0,2\r\n"},
     std::string(kHeader) +
         "a@a.com,\"d/a,\"\"b\"\".txt\",1,0,3\r\nb@b.com,\"two\r\nlines\nhere\",2,4,1\r\n"},
    {"CsvWithoutPlaceAndHeaderOnlyParts",
     "csv",
     {kHeader, std::string(kHeader) + "a@a.com,page.pdf,,,1\r\n", kHeader,
      std::string(kHeader) + "a@A.com,b.txt,4,2,1\r\n"},
     std::string(kHeader) + "a@a.com,page.pdf,,,2\r\n"},
    {"CsvPathNotUtf8KeptAsBytes",
     "csv",
     {std::string(kHeader) + "x@y.com,bad\xFF.txt,1,0,1\r\n"},
     std::string(kHeader) + "x@y.com,bad\xFF.txt,1,0,1\r\n"},
    {"JsonLinesEscapesKept",
     "jsonl",
     {"{\"address\":\"a@a.com\",\"source\":\"two\\nlines\\\\ \\\"q\\\" \\u0001\",\"line\":1,"
      "\"offset\":0,\"count\":1}\n",
      "{\"address\":\"A@A.COM\",\"source\":\"bad\xEF\xBF\xBD.txt\",\"line\":2,\"offset\":3,"
      "\"count\":4}\n{\"address\":\"b@b.com\",\"source\":\"bad\xEF\xBF\xBD.txt\",\"line\":null,"
      "\"offset\":null,\"count\":1}\n"},
     "{\"address\":\"a@a.com\",\"source\":\"two\\nlines\\\\ \\\"q\\\" \\u0001\",\"line\":1,"
     "\"offset\":0,\"count\":5}\n{\"address\":\"b@b.com\",\"source\":\"bad\xEF\xBF\xBD.txt\","
     "\"line\":null,\"offset\":null,\"count\":1}\n"},
    {"JsonLinesOtherEscapesDecoded",
     "jsonl",
     {"{\"address\":\"a@a.com\",\"source\":\"\\u00e9\\/\\ud83d\\ude00\",\"line\":1,"
      "\"offset\":0,\"count\":1}\n"},
     "{\"address\":\"a@a.com\",\"source\":\"\xC3\xA9/\xF0\x9F\x98\x80\",\"line\":1,"
     "\"offset\":0,\"count\":1}\n"},
    {"EmptyParts", "jsonl", {"", ""}, ""},
};
// The case's name becomes part of the test's name, which gtest allows only letters, digits and
// underscores, and only once in a suite.
INSTANTIATE_TEST_SUITE_P(Formats, CliMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The good part always comes first, so that each case also shows what becomes of addresses read
// before the damage.
struct DamagedCase {
  const char* name;
  const char* format;
  std::string good;     // p1, a whole part
  std::string damaged;  // p2
  std::string error;    // what standard error says after "tessarine-cli: <p2>: "
};
void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

class CliMergeDamaged : public ::testing::TestWithParam<DamagedCase> {
 protected:
  TempDir dir;
};

// The part and line are named, the status is 2, and nothing at all is printed, not even what
// the whole parts before it held.
TEST_P(CliMergeDamaged, NamesPartAndLinePrintsNothing) {
  const DamagedCase& c = GetParam();
  // The damaged text is the second part and so becomes p2, the name looked for in the message.
  const RunResult merged = Merge(dir, c.format, {c.good, c.damaged});
  EXPECT_EQ(merged.exitCode, 2);
  // The first part is whole and holds an address, so an empty output shows that nothing is printed
  // until all the parts have been read.
  EXPECT_EQ(merged.out, "");
  EXPECT_EQ(merged.err, "tessarine-cli: " + (dir / "p2") + ": " + c.error + "\n");
}

const std::string kCsvGood = std::string(kHeader) + "a@a.com,a.txt,1,0,1\r\n";
const std::string kJsonGood =
    "{\"address\":\"a@a.com\",\"source\":\"a.txt\",\"line\":1,\"offset\":0,\"count\":1}\n";

const DamagedCase kDamagedCases[] = {
    {"CsvGivenAsText", "text", "a@a.com\n", kCsvGood, "line 1: a CSV part, not text"},
    {"JsonGivenAsText", "text", "a@a.com\n", kJsonGood, "line 1: a JSON lines part, not text"},
    {"JsonGivenAsCsv", "csv", kCsvGood, kJsonGood, "line 1: a JSON lines part, not CSV"},
    {"TextGivenAsCsv", "csv", kCsvGood, "a@a.com\n",
     "line 1: not the CSV header line \"address,source,line,offset,count\" with CR LF"},
    {"CsvGivenAsJson", "jsonl", kJsonGood, kCsvGood, "line 1: a CSV part, not JSON lines"},
    {"TextGivenAsJson", "jsonl", kJsonGood, "a@a.com\n",
     "line 1: not a JSON line as tessarine-cli writes them"},
    {"TextCutShort", "text", "a@a.com\n", "b@b.com\nc@c.co",
     "line 2: the part ends inside this line: it was cut short"},
    {"TextBlankLine", "text", "a@a.com\n", "b@b.com\n\n", "line 2: not an address"},
    {"CsvEmpty", "csv", kCsvGood, "", "empty: a CSV part starts with its header line"},
    {"CsvHeaderWithLf", "csv", kCsvGood, "address,source,line,offset,count\n",
     "line 1: not the CSV header line \"address,source,line,offset,count\" with CR LF"},
    {"CsvRecordWithLf", "csv", kCsvGood, std::string(kHeader) + "a@a.com,a.txt,1,0,1\n",
     "line 2: a record that does not end in CR LF"},
    {"CsvFourFields", "csv", kCsvGood, std::string(kHeader) + "a@a.com,a.txt,1,1\r\n",
     "line 2: not a CSV record of five fields as tessarine-cli writes them"},
    {"CsvQuoteInPlainField", "csv", kCsvGood, std::string(kHeader) + "b@b.com,a\"\"b,1,0,1\r\n",
     "line 2: not a CSV record of five fields as tessarine-cli writes them"},
    {"CsvQuotedFieldCutShort", "csv", kCsvGood,
     std::string(kHeader) + "b@b.com,\"two\r\nlines,1,0,1\r\n",
     "line 2: the part ends inside this record: it was cut short"},
    {"CsvLineWithoutOffset", "csv", kCsvGood, std::string(kHeader) + "b@b.com,a,1,,1\r\n",
     "line 2: line and offset must be whole numbers (line from 1), or both empty"},
    {"CsvCountZero", "csv", kCsvGood, std::string(kHeader) + "b@b.com,a,1,0,0\r\n",
     "line 2: count must be a whole number from 1"},
    {"CsvCountsOverflow", "csv", kCsvGood,
     std::string(kHeader) + "A@a.com,a,1,0,18446744073709551615\r\n",
     "line 2: the counts of this address add up past the largest count"},
    {"JsonSpaces", "jsonl", kJsonGood,
     "{\"address\": \"a@a.com\",\"source\":\"a\",\"line\":1,\"offset\":0,\"count\":1}\n",
     "line 1: not a JSON line as tessarine-cli writes them"},
    {"JsonLoneSurrogate", "jsonl", kJsonGood,
     "{\"address\":\"a@a.com\",\"source\":\"\\ud800\",\"line\":1,\"offset\":0,\"count\":1}\n",
     "line 1: not a JSON line as tessarine-cli writes them"},
    {"JsonNotUtf8", "jsonl", kJsonGood,
     "{\"address\":\"a@a.com\",\"source\":\"\xFF\",\"line\":1,\"offset\":0,\"count\":1}\n",
     "line 1: not a JSON line as tessarine-cli writes them"},
    {"JsonLineZero", "jsonl", kJsonGood,
     "{\"address\":\"a@a.com\",\"source\":\"a\",\"line\":0,\"offset\":0,\"count\":1}\n",
     "line 1: line and offset must be whole numbers (line from 1), or both null"},
    {"JsonCutShort", "jsonl", kJsonGood,
     kJsonGood + "{\"address\":\"b@b.com\",\"source\":\"a\",\"line\":1,\"offset\":0,\"cou",
     "line 2: the part ends inside this line: it was cut short"},
    {"JsonNoAddress", "jsonl", kJsonGood,
     "{\"address\":\"a\",\"source\":\"a\",\"line\":1,\"offset\":0,\"count\":1}\n",
     "line 1: the address holds no address"},
};
INSTANTIATE_TEST_SUITE_P(Parts, CliMergeDamaged, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliMergeParts, MissingPartStandardInputAndOutputFile) {
  TempDir dir;
  // A part that is not there: status 2, and the -o file is not made.
  RunResult missing = RunProgram({TESSARINE_CLI, "-o", dir / "out", "merge", dir / "nothing"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err, "tessarine-cli: " + (dir / "nothing") + ": no such file\n");
  // Checked before the next run, which writes to the same path.
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  // "-" is standard input, among files, in its place in the order.
  RunOptions options;
  options.input = "B@b.com\nc@c.com\n";
  const RunResult merged =
      RunProgram({TESSARINE_CLI, "-o", dir / "out", "merge", dir.Write("p1", "a@a.com\n"), "-",
                  dir.Write("p2", "b@B.COM\nd@d.com\n")},
                 options);
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  // With -o the addresses go to the file alone.
  EXPECT_EQ(merged.out, "");
  EXPECT_EQ(ReadFile(dir / "out"), "a@a.com\nB@b.com\nc@c.com\nd@d.com\n");
  // Options that mean nothing to a merge are usage errors.
  EXPECT_EQ(RunProgram({TESSARINE_CLI, "--exclude", dir / "p1", "merge", dir / "p1"}).exitCode, 2);
  // By now p1 exists and is a whole text part, so the status can only come from the option, not
  // from a missing or damaged file.
  EXPECT_EQ(RunProgram({TESSARINE_CLI, "--read-documents", "merge", dir / "p1"}).exitCode, 2);
}

// A scan made in parts: list gives the work in the run's own order, each part is scanned on its
// own, and the merge of the parts is byte for byte the one run, in every format.
class CliParts : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir.MakeFolder("data");
    dir.Write("data/GTLD.db", "(?i)com\n(?i)org\n");
    dir.Write("data/CTLD.db", "(?i)de\n");
    // Names whose walk order (ASCII letters without case) is not their byte order; a shared
    // address spelled its own way in each file, so any other order shows.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"tree/b.txt", "b@b.com Shared@X.com"},
        {"tree/A.txt", "a@a.com\r\nSHARED@x.com x@y.org"},
        {"tree/_u/one.txt", "\n\n shared@X.COM u@u.de"},
        {"tree/a-c/two.txt", "sHared@x.com two@t.com b@B.com"},
        {"tree/Ab/z,\"q\".txt", "q@q.com SHAred@x.com"},
        {"tree/ab/three.txt", "three@t.org"},
        {"tree/.hidden/h.txt", "hidden@h.com"},
        {"tree/ab/empty.txt", ""},
    };
    // Several files share a folder, so MakeFolder is called again for one that is there already.
    for (const auto& [name, bytes] : files) {
      dir.MakeFolder(std::filesystem::path(name).parent_path().string());
      dir.Write(name, bytes);
    }
    tree = dir / "tree";
  }
  // Puts the program and the test's lists in front of the arguments. Paths must be complete here;
  // no placeholder is replaced.
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {TESSARINE_CLI, "--data-dir", data});
    return RunProgram(args);
  }

  TempDir dir;
  std::string data;
  std::string tree;
};

// First checks the list itself, then cuts it in three, scans each piece by itself in each format
// and compares the merged result with one scan of the folder.
TEST_F(CliParts, ListedPartsMergeToTheFolderRun) {
  const RunResult list = Cli({"list", "folder", tree});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // The walk's order: each folder's files, then its sub-folders, names without case.
  const std::string expected[] = {"A.txt",       "b.txt",          "_u/one.txt",
                                  "a-c/two.txt", "Ab/z,\"q\".txt", "ab/three.txt"};
  std::vector<std::string> records;
  // Records are split at NUL, the one byte that no path can hold; a line break could be part of a
  // name. Each step starts behind the NUL just found.
  for (size_t at = 0, end; (end = list.out.find('\0', at)) != std::string::npos; at = end + 1) {
    records.push_back(list.out.substr(at, end - at));
  }
  // Stops the test on another number of records, as the loop below uses the same index for both
  // arrays. Six of the eight files are expected: the one in the hidden folder and the empty one
  // are left out.
  ASSERT_EQ(records.size(), std::size(expected)) << list.out;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string path = tree + "/" + expected[i];
    // A record is the size in bytes, a tab and the path as it is, without quotes even for the name
    // that holds a comma and quotes.
    EXPECT_EQ(records[i], std::to_string(std::filesystem::file_size(path)) + "\t" + path);
  }
  // Cut after the second and the fourth file.
  std::vector<std::string> lists = {"", "", ""};
  // Files 0 and 1 go to the first list, 2 and 3 to the second, 4 and 5 to the third. The NUL lost
  // in splitting is put back behind each record, because a list must have it.
  for (size_t i = 0; i < records.size(); ++i) lists[i < 2 ? 0 : i < 4 ? 1 : 2] += records[i] + '\0';
  for (const char* format : {"text", "csv", "jsonl"}) {
    SCOPED_TRACE(format);
    // The scan of the whole folder in one run is what the merged parts must equal.
    const RunResult one = Cli({"--format", format, "folder", tree});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // The merge is run without the data folder: it works on addresses already found.
    std::vector<std::string> merge = {TESSARINE_CLI, "--format", format, "merge"};
    for (size_t i = 0; i < lists.size(); ++i) {
      // Names such as "csv0" and "csv0.list" keep the parts and lists of the three formats apart
      // in the folder.
      const std::string name = std::string(format) + std::to_string(i);
      const RunResult part =
          Cli({"--format", format, "-j", "2", "listed", dir.Write(name + ".list", lists[i])});
      ASSERT_EQ(part.exitCode, 0) << part.err;
      EXPECT_EQ(part.err, "");
      // Added in the order of the lists, which is the order of the walk; merge takes the first
      // spelling and place from it.
      merge.push_back(dir.Write(name, part.out));
    }
    const RunResult merged = RunProgram(merge);
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(merged.out, one.out);
  }
}

TEST_F(CliParts, ListedSkipsVanishedFilesSilentlyAndRejectsOtherLists) {
  // A file gone since the listing adds nothing and no complaint, as in a folder scan.
  const std::string list = "9\t" + (dir / "gone.txt") + '\0' + "20\t" + tree + "/A.txt" + '\0';
  const RunResult part = Cli({"listed", dir.Write("l", list)});
  EXPECT_EQ(part.exitCode, 0);
  EXPECT_EQ(part.err, "");
  EXPECT_EQ(part.out, "a@a.com\nSHARED@x.com\nx@y.org\n");
  // A list of lines is not a list.
  const RunResult lines = Cli({"listed", dir.Write("lines", tree + "/A.txt\n")});
  EXPECT_EQ(lines.exitCode, 2);
  EXPECT_EQ(lines.err, "tessarine-cli: " + (dir / "lines") +
                           ": record 1: not a size, a tab and a path ended by a NUL byte, as "
                           "list folder prints them\n");
  // A list checks the options as its command would.
  EXPECT_EQ(Cli({"-j", "2", "list", "urls", dir / "l"}).exitCode, 2);
  // The list file exists since the first run above, so the status comes from the option: a mask
  // does not go with named files.
  EXPECT_EQ(Cli({"--mask", "*.txt", "list", "file", dir / "l"}).exitCode, 2);
  // Here the option does go with the command, but the excluded path does not exist, and that is
  // refused too.
  EXPECT_EQ(Cli({"--exclude", dir / "none", "list", "folder", tree}).exitCode, 2);
}

TEST_F(CliParts, ListsUrlsAsFetchedAndPathsAsGiven) {
  // Holds a byte order mark, spaces around an address, an empty line, one with only a tab, and a
  // lone CR as a line break. Three entries are left: the mark, the outer spaces and the blank
  // lines are dropped.
  const std::string urls = dir.Write("urls", "\xEF\xBB\xBF  http://a.example/x \r\n\n\t\nb\rc");
  const RunResult listed = Cli({"list", "urls", urls});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // The length is given because the string would otherwise end at the first NUL: 18 bytes of
  // address and its NUL, then two bytes each for b and c, make 23.
  EXPECT_EQ(listed.out, std::string("http://a.example/x\0b\0c\0", 23));
  const RunResult files = Cli({"list", "file", tree + "/b.txt", dir / "gone", "-"});
  EXPECT_EQ(files.exitCode, 0) << files.err;
  // A path that is not there and "-" are listed with size 0 and no error, in the order given; only
  // b.txt has a size to show, 20 bytes.
  EXPECT_EQ(files.out,
            "20\t" + tree + "/b.txt" + '\0' + "0\t" + (dir / "gone") + '\0' + "0\t-" + '\0');
}

}  // namespace
}  // namespace tessarine
