// Holds the folder walk at a known point: the walking thread stops just before the stop check
// for the named file and waits there until the test releases it. Lets a test act while a
// folder scan is certainly still running, without any timing. One hold at a time; the walking
// thread waits in Probe, any other thread may ask and release.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "scan/FolderScan.h"

namespace tessarine::testing {

class WalkHold {
 public:
  // Holds the walk at the first file whose path ends with "/" + fileName.
  explicit WalkHold(std::string fileName) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = "/" + std::move(fileName);
    reached_ = released_ = false;
    FolderScanFileProbe = &Probe;
  }
  ~WalkHold() {
    Release();
    FolderScanFileProbe = nullptr;
  }
  WalkHold(const WalkHold&) = delete;
  WalkHold& operator=(const WalkHold&) = delete;

  // True while the walking thread waits at the file (and after, until the next hold).
  bool reached() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reached_;
  }
  // True while the walking thread is held.
  bool holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reached_ && !released_;
  }
  // Blocks the calling thread (never the UI thread) until the walk is held.
  void WaitUntilReached() const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [] { return reached_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static void Probe(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (reached_ || path.size() < target_.size() ||
        path.compare(path.size() - target_.size(), target_.size(), target_) != 0) {
      return;
    }
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [] { return released_; });
  }

  static inline std::mutex mutex_;
  static inline std::condition_variable changed_;
  static inline std::string target_;
  static inline bool reached_ = false;
  static inline bool released_ = false;
};

}  // namespace tessarine::testing
