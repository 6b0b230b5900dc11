#include "read/PicturePages.h"

#include <algorithm>
#include <cmath>

#include "read/PictureTextProcess.h"

namespace tessarine {
namespace {

// A picture larger than the budget is decoded whole only while this many bytes hold it, then
// scaled down; a larger one in a format that cannot be decoded smaller is given up.
constexpr uint64_t kMostDecodedBytes = uint64_t(512) << 20;

}  // namespace

struct PicturePages::Header {
  int width = 0;
  int height = 0;
  int bitsPerSample = 8;
  int samplesPerPixel = 3;

  uint64_t Pixels() const { return uint64_t(width) * uint64_t(height); }

  // The bytes leptonica holds the decoded picture in: colour at 32 bits a pixel.
  uint64_t DecodedBytes() const {
    const int depth = samplesPerPixel >= 3 ? 32 : bitsPerSample * samplesPerPixel;
    return Pixels() * uint64_t(std::max(depth, 1)) / 8 + 1;
  }
};

namespace {

// A GIF's size from its logical screen: leptonica reads a GIF's header by decoding it.
bool GifSize(std::string_view bytes, int& width, int& height) {
  if (bytes.size() < 10) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  width = byte(6) | byte(7) << 8;
  height = byte(8) | byte(9) << 8;
  return width > 0 && height > 0;
}

// Scaled into the budget, at a depth recognition reads.
PixPtr Prepared(PixPtr pix) {
  const int depth = pixGetDepth(pix.get());
  if (depth == 16) {
    pix.reset(pixConvert16To8(pix.get(), L_MS_BYTE));
  } else if (depth == 2 || depth == 4) {
    pix.reset(pixConvertTo8(pix.get(), 0));
  }
  if (!pix) return nullptr;
  const uint64_t pixels = uint64_t(pixGetWidth(pix.get())) * uint64_t(pixGetHeight(pix.get()));
  if (pixels > kMaxPicturePixels) {
    const float scale = static_cast<float>(std::sqrt(double(kMaxPicturePixels) / double(pixels)));
    pix.reset(pixScale(pix.get(), scale, scale));
  }
  return pix;
}

}  // namespace

void SilencePictureDecoding() {
  setMsgSeverity(L_SEVERITY_NONE);
}

PicturePages::PicturePages(std::string_view bytes) : bytes_(bytes) {
  data_ = reinterpret_cast<const l_uint8*>(bytes_.data());
  if (bytes_.size() < 12 || findFileFormatBuffer(data_, &format_) != 0) format_ = IFF_UNKNOWN;
}

uint32_t PicturePages::PageCount() const {
  if (format_ == IFF_UNKNOWN) return 0;
  if (!L_FORMAT_IS_TIFF(format_)) return 1;
  uint32_t pages = 0;
  Header header;
  while (pages < kMaxPicturePages && TiffHeader(pages, header)) ++pages;
  return pages;
}

PixPtr PicturePages::Page(uint32_t index) const {
  if (format_ == IFF_UNKNOWN) return nullptr;
  Header header;
  const bool tiff = L_FORMAT_IS_TIFF(format_);
  if (tiff) {
    if (!TiffHeader(index, header)) return nullptr;
  } else if (index > 0) {
    return nullptr;
  } else if (format_ == IFF_GIF) {
    if (!GifSize(bytes_, header.width, header.height)) return nullptr;
  } else {
    int format = 0, colormap = 0;
    if (pixReadHeaderMem(data_, bytes_.size(), &format, &header.width, &header.height,
                         &header.bitsPerSample, &header.samplesPerPixel, &colormap) != 0) {
      return nullptr;
    }
  }
  if (header.width <= 0 || header.height <= 0) return nullptr;
  PixPtr pix;
  if (header.Pixels() <= kMaxPicturePixels) {
    pix = Decode(tiff, index);
  } else if (format_ == IFF_JFIF_JPEG) {
    // JPEG decodes at a half, a quarter or an eighth of its size without the whole.
    int reduction = 2;
    while (reduction < 8 && header.Pixels() / uint64_t(reduction * reduction) > kMaxPicturePixels) {
      reduction *= 2;
    }
    if (header.Pixels() / 64 > kMaxPicturePixels) return nullptr;
    l_int32 warned = 0;
    pix.reset(pixReadMemJpeg(data_, bytes_.size(), 0, reduction, &warned, 0));
  } else if (header.DecodedBytes() <= kMostDecodedBytes) {
    pix = Decode(tiff, index);
  } else {
    return nullptr;
  }
  if (!pix) return nullptr;
  return Prepared(std::move(pix));
}

bool PicturePages::TiffHeader(uint32_t index, Header& header) const {
  int resolution = 0, colormap = 0, format = 0;
  return readHeaderMemTiff(data_, bytes_.size(), static_cast<l_int32>(index), &header.width,
                           &header.height, &header.bitsPerSample, &header.samplesPerPixel,
                           &resolution, &colormap, &format) == 0;
}

PixPtr PicturePages::Decode(bool tiff, uint32_t index) const {
  if (tiff) return PixPtr(pixReadMemTiff(data_, bytes_.size(), static_cast<l_int32>(index)));
  return PixPtr(pixReadMem(data_, bytes_.size()));
}

}  // namespace tessarine
