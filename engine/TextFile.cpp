#include "engine/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "engine/Text.h"

namespace tessarine {

namespace {

constexpr size_t kReadSlice = size_t(8) << 20;

std::string FullPath(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string OpenError(const std::string& path, const char* reason) {
  return "Cannot open file \"" + FullPath(path) + "\". " + reason;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

Result<UniqueFd> OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps an open of a FIFO from waiting for a writer; it is refused below anyway.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.open()) return Status::Failure(OpenError(path, std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Status::Failure(OpenError(path, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) {
    return Status::Failure(OpenError(path, std::strerror(S_ISDIR(st.st_mode) ? EISDIR : ENODEV)));
  }
  return fd;
}

UniqueFd OpenRegularFileAt(int folderFd, const std::string& name) {
  UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (fd.open() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.Close();
  return fd;
}

Result<FileBytes> ReadFileBytes(const std::string& path, const EventPump& pump) {
  Result<UniqueFd> opened = OpenRegularFile(path);
  if (!opened.ok()) return opened.status();
  const UniqueFd file = std::move(opened).value();
  const int fd = file.get();
  FileBytes bytes;
  struct stat st {};
  ::fstat(fd, &st);
  try {
    // The size is a hint: a file may grow or shrink while it is read; what read() returns wins.
    size_t capacity = static_cast<size_t>(st.st_size) + 1;
    auto buffer = std::unique_ptr<char[]>(new char[capacity]);
    size_t size = 0;
    for (;;) {
      if (size == capacity) {
        const size_t bigger = capacity * 2;
        auto grown = std::unique_ptr<char[]>(new char[bigger]);
        std::memcpy(grown.get(), buffer.get(), size);
        buffer = std::move(grown);
        capacity = bigger;
      }
      // Read a slice at a time and let the window run its events in between: a large file
      // read on the UI thread must not freeze it.
      const size_t want = std::min(capacity - size, kReadSlice);
      const ssize_t got = ::read(fd, buffer.get() + size, want);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Status::Failure("Cannot read file \"" + FullPath(path) + "\". " +
                               std::strerror(errno));
      }
      if (got == 0) break;
      size += static_cast<size_t>(got);
      pump.Run();
    }
    bytes.data = std::move(buffer);
    bytes.size = size;
  } catch (const std::bad_alloc&) {
    return Status::Failure(OpenError(path, std::strerror(ENOMEM)));
  }
  return bytes;
}

TextEncoding DetectEncoding(std::string_view b, size_t* signatureLength) {
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
    *signatureLength = 3;
    return TextEncoding::Utf8Bom;
  }
  if (b.size() >= 2 && b.substr(0, 2) == "\xFF\xFE") {
    *signatureLength = 2;
    return TextEncoding::Utf16Le;
  }
  if (b.size() >= 2 && b.substr(0, 2) == "\xFE\xFF") {
    *signatureLength = 2;
    return TextEncoding::Utf16Be;
  }
  *signatureLength = 0;
  return TextEncoding::Ansi;
}

std::string DecodeTextBytes(std::string_view bytes) {
  size_t skip = 0;
  const TextEncoding encoding = DetectEncoding(bytes, &skip);
  const std::string_view body = bytes.substr(skip);
  switch (encoding) {
    case TextEncoding::Utf16Le:
      return Utf16ToUtf8UpToNul(body, false);
    case TextEncoding::Utf16Be:
      return Utf16ToUtf8UpToNul(body, true);
    case TextEncoding::Utf8Bom: {
      if (!IsValidUtf8(body)) return {};
      return std::string(body.substr(0, body.find('\0')));
    }
    case TextEncoding::Ansi:
      // A zero byte is never part of a longer UTF-8 sequence, so cutting before decoding is the
      // same as cutting the decoded text.
      return DecodeUtf8Lossy(body.substr(0, body.find('\0')));
  }
  return {};
}

TextFileLines ReadTextFileLines(const std::string& path, const EventPump& pump) {
  Result<FileBytes> bytes = ReadFileBytes(path, pump);
  if (!bytes.ok()) return bytes.status();
  try {
    std::string text = DecodeTextBytes(bytes.value().view());
    bytes.value() = FileBytes{};
    return SplitLines(text);
  } catch (const std::bad_alloc&) {
    return Status::Failure(OpenError(path, std::strerror(ENOMEM)));
  }
}

}  // namespace tessarine
