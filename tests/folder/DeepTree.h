// A chain of folders deeper than any path the system takes, made and removed through
// descriptors, and a lowered limit on open files: for the tests of walks that must reach any
// depth with a few descriptors. Test thread only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tessarine::testing {

// Makes a chain of folders reaching past the longest path that the system accepts, with an
// address at a shallow level and one at the bottom; removes it when it goes. Made and removed
// one folder at a time through descriptors, never spelling a long path and never holding more
// than two descriptors.
class DeepTree {
 public:
  static constexpr int kShallow = 3;

  DeepTree(const std::string& root, int depth, size_t nameLength)
      : root_(root), depth_(depth), name_(nameLength, 'd') {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && fd >= 0; ++level) {
      ::mkdirat(fd, name_.c_str(), 0755);
      if (level == kShallow || level == depth - 1) {
        const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string text = level == kShallow ? "shallow@example.com" : "bottom@example.com";
        EXPECT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(file);
      }
      const int next = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
    }
    if (fd >= 0) ::close(fd);
  }
  ~DeepTree() {
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int level = 0;
    for (; fd >= 0 && level < depth_; ++level) {
      const int next = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) break;
      ::close(fd);
      fd = next;
    }
    // Bottom first: each folder's file, then the folder itself from its parent.
    for (; fd >= 0 && level > 0; --level) {
      ::unlinkat(fd, "f.txt", 0);
      const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = up;
      if (fd >= 0) ::unlinkat(fd, name_.c_str(), AT_REMOVEDIR);
    }
    if (fd >= 0) {
      ::unlinkat(fd, "f.txt", 0);
      ::close(fd);
    }
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // The path of the bottom file as the walk shows it.
  std::string BottomFile() const {
    std::string path = root_;
    for (int level = 0; level < depth_ - 1; ++level) path += "/" + name_;
    return path + "/f.txt";
  }

 private:
  std::string root_;
  int depth_;
  std::string name_;
};

// Lowers the limit on open files for as long as it lives.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

}  // namespace tessarine::testing
