#include "scan/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Runtime.h"
#include "scan/ScanFile.h"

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

// The walk itself, one file at a time: each folder's files in name order, then its sub-folders
// depth first. Depth costs heap, never the thread's stack.
class FileWalk {
 public:
  explicit FileWalk(const FolderScanOptions& options) : options_(options) {
    std::string base = options_.folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || base.back() != '/') base += '/';
    Enter(std::move(base));
  }

  // The next file that passes the mask and the skip rules. False when the walk is over or a
  // stop request has ended it.
  bool Next(std::string& path) {
    for (;;) {
      if (WalkStopped()) return false;
      if (listing_) {
        if (NextFile(path)) return true;
        Leave();
        continue;
      }
      if (stack_.empty()) return false;
      Frame& top = stack_.back();
      if (top.next == top.subfolders.size()) {
        stack_.pop_back();
        continue;
      }
      Enter(top.base + top.subfolders[top.next++] + '/');
    }
  }

 private:
  // Opens the folder and lists the files that the mask selects. A folder that cannot be
  // listed, or that is one of its own ancestors (a folder mounted inside itself), gives nothing.
  void Enter(std::string base) {
    auto listing = std::make_unique<Listing>(base);
    struct stat self {};
    if (!listing->ok() || ::fstat(listing->fd(), &self) != 0) return;
    for (const Frame& ancestor : stack_) {
      if (ancestor.device == self.st_dev && ancestor.inode == self.st_ino) return;
    }
    const bool everyName = options_.mask == "*.*";
    files_.clear();
    for (const auto& entry : listing->entries()) {
      if (entry.type == DT_DIR) continue;
      if (everyName || FileMaskMatches(entry.name, options_.mask)) files_.push_back(entry.name);
    }
    std::sort(files_.begin(), files_.end(), NameLess);
    nextFile_ = 0;
    current_ = Frame{std::move(base), {}, 0, self.st_dev, self.st_ino};
    listing_ = std::move(listing);
  }

  bool NextFile(std::string& path) {
    while (nextFile_ < files_.size()) {
      if (WalkStopped()) return false;
      const std::string& name = files_[nextFile_++];
      // Links are followed for files: a link's size and kind are its target's. A link that
      // leads nowhere, or a file that vanished since the listing, gives nothing.
      struct stat st {};
      if (::fstatat(listing_->fd(), name.c_str(), &st, 0) != 0) continue;
      if (S_ISDIR(st.st_mode)) continue;  // a link to a folder is a folder, not a file
      const auto size = static_cast<uint64_t>(st.st_size);
      if (size == 0) continue;
      if (options_.skipBigFiles && size > options_.sizeLimitBytes) continue;
      if (options_.skipHidden && IsHidden(name)) continue;
      const bool system = !S_ISREG(st.st_mode);
      if (options_.skipSystem && system) continue;
      // A FIFO, socket or device holds no file text, and opening one can block or act.
      if (system) continue;
      path.assign(current_.base).append(name);
      return true;
    }
    return false;
  }

  // The folder's files are done: remember its sub-folders, when recursive, and close it.
  void Leave() {
    if (options_.recursive) {
      for (const auto& entry : listing_->entries()) {
        if (IsHidden(entry.name) || !IsRealFolder(listing_->fd(), entry)) continue;
        current_.subfolders.push_back(entry.name);
      }
      std::sort(current_.subfolders.begin(), current_.subfolders.end(), NameLess);
      stack_.push_back(std::move(current_));
    }
    listing_.reset();
  }

  // A folder that the walk may enter: a folder itself, not a link to one.
  static bool IsRealFolder(int folderFd, const Listing::Entry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st {};
    return ::fstatat(folderFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(st.st_mode);
  }

  const FolderScanOptions& options_;
  std::vector<Frame> stack_;  // the folders above the current one, with what is left of them
  // The folder whose files are being handed out.
  std::unique_ptr<Listing> listing_;
  Frame current_;  // its path and identity; its sub-folders are added when it is left
  std::vector<std::string> files_;
  size_t nextFile_ = 0;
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

void ScanFolderTree(const FolderScanOptions& options, AddressSink& sink) {
  FileWalk walk(options);
  std::string path;
  while (walk.Next(path)) {
    if (options.fileReached) options.fileReached(path);
    if (WalkStopped()) return;
    ScanFileForEmails(path, sink, &FolderStopRequest);
  }
}

}  // namespace tessarine
