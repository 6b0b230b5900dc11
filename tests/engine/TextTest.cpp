/*
 * Checks that Trim strips controls and spaces at both ends but keeps 0x7F and U+00A0.
 */
#include <gtest/gtest.h>

#include "engine/Text.h"

namespace tessarine {
namespace {

TEST(Trim, RemovesControlsAndSpacesOnly) {
  EXPECT_EQ(Trim(" \t\r\n\x01x y\x7f\x1f "), "x y\x7f");
  EXPECT_EQ(Trim("\xc2\xa0x"), "\xc2\xa0x");
  EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace tessarine
