#include "scan/AddressPlaces.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessarine {

namespace {

// A break is a CR, or an LF that no CR comes right before. carry: the byte before p is a CR.
uint64_t CountBytes(const char* p, const char* end, bool carry) {
  uint64_t breaks = 0;
  for (; p < end; ++p) {
    breaks += *p == '\r' || (*p == '\n' && !carry);
    carry = *p == '\r';
  }
  return breaks;
}

#if defined(__x86_64__)

// The bytes of the 64 in low and high that equal byte, as bits.
__attribute__((target("avx2"))) inline uint64_t Mask(__m256i low, __m256i high, __m256i byte) {
  const auto lowBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)));
  const auto highBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte)));
  return static_cast<uint64_t>(lowBits) | static_cast<uint64_t>(highBits) << 32;
}

// 64 bytes at a time: the CRs and the LFs as two masks of bits, the breaks as the CRs and the
// LFs that no CR comes right before, counted by population count; an offset inside the block
// costs one more. Offsets ascending, below size.
__attribute__((target("avx2,popcnt"))) uint64_t CountAvx2(const char* begin, size_t size,
                                                          bool afterCr, const size_t* offsets,
                                                          size_t count, uint64_t* breaksBefore) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  uint64_t breaks = 0;
  uint64_t carry = afterCr ? 1 : 0;
  size_t i = 0, k = 0;
  for (; k + 64 <= size; k += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + k));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + k + 32));
    const uint64_t crs = Mask(low, high, cr);
    const uint64_t bits = crs | (Mask(low, high, lf) & ~((crs << 1) | carry));
    carry = crs >> 63;
    for (; i < count && offsets[i] < k + 64; ++i) {
      const uint64_t below = (uint64_t(1) << (offsets[i] - k)) - 1;
      breaksBefore[i] = breaks + static_cast<uint64_t>(_mm_popcnt_u64(bits & below));
    }
    breaks += static_cast<uint64_t>(_mm_popcnt_u64(bits));
  }
  for (; k < size; ++k) {
    for (; i < count && offsets[i] == k; ++i) breaksBefore[i] = breaks;
    breaks += CountBytes(begin + k, begin + k + 1, carry != 0);
    carry = begin[k] == '\r';
  }
  for (; i < count; ++i) breaksBefore[i] = breaks;
  return breaks;
}

// For processors without AVX2: 16 bytes at a time, each also reading the byte before it, the
// breaks summed in byte counters. p > the text's start.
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

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

#endif

}  // namespace

uint64_t CountLineBreaks(const char* begin, const char* end, bool& afterCr) {
  if (begin == end) return 0;
  uint64_t breaks = 0;
#if defined(__x86_64__)
  static const bool avx2 = HasAvx2();
  if (avx2) {
    breaks = CountAvx2(begin, static_cast<size_t>(end - begin), afterCr, nullptr, 0, nullptr);
  } else {
    breaks = CountBytes(begin, begin + 1, afterCr);
    const char* p = CountBlocksSse2(begin + 1, end, breaks);
    breaks += CountBytes(p, end, p[-1] == '\r');
  }
#else
  breaks = CountBytes(begin, end, afterCr);
#endif
  afterCr = end[-1] == '\r';
  return breaks;
}

uint64_t CountLineBreaksAt(const char* begin, const char* end, bool& afterCr,
                           std::span<const size_t> offsets, uint64_t* breaksBefore) {
#if defined(__x86_64__)
  static const bool avx2 = HasAvx2();
  if (avx2 && begin < end) {
    const uint64_t breaks = CountAvx2(begin, static_cast<size_t>(end - begin), afterCr,
                                      offsets.data(), offsets.size(), breaksBefore);
    afterCr = end[-1] == '\r';
    return breaks;
  }
#endif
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
