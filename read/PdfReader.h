// Reader of PDF documents: the text of each page in page order, through QtPdf, then the
// targets of the page's links to URLs (link annotations, mailto: included, percent escapes
// decoded), one per line, read from the document's objects through qpdf. An encrypted document
// that needs a password gives nothing; one encrypted without a user password reads as any
// other. A damaged one gives the pages that could be read.
//
// The pages are laid out in a page process of our own (read/PdfTextProcess.h), so that
// documents on several threads are laid out at once and a document that crashes the PDF engine
// or never ends costs its text only; without the page program, in this process, one call at a
// time (read/PdfPages.h). Neither needs an application object or a display, so the CLI and the
// folder workers call it as they are. Any thread may call Read; each read's qpdf objects are its
// own.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakePdfReader();

}  // namespace tessarine
