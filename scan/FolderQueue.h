// The hand-over queue of the folder scan: every address the worker accepts reaches the UI
// thread through it, in order. One producer (the worker), one consumer (the UI thread); the
// queue's one mutex guards its addresses and its end mark.
#pragma once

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
// The addresses lie end to end in one buffer, and a take swaps buffers, so that no address
// costs an allocation of its own. Each address comes marked when the same one (case ignored)
// was queued before: the consumer took that one first, so while it has removed no line since,
// it knows the answer of its duplicate test without making it.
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

  bool Contains(std::string_view) override { return false; }
  // Producer: the marks of repeats look these up next.
  void Prefetch(std::span<const std::string_view> addresses) override {
    queued_.Prefetch(addresses);
  }
  // Producer: puts the address at the end of the queue; wakes a waiting consumer once enough
  // have gathered.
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
  AddressIndex queued_;  // producer only: every address queued so far
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Batch queue_;            // guarded by mutex_
  bool finished_ = false;  // guarded by mutex_
  bool waiting_ = false;   // guarded by mutex_: a consumer sleeps in WaitForWork
};

}  // namespace tessarine
