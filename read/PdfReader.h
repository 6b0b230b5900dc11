// Reader of PDF documents: the text of each page in page order, through QtPdf, then the
// targets of the page's links to URLs (link annotations, mailto: included, percent escapes
// decoded), one per line, read from the document's objects through qpdf. An encrypted document
// that needs a password gives nothing; one encrypted without a user password reads as any
// other. A damaged one gives the pages that could be read.
//
// QtPdf needs no application object and no display for this: loading from memory is
// synchronous, and taking out text needs no screen and no event loop. So the CLI and the
// folder workers call it as they are, with no QGuiApplication and no platform plugin. Any
// thread may call Read; QtPdf serialises its own calls into the PDF engine, which is not
// reentrant, so documents on several threads are laid out one call at a time, while each
// read's qpdf objects are its own.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakePdfReader();

}  // namespace tessarine
