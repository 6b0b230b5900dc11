// ScanProgress: what a running scan tells whoever shows its progress: the files read so far, the
// files that were documents, mail or archives read as plain text because the scan does not look
// inside them, and the file (or the member nested in it) being read. The threads that read write
// it; a timer on the UI thread reads it a few times a second, never the other way round. Writing
// costs a relaxed atomic add per file and, per source, a lock on a slot of the reading thread's
// own that only a reader of the snapshot ever contends for. Any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tessarine {

class ScanProgress {
 public:
  // What the progress says at one moment.
  struct Snapshot {
    uint64_t filesDone = 0;
    // Files recognised as documents, mail or archives that were read as plain text.
    uint64_t documentsAsText = 0;
    // The file being read, or the member of it ("a.zip!b.docx"); with several readers, the one
    // earliest in the scan's order, whose addresses come next. Empty when nothing is read.
    std::string reading;
  };

  // One reading thread's place in the progress, for a run of files read one after the other.
  // Taken when made, given back when destroyed; with no progress, or when every slot is taken
  // (more readers than kSlots), it tells nothing. The reading thread only.
  class Reader {
   public:
    explicit Reader(ScanProgress* progress);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The file with this place in the scan's order (0 first) begins, or a member nested in it,
    // its source path given whole.
    void Begins(uint64_t order, std::string_view source);
    // The file is read, whole or as far as a stop let it be read.
    void FileDone();
    // It was a document, mail or archive, read as plain text.
    void DocumentAsText();

   private:
    ScanProgress* progress_;
    size_t slot_;
  };

  Snapshot Read() const;

  // For tests, set before the scan starts: called on the reading thread with each source as it
  // begins (after the progress tells it), so that a test can hold a reader at a known point.
  std::function<void(const std::string& source)> sourceReached;

 private:
  static constexpr size_t kSlots = 64;
  static constexpr size_t kNoSlot = kSlots;

  struct Slot {
    std::atomic<bool> taken{false};
    mutable std::mutex mutex;
    bool reading = false;  // guarded by mutex
    uint64_t order = 0;    // guarded by mutex
    std::string source;    // guarded by mutex
  };

  std::atomic<uint64_t> filesDone_{0};
  std::atomic<uint64_t> documentsAsText_{0};
  std::array<Slot, kSlots> slots_;
};

}  // namespace tessarine
