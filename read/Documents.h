// ReadDocument: one file's bytes to the decoded texts it holds, in the order they stand, with the
// path of the nested file each text came from. This is the one place that recognises content,
// hands each kind to its reader (Formats.h), reads the files that readers hand back in turn, and
// holds every read within its budgets: nesting depth, total expansion, the size of one nested
// file, and the stop token. Any thread, several at once; on the window's thread it runs the
// window's pending events between parts. Nothing is shared between calls but what the readers'
// libraries share under their own locks (GMime's charset caches) and the page processes that lay
// out PDFs (read/PdfTextProcess.h). A PDF nested in the file is laid out by a page process of its
// own while the read goes on, when fewer page processes than cores are busy; the texts after it are
// held until its own have been handed over, so the order is the document's all the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/EventPump.h"
#include "engine/StopToken.h"
#include "read/Formats.h"

namespace tessarine {

// How deep files may nest below the outer one, and how much they may expand.
inline constexpr int kMaxNestingDepth = 10;
inline constexpr uint64_t kMaxExpansion = 100;
inline constexpr uint64_t kMinExpansionBytes = uint64_t(1) << 30;

// The limits of one read, copied by value.
struct DocumentOptions {
  // The largest nested file read, in bytes; a larger one is skipped. 0: no limit of its own
  // (the folder scan passes its size limit while that option is on).
  uint64_t sizeLimitBytes = 0;
  // Files nested deeper than this below the outer file (depth 0) are skipped.
  int maxDepth = kMaxNestingDepth;
  // The nested files and the texts that readers decode from them together may hold at most this
  // many times the outer file's size; once that is spent the read ends.
  uint64_t maxExpansion = kMaxExpansion;
  // ...but never less than this many bytes in all: an ordinary log compresses far beyond the
  // factor, while what is read streams through in pieces and a bomb still ends within seconds.
  uint64_t minExpansionBytes = kMinExpansionBytes;
  // The languages in which text in pictures is recognised ("eng", tesseract's "eng+deu" form):
  // pictures, and the pages of PDFs without a text layer, are then read for their text. "": a
  // picture is read as it always was, as a file of no kind of its own (the default).
  std::string pictureLanguages;
  // Ends the read between parts; never by default.
  StopToken stop;
  // Runs the window's pending events between parts when the read runs on the window's thread;
  // nothing by default.
  EventPump pump;
};

// Receives the texts of a read.
class DocumentTexts {
 public:
  virtual ~DocumentTexts() = default;
  // A decoded text (UTF-8). source is the nested path of the file that holds it: the outer
  // file's display name, then for each nested file "!" and its name there, for instance
  // "bundle.zip!inner/letter.eml!people.csv". Gives false when reading should end (the
  // extraction was stopped).
  virtual bool Text(std::string_view source, std::string_view utf8) = 0;
};

// Whether the source named `inner` is a file nested, at any depth, in the one named `outer`
// (both nested paths as DocumentTexts::Text names them).
inline bool IsNestedSource(std::string_view inner, std::string_view outer) {
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '!';
}

// Reads the file and hands its texts to out. A file of no kind with a reader gives one text, its
// bytes decoded as a text file is (byte-order mark or UTF-8 with U+FFFD, ended at the first
// NUL). Damaged, truncated, encrypted, too deep, too large or too expanding parts give what
// could be read. Never throws.
void ReadDocument(std::string_view displayName, std::string_view bytes,
                  const DocumentOptions& options, DocumentTexts& out);

// The kind a read with these options gives a file that recognition told is `recognized`: a
// picture's Text or Binary becomes Picture while pictures are read for their text.
DocumentKind KindToRead(DocumentKind recognized, std::string_view bytes,
                        const DocumentOptions& options);

// The same, when the kind is known already (KindToRead of RecognizeDocument on the same bytes).
void ReadDocumentAs(DocumentKind kind, std::string_view displayName, std::string_view bytes,
                    const DocumentOptions& options, DocumentTexts& out);

// True when a file of this kind has a reader of its own; false when it is read as a text file.
bool HasReader(DocumentKind kind);

// Does the readers' one-time set-up now instead of on first use: the table of readers, GMime's
// charset tables and caches, libxml2's parser globals. A caller that starts threads to read
// documents calls it first, on the thread that starts them, so that every set-up is over before
// any of them reads; libxml2 then also counts that thread as its main one. Reading is safe
// without it (each set-up runs once, under its own lock, on first use). Any thread; calls after
// the first cost nothing.
void PrepareDocumentReaders();

// Ends what the readers keep between documents (the idle processes that lay out PDF pages) and
// waits for it. A normal exit does it by itself; a program that leaves with _Exit calls it
// first. Any thread, once no document is being read.
void EndDocumentReaders();

}  // namespace tessarine
