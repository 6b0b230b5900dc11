// The one way the program reads a text file: all bytes, then a byte-order mark or UTF-8, strict
// UTF-8 after its mark, the text cut at its first NUL, lines split at CR LF, CR or LF; the one way
// it opens a file to read it; and the one way it writes bytes whole to a descriptor. Pure
// functions over the file system; any thread may call them.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EventPump.h"
#include "engine/Result.h"
#include "engine/UniqueFd.h"

namespace tessarine {

// A file's bytes, held once and never zero-filled first.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// True when the path names something that is not a folder (links followed).
bool FileExists(const std::string& path);

// Opens a regular file for reading (FIFOs, devices, sockets and folders are refused without
// being read). Gives the descriptor, or the failure shown to the user:
// "Cannot open file "<full path>". <reason>".
Result<UniqueFd> OpenRegularFile(const std::string& path);

// Opens the file named `name` in the open folder `folderFd` for reading, a link followed, so that
// a file whose path is longer than the system takes can still be reached one folder at a time.
// Only a regular file gives a descriptor: a FIFO, socket or device holds no file text, and
// reading one can block or act, so it is opened without waiting and closed unread.
UniqueFd OpenRegularFileAt(int folderFd, const std::string& name);

// Reads every byte of a regular file; fails as OpenRegularFile does, or when a read fails. Runs
// the pump between slices of a few MiB, so that a large file read on a window's thread does not
// freeze it.
Result<FileBytes> ReadFileBytes(const std::string& path, const EventPump& pump = {});

// Writes every byte to the descriptor, again after an interrupted or partial write. False when
// a write fails; errno says why. Inline, so that the PDF page process, which links nothing of the
// engine, writes through it too.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

enum class TextEncoding { Ansi, Utf8Bom, Utf16Le, Utf16Be };

// Which decoding the leading bytes select, and how many signature bytes to skip.
TextEncoding DetectEncoding(std::string_view bytes, size_t* signatureLength);

// The decoded text of a file's bytes as UTF-8, ending before the first U+0000. Without a mark
// the bytes are UTF-8 whose ill-formed sequences become U+FFFD; after a UTF-8 mark any
// ill-formed sequence empties the whole text.
std::string DecodeTextBytes(std::string_view bytes);

// A file's decoded lines, or the user's description of why it could not be opened or read.
using TextFileLines = Result<std::vector<std::string>>;

// Reads with ReadFileBytes, which runs the pump.
TextFileLines ReadTextFileLines(const std::string& path, const EventPump& pump = {});

}  // namespace tessarine
