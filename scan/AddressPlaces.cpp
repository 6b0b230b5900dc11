#include "scan/AddressPlaces.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessarine {

namespace {

// A break is a CR, or an LF that no CR comes right before: per byte, two comparisons and no
// branch. Counts whole blocks of 16 or 32 bytes from p on, each block also reading the byte
// before it; gives how far it came and adds to breaks. p > text start.
using BlockCounter = const char* (*)(const char* p, const char* end, uint64_t& breaks);

#if defined(__x86_64__)
const char* CountBlocksSse2(const char* p, const char* end, uint64_t& breaks) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    // Byte counters count to 255 at most before they are summed.
    const size_t blocks = std::min<size_t>(static_cast<size_t>(end - p) / 16, 255);
    __m128i counts = zero;
    for (size_t k = 0; k < blocks; ++k, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, cr));
      counts =
          _mm_sub_epi8(counts, _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    breaks += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
              static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  return p;
}

__attribute__((target("avx2"))) const char* CountBlocksAvx2(const char* p, const char* end,
                                                            uint64_t& breaks) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i zero = _mm256_setzero_si256();
  while (end - p >= 32) {
    const size_t blocks = std::min<size_t>(static_cast<size_t>(end - p) / 32, 255);
    __m256i counts = zero;
    for (size_t k = 0; k < blocks; ++k, p += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
      counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v, cr));
      counts = _mm256_sub_epi8(
          counts, _mm256_andnot_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(v, lf)));
    }
    const __m256i sums = _mm256_sad_epu8(counts, zero);
    breaks += static_cast<uint64_t>(_mm256_extract_epi64(sums, 0)) +
              static_cast<uint64_t>(_mm256_extract_epi64(sums, 1)) +
              static_cast<uint64_t>(_mm256_extract_epi64(sums, 2)) +
              static_cast<uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  return p;
}

BlockCounter ChooseBlockCounter() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? CountBlocksAvx2 : CountBlocksSse2;
}
#else
const char* CountNoBlocks(const char* p, const char*, uint64_t&) {
  return p;
}
BlockCounter ChooseBlockCounter() {
  return CountNoBlocks;
}
#endif

}  // namespace

uint64_t CountLineBreaks(const char* begin, const char* end, bool& afterCr) {
  if (begin == end) return 0;
  uint64_t breaks = 0;
  const char* p = begin;
  // The first byte, whose byte before lies outside.
  if (*p == '\r' || (*p == '\n' && !afterCr)) ++breaks;
  ++p;
  static const BlockCounter countBlocks = ChooseBlockCounter();
  p = countBlocks(p, end, breaks);
  for (; p < end; ++p) breaks += *p == '\r' || (*p == '\n' && p[-1] != '\r');
  afterCr = end[-1] == '\r';
  return breaks;
}

}  // namespace tessarine
