#include "scan/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/UniqueFd.h"
#include "read/ReadModule.h"
#include "scan/DocumentScan.h"
#include "scan/FileAddresses.h"
#include "scan/OrderedPool.h"
#include "scan/ScanFile.h"
#include "scan/ScanProgress.h"

namespace tessarine {

namespace {

inline unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Byte length of the character that starts at s[i]: a lead byte with its continuation bytes,
// or 1 for anything that is not well-formed, so that every byte belongs to some character.
size_t CharLength(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (want == 1 || lead > 0xF4) return 1;
  size_t n = 1;
  while (n < want && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n == want ? n : 1;
}

// Listing order: ASCII letters without case, ties broken by the bytes themselves, so that the
// order is total and the same on every file system.
bool NameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The walk's look-ahead: batches handed to the workers but not yet to the sink, per thread, and
// the addresses that finished batches may hold while an earlier one is still read. A waiting
// batch holds only its names and addresses. Eight per thread: with four, a simulation of the
// pool over measured per-file costs of a documents tree (bench/pool-model.py) had the other
// cores run out of batches behind one slow document from four cores on (16 cores: 9.7 times
// one; with eight, 12.1; more gained nothing).
constexpr unsigned kBatchesAheadPerThread = 8;
constexpr size_t kWaitingAddressBytes = size_t(32) << 20;

bool IsHidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

struct Entry {
  std::string name;
  unsigned char type;  // d_type: DT_UNKNOWN when the file system does not tell
};

// The names a folder holds, read through a descriptor of its own so that the folder's
// descriptor stays free for opening what it holds. False when it cannot be listed.
bool ListFolder(int folderFd, std::vector<Entry>& entries) {
  entries.clear();
  const int listFd = ::dup(folderFd);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry->d_type});
  }
  ::closedir(dir);
  return true;
}

// Folders below the chosen one are opened by name relative to their parent, never following a
// link, and without waiting on anything that is not a folder.
constexpr int kSubfolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Folders held open at once, the chosen one included. A deeper walk closes the folders nearest
// the top and opens them again when it comes back to them, so that any depth fits within the
// process's limit on open files.
constexpr size_t kOpenFolders = 16;

// One folder on the walk's path from the chosen folder down: its name, its descriptor while it
// is held open, its identity (so that a folder mounted inside itself is not entered again, and
// a folder opened again is known to be the same one) and what is left of its sub-folders.
struct Frame {
  std::string base;  // the folder's path as shown, ending in "/"; may exceed any path limit
  std::string name;  // its name in its parent; empty for the chosen folder
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> subfolders;  // in listing order, once its files are done
  size_t next = 0;

  bool Exhausted() const { return next == subfolders.size(); }
};

bool SameFolder(int fd, const Frame& frame) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == frame.device &&
         st.st_ino == frame.inode;
}

// The walk itself, one file at a time: each folder's files in name order, then its sub-folders
// depth first. Depth costs heap, never the thread's stack, and never more than kOpenFolders
// descriptors: every folder is reached from its parent's descriptor, so no path is ever longer
// than one name.
class FileWalk {
 public:
  explicit FileWalk(const FolderScanOptions& options)
      : options_(options), stop_(options.context.stop) {
    std::string base = options_.folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || base.back() != '/') base += '/';
    // The chosen folder is walked whatever it is reached through, a link included.
    UniqueFd fd(::open(options_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (fd.open()) Enter(std::move(base), std::string(), std::move(fd));
  }

  // The next file that passes the mask and the skip rules: its folder's descriptor (valid until
  // the next call), its name there and its path as shown. False when the walk is over or a stop
  // request has ended it.
  bool Next(int& folderFd, const std::string*& name, std::string& path) {
    uint64_t size = 0;
    return Next(folderFd, name, path, size);
  }
  // The same, with the size the file had when the walk looked at it.
  bool Next(int& folderFd, const std::string*& name, std::string& path, uint64_t& size) {
    for (;;) {
      if (stop_.Requested()) return false;
      if (stack_.empty()) return false;
      if (inFiles_) {
        if (NextFile(folderFd, name, path, size)) return true;
        LeaveFiles();
        continue;
      }
      Frame& top = stack_.back();
      if (top.Exhausted()) {
        Pop();
        continue;
      }
      if (!Reopen(stack_.size() - 1)) continue;
      const std::string& child = top.subfolders[top.next++];
      UniqueFd fd(::openat(top.fd.get(), child.c_str(), kSubfolderFlags));
      if (fd.open()) Enter(top.base + child + '/', child, std::move(fd));
    }
  }

 private:
  // Takes the open folder as the walk's current one and lists the files that the mask
  // selects. A folder that cannot be listed, or that is one of its own ancestors (a folder
  // mounted inside itself), gives nothing.
  void Enter(std::string base, std::string name, UniqueFd fd) {
    struct stat self {};
    if (::fstat(fd.get(), &self) != 0) return;
    for (const Frame& ancestor : stack_) {
      if (ancestor.device == self.st_dev && ancestor.inode == self.st_ino) return;
    }
    if (!ListFolder(fd.get(), entries_)) return;
    const bool everyName = options_.mask == "*.*";
    files_.clear();
    for (const auto& entry : entries_) {
      if (entry.type == DT_DIR) continue;
      if (everyName || FileMaskMatches(entry.name, options_.mask)) files_.push_back(entry.name);
    }
    std::sort(files_.begin(), files_.end(), NameLess);
    nextFile_ = 0;
    Frame frame;
    frame.base = std::move(base);
    frame.name = std::move(name);
    frame.fd = std::move(fd);
    frame.device = self.st_dev;
    frame.inode = self.st_ino;
    stack_.push_back(std::move(frame));
    Held(stack_.size() - 1);
    inFiles_ = true;
  }

  bool NextFile(int& folderFd, const std::string*& name, std::string& path, uint64_t& size) {
    const Frame& current = stack_.back();
    while (nextFile_ < files_.size()) {
      if (stop_.Requested()) return false;
      const std::string& file = files_[nextFile_++];
      // Links are followed for files: a link's size and kind are its target's. A link that
      // leads nowhere, or a file that vanished since the listing, gives nothing.
      struct stat st {};
      if (::fstatat(current.fd.get(), file.c_str(), &st, 0) != 0) continue;
      if (S_ISDIR(st.st_mode)) continue;  // a link to a folder is a folder, not a file
      size = static_cast<uint64_t>(st.st_size);
      if (size == 0) continue;
      if (options_.skipBigFiles && size > options_.sizeLimitBytes) continue;
      if (options_.skipHidden && IsHidden(file)) continue;
      const bool system = !S_ISREG(st.st_mode);
      if (options_.skipSystem && system) continue;
      // A FIFO, socket or device holds no file text, and opening one can block or act.
      if (system) continue;
      folderFd = current.fd.get();
      name = &file;
      path.assign(current.base).append(file);
      return true;
    }
    return false;
  }

  // The folder's files are done: remember its sub-folders, when recursive.
  void LeaveFiles() {
    inFiles_ = false;
    Frame& current = stack_.back();
    if (options_.recursive) {
      for (const auto& entry : entries_) {
        if (IsHidden(entry.name) || !IsRealFolder(current.fd.get(), entry)) continue;
        current.subfolders.push_back(entry.name);
      }
      std::sort(current.subfolders.begin(), current.subfolders.end(), NameLess);
    }
    entries_.clear();
    files_.clear();
  }

  // A folder that the walk may enter: a folder itself, not a link to one.
  static bool IsRealFolder(int folderFd, const Entry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st {};
    return ::fstatat(folderFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(st.st_mode);
  }

  // The folder is done. When its parent was closed and has sub-folders left, the parent is
  // opened again through this folder's "..", which costs one step however deep the walk is.
  void Pop() {
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    if (done.fd.open()) --held_;
    if (stack_.empty()) return;
    Frame& parent = stack_.back();
    if (parent.fd.open() || parent.Exhausted() || !done.fd.open()) return;
    UniqueFd up(::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (up.open() && SameFolder(up.get(), parent)) {
      parent.fd = std::move(up);
      Held(stack_.size() - 1);
    }
  }

  // Makes sure the folder at `index` is open, opening it again by name from its nearest open
  // ancestor when it was closed. A folder that is no longer the one walked (moved or replaced
  // meanwhile) ends its part of the walk: it and the folders below it give nothing more.
  bool Reopen(size_t index) {
    if (stack_[index].fd.open()) return true;
    size_t from = index;
    while (from > 0 && !stack_[from].fd.open()) --from;
    for (size_t i = from + 1; i <= index; ++i) {
      Frame& frame = stack_[i];
      UniqueFd fd(::openat(stack_[i - 1].fd.get(), frame.name.c_str(), kSubfolderFlags));
      if (!fd.open() || !SameFolder(fd.get(), frame)) {
        for (size_t j = i; j <= index; ++j) stack_[j].next = stack_[j].subfolders.size();
        return false;
      }
      frame.fd = std::move(fd);
      Held(i);
    }
    return true;
  }

  // Counts the folder at `index` as open, closing the open folder nearest the top (never the
  // chosen one, never one at or below `index`) when that makes too many.
  void Held(size_t index) {
    ++held_;
    lowestHeld_ = std::min(lowestHeld_, index);
    while (held_ > kOpenFolders) {
      size_t i = std::max<size_t>(lowestHeld_, 1);
      while (i < index && !stack_[i].fd.open()) ++i;
      if (i >= index) return;
      stack_[i].fd.Close();
      --held_;
      lowestHeld_ = i + 1;
    }
  }

  const FolderScanOptions& options_;
  const StopToken stop_;
  // The chosen folder at the front, the folder being walked at the back.
  std::vector<Frame> stack_;
  bool inFiles_ = false;        // the back folder's files are being handed out
  std::vector<Entry> entries_;  // the back folder's listing, until its files are done
  std::vector<std::string> files_;
  size_t nextFile_ = 0;
  size_t held_ = 0;  // folders of stack_ with an open descriptor
  // No folder of stack_ from index 1 up to this one (excluded) is open.
  size_t lowestHeld_ = 1;
};

// Reads one file of the walk into the sink, as the options say, telling the reader's progress
// when there is one. order: the file's place in the walk.
void ScanWalkedFile(int folderFd, const std::string& name, const std::string& path,
                    AddressSink& sink, const ExtractContext& context, bool readDocuments,
                    uint64_t nestedLimit, uint64_t order, ScanProgress::Reader* progress) {
  if (progress) progress->Begins(order, path);
  if (readDocuments) {
    // The read tells the sink each source itself, the nested ones too.
    SourceListener onSource;
    if (progress) onSource = [progress, order](std::string_view s) { progress->Begins(order, s); };
    ScanDocumentForEmailsAt(folderFd, name, path, sink, context, nestedLimit, onSource);
  } else {
    sink.SourceBegins(path, AddressSink::SourceStep::kNew);
    HeadListener onHead;
    if (progress) {
      onHead = [progress, &name](std::string_view head) {
        if (LooksLikeDocument(name, head)) progress->DocumentAsText();
      };
    }
    ScanFileForEmailsAt(folderFd, name, sink, context, onHead);
  }
  if (progress) progress->FileDone();
}

// Files of one folder, read in walk order by one worker into one list of addresses.
struct FileBatch {
  FileBatch(UniqueFd fd, std::string_view shownBase, const FolderScanOptions& options)
      : folder(std::move(fd)),
        base(shownBase),
        context(options.context),
        readDocuments(options.readDocuments),
        nestedLimit(options.skipBigFiles ? options.sizeLimitBytes : 0),
        progress(options.progress.get()) {}
  UniqueFd folder;
  std::string base;  // the folder as shown, ending in "/": the start of each file's path
  ExtractContext context;
  bool readDocuments;
  uint64_t nestedLimit;     // the largest file nested in a document; 0: any
  ScanProgress* progress;   // kept alive by the walk's options
  uint64_t firstOrder = 0;  // the first file's place in the walk
  std::vector<std::string> names;
  uint64_t bytes = 0;  // as the walk saw them
  FileAddresses::Record record = FileAddresses::Record::kAddresses;

  void ScanInto(FileAddresses& found) const {
    found.SetRecord(record);
    std::optional<ScanProgress::Reader> reader;
    if (progress) reader.emplace(progress);
    uint64_t order = firstOrder;
    for (const std::string& name : names) {
      if (context.stop.Requested()) break;
      ScanWalkedFile(folder.get(), name, base + name, found, context, readDocuments, nestedLimit,
                     order++, reader ? &*reader : nullptr);
    }
    // A stop seen now may have cut the last file short.
    found.SetWhole(!context.stop.Requested());
  }
};

}  // namespace

bool FolderExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileMaskMatches(std::string_view name, std::string_view mask) {
  if (mask == "*.*") return true;
  // Greedy match that backs up to the last "*" only: at most name length times mask length.
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      n += CharLength(name, n);
      ++m;
    } else if (m < mask.size() && FoldAscii(static_cast<unsigned char>(mask[m])) ==
                                      FoldAscii(static_cast<unsigned char>(name[n]))) {
      ++n;
      ++m;
    } else if (starMask != std::string_view::npos) {
      starName += CharLength(name, starName);
      n = starName;
      m = starMask;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

unsigned DefaultScanThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

BatchLimits PoolBatchLimits(bool readDocuments) {
  // Handing over one small file costs more than reading it. A document costs milliseconds, far
  // more than the hand-over, and batches of fewer of them keep a worker inside a long document
  // from holding up the documents behind the one it reads.
  return readDocuments ? BatchLimits{uint64_t(256) << 10, 16} : BatchLimits{uint64_t(1) << 20, 64};
}

void ScanFolderTree(const FolderScanOptions& options, AddressSink& sink) {
  const ExtractContext& context = options.context;
  const StopToken stop = context.stop;
  const unsigned threads = options.threads == 0 ? DefaultScanThreads() : options.threads;
  const BatchLimits batchLimits = PoolBatchLimits(options.readDocuments);
  FileWalk walk(options);
  int folderFd = -1;
  const std::string* name = nullptr;
  std::string path;
  if (threads == 1) {
    std::optional<ScanProgress::Reader> reader;
    if (options.progress) reader.emplace(options.progress.get());
    uint64_t order = 0;
    while (walk.Next(folderFd, name, path)) {
      if (options.fileReached) options.fileReached(path);
      if (stop.Requested()) return;
      ScanWalkedFile(folderFd, *name, path, sink, context, options.readDocuments,
                     options.skipBigFiles ? options.sizeLimitBytes : 0, order++,
                     reader ? &*reader : nullptr);
    }
    return;
  }
  // The readers' libraries are set up here, before any worker can read a document.
  if (options.readDocuments) PrepareDocumentReadersOnDemand();
  OrderedPoolLimits limits;
  limits.threads = threads;
  limits.maxItems = size_t(kBatchesAheadPerThread) * threads;
  limits.maxWaitingBytes = kWaitingAddressBytes;
  // A stop seen while the hand-over waits for the oldest batch still read keeps what that batch
  // found before the stop: the batches done before it are handed on whole, then what it holds.
  OrderedPool<FileAddresses> pool(
      limits, [&sink, &stop](FileAddresses& found) { return found.HandTo(sink, stop); },
      [&stop] { return stop.Requested(); },
      [&sink](FileAddresses& found) {
        found.HandTo(sink, StopToken());
        return found.whole();
      });
  const FileAddresses::Record record = FileAddresses::RecordFor(sink);
  std::shared_ptr<FileBatch> batch;
  // Hands the batch to a worker; false once the hand-back has ended on a stop.
  auto submit = [&] {
    if (!batch) return true;
    std::shared_ptr<FileBatch> files = std::move(batch);
    batch.reset();
    return pool.Submit([files](FileAddresses& found) { files->ScanInto(found); });
  };
  uint64_t size = 0;
  uint64_t order = 0;  // the next file's place in the walk
  while (walk.Next(folderFd, name, path, size)) {
    if (options.fileReached) {
      // A test holds the walk here and looks at what reached the sink: everything before this
      // file has, as with one thread.
      if (!submit() || !pool.Finish()) return;
      options.fileReached(path);
    }
    if (stop.Requested()) break;  // the pool keeps what the stop leaves, below
    const std::string_view base = std::string_view(path).substr(0, path.size() - name->size());
    if (batch && base != batch->base && !submit()) return;
    if (!batch) {
      // The worker opens the files through a descriptor of their folder of its own: the walk
      // may close its own meanwhile, and a path may be longer than the system takes.
      int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
      if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        // The batches ahead hold the process's share of descriptors: take one back.
        if (!pool.Finish()) return;
        fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
      }
      if (fd < 0) continue;  // as a file that cannot be opened
      batch = std::make_shared<FileBatch>(UniqueFd(fd), base, options);
      batch->record = record;
      batch->firstOrder = order;
    }
    batch->names.push_back(*name);
    ++order;
    batch->bytes += size;
    if ((batch->bytes >= batchLimits.bytes || batch->names.size() >= batchLimits.files) &&
        !submit()) {
      return;
    }
  }
  if (!submit()) return;
  pool.Finish();
}

void ListFolderTree(const FolderScanOptions& options,
                    const std::function<void(std::string_view path, uint64_t size)>& visit) {
  FileWalk walk(options);
  int folderFd = -1;
  const std::string* name = nullptr;
  std::string path;
  uint64_t size = 0;
  while (walk.Next(folderFd, name, path, size)) visit(path, size);
}

}  // namespace tessarine
