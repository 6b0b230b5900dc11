// splitmix64: a small, fast random source defined bit for bit, so that everything the
// benchmarks generate from a seed is the same on every machine. No standard distribution.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tessarine::bench {

class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool Percent(uint32_t p) { return Below(1000) < p * 10; }
  bool PerMille(uint32_t p) { return Below(1000) < p; }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(static_cast<uint32_t>(N))];
  }
  // Log-uniform in [lo, hi]: many small values, a long tail of bigger ones.
  size_t LogUniform(size_t lo, size_t hi) {
    const double u = static_cast<double>(Next() >> 11) / 9007199254740992.0;
    return static_cast<size_t>(
        std::exp(std::log(double(lo)) + u * (std::log(double(hi)) - std::log(double(lo)))));
  }

 private:
  uint64_t state_;
};

}  // namespace tessarine::bench
