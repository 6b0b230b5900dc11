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

#include "read/ChildProcessIo.h"
#include "read/PdfTextProtocol.h"
#include "read/PicturePages.h"
#include "read/PictureTextProcess.h"

namespace {

// A picture of the largest size recognised (100 megapixels, four bytes each) and the
// recognition's own copies of it fit in 2 GiB; a larger file may take 100 times its size.
constexpr uint64_t kMemoryFloor = uint64_t(2) << 30;

}  // namespace

int main(int argc, char** argv) {
  using namespace tessarine;
  using childprocess::HoldMemoryFor;
  using childprocess::ReadAll;
  using childprocess::WriteAll;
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
    HoldMemoryFor(size, kMemoryFloor);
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
