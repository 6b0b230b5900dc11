#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "engine/ZeroedBlock.h"

namespace tessarine {
namespace {

// Whether the block holds the pattern in its first `filled` bytes and zeros after them.
bool HoldsPatternThenZeros(const ZeroedBlock& block, size_t filled) {
  for (size_t i = 0; i < block.size(); ++i) {
    const char want = i < filled ? static_cast<char>(i % 251 + 1) : 0;
    if (block.data()[i] != want) return false;
  }
  return true;
}

// Growing keeps the bytes and gives zeros after them, from the heap and from a mapping, into a
// mapping, whether the old block stays (copied) or is given up (taken over where it can be).
TEST(ZeroedBlock, GrownHoldsTheBytesThenZeros) {
  constexpr size_t kMebibyte = size_t{1} << 20;
  for (const size_t from : {size_t{100}, kMebibyte, 3 * kMebibyte}) {
    for (const bool taken : {false, true}) {
      SCOPED_TRACE(::testing::Message() << from << " bytes, taken " << taken);
      ZeroedBlock block(from);
      ASSERT_GE(block.size(), from);
      ASSERT_TRUE(HoldsPatternThenZeros(block, 0));
      for (size_t i = 0; i < from; ++i) block.data()[i] = static_cast<char>(i % 251 + 1);
      const size_t to = 4 * from + 7;
      ZeroedBlock grown = taken ? std::move(block).Grown(to) : block.Grown(to);
      ASSERT_GE(grown.size(), to);
      EXPECT_TRUE(HoldsPatternThenZeros(grown, from));
      if (taken) {
        EXPECT_EQ(block.size(), 0u);
      } else {
        EXPECT_TRUE(HoldsPatternThenZeros(block, from));
      }
      // Grown again, the block's own bytes past what was written stay zero.
      grown = std::move(grown).Grown(2 * grown.size());
      EXPECT_TRUE(HoldsPatternThenZeros(grown, from));
    }
  }
}

}  // namespace
}  // namespace tessarine
