// EventPump: lets long work on a window's thread run that window's pending events now and then,
// so that the window stays responsive and its Stop buttons are seen. It runs its hook only on the
// thread that made it and does nothing anywhere else, so a copy handed to a worker along with the
// rest of a scan's context is harmless. Copied by value; any thread may call it.
#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace tessarine {

class EventPump {
 public:
  // Runs nothing.
  EventPump() = default;

  // A pump that runs hook when called on the calling thread, and nothing on any other.
  static EventPump ForThisThread(std::function<void()> hook) {
    EventPump pump;
    pump.hook_ = std::move(hook);
    pump.thread_ = std::this_thread::get_id();
    return pump;
  }

  // Runs the pending events when called on the pump's own thread.
  void Run() const {
    if (RunsHere()) hook_();
  }

  // True when Run runs events on the calling thread.
  bool RunsHere() const { return hook_ && std::this_thread::get_id() == thread_; }

 private:
  std::function<void()> hook_;
  std::thread::id thread_;
};

}  // namespace tessarine
