// documents-read-driver [--per-file] DIR: reads every file under DIR through the read layer, in
// one thread, with the default budgets, and prints per kind (as recognised) how many files and
// bytes went in, how many bytes of text came out and how much CPU time the reading took (the
// thread's own, which other programs on the machine do not inflate): where the time of a
// documents scan goes, without the extraction, the walk or the output. PDF pages are laid out
// in this thread too, not in page processes, so that their time is counted. With --per-file,
// one line per file instead: CPU seconds, bytes, path, tab-separated (what bench/pool-model.py
// reads). Built by bench/documents-bench.sh; see bench/DOCUMENTS.md.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "read/Documents.h"
#include "read/PdfTextProcess.h"
#include "read/Recognize.h"

namespace {

struct Tally {
  size_t files = 0;
  size_t bytesIn = 0;
  size_t textOut = 0;
  double seconds = 0;
};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct CountTexts : tessarine::DocumentTexts {
  size_t bytes = 0;
  bool Text(std::string_view, std::string_view utf8) override {
    bytes += utf8.size();
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool perFile = argc == 3 && std::string(argv[1]) == "--per-file";
  if (argc != 2 && !perFile) {
    std::fprintf(stderr, "usage: documents-read-driver [--per-file] DIR\n");
    return 2;
  }
  const char* const dir = argv[argc - 1];
  tessarine::SetPdfTextProgram("");
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::map<std::string, Tally> tallies;
  Tally total;
  for (const auto& path : paths) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const double start = ThreadCpuSeconds();
    const tessarine::DocumentKind kind = tessarine::RecognizeDocument(path.string(), bytes);
    CountTexts texts;
    tessarine::ReadDocumentAs(kind, path.filename().string(), bytes, {}, texts);
    const double seconds = ThreadCpuSeconds() - start;
    if (perFile) std::printf("%.6f\t%zu\t%s\n", seconds, bytes.size(), path.c_str());
    for (Tally* tally : {&tallies[std::string(tessarine::KindName(kind))], &total}) {
      tally->files += 1;
      tally->bytesIn += bytes.size();
      tally->textOut += texts.bytes;
      tally->seconds += seconds;
    }
  }
  if (perFile) return 0;
  std::printf(
      "| kind | files | in (MB) | text out (MB) | CPU (s) | MB/s in per CPU second | files per CPU "
      "second |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  auto row = [](const std::string& name, const Tally& t) {
    std::printf("| %s | %zu | %.1f | %.1f | %.2f | %.1f | %.0f |\n", name.c_str(), t.files,
                t.bytesIn / 1e6, t.textOut / 1e6, t.seconds, t.bytesIn / 1e6 / t.seconds,
                t.files / t.seconds);
  };
  for (const auto& [name, tally] : tallies) row(name, tally);
  row("all", total);
  return 0;
}
