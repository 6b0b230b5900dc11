// Reader of PDF documents: the text of each page in page order, through QtPdf, then the
// targets of the page's links to URLs (link annotations, mailto: included, percent escapes
// decoded), one per line, read from the document's objects through qpdf. An encrypted document
// that needs a password gives nothing; one encrypted without a user password reads as any
// other. A damaged one gives the pages that could be read. While the read recognises text in
// pictures (ReaderOutput::PictureLanguages), a page whose text layer gives no text is drawn at
// 300 dpi by the page process and recognised (read/PictureTextProcess.h), its text told as the
// part "page N" of the document.
//
// The pages are laid out in a page process of our own (read/PdfTextProcess.h), so that
// documents on several threads are laid out at once and a document that crashes the PDF engine
// or never ends costs its text only; without the page program, in this process, one call at a
// time (read/PdfPages.h). Neither needs an application object or a display, so the CLI and the
// folder workers call it as they are. Any thread may call Read; each read's qpdf objects are its
// own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakePdfReader();

class PdfPagesJob;

// A PDF nested in a document, read ahead: its pages are laid out in a page process while the
// reader of the document goes on with what follows, and handed over later, in order, as the
// reader above would hand them over (read/Documents.cpp). One thread at a time; destroying it
// before Finish ends its page process.
class PdfReadAhead {
 public:
  // nullptr when no page process takes the document: the caller reads it with the reader above.
  // room bounds what its link pass may inflate, as ReaderOutput::Room does for the reader.
  // With drawEmptyPages, its pages without text are drawn, and recognised as Finish hands them
  // over.
  static std::unique_ptr<PdfReadAhead> Start(std::string_view bytes, size_t room,
                                             const std::function<bool()>& stopped,
                                             bool drawEmptyPages = false);
  ~PdfReadAhead();
  // True once every page has come, when Finish will not wait.
  bool Ready();
  // Hands over each page's text and its link targets, waiting for pages still to come.
  void Finish(ReaderOutput& out);

 private:
  PdfReadAhead(std::vector<std::string> links, std::unique_ptr<PdfPagesJob> job);
  const std::vector<std::string> links_;  // the targets of each page's links
  std::unique_ptr<PdfPagesJob> job_;
};

}  // namespace tessarine
