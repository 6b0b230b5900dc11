#include "scan/DocumentScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/Text.h"
#include "engine/TextFile.h"
#include "read/Documents.h"
#include "read/Recognize.h"
#include "scan/ScanFile.h"

namespace tessarine {

namespace {

// Each text of a document into the sink, each extraction on its own, as the reader promises.
// The sink has been told that the outer file begins; each nested file is told as it begins, or
// resumes when the reading comes back to it from a file nested in it.
class ExtractTexts : public DocumentTexts {
 public:
  ExtractTexts(std::string_view outer, AddressSink& sink, const std::atomic<bool>* stopRequest,
               const SourceListener& onSource)
      : sink_(sink), stopRequest_(stopRequest), onSource_(onSource), open_{std::string(outer)} {}

  bool Text(std::string_view source, std::string_view utf8) override {
    if (onSource_) onSource_(source);
    Enter(source);
    std::string unused;
    ExtractEmails(utf8, &sink_, unused, stopRequest_);
    return !StopRequested(stopRequest_);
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
  const std::atomic<bool>* stopRequest_;
  const SourceListener& onSource_;
  // The files whose texts came so far and that later texts may be nested in: the outer file
  // first, the file of the last text at the back.
  std::vector<std::string> open_;
};

// Appends what the descriptor holds after the bytes.size() bytes read so far, until its end or
// until bytes holds `limit` bytes, without moving its offset. Returns 0 or the error of the read
// that failed. Reads go straight into bytes, sized by the file's size: a slice larger than what
// is left would be cleared for nothing, and growing past the size would copy what was read.
int ReadOn(int fd, size_t limit, std::string& bytes) {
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
    PumpUiEvents();
  }
}

// Gives the descriptor of a regular file (FIFOs, devices, sockets and folders are closed
// unread), or -1.
int KeepRegular(int fd) {
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int ScanOpenDocumentForEmails(int fd, const std::string& displayPath, AddressSink& sink,
                              const std::atomic<bool>* stopRequest, uint64_t sizeLimitBytes,
                              const SourceListener& onSource) try {
  sink.SourceBegins(displayPath, AddressSink::SourceStep::kNew);
  std::string bytes;
  if (const int error = ReadOn(fd, kRecognizeBytes, bytes)) return error;
  const DocumentKind kind = RecognizeDocument(displayPath, bytes);
  if (!HasReader(kind)) {
    if (onSource) onSource(displayPath);
    // The head was read without moving the offset: the text is streamed from its start.
    return ScanOpenFileForEmails(fd, sink, stopRequest);
  }
  if (bytes.size() == kRecognizeBytes) {
    if (const int error = ReadOn(fd, std::numeric_limits<size_t>::max(), bytes)) return error;
  }
  DocumentOptions options;
  options.sizeLimitBytes = sizeLimitBytes;
  options.stopRequest = stopRequest;
  ExtractTexts texts(displayPath, sink, stopRequest, onSource);
  ReadDocumentAs(kind, displayPath, bytes, options, texts);
  return 0;
} catch (const std::bad_alloc&) {
  // A document larger than memory: what it gave so far stays, as with a failed read.
  return ENOMEM;
}

void ScanDocumentForEmails(const std::string& path, AddressSink& sink,
                           const std::atomic<bool>* stopRequest, uint64_t sizeLimitBytes,
                           const SourceListener& onSource) {
  if (!FileExists(path)) return;
  const Result<int> opened = OpenRegularFile(path);
  if (!opened.ok()) return;
  Fd file{opened.value()};
  ScanOpenDocumentForEmails(file.fd, path, sink, stopRequest, sizeLimitBytes, onSource);
}

void ScanDocumentForEmailsAt(int folderFd, const std::string& name, const std::string& displayPath,
                             AddressSink& sink, const std::atomic<bool>* stopRequest,
                             uint64_t sizeLimitBytes, const SourceListener& onSource) {
  Fd file{
      KeepRegular(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))};
  if (file.fd < 0) return;
  ScanOpenDocumentForEmails(file.fd, displayPath, sink, stopRequest, sizeLimitBytes, onSource);
}

void ExtractPageEmails(std::string_view url, std::string_view body, AddressSink& sink,
                       const SourceListener& onSource) {
  sink.SourceBegins(url, AddressSink::SourceStep::kNew);
  const DocumentKind kind = RecognizeDocument(url, body);
  if (!HasReader(kind)) {
    if (Trim(body).empty()) return;
    if (onSource) onSource(url);
    // The blanks around the text can hold no address: scanning them too changes nothing found,
    // and keeps the lines and offsets of the page as received.
    std::string unused;
    ExtractEmails(body, &sink, unused);
    return;
  }
  ExtractTexts texts(url, sink, nullptr, onSource);
  ReadDocumentAs(kind, url, body, {}, texts);
}

}  // namespace tessarine
