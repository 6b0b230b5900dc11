// extract-kernel-bench: ExtractEmails on an in-memory slice of the synthetic corpus (no file
// reading, no process start), with Google Benchmark. Reads GTLD.db and CTLD.db from its own
// folder, as the programs do.
//   ExtractEmails/sink      the full extraction, duplicate test included (what the CLI does)
//   ExtractEmails/no_sink   validation only: each accepted address is appended to a string
//   MemchrAt                the floor: finding every "@" in the text
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/SyntheticCorpus.h"
#include "engine/Extract.h"
#include "engine/Validation.h"

namespace {

constexpr size_t kTextSize = 16u << 20;

const std::string& Text() {
  static const std::string text = [] {
    if (!tessarine::LoadTldLists().ok()) std::abort();
    return tessarine::bench::SyntheticCorpus(tessarine::bench::kDefaultCorpusSeed, kTextSize);
  }();
  return text;
}

void BM_ExtractWithSink(benchmark::State& state) {
  const std::string& text = Text();
  size_t found = 0;
  for (auto _ : state) {
    tessarine::AddressList list;
    std::string unused;
    tessarine::ExtractEmails(text, &list, unused);
    found = 0;
    list.ForEachLine([&](std::string_view) { ++found; });
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["addresses"] = static_cast<double>(found);
}
BENCHMARK(BM_ExtractWithSink)->Name("ExtractEmails/sink")->Unit(benchmark::kMillisecond);

void BM_ExtractWithoutSink(benchmark::State& state) {
  const std::string& text = Text();
  std::string output;
  for (auto _ : state) {
    tessarine::ExtractEmails(text, nullptr, output);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractWithoutSink)->Name("ExtractEmails/no_sink")->Unit(benchmark::kMillisecond);

void BM_MemchrAt(benchmark::State& state) {
  const std::string& text = Text();
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '@', end - p))) != nullptr) {
      ++count;
      ++p;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["at_signs"] = static_cast<double>(count);
}
BENCHMARK(BM_MemchrAt)->Name("MemchrAt")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
