// Binary files: runs of printable text of each kind (8-bit and UTF-8, UTF-16 of both byte orders
// at both alignments) in file order, the UTF-16 twin one byte off dropped, the same runs whatever
// the pieces the stream comes in, and a run longer than the bound handed out whole in pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "read/BinaryReader.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::Lines;

std::string Le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string Be(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += std::string{'\0', c};
  return out;
}

// The runs of the bytes, fed in pieces of `piece` bytes (0: whole), one per line.
std::string Runs(std::string_view bytes, size_t piece = 0) {
  PrintableRuns runs;
  std::string all;
  const PrintableRuns::Emit emit = [&](std::string_view text) {
    if (!all.empty()) all += '\n';
    all += text;
    return true;
  };
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t at = 0; at < bytes.size(); at += piece) runs.Feed(bytes.substr(at, piece), emit);
  runs.Finish(emit);
  return all;
}

struct RunsCase {
  const char* label;
  std::string bytes;
  std::string runs;
};

class BinaryRuns : public ::testing::TestWithParam<RunsCase> {};

TEST_P(BinaryRuns, AsStringsShowsThem) {
  EXPECT_EQ(Runs(GetParam().bytes), GetParam().runs);
  // One byte at a time gives the same.
  EXPECT_EQ(Runs(GetParam().bytes, 1), GetParam().runs);
}

const RunsCase kRuns[] = {
    {"ShortRunsAreNoRuns",
     "\x01"
     "abc\x02"
     "abcd\x03xy"s,
     "abcd"},
    {"TabIsPrintableLineBreakIsNot",
     "\x01"
     "a\tbc\nlong enough\x02"s,
     "a\tbc\nlong enough"},
    {"Utf8CountsCharacters", "\x01\xC3\xA9\xC3\xA9\xC3\xA9\x02\xC3\xA9t\xC3\xA9s\x01"s,
     "\xC3\xA9t\xC3\xA9s"},
    {"BrokenUtf8EndsTheRun",
     "\x01"
     "abcd\xC3"
     "efgh\x01"s,
     "abcd\nefgh"},
    {"Utf16LittleEndianBothAlignments",
     "\x01" + Le("even@example.com") + "\x02\x03\x04" + Le("odd@example.org") + "\x05"s,
     "even@example.com\nodd@example.org"},
    {"Utf16BigEndianBothAlignments",
     "\x01\x01" + Be("even@example.com") + "\x02\x03\x04" + Be("odd@example.org") + "\x05"s,
     "even@example.com\nodd@example.org"},
    {"Utf16Latin", "\x05\x05" + "\xE9\0c\0o\0l\0e\0"s + "\x05\x05"s,
     "\xC3\xA9"
     "cole"},
    {"FileOrderAcrossKinds",
     "\x01narrow one\x01" + Be("big endian") + "\x01" + Le("little") + "\x01tail\x01"s,
     "narrow one\nbig endian\nlittle\ntail"},
    {"NothingButZeros", std::string(100000, '\0'), ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, BinaryRuns, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.label); });

// Random binary with runs of every kind in it: the pieces a stream comes in never change what it
// gives. Fed a byte at a time, every byte takes the general path; fed in larger pieces, long
// stretches of plain text are taken whole, so the two must agree wherever such a stretch meets
// a UTF-16 run, a UTF-8 character, a tab or a zero.
TEST(BinaryRunsStream, SameRunsWhateverThePieces) {
  std::mt19937 random(26);
  std::string bytes;
  for (int i = 0; i < 400; ++i) {
    const int kind = static_cast<int>(random() % 5);
    const std::string word = "w" + std::to_string(random() % 100000) + "@example.com";
    if (kind == 0) bytes += word;
    if (kind == 1) bytes += Le(word);
    if (kind == 2) bytes += Be(word);
    if (kind == 3) {
      for (int words = static_cast<int>(random() % 12); words > 0; --words) {
        bytes += random() % 4 == 0 ? "\t" : random() % 4 == 0 ? "\xC3\xA9" : " ";
        bytes += word;
      }
    }
    for (int noise = static_cast<int>(random() % 3 == 0 ? 0 : random() % 40); noise > 0; --noise) {
      bytes += static_cast<char>(random() % 256);
    }
  }
  testing::WriteSeed("binary", "mixed", bytes);
  const std::string whole = Runs(bytes);
  EXPECT_NE(whole, "");
  for (size_t piece : {1, 2, 3, 7, 64, 4096}) EXPECT_EQ(Runs(bytes, piece), whole) << piece;
}

TEST(BinaryRunsStream, LongRunsComeOutWholeInPieces) {
  std::string text;
  while (text.size() < (size_t(3) << 20))
    text += "filler words and addr" + std::to_string(text.size()) + "@example.com ";
  const std::string bytes = "\x01" + text + "\x01";
  const std::string runs = Runs(bytes, 65536);
  // Cut only after blanks: every word is whole, and nothing is lost.
  std::string joined;
  for (const char c : runs) {
    if (c != '\n') joined += c;
  }
  EXPECT_EQ(joined, text);
}

class BinaryReader : public testing::ReadTest {};

TEST_F(BinaryReader, NestedBinaryMemberGivesItsRuns) {
  const std::string blob =
      "\x7F\x01\x02" + Le("nested@example.com") + "\0\0\x03 plain@example.org\0"s;
  const auto result = Read("lib.bin", blob);
  EXPECT_EQ(result.found, (Lines{"nested@example.com", "plain@example.org"}));
  EXPECT_EQ(result.SourcesOf("nested@example.com"), (Lines{"lib.bin"}));
}

}  // namespace
}  // namespace tessarine
