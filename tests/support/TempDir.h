// A real folder under the system's temporary directory for one test, removed with everything in
// it when the test ends. Used by the engine, scan and command-line tests; test thread only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessarine::testing {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tessarine-test-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // The reader reports full paths; keep ours in the same, resolved form.
    path_ = std::filesystem::canonical(tmpl).string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes the bytes exactly as given and returns the file's path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string file = *this / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
    return file;
  }

  std::string MakeFolder(std::string_view name) const {
    const std::string folder = *this / name;
    std::filesystem::create_directories(folder);
    return folder;
  }

  std::string MakeFifo(std::string_view name) const {
    const std::string fifo = *this / name;
    if (::mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    return fifo;
  }

  std::string MakeSymlink(std::string_view name, const std::string& target) const {
    const std::string link = *this / name;
    std::filesystem::create_symlink(target, link);
    return link;
  }

 private:
  std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16 code units as file bytes, little- or big-endian, without a signature.
inline std::string Utf16Bytes(std::u16string_view units, bool bigEndian) {
  std::string bytes;
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

inline std::string Utf16LeFile(std::u16string_view units) {
  return "\xFF\xFE" + Utf16Bytes(units, false);
}
inline std::string Utf16BeFile(std::u16string_view units) {
  return "\xFE\xFF" + Utf16Bytes(units, true);
}

}  // namespace tessarine::testing
