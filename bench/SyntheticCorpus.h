// A deterministic synthetic text for the benchmarks: prose, source code, log lines and mail
// headers, with real-looking addresses (some repeated, some in other letter case) and the near
// misses that a scanner must get right. The same seed and size give the same bytes on every
// machine: the generator uses its own integer random source, no standard distribution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tessarine::bench {

inline constexpr uint64_t kDefaultCorpusSeed = 0x7E55A21E2024ULL;

// Generates exactly `size` bytes (the last one a line feed), handing them to `write` in
// chunks of about a megabyte. No NUL byte is ever produced.
void GenerateSyntheticCorpus(uint64_t seed, size_t size,
                             const std::function<void(std::string_view)>& write);

// The same text, in memory.
std::string SyntheticCorpus(uint64_t seed, size_t size);

}  // namespace tessarine::bench
