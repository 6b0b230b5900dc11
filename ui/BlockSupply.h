// BlockSupply: the blocks of a store that grows a block at a time and never moves what it holds
// (the result box's text and its line starts). A store of a few blocks takes them from the heap;
// one that goes on growing gets them cut from huge pages that are mapped in when taken. On a
// virtual machine the first touch of each small page costs a trap of microseconds: filling the
// box with the 64 MB of two million addresses spent about a fifth of a second of the window's
// time in them, where a huge page costs one. UI thread only, or any one thread.
#pragma once

#include <cstddef>
#include <memory>

namespace tessarine {

class BlockSupply {
 public:
  // blockBytes divides kHugePageBytes.
  explicit BlockSupply(size_t blockBytes) : blockBytes_(blockBytes) {}

  // A new block of blockBytes, uninitialised. The store shares ownership of a huge page with
  // the other blocks cut from it: the last one gone gives it back. Throws std::bad_alloc.
  std::shared_ptr<char[]> Take();
  // The store was emptied: its next blocks come as a new store's do.
  void Reset();

  static constexpr size_t kHugePageBytes = size_t{2} << 20;

 private:
  size_t blockBytes_;
  size_t taken_ = 0;                  // bytes handed out since the store was made or emptied
  std::shared_ptr<char[]> hugePage_;  // the one blocks are cut from now, if any
  size_t hugePageUsed_ = 0;           // its bytes handed out
};

}  // namespace tessarine
