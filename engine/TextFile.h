// The one way the program reads a text file: all bytes, then a byte-order mark or UTF-8, strict
// UTF-8 after its mark, the text cut at its first NUL, lines split at CR LF, CR or LF.
// Pure functions over the file system; any thread may call them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// being read). Gives the descriptor, or -1 and the text shown to the user in error.
int OpenRegularFile(const std::string& path, std::string& error);

// Reads every byte of a regular file. FIFOs, devices, sockets and folders are refused without
// being read. On failure returns false and sets error to the text shown to the user:
// "Cannot open file "<full path>". <reason>".
bool ReadFileBytes(const std::string& path, FileBytes& bytes, std::string& error);

enum class TextEncoding { Ansi, Utf8Bom, Utf16Le, Utf16Be };

// Which decoding the leading bytes select, and how many signature bytes to skip.
TextEncoding DetectEncoding(std::string_view bytes, size_t* signatureLength);

// The decoded text of a file's bytes as UTF-8, ending before the first U+0000. Without a mark
// the bytes are UTF-8 whose ill-formed sequences become U+FFFD; after a UTF-8 mark any
// ill-formed sequence empties the whole text.
std::string DecodeTextBytes(std::string_view bytes);

struct TextFileLines {
  bool ok = false;  // false: the file could not be opened or read
  std::vector<std::string> lines;
  std::string error;  // the user's description of a failure
};

TextFileLines ReadTextFileLines(const std::string& path);

}  // namespace tessarine
