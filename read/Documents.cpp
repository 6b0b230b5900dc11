#include "read/Documents.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/Text.h"
#include "engine/TextFile.h"
#include "read/PdfReader.h"
#include "read/PdfTextProcess.h"
#include "read/PictureSignature.h"
#include "read/Recognize.h"

namespace tessarine {

namespace {

// A nested PDF is laid out ahead only while fewer page processes than cores are busy in the
// whole process (the threads that read wait for theirs): beyond that it would only take a core
// from another read, and starting it costs more than it gains. One read holds at most as many.
unsigned MaxPdfsAhead() {
  static const unsigned most = std::max(2u, std::thread::hardware_concurrency());
  return most;
}

// A nested PDF laid out ahead, or a text that came after one, held until the PDFs before it
// have been handed over: the texts go out in the order they stand in the document.
struct Ahead {
  std::string source;
  std::unique_ptr<PdfReadAhead> pdf;  // or else a text
  std::string text;
};

// What one call of ReadDocument shares between its levels.
struct Session {
  DocumentOptions options;
  DocumentTexts& out;
  uint64_t budget;  // bytes still allowed to nested files and decoded texts
  uint64_t holdLimit = std::numeric_limits<uint64_t>::max();  // see Room
  bool ended = false;
  std::deque<Ahead> ahead;
  size_t pdfsAhead = 0;      // in ahead
  size_t heldSinceLook = 0;  // texts held since the front PDF was last looked at

  Session(const DocumentOptions& readOptions, DocumentTexts& texts, uint64_t bytes)
      : options(readOptions), out(texts), budget(bytes) {}
  ~Session() { DropAhead(); }

  bool Stopped() {
    options.pump.Run();
    if (!ended && options.stop.Requested()) ended = true;
    return ended;
  }

  void Charge(size_t bytes) {
    if (bytes >= budget) {
      budget = 0;
      ended = true;
    } else {
      budget -= bytes;
    }
  }

  // Charges what is read last: the budget is spent, but reading ends only once it has been read
  // (the texts it gives end it then). False when nothing more may be read.
  bool ChargeLast(size_t bytes) {
    if (ended) return false;
    budget -= std::min<uint64_t>(budget, bytes);
    return true;
  }

  size_t SizeLimit() const {
    return options.sizeLimitBytes > 0
               ? static_cast<size_t>(
                     std::min<uint64_t>(options.sizeLimitBytes, std::numeric_limits<size_t>::max()))
               : std::numeric_limits<size_t>::max();
  }

  // What a nested file held whole may take: within the budget, and no more than the factor
  // allows (at least 256 MiB): the floor of the budget is for text that streams through.
  size_t Room() const { return static_cast<size_t>(std::min<uint64_t>(StreamRoom(), holdLimit)); }

  size_t StreamRoom() const {
    uint64_t room = budget;
    if (options.sizeLimitBytes > 0) room = std::min(room, options.sizeLimitBytes);
    return static_cast<size_t>(std::min<uint64_t>(room, std::numeric_limits<size_t>::max()));
  }

  // A text in document order: out now, or behind the PDFs still laid out before it.
  void Deliver(const std::string& source, std::string_view text) {
    if (ended || text.empty()) return;
    // Looking whether the front PDF is done costs a system call: once every few texts.
    if (!ahead.empty() && ++heldSinceLook >= 16) {
      heldSinceLook = 0;
      HandOverAhead(false);
    }
    if (!ahead.empty()) {
      ahead.push_back({source, nullptr, std::string(text)});
      return;
    }
    DeliverNow(source, text);
  }

  void DeliverNow(const std::string& source, std::string_view text) {
    if (ended || text.empty()) return;
    if (!out.Text(source, text)) ended = true;
  }

  // Sends a nested PDF to a page process and lets the read go on; false when none takes it
  // (it is then read in turn).
  bool ReadAhead(const std::string& source, std::string_view bytes);

  // Hands over the front of what is held while it is ready; with wait, waits for the first PDF
  // that is not.
  void HandOverAhead(bool wait);

  // Hands over everything held, in order, waiting for each PDF.
  void FinishAhead() {
    while (!ahead.empty() && !ended) HandOverAhead(true);
    DropAhead();
  }

  // Ends the page processes of the PDFs held, and drops the texts behind them.
  void DropAhead() {
    pdfsAhead = 0;
    ahead.clear();
  }

  void Read(int depth, const std::string& source, DocumentKind kind, std::string_view bytes);
};

// The output of a PDF laid out ahead, as it is handed over: straight out, in turn.
class AheadOutput : public ReaderOutput {
 public:
  AheadOutput(Session& session, const std::string& source)
      : session_(session), file_(source), source_(source) {}
  void Text(std::string_view utf8) override {
    session_.DeliverNow(source_, utf8);
    session_.Charge(utf8.size());
  }
  void Part(std::string_view path) override {
    source_ = file_;
    if (!path.empty()) {
      source_ += '!';
      source_ += path;
    }
  }
  bool File(std::string_view, std::string_view) override { return false; }
  std::string_view PictureLanguages() const override { return session_.options.pictureLanguages; }
  size_t Room() const override { return session_.ended ? 0 : session_.Room(); }
  bool Stopped() override { return session_.Stopped(); }

 private:
  Session& session_;
  const std::string& file_;
  std::string source_;  // the file's path, or the part's below it
};

bool Session::ReadAhead(const std::string& source, std::string_view bytes) {
  if (!ahead.empty()) HandOverAhead(false);
  if (pdfsAhead >= MaxPdfsAhead()) HandOverAhead(true);
  if (ended || PdfPagesJob::Running() >= MaxPdfsAhead()) return false;
  std::unique_ptr<PdfReadAhead> pdf = PdfReadAhead::Start(
      bytes, Room(), [this] { return Stopped(); }, !options.pictureLanguages.empty());
  if (!pdf) return false;
  ahead.push_back({source, std::move(pdf), {}});
  ++pdfsAhead;
  return true;
}

void Session::HandOverAhead(bool wait) {
  while (!ahead.empty()) {
    if (ended) {
      DropAhead();
      return;
    }
    Ahead& front = ahead.front();
    if (front.pdf) {
      if (!front.pdf->Ready()) {
        if (!wait) return;
        wait = false;  // this one only
      }
      AheadOutput output(*this, front.source);
      front.pdf->Finish(output);
      --pdfsAhead;
    } else {
      DeliverNow(front.source, front.text);
    }
    ahead.pop_front();
  }
}

// A name for a nested file that its container gave none: a compressed file's own name without
// the compression's extension, else its position among its container's files.
std::string NameOfUnnamed(std::string_view container, size_t ordinal) {
  const size_t bang = container.rfind('!');
  std::string_view base = bang == std::string_view::npos ? container : container.substr(bang + 1);
  const size_t slash = base.find_last_of('/');
  if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
  // Each compression's extensions, and what the file is called without it.
  static constexpr std::pair<std::string_view, std::string_view> kSuffixes[] = {
      {".gz", ""},      {".bz2", ""},      {".xz", ""},      {".zst", ""},     {".zstd", ""},
      {".tgz", ".tar"}, {".tbz2", ".tar"}, {".txz", ".tar"}, {".tzst", ".tar"}};
  const std::string lower = AsciiLower(base);
  for (const auto& [suffix, replacement] : kSuffixes) {
    if (lower.size() > suffix.size() && lower.ends_with(suffix)) {
      std::string name(base.substr(0, base.size() - suffix.size()));
      name += replacement;
      return name;
    }
  }
  // Appended, not "#" + ...: GCC 12 warns of an overlap in that operator+ once inlined.
  std::string name = "#";
  name += std::to_string(ordinal);
  return name;
}

// The output of one reader on one file: texts go out under the file's path, nested files are
// read one level deeper.
class LevelOutput : public ReaderOutput {
 public:
  LevelOutput(Session& session, int depth, const std::string& source)
      : session_(session), depth_(depth), file_(source), source_(source) {}

  void Part(std::string_view path) override {
    source_ = file_;
    if (!path.empty()) {
      source_ += '!';
      source_ += path;
    }
  }

  void Text(std::string_view utf8) override {
    if (session_.ended) return;
    // A text that overdraws the budget is still read: it is in memory already, and cutting it
    // could cut an address in two.
    session_.Deliver(source_, utf8);
    session_.Charge(utf8.size());
  }

  bool File(std::string_view name, std::string_view bytes) override {
    ++files_;
    if (session_.Stopped()) return false;
    if (depth_ + 1 > session_.options.maxDepth) return true;
    if (bytes.size() > Room()) return !session_.ended;
    // A file that spends the rest of the budget (the first part of a larger one) is still read.
    const bool last = bytes.size() >= session_.budget;
    if (!session_.ChargeLast(bytes.size())) return false;
    const std::string source = NestedSource(name);
    const DocumentKind kind = KindToRead(RecognizeDocument(name, bytes), bytes, session_.options);
    // A PDF's pages take far longer than anything else to read: laid out by a page process of
    // its own while the rest of the container is read on.
    if (kind == DocumentKind::Pdf && session_.ReadAhead(source, bytes)) {
      if (last) session_.ended = true;
      return !session_.Stopped();
    }
    session_.Read(depth_ + 1, source, kind, bytes);
    if (last) session_.ended = true;
    return !session_.Stopped();
  }

  // A file too large to hold: text goes out a piece at a time, cut only at white space so that
  // no address is cut in two, and decoded as a text file is; anything else is read whole.
  Piece FilePiece(std::string_view name, std::string_view piece, bool first, bool last) override {
    if (first) {
      ++files_;
      if (session_.Stopped()) return Piece::End;
      if (depth_ + 1 > session_.options.maxDepth) return Piece::Skip;
      if (HasReader(KindToRead(RecognizeDocument(name, piece), piece, session_.options))) {
        return Piece::Whole;
      }
      streamSource_ = NestedSource(name);
      carry_.clear();
      firstText_ = true;
    }
    const bool spent = piece.size() >= session_.budget;
    if (!session_.ChargeLast(piece.size())) return Piece::End;
    carry_.append(piece);
    size_t cut = carry_.size();
    if (!last && !spent) {
      const size_t space = carry_.find_last_of(" \t\r\n");
      if (space != std::string::npos) {
        cut = space + 1;
      } else if (carry_.size() < kLongestRun) {
        return Piece::Next;
      }
    }
    const std::string_view text(carry_.data(), cut);
    // A text file ends at its first NUL; its byte-order mark stands at the start only.
    const bool nul = text.find('\0') != std::string_view::npos;
    const bool utf16 = firstText_ && (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"));
    const std::string decoded =
        firstText_ ? DecodeTextBytes(text) : DecodeUtf8Lossy(text.substr(0, text.find('\0')));
    if (!session_.ended) {
      session_.Deliver(streamSource_, decoded);
      session_.Charge(decoded.size());
    }
    firstText_ = false;
    carry_.erase(0, cut);
    if (spent) session_.ended = true;
    if (session_.Stopped()) return Piece::End;
    // A text in UTF-16 is not cut where its bytes hold a blank: its first part is what is read.
    return nul || utf16 ? Piece::Skip : Piece::Next;
  }

  size_t Room() const override { return session_.ended ? 0 : session_.Room(); }

  size_t StreamRoom() const override { return session_.ended ? 0 : session_.StreamRoom(); }

  size_t SizeLimit() const override { return session_.SizeLimit(); }

  bool Stopped() override { return session_.Stopped(); }

  std::string_view PictureLanguages() const override { return session_.options.pictureLanguages; }

 private:
  // A run without white space is cut where it stands once it reaches this size.
  static constexpr size_t kLongestRun = size_t(8) << 20;

  std::string NestedSource(std::string_view name) const {
    std::string source = source_;
    source += '!';
    if (name.empty()) {
      source += NameOfUnnamed(source_, files_);
    } else {
      source += name;
    }
    return source;
  }

  Session& session_;
  const int depth_;
  const std::string& file_;
  std::string source_;  // the file's path, or the part's below it
  size_t files_ = 0;
  // The file handed over in pieces: its path, the bytes after its last cut, whether its first
  // text is still to come.
  std::string streamSource_;
  std::string carry_;
  bool firstText_ = true;
};

void Session::Read(int depth, const std::string& source, DocumentKind kind,
                   std::string_view bytes) {
  if (Stopped()) return;
  const Reader* reader = ReaderFor(kind);
  try {
    if (!reader) {
      Deliver(source, DecodeTextBytes(bytes));
      return;
    }
    LevelOutput output(*this, depth, source);
    reader->Read(bytes, output);
  } catch (...) {
    // Out of memory inside one file: what it gave so far stays, its siblings are still read.
  }
}

}  // namespace

DocumentKind KindToRead(DocumentKind recognized, std::string_view bytes,
                        const DocumentOptions& options) {
  if (options.pictureLanguages.empty()) return recognized;
  if (recognized != DocumentKind::Text && recognized != DocumentKind::Binary) return recognized;
  return LooksLikePicture(bytes) ? DocumentKind::Picture : recognized;
}

bool HasReader(DocumentKind kind) {
  return ReaderFor(kind) != nullptr;
}

void PrepareDocumentReaders() {
  // Making the table makes every reader, and each reader's factory sets its library up.
  ReaderFor(DocumentKind::Text);
}

void EndDocumentReaders() {
  EndPdfTextProcesses();
  EndPictureTextProcesses();
}

void ReadDocumentAs(DocumentKind kind, std::string_view displayName, std::string_view bytes,
                    const DocumentOptions& options, DocumentTexts& out) {
  const uint64_t factor = options.maxExpansion;
  const uint64_t size = bytes.size();
  const uint64_t budget = std::max(
      options.minExpansionBytes, factor != 0 && size > std::numeric_limits<uint64_t>::max() / factor
                                     ? std::numeric_limits<uint64_t>::max()
                                     : size * factor);
  Session session(options, out, budget);
  // A file held whole may take what the factor allows, and at least as much as a page process
  // may for a PDF.
  constexpr uint64_t kLeastHeld = uint64_t(256) << 20;
  session.holdLimit =
      std::max(kLeastHeld, factor != 0 && size > std::numeric_limits<uint64_t>::max() / factor
                               ? std::numeric_limits<uint64_t>::max()
                               : size * factor);
  session.Read(0, std::string(displayName), kind, bytes);
  session.FinishAhead();
}

void ReadDocument(std::string_view displayName, std::string_view bytes,
                  const DocumentOptions& options, DocumentTexts& out) {
  ReadDocumentAs(KindToRead(RecognizeDocument(displayName, bytes), bytes, options), displayName,
                 bytes, options, out);
}

}  // namespace tessarine
