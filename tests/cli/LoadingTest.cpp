// What tessarine-cli loads: the engine alone for plain text (no libcurl either, which only a
// web page needs), the read module once a document needs it, a reader's libraries only once a
// file of its kind is met, never a PDF engine or the window system; and a program without its
// PDF page process or one of its reader modules says so once and reads everything else. The
// loader's own account (LD_DEBUG) of every object the child maps is the evidence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/read/OfficeTestSupport.h"
#include "tests/read/PdfTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::RunOptions;
using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;

struct LoadedRun {
  RunResult result;
  std::set<std::string> objects;  // the file names of every object mapped, without folders
};

class CliLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir.MakeFolder("data");
    dir.Write("data/GTLD.db", "com\nnet\norg\n");
    dir.Write("data/CTLD.db", "de\nuk\n");
    text = dir.Write("plain.txt", "one x@y.com two Second@Mail.org\n");
    page =
        dir.Write("page.html", "<html><body><p>write to <b>web@page.org</b></p></body></html>\n");
    // Enough of a PDF to be taken for one; whether its pages can be read is not the point.
    pdf = dir.Write("paper.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << >> endobj\n%%EOF\n");
    secondPdf =
        dir.Write("second.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << >> endobj\n%%EOF\n");
  }

  // Runs `program` with the arguments and the loader's account of what it maps.
  LoadedRun Run(const std::string& program, const std::vector<std::string>& args) {
    const std::string trace = traces.MakeFolder("trace-" + std::to_string(runs++));
    std::vector<std::string> argv = {program, "--data-dir", data};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.environment.push_back("LD_DEBUG=files");
    options.environment.push_back("LD_DEBUG_OUTPUT=" + trace + "/ld");
    LoadedRun run{RunProgram(argv, options), {}};
    for (const auto& entry : std::filesystem::directory_iterator(trace)) {
      // One file per process; the page processes that the program starts have their own.
      const std::string account = ReadFile(entry.path());
      if (account.find("needed by " + program + " ") == std::string::npos) continue;
      std::istringstream lines(account);
      for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        const std::string name = line.substr(at + 5, line.find_first_of(" \t;", at) - at - 5);
        run.objects.insert(std::filesystem::path(name).filename().string());
      }
    }
    return run;
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    return testing::ReadWholeFile(path.string());
  }

  // A name of a library that only documents, PDFs or a window would need.
  static std::vector<std::string> Mapped(const std::set<std::string>& objects,
                                         const std::vector<std::string>& prefixes) {
    std::vector<std::string> found;
    for (const std::string& object : objects) {
      for (const std::string& prefix : prefixes) {
        if (object.rfind(prefix, 0) == 0) found.push_back(object);
      }
    }
    return found;
  }

  TempDir dir;
  TempDir traces;  // apart, so that a folder scan of dir does not read them
  std::string data, text, page, pdf, secondPdf;
  int runs = 0;
};

const std::vector<std::string> kReaderLibraries = {"libtessarine-read",
                                                   "libgmime",
                                                   "libglib",
                                                   "libarchive",
                                                   "libxml2",
                                                   "libmagic",
                                                   "libexpat",
                                                   "libqpdf",
                                                   "libQt6",
                                                   "libX11",
                                                   "libxcb",
                                                   "libGL",
                                                   "libEGL",
                                                   "libOpenGL",
                                                   "libfontconfig",
                                                   "libfreetype",
                                                   "libharfbuzz",
                                                   "libicu"};
const std::vector<std::string> kWindowLibraries = {
    "libQt6", "libX11", "libxcb", "libGL", "libEGL", "libOpenGL", "libfontconfig", "libharfbuzz"};

TEST_F(CliLoading, PlainTextMapsNoReaderLibrary) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"file", text},
        std::vector<std::string>{"folder", dir.path()}}) {
    const LoadedRun run = Run(TESSARINE_CLI, args);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    // The probe sees what the child maps at all: its C library, at least.
    EXPECT_TRUE(run.objects.count("libc.so.6")) << args.back();
    EXPECT_EQ(Mapped(run.objects, kReaderLibraries), std::vector<std::string>{}) << args.back();
  }
}

TEST_F(CliLoading, DocumentLoadsTheReadModuleButNoWindowOrPdfEngine) {
  const LoadedRun run = Run(TESSARINE_CLI, {"--read-documents", "file", text, page, pdf});
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.out, "x@y.com\nSecond@Mail.org\nweb@page.org\n");
  EXPECT_EQ(run.result.err, "");
  EXPECT_TRUE(run.objects.count("libtessarine-read.so"));
  EXPECT_TRUE(run.objects.count("libxml2.so.2"));
  EXPECT_EQ(Mapped(run.objects, kWindowLibraries), std::vector<std::string>{});
}

// The libraries that one family of readers or another needs, each loaded with its module.
const std::vector<std::string> kFamilyLibraries = {
    "libgmime", "libxml2", "libarchive", "libexpat", "libqpdf", "libsqlite3", "libpff"};

TEST_F(CliLoading, EachKindLoadsItsOwnLibrariesOnly) {
  const std::string docx = dir.Write(
      "letter.docx",
      testing::MakeZip({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                        {"word/document.xml",
                         "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas."
                         "openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>"
                         "office@letter.org</w:t></w:r></w:p></w:body></w:document>"}}));
  const std::string mail = dir.Write(
      "note.eml", "From: sender@mail.org\r\nSubject: hi\r\n\r\nwrite to body@mail.org\r\n");
  const std::string linked =
      dir.Write("linked.pdf", testing::MakePdf({{"", {"mailto:link@paper.org"}}}));
  struct Case {
    std::string file;
    std::string found;                   // the output
    std::vector<std::string> libraries;  // of kFamilyLibraries, what the file loads, by name
  };
  const std::vector<Case> cases = {
      {text, "x@y.com\nSecond@Mail.org\n", {}},
      {page, "web@page.org\n", {"libxml2.so.2"}},
      {mail, "sender@mail.org\nbody@mail.org\n", {"libgmime-3.0.so.0", "libxml2.so.2"}},
      // libxml2 comes with libarchive, which reads XAR archives with it.
      {docx, "office@letter.org\n", {"libarchive.so.13", "libexpat.so.1", "libxml2.so.2"}},
      {linked, "link@paper.org\n", {"libqpdf.so.29"}},
      // No link in it: no PDF library in the program, the pages all the same in the page process.
      {pdf, "", {}},
  };
  for (const Case& c : cases) {
    const LoadedRun run = Run(TESSARINE_CLI, {"--read-documents", "file", c.file});
    EXPECT_EQ(run.result.exitCode, 0) << c.file << run.result.err;
    EXPECT_EQ(run.result.out, c.found) << c.file;
    EXPECT_EQ(run.result.err, "") << c.file;
    EXPECT_TRUE(run.objects.count("libtessarine-read.so")) << c.file;
    EXPECT_EQ(Mapped(run.objects, kFamilyLibraries), c.libraries) << c.file;
    EXPECT_EQ(Mapped(run.objects, kWindowLibraries), std::vector<std::string>{}) << c.file;
  }
}

// An installation without the tessarine-pdf package: the program and its read module, no page
// process beside them.
TEST_F(CliLoading, WithoutPageProcessPdfsAreNamedOnceAndTheRestIsRead) {
  const std::filesystem::path built = std::filesystem::path(TESSARINE_CLI).parent_path();
  const std::string alone = dir.MakeFolder("alone");
  for (const auto& entry : std::filesystem::directory_iterator(built)) {
    const std::string file = entry.path().filename().string();
    if (file == "tessarine-cli" || (file.starts_with("libtessarine-read") && file.ends_with(".so")))
      std::filesystem::copy_file(entry.path(), std::filesystem::path(alone) / file);
  }
  const LoadedRun run = Run(alone + "/tessarine-cli",
                            {"--read-documents", "-j", "2", "file", pdf, text, secondPdf, page});
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.out, "x@y.com\nSecond@Mail.org\nweb@page.org\n");
  EXPECT_EQ(run.result.err,
            "tessarine-cli: PDF files cannot be read: their page process tessarine-pdf-text is "
            "missing or does not start (install the package tessarine-pdf)\n");
  EXPECT_EQ(Mapped(run.objects, kWindowLibraries), std::vector<std::string>{});

  // Without the module of one family of readers, its kinds are plain text, said once, and the
  // others are read as before.
  std::filesystem::remove(std::filesystem::path(alone) / "libtessarine-read-html.so");
  const std::string secondPage = dir.Write("second.html", "<p>more@page.org</p>\n");
  const LoadedRun noHtml = Run(alone + "/tessarine-cli",
                               {"--read-documents", "-j", "2", "file", page, text, secondPage});
  EXPECT_EQ(noHtml.result.exitCode, 0) << noHtml.result.err;
  EXPECT_EQ(noHtml.result.out, "web@page.org\nx@y.com\nSecond@Mail.org\nmore@page.org\n");
  EXPECT_TRUE(noHtml.result.err.starts_with("tessarine-cli: HTML pages are read as plain text: "))
      << noHtml.result.err;
  EXPECT_EQ(std::count(noHtml.result.err.begin(), noHtml.result.err.end(), '\n'), 1)
      << noHtml.result.err;
  EXPECT_FALSE(noHtml.objects.count("libxml2.so.2"));

  // Without the read module too, documents are plain text, said once.
  std::filesystem::remove(std::filesystem::path(alone) / "libtessarine-read.so");
  const LoadedRun bare = Run(alone + "/tessarine-cli", {"--read-documents", "file", text, page});
  EXPECT_EQ(bare.result.exitCode, 0) << bare.result.err;
  EXPECT_EQ(bare.result.out, "x@y.com\nSecond@Mail.org\nweb@page.org\n");
  EXPECT_NE(bare.result.err.find("documents, mail and archives are read as plain text"),
            std::string::npos)
      << bare.result.err;
}

}  // namespace
}  // namespace tessarine
