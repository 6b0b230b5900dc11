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

TEST(CliOcr, OptionsApplyWhereDocumentsAreReadAndLanguagesAreNamesOnly) {
  TempDir dir;
  const std::string text = dir.Write("a.txt", "ann@example.com");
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
    std::vector<std::string> argv = {TESSARINE_CLI};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const testing::RunResult run = RunProgram(argv);
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.out, "ann@example.com\n");
    }
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
  }
}

TEST(CliOcr, ALanguageWithoutDataIsNamedOnceAndTheStatusIsUnchanged) {
  TempDir dir;
  const std::string first = dir.Write("one.png", GreyPng(64, 32));
  const std::string second = dir.Write("two.png", GreyPng(32, 64));
  const std::string text = dir.Write("a.txt", "ann@example.com");
  const testing::RunResult run =
      RunProgram({TESSARINE_CLI, "--ocr-lang", "xyz", "-j", "2", "file", first, text, second});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "ann@example.com\n");
  EXPECT_EQ(run.err,
            "tessarine-cli: text in pictures cannot be read in \"xyz\": its language data is "
            "missing (install tesseract's language packages, tesseract-ocr-LANG)\n");
}

// A picture whose bytes hold an address as text (a comment in a plain PNM) gives it without the
// option, as it always did, and with the option gives what its pixels show (here nothing).
TEST(CliOcr, APictureIsReadAsTextWithoutTheOption) {
  TempDir dir;
  const std::string png =
      dir.Write("blank.pgm", "P2\n# ann@example.com\n4 2\n255\n255 255 255 255\n255 255 255 255\n");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--read-documents"}}) {
    std::vector<std::string> argv = {TESSARINE_CLI};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"file", png});
    const testing::RunResult run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "ann@example.com\n");
  }
  const testing::RunResult ocr = RunProgram({TESSARINE_CLI, "--ocr", "file", png});
  EXPECT_EQ(ocr.exitCode, 0) << ocr.err;
  EXPECT_EQ(ocr.out, "");
}

}  // namespace
}  // namespace tessarine
