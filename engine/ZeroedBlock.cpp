#include "engine/ZeroedBlock.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tessarine {

namespace {

// From this size on a block is mapped on its own and may take huge pages (2 MiB on x86-64).
constexpr size_t kMappedFrom = size_t(2) << 20;

}  // namespace

ZeroedBlock::ZeroedBlock(size_t bytes) {
  if (bytes == 0) return;
  if (bytes < kMappedFrom) {
    data_ = static_cast<char*>(std::calloc(bytes, 1));
    if (!data_) throw std::bad_alloc();
  } else {
    bytes = (bytes + kMappedFrom - 1) / kMappedFrom * kMappedFrom;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: where the kernel has no huge page to give, small pages serve the same.
    ::madvise(p, bytes, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
    mapped_ = true;
  }
  size_ = bytes;
}

ZeroedBlock::~ZeroedBlock() {
  Release();
}

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

ZeroedBlock ZeroedBlock::Grown(size_t bytes) const& {
  ZeroedBlock grown(bytes > size_ ? bytes : size_);
  if (size_) std::memcpy(grown.data_, data_, size_);
  return grown;
}

ZeroedBlock ZeroedBlock::Grown(size_t bytes) && {
  void* p = MAP_FAILED;
  if (mapped_ && bytes > size_) {
    bytes = (bytes + kMappedFrom - 1) / kMappedFrom * kMappedFrom;
    p = ::mremap(data_, size_, bytes, MREMAP_MAYMOVE);
  }
  if (p == MAP_FAILED) {
    ZeroedBlock copy = static_cast<const ZeroedBlock&>(*this).Grown(bytes);
    Release();
    return copy;
  }
  // The huge-page hint goes with the mapping; given again for the part that is new.
  ::madvise(p, bytes, MADV_HUGEPAGE);
  ZeroedBlock grown;
  grown.data_ = static_cast<char*>(p);
  grown.size_ = bytes;
  grown.mapped_ = true;
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
  return grown;
}

void ZeroedBlock::Release() noexcept {
  if (!data_) return;
  if (mapped_) {
    ::munmap(data_, size_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace tessarine
