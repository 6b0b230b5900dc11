// tessarine-pdf-text: the page process of the PDF reader (read/PdfTextProcess.h). Lays out the
// pages of each document it is sent and sends back their text, as read/PdfTextProtocol.h says.
// Started by the reader only; it ends when its input ends, and dies of a write to a reader that
// has gone.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "read/ChildProcessIo.h"
#include "read/PdfPages.h"
#include "read/PdfTextProtocol.h"

namespace {

// A small document can make the PDF engine allocate a thousand times its size (a content stream
// that inflates to gigabytes): each may take 100 times its size, and never less than 256 MiB.
constexpr uint64_t kMemoryFloor = uint64_t(256) << 20;

}  // namespace

int main(int argc, char** argv) {
  using namespace tessarine;
  using childprocess::HoldMemoryFor;
  using childprocess::ReadAll;
  using childprocess::WriteAll;
  // Asked by a read that recognises text in pictures: pages without text are drawn.
  const bool drawEmptyPages = argc > 1 && std::string(argv[1]) == kDrawEmptyPagesArgument;
  // A process that the engine ends leaves no core file in the user's folder.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  if (!WriteAll(&pdftext::kHello, sizeof pdftext::kHello)) return 1;
  std::string document;
  for (;;) {
    uint64_t size = 0;
    uint32_t first = 0;
    if (!ReadAll(&size, sizeof size) || !ReadAll(&first, sizeof first)) return 0;
    try {
      document.resize(size);
    } catch (...) {
      return 1;
    }
    if (!ReadAll(document.data(), document.size())) return 0;
    HoldMemoryFor(size, kMemoryFloor);
    bool written = true;
    bool counted = false;
    ReadPdfPages(
        document,
        [&](std::string_view text) {
          const uint32_t length = static_cast<uint32_t>(text.size());
          written = WriteAll(&length, sizeof length) && WriteAll(text.data(), text.size());
          return written;
        },
        static_cast<int>(std::min<uint32_t>(first, std::numeric_limits<int>::max())),
        [&](int pages) {
          const uint32_t number = static_cast<uint32_t>(std::max(pages, 0));
          counted = true;
          written = WriteAll(&number, sizeof number);
          return written;
        },
        drawEmptyPages);
    // A document that does not load has no pages.
    const uint32_t none = 0;
    if (written && !counted) written = WriteAll(&none, sizeof none);
    if (!written || !WriteAll(&pdftext::kEndOfDocument, sizeof pdftext::kEndOfDocument)) return 1;
  }
}
