#include "engine/AddressIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace tessarine {
namespace {

TEST(AddressIndex, IgnoresAsciiLetterCaseOnly) {
  AddressIndex index;
  index.Insert("Info@Example.COM");
  const struct {
    const char* text;
    bool found;
  } cases[] = {
      {"info@example.com", true},  {"INFO@EXAMPLE.COM", true}, {"info@example.co", false},
      {"info@example.comm", false}, {"", false},                {"inf0@example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(index.Contains(c.text), c.found) << c.text;
  // Only A-Z fold: bytes outside ASCII and the characters next to the letters stay distinct.
  index.Insert("\xC3\x84@x.de");
  EXPECT_FALSE(index.Contains("\xC3\xA4@x.de"));
  index.Insert("a[b");
  EXPECT_FALSE(index.Contains("a{b"));
  EXPECT_FALSE(index.Contains("A{B"));
}

TEST(AddressIndex, KeepsEveryAddressThroughGrowthAndForgetsOnClear) {
  AddressIndex index;
  for (int i = 0; i < 20000; ++i) index.Insert("user" + std::to_string(i) + "@example.com");
  index.Insert("USER7@example.com");  // already there in other case: nothing added
  EXPECT_EQ(index.size(), 20000u);
  for (int i = 0; i < 20000; i += 997) {
    EXPECT_TRUE(index.Contains("USER" + std::to_string(i) + "@EXAMPLE.com")) << i;
  }
  EXPECT_FALSE(index.Contains("user20000@example.com"));
  index.Clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.Contains("user1@example.com"));
  index.Insert("user1@example.com");
  EXPECT_TRUE(index.Contains("User1@Example.com"));
}

}  // namespace
}  // namespace tessarine
