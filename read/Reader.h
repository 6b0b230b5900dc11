// The interface that every reader of a document format implements. A reader knows its format
// only: recognising content, nesting (archives in mail in archives) and the budgets (depth,
// expansion, size, stop requests) live in the one place that calls readers (read/Documents.h).
// Readers keep no state between calls; any thread may call Read, on its own ReaderOutput.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessarine {

// What a reader hands back, in the order it stands in the document.
class ReaderOutput {
 public:
  virtual ~ReaderOutput() = default;
  // A decoded text (UTF-8). Each call is a text of its own: no address is found across two
  // calls, so a reader joins what belongs together (the runs of one paragraph, the cells of one
  // row) before it hands it over, and separates what does not (paragraphs) with a line break.
  virtual void Text(std::string_view utf8) = 0;
  // A file inside this one (an attachment, an archive member, an embedded part) with the name it
  // has there ("" when it has none; the name is only a hint). The caller recognises its content
  // and reads it in turn. Gives false when reading should end (a stop request or an exhausted
  // budget); the reader then returns without handing over anything more.
  virtual bool File(std::string_view name, std::string_view bytes) = 0;
  // The most bytes a nested file may have now (the size limit and what is left of the
  // expansion budget): a reader that decompresses never produces more than this for one member,
  // and skips a member that would exceed it.
  virtual size_t Room() const = 0;
  // The most bytes of a nested file that goes over in pieces (FilePiece), never held whole: what
  // is left of the budget, within the size limit. Room bounds what a reader holds at once.
  virtual size_t StreamRoom() const { return Room(); }
  // The size limit alone. A reader that can hand over the first part of a member (archives)
  // skips only a member above this, and gives one that just overdraws the budget (Room) up to
  // the budget: its first part.
  virtual size_t SizeLimit() const { return Room(); }
  // What the caller does with a nested file too large to hold at once.
  enum class Piece {
    Next,   // it takes the file in pieces: hand over the next one
    Whole,  // it needs the file whole: hand it over through File, as usual
    Skip,   // it wants no more of this file: go on with the next
    End,    // reading should end
  };
  // A nested file handed over in pieces as it is decompressed, once it has grown larger than a
  // reader holds at once: first with its first piece (the answer says what comes next), then,
  // while the answer is Next, each further piece, last with the final one. By default the caller
  // wants every file whole.
  virtual Piece FilePiece(std::string_view name, std::string_view piece, bool first, bool last) {
    (void)name, (void)piece, (void)first, (void)last;
    return Piece::Whole;
  }
  // True when reading should end now (a stop request, closing, an exhausted budget). Readers ask
  // between parts: pages, members, paragraphs. On the UI thread this also runs pending events.
  virtual bool Stopped() = 0;
  // The texts and files after this call belong to a part of the document with a path of its own
  // below it (an item of a mail store: "Inbox/Project X/17"), which their sources name after a
  // "!"; "" returns to the document itself. A part is no nested file: it costs no depth.
  virtual void Part(std::string_view path) { (void)path; }
  // The languages in which text in pictures is recognised ("eng", "eng+deu"); "" when pictures
  // are not read for their text, as by default.
  virtual std::string_view PictureLanguages() const { return {}; }
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads one whole document and hands its texts and nested files to out. A damaged or
  // truncated document gives what could be read; an encrypted one gives what is not encrypted
  // (often nothing). Never throws; never writes a file; loads no external entity, DTD or URL.
  virtual void Read(std::string_view bytes, ReaderOutput& out) const = 0;
};

}  // namespace tessarine
