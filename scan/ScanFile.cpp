#include "scan/ScanFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Text.h"
#include "engine/TextFile.h"
#include "engine/ZeroedBlock.h"
#include "scan/FileAddresses.h"
#include "scan/OrderedPool.h"

namespace tessarine {

namespace {

constexpr size_t kPieceSize = size_t(4) << 20;

// A byte that no candidate can contain or reach across: ASCII, and none of the letters, digits,
// "_", "-", "." or "@". Cutting a text just before such a byte splits no candidate and changes
// none, so the pieces can be scanned one after the other as if they were one text.
struct BarrierTable {
  bool barrier[256] = {};
  BarrierTable() {
    for (int c = 0; c < 128; ++c) {
      const bool candidate = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '@';
      barrier[c] = !candidate;
    }
  }
};
const BarrierTable kBarriers;

// The bytes of the piece being scanned, in memory that is zeroed once when it is first mapped
// and never filled before a read: the scan reads every byte of a file through it.
class Piece {
 public:
  char* data() const { return block_.data(); }
  size_t size() const { return size_; }
  std::string_view view(size_t length) const { return {block_.data(), length}; }

  // Appends up to `want` bytes; gives 0 at the end of the file, -1 on a read error.
  ssize_t ReadMore(int fd, size_t want) {
    if (size_ + want > block_.size()) block_ = block_.Grown(size_ + want);
    ssize_t got;
    do {
      got = ::read(fd, block_.data() + size_, want);
    } while (got < 0 && errno == EINTR);
    if (got > 0) size_ += static_cast<size_t>(got);
    return got;
  }
  // Drops the first n bytes.
  void Consume(size_t n) {
    std::memmove(block_.data(), block_.data() + n, size_ - n);
    size_ -= n;
  }
  void Truncate(size_t n) { size_ = n; }
  // Empties the piece; a block grown far beyond a piece by one long run is let go.
  void Clear() {
    size_ = 0;
    if (block_.size() > 4 * kPieceSize) block_ = ZeroedBlock();
  }

 private:
  ZeroedBlock block_;
  size_t size_ = 0;
};

// Pieces are reused across files, one per nesting level: a scan on the UI thread may run
// another scan inside its event pumping, and each must keep its own piece.
class PooledPiece {
 public:
  PooledPiece() {
    if (!Pool().empty()) {
      piece_ = std::move(Pool().back());
      Pool().pop_back();
    } else {
      piece_ = std::make_unique<Piece>();
    }
  }
  ~PooledPiece() {
    piece_->Clear();
    Pool().push_back(std::move(piece_));
  }
  Piece& get() { return *piece_; }

 private:
  static std::vector<std::unique_ptr<Piece>>& Pool() {
    thread_local std::vector<std::unique_ptr<Piece>> pool;
    return pool;
  }
  std::unique_ptr<Piece> piece_;
};

// Reads more into the piece; at the end of the file or on a failed read (whose error is kept)
// gives false.
bool ReadMoreIntoPiece(int fd, Piece& piece, size_t want, int& error) {
  const ssize_t got = piece.ReadMore(fd, want);
  if (got < 0) error = errno;
  return got > 0;
}

// Scans the rest of a file without a signature piece by piece, so that only one piece is held
// at a time. The text ends at the first zero byte. Gives the error of a failed read, or 0.
int ScanPlainText(int fd, Piece& piece, AddressSink& sink, const ExtractContext& context,
                  const HeadListener& onHead) {
  bool headTold = !onHead;
  size_t searched = 0;  // bytes of the piece already known to hold no zero byte
  bool end = false;
  int error = 0;
  for (;;) {
    if (!end && piece.size() < kPieceSize) {
      if (!ReadMoreIntoPiece(fd, piece, kPieceSize - piece.size(), error)) end = true;
    }
    if (!headTold) {
      onHead(piece.view(std::min(piece.size(), kHeadBytes)));
      headTold = true;
    }
    if (const void* nul = std::memchr(piece.data() + searched, '\0', piece.size() - searched)) {
      piece.Truncate(static_cast<const char*>(nul) - piece.data());
      end = true;
    }
    searched = piece.size();
    size_t cut = piece.size();
    if (!end) {
      while (cut > 0 && !kBarriers.barrier[static_cast<unsigned char>(piece.data()[cut - 1])])
        --cut;
      if (cut == 0) {
        // One run of candidate material fills the piece: read on until it ends.
        if (!ReadMoreIntoPiece(fd, piece, piece.size(), error)) end = true;
        continue;
      }
    }
    if (!ExtractEmailsPiece(piece.view(cut), sink, context)) return error;
    if (end) return error;
    piece.Consume(cut);
    searched = piece.size();
    context.pump.Run();
  }
}

// A line longer than this is cut before a barrier byte instead of at its end.
constexpr size_t kLongestLineCut = size_t(1) << 20;
constexpr size_t kReadMore = size_t(64) << 10;

// The bytes of one piece of a split file and those just after it, read from `origin` on into
// memory that is zeroed once and never filled before a read.
class PieceBytes {
 public:
  const char* data() const { return block_.data(); }
  size_t size() const { return size_; }
  // Starts again at `origin`, keeping the memory.
  void Reset(uint64_t origin) {
    origin_ = origin;
    size_ = 0;
  }
  uint64_t origin() const { return origin_; }
  uint64_t end() const { return origin_ + size_; }
  // Appends up to `want` bytes from the file; gives false at its end, and on a failed read, whose
  // error is kept.
  bool ReadMore(int fd, size_t want, int& error) {
    if (size_ + want > block_.size()) block_ = block_.Grown(size_ + want);
    ssize_t got;
    do {
      got = ::pread(fd, block_.data() + size_, want, static_cast<off_t>(end()));
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
    if (got > 0) size_ += static_cast<size_t>(got);
    return got > 0;
  }
  // Lets go of a block that one long run made far larger than a piece.
  void Trim(size_t pieceBytes) {
    if (block_.size() > 4 * (pieceBytes + kReadMore)) block_ = ZeroedBlock();
  }

 private:
  ZeroedBlock block_;
  uint64_t origin_ = 0;
  size_t size_ = 0;
};

// Where the piece that starts near `from` begins: after the first line end at or after it, or,
// when no line ends within kLongestLineCut bytes, at the first barrier byte after it; the end of
// the file when neither comes. A function of the file's bytes alone, so that the piece before
// it, which ends there, and the piece that starts there agree. bytes holds the file from its
// origin on (at or before `from`) and is read further as needed.
uint64_t PieceBoundary(int fd, uint64_t from, PieceBytes& bytes, int& error) {
  bool end = false;
  auto have = [&](uint64_t upTo) {
    while (!end && bytes.end() < upTo) {
      if (!bytes.ReadMore(fd, std::max<size_t>(upTo - bytes.end(), kReadMore), error)) end = true;
    }
    return std::min(upTo, bytes.end());
  };
  // The line end is looked for a little at a time: reading the whole megabyte ahead for every
  // boundary would read the file twice over.
  const uint64_t limit = from + kLongestLineCut;
  for (uint64_t at = from; at < limit;) {
    const uint64_t upTo = have(std::min(limit, std::max(bytes.end(), at + kReadMore)));
    if (upTo <= at) break;
    const char* begin = bytes.data() + (at - bytes.origin());
    if (const void* lf = std::memchr(begin, '\n', upTo - at)) {
      return at + (static_cast<const char*>(lf) - begin) + 1;
    }
    at = upTo;
  }
  for (uint64_t at = from;; ++at) {
    if (at >= bytes.end() && have(at + kReadMore) <= at) return at;
    if (kBarriers.barrier[static_cast<unsigned char>(bytes.data()[at - bytes.origin()])]) return at;
  }
}

// One piece of a split file: its addresses, each once (letter case ignored) in the order first
// found, which is all that a sink that wants the addresses alone can tell from every occurrence;
// whether the text ended in it (a zero byte), and the error of a read that failed in it.
struct SplitPiece {
  AddressList found;
  size_t bytes = 0;
  bool textEnds = false;
  int error = 0;
  size_t Bytes() const { return bytes; }
};

// Reads piece `index` (nominally pieceBytes from index * pieceBytes) and extracts its text.
void ScanPiece(int fd, uint64_t index, size_t pieceBytes, bool last, SplitPiece& piece,
               const ExtractContext& context) {
  thread_local PieceBytes bytes;
  const uint64_t nominal = index * pieceBytes;
  bytes.Reset(nominal);
  int& error = piece.error;
  bytes.ReadMore(fd, pieceBytes + kReadMore, error);
  const uint64_t begin = index == 0 ? 0 : PieceBoundary(fd, nominal, bytes, error);
  uint64_t end;
  if (last) {
    // The last piece reads on to the end of the file, however far it is now.
    while (error == 0 && bytes.ReadMore(fd, pieceBytes, error)) {
    }
    end = bytes.end();
  } else {
    end = std::max(begin, PieceBoundary(fd, nominal + pieceBytes, bytes, error));
  }
  end = std::min(end, bytes.end());
  const uint64_t start = std::min(begin, end);
  std::string_view text(bytes.data() + (start - nominal), end - start);
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    text = text.substr(0, nul);
    piece.textEnds = true;
  }
  ExtractEmailsPiece(text, piece.found, context);
  piece.found.ForEachLine([&piece](std::string_view line) { piece.bytes += line.size() + 16; });
  bytes.Trim(pieceBytes);
}

}  // namespace

int ScanOpenFileForEmailsSplit(int fd, AddressSink& sink, const ExtractContext& context,
                               unsigned threads, size_t pieceBytes) {
  struct stat st {};
  char head[3];
  ssize_t got = 0;
  size_t signature = 0;
  pieceBytes = std::max<size_t>(pieceBytes, 1);
  const bool split = threads > 1 && FileAddresses::WantsAddressesAlone(sink) &&
                     ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     static_cast<uint64_t>(st.st_size) > 2 * uint64_t(pieceBytes) &&
                     (got = ::pread(fd, head, sizeof head, 0)) >= 0 &&
                     DetectEncoding(std::string_view(head, static_cast<size_t>(got)), &signature) ==
                         TextEncoding::Ansi;
  if (!split) return ScanOpenFileForEmails(fd, sink, context);
  const uint64_t pieces = (static_cast<uint64_t>(st.st_size) + pieceBytes - 1) / pieceBytes;
  int error = 0;
  OrderedPoolLimits limits;
  limits.threads = threads;
  limits.maxItems = size_t(2) * threads;
  OrderedPool<SplitPiece> pool(
      limits,
      [&](SplitPiece& piece) {
        bool more = true;
        piece.found.ForEachLine([&](std::string_view address) {
          if (!more || context.stop.Requested()) {
            more = false;
          } else if (!sink.Contains(address)) {
            sink.Append(address);
          }
        });
        if (!more) return false;
        error = piece.error;
        context.pump.Run();
        return !piece.textEnds && error == 0;
      },
      [&context] { return context.stop.Requested(); });
  for (uint64_t index = 0; index < pieces; ++index) {
    const bool last = index + 1 == pieces;
    if (!pool.Submit([fd, index, pieceBytes, last, &context](SplitPiece& piece) {
          ScanPiece(fd, index, pieceBytes, last, piece, context);
        })) {
      break;
    }
  }
  pool.Finish();
  return error;
}

void ScanFileForEmails(const std::string& path, AddressSink& sink, const ExtractContext& context,
                       const HeadListener& onHead) {
  if (!FileExists(path)) return;
  const Result<UniqueFd> opened = OpenRegularFile(path);
  if (!opened.ok()) return;  // no lines: nothing to find
  ScanOpenFileForEmails(opened.value().get(), sink, context, onHead);
}

void ScanFileForEmailsAt(int folderFd, const std::string& name, AddressSink& sink,
                         const ExtractContext& context, const HeadListener& onHead) {
  const UniqueFd file = OpenRegularFileAt(folderFd, name);
  if (!file.open()) return;
  ScanOpenFileForEmails(file.get(), sink, context, onHead);
}

int ScanOpenFileForEmails(int fd, AddressSink& sink, const ExtractContext& context,
                          const HeadListener& onHead) {
  PooledPiece pooled;
  Piece& piece = pooled.get();
  int error = 0;
  // Enough bytes to see the signature.
  while (piece.size() < 3) {
    if (!ReadMoreIntoPiece(fd, piece, 3 - piece.size(), error)) break;
  }
  if (error != 0) return error;
  size_t skip = 0;
  const TextEncoding encoding = DetectEncoding(piece.view(piece.size()), &skip);
  // Joining the lines with CR LF cannot change a candidate (no line break belongs to one), and
  // the scanner treats each ill-formed UTF-8 sequence exactly as the U+FFFD that decoding would
  // put in its place, so text without a signature is scanned as it lies.
  if (encoding == TextEncoding::Ansi) return ScanPlainText(fd, piece, sink, context, onHead);
  // A signed file is decided as a whole (one ill-formed sequence empties a UTF-8 text), so it
  // is read whole, into the piece, which grows by doubling.
  while (ReadMoreIntoPiece(fd, piece, std::max(kPieceSize, piece.size()), error)) {
    context.pump.Run();
  }
  if (error != 0) return error;
  if (onHead) onHead(piece.view(std::min(piece.size(), kHeadBytes)));
  const std::string_view bytes = piece.view(piece.size()).substr(skip);
  if (encoding == TextEncoding::Utf8Bom) {
    if (!IsValidUtf8(bytes)) return 0;
    ExtractEmailsPiece(bytes.substr(0, bytes.find('\0')), sink, context);
    return 0;
  }
  const std::string text = Utf16ToUtf8UpToNul(bytes, encoding == TextEncoding::Utf16Be);
  // A block grown far beyond a piece is let go before the decoded text is scanned.
  piece.Clear();
  ExtractEmailsPiece(text, sink, context);
  return 0;
}

}  // namespace tessarine
