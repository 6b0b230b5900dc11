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

// One pass that notes the breaks before each offset on its way: per block of 32 bytes, the
// breaks as bits, so that an offset inside the block costs one population count.
__attribute__((target("avx2,popcnt"))) uint64_t CountAtAvx2(const char* begin, size_t size,
                                                            bool afterCr, const size_t* offsets,
                                                            size_t count, uint64_t* breaksBefore) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  uint64_t breaks = 0;
  size_t i = 0;
  while (i < count && offsets[i] == 0) breaksBefore[i++] = 0;
  breaks += begin[0] == '\r' || (begin[0] == '\n' && !afterCr);
  size_t k = 1;
  for (; k + 32 <= size; k += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + k));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + k - 1));
    const auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(v, cr),
        _mm256_andnot_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(v, lf)))));
    for (; i < count && offsets[i] < k + 32; ++i) {
      breaksBefore[i] =
          breaks +
          static_cast<uint64_t>(_mm_popcnt_u32(bits & ((uint32_t(1) << (offsets[i] - k)) - 1)));
    }
    breaks += static_cast<uint64_t>(_mm_popcnt_u32(bits));
  }
  for (; k < size; ++k) {
    for (; i < count && offsets[i] == k; ++i) breaksBefore[i] = breaks;
    breaks += begin[k] == '\r' || (begin[k] == '\n' && begin[k - 1] != '\r');
  }
  for (; i < count; ++i) breaksBefore[i] = breaks;
  return breaks;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

BlockCounter ChooseBlockCounter() {
  return HasAvx2() ? CountBlocksAvx2 : CountBlocksSse2;
}
#else
const char* CountNoBlocks(const char* p, const char*, uint64_t&) {
  return p;
}
// One pass that notes the breaks before each offset on its way: per block of 32 bytes, the
// breaks as bits, so that an offset inside the block costs one population count.
__attribute__((target("avx2,popcnt"))) uint64_t CountAtAvx2(const char* begin, size_t size,
                                                            bool afterCr, const size_t* offsets,
                                                            size_t count, uint64_t* breaksBefore) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  uint64_t breaks = 0;
  size_t i = 0;
  while (i < count && offsets[i] == 0) breaksBefore[i++] = 0;
  breaks += begin[0] == '\r' || (begin[0] == '\n' && !afterCr);
  size_t k = 1;
  for (; k + 32 <= size; k += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + k));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + k - 1));
    const auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(v, cr),
        _mm256_andnot_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(v, lf)))));
    for (; i < count && offsets[i] < k + 32; ++i) {
      breaksBefore[i] =
          breaks +
          static_cast<uint64_t>(_mm_popcnt_u32(bits & ((uint32_t(1) << (offsets[i] - k)) - 1)));
    }
    breaks += static_cast<uint64_t>(_mm_popcnt_u32(bits));
  }
  for (; k < size; ++k) {
    for (; i < count && offsets[i] == k; ++i) breaksBefore[i] = breaks;
    breaks += begin[k] == '\r' || (begin[k] == '\n' && begin[k - 1] != '\r');
  }
  for (; i < count; ++i) breaksBefore[i] = breaks;
  return breaks;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

BlockCounter ChooseBlockCounter() {
  return CountNoBlocks;
}
bool HasAvx2() {
  return false;
}
uint64_t CountAtAvx2(const char*, size_t, bool, const size_t*, size_t, uint64_t*) {
  return 0;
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

uint64_t CountLineBreaksAt(const char* begin, const char* end, bool& afterCr,
                           std::span<const size_t> offsets, uint64_t* breaksBefore) {
  static const bool avx2 = HasAvx2();
  if (avx2 && begin < end) {
    const uint64_t breaks = CountAtAvx2(begin, static_cast<size_t>(end - begin), afterCr,
                                        offsets.data(), offsets.size(), breaksBefore);
    afterCr = end[-1] == '\r';
    return breaks;
  }
  uint64_t breaks = 0;
  const char* counted = begin;
  for (size_t i = 0; i < offsets.size(); ++i) {
    breaks += CountLineBreaks(counted, begin + offsets[i], afterCr);
    counted = begin + offsets[i];
    breaksBefore[i] = breaks;
  }
  return breaks + CountLineBreaks(counted, end, afterCr);
}

}  // namespace tessarine
