#include "scan/FolderQueue.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace tessarine {

namespace {

// Addresses that make a waiting consumer take them before its sleep is over.
constexpr uint64_t kWakeCount = 4096;
// A chunk's room: a few thousand addresses, so that chunks come and go rarely.
constexpr size_t kChunkEntries = 4096;
constexpr size_t kChunkBytes = 128 * 1024;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

}  // namespace

// A stretch of the queue. The producer writes its entries one by one and each becomes the
// consumer's once appended_ counts it; when the next address does not fit, the producer starts
// the next chunk and never touches this one again.
struct FolderScanSink::Chunk {
  Chunk(uint64_t firstEntry, size_t bytes)
      : first(firstEntry), capacity(bytes), text(new char[bytes]) {}

  const uint64_t first;  // the queue's count of addresses before this chunk's first
  const size_t capacity;
  std::unique_ptr<char[]> text;  // the addresses, one after the other
  size_t used = 0;               // producer only: bytes of text written
  size_t count = 0;              // producer only: entries written
  uint32_t ends[kChunkEntries];  // where each address ends in text
  uint8_t repeated[kChunkEntries];
  // Set once this chunk is full; its entries then end where that chunk's begin.
  std::atomic<Chunk*> next{nullptr};
};

FolderScanSink::FolderScanSink()
    : tail_(new Chunk(0, kChunkBytes)), head_(tail_), wakeAt_(kNever) {}

FolderScanSink::~FolderScanSink() {
  for (Chunk* chunk = head_; chunk;) {
    Chunk* next = chunk->next.load(std::memory_order_relaxed);
    delete chunk;
    chunk = next;
  }
}

void FolderScanSink::Append(std::string_view address) {
  const bool repeated = !queued_.Insert(address);
  const uint64_t queued = appended_.load(std::memory_order_relaxed);
  Chunk* chunk = tail_;
  if (chunk->count == kChunkEntries || chunk->used + address.size() > chunk->capacity) {
    auto* next = new Chunk(queued, std::max(kChunkBytes, address.size()));
    // Everything written to this chunk is the consumer's once it sees the next one.
    chunk->next.store(next, std::memory_order_release);
    tail_ = chunk = next;
  }
  std::memcpy(chunk->text.get() + chunk->used, address.data(), address.size());
  chunk->used += address.size();
  chunk->ends[chunk->count] = static_cast<uint32_t>(chunk->used);
  chunk->repeated[chunk->count] = repeated;
  ++chunk->count;
  appended_.store(queued + 1, std::memory_order_release);
  // The consumer looks every millisecond anyway; waking it for every few addresses would cost
  // both threads more than the addresses do.
  if (queued + 1 == wakeAt_.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_one();
  }
}

void FolderScanSink::Finish() {
  finished_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex_);
  wake_.notify_all();
}

void FolderScanSink::TakeAll(Batch& into) {
  into.text_.clear();
  into.ends_.clear();
  into.repeated_.clear();
  const uint64_t end = appended_.load(std::memory_order_acquire);
  while (taken_ < end) {
    Chunk* chunk = head_;
    Chunk* next = chunk->next.load(std::memory_order_acquire);
    const uint64_t limit = next ? std::min(end, next->first) : end;
    const size_t from = static_cast<size_t>(taken_ - chunk->first);
    const size_t to = static_cast<size_t>(limit - chunk->first);
    // A chunk may end empty: one address too long for the first chunk's room.
    if (from < to) {
      const size_t textFrom = from ? chunk->ends[from - 1] : 0;
      // The ends move from the chunk's text to the batch's.
      const size_t shift = into.text_.size() - textFrom;
      into.text_.append(chunk->text.get() + textFrom, chunk->ends[to - 1] - textFrom);
      for (size_t i = from; i < to; ++i) into.ends_.push_back(chunk->ends[i] + shift);
      into.repeated_.insert(into.repeated_.end(), chunk->repeated + from, chunk->repeated + to);
    }
    taken_ = limit;
    if (!next || taken_ != next->first) break;
    // The producer has moved on for good: the chunk is the consumer's to free.
    head_ = next;
    delete chunk;
  }
}

bool FolderScanSink::Finished() const {
  return finished_.load(std::memory_order_acquire);
}

void FolderScanSink::WaitForWork(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t enough = taken_ + kWakeCount;
  wakeAt_.store(enough, std::memory_order_relaxed);
  wake_.wait_for(lock, timeout, [&] {
    return appended_.load(std::memory_order_acquire) >= enough ||
           finished_.load(std::memory_order_acquire);
  });
  wakeAt_.store(kNever, std::memory_order_relaxed);
}

}  // namespace tessarine
