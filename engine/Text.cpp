/*
 * Trims, checks, converts and splits byte strings that hold text. Utf8SequenceAt is the one judge
 * of UTF-8: IsValidUtf8 stops at the first sequence it refuses, while DecodeUtf8Lossy replaces it
 * and goes on. UTF-16 input is joined into code points, which AppendUtf8 writes out. Trim returns
 * a view into its argument, so that text must outlive the result; the other conversions return
 * strings of their own.
 */
#include "engine/Text.h"

#include <cstdint>
#include <cstring>

namespace tessarine {

std::string_view Trim(std::string_view text) {
  // The casts below keep bytes from 0x80 up, negative where char is signed, from counting as
  // blanks. A text of blanks alone ends with begin equal to end and gives an empty view.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are ill-formed.
// For an ill-formed sequence, *subpart receives the length of its maximal subpart (at least 1).
inline size_t Utf8SequenceAt(const unsigned char* s, size_t i, size_t n, size_t* subpart) {
  const unsigned char b = s[i];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are refused in the last
  // branch, as is a continuation byte with no lead.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    // Only the second byte has narrower bounds. After 0xE0, one below 0xA0 would be overlong;
    // after 0xED, one above 0x9F would encode a surrogate.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    // Likewise, below 0x90 after 0xF0 is overlong, and above 0x8F after 0xF4 lies beyond U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  // When the loop breaks, k counts the good bytes so far. E2 82 41 breaks at k = 2, so the subpart
  // is E2 82 and 41 is read afresh as "A".
  size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= n) break;
    const unsigned char c = s[i + k];
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
  }
  if (k > need) return need + 1;
  *subpart = k;
  return 0;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Skip ASCII eight bytes at a time: most text is mostly ASCII.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s + i, 8);
      // A set high bit marks a non-ASCII byte; the mask is the same in either byte order.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    size_t subpart = 0;
    const size_t len = Utf8SequenceAt(s, i, n, &subpart);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string DecodeUtf8Lossy(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  std::string out;
  // A guess, not a bound: one bad byte grows to the three bytes of U+FFFD.
  out.reserve(n + n / 8);
  size_t i = 0;
  while (i < n) {
    size_t subpart = 0;
    const size_t len = Utf8SequenceAt(s, i, n, &subpart);
    if (len) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += subpart;
    }
  }
  return out;
}

// The caller must pass a valid code point that is no surrogate, as nothing is checked here. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Utf16ToUtf8UpToNul(std::string_view bytes, bool bigEndian) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t k) -> char32_t {
    return bigEndian ? char32_t(s[2 * k] << 8 | s[2 * k + 1])
                     : char32_t(s[2 * k + 1] << 8 | s[2 * k]);
  };
  std::string out;
  out.reserve(units);
  for (size_t k = 0; k < units; ++k) {
    char32_t u = unitAt(k);
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char32_t v = unitAt(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of k passes the low
        // half, which would otherwise be read again as unpaired.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    // Reached by a high surrogate with no low one after it, or by a low one alone. The unit that
    // follows is still read by itself.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is passed as one line end, so "a\r\n\nb" gives "a", "" and "b".
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) lines.emplace_back(text.substr(start));
  return lines;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of longer UTF-8 characters are all 0x80 or above, so this leaves them whole.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end is kept. A high of -1 also keeps
    // the next line from reading past the end.
    const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
    if (low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      // Decoded output is not scanned again: "%2541" gives "%41", not "A".
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace tessarine
