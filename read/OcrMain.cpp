// tessarine-ocr: the recognition process of the picture reader (read/PictureTextProcess.h).
// Started with the languages to recognise as its one argument; recognises the pages of each
// picture it is sent and sends back their text, as read/PdfTextProtocol.h says. The header of
// every page is read before the page is decoded, so a picture that claims more pixels than it
// may hold (a decompression bomb) is scaled down while it is decoded, or given up, and never
// allocated whole. It ends when its input ends, and dies of a write to a reader that has gone.
#include <sys/resource.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/TextFile.h"
#include "read/PdfTextProtocol.h"
#include "read/PicturePages.h"
#include "read/PictureTextProcess.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  using namespace tessarine;
  // A process that the recognition ends leaves no core file in the user's folder.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  SilencePictureDecoding();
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
    const PicturePages pages(picture);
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
