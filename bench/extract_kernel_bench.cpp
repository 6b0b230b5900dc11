// extract-kernel-bench: ExtractEmails on an in-memory slice of the synthetic corpus (no file
// reading, no process start), with Google Benchmark. Reads GTLD.db and CTLD.db from its own
// folder, as the programs do.
//   ExtractEmails/sink      the full extraction, duplicate test included (what the CLI does)
//   ExtractEmails/no_sink   validation only: a sink that holds nothing and counts what it is given
//   MemchrAt                the floor: finding every "@" in the text
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/SyntheticCorpus.h"
#include "engine/DataFolder.h"
#include "engine/Extract.h"
#include "engine/Validation.h"

namespace {

constexpr size_t kTextSize = 16u << 20;

const std::string& Text() {
  static const std::string text =
      tessarine::bench::SyntheticCorpus(tessarine::bench::kDefaultCorpusSeed, kTextSize);
  return text;
}

// The lists of the programs' data folder, as the command line extracts with them.
const tessarine::ExtractContext& Context() {
  static const tessarine::ExtractContext context = [] {
    tessarine::ExtractContext loaded;
    if (!tessarine::LoadTldLists(tessarine::DataDir(), loaded.tlds).ok()) std::abort();
    return loaded;
  }();
  return context;
}

// Holds nothing, so every accepted address is offered, and counts them.
class CountingSink : public tessarine::AddressSink {
 public:
  bool Contains(std::string_view) override { return false; }
  void Append(std::string_view) override { ++count; }
  size_t count = 0;
};

void BM_ExtractWithSink(benchmark::State& state) {
  const std::string& text = Text();
  const tessarine::ExtractContext& context = Context();
  size_t found = 0;
  for (auto _ : state) {
    tessarine::AddressList list;
    tessarine::ExtractEmails(text, list, context);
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
  const tessarine::ExtractContext& context = Context();
  for (auto _ : state) {
    CountingSink counted;
    tessarine::ExtractEmails(text, counted, context);
    benchmark::DoNotOptimize(counted.count);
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
