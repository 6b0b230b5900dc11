// A set of addresses with ASCII letter case ignored, for the duplicate test beside every result
// sink. Open addressing over a single arena of folded copies: no allocation per lookup, and
// words of eight bytes folded, hashed and compared at a time. Not thread-safe; each sink owns
// one and uses it on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

class AddressIndex {
 public:
  // True when an address equal to this one with A-Z and a-z taken as equal was inserted.
  bool Contains(std::string_view address) const;
  // Adds the address; inserting one that Contains would find adds nothing.
  void Insert(std::string_view address);
  size_t size() const { return count_; }
  void Clear();

 private:
  struct Slot {
    uint64_t offset;  // where the folded address starts in arena_
    uint64_t length;  // its length in bytes
    uint64_t tag;     // the hash with its lowest bit set; 0 marks an empty slot
  };
  // Folds the address into scratch_ (padded with zero bytes to whole words) and hashes it.
  uint64_t Fold(std::string_view address) const;
  uint64_t FoldOnce(std::string_view address) const;
  size_t Find(uint64_t hash, size_t length) const;
  void Grow();

  std::string arena_;              // every folded address, each padded to whole words
  std::vector<Slot> slots_;        // a power of two, at most half full
  size_t count_ = 0;
  mutable std::string scratch_;    // the folded form of the address being looked up
  mutable std::string lastRaw_;    // the address that scratch_ and lastHash_ belong to
  mutable bool haveLast_ = false;
  mutable uint64_t lastHash_ = 0;
};

}  // namespace tessarine
