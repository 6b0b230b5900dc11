#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AddressIndex.h"

namespace tessarine {
namespace {

TEST(AddressIndex, IgnoresAsciiLetterCaseOnly) {
  AddressIndex index;
  index.Insert("Info@Example.COM");
  const struct {
    const char* text;
    bool found;
  } cases[] = {
      {"info@example.com", true},
      {"INFO@EXAMPLE.COM", true},
      {"info@example.co", false},
      {"info@example.comm", false},
      {"", false},
      {"inf0@example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(index.Contains(c.text), c.found) << c.text;
  // Only A-Z fold: bytes outside ASCII and the characters next to the letters stay distinct.
  index.Insert("\xC3\x84@x.de");
  EXPECT_FALSE(index.Contains("\xC3\xA4@x.de"));
  index.Insert("a[b");
  EXPECT_FALSE(index.Contains("a{b"));
  EXPECT_FALSE(index.Contains("A{B"));
}

// Every length around the eight-byte words that the index folds and compares at a time: the
// last byte, the first byte and a zero byte after the end must each make a different address.
TEST(AddressIndex, ComparesEveryByteAtEveryLength) {
  using namespace std::string_literals;
  for (size_t length = 1; length <= 25; ++length) {
    std::string address;
    for (size_t i = 0; i < length; ++i) address += static_cast<char>('a' + i % 26);
    AddressIndex index;
    index.Insert(address);
    std::string upper = address;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    std::string lastChanged = address, firstChanged = address;
    lastChanged.back() = '-';
    firstChanged.front() = '-';
    EXPECT_TRUE(index.Contains(upper)) << length;
    EXPECT_FALSE(index.Contains(lastChanged)) << length;
    EXPECT_FALSE(index.Contains(firstChanged)) << length;
    EXPECT_FALSE(index.Contains(address + "\0"s)) << length;
    EXPECT_FALSE(index.Contains(address.substr(0, length - 1))) << length;
  }
}

TEST(AddressIndex, ListsWhatWasAddedInOrderAsItWasAdded) {
  AddressIndex index;
  index.Insert("b@x.de");
  index.Append("A@x.de");
  index.Append("B@X.DE");  // kept in the list, not indexed again
  index.Insert("a@X.DE");  // found: nothing added
  index.Insert("c@x.de");
  std::vector<std::string> listed;
  index.ForEach([&](std::string_view address) { listed.emplace_back(address); });
  EXPECT_EQ(listed, (std::vector<std::string>{"b@x.de", "A@x.de", "B@X.DE", "c@x.de"}));
  EXPECT_EQ(index.size(), 3u);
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
  // A table this large takes the prefetch hint, which reads slots and entries and changes no
  // answer.
  const std::string_view probes[] = {"USER5@example.com", "user20000@example.com", "", "u@x.de"};
  index.Prefetch(probes);
  EXPECT_TRUE(index.Contains("USER5@example.com"));
  EXPECT_FALSE(index.Contains("user20000@example.com"));
  int next = 0;
  index.ForEach([&](std::string_view address) {
    EXPECT_EQ(address, "user" + std::to_string(next++) + "@example.com");
  });
  EXPECT_EQ(next, 20000);
  index.Clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.Contains("user1@example.com"));
  index.Insert("user1@example.com");
  EXPECT_TRUE(index.Contains("User1@Example.com"));
  next = 0;
  index.ForEach([&](std::string_view) { ++next; });
  EXPECT_EQ(next, 1);
}

}  // namespace
}  // namespace tessarine
