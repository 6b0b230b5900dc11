// A list of addresses in the order they were added, with an index that finds an address with
// ASCII letter case ignored: the duplicate test beside every result sink. The addresses lie end
// to end in one block of words, each behind its length and padded with zeros to a whole word;
// that block is the list, and each slot of the open-addressing index is one word pointing into
// it. No allocation per address; words of eight bytes are folded, hashed and compared at a
// time. Not thread-safe; each sink owns one and uses it on one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/ZeroedBlock.h"

namespace tessarine {

class AddressIndex {
 public:
  // True when an address equal to this one with A-Z and a-z taken as equal was added.
  bool Contains(std::string_view address) const;
  // Adds the address when Contains would not find it; true when it was added.
  bool Insert(std::string_view address);
  // Adds the address to the end of the list even when Contains would find it; only the first
  // of equal addresses is indexed.
  void Append(std::string_view address);
  // The entry that holds the address (its first spelling), letter case ignored; 0 when none
  // does. Entries are numbered in the order they are added, from 1 up and below EntryBound(), not
  // one apart: an address added gets the number that EntryBound() gave just before.
  uint32_t EntryOf(std::string_view address) const;
  size_t EntryBound() const { return used_; }
  // Distinct addresses held.
  size_t size() const { return count_; }
  // The memory the list and its index take.
  size_t MemoryBytes() const { return entries_.size() + slots_.size(); }
  void Clear();

  // A hint that these addresses are looked up next: starts loading the slots and entries that
  // the lookups will compare them with, so that their cache misses overlap instead of coming
  // one after the other. Changes nothing.
  void Prefetch(std::span<const std::string_view> addresses) const;

  // Calls visit(address) for every address added, in order, as it was added.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    const uint64_t* entries = Entries();
    for (size_t at = 1; at < used_;) {
      const size_t length = entries[at];
      visit(std::string_view(reinterpret_cast<const char*>(entries + at + 1), length));
      at += 1 + WordsFor(length);
    }
  }

 private:
  static size_t WordsFor(size_t bytes) { return (bytes + 7) / 8; }
  const uint64_t* Entries() const { return reinterpret_cast<const uint64_t*>(entries_.data()); }
  uint64_t* Slots() const { return reinterpret_cast<uint64_t*>(slots_.data()); }
  size_t Home(uint64_t hash) const { return static_cast<size_t>(hash >> slotShift_); }
  // The slot that holds the address, or the empty one where it would go.
  size_t Find(std::string_view address, uint64_t hash) const;
  bool EntryEquals(uint32_t at, std::string_view address) const;
  uint32_t AddEntry(std::string_view address);
  void GrowSlots();

  // Slot: the hash's upper half, then the entry's word position (never 0); a zero word is
  // empty. A power of two of them, at most three quarters used.
  ZeroedBlock slots_;
  size_t slotCount_ = 0;
  int slotShift_ = 64;   // 64 minus log2(slotCount_): the hash's top bits pick the home slot
  ZeroedBlock entries_;  // word 0 unused, then length, words, length, words, ...
  size_t used_ = 1;      // words of entries_ in use
  size_t count_ = 0;
};

}  // namespace tessarine
