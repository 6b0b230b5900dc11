// The hand-over queue of the folder scan: every address the worker accepts reaches the UI
// thread through it, in order. One producer (the worker), one consumer (the UI thread); the
// queue's one mutex guards its addresses and its end mark.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
// The addresses lie end to end in chunks of a fixed number of addresses, which a take hands over
// whole and the consumer gives back to be filled again, so that no address costs an allocation
// of its own and a queue that grows while the consumer is behind neither copies what it holds
// nor maps fresh memory once its chunks are there. Each address comes marked when the same one
// (case ignored) was queued before: the consumer took that one first, so while it has removed no
// line since, it knows the answer of its duplicate test without making it.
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
    void Clear() {
      text_.clear();
      ends_.clear();
      repeated_.clear();
    }
    // Appends the other batch's addresses.
    void Join(const Batch& other);
    std::string text_;               // the addresses, one after the other
    std::vector<size_t> ends_;       // where each address ends in text_
    std::vector<uint8_t> repeated_;  // per address: queued before
  };

  bool Contains(std::string_view) override { return false; }
  // Producer: the marks of repeats look these up next. The addresses of the group that this
  // names are put in the queue together, when it ends.
  void Prefetch(std::span<const std::string_view> addresses) override {
    Flush();
    grouped_ = true;
    queued_.Prefetch(addresses);
  }
  // Producer: puts the address at the end of the queue, or of the group being gathered; wakes
  // a waiting consumer once enough have gathered.
  void Append(std::string_view address) override;
  // Producer: queues the group gathered since the last Prefetch.
  void GroupEnds() override { Flush(); }
  // Producer: the walk is over; wakes a waiting consumer. Nothing is queued after it.
  void Finish();

  // Consumer: replaces what `into` held with every queued address, oldest first, and empties
  // the queue.
  void TakeAll(Batch& into);
  // Consumer: the same with the oldest chunk of queued addresses only, or what is queued when
  // that is less; costs no copy. Gives what `into` held back to the producer.
  void TakeChunk(Batch& into);
  // Consumer: true once Finish was called.
  bool Finished() const;
  // Consumer: returns when many addresses are queued, the walk is over, or the timeout has
  // passed.
  void WaitForWork(std::chrono::microseconds timeout);

  // For a consumer that sleeps in an event loop of its own rather than in WaitForWork. The hook
  // is called on the producer's thread, under the queue's lock, when the walk ends and, while
  // the consumer sleeps, for each full chunk. Empty for none.
  void SetWakeHook(std::function<void()> hook);
  // Consumer: false when there is work to take now (a full chunk, or the walk has ended);
  // otherwise the consumer counts as asleep, to be woken by the hook, until Awake.
  bool MaySleep();
  void Awake();

 private:
  // Producer: moves the group gathered into the queue.
  void Flush();
  // Under mutex_, after addresses were added to queue_, which held `before` of them.
  void Added(size_t before);

  AddressIndex queued_;   // producer only: every address queued so far
  Batch group_;           // producer only: the addresses of the group being gathered
  bool grouped_ = false;  // producer only: Append gathers into group_
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Batch queue_;                     // guarded by mutex_: the chunk being filled
  std::deque<Batch> full_;          // guarded by mutex_: full chunks, oldest first
  std::vector<Batch> spare_;        // guarded by mutex_: emptied chunks to be filled again
  bool finished_ = false;           // guarded by mutex_
  bool waiting_ = false;            // guarded by mutex_: a consumer sleeps in WaitForWork
  bool asleep_ = false;             // guarded by mutex_: a consumer sleeps in its event loop
  std::function<void()> wakeHook_;  // guarded by mutex_
};

}  // namespace tessarine
