#include "scan/ScanFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Runtime.h"
#include "engine/Text.h"
#include "engine/TextFile.h"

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

// Buffers are reused across files, one per nesting level: a scan on the UI thread may run
// another scan inside its event pumping, and each must keep its own piece.
class PieceBuffer {
 public:
  PieceBuffer() {
    if (!Pool().empty()) {
      buffer_ = std::move(Pool().back());
      Pool().pop_back();
    } else {
      buffer_ = std::make_unique<std::string>();
    }
  }
  ~PieceBuffer() {
    if (buffer_->capacity() > 4 * kPieceSize) std::string().swap(*buffer_);
    Pool().push_back(std::move(buffer_));
  }
  std::string& get() { return *buffer_; }

 private:
  static std::vector<std::unique_ptr<std::string>>& Pool() {
    thread_local std::vector<std::unique_ptr<std::string>> pool;
    return pool;
  }
  std::unique_ptr<std::string> buffer_;
};

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads a file into a growing buffer. std::string zero-fills what it grows by, so each read asks
// for no more than the file is expected to hold: on a walk over many small files, filling a whole
// piece with zeros for every file would cost more than the scan. The size is only a hint (a file
// may grow or shrink while it is read); what read() returns wins.
class PieceReader {
 public:
  explicit PieceReader(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) left_ = static_cast<uint64_t>(st.st_size);
  }

  // Appends up to `want` bytes; gives 0 at the end of the file, -1 on a read error.
  ssize_t ReadMore(std::string& buffer, size_t want) {
    // Past the expected end a small read finds the end of the file; a file that turns out to
    // have grown is read on at full size.
    constexpr uint64_t kProbe = 4096;
    if (!grown_) want = static_cast<size_t>(std::min<uint64_t>(want, std::max(left_, kProbe)));
    const size_t old = buffer.size();
    buffer.resize(old + want);
    ssize_t got;
    do {
      got = ::read(fd_, buffer.data() + old, want);
    } while (got < 0 && errno == EINTR);
    buffer.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got > 0) {
      if (static_cast<uint64_t>(got) > left_) grown_ = true;
      left_ -= std::min<uint64_t>(left_, static_cast<uint64_t>(got));
    }
    return got;
  }

 private:
  int fd_;
  uint64_t left_ = 0;
  bool grown_ = false;
};

// Scans the rest of a file without a signature piece by piece, so that only one piece is held
// at a time. The text ends at the first zero byte.
void ScanPlainText(PieceReader& reader, std::string& buffer, AddressSink& sink,
                   const std::atomic<bool>* stopRequest) {
  size_t searched = 0;  // bytes of the buffer already known to hold no zero byte
  bool end = false;
  for (;;) {
    if (!end && buffer.size() < kPieceSize) {
      if (reader.ReadMore(buffer, kPieceSize - buffer.size()) <= 0) end = true;
    }
    const size_t nul = buffer.find('\0', searched);
    if (nul != std::string::npos) {
      buffer.resize(nul);
      end = true;
    }
    searched = buffer.size();
    size_t cut = buffer.size();
    if (!end) {
      while (cut > 0 && !kBarriers.barrier[static_cast<unsigned char>(buffer[cut - 1])]) --cut;
      if (cut == 0) {
        // One run of candidate material fills the piece: read on until it ends.
        if (reader.ReadMore(buffer, buffer.size()) <= 0) end = true;
        continue;
      }
    }
    if (!ExtractEmailsPiece(std::string_view(buffer.data(), cut), sink, stopRequest)) return;
    if (end) return;
    buffer.erase(0, cut);
    searched = buffer.size();
    PumpUiEvents();
  }
}

}  // namespace

void ScanFileForEmails(const std::string& path, AddressSink& sink,
                       const std::atomic<bool>* stopRequest) {
  if (!FileExists(path)) return;
  std::string error;
  Fd file{OpenRegularFile(path, error)};
  if (file.fd < 0) return;  // no lines: nothing to find
  PieceReader reader(file.fd);
  PieceBuffer piece;
  std::string& buffer = piece.get();
  buffer.clear();
  buffer.reserve(kPieceSize);
  // Enough bytes to see the signature.
  while (buffer.size() < 3) {
    if (reader.ReadMore(buffer, 3 - buffer.size()) <= 0) break;
  }
  size_t skip = 0;
  const TextEncoding encoding = DetectEncoding(buffer, &skip);
  buffer.erase(0, skip);
  // Joining the lines with CR LF cannot change a candidate (no line break belongs to one), and
  // the scanner treats each ill-formed UTF-8 sequence exactly as the U+FFFD that decoding would
  // put in its place, so text without a signature is scanned as it lies.
  if (encoding == TextEncoding::Ansi) {
    ScanPlainText(reader, buffer, sink, stopRequest);
    return;
  }
  // A signed file is decided as a whole (one ill-formed sequence empties a UTF-8 text), so it
  // is read whole.
  for (;;) {
    const ssize_t got = reader.ReadMore(buffer, kPieceSize);
    if (got < 0) return;
    if (got == 0) break;
    PumpUiEvents();
  }
  ::close(std::exchange(file.fd, -1));
  if (encoding == TextEncoding::Utf8Bom) {
    if (!IsValidUtf8(buffer)) return;
    ExtractEmailsPiece(std::string_view(buffer).substr(0, buffer.find('\0')), sink, stopRequest);
    return;
  }
  const std::string text = Utf16ToUtf8UpToNul(buffer, encoding == TextEncoding::Utf16Be);
  std::string().swap(buffer);
  ExtractEmailsPiece(text, sink, stopRequest);
}

}  // namespace tessarine
