// Whether a file's first bytes are those of a picture the picture reader reads (PNG, JPEG, TIFF,
// BMP, GIF, WebP, PNM): strict enough that no text file passes, from the signature and, where it
// is short, the header fields after it. Header only, so that the scan sources, which reach the
// readers through the read module, tell pictures without loading it. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessarine {

namespace picture_signature {

inline uint32_t Little32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace picture_signature

inline bool LooksLikePicture(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1A\n") || head.starts_with("\xFF\xD8\xFF") ||
      head.starts_with("GIF87a") || head.starts_with("GIF89a") ||
      head.starts_with(std::string_view("II*\0", 4)) ||
      head.starts_with(std::string_view("MM\0*", 4))) {
    return true;
  }
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return true;
  // BMP: "BM", the two reserved words zero, and a known size of the header that follows.
  if (head.size() >= 18 && head.starts_with("BM") && picture_signature::Little32(head, 6) == 0) {
    const uint32_t infoSize = picture_signature::Little32(head, 14);
    for (const uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
      if (infoSize == known) return true;
    }
    return false;
  }
  // PNM: "P1" to "P6", a blank, then the width or a comment.
  if (head.size() >= 4 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
      picture_signature::IsBlank(head[2])) {
    size_t at = 2;
    while (at < head.size() && picture_signature::IsBlank(head[at])) ++at;
    return at < head.size() && ((head[at] >= '0' && head[at] <= '9') || head[at] == '#');
  }
  return false;
}

}  // namespace tessarine
