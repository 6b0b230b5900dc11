// Reader of PDF documents, through QtPdf: the text of each page in page order, then the targets
// of the page's links (link annotations, mailto: included, percent escapes decoded, and the
// web addresses the text itself spells out), one per line. An encrypted document that needs a
// password gives nothing; one encrypted without a user password reads as any other. A
// damaged one gives the pages that could be read.
//
// QtPdf needs no application object and no display for this: loading from memory is
// synchronous, and text and links never touch a font, a screen or an event loop. So the CLI
// and the folder workers call it as they are, with no QGuiApplication and no platform plugin.
// Any thread may call Read; QtPdf serialises its own calls into the PDF engine, which is not
// reentrant, so documents on several threads are read one call at a time.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakePdfReader();

}  // namespace tessarine
