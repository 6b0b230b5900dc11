#include "scan/ScanFile.h"

#include <unistd.h>

#include <cerrno>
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

// Appends up to `want` bytes; gives 0 at the end of the file, -1 on a read error.
ssize_t ReadMore(int fd, std::string& buffer, size_t want) {
  const size_t old = buffer.size();
  buffer.resize(old + want);
  ssize_t got;
  do {
    got = ::read(fd, buffer.data() + old, want);
  } while (got < 0 && errno == EINTR);
  buffer.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
  return got;
}

// Scans the rest of a file without a signature piece by piece, so that only one piece is held
// at a time. The text ends at the first zero byte.
void ScanPlainText(int fd, std::string& buffer, AddressSink& sink,
                   const std::atomic<bool>* stopRequest) {
  size_t searched = 0;  // bytes of the buffer already known to hold no zero byte
  bool end = false;
  for (;;) {
    if (!end && buffer.size() < kPieceSize) {
      if (ReadMore(fd, buffer, kPieceSize - buffer.size()) <= 0) end = true;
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
        if (ReadMore(fd, buffer, buffer.size()) <= 0) end = true;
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
  PieceBuffer piece;
  std::string& buffer = piece.get();
  buffer.clear();
  buffer.reserve(kPieceSize);
  // Enough bytes to see the signature.
  while (buffer.size() < 3) {
    if (ReadMore(file.fd, buffer, 3 - buffer.size()) <= 0) break;
  }
  size_t skip = 0;
  const TextEncoding encoding = DetectEncoding(buffer, &skip);
  buffer.erase(0, skip);
  // Joining the lines with CR LF cannot change a candidate (no line break belongs to one), and
  // the scanner treats each ill-formed UTF-8 sequence exactly as the U+FFFD that decoding would
  // put in its place, so text without a signature is scanned as it lies.
  if (encoding == TextEncoding::Ansi) {
    ScanPlainText(file.fd, buffer, sink, stopRequest);
    return;
  }
  // A signed file is decided as a whole (one ill-formed sequence empties a UTF-8 text), so it
  // is read whole.
  for (;;) {
    const ssize_t got = ReadMore(file.fd, buffer, kPieceSize);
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
