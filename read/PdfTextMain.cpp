// tessarine-pdf-text: the page process of the PDF reader (read/PdfTextProcess.h). Lays out the
// pages of each document it is sent and sends back their text, as read/PdfTextProtocol.h says.
// Started by the reader only; it ends when its input ends, and dies of a write to a reader that
// has gone.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "read/PdfPages.h"
#include "read/PdfTextProtocol.h"

namespace {

bool WriteAll(const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    size -= static_cast<size_t>(written);
  }
  return true;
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

}  // namespace

int main() {
  using namespace tessarine;
  if (!WriteAll(&pdftext::kHello, sizeof pdftext::kHello)) return 1;
  std::string document;
  for (;;) {
    uint64_t size = 0;
    if (!ReadAll(&size, sizeof size)) return 0;
    try {
      document.resize(size);
    } catch (...) {
      return 1;
    }
    if (!ReadAll(document.data(), document.size())) return 0;
    bool written = true;
    ReadPdfPages(document, [&](std::string_view text) {
      const uint32_t length = static_cast<uint32_t>(text.size());
      written = WriteAll(&length, sizeof length) && WriteAll(text.data(), text.size());
      return written;
    });
    if (!written || !WriteAll(&pdftext::kEndOfDocument, sizeof pdftext::kEndOfDocument)) return 1;
  }
}
