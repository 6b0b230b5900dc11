// ReadPdfPages for the read module: the module never loads a PDF engine into the program that
// opens it (tessarine-cli stays free of the window system's libraries), so without a page
// process PDFs are not laid out at all. The user is told once, with the package that brings it;
// every other file is read as usual, and a PDF's link targets still are.
#include <cstdio>
#include <mutex>

#include "read/PdfPages.h"
#include "read/ReadModule.h"

namespace tessarine {

void ReadPdfPages(std::string_view, const std::function<bool(std::string_view)>&, int,
                  const std::function<bool(int)>&, bool) {
  static std::once_flag told;
  std::call_once(told, [] {
    std::fprintf(stderr,
                 "%s: PDF files cannot be read: their page process tessarine-pdf-text is missing "
                 "or does not start (install the package tessarine-pdf)\n",
                 RunningProgramName().c_str());
  });
}

}  // namespace tessarine
