#include "read/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace tessarine {

namespace {

constexpr size_t kBlock = size_t(64) << 10;
constexpr size_t kBlocksBetweenChecks = 16;
// A member larger than this is offered in pieces of this size: text streams through the
// extraction, and only what must be read whole (a nested archive, a document) is held.
constexpr size_t kHoldBytes = size_t(8) << 20;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

using Support = int (*)(archive*);

// The decoders that libarchive runs itself. Where it lacks the library for one, it offers an
// outside program instead and says so with ARCHIVE_WARN: such a decoder is never enabled, since
// reading a document must not start a program.
const std::vector<Support>& BuiltInFilters() {
  static const std::vector<Support> filters = [] {
    std::vector<Support> builtIn;
    for (Support support : {&archive_read_support_filter_gzip, &archive_read_support_filter_bzip2,
                            &archive_read_support_filter_xz, &archive_read_support_filter_lzma,
                            &archive_read_support_filter_zstd}) {
      archive* probe = archive_read_new();
      if (!probe) continue;
      if (support(probe) == ARCHIVE_OK) builtIn.push_back(support);
      archive_read_free(probe);
    }
    return builtIn;
  }();
  return filters;
}

ArchivePtr OpenArchive(std::string_view bytes, bool compressedStream) {
  ArchivePtr a(archive_read_new());
  if (!a) return nullptr;
  archive* r = a.get();
  for (Support support : BuiltInFilters()) support(r);
  archive_read_support_format_tar(r);
  archive_read_support_format_gnutar(r);
  if (compressedStream) {
    // Inside a compressed stream: a TAR, else the content as it is.
    archive_read_support_format_raw(r);
  } else {
    archive_read_support_format_zip(r);
    // As for office documents (read/ZipReader.cpp): a bad checksum earns only a warning after
    // the data, so it is not computed.
    archive_read_set_option(r, "zip", "ignorecrc32", "1");
    archive_read_support_format_7zip(r);
    for (Support support : {&archive_read_support_format_rar, &archive_read_support_format_rar5,
                            &archive_read_support_format_cab, &archive_read_support_format_iso9660,
                            &archive_read_support_format_cpio, &archive_read_support_format_lha,
                            &archive_read_support_format_xar, &archive_read_support_format_ar,
                            &archive_read_support_format_warc}) {
      support(r);
    }
  }
  if (archive_read_open_memory(r, bytes.data(), bytes.size()) != ARCHIVE_OK) return nullptr;
  return a;
}

// What became of the current member.
enum class Member {
  Whole,         // its data is read whole, to be handed over
  FirstPart,     // its data holds its first part, to be handed over; the rest is unread
  Streamed,      // handed over in pieces, whole
  StreamedPart,  // handed over in pieces as far as the budget allows; the rest is unread
  Skipped,       // above the size limit, or not wanted: the rest is unread
  End,           // reading should end
};

// Reads the current member's data, and skips one above sizeLimit. One larger than kHoldBytes is
// offered in pieces: taken in pieces, at most streamRoom bytes of it are read; held whole, at
// most holdRoom. Keeps what was read before a damaged part.
Member ReadMember(archive* a, ReaderOutput& out, std::string_view name, size_t holdRoom,
                  size_t streamRoom, size_t sizeLimit, std::string& data) {
  data.clear();
  char block[kBlock];
  bool streaming = false;
  bool whole = false;  // the caller wants it whole
  bool beyondRoom = false;
  uint64_t total = 0;
  for (size_t blocks = 1;; ++blocks) {
    const la_ssize_t got = archive_read_data(a, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      // ARCHIVE_WARN carries no data and the member goes on; anything else ends it with what was
      // read so far.
      if (got == ARCHIVE_WARN) continue;
      break;
    }
    const size_t room = streaming ? streamRoom : whole ? holdRoom : std::min(holdRoom, streamRoom);
    size_t take = static_cast<size_t>(got);
    if (total > room) {
      take = 0;
      beyondRoom = true;
    } else if (take > room - total) {
      if (total + take > sizeLimit) return Member::Skipped;
      take = room - total;
      beyondRoom = true;
    }
    data.append(block, take);
    total += take;
    if (beyondRoom) break;
    if (data.size() >= kHoldBytes && !whole) {
      switch (out.FilePiece(name, data, !streaming, false)) {
        case ReaderOutput::Piece::Next:
          streaming = true;
          data.clear();
          break;
        case ReaderOutput::Piece::Whole:
          whole = true;
          break;
        case ReaderOutput::Piece::Skip:
          return Member::Skipped;
        case ReaderOutput::Piece::End:
          return Member::End;
      }
    }
    // A large member is a long piece of work: stop requests are heard within it too.
    if (blocks % kBlocksBetweenChecks == 0 && out.Stopped()) return Member::End;
  }
  if (!streaming && beyondRoom) {
    // Half of what is left: the members after it still have room.
    data.resize(data.size() / 2);
    return Member::FirstPart;
  }
  if (!streaming) return Member::Whole;
  if (out.FilePiece(name, data, false, true) == ReaderOutput::Piece::End) return Member::End;
  return beyondRoom ? Member::StreamedPart : Member::Streamed;
}

class ArchiveReader : public Reader {
 public:
  explicit ArchiveReader(bool compressedStream) : compressedStream_(compressedStream) {}

  void Read(std::string_view bytes, ReaderOutput& out) const override {
    ArchivePtr a = OpenArchive(bytes, compressedStream_);
    if (!a) return;
    std::string data;
    archive_entry* entry = nullptr;
    int damagedHeaders = 0;
    for (;;) {
      if (out.Stopped()) return;
      const int status = archive_read_next_header(a.get(), &entry);
      if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) return;
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        // A damaged header: the next one may still be whole, but not forever.
        if (++damagedHeaders > kDamagedHeaders) return;
        continue;
      }
      damagedHeaders = 0;
      const bool raw = archive_format(a.get()) == ARCHIVE_FORMAT_RAW;
      // A lone stream that no filter decodes is not compressed at all: handing it back would
      // read the same bytes again one level deeper.
      if (raw && archive_filter_count(a.get()) <= 1) return;
      if (!raw && archive_entry_filetype(entry) != AE_IFREG) continue;
      if (archive_entry_is_encrypted(entry)) continue;
      const size_t room = out.Room();
      const size_t streamRoom = out.StreamRoom();
      const size_t sizeLimit = out.SizeLimit();
      const bool tooLarge = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0 &&
                            static_cast<uint64_t>(archive_entry_size(entry)) > sizeLimit;
      std::string_view name;
      if (!raw) {
        const char* path = archive_entry_pathname_utf8(entry);
        if (!path) path = archive_entry_pathname(entry);
        if (path) name = path;
      }
      const Member member = tooLarge
                                ? Member::Skipped
                                : ReadMember(a.get(), out, name, room, streamRoom, sizeLimit, data);
      if (member == Member::End) return;
      if ((member == Member::Whole || member == Member::FirstPart) && !out.File(name, data)) {
        return;
      }
      // A lone stream has one member; asking for another would decompress whatever follows.
      if (raw) return;
      // Skipping the rest of a member costs nothing in a ZIP or a plain TAR, but inside a
      // compressed stream or a 7z block it means decompressing all of it: a bomb ends there.
      if (member != Member::Whole && member != Member::Streamed && !CheapToSkip(a.get())) return;
    }
  }

 private:
  static constexpr int kDamagedHeaders = 16;

  static bool CheapToSkip(archive* a) {
    if (archive_filter_count(a) > 1) return false;
    const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    // The formats that store members one after the other, uncompressed.
    return format == ARCHIVE_FORMAT_ZIP || format == ARCHIVE_FORMAT_TAR ||
           format == ARCHIVE_FORMAT_CPIO || format == ARCHIVE_FORMAT_AR ||
           format == ARCHIVE_FORMAT_ISO9660 || format == ARCHIVE_FORMAT_WARC;
  }

  const bool compressedStream_;
};

}  // namespace

std::unique_ptr<Reader> MakeArchiveReader() {
  return std::make_unique<ArchiveReader>(false);
}

std::unique_ptr<Reader> MakeCompressedReader() {
  return std::make_unique<ArchiveReader>(true);
}

}  // namespace tessarine
