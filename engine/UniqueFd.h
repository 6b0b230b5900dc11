// UniqueFd: the one owner of a file descriptor, which it closes exactly once when it goes. Moved,
// never copied, so no copy can close the descriptor a second time. Used by the one thread that
// holds it.
#pragma once

#include <unistd.h>

#include <utility>

namespace tessarine {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes ownership of fd; a negative one stands for none.
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  // The descriptor, still owned; -1 when none.
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

}  // namespace tessarine
