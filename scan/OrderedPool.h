// OrderedPool: work runs on several threads in any order, and its results come back to the one
// thread that submitted it, in the order it was submitted. The submitting thread is also the
// reorder stage: a result is handed back once every result before it has been, so whatever the
// results feed (a sink that is not thread-safe, a duplicate test that keeps first spellings)
// sees exactly what a single thread doing the same work in turn would show it.
//
// A stop ends the hand-back. With a Salvage, what the stop leaves is not lost: the results done
// before the oldest item still running, and that item's own once its task has ended (having
// read the stop, it keeps what it did before), are handed to Salvage in order, so that whatever
// they feed ends as a single thread stopped in that item would have left it.
//
// The look-ahead is bounded twice: in items submitted and not yet handed back, and in bytes of
// results that are done but wait for an earlier one. When either bound is reached, Submit waits
// for the oldest item and the workers start nothing but it, so one slow item at the front holds
// the others up instead of letting them pile up the results of everything behind it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tessarine {

struct OrderedPoolLimits {
  // Worker threads. With none, each task runs on the submitting thread as it is submitted.
  unsigned threads = 1;
  // Items submitted and not yet handed back; at least 1.
  size_t maxItems = 8;
  // Bytes of results that are done and wait for an earlier item. Past it, workers start only
  // the oldest item, so what is held stays below this plus one item's result per thread.
  size_t maxWaitingBytes = size_t(32) << 20;
};

// Result: default-constructible, with `size_t Bytes() const` for the look-ahead bound.
template <typename Result>
class OrderedPool {
 public:
  // Runs on a worker. An exception it throws is rethrown on the submitting thread when its
  // result's turn comes, as if that thread had run the task itself.
  using Task = std::function<void(Result&)>;
  // Runs on the submitting thread, once per result, in submission order. Returning false ends
  // the hand-back: no later result is handed back, and tasks not yet started never run.
  using Deliver = std::function<bool(Result&)>;
  // Asked on the submitting thread before each hand-back and while it waits; true has the same
  // effect as a Deliver that returns false. It is polled: a stop is set by another thread that
  // does not know the pool.
  using Stopped = std::function<bool()>;
  // Runs on the submitting thread once the hand-back has seen a stop (not when Deliver ended
  // it), with each result left in order: those done, then the first still running once its task
  // has ended; the tasks should read the stop themselves, since this waits for them. Returning
  // false (the result was cut short by the stop, or may have been) hands nothing after it. A
  // result whose task threw is not handed, and ends it.
  using Salvage = std::function<bool(Result&)>;

  OrderedPool(OrderedPoolLimits limits, Deliver deliver, Stopped stopped = nullptr,
              Salvage salvage = nullptr)
      : limits_(limits),
        deliver_(std::move(deliver)),
        stopped_(std::move(stopped)),
        salvage_(std::move(salvage)) {
    if (limits_.maxItems == 0) limits_.maxItems = 1;
    workers_.reserve(limits_.threads);
    for (unsigned i = 0; i < limits_.threads; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: the submitting thread then does the work itself
      }
    }
  }

  // Tasks not yet started never run; running ones finish; every thread is joined.
  ~OrderedPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    workAvailable_.notify_all();
    for (auto& worker : workers_) worker.join();
  }

  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

  // Queues the task, then hands back every result whose turn has come; while the look-ahead is
  // full, waits for the oldest item. False once the hand-back has ended (a stop): submit
  // nothing more.
  bool Submit(Task task) {
    if (Stop()) return false;
    if (workers_.empty()) {
      Result result;
      task(result);
      return HandBackOne(result);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto slot = std::make_unique<Slot>();
      slot->task = std::move(task);
      window_.push_back(std::move(slot));
    }
    workAvailable_.notify_one();
    return HandBack(false);
  }

  // Waits for every item submitted and hands back the rest in order. False when the hand-back
  // ended early. Submitting may go on after it.
  bool Finish() {
    if (ended_) return false;
    return HandBack(true);
  }

 private:
  struct Slot {
    Task task;
    Result result;
    std::exception_ptr error;
    size_t bytes = 0;
    bool done = false;
  };

  // Polls the stop while the oldest item runs: often enough that a stop looks immediate.
  static constexpr std::chrono::milliseconds kStopPoll{5};

  // True once the hand-back has ended. The first time a stop is seen, what it leaves goes to
  // Salvage, starting with `pending`: a result taken out of the window and not yet handed back.
  bool Stop(Result* pending = nullptr) {
    if (ended_) return true;
    if (!stopped_ || !stopped_()) return false;
    End();
    if (salvage_) SalvageLeft(pending);
    return true;
  }

  // Waits for each item in turn from the front, as long as it has started, and hands it to
  // Salvage; tasks not started never run (End cancelled them).
  void SalvageLeft(Result* pending) {
    if (pending && !salvage_(*pending)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!window_.empty()) {
      Slot* front = window_.front().get();
      if (!front->done) {
        if (started_ == 0) return;  // the front never started, nor did anything behind it
        resultReady_.wait(lock, [front] { return front->done; });
      }
      std::unique_ptr<Slot> slot = std::move(window_.front());
      window_.pop_front();
      --started_;
      waitingBytes_ -= slot->bytes;
      lock.unlock();
      if (slot->error || !salvage_(slot->result)) return;
      lock.lock();
    }
  }

  void End() {
    ended_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }

  bool HandBackOne(Result& result) {
    if (Stop(&result)) return false;
    if (!deliver_(result)) End();
    return !ended_;
  }

  bool HandBack(bool all) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!window_.empty() && window_.front()->done) {
        std::unique_ptr<Slot> slot = std::move(window_.front());
        window_.pop_front();
        --started_;  // it had started, being done
        // Workers held back by the bound on bytes may go on: at least with the new front.
        const bool wasFull = waitingBytes_ >= limits_.maxWaitingBytes;
        waitingBytes_ -= slot->bytes;
        lock.unlock();
        if (wasFull) workAvailable_.notify_all();
        if (slot->error) {
          End();
          std::rethrow_exception(slot->error);
        }
        if (!HandBackOne(slot->result)) return false;
        lock.lock();
      }
      const bool full =
          window_.size() >= limits_.maxItems || waitingBytes_ >= limits_.maxWaitingBytes;
      if (window_.empty() || (!all && !full)) return true;
      if (!stopped_) {
        resultReady_.wait(lock, [this] { return window_.front()->done; });
        continue;
      }
      lock.unlock();
      if (Stop()) return false;
      lock.lock();
      if (!window_.front()->done) resultReady_.wait_for(lock, kStopPoll);
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // Past the bound on waiting bytes only the oldest item may start: finishing more behind
      // it would only pile up more results to hold.
      workAvailable_.wait(lock, [this] {
        return cancelled_ || (started_ < window_.size() &&
                              (started_ == 0 || waitingBytes_ < limits_.maxWaitingBytes));
      });
      if (cancelled_) return;
      // The oldest task first: the submitting thread waits for the front of the window.
      Slot* slot = window_[started_++].get();
      lock.unlock();
      try {
        slot->task(slot->result);
        slot->bytes = slot->result.Bytes();
      } catch (...) {
        slot->error = std::current_exception();
      }
      slot->task = nullptr;  // what the task holds goes now, not when the result is handed back
      lock.lock();
      slot->done = true;
      waitingBytes_ += slot->bytes;
      resultReady_.notify_one();
    }
  }

  OrderedPoolLimits limits_;
  Deliver deliver_;
  Stopped stopped_;
  Salvage salvage_;
  bool ended_ = false;  // submitting thread only

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable resultReady_;
  // guarded by mutex_: the items not yet handed back, oldest first
  std::deque<std::unique_ptr<Slot>> window_;
  size_t started_ = 0;       // guarded by mutex_: window_[started_] is the next task to start
  size_t waitingBytes_ = 0;  // guarded by mutex_: bytes of done results in window_
  bool cancelled_ = false;   // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace tessarine
