#include "read/ZipReader.h"

#include <archive.h>
#include <archive_entry.h>

namespace tessarine {

void ZipReader::Closer::operator()(archive* a) const {
  archive_read_free(a);
}

ZipReader::ZipReader(std::string_view bytes) : archive_(archive_read_new()) {
  if (!archive_) return;
  archive_read_support_format_zip(archive_.get());
  // A bad checksum only ever earned a warning after the member's data, which is read anyway:
  // computing it is a pass over every inflated byte for nothing.
  archive_read_set_option(archive_.get(), "zip", "ignorecrc32", "1");
  // From memory, libarchive can seek: it then trusts the central directory (sizes known,
  // members written with data descriptors read right) and falls back to the local headers of
  // a container whose end is cut off.
  if (archive_read_open_memory(archive_.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    archive_.reset();
  }
}

ZipReader::~ZipReader() = default;

bool ZipReader::Next(std::string* name, int64_t* size) {
  if (!archive_) return false;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(archive_.get(), &entry);
    if (r == ARCHIVE_EOF || r == ARCHIVE_FATAL || entry == nullptr) {
      archive_.reset();
      return false;
    }
    if (r == ARCHIVE_RETRY) continue;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr) path = archive_entry_pathname_utf8(entry);
    *name = path != nullptr ? path : "";
    size_ = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    *size = size_;
    return true;
  }
}

ZipReader::Data ZipReader::Read(size_t limit, const std::function<bool(std::string_view)>& sink) {
  if (!archive_) return Data::Failed;
  if (size_ >= 0 && static_cast<uint64_t>(size_) > limit) return Data::TooBig;
  size_t total = 0;
  for (;;) {
    const void* block = nullptr;
    size_t length = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(archive_.get(), &block, &length, &offset);
    if (r == ARCHIVE_EOF) return Data::Complete;
    if (r < ARCHIVE_WARN) {
      if (r == ARCHIVE_FATAL) archive_.reset();
      return Data::Failed;
    }
    if (length > limit - total) {
      if (limit > total) sink(std::string_view(static_cast<const char*>(block), limit - total));
      return Data::TooBig;
    }
    total += length;
    if (length > 0 && !sink(std::string_view(static_cast<const char*>(block), length))) {
      return Data::Stopped;
    }
  }
}

ZipReader::Data ZipReader::ReadAll(size_t limit, std::string* out) {
  out->clear();
  if (size_ > 0 && static_cast<uint64_t>(size_) <= limit) out->reserve(static_cast<size_t>(size_));
  return Read(limit, [out](std::string_view piece) {
    out->append(piece);
    return true;
  });
}

}  // namespace tessarine
