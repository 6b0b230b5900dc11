// Counting line breaks for the places of addresses: CR LF, CR and LF each end one line wherever
// they fall against the blocks that the count reads at a time, the rounds after which its byte
// counters are summed, the cuts between texts and the offsets asked about.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/AddressPlaces.h"

namespace tessarine {
namespace {

// Byte by byte, as a text file is split into lines.
uint64_t Breaks(const std::string& text, size_t begin, size_t end, bool& afterCr) {
  uint64_t breaks = 0;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] == '\n') {
      breaks += !afterCr;
      afterCr = false;
    } else {
      afterCr = text[i] == '\r';
      breaks += afterCr;
    }
  }
  return breaks;
}

struct BreakCase {
  const char* name;
  std::string text;
  bool afterCr;
  uint64_t breaks;
};

class LineBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaks, CountedOncePerLineEnd) {
  const BreakCase& c = GetParam();
  bool afterCr = c.afterCr;
  EXPECT_EQ(CountLineBreaks(c.text.data(), c.text.data() + c.text.size(), afterCr), c.breaks);
  EXPECT_EQ(afterCr, c.text.empty() ? c.afterCr : c.text.back() == '\r');
}

const BreakCase kBreakCases[] = {
    {"Empty", "", true, 0},
    {"EachKind", "a\r\nb\rc\nd", false, 3},
    {"CrCrLf", "\r\r\n", false, 2},
    {"LfCr", "\n\r", false, 2},
    {"LfAfterACrOfTheTextBefore", "\nx\n", true, 1},
    {"CrAfterACrOfTheTextBefore", "\rx", true, 1},
    {"NoBreak", std::string(1000, 'x'), false, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineBreaks, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A CR LF, a lone CR and a lone LF at every position around the edges of the blocks (16 and 32
// bytes) and of the rounds (255 blocks), in a text cut in two there and asked about offsets all
// along: the same breaks as byte by byte.
TEST(LineBreaksAt, EveryPositionAgainstBytes) {
  const size_t size = 255 * 32 * 2 + 100;
  std::vector<size_t> positions;
  for (size_t p = 0; p < 70; ++p) positions.push_back(p);
  for (size_t p = 255 * 16 - 3; p < 255 * 16 + 3; ++p) positions.push_back(p);
  for (size_t p = 255 * 32 - 3; p < 255 * 32 + 35; ++p) positions.push_back(p);
  for (const std::string end : {"\r\n", "\r", "\n"}) {
    for (const size_t p : positions) {
      std::string text(size, 'x');
      text.replace(p, end.size(), end);
      for (size_t k = 3; k < size; k += 97) text[k] = "\r\n"[k % 2];
      for (const size_t cut : {p, p + 1, size / 2}) {
        SCOPED_TRACE(testing::Message() << "'"
                                        << (end == "\r\n" ? "CRLF"
                                            : end == "\r" ? "CR"
                                                          : "LF")
                                        << "' at " << p << ", cut at " << cut);
        std::vector<size_t> offsets;
        for (size_t o = cut + 1; o < size; o += 13) offsets.push_back(o - cut);
        offsets.push_back(size - cut - 1);
        std::vector<uint64_t> before(offsets.size());
        bool afterCr = false, expectedAfterCr = false;
        const uint64_t first = CountLineBreaks(text.data(), text.data() + cut, afterCr);
        ASSERT_EQ(first, Breaks(text, 0, cut, expectedAfterCr));
        ASSERT_EQ(afterCr, expectedAfterCr);
        const uint64_t rest = CountLineBreaksAt(text.data() + cut, text.data() + size, afterCr,
                                                offsets, before.data());
        uint64_t expected = 0;
        size_t counted = cut;
        for (size_t i = 0; i < offsets.size(); ++i) {
          expected += Breaks(text, counted, cut + offsets[i], expectedAfterCr);
          counted = cut + offsets[i];
          ASSERT_EQ(before[i], expected) << "offset " << i;
        }
        expected += Breaks(text, counted, size, expectedAfterCr);
        ASSERT_EQ(rest, expected);
        ASSERT_EQ(afterCr, expectedAfterCr);
      }
    }
  }
}

}  // namespace
}  // namespace tessarine
