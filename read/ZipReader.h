// One sequential pass over the members of a zip container held in memory (office documents,
// EPUB), through libarchive. libarchive offers no look-up by name, so a caller decides member
// by member, in stored order, whether to read it; data is inflated into memory only, never to
// a file, and never beyond the limit the caller gives for one member (zip bombs).
// One ZipReader belongs to one thread; the bytes must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct archive;

namespace tessarine {

class ZipReader {
 public:
  explicit ZipReader(std::string_view bytes);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Moves to the next regular member; false at the end or when the container is too damaged to
  // go on. size is the member's declared inflated size, -1 when the container does not say.
  bool Next(std::string* name, int64_t* size);

  enum class Data { Complete, TooBig, Failed, Stopped };
  // Inflates the current member piece by piece into sink, never more than limit bytes in all.
  // A member that declares more than limit is skipped unread (TooBig); one that turns out
  // bigger stops at limit (TooBig, the pieces already given stay given). sink returns false to
  // stop (Stopped). Failed: damaged or encrypted data, after the pieces that could be read.
  Data Read(size_t limit, const std::function<bool(std::string_view)>& sink);
  // Read into one string; out holds what was read whatever the result.
  Data ReadAll(size_t limit, std::string* out);

 private:
  struct Closer {
    void operator()(archive* a) const;
  };
  std::unique_ptr<archive, Closer> archive_;
  int64_t size_ = -1;
};

}  // namespace tessarine
