// Holds the folder walk at a known point: the walking thread stops just before the stop check
// for the named file and waits there until the test releases it. Lets a test act while a
// folder scan is certainly still running, without any timing. The test hands Observer() to the
// walk (FolderScanOptions::fileReached, or the window's folder walk observer); the walking
// thread waits in it, any other thread may ask and release.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tessarine::testing {

class WalkHold {
 public:
  // Holds the walk at the first file whose path ends with "/" + fileName.
  explicit WalkHold(std::string fileName) : state_(std::make_shared<State>()) {
    state_->target = "/" + std::move(fileName);
  }
  ~WalkHold() { Release(); }
  WalkHold(const WalkHold&) = delete;
  WalkHold& operator=(const WalkHold&) = delete;

  // What the walk calls for each file; it shares the hold's state, so it may outlive the hold.
  std::function<void(const std::string&)> Observer() const {
    return [state = state_](const std::string& path) { state->Reach(path); };
  }

  // True while the walking thread waits at the file (and after it was let go).
  bool reached() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->reached;
  }
  // True while the walking thread is held.
  bool holding() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->reached && !state_->released;
  }
  // Blocks the calling thread (never the UI thread) until the walk is held.
  void WaitUntilReached() const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->reached; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    void Reach(const std::string& path) {
      std::unique_lock<std::mutex> lock(mutex);
      if (reached || path.size() < target.size() ||
          path.compare(path.size() - target.size(), target.size(), target) != 0) {
        return;
      }
      reached = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::string target;
    bool reached = false;   // guarded by mutex
    bool released = false;  // guarded by mutex
  };
  std::shared_ptr<State> state_;
};

}  // namespace tessarine::testing
