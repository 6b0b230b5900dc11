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

#include "engine/TextFile.h"
#include "read/PdfPages.h"
#include "read/PdfTextProtocol.h"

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

// A small document can make the PDF engine allocate a thousand times its size (a content stream
// that inflates to gigabytes). Each document may take what the process has now plus 100 times
// its size, and never less than 256 MiB; beyond that allocations fail, the engine ends the
// process, and the reader keeps the pages it had.
void HoldMemoryFor(uint64_t documentSize) {
  const uint64_t floor = uint64_t(256) << 20;
  const uint64_t most = std::numeric_limits<uint64_t>::max() / 2;
  const uint64_t room = documentSize > most / 100 ? most : std::max(floor, documentSize * 100);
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
    HoldMemoryFor(size);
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
