// tessarine-ocr: the recognition process of the picture reader (read/PictureTextProcess.h).
// Started with the languages to recognise as its one argument; recognises the pages of each
// picture it is sent and sends back their text, as read/PdfTextProtocol.h says. The header of
// every page is read before the page is decoded, so a picture that claims more pixels than it
// may hold (a decompression bomb) is scaled down while it is decoded, or given up, and never
// allocated whole. It ends when its input ends, and dies of a write to a reader that has gone.
#include <leptonica/allheaders.h>
#include <sys/resource.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "engine/TextFile.h"
#include "read/PdfTextProtocol.h"
#include "read/PictureTextProcess.h"

namespace {

using tessarine::kMaxPicturePages;
using tessarine::kMaxPicturePixels;

bool WriteAll(const void* data, size_t size) {
  return tessarine::WriteAll(STDOUT_FILENO, std::string_view(static_cast<const char*>(data), size));
}

bool ReadAll(void* data, size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(STDIN_FILENO, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The process's data (heap and private mappings) in bytes, as the kernel counts it for
// RLIMIT_DATA; 0 when it cannot be told.
uint64_t DataBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return uint64_t(kib) * 1024;
}

// A picture of the largest size recognised (100 megapixels, four bytes each) and the
// recognition's own copies of it fit in 2 GiB; a larger file may take 100 times its size. Beyond
// that allocations fail and the process ends, and the reader keeps the pages it had.
void HoldMemoryFor(uint64_t pictureSize) {
  const uint64_t floor = uint64_t(2) << 30;
  const uint64_t most = std::numeric_limits<uint64_t>::max() / 2;
  const uint64_t room = pictureSize > most / 100 ? most : std::max(floor, pictureSize * 100);
  const uint64_t now = DataBytes();
  if (now == 0) return;
  rlimit limit{};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
  const uint64_t wanted = std::min(now + room, most);
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY ? wanted : std::min<uint64_t>(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_DATA, &limit);
}

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// A picture larger than the budget is decoded whole only while this many bytes hold it, then
// scaled down; a larger one in a format that cannot be decoded smaller is given up.
constexpr uint64_t kMostDecodedBytes = uint64_t(512) << 20;

struct Header {
  int width = 0;
  int height = 0;
  int bitsPerSample = 8;
  int samplesPerPixel = 3;
};

uint64_t Pixels(const Header& header) {
  return uint64_t(header.width) * uint64_t(header.height);
}

// The bytes leptonica holds the decoded picture in: colour at 32 bits a pixel.
uint64_t DecodedBytes(const Header& header) {
  const int depth =
      header.samplesPerPixel >= 3 ? 32 : header.bitsPerSample * header.samplesPerPixel;
  return Pixels(header) * uint64_t(std::max(depth, 1)) / 8 + 1;
}

// A GIF's size from its logical screen; leptonica reads a GIF's header by decoding it.
bool GifHeader(const std::string& bytes, Header& header) {
  if (bytes.size() < 10) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  header.width = byte(6) | byte(7) << 8;
  header.height = byte(8) | byte(9) << 8;
  return header.width > 0 && header.height > 0;
}

class Picture {
 public:
  explicit Picture(const std::string& bytes) : bytes_(bytes) {
    data_ = reinterpret_cast<const l_uint8*>(bytes_.data());
    if (bytes_.size() < 8 || findFileFormatBuffer(data_, &format_) != 0) format_ = IFF_UNKNOWN;
  }

  uint32_t PageCount() const {
    if (format_ == IFF_UNKNOWN) return 0;
    if (!L_FORMAT_IS_TIFF(format_)) return 1;
    uint32_t pages = 0;
    Header header;
    while (pages < kMaxPicturePages && TiffHeader(pages, header)) ++pages;
    return pages;
  }

  // The page as recognition takes it, within the budget; nullptr when it cannot be.
  PixPtr Page(uint32_t index) const {
    Header header;
    const bool tiff = L_FORMAT_IS_TIFF(format_);
    if (tiff) {
      if (!TiffHeader(index, header)) return nullptr;
    } else if (format_ == IFF_GIF) {
      if (!GifHeader(bytes_, header)) return nullptr;
    } else {
      int format = 0, iscmap = 0;
      if (pixReadHeaderMem(data_, bytes_.size(), &format, &header.width, &header.height,
                           &header.bitsPerSample, &header.samplesPerPixel, &iscmap) != 0) {
        return nullptr;
      }
    }
    if (header.width <= 0 || header.height <= 0) return nullptr;
    PixPtr pix;
    if (Pixels(header) <= kMaxPicturePixels) {
      pix = Decode(tiff, index);
    } else if (format_ == IFF_JFIF_JPEG) {
      // JPEG decodes at a half, a quarter or an eighth of its size without the whole.
      int reduction = 2;
      while (reduction < 8 &&
             Pixels(header) / uint64_t(reduction * reduction) > kMaxPicturePixels) {
        reduction *= 2;
      }
      l_int32 warned = 0;
      pix.reset(pixReadMemJpeg(data_, bytes_.size(), 0, reduction, &warned, 0));
    } else if (DecodedBytes(header) <= kMostDecodedBytes) {
      pix = Decode(tiff, index);
    } else {
      return nullptr;
    }
    if (!pix) return nullptr;
    return Prepared(std::move(pix));
  }

 private:
  bool TiffHeader(uint32_t index, Header& header) const {
    int resolution = 0, colormap = 0, format = 0;
    return readHeaderMemTiff(data_, bytes_.size(), static_cast<l_int32>(index), &header.width,
                             &header.height, &header.bitsPerSample, &header.samplesPerPixel,
                             &resolution, &colormap, &format) == 0;
  }

  PixPtr Decode(bool tiff, uint32_t index) const {
    if (tiff) return PixPtr(pixReadMemTiff(data_, bytes_.size(), static_cast<l_int32>(index)));
    return PixPtr(pixReadMem(data_, bytes_.size()));
  }

  // Scaled into the budget, at a depth recognition reads.
  static PixPtr Prepared(PixPtr pix) {
    const uint64_t pixels = uint64_t(pixGetWidth(pix.get())) * uint64_t(pixGetHeight(pix.get()));
    const int depth = pixGetDepth(pix.get());
    if (depth == 16) {
      pix.reset(pixConvert16To8(pix.get(), L_MS_BYTE));
    } else if (depth == 2 || depth == 4) {
      pix.reset(pixConvertTo8(pix.get(), 0));
    }
    if (!pix) return nullptr;
    if (pixels > kMaxPicturePixels) {
      const float scale = static_cast<float>(std::sqrt(double(kMaxPicturePixels) / double(pixels)));
      pix.reset(pixScale(pix.get(), scale, scale));
    }
    return pix;
  }

  const std::string& bytes_;
  const l_uint8* data_ = nullptr;
  l_int32 format_ = IFF_UNKNOWN;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tessarine;
  // A process that the recognition ends leaves no core file in the user's folder.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  setMsgSeverity(L_SEVERITY_NONE);
  const std::string languages = argc > 1 ? argv[1] : "eng";
  tesseract::TessBaseAPI recognizer;
  if (!IsLanguageList(languages) ||
      recognizer.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
    WriteAll(&ocrtext::kNoLanguage, sizeof ocrtext::kNoLanguage);
    return 2;
  }
  recognizer.SetVariable("debug_file", "/dev/null");
  if (!WriteAll(&ocrtext::kHello, sizeof ocrtext::kHello)) return 1;
  std::string picture;
  for (;;) {
    uint64_t size = 0;
    uint32_t first = 0;
    if (!ReadAll(&size, sizeof size) || !ReadAll(&first, sizeof first)) return 0;
    try {
      picture.resize(size);
    } catch (...) {
      return 1;
    }
    if (!ReadAll(picture.data(), picture.size())) return 0;
    HoldMemoryFor(size);
    const Picture pages(picture);
    const uint32_t count = pages.PageCount();
    bool written = WriteAll(&count, sizeof count);
    for (uint32_t index = first; written && index < count; ++index) {
      std::string text;
      if (PixPtr pix = pages.Page(index)) {
        recognizer.SetImage(pix.get());
        if (char* recognised = recognizer.GetUTF8Text()) {
          text = recognised;
          delete[] recognised;
        }
        recognizer.Clear();
      }
      const uint32_t length = static_cast<uint32_t>(text.size());
      written = WriteAll(&length, sizeof length) && WriteAll(text.data(), text.size());
    }
    if (!written || !WriteAll(&pdftext::kEndOfDocument, sizeof pdftext::kEndOfDocument)) return 1;
  }
}
