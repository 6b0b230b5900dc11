#include "scan/FolderQueue.h"

#include <utility>

namespace tessarine {

namespace {

// Addresses that make a waiting consumer take them before its sleep is over.
constexpr size_t kWakeCount = 4096;

}  // namespace

void FolderScanSink::Append(std::string_view address) {
  const bool repeated = !queued_.Insert(address);
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.text_.append(address);
  queue_.ends_.push_back(queue_.text_.size());
  queue_.repeated_.push_back(repeated);
  // The consumer looks every millisecond anyway; waking it for every few addresses would cost
  // both threads more than the addresses do.
  if (waiting_ && queue_.ends_.size() == kWakeCount) wake_.notify_one();
}

void FolderScanSink::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  wake_.notify_all();
}

void FolderScanSink::TakeAll(Batch& into) {
  into.text_.clear();
  into.ends_.clear();
  into.repeated_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  std::swap(into, queue_);
}

bool FolderScanSink::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

void FolderScanSink::WaitForWork(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  wake_.wait_for(lock, timeout, [this] { return queue_.ends_.size() >= kWakeCount || finished_; });
  waiting_ = false;
}

}  // namespace tessarine
