#include "ui/BlockSupply.h"

#include <sys/mman.h>

#include <cstdint>

namespace tessarine {

namespace {

constexpr size_t kHuge = BlockSupply::kHugePageBytes;

// kHuge bytes at an address that is a multiple of it, already mapped in, or null when none can
// be had.
std::shared_ptr<char[]> MapHugePage() {
  // Twice the size, then the parts outside the aligned middle given back.
  void* mapped =
      ::mmap(nullptr, 2 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return {};
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const uintptr_t end = start + 2 * kHuge; end > aligned + kHuge) {
    ::munmap(reinterpret_cast<void*>(aligned + kHuge), end - (aligned + kHuge));
  }
  auto* page = reinterpret_cast<char*>(aligned);
  // Hints both: where the kernel has no huge page to give or cannot map in ahead, the pages
  // come at their first touch as from the heap.
  ::madvise(page, kHuge, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  ::madvise(page, kHuge, MADV_POPULATE_WRITE);
#endif
  return std::shared_ptr<char[]>(page, [](char* bytes) { ::munmap(bytes, kHuge); });
}

}  // namespace

std::shared_ptr<char[]> BlockSupply::Take() {
  // The first huge page's worth from the heap: a box of a few lines costs a few pages.
  const bool growing = taken_ >= kHuge;
  taken_ += blockBytes_;
  if (growing) {
    if (!hugePage_ || hugePageUsed_ == kHuge) {
      hugePage_ = MapHugePage();
      hugePageUsed_ = 0;
    }
    if (hugePage_) {
      std::shared_ptr<char[]> block(hugePage_, hugePage_.get() + hugePageUsed_);
      hugePageUsed_ += blockBytes_;
      return block;
    }
  }
  return std::shared_ptr<char[]>(new char[blockBytes_]);
}

void BlockSupply::Reset() {
  taken_ = 0;
  hugePage_.reset();
  hugePageUsed_ = 0;
}

}  // namespace tessarine
