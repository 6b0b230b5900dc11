#include "scan/FolderQueue.h"

#include <utility>

namespace tessarine {

namespace {

// Addresses that make a waiting consumer take them before its sleep is over.
constexpr size_t kWakeCount = 4096;
// Addresses in a chunk: about a megabyte of text. A consumer asleep in its event loop, which
// wakes for its own events and timers several times a second anyway, is woken for each full
// chunk: a wake costs both threads a switch, so it comes only for a batch worth one.
constexpr size_t kChunkCount = 32768;

}  // namespace

void FolderScanSink::Append(std::string_view address) {
  const bool repeated = !queued_.Insert(address);
  // Taking the lock for each address cost the walking thread, on which the scan waits, a fifth
  // of its time: a group's addresses are queued under one.
  Batch& into = grouped_ ? group_ : queue_;
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  if (!grouped_) lock.lock();
  const size_t before = into.ends_.size();
  into.text_.append(address);
  into.ends_.push_back(into.text_.size());
  into.repeated_.push_back(repeated);
  if (!grouped_) Added(before);
}

void FolderScanSink::Flush() {
  grouped_ = false;
  if (group_.size() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t before = queue_.size();
  queue_.Join(group_);
  group_.Clear();
  Added(before);
}

void FolderScanSink::Added(size_t before) {
  const size_t after = queue_.ends_.size();
  // A waiting consumer looks every few milliseconds anyway; waking it for every few addresses
  // would cost both threads more than the addresses do.
  if (waiting_ && before < kWakeCount && after >= kWakeCount) wake_.notify_one();
  if (after < kChunkCount) return;
  full_.push_back(std::move(queue_));
  if (spare_.empty()) {
    queue_ = Batch();
  } else {
    queue_ = std::move(spare_.back());
    spare_.pop_back();
  }
  if (asleep_ && wakeHook_) wakeHook_();
}

void FolderScanSink::Finish() {
  Flush();
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  wake_.notify_all();
  if (wakeHook_) wakeHook_();
}

void FolderScanSink::Batch::Join(const Batch& other) {
  const size_t base = text_.size();
  text_.append(other.text_);
  for (const size_t end : other.ends_) ends_.push_back(base + end);
  repeated_.insert(repeated_.end(), other.repeated_.begin(), other.repeated_.end());
}

void FolderScanSink::TakeAll(Batch& into) {
  into.Clear();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Batch& chunk : full_) into.Join(chunk);
  full_.clear();
  into.Join(queue_);
  queue_.Clear();
}

void FolderScanSink::TakeChunk(Batch& into) {
  into.Clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (full_.empty()) {
    std::swap(into, queue_);
    return;
  }
  spare_.push_back(std::move(into));
  into = std::move(full_.front());
  full_.pop_front();
}

bool FolderScanSink::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

void FolderScanSink::WaitForWork(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  wake_.wait_for(lock, timeout, [this] {
    return queue_.ends_.size() >= kWakeCount || !full_.empty() || finished_;
  });
  waiting_ = false;
}

void FolderScanSink::SetWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeHook_ = std::move(hook);
}

bool FolderScanSink::MaySleep() {
  std::lock_guard<std::mutex> lock(mutex_);
  asleep_ = !finished_ && full_.empty();
  return asleep_;
}

void FolderScanSink::Awake() {
  std::lock_guard<std::mutex> lock(mutex_);
  asleep_ = false;
}

}  // namespace tessarine
