#include "scan/DocumentScan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/Text.h"
#include "engine/TextFile.h"
#include "read/Documents.h"
#include "read/PictureSignature.h"
#include "read/ReadModule.h"
#include "read/Recognize.h"
#include "scan/ScanFile.h"

namespace tessarine {

namespace {

// Each text of a document into the sink, each extraction on its own, as the reader promises.
// The sink has been told that the outer file begins; each nested file is told as it begins, or
// resumes when the reading comes back to it from a file nested in it.
class ExtractTexts : public DocumentTexts {
 public:
  ExtractTexts(std::string_view outer, AddressSink& sink, const ExtractContext& context,
               const SourceListener& onSource)
      : sink_(sink), context_(context), onSource_(onSource), open_{std::string(outer)} {}

  bool Text(std::string_view source, std::string_view utf8) override {
    if (onSource_) onSource_(source);
    Enter(source);
    ExtractEmails(utf8, sink_, context_);
    return !context_.stop.Requested();
  }

 private:
  void Enter(std::string_view source) {
    if (open_.back() == source) return;
    for (size_t i = open_.size(); i-- > 0;) {
      if (open_[i] == source) {
        open_.resize(i + 1);
        sink_.SourceBegins(source, AddressSink::SourceStep::kResumed);
        return;
      }
    }
    while (open_.size() > 1 && !IsNestedSource(source, open_.back())) open_.pop_back();
    open_.emplace_back(source);
    sink_.SourceBegins(source, AddressSink::SourceStep::kNested);
  }

  AddressSink& sink_;
  const ExtractContext& context_;
  const SourceListener& onSource_;
  // The files whose texts came so far and that later texts may be nested in: the outer file
  // first, the file of the last text at the back.
  std::vector<std::string> open_;
};

// Appends what the descriptor holds after the bytes.size() bytes read so far, until its end or
// until bytes holds `limit` bytes, without moving its offset, running the pump between slices.
// Returns 0 or the error of the read that failed. Reads go straight into bytes, sized by the
// file's size: a slice larger than what is left would be cleared for nothing, and growing past
// the size would copy what was read.
int AppendFileBytesUpTo(int fd, size_t limit, std::string& bytes, const EventPump& pump) {
  constexpr size_t kSlice = size_t(8) << 20;
  size_t expected = 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    expected = std::min(limit, static_cast<size_t>(st.st_size));
    if (expected > bytes.size()) bytes.reserve(expected);
  }
  for (;;) {
    const size_t had = bytes.size();
    if (had >= limit) return 0;
    const off_t at = static_cast<off_t>(had);
    ssize_t got = 0;
    if (had < expected) {
      const size_t want = std::min(kSlice, expected - had);
      bytes.resize(had + want);
      got = ::pread(fd, bytes.data() + had, want, at);
      bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    } else {
      // At the size the file had: its end, or what was written to it since.
      char probe[64 << 10];
      got = ::pread(fd, probe, std::min(sizeof probe, limit - had), at);
      if (got > 0) bytes.append(probe, static_cast<size_t>(got));
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    // A large document read on the UI thread must not freeze the window.
    pump.Run();
  }
}

DocumentOptions OptionsFor(const ExtractContext& context, uint64_t sizeLimitBytes) {
  DocumentOptions options;
  options.sizeLimitBytes = sizeLimitBytes;
  options.stop = context.stop;
  options.pump = context.pump;
  options.pictureLanguages = context.pictureLanguages;
  return options;
}

// What recognition told, or a picture while pictures are read for their text
// (read/Documents.h, KindToRead).
DocumentKind KindToRead(DocumentKind recognized, std::string_view bytes,
                        const ExtractContext& context) {
  if (context.pictureLanguages.empty()) return recognized;
  if (recognized != DocumentKind::Text && recognized != DocumentKind::Binary) return recognized;
  return LooksLikePicture(bytes) ? DocumentKind::Picture : recognized;
}

// A binary file's runs of printable text, read from disk a piece at a time: a file of any size
// (a memory dump, a disk image) is never held whole, and a stop request ends it within a piece.
int ScanOpenBinaryForEmails(int fd, const std::string& displayPath, std::string& head,
                            ExtractTexts& texts, const ExtractContext& context) {
  constexpr size_t kPiece = size_t(1) << 20;
  PrintableRunsOnDemand runs;
  const PrintableRuns::Emit emit = [&](std::string_view text) {
    return texts.Text(displayPath, text);
  };
  std::string piece = std::move(head);
  uint64_t at = piece.size();
  for (;;) {
    if (!runs.Feed(piece, emit) || context.stop.Requested()) return 0;
    context.pump.Run();
    piece.resize(kPiece);
    ssize_t got = 0;
    do {
      got = ::pread(fd, piece.data(), kPiece, static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got == 0) break;
    piece.resize(static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  runs.Finish(emit);
  return 0;
}

}  // namespace

int ScanOpenDocumentForEmails(int fd, const std::string& displayPath, AddressSink& sink,
                              const ExtractContext& context, uint64_t sizeLimitBytes,
                              const SourceListener& onSource) try {
  sink.SourceBegins(displayPath, AddressSink::SourceStep::kNew);
  std::string bytes;
  if (const int error = AppendFileBytesUpTo(fd, kRecognizeBytes, bytes, context.pump)) {
    return error;
  }
  const DocumentKind kind =
      KindToRead(RecognizeDocumentOnDemand(displayPath, bytes), bytes, context);
  if (!HasReaderOnDemand(kind)) {
    if (onSource) onSource(displayPath);
    // The head was read without moving the offset: the text is streamed from its start.
    return ScanOpenFileForEmails(fd, sink, context);
  }
  ExtractTexts texts(displayPath, sink, context, onSource);
  if (kind == DocumentKind::Binary) {
    return ScanOpenBinaryForEmails(fd, displayPath, bytes, texts, context);
  }
  if (bytes.size() == kRecognizeBytes) {
    if (const int error =
            AppendFileBytesUpTo(fd, std::numeric_limits<size_t>::max(), bytes, context.pump)) {
      return error;
    }
  }
  const DocumentOptions options = OptionsFor(context, sizeLimitBytes);
  ReadDocumentAsOnDemand(kind, displayPath, bytes, options, texts);
  return 0;
} catch (const std::bad_alloc&) {
  // A document larger than memory: what it gave so far stays, as with a failed read.
  return ENOMEM;
}

void ScanDocumentForEmails(const std::string& path, AddressSink& sink,
                           const ExtractContext& context, uint64_t sizeLimitBytes,
                           const SourceListener& onSource) {
  if (!FileExists(path)) return;
  const Result<UniqueFd> opened = OpenRegularFile(path);
  if (!opened.ok()) return;
  ScanOpenDocumentForEmails(opened.value().get(), path, sink, context, sizeLimitBytes, onSource);
}

void ScanDocumentForEmailsAt(int folderFd, const std::string& name, const std::string& displayPath,
                             AddressSink& sink, const ExtractContext& context,
                             uint64_t sizeLimitBytes, const SourceListener& onSource) {
  const UniqueFd file = OpenRegularFileAt(folderFd, name);
  if (!file.open()) return;
  ScanOpenDocumentForEmails(file.get(), displayPath, sink, context, sizeLimitBytes, onSource);
}

bool LooksLikeDocument(std::string_view name, std::string_view head) {
  // Every kind but Text has a reader; asking the table would set up every reader's library.
  const std::optional<DocumentKind> kind = RecognizeByFirstBytesOnDemand(name, head);
  if (!kind) return false;
  switch (*kind) {
    case DocumentKind::Text:
    case DocumentKind::Html:
    case DocumentKind::Vcard:
    case DocumentKind::Calendar:
    case DocumentKind::Picture:
      return false;
    default:
      return true;
  }
}

void ExtractPageEmails(std::string_view url, std::string_view body, AddressSink& sink,
                       const ExtractContext& context, const SourceListener& onSource) {
  sink.SourceBegins(url, AddressSink::SourceStep::kNew);
  const DocumentKind kind = KindToRead(RecognizeDocumentOnDemand(url, body), body, context);
  if (!HasReaderOnDemand(kind)) {
    if (Trim(body).empty()) return;
    if (onSource) onSource(url);
    // The blanks around the text can hold no address: scanning them too changes nothing found,
    // and keeps the lines and offsets of the page as received.
    ExtractEmails(body, sink, context);
    return;
  }
  ExtractTexts texts(url, sink, context, onSource);
  ReadDocumentAsOnDemand(kind, url, body, OptionsFor(context, 0), texts);
}

}  // namespace tessarine
