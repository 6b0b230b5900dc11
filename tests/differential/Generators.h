// Random inputs for the differential test: hostile texts, top-level-domain lists, exclusion
// lists, masks, address-like strings and file contents. Every generator draws only from the Rng
// it is given, so a case is fully determined by its seed and index and can be replayed alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine::differential {

// SplitMix64: small, fast, and the same sequence on every platform and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // The generator of case `index` of the stream `stream` under `seed`.
  static Rng ForCase(uint64_t seed, uint64_t stream, uint64_t index);

  uint64_t Next();
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
  bool Percent(unsigned p) { return Below(100) < p; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  uint64_t state_;
};

struct ExtractionCase {
  std::string text;
  std::vector<std::string> generic;
  std::vector<std::string> country;
  std::vector<std::string> excludeLines;  // lines of the filter box, before the list is built
  bool excludeEnabled = false;
};

std::string RandomText(Rng& rng);
std::vector<std::string> RandomTldList(Rng& rng);
std::vector<std::string> RandomExcludeLines(Rng& rng);
ExtractionCase RandomExtractionCase(Rng& rng);

// One candidate far beyond what a compiled pattern searches without nesting thousands deep or
// taking millions of steps: thousands of labels, a last label of hundreds of kilobytes, or a
// local part of up to 260 kB. Mostly valid with the common endings; a few units spoil it.
std::string RandomLongCandidate(Rng& rng);

// A mask built from literals, "?", "*", sets with "!" and ranges, and the malformed pieces.
std::string RandomMask(Rng& rng);
// A text for the mask: often an instance of it, so that matches are common.
std::string RandomMaskText(Rng& rng, std::string_view mask);

// Strings that reach the strict syntax outside of extraction: display names, quoted local
// parts, domain literals, trailing line breaks.
std::string RandomAddressLike(Rng& rng);

// A file's bytes: one of no signature, EF BB BF, FF FE or FE FF, then text in that encoding
// (or plain random bytes), sometimes with an odd last byte.
std::string RandomFileBytes(Rng& rng);

// UTF-16 code units of UTF-8 text (ill-formed bytes become U+FFFD), as bytes.
std::string Utf16Bytes(std::string_view utf8, bool bigEndian);

// The bytes as a quoted C++ literal: printable ASCII as is, everything else escaped, a long
// repeat of a short unit written as + ("unit" x count) +.
std::string Escape(std::string_view bytes);

}  // namespace tessarine::differential
