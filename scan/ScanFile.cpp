#include "scan/ScanFile.h"

#include "engine/Text.h"
#include "engine/TextFile.h"

namespace tessarine {

void ScanFileForEmails(const std::string& path, AddressSink& sink,
                       const std::atomic<bool>* stopRequest) {
  if (!FileExists(path)) return;
  FileBytes bytes;
  std::string error;
  std::string unused;
  if (!ReadFileBytes(path, bytes, error)) return;  // no lines: nothing to find
  size_t skip = 0;
  const TextEncoding encoding = DetectEncoding(bytes.view(), &skip);
  const std::string_view body = bytes.view().substr(skip);
  // Joining the lines with CR LF cannot change a candidate (no line break belongs to one), and
  // the scanner treats each ill-formed UTF-8 sequence exactly as the U+FFFD that decoding would
  // put in its place, so plain and signed UTF-8 are scanned as they lie.
  switch (encoding) {
    case TextEncoding::Ansi:
      ExtractEmails(body.substr(0, body.find('\0')), &sink, unused, stopRequest);
      return;
    case TextEncoding::Utf8Bom:
      ExtractEmails(IsValidUtf8(body) ? body.substr(0, body.find('\0')) : std::string_view{},
                    &sink, unused, stopRequest);
      return;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
      std::string text = Utf16ToUtf8UpToNul(body, encoding == TextEncoding::Utf16Be);
      bytes = FileBytes{};
      ExtractEmails(text, &sink, unused, stopRequest);
      return;
    }
  }
}

}  // namespace tessarine
