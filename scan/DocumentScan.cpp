#include "scan/DocumentScan.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/Runtime.h"
#include "engine/Text.h"
#include "engine/TextFile.h"
#include "read/Documents.h"
#include "read/Recognize.h"
#include "scan/ScanFile.h"

namespace tessarine {

namespace {

// Each text of a document into the sink, each extraction on its own, as the reader promises.
class ExtractTexts : public DocumentTexts {
 public:
  ExtractTexts(AddressSink& sink, const std::atomic<bool>* stopRequest,
               const SourceListener& onSource)
      : sink_(sink), stopRequest_(stopRequest), onSource_(onSource) {}

  bool Text(std::string_view source, std::string_view utf8) override {
    if (onSource_) onSource_(source);
    std::string unused;
    ExtractEmails(utf8, &sink_, unused, stopRequest_);
    return !StopRequested(stopRequest_);
  }

 private:
  AddressSink& sink_;
  const std::atomic<bool>* stopRequest_;
  const SourceListener& onSource_;
};

// The first bytes of a file, enough to recognise it. Empty when it cannot be read.
std::string ReadHead(const std::string& path) {
  std::string error;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return {};
  std::string head(kRecognizeBytes, '\0');
  size_t size = 0;
  while (size < head.size()) {
    const ssize_t got = ::read(fd, head.data() + size, head.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<size_t>(got);
  }
  ::close(fd);
  head.resize(size);
  return head;
}

}  // namespace

void ScanDocumentForEmails(const std::string& path, AddressSink& sink,
                           const std::atomic<bool>* stopRequest, uint64_t sizeLimitBytes,
                           const SourceListener& onSource) {
  if (!FileExists(path)) return;
  const DocumentKind kind = RecognizeDocument(path, ReadHead(path));
  if (!HasReader(kind)) {
    if (onSource) onSource(path);
    ScanFileForEmails(path, sink, stopRequest);
    return;
  }
  FileBytes bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error)) return;
  DocumentOptions options;
  options.sizeLimitBytes = sizeLimitBytes;
  options.stopRequest = stopRequest;
  ExtractTexts texts(sink, stopRequest, onSource);
  ReadDocumentAs(kind, path, bytes.view(), options, texts);
}

void ExtractPageEmails(std::string_view url, std::string_view body, AddressSink& sink,
                       const SourceListener& onSource) {
  const DocumentKind kind = RecognizeDocument(url, body);
  if (!HasReader(kind)) {
    const std::string_view text = Trim(body);
    if (text.empty()) return;
    if (onSource) onSource(url);
    std::string unused;
    ExtractEmails(text, &sink, unused);
    return;
  }
  ExtractTexts texts(sink, nullptr, onSource);
  ReadDocumentAs(kind, url, body, {}, texts);
}

}  // namespace tessarine
