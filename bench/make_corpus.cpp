// make-corpus: writes the deterministic synthetic benchmark text.
//   make-corpus [--size BYTES] [--seed N] OUTPUT
// The same size and seed give byte-identical output on every run and every machine.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/SyntheticCorpus.h"

namespace {

constexpr size_t kDefaultSize = 262'144'000;  // 250 MiB

int Usage() {
  std::fprintf(stderr, "usage: make-corpus [--size BYTES] [--seed N] OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  size_t size = kDefaultSize;
  uint64_t seed = tessarine::bench::kDefaultCorpusSeed;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--size" || arg == "--seed") && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long value = std::strtoull(argv[++i], &end, 0);
      if (!end || *end) return Usage();
      if (arg == "--size") {
        size = static_cast<size_t>(value);
      } else {
        seed = value;
      }
    } else if (output.empty() && !arg.empty() && arg[0] != '-') {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (output.empty() || size == 0) return Usage();

  // Written to a temporary name and renamed, so an interrupted run never leaves a short corpus
  // under the final name.
  const std::string temporary = output + ".partial";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "make-corpus: %s: %s\n", temporary.c_str(), std::strerror(errno));
    return 1;
  }
  bool ok = true;
  tessarine::bench::GenerateSyntheticCorpus(seed, size, [&](std::string_view chunk) {
    if (ok && std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) ok = false;
  });
  if (std::fclose(file) != 0) ok = false;
  if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "make-corpus: cannot write %s: %s\n", output.c_str(),
                 std::strerror(errno));
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
