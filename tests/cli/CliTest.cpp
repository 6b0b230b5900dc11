// tessarine-cli end to end: the built program runs as a child process on small files in a
// temporary folder, with its own top-level-domain lists, and is judged by its exit status,
// standard output, standard error and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::ReadWholeFile;
using testing::RunOptions;
using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;

// Runs the program with these arguments and the given standard input, optionally with a limit
// on the size of any file it writes.
RunResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 rlim_t fileSizeLimit = RLIM_INFINITY) {
  std::vector<std::string> argv = {TESSARINE_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.input = input;
  options.fileSizeLimit = fileSizeLimit;
  return RunProgram(argv, options);
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Gives each test its own folder with two small domain lists and three input files, so the outcome
// does not depend on lists installed on the machine. The tests pass the list folder with
// --data-dir.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir.MakeFolder("data");
    dir.Write("data/GTLD.db", "com\nnet\norg\n");
    dir.Write("data/CTLD.db", "de\nuk\n");
    a = dir.Write("a.txt", "x@y.com Second@Mail.org\n");
    b = dir.Write("b.txt", testing::Utf16LeFile(u"second@mail.org z@q.de\r\nX@Y.COM x@y.com"));
    c = dir.Write("c.txt", "first@c.net");
  }

  TempDir dir;
  std::string data, a, b, c;
  // a, b and c in that order: first spellings, each address once, LF line ends.
  const std::string abc = "x@y.com\nSecond@Mail.org\nz@q.de\nfirst@c.net\n";
};

// The plain case that the later tests vary: success, one merged list on standard output and
// silence on standard error.
TEST_F(Cli, FilesGiveOneResultInOrderFound) {
  const RunResult r = RunCli({"--data-dir", data, "file", a, b, c});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, abc);
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, OptionsAnywhereOnTheLine) {
  const std::string o = dir / "out.txt";
  // Options come before the command, after it and between paths. The third line also gives the
  // data folder a trailing slash and ends the options with "--" before the command itself.
  const std::vector<std::vector<std::string>> lines = {
      {"file", a, "--data-dir", data, b, c},
      {"file", a, b, c, "--data-dir", data},
      {"--data-dir", data + "/", "--", "file", a, b, c},
      {"file", "-o", o, a, b, "--data-dir", data, c},
      {"-o", o, "--data-dir", data, "file", a, b, c},
  };
  for (const auto& line : lines) {
    // Removed before each run, so that a file left by an earlier line cannot pass for this line's
    // output.
    std::filesystem::remove(o);
    const RunResult r = RunCli(line);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const bool toFile = std::find(line.begin(), line.end(), "-o") != line.end();
    EXPECT_EQ(toFile ? ReadWholeFile(o) : r.out, abc) << line[0] << " " << line[1];
    if (toFile) {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(Cli, DoubleDashLetsAPathLookLikeAnOption) {
  dir.Write("-odd.txt", "odd@name.org");
  const std::filesystem::path previous = std::filesystem::current_path();
  // The path must begin with a dash to look like an option, so it has to be relative, and the
  // child inherits this process's current folder. The old folder is put back before the checks, as
  // the temporary one goes away with the fixture.
  std::filesystem::current_path(dir.path());
  const RunResult r = RunCli({"--data-dir", data, "file", "--", "-odd.txt"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "odd@name.org\n");
}

// One run of the text command: the bytes on standard input and the exact standard output they must
// give. The name becomes the end of the test's name.
struct StdinCase {
  const char* name;
  std::string input;
  std::string out;
};

class CliText : public Cli, public ::testing::WithParamInterface<StdinCase> {};

TEST_P(CliText, ReadsStandardInput) {
  const RunResult r = RunCli({"text", "--data-dir", data}, GetParam().input);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "");
}

// The first invalid UTF-8 literal is split after \xFF because a hex escape would take the
// following "a" as another digit. Stray bytes beside an address leave it intact, but one inside
// gives no address. The NUL case needs the s suffix, since a plain literal would end at the NUL
// when made into a string.
const StdinCase kStdinCases[] = {
    {"Plain", "write to a@b.com or C@D.org.\n", "a@b.com\nC@D.org\n"},
    {"FirstSpellingOnce", "Mary@X.org mary@x.org MARY@X.ORG", "Mary@X.org\n"},
    {"InvalidUtf8", "\xFF"s + "a@b.com\xFE x\xC3 c@d.org\xE2\x82", "a@b.com\nc@d.org\n"},
    {"InvalidUtf8InsideAddress", "a\xFF@b.com c@d.\xC3org", ""},
    {"CrLfInput", "a@b.com\r\nc@d.org\r\n", "a@b.com\nc@d.org\n"},
    {"Blank", " \n\t\r\n", ""},
    {"Empty", "", ""},
    {"NulInInput", "a@b.com\0c@d.org"s, "a@b.com\nc@d.org\n"},
};

// gtest accepts only letters, digits and underscores in these names, so a new case's name must
// keep to them.
INSTANTIATE_TEST_SUITE_P(Cases, CliText, ::testing::ValuesIn(kStdinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The list is normalised as at start-up: the whole text trimmed (so the first entry loses its
// blanks) and, of entries equal but for case, the first one kept.
TEST_F(Cli, ExcludeFileSwitchesFilterOnWithNormalisedList) {
  const std::string list = dir.Write("exclude.txt", "\n\n   *@spam.com\nNOREPLY\nnoreply\n");
  const RunResult r = RunCli({"text", "--exclude", list, "--data-dir", data},
                             "a@spam.com b@Spam.com noreply@x.org NOREPLY@x.org ok@x.org");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "noreply@x.org\nok@x.org\n");
  EXPECT_EQ(ReadWholeFile(list), "\n\n   *@spam.com\nNOREPLY\nnoreply\n") << "left as it was";
}

TEST_F(Cli, ExcludeFileInUtf16AppliesToFiles) {
  const std::string list = dir.Write("exclude.txt", testing::Utf16BeFile(u"*@MAIL.ORG\r\nfirst"));
  const RunResult r = RunCli({"--exclude", list, "--data-dir", data, "file", a, b, c});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "x@y.com\nz@q.de\n");
}

// An empty entry must not act as a pattern that matches everything, so a list of blanks leaves the
// whole result.
TEST_F(Cli, BlankExcludeFileExcludesNothing) {
  const std::string list = dir.Write("exclude.txt", "\r\n  \r\n");
  const RunResult r = RunCli({"--exclude", list, "--data-dir", data, "file", a, b, c});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, abc);
}

TEST_F(Cli, MissingExcludeFileIsAnError) {
  const RunResult r = RunCli({"--exclude", dir / "none.txt", "--data-dir", data, "file", a});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, dir / "none.txt")) << r.err;
}

TEST_F(Cli, OutputFileHoldsExactlyTheAddresses) {
  const std::string o = dir / "out.txt";
  const RunResult r = RunCli({"--data-dir", data, "-o", o, "file", a, b, c});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadWholeFile(o), abc);
}

TEST_F(Cli, OutputFileIsReplacedWhole) {
  // The old content is far longer than the new, so writing over it in place without cutting it
  // would leave a tail of z. The second run finds no address and must still leave an empty file,
  // not the previous result.
  const std::string o = dir.Write("out.txt", std::string(10'000, 'z') + "\r\n");
  RunResult r = RunCli({"--data-dir", data, "-o", o, "file", c});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(o), "first@c.net\n");
  r = RunCli({"--data-dir", data, "-o", o, "text"}, "no address");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(o));
  EXPECT_EQ(ReadWholeFile(o), "");
}

// A write that fails part-way (here: past the file size limit, which binds even the superuser)
// leaves the old file whole and no temporary file behind.
TEST_F(Cli, FailedOutputWriteKeepsOldFile) {
  const std::string folder = dir.MakeFolder("out");
  const std::string o = dir.Write("out/out.txt", "OLD\n");
  const RunResult r = RunCli({"--data-dir", data, "-o", o, "file", a, b, c}, "", 8);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, o)) << r.err;
  EXPECT_EQ(ReadWholeFile(o), "OLD\n");
  // The old file is the one entry expected; a temporary file left beside it would make two.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1);
}

// The output's folder is not created on the user's behalf: the run fails and names the path.
TEST_F(Cli, OutputIntoMissingFolderFails) {
  const std::string o = dir / "no-such-folder/out.txt";
  const RunResult r = RunCli({"--data-dir", data, "-o", o, "file", a});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, o)) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

// Uses lstat so that a symbolic link is judged itself and not by its target. A path that cannot be
// examined gives 0, which fails the link and FIFO checks.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(Cli, OutputFileKeepsItsPermissions) {
  // None of these is the usual 0644, so a new file put in the old one's place with default
  // permissions would be noticed. The mask 07777 leaves out the file type bits.
  for (const mode_t mode : {0600, 0640, 0604}) {
    const std::string o = dir.Write("out.txt", "old\n");
    ASSERT_EQ(::chmod(o.c_str(), mode), 0);
    const RunResult r = RunCli({"--data-dir", data, "-o", o, "file", c});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadWholeFile(o), "first@c.net\n");
    EXPECT_EQ(ModeOf(o) & 07777, mode);
  }
}

TEST_F(Cli, NewOutputFileGetsTheUsualMode) {
  // The child inherits the umask, so it is fixed here to make the result predictable: 0666 without
  // 022 is 0644. It belongs to the whole process and is restored before the checks.
  const mode_t mask = ::umask(022);
  const RunResult r = RunCli({"--data-dir", data, "-o", dir / "new.txt", "file", c});
  ::umask(mask);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ModeOf(dir / "new.txt") & 07777, 0644u);
}

TEST_F(Cli, OutputThroughSymlinkWritesItsTarget) {
  const std::string target = dir.Write("target.txt", "old\n");
  const std::string link = dir.MakeSymlink("link.txt", target);
  const RunResult r = RunCli({"--data-dir", data, "-o", link, "file", c});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Replacing the link by a regular file would also give the right content when read through it,
  // so the link's own type is checked as well as the target's text.
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
  EXPECT_EQ(ReadWholeFile(target), "first@c.net\n");
}

// A FIFO is written into, not replaced by a file that its reader would never see.
TEST_F(Cli, OutputIntoFifoWritesIntoIt) {
  const std::string fifo = dir.MakeFifo("out.fifo");
  // The reading end is opened first because opening a FIFO for writing waits for a reader;
  // O_NONBLOCK lets this open succeed without a writer. The short result fits in the pipe's
  // buffer, so the program can finish before anything is read.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const RunResult r = RunCli({"--data-dir", data, "-o", fifo, "file", a, b, c});
  std::string received(4096, '\0');
  const ssize_t n = ::read(reader, received.data(), received.size());
  ::close(reader);
  // A failed read gives -1 and an ended one 0; both become an empty string, which the comparison
  // below reports.
  received.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(received, abc);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

// The file inside shows that the folder was neither replaced nor emptied.
TEST_F(Cli, OutputOntoFolderFails) {
  const std::string folder = dir.MakeFolder("out");
  dir.Write("out/keep.txt", "keep");
  const RunResult r = RunCli({"--data-dir", data, "-o", folder, "file", a});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, folder)) << r.err;
  EXPECT_EQ(ReadWholeFile(dir / "out/keep.txt"), "keep");
}

TEST_F(Cli, HelpAnywhere) {
  // Help wins over a complete command and even over an unknown one. The first element spells out
  // its type because the braced list's type is deduced from it.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--help"}, {"-h"}, {"file", a, "--help"}, {"bogus", "--help"}}) {
    const RunResult r = RunCli(line);
    EXPECT_EQ(r.exitCode, 0) << line.back();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: tessarine-cli", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Cli, Version) {
  const RunResult r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "tessarine-cli 1.2.0.0\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, MissingPathIsNamedAndOthersStillScanned) {
  // A folder counts as a path that names no file, with the same status as a missing one. The paths
  // on either side of it must still give their addresses.
  for (const std::string& missing : {dir / "missing.txt", dir.MakeFolder("a-folder")}) {
    const RunResult r = RunCli({"--data-dir", data, "file", a, missing, c});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "x@y.com\nSecond@Mail.org\nfirst@c.net\n");
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_TRUE(Contains(r.err, missing)) << r.err;
  }
}

// Reading a FIFO would wait for a writer that never comes; it gives nothing instead.
TEST_F(Cli, FifoPathDoesNotBlockTheOthers) {
  const std::string fifo = dir.MakeFifo("pipe");
  const RunResult r = RunCli({"--data-dir", data, "file", a, fifo, c});
  EXPECT_EQ(r.out, "x@y.com\nSecond@Mail.org\nfirst@c.net\n");
}

// Paths that name something other than a readable file: each is told on standard error, with
// what is wrong, while the other paths are still scanned. One that names no file at all (a
// folder too) gives status 2, one that cannot be read 1; no path is ever waited on.
struct HostileCase {
  const char* name;
  // The file command's exit status when this path stands among readable ones.
  int status;
  // The text after the path in the error line, compared in full.
  std::string problem;
  // Set for a case that relies on permission bits, which do not hold back the superuser.
  bool needsUnprivileged = false;
};

// gtest finds this by the argument's type and uses it in failure messages; without it the struct
// would be shown as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs both tests below on each kind of path, once as an input and once as the exclude list. The
// path is made inside the test, since the temporary folder does not exist yet when the table of
// cases is built.
class CliHostilePath : public Cli, public ::testing::WithParamInterface<HostileCase> {
 protected:
  std::string Make() {
    const std::string name = GetParam().name;
    if (name == "Missing") return dir / "missing.txt";
    if (name == "DanglingLink") return dir.MakeSymlink("dangling", dir / "nothing");
    if (name == "Folder") return dir.MakeFolder("folder");
    if (name == "LinkToFolder") return dir.MakeSymlink("to-folder", dir.MakeFolder("folder"));
    if (name == "Fifo") return dir.MakeFifo("fifo");
    if (name == "LinkToFifo") return dir.MakeSymlink("to-fifo", dir.MakeFifo("fifo"));
    if (name == "Device") return "/dev/null";
    // A regular file whose every read fails: nothing is mapped at the address 0.
    if (name == "ReadFails") return "/proc/self/mem";
    // Reached by NoReadPermission, and by any name not handled above, so a new case needs its own
    // line before this one. The file holds an address that would show in the output if it were
    // read.
    const std::string locked = dir.Write("locked.txt", "locked@y.com");
    ::chmod(locked.c_str(), 0);
    return locked;
  }
  void SetUp() override {
    // The base class makes the files that the tests use, so it must run first. A skip in SetUp
    // keeps the test body from running.
    Cli::SetUp();
    if (GetParam().needsUnprivileged && ::geteuid() == 0) {
      GTEST_SKIP() << "the superuser reads every file";
    }
  }
};

TEST_P(CliHostilePath, FileCommandNamesItAndScansTheOthers) {
  const std::string path = Make();
  const RunResult r = RunCli({"--data-dir", data, "file", a, path, c});
  EXPECT_EQ(r.exitCode, GetParam().status);
  EXPECT_EQ(r.out, "x@y.com\nSecond@Mail.org\nfirst@c.net\n");
  EXPECT_EQ(r.err, "tessarine-cli: " + path + ": " + GetParam().problem + "\n");
}

// The user asked for addresses to be left out: printing them anyway would be wrong.
TEST_P(CliHostilePath, ExcludeFileThatCannotBeReadPrintsNothing) {
  const std::string path = Make();
  const RunResult r = RunCli({"--exclude", path, "--data-dir", data, "file", a});
  // The status is 2 for each kind of path here, also for those where the file command gives 1.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(CountLines(r.err), 1) << r.err;
  EXPECT_TRUE(Contains(r.err, path)) << r.err;
}

// Links take the outcome of what they lead to, so each linked case repeats the problem of its
// direct one. A new row needs a matching branch in Make().
const HostileCase kHostileCases[] = {
    {"Missing", 2, "no such file"},
    {"DanglingLink", 2, "no such file"},
    {"Folder", 2, "is a folder"},
    {"LinkToFolder", 2, "is a folder"},
    {"Fifo", 1, "cannot be read: it is a FIFO"},
    {"LinkToFifo", 1, "cannot be read: it is a FIFO"},
    {"Device", 1, "cannot be read: it is a device"},
    {"ReadFails", 1, "cannot be read: Input/output error"},
    {"NoReadPermission", 1, "cannot be read: Permission denied", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliHostilePath, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, StatusIsTheHighestOfThePaths) {
  const std::string fifo = dir.MakeFifo("fifo"), missing = dir / "missing.txt";
  // Both orders are tried, since a program that kept the first or the last status would pass one
  // of them. The FIFO alone gives 1 and the missing file 2, so the result is 2 either way.
  for (const auto& paths : {std::vector<std::string>{fifo, missing}, {missing, fifo}}) {
    const RunResult r = RunCli({"--data-dir", data, "file", paths[0], c, paths[1]});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "first@c.net\n");
    EXPECT_EQ(CountLines(r.err), 2) << r.err;
  }
  // Two failures of status 1 stay at 1: statuses are not added up.
  const RunResult r = RunCli({"--data-dir", data, "file", fifo, c, "/dev/null"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(CountLines(r.err), 2) << r.err;
}

// A command line that must be refused. The argument "A" stands for the path of a.txt, which is
// known only once the fixture has made its folder.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, PrintsUsageOnStandardErrorWithStatus2) {
  std::vector<std::string> args = GetParam().args;
  for (auto& arg : args) {
    if (arg == "A") arg = a;
  }
  // Standard input holds an address, so a wrong command line that was run as the text command
  // after all would show in the output.
  const RunResult r = RunCli(args, "a@b.com");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "Usage: tessarine-cli")) << r.err;
}

// The last three end with an option whose value is absent; the command and path before it are
// complete, so the absent value is the sole reason for refusal.
const UsageCase kUsageCases[] = {
    {"UnknownOption", {"--bogus", "file", "A"}},
    {"UnknownShortOption", {"file", "-x", "A"}},
    {"UnknownCommand", {"frobnicate", "A"}},
    {"NoCommand", {}},
    {"FileWithoutPath", {"file"}},
    {"TextWithPath", {"text", "A"}},
    {"DataDirWithoutValue", {"file", "A", "--data-dir"}},
    {"ExcludeWithoutValue", {"file", "A", "--exclude"}},
    {"OutputWithoutValue", {"file", "A", "-o"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, DataDirWithoutListsWarnsAndFindsNothing) {
  // With no known top-level domain no candidate counts as an address. The run still succeeds, so
  // the warning that names the folder is what tells the user why the result is empty.
  const std::string empty = dir.MakeFolder("empty");
  const RunResult r = RunCli({"--data-dir", empty, "file", a, b, c});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "warning")) << r.err;
  EXPECT_TRUE(Contains(r.err, empty)) << r.err;
}

TEST_F(Cli, UnreadableListFileIsAnError) {
  // The list is removed first because a FIFO cannot be made where a file already stands. A list
  // that exists but cannot be read ends the run with status 1, unlike the absent lists above,
  // which give a warning.
  std::filesystem::remove(dir / "data/GTLD.db");
  dir.MakeFifo("data/GTLD.db");
  const RunResult r = RunCli({"--data-dir", data, "file", a});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "Cannot open file \"" + (dir / "data/GTLD.db") + "\". ")) << r.err;
}

}  // namespace
}  // namespace tessarine
