// RTF: the text a reader sees, in the document's code pages, without the destinations that hold
// none, with the targets of its links; hostile nesting and \bin data cost bounded work; and the
// compressed form of Outlook's bodies decoded.
#include <gtest/gtest.h>

#include <string>

#include "read/RtfReader.h"
#include "tests/read/OutlookFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::CompressRtfLiterally;
using testing::Lines;
using testing::ReadTest;
using testing::WriteSeed;

// A document and the addresses it must give, in order. The list is compared as a whole, so text
// that leaks from a skipped destination fails the row just as a lost address does.
struct RtfCase {
  // Used twice, as the name of the seed and of the test, so it must be unique and fit both.
  const char* label;
  std::string rtf;
  Lines found;
};

// Takes the parameter through the interface and not through TestWithParam, which would bring in a
// second copy of the test base that ReadTest already has.
class RtfReader : public ReadTest, public ::testing::WithParamInterface<RtfCase> {};

TEST_P(RtfReader, FindsWhatTheReaderSees) {
  const RtfCase& c = GetParam();
  WriteSeed("rtf", c.label, c.rtf);
  EXPECT_EQ(Read("letter.rtf", c.rtf).found, c.found);
}

// Font 0 has the ANSI charset, font 1 the Russian one. The address inside a font name shows that
// the table is skipped.
const std::string kFonts =
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial font.name@example.com;}"
    "{\\f1\\froman\\fcharset204 Times;}}";

const RtfCase kCases[] = {
    {"RunsOfOtherFormattingJoined",
     "{\\rtf1\\ansi jo{\\b hn}@exa{\\i mple}.com\\par}",
     {"john@example.com"}},
    {"ParagraphsSeparate",
     "{\\rtf1 a@example.com\\par b@example.com\\line c@example.com}",
     {"a@example.com", "b@example.com", "c@example.com"}},
    {"UnicodeWithFallbackSkipped",
     "{\\rtf1\\ansi\\uc1 x.user\\u64?example.com {\\uc2 y.user\\u64\\'3f\\'3fexample.com}"
     " {\\uc0 z.user\\u64 example.com}}",
     {"x.user@example.com", "y.user@example.com", "z.user@example.com"}},
    {"HexBytesInTheCodePage",
     "{\\rtf1\\ansi\\ansicpg1252 hex.user\\'40example.com}",
     {"hex.user@example.com"}},
    {"SkippedDestinations",
     "{\\rtf1" + kFonts +
         "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 style@example.com;}}"
         "{\\*\\generator gen@example.com;}{\\*\\unknownword hidden@example.com}"
         "{\\pict\\pngblip 89504e47 pict@example.com}visible@example.com}",
     {"visible@example.com"}},
    {"BinaryDataWithBraces",
     "{\\rtf1{\\pict\\bin11 }{\\}{@x.com}after.bin@example.com}"s,
     {"after.bin@example.com"}},
    {"HyperlinkField",
     "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"mailto:%6Aane@example.com?subject=hi\"}}"
     "{\\fldrslt{\\ul Jane}}}{\\field{\\*\\fldinst HYPERLINK \\\\l \"anchor\"}"
     "{\\fldrslt see link@example.org}}}",
     {"jane@example.com", "link@example.org"}},
    {"EncapsulatedHtmlTag",
     "{\\rtf1\\ansi\\fromhtml1{\\*\\htmltag84 <a href=\"mailto:tag@example.com\">}"
     "\\htmlrtf{\\field{\\*\\fldinst{HYPERLINK \"mailto:tag@example.com\"}}{\\fldrslt Tag}}"
     "\\htmlrtf0{\\*\\htmltag92 </a>}}",
     {"tag@example.com"}},
    {"UnterminatedGroups", "{\\rtf1{\\b{\\i open@example.com", {"open@example.com"}},
    {"UnmatchedClosingBraces", "{\\rtf1 x}}}}{ after@example.com}}}", {"after@example.com"}},
    {"TruncatedEscape", "{\\rtf1 trunc@example.com \\'4", {"trunc@example.com"}},
    {"HugeBinLength",
     "{\\rtf1 before@example.com\\bin99999999999 after@example.com}",
     {"before@example.com"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtfReader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// For documents built in loops and for checks on the text itself, which the table of addresses
// cannot express.
class RtfText : public ReadTest {};

TEST_F(RtfText, CodePagesOfTheDocumentAndItsFonts) {
  // The first four bytes come before any font is chosen and use the document's code page; \f0 and
  // \f1 then switch between the two fonts.
  const auto result = Read("cyr.rtf", "{\\rtf1\\ansi\\ansicpg1251" + kFonts +
                                          "\\'c8\\'e2\\'e0\\'ed \\f0 caf\\'e9 \\f1 "
                                          "\\'c1\\'ee\\'f0\\'e8\\'f1\\par}");
  const std::string text = result.AllText();
  EXPECT_NE(text.find("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"), std::string::npos) << text;  // Иван
  // Font 0 says ANSI: the document's code page, 1251, where 0xE9 is "й".
  EXPECT_NE(text.find("caf\xD0\xB9"), std::string::npos) << text;
  EXPECT_NE(text.find("\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81"), std::string::npos) << text;
  EXPECT_EQ(text.find("font.name"), std::string::npos);
}

TEST_F(RtfText, SurrogatePairsAndSymbols) {
  const auto result =
      Read("sym.rtf", "{\\rtf1 \\u-10179?\\u-8704? \\emdash\\~\\lquote q\\rquote\\tab x}");
  EXPECT_NE(result.AllText().find("\xF0\x9F\x98\x80 \xE2\x80\x94 \xE2\x80\x98q\xE2\x80\x99\tx"),
            std::string::npos)
      << result.AllText();
}

TEST_F(RtfText, DeepNestingCostsBoundedWork) {
  std::string rtf = "{\\rtf1 top@example.com ";
  // A reader that called itself for each group would run out of stack at this depth.
  for (int i = 0; i < 200000; ++i) rtf += "{\\b ";
  rtf += "deep@example.com";
  for (int i = 0; i < 200000; ++i) rtf += "}";
  rtf += " after@example.com}";
  EXPECT_EQ(Read("deep.rtf", rtf).found,
            (Lines{"top@example.com", "deep@example.com", "after@example.com"}));
}

TEST_F(RtfText, LongDocumentInPiecesAtParagraphs) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 20000; ++i) rtf += "p" + std::to_string(i) + "@example.com\\par ";
  const auto result = Read("long.rtf", rtf + "}");
  EXPECT_GT(result.texts.size(), 1u);
  // An exact count, as a piece that ended inside an address would lose it.
  EXPECT_EQ(result.found.size(), 20000u);
}

// The example of the compression's own description, and what a writer of literals gives.
TEST(CompressedRtf, Decodes) {
  const std::string example =
      "\x2d\x00\x00\x00\x2b\x00\x00\x00\x4c\x5a\x46\x75\xf1\xc5\xc7\xa7\x03\x00\x0a\x00\x72\x63"
      "\x70\x67\x31\x32\x35\x42\x32\x0a\xf3\x20\x68\x65\x6c\x09\x00\x20\x62\x77\x05\xb0\x6c\x64"
      "\x7d\x0a\x80\x0f\xa0"s;
  // The second header field, 2b, is 43, the length of the expected text with its line end.
  EXPECT_EQ(DecompressRtf(example, 1 << 20), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
  const std::string rtf = "{\\rtf1 literal@example.com}";
  const std::string compressed = CompressRtfLiterally(rtf);
  EXPECT_EQ(DecompressRtf(compressed, 1 << 20), rtf);
  // A limit, a truncated stream, a stored one and bytes of no such stream.
  EXPECT_EQ(DecompressRtf(compressed, 5), rtf.substr(0, 5));
  // After the 16 header bytes, 9 more are one control byte and its eight literals, hence eight
  // characters.
  EXPECT_EQ(DecompressRtf(compressed.substr(0, 16 + 9), 1 << 20), rtf.substr(0, 8));
  std::string stored = compressed.substr(0, 8) + "MELA" + std::string(4, '\0') + rtf;
  EXPECT_EQ(DecompressRtf(stored, 1 << 20), rtf);
  EXPECT_EQ(DecompressRtf("{\\rtf1 plain}", 1 << 20), "");
  // Truncation anywhere, and a reference in every control bit: never more than the limit.
  for (size_t cut = 0; cut <= compressed.size(); ++cut) {
    EXPECT_LE(DecompressRtf(compressed.substr(0, cut), 1 << 20).size(), rtf.size());
  }
  std::string references;
  for (int i = 0; i < 1000; ++i) {
    // Each pair has 15 in its low four bits and copies 15 + 2 = 17 bytes. A group therefore gives
    // 136, and the limit of 2048 is met in the sixteenth.
    references += "\xFF\x00\x0F\x00\x0F\x00\x0F\x00\x0F\x00\x0F\x00\x0F\x00\x0F\x00\x0F"s;
  }
  std::string bomb;
  // The size field leaves itself out but counts the 12 header bytes after it.
  testing::PutLe(bomb, references.size() + 12, 4);
  // Claims a GiB, so the result must be bounded by the limit and not by this field.
  testing::PutLe(bomb, 1u << 30, 4);
  bomb += "LZFu"s + std::string(4, '\0') + references;
  EXPECT_EQ(DecompressRtf(bomb, 2048).size(), 2048u);
  // References that never meet the end: a stop request ends the decoding after its first MiB.
  std::string endless;
  // Where writing starts in the 4096-byte window, after the text it is preloaded with.
  size_t write = 207;
  for (int group = 0; group < 20000; ++group) {
    endless += '\xFF';
    for (int bit = 0; bit < 8; ++bit) {
      // A reference to the write position would mark the end, so this one stays 100 ahead of it.
      // The first is 307, or 133 in hex, giving the bytes 13 3F.
      const size_t reference = ((write + 100) % 4096) << 4 | 15;
      endless += static_cast<char>(reference >> 8);
      endless += static_cast<char>(reference & 0xFF);
      write = (write + 17) % 4096;
    }
  }
  std::string stream;
  testing::PutLe(stream, endless.size() + 12, 4);
  testing::PutLe(stream, 1u << 30, 4);
  stream += "LZFu"s + std::string(4, '\0') + endless;
  EXPECT_EQ(DecompressRtf(stream, size_t(1) << 30).size(), 20000u * 8 * 17);
  int questions = 0;
  const size_t stoppedAt =
      DecompressRtf(stream, size_t(1) << 30, [&] { return ++questions; }).size();
  EXPECT_EQ(questions, 1);
  // The decoder may finish the group in hand, at most 8 references of 17 bytes past the MiB.
  EXPECT_LT(stoppedAt, (size_t(1) << 20) + 8 * 17);
}

}  // namespace
}  // namespace tessarine
