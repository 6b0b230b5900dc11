#include "scan/FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

#include "engine/Runtime.h"
#include "scan/ScanFile.h"

namespace tessarine {

std::atomic<bool> FolderStopRequest{false};
std::atomic<void (*)(const std::string& path)> FolderScanFileProbe{nullptr};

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

bool WalkStopped() {
  return StopRequested(&FolderStopRequest);
}

bool IsHidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

// An open folder with the names it held when it was read. Closed when it goes out of scope,
// also when the walk ends early.
class Listing {
 public:
  explicit Listing(const std::string& path) : dir_(::opendir(path.c_str())) {
    if (!dir_) return;
    while (const dirent* entry = ::readdir(dir_)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries_.push_back({std::string(name), entry->d_type});
    }
  }
  ~Listing() {
    if (dir_) ::closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  bool ok() const { return dir_ != nullptr; }
  int fd() const { return ::dirfd(dir_); }

  struct Entry {
    std::string name;
    unsigned char type;  // d_type: DT_UNKNOWN when the file system does not tell
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  DIR* dir_;
  std::vector<Entry> entries_;
};

// One folder on the walk's path from the chosen folder down: what is left of its sub-folders,
// and its identity, so that a folder mounted inside itself is not entered again.
struct Frame {
  std::string base;                     // the folder's path, ending in "/"
  std::vector<std::string> subfolders;  // in listing order
  size_t next = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

class Walk {
 public:
  Walk(const FolderScanOptions& options, AddressSink& sink) : options_(options), sink_(sink) {}

  void Run() {
    std::string base = options_.folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || base.back() != '/') base += '/';
    if (!Visit(std::move(base))) return;
    // Depth-first without recursion: a very deep tree costs heap, never the thread's stack.
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.subfolders.size()) {
        stack_.pop_back();
        continue;
      }
      if (WalkStopped()) return;
      std::string child = top.base + top.subfolders[top.next++] + '/';
      if (!Visit(std::move(child))) return;
    }
  }

 private:
  // Scans the folder's files and, when recursive, pushes its sub-folders. False when a stop
  // request ended the walk.
  bool Visit(std::string base) {
    const Listing listing(base);
    if (!listing.ok()) return true;
    struct stat self {};
    if (::fstat(listing.fd(), &self) != 0) return true;
    for (const Frame& ancestor : stack_) {
      if (ancestor.device == self.st_dev && ancestor.inode == self.st_ino) return true;
    }
    if (!ScanFiles(base, listing)) return false;
    if (!options_.recursive) return true;

    Frame frame;
    for (const auto& entry : listing.entries()) {
      if (IsHidden(entry.name) || !IsRealFolder(listing.fd(), entry)) continue;
      frame.subfolders.push_back(entry.name);
    }
    std::sort(frame.subfolders.begin(), frame.subfolders.end(), NameLess);
    frame.base = std::move(base);
    frame.device = self.st_dev;
    frame.inode = self.st_ino;
    stack_.push_back(std::move(frame));
    return true;
  }

  bool ScanFiles(const std::string& base, const Listing& listing) {
    const bool everyName = options_.mask == "*.*";
    std::vector<std::string> names;
    for (const auto& entry : listing.entries()) {
      if (entry.type == DT_DIR) continue;
      if (everyName || FileMaskMatches(entry.name, options_.mask)) names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end(), NameLess);
    std::string path;
    for (const std::string& name : names) {
      // Links are followed for files: a link's size and kind are its target's. A link that
      // leads nowhere, or a file that vanished since the listing, gives nothing.
      struct stat st {};
      if (::fstatat(listing.fd(), name.c_str(), &st, 0) != 0) continue;
      if (S_ISDIR(st.st_mode)) continue;  // a link to a folder is a folder, not a file
      path.assign(base).append(name);
      if (auto probe = FolderScanFileProbe.load()) probe(path);
      if (WalkStopped()) return false;
      const auto size = static_cast<uint64_t>(st.st_size);
      if (size == 0) continue;
      if (options_.skipBigFiles && size > options_.sizeLimitBytes) continue;
      if (options_.skipHidden && IsHidden(name)) continue;
      const bool system = !S_ISREG(st.st_mode);
      if (options_.skipSystem && system) continue;
      // A FIFO, socket or device holds no file text, and opening one can block or act.
      if (system) continue;
      ScanFileForEmails(path, sink_, &FolderStopRequest);
    }
    return true;
  }

  // A folder that the walk may enter: a folder itself, not a link to one.
  static bool IsRealFolder(int folderFd, const Listing::Entry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st {};
    return ::fstatat(folderFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(st.st_mode);
  }

  const FolderScanOptions& options_;
  AddressSink& sink_;
  std::vector<Frame> stack_;
};

struct Workers {
  std::mutex mutex;
  std::vector<std::pair<std::thread, std::shared_ptr<FolderScanSink>>> running;
};

void JoinWorkersAtExit();

Workers& TheWorkers() {
  static Workers workers;
  // Registered after the workers' own list exists, so it runs before that list (and every
  // static the worker reads, all made before main) is destroyed.
  [[maybe_unused]] static const bool registered = std::atexit(JoinWorkersAtExit) == 0;
  return workers;
}

void JoinWorkersAtExit() {
  FolderStopRequest = true;
  JoinFolderScanWorkers();
}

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

void FolderScanSink::Append(std::string_view address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool wasEmpty = queue_.empty();
  queue_.emplace_back(address);
  if (wasEmpty && waiting_) wake_.notify_one();
}

void FolderScanSink::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  wake_.notify_all();
}

void FolderScanSink::TakeAll(std::vector<std::string>& into) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (into.empty()) {
    into.swap(queue_);
  } else {
    into.insert(into.end(), std::make_move_iterator(queue_.begin()),
                std::make_move_iterator(queue_.end()));
    queue_.clear();
  }
}

bool FolderScanSink::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

void FolderScanSink::WaitForWork(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  wake_.wait_for(lock, timeout, [this] { return !queue_.empty() || finished_; });
  waiting_ = false;
}

void ScanFolderTree(const FolderScanOptions& options, AddressSink& sink) {
  Walk(options, sink).Run();
}

void FolderScanWorker(FolderScanOptions options, std::shared_ptr<FolderScanSink> sink) {
  try {
    ScanFolderTree(options, *sink);
  } catch (...) {
    // Out of memory while listing a huge folder: the walk ends, what was found stays.
  }
  sink->Finish();
}

bool StartFolderScanWorker(FolderScanOptions options, std::shared_ptr<FolderScanSink> sink) {
  Workers& workers = TheWorkers();
  std::vector<std::thread> ended;
  try {
    std::lock_guard<std::mutex> lock(workers.mutex);
    // Threads whose walk is over are joined here, so they never pile up.
    auto& running = workers.running;
    for (auto it = running.begin(); it != running.end();) {
      if (it->second->Finished()) {
        ended.push_back(std::move(it->first));
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    // Room first: once the thread runs, nothing may throw before it is held in the list.
    running.reserve(running.size() + 1);
    running.emplace_back(std::thread(FolderScanWorker, std::move(options), sink), sink);
  } catch (const std::exception&) {
    for (auto& thread : ended) thread.join();
    return false;
  }
  for (auto& thread : ended) thread.join();
  return true;
}

void JoinFolderScanWorkers() {
  Workers& workers = TheWorkers();
  decltype(workers.running) running;
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    running.swap(workers.running);
  }
  for (auto& worker : running) worker.first.join();
}

}  // namespace tessarine
