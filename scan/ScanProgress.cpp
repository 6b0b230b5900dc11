/*
 * Threads that read files claim a slot from a fixed array, put their current source in it and add
 * to shared counters, while the snapshot copies the counters and searches the slots for the
 * smallest order. A slot's atomic flag settles who owns it, and its mutex guards what it says.
 * Begins marks the slot as reading; FileDone or the destructor clears that mark.
 */
#include "scan/ScanProgress.h"

namespace tessarine {

ScanProgress::Reader::Reader(ScanProgress* progress) : progress_(progress), slot_(kNoSlot) {
  if (!progress_) return;
  for (size_t i = 0; i < kSlots; ++i) {
    bool expected = false;
    // The exchange fails on a slot another reader holds, so two readers made at once cannot share
    // one.
    if (progress_->slots_[i].taken.compare_exchange_strong(expected, true,
                                                           std::memory_order_acquire)) {
      slot_ = i;
      return;
    }
  }
}

ScanProgress::Reader::~Reader() {
  if (slot_ == kNoSlot) return;
  Slot& slot = progress_->slots_[slot_];
  {
    // Cleared before the slot is given back, so its next owner does not appear to read this
    // thread's last file.
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.reading = false;
  }
  slot.taken.store(false, std::memory_order_release);
}

void ScanProgress::Reader::Begins(uint64_t order, std::string_view source) {
  if (!progress_) return;
  if (slot_ != kNoSlot) {
    Slot& slot = progress_->slots_[slot_];
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.reading = true;
    slot.order = order;
    slot.source.assign(source);
  }
  // Called after the slot's lock is released, so a test that blocks here does not block Read().
  if (progress_->sourceReached) progress_->sourceReached(std::string(source));
}

void ScanProgress::Reader::FileDone() {
  if (!progress_) return;
  progress_->filesDone_.fetch_add(1, std::memory_order_relaxed);
  if (slot_ == kNoSlot) return;
  Slot& slot = progress_->slots_[slot_];
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.reading = false;
}

void ScanProgress::Reader::DocumentAsText() {
  if (progress_) progress_->documentsAsText_.fetch_add(1, std::memory_order_relaxed);
}

ScanProgress::Snapshot ScanProgress::Read() const {
  Snapshot snapshot;
  snapshot.filesDone = filesDone_.load(std::memory_order_relaxed);
  snapshot.documentsAsText = documentsAsText_.load(std::memory_order_relaxed);
  bool found = false;
  uint64_t earliest = 0;
  for (const Slot& slot : slots_) {
    if (!slot.taken.load(std::memory_order_acquire)) continue;
    std::lock_guard<std::mutex> lock(slot.mutex);
    // With orders 7, 3 and 5 the loop takes 7, replaces it by 3 and passes over 5.
    if (!slot.reading || (found && slot.order >= earliest)) continue;
    found = true;
    earliest = slot.order;
    snapshot.reading = slot.source;
  }
  return snapshot;
}

}  // namespace tessarine
