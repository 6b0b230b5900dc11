// The hand-over queue of the folder scan: every address the worker accepts reaches the UI
// thread through it, in order. One producer (the worker), one consumer (the UI thread). An
// address is handed over without a lock: the producer writes it into a chunk that the consumer
// does not read yet, then moves one counter on; a lock per address took a tenth of a scan of
// millions. The mutex is left to the consumer's sleep and the producer's rare wake-up call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AddressIndex.h"
#include "engine/Extract.h"

namespace tessarine {

// The first-in, first-out hand-over from the worker (the one producer) to the UI thread (the
// one consumer). Contains always answers false: the duplicate test is made by the consumer as
// it takes the addresses, and every address is queued. Append never waits for the consumer.
// The addresses lie end to end in chunks that the producer fills and the consumer frees, so that
// no address costs an allocation or a lock of its own; a take copies them into its batch. Each
// address comes marked when the same one (case ignored) was queued before: the consumer took that
// one first, so while it has removed no line since, it knows the answer of its duplicate test
// without making it.
class FolderScanSink : public AddressSink {
 public:
  // Addresses taken at once, oldest first. Keep one and hand it to every take: its storage is
  // passed back and forth between producer and consumer.
  class Batch {
   public:
    size_t size() const { return ends_.size(); }
    std::string_view operator[](size_t i) const {
      const size_t begin = i ? ends_[i - 1] : 0;
      return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    // The same address, case ignored, was queued earlier in this scan.
    bool Repeated(size_t i) const { return repeated_[i] != 0; }

   private:
    friend class FolderScanSink;
    std::string text_;               // the addresses, one after the other
    std::vector<size_t> ends_;       // where each address ends in text_
    std::vector<uint8_t> repeated_;  // per address: queued before
  };

  FolderScanSink();
  ~FolderScanSink() override;
  FolderScanSink(const FolderScanSink&) = delete;
  FolderScanSink& operator=(const FolderScanSink&) = delete;

  bool Contains(std::string_view) override { return false; }
  // Producer: the marks of repeats look these up next.
  void Prefetch(std::span<const std::string_view> addresses) override {
    queued_.Prefetch(addresses);
  }
  // Producer: puts the address at the end of the queue, where the consumer's next take finds
  // it; wakes a waiting consumer once enough have gathered.
  void Append(std::string_view address) override;
  // Producer: the walk is over; wakes a waiting consumer. Nothing is queued after it.
  void Finish();

  // Consumer: replaces what `into` held with every queued address, oldest first, and empties
  // the queue.
  void TakeAll(Batch& into);
  // Consumer: true once Finish was called.
  bool Finished() const;
  // Consumer: returns when many addresses are queued, the walk is over, or the timeout has
  // passed.
  void WaitForWork(std::chrono::microseconds timeout);

 private:
  struct Chunk;

  AddressIndex queued_;  // producer only: every address queued so far
  Chunk* tail_;          // producer only: the chunk being filled
  Chunk* head_;          // consumer only: the oldest chunk not wholly taken
  uint64_t taken_ = 0;   // consumer only: addresses taken so far
  // Addresses queued so far: the producer moves it on once an address is in place.
  std::atomic<uint64_t> appended_{0};
  std::atomic<bool> finished_{false};
  // The count of queued addresses at which the producer wakes the sleeping consumer; never
  // reached while none sleeps. A wake-up missed in a race costs the consumer the rest of its
  // sleep, which is short.
  std::atomic<uint64_t> wakeAt_;
  std::mutex mutex_;  // the consumer's sleep
  std::condition_variable wake_;
};

}  // namespace tessarine
