// What tessarine-cli loads: the engine alone for plain text (no libcurl either, which only a
// web page needs), the read module and the readers' libraries only once a document needs them,
// never a PDF engine or the window system; and a
// program without its PDF page process says so once and reads everything else. The loader's own
// account (LD_DEBUG) of every object the child maps is the evidence.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// An installation without the tessarine-pdf package: the program and its read module, no page
// process beside them.
TEST_F(CliLoading, WithoutPageProcessPdfsAreNamedOnceAndTheRestIsRead) {
  const std::filesystem::path built = std::filesystem::path(TESSARINE_CLI).parent_path();
  const std::string alone = dir.MakeFolder("alone");
  for (const char* file : {"tessarine-cli", "libtessarine-read.so"}) {
    std::filesystem::copy_file(built / file, std::filesystem::path(alone) / file);
  }
  const LoadedRun run = Run(alone + "/tessarine-cli",
                            {"--read-documents", "-j", "2", "file", pdf, text, secondPdf, page});
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.out, "x@y.com\nSecond@Mail.org\nweb@page.org\n");
  EXPECT_EQ(run.result.err,
            "tessarine-cli: PDF files cannot be read: their page process tessarine-pdf-text is "
            "missing or does not start (install the package tessarine-pdf)\n");
  EXPECT_EQ(Mapped(run.objects, kWindowLibraries), std::vector<std::string>{});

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
