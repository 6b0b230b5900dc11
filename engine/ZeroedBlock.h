// ZeroedBlock: the memory of a table that may grow to tens of megabytes while a scan runs (the
// address index, the piece being scanned). A large block is mapped for itself and asks the
// kernel for transparent huge pages: on a virtual machine every page fault costs microseconds,
// and a table filled 4 KiB at a time spends more in faults than in its own work. A small block
// comes from the heap, so that an index of a few lines costs a few bytes. Not thread-safe.
#pragma once

#include <cstddef>

namespace tessarine {

class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit ZeroedBlock(size_t bytes);
  ~ZeroedBlock();
  ZeroedBlock(ZeroedBlock&& other) noexcept;
  ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;

  // A block of at least `bytes` holding this one's bytes, then zeros. Throws std::bad_alloc.
  ZeroedBlock Grown(size_t bytes) const&;
  // The same, taking this block's memory where it can: a mapped block grows where it lies or
  // is moved whole by the kernel, so its bytes are neither copied nor cleared again; only the
  // new part is fresh memory. Leaves this block empty.
  ZeroedBlock Grown(size_t bytes) &&;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void Release() noexcept;

  char* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace tessarine
