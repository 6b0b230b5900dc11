// The text of a PDF's pages, laid out by PDFium through QtPdf, in this process. The PDF reader
// calls it when it has no page process of its own (read/PdfTextProcess.h); that process calls it
// for the documents it is sent. Any thread may call it: QtPdf serialises every call into PDFium,
// which is not reentrant, under one lock of its own for the whole process, so documents on
// several threads are laid out one call at a time.
#pragma once

#include <functional>
#include <string_view>

namespace tessarine {

// Hands each page's text (UTF-8, "" for a page without text), in page order, to page, until it
// gives false. A document that needs a password gives no page; a damaged one the pages that
// could be read. QtPdf needs no application object and no display for this.
// From page first on (the pages before it are not laid out); count, when given, is told the
// number of pages once the document has loaded. With drawEmptyPages, a page whose text layer
// gives no text is drawn at 300 dpi (at most 100 megapixels) and handed over as a DrawnPage.
void ReadPdfPages(std::string_view bytes, const std::function<bool(std::string_view)>& page,
                  int first = 0, const std::function<bool(int)>& count = {},
                  bool drawEmptyPages = false);

// A page handed over drawn rather than as text: this prefix, which no UTF-8 text has, then the
// page in grey as a binary PGM picture.
inline constexpr std::string_view kDrawnPage =
    "\xFF\xFE"
    "drawn page\n";

// The argument that asks the page process to draw the pages without text.
inline constexpr char kDrawEmptyPagesArgument[] = "--draw-empty-pages";

}  // namespace tessarine
