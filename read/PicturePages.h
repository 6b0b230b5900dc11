// The pages of a picture file as recognition takes them, decoded by leptonica within the
// picture budgets (read/PictureTextProcess.h): every page's header is read before the page is
// decoded, so that a picture that claims more pixels than it may hold (a decompression bomb) is
// decoded smaller or given up, and never allocated whole. Used by the recognition process
// (read/OcrMain.cpp) on the bytes it is sent; one thread per object.
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace tessarine {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Leptonica says nothing on standard error. Once, before any decoding.
void SilencePictureDecoding();

class PicturePages {
 public:
  // The bytes stay the caller's, and must outlive the object.
  explicit PicturePages(std::string_view bytes);

  // How many pages the picture has, at most kMaxPicturePages; 0 when it is no picture leptonica
  // reads.
  uint32_t PageCount() const;

  // The page, scaled into the budget, at a depth recognition reads (1, 8, 24 or 32 bits);
  // nullptr when it cannot be read or would take more than the budget to decode.
  PixPtr Page(uint32_t index) const;

 private:
  struct Header;
  bool TiffHeader(uint32_t index, Header& header) const;
  PixPtr Decode(bool tiff, uint32_t index) const;

  std::string_view bytes_;
  const l_uint8* data_ = nullptr;
  l_int32 format_ = 0;
};

}  // namespace tessarine
