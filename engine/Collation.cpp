/*
 * Turns UTF-8 text into byte strings whose plain order is the locale's order with letter case
 * ignored. Text is decoded and lowercased, then its collation result and its folded characters are
 * packed into one key. A direct comparison builds both keys, so it agrees with sorting by stored
 * ones.
 */
#include "engine/Collation.h"

#include <locale>

#include "engine/Text.h"

namespace tessarine {

namespace {

const std::locale& UserLocale() {
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::runtime_error&) {
      // A locale name that the system lacks throws, so the classic locale stands in.
      return std::locale::classic();
    }
  }();
  return locale;
}

std::wstring FoldedWide(std::string_view utf8) {
  const std::string text = DecodeUtf8Lossy(utf8);
  std::wstring wide;
  wide.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // For E2 84 AA the length is 3: E2 & 0F gives 2, and the two six-bit steps make 0x84, then
    // 0x212A.
    char32_t c = len == 1 ? b : (b & (0x7F >> len));
    for (size_t k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    wide.push_back(static_cast<wchar_t>(c));
    i += len;
  }
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(UserLocale());
  ctype.tolower(wide.data(), wide.data() + wide.size());
  return wide;
}

}  // namespace

std::string CaselessSortKey(std::string_view utf8) {
  const std::wstring folded = FoldedWide(utf8);
  const auto& collate = std::use_facet<std::collate<wchar_t>>(UserLocale());
  const std::wstring primary = collate.transform(folded.data(), folded.data() + folded.size());
  // Primary collation key, a separator below every key unit, then the folded code points.
  std::string key;
  key.reserve((primary.size() + folded.size() + 1) * 4);
  auto put = [&key](uint32_t v) {
    // High byte first, because strings compare as unsigned bytes from the left.
    for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>(v >> shift));
  };
  // Adding 1 keeps 0 free for the separator, so a collation key that is a prefix of another sorts
  // first.
  for (wchar_t w : primary) put(static_cast<uint32_t>(w) + 1);
  put(0);
  for (wchar_t w : folded) put(static_cast<uint32_t>(w));
  return key;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const int c = CaselessSortKey(a).compare(CaselessSortKey(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace tessarine
