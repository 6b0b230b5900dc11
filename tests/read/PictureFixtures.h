// Pictures that the tests of text in pictures write byte by byte, without a drawing library: a
// plain grey PNG of any size, and a TIFF that claims far more pixels than it holds. Test thread
// only.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessarine::testing {

// A little-endian TIFF whose one page claims 100000 by 100000 grey pixels in a strip of 64
// bytes: decoded as it claims, it would take ten gigabytes.
inline std::string TiffBomb() {
  std::string tiff("II*\0", 4);
  auto put16 = [&](uint16_t v) { tiff.append({char(v & 0xFF), char(v >> 8)}); };
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) tiff.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put32(8);
  const std::vector<std::pair<uint16_t, uint32_t>> tags = {{256, 100000}, {257, 100000}, {258, 8},
                                                           {259, 1},      {262, 1},      {273, 0},
                                                           {277, 1},      {278, 100000}, {279, 64}};
  const uint32_t dataAt = 8 + 2 + uint32_t(tags.size()) * 12 + 4;
  put16(static_cast<uint16_t>(tags.size()));
  for (const auto& [tag, value] : tags) {
    put16(tag);
    put16(tag == 273 || tag == 279 || tag == 256 || tag == 257 || tag == 278 ? 4 : 3);
    put32(1);
    put32(tag == 273 ? dataAt : value);
  }
  put32(0);
  tiff.append(64, '\0');
  return tiff;
}

inline uint32_t Crc(const std::string& chunk) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
}

inline void PutChunk(std::string& png, const std::string& type, const std::string& data) {
  auto put32 = [&](uint32_t v) {
    for (int i = 3; i >= 0; --i) png.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put32(static_cast<uint32_t>(data.size()));
  const std::string typed = type + data;
  png += typed;
  put32(Crc(typed));
}

// A whole, valid PNG of white 8-bit grey pixels; 30000 by 20000 (600 megapixels) takes well
// under a megabyte.
inline std::string GreyPng(uint32_t kWidth, uint32_t kHeight) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  for (uint32_t v : {kWidth, kHeight}) {
    for (int i = 3; i >= 0; --i) header.push_back(char((v >> (8 * i)) & 0xFF));
  }
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  PutChunk(png, "IHDR", header);
  z_stream z{};
  deflateInit(&z, 1);
  std::string row(kWidth + 1, '\xFF');
  row[0] = '\0';
  std::string compressed;
  char out[1 << 16];
  for (uint32_t y = 0; y < kHeight; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == kHeight ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, flush);
      compressed.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  PutChunk(png, "IDAT", compressed);
  PutChunk(png, "IEND", "");
  return png;
}

}  // namespace tessarine::testing
