// tessarine-cli --ocr and --ocr-lang as a script uses them: where they apply, a language without
// data named once on standard error with the exit status unchanged, and a picture's result
// without the option exactly as before.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/read/PictureFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::GreyPng;
using testing::RunProgram;
using testing::TempDir;

// The command line with top-level-domain lists of the test's own: the lists beside the program
// are not built in every build folder (the sanitizer build makes the suites alone).
class OcrCli {
 public:
  OcrCli() : data_(dir.MakeFolder("data")) {
    dir.Write("data/GTLD.db", "com\n");
    dir.Write("data/CTLD.db", "de\n");
  }
  testing::RunResult Run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {TESSARINE_CLI, "--data-dir", data_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv);
  }

  TempDir dir;

 private:
  std::string data_;
};

TEST(CliOcr, OptionsApplyWhereDocumentsAreReadAndLanguagesAreNamesOnly) {
  const OcrCli cli;
  const std::string text = cli.dir.Write("a.txt", "ann@example.com");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string errorPart;
  };
  const std::vector<Case> cases = {
      {{"--ocr", "text"}, 2, "--ocr applies to file, folder, listed and urls"},
      {{"--ocr-lang", "eng", "merge", text}, 2, "--ocr applies to file, folder, listed and urls"},
      {{"--ocr-lang", "../../etc/x", "file", text}, 2, "--ocr-lang needs languages"},
      {{"--ocr-lang", "eng+", "file", text}, 2, "--ocr-lang needs languages"},
      {{"--ocr-lang"}, 2, "--ocr-lang needs languages"},
      {{"--ocr", "file", text}, 0, ""},
      {{"--ocr-lang", "eng+deu", "file", text}, 0, ""},
  };
  for (const Case& c : cases) {
    const testing::RunResult run = cli.Run(c.arguments);
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.out, "ann@example.com\n");
    }
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
  }
}

TEST(CliOcr, ALanguageWithoutDataIsNamedOnceAndTheStatusIsUnchanged) {
  const OcrCli cli;
  const std::string first = cli.dir.Write("one.png", GreyPng(64, 32));
  const std::string second = cli.dir.Write("two.png", GreyPng(32, 64));
  const std::string text = cli.dir.Write("a.txt", "ann@example.com");
  const testing::RunResult run =
      cli.Run({"--ocr-lang", "xyz", "-j", "2", "file", first, text, second});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "ann@example.com\n");
  EXPECT_EQ(run.err,
            "tessarine-cli: text in pictures cannot be read in \"xyz\": its language data is "
            "missing (install tesseract's language packages, tesseract-ocr-LANG)\n");
}

// A picture whose bytes hold an address as text (a comment in a plain PNM) gives it without the
// option, as it always did, and with the option gives what its pixels show (here nothing).
TEST(CliOcr, APictureIsReadAsTextWithoutTheOption) {
  const OcrCli cli;
  const std::string png = cli.dir.Write(
      "blank.pgm", "P2\n# ann@example.com\n4 2\n255\n255 255 255 255\n255 255 255 255\n");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--read-documents"}}) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"file", png});
    const testing::RunResult run = cli.Run(arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "ann@example.com\n");
  }
  const testing::RunResult ocr = cli.Run({"--ocr", "file", png});
  EXPECT_EQ(ocr.exitCode, 0) << ocr.err;
  EXPECT_EQ(ocr.out, "");
}

}  // namespace
}  // namespace tessarine
