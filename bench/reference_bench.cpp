// reference-bench: the throughput of the literal extraction algorithm, the yardstick that
// tessarine-cli is compared with. Per candidate it does what the algorithm's description does,
// cost and all: the strict address pattern is compiled anew and searched; then, for each entry
// of GTLD.db and then CTLD.db in file order, "\." + entry + "$" is compiled anew and searched
// until one matches; the duplicate test walks the result lines one by one, comparing with
// ASCII letter case ignored. Only the candidate pattern is compiled once, for the whole text.
//
//   reference-bench [--data-dir DIR] [--bytes N] [--slice-out FILE] [--addresses-out FILE]
//                   CORPUS
//
// Reads the first N bytes of CORPUS (default 2,000,000), cut back to the last line feed,
// decodes them as the program reads a file, and extracts. Prints key=value lines: bytes,
// candidates, addresses, seconds (extraction only), mb_per_s (10^6 bytes per second).
// --slice-out writes the raw slice (so tessarine-cli can scan the very same bytes) and
// --addresses-out the addresses found, one per line, for comparison.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DataFolder.h"
#include "engine/Extract.h"
#include "engine/Text.h"
#include "engine/TextFile.h"
#include "engine/Validation.h"

namespace {

// The same bounds on one search as the program's regular-expression layer.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

struct Pcre2Contexts {
  pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
  pcre2_match_context* match = pcre2_match_context_create(nullptr);
  Pcre2Contexts() {
    pcre2_set_newline(compile, PCRE2_NEWLINE_ANY);
    pcre2_set_match_limit(match, kMatchLimit);
    pcre2_set_depth_limit(match, kDepthLimit);
    pcre2_set_heap_limit(match, kHeapLimitKiB);
  }
  ~Pcre2Contexts() {
    pcre2_compile_context_free(compile);
    pcre2_match_context_free(match);
  }
};

const Pcre2Contexts& Contexts() {
  static const Pcre2Contexts contexts;
  return contexts;
}

pcre2_code* Compile(std::string_view pattern, uint32_t options) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                       &errorCode, &errorOffset, Contexts().compile);
}

// The literal test: compile the pattern (UTF mode, case-sensitive), search once for a
// non-empty match, throw the compiled pattern away.
bool RegexMatches(std::string_view input, std::string_view pattern) {
  if (pattern.empty()) return false;
  pcre2_code* code = Compile(pattern, PCRE2_UTF);
  if (!code) return false;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), 0,
                             PCRE2_NOTEMPTY, data, Contexts().match);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return rc >= 0;
}

bool IsValidEmail(std::string_view address, const std::vector<std::string>& generic,
                  const std::vector<std::string>& country) {
  if (!RegexMatches(address, tessarine::StrictAddressPattern)) return false;
  for (const auto* list : {&generic, &country}) {
    for (const auto& raw : *list) {
      const std::string_view entry = tessarine::Trim(raw);
      if (entry.empty()) continue;
      if (RegexMatches(address, "\\." + std::string(entry) + "$")) return true;
    }
  }
  return false;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

struct Result {
  size_t candidates = 0;
  std::vector<std::string> lines;
};

Result Extract(std::string_view text, const std::vector<std::string>& generic,
               const std::vector<std::string>& country) {
  Result result;
  pcre2_code* scan =
      Compile(tessarine::CandidatePattern, PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_UTF);
  if (!scan) return result;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(scan, nullptr);
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  size_t offset = 0;
  // The text is checked for valid UTF-8 once, on the first search; later searches of the same
  // text skip the check.
  uint32_t checked = 0;
  while (offset <= text.size()) {
    const int rc = pcre2_match(scan, subject, text.size(), offset, PCRE2_NOTEMPTY | checked, data,
                               Contexts().match);
    if (rc < 0) break;
    checked = PCRE2_NO_UTF_CHECK;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::string_view candidate = text.substr(ovector[0], ovector[1] - ovector[0]);
    offset = ovector[1];
    ++result.candidates;
    if (!IsValidEmail(candidate, generic, country)) continue;
    bool duplicate = false;
    for (const auto& line : result.lines) {
      if (EqualIgnoringAsciiCase(line, candidate)) {
        duplicate = true;
        break;
      }
    }
    if (!duplicate) result.lines.emplace_back(candidate);
  }
  pcre2_match_data_free(data);
  pcre2_code_free(scan);
  return result;
}

std::vector<std::string> ReadList(const std::string& path) {
  tessarine::TextFileLines file = tessarine::ReadTextFileLines(path);
  if (!file.ok()) {
    std::fprintf(stderr, "reference-bench: warning: %s: %s\n", path.c_str(), file.error().c_str());
    return {};
  }
  return std::move(file).value();
}

int Usage() {
  std::fprintf(stderr,
               "usage: reference-bench [--data-dir DIR] [--bytes N] [--slice-out FILE] "
               "[--addresses-out FILE] CORPUS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir = tessarine::DataDir();
  size_t limit = 2'000'000;
  std::string corpus, sliceOut, addressesOut;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
      if (dataDir.empty() || dataDir.back() != '/') dataDir += '/';
    } else if (arg == "--bytes" && i + 1 < argc) {
      limit = std::strtoull(argv[++i], nullptr, 0);
    } else if (arg == "--slice-out" && i + 1 < argc) {
      sliceOut = argv[++i];
    } else if (arg == "--addresses-out" && i + 1 < argc) {
      addressesOut = argv[++i];
    } else if (corpus.empty() && !arg.empty() && arg[0] != '-') {
      corpus = arg;
    } else {
      return Usage();
    }
  }
  if (corpus.empty() || limit == 0) return Usage();

  std::string slice(limit, '\0');
  {
    std::ifstream in(corpus, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "reference-bench: cannot open %s\n", corpus.c_str());
      return 1;
    }
    in.read(slice.data(), static_cast<std::streamsize>(limit));
    slice.resize(static_cast<size_t>(in.gcount()));
  }
  if (slice.size() == limit) {
    const size_t lastLineFeed = slice.rfind('\n');
    if (lastLineFeed != std::string::npos) slice.resize(lastLineFeed + 1);
  }
  if (!sliceOut.empty()) {
    std::ofstream out(sliceOut, std::ios::binary | std::ios::trunc);
    out.write(slice.data(), static_cast<std::streamsize>(slice.size()));
    if (!out) {
      std::fprintf(stderr, "reference-bench: cannot write %s\n", sliceOut.c_str());
      return 1;
    }
  }

  const std::vector<std::string> generic = ReadList(dataDir + "GTLD.db");
  const std::vector<std::string> country = ReadList(dataDir + "CTLD.db");
  const std::string text = tessarine::DecodeTextBytes(slice);

  const auto start = std::chrono::steady_clock::now();
  const Result result = Extract(text, generic, country);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (!addressesOut.empty()) {
    std::ofstream out(addressesOut, std::ios::binary | std::ios::trunc);
    for (const auto& line : result.lines) out << line << '\n';
    if (!out) {
      std::fprintf(stderr, "reference-bench: cannot write %s\n", addressesOut.c_str());
      return 1;
    }
  }
  std::printf("bytes=%zu\ncandidates=%zu\naddresses=%zu\nseconds=%.6f\nmb_per_s=%.6f\n",
              slice.size(), result.candidates, result.lines.size(), seconds,
              static_cast<double>(slice.size()) / 1e6 / seconds);
  return 0;
}
