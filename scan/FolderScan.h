// The folder scan: the walk over a folder tree (ScanFolderTree), the worker thread that runs it
// (FolderScanWorker) and the hand-over queue (FolderScanSink) through which every address the
// worker accepts reaches the UI thread. The worker reads only its FolderScanOptions, the file
// system and the three stop flags; the queue's one mutex guards its addresses and its end mark.
// The window and tessarine-cli both call this, so they walk the same files in the same order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AddressIndex.h"
#include "engine/Extract.h"

namespace tessarine {

// The folder scan's own stop request: set by its Stop button, cleared by its Scan command.
// Separate from StopFlag, so that stopping a folder scan leaves the scans of other pages alone.
extern std::atomic<bool> FolderStopRequest;

inline constexpr uint64_t kMebibyte = 1048576;

// What the Scan command hands to the worker, copied by value: the worker reads nothing else.
struct FolderScanOptions {
  // The folder to walk, already trimmed. Walked whatever its own name or attributes.
  std::string folder;
  // Which file names are scanned: "*" any run, "?" any one character, letter case ignored;
  // "*.*" matches every name. Sub-folders are entered whatever the mask.
  std::string mask = "*.*";
  // Walk the sub-folders too. Hidden sub-folders and links to folders are never entered.
  bool recursive = true;
  // Skip files larger than sizeLimitBytes; a file of exactly the limit is scanned.
  bool skipBigFiles = true;
  uint64_t sizeLimitBytes = 50 * kMebibyte;
  // Skip files whose name starts with ".".
  bool skipHidden = true;
  // Skip entries that are neither regular files nor folders (FIFOs, sockets, devices). Such an
  // entry is never opened either way: it holds no text to read.
  bool skipSystem = true;
  // Threads that read and extract the files; 0 means one per core. With 1 the walking thread
  // reads every file itself. Whatever the number, the sink sees the same addresses in the same
  // order: the walk's order, each file's addresses in the order found.
  unsigned threads = 0;
};

// One per core, as far as the system tells; at least 1.
unsigned DefaultScanThreads();

// True when the path names an existing folder, or a link that leads to one.
bool FolderExists(const std::string& path);

// True when the file name matches the folder scan's mask: "*" matches any run of characters,
// "?" any one character (UTF-8), ASCII letters match either case, "*.*" matches every name.
// Linear in name length times mask length. Any thread.
bool FileMaskMatches(std::string_view name, std::string_view mask);

// The first-in, first-out hand-over from the worker (the one producer) to the UI thread (the
// one consumer). Contains always answers false: the duplicate test is made by the consumer as
// it takes the addresses, and every address is queued. Append never waits for the consumer.
// The addresses lie end to end in one buffer, and a take swaps buffers, so that no address
// costs an allocation of its own. Each address comes marked when the same one (case ignored)
// was queued before: the consumer took that one first, so while it has removed no line since,
// it knows the answer of its duplicate test without making it.
class FolderScanSink : public AddressSink {
 public:
  // Addresses taken at once, oldest first. Keep one and hand it to every take: its storage is
  // passed back and forth between producer and consumer.
  class Batch {
   public:
    size_t size() const { return ends_.size(); }
    std::string_view operator[](size_t i) const {
      const size_t begin = i ? ends_[i - 1] : 0;
      return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    // The same address, case ignored, was queued earlier in this scan.
    bool Repeated(size_t i) const { return repeated_[i] != 0; }

   private:
    friend class FolderScanSink;
    std::string text_;               // the addresses, one after the other
    std::vector<size_t> ends_;       // where each address ends in text_
    std::vector<uint8_t> repeated_;  // per address: queued before
  };

  bool Contains(std::string_view) override { return false; }
  // Producer: the marks of repeats look these up next.
  void Prefetch(std::span<const std::string_view> addresses) override {
    queued_.Prefetch(addresses);
  }
  // Producer: puts the address at the end of the queue; wakes a waiting consumer once enough
  // have gathered.
  void Append(std::string_view address) override;
  // Producer: the walk is over; wakes a waiting consumer. Nothing is queued after it.
  void Finish();

  // Consumer: replaces what `into` held with every queued address, oldest first, and empties
  // the queue.
  void TakeAll(Batch& into);
  // Consumer: true once Finish was called.
  bool Finished() const;
  // Consumer: returns when many addresses are queued, the walk is over, or the timeout has
  // passed.
  void WaitForWork(std::chrono::microseconds timeout);

 private:
  AddressIndex queued_;  // producer only: every address queued so far
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Batch queue_;            // guarded by mutex_
  bool finished_ = false;  // guarded by mutex_
  bool waiting_ = false;   // guarded by mutex_: a consumer sleeps in WaitForWork
};

// Walks options.folder and hands every file that passes the mask and the skip rules to
// ScanFileForEmails with the sink and FolderStopRequest. With more than one thread, the walk
// stays on the calling thread (it defines the order) and hands out the files in batches of one
// folder's consecutive files; workers read each batch into a list of its own, and the calling
// thread hands those lists to the sink in walk order, making with the sink the very calls one
// thread would make. Once a stop
// request is seen, nothing more reaches the sink: what did is what a single thread would have
// given up to some point of its walk, though with several threads that point may lie a few
// files behind the file the walk had reached. Batches read ahead of the oldest one still being
// read are bounded in number and in bytes of addresses waiting. Each folder's own files come first,
// in name order (ASCII letters without case, then bytes), then its sub-folders one by one,
// each walked completely before the next. FolderStopRequest, StopFlag and ClosingFlag are read
// before every file and every sub-folder, and end the whole walk. A folder that cannot be
// listed, a file that vanishes or cannot be read, contributes nothing; the walk goes on. Depth
// is no limit: each folder and file is opened from its parent folder's descriptor, so a path
// may grow past the system's longest, and only a few folders are held open at a time.
// Any thread; the sink is used on the calling thread only. An exception from a worker (out of
// memory) ends the walk and comes out of the call, after every worker has ended.
void ScanFolderTree(const FolderScanOptions& options, AddressSink& sink);

// The worker thread's body: ScanFolderTree into the sink, then sink->Finish().
void FolderScanWorker(FolderScanOptions options, std::shared_ptr<FolderScanSink> sink);

// Starts FolderScanWorker on a thread of its own; false when no thread can be started. The
// thread shares ownership of the sink, so the caller may drop it at any time. Every such
// thread is joined before the program's static objects (the lists the worker reads) are
// destroyed: at exit the folder stop request is set and each worker ends at its next check.
bool StartFolderScanWorker(FolderScanOptions options, std::shared_ptr<FolderScanSink> sink);

// Waits until every worker started so far has ended. For exit and for tests.
void JoinFolderScanWorkers();

// For tests: when set, called on the walking thread with the path of each file that the walk
// is about to scan, before its last stop check, so that a test can hold the walk at a known
// point. With several threads, every file before it has then been read and handed to the sink,
// as with one. Null otherwise.
extern std::atomic<void (*)(const std::string& path)> FolderScanFileProbe;

}  // namespace tessarine
