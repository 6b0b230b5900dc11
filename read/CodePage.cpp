#include "read/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include "engine/Text.h"

namespace tessarine {

namespace {

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string CodePageCharset(unsigned codePage) {
  switch (codePage) {
    case 0:
    case 65001:
      return {};
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 20127:
      return "ASCII";
    case 10000:
      return "MACINTOSH";
    case 20932:
    case 51932:
      return "EUC-JP";
    case 50220:
    case 50221:
    case 50222:
      return "ISO-2022-JP";
    case 51949:
      return "EUC-KR";
    case 52936:
      return "HZ";
    case 54936:
      return "GB18030";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 950:
      return "BIG5";
    default:
      break;
  }
  if (codePage >= 28591 && codePage <= 28606) {
    return "ISO-8859-" + std::to_string(codePage - 28590);
  }
  return "CP" + std::to_string(codePage);
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset) {
  if (bytes.empty()) return {};
  const std::string lower = AsciiLower(charset);
  if (lower.empty() || lower == "utf-8" || lower == "utf8") {
    return IsValidUtf8(bytes) ? std::string(bytes) : DecodeUtf8Lossy(bytes);
  }
  // Most charsets keep ASCII as it is: ASCII text needs no converter. Not so the ones that
  // shift with escapes or are wider than a byte.
  static constexpr std::string_view kNotAsciiKeeping[] = {"iso-2022", "hz",     "utf-7",
                                                          "utf-16",   "utf-32", "ucs"};
  bool keepsAscii = true;
  for (std::string_view prefix : kNotAsciiKeeping) {
    if (lower.starts_with(prefix)) keepsAscii = false;
  }
  if (keepsAscii && IsAscii(bytes)) return std::string(bytes);
  // Opening a converter costs far more than converting a value: each thread keeps the last
  // one it opened.
  struct Converter {
    std::string charset;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Converter() {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  thread_local Converter converter;
  if (converter.charset != lower) {
    if (converter.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(converter.cd);
    converter.charset = lower;
    converter.cd = iconv_open("UTF-8", std::string(charset).c_str());
  }
  iconv_t cd = converter.cd;
  if (cd == reinterpret_cast<iconv_t>(-1)) return DecodeUtf8Lossy(bytes);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  std::string out;
  out.reserve(bytes.size() * 2);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<size_t>(to - buffer));
    if (done != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or incomplete sequence: one replacement character, then on after its first
    // byte.
    AppendUtf8(out, 0xFFFD);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    ++in;
    --inLeft;
  }
  return out;
}

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage) {
  return CharsetToUtf8(bytes, CodePageCharset(codePage));
}

}  // namespace tessarine
