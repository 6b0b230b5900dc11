// The budgets of ReadDocument, each with the hostile file that needs it: nesting deeper than
// the limit, zip and compression bombs, members above the size limit, stop requests and
// closing between parts. Also: what has no reader reads exactly as a text file does.
#include <gtest/gtest.h>

#include <string>

#include "engine/TextFile.h"
#include "tests/read/ArchiveFixtures.h"
#include "tests/read/ReadTest.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::Container;
using testing::Lines;
using testing::MakeArchive;
using testing::ReadTest;

class Documents : public ReadTest {};

TEST_F(Documents, TextWithoutReaderDecodesAsATextFile) {
  for (const std::string& bytes : {"plain a@example.com\r\nb@example.org"s,
                                   "\xEF\xBB\xBF"
                                   "signed s@example.com"s,
                                   "\xFF\xFE"
                                   "u\0@\0x\0.\0d\0e\0"s,
                                   "bad \xFF\xFE bytes c@example.net"s}) {
    const auto result = Read("file.txt", bytes);
    ASSERT_EQ(result.texts.size(), DecodeTextBytes(bytes).empty() ? 0u : 1u);
    if (!result.texts.empty()) {
      EXPECT_EQ(result.texts[0].first, "file.txt");
      EXPECT_EQ(result.texts[0].second, DecodeTextBytes(bytes));
    }
  }
}

// A file with bytes that no text file holds is binary: its runs of printable text are read, not
// its text up to the first NUL.
TEST_F(Documents, BinaryGivesItsPrintableRuns) {
  const auto result = Read("file.dat", "before@example.com\0after@example.com"s);
  EXPECT_EQ(result.found, (Lines{"before@example.com", "after@example.com"}));
}

// Zips nested `levels` deep: the zip at depth d holds "note.txt" with level<d>@example.com and
// the next zip.
std::string NestedZips(int levels) {
  std::string inner;
  for (int depth = levels - 1; depth >= 0; --depth) {
    std::vector<testing::Member> members = {
        {"note.txt", "level" + std::to_string(depth) + "@example.com"}};
    if (!inner.empty()) members.push_back({"next.zip", inner});
    inner = MakeArchive(Container::ZipStored, members);
  }
  return inner;
}

TEST_F(Documents, NestingDeeperThanTheLimitIsSkipped) {
  const auto result = Read("top.zip", NestedZips(14));
  Lines expected;
  // The note of the zip at depth d lies at depth d + 1; the deepest read is at depth 10.
  for (int depth = 0; depth < kMaxNestingDepth; ++depth) {
    expected.push_back("level" + std::to_string(depth) + "@example.com");
  }
  EXPECT_EQ(result.found, expected);
  DocumentOptions shallow;
  shallow.maxDepth = 2;
  EXPECT_EQ(Read("top.zip", NestedZips(5), shallow).found,
            (Lines{"level0@example.com", "level1@example.com"}));
}

// The budget at its factor alone, without the floor that lets small files expand far: bombs
// that stay small enough for a test.
DocumentOptions FactorOnly() {
  DocumentOptions options;
  options.minExpansionBytes = 0;
  return options;
}

TEST_F(Documents, ZipBombMemberGivesItsFirstPartAndTheRestIsRead) {
  // Zeros deflate a thousandfold.
  const std::string zeros(size_t(8) << 20, '\0');
  const std::string zip = MakeArchive(Container::Zip, {{"a.txt", "before@example.com"},
                                                       {"bomb.bin", "x@example.com " + zeros},
                                                       {"z.txt", "after@example.com"}});
  ASSERT_LT(zip.size() * kMaxExpansion, zeros.size());
  EXPECT_EQ(Read("bomb.zip", zip, FactorOnly()).found,
            (Lines{"before@example.com", "x@example.com", "after@example.com"}));
}

TEST_F(Documents, CompressionBombsEndWithinTheBudget) {
  const std::string spaces(size_t(8) << 20, ' ');
  for (Container container : {Container::Gzip, Container::Bzip2, Container::Xz, Container::Zstd}) {
    SCOPED_TRACE(static_cast<int>(container));
    const std::string bomb =
        MakeArchive(container, {{"", "x@example.com " + spaces + " late@example.com"}});
    ASSERT_LT(bomb.size() * kMaxExpansion, spaces.size());
    // Its first part is read; what lies beyond the budget is not.
    EXPECT_EQ(Read("bomb.gz", bomb, FactorOnly()).found, Lines{"x@example.com"});
  }
  // A compressed TAR whose first member is the bomb: reading ends there.
  const std::string tgz =
      MakeArchive(Container::TarGz, {{"bomb.bin", spaces}, {"later.txt", "later@example.com"}});
  EXPECT_EQ(Read("bomb.tgz", tgz, FactorOnly()).found, Lines{});
  // Many small members that together exceed the budget: those within it are read, and of the
  // first beyond it the first part; never more bytes than the budget.
  std::vector<testing::Member> many;
  for (int i = 0; i < 200; ++i) {
    many.push_back({"m" + std::to_string(i) + ".txt",
                    "m" + std::to_string(i) + "@example.com " + std::string(100000, ' ')});
  }
  const std::string zip = MakeArchive(Container::Zip, many);
  const auto result = Read("many.zip", zip, FactorOnly());
  EXPECT_FALSE(result.found.empty());
  EXPECT_LT(result.found.size(), many.size());
  size_t read = 0;
  for (const auto& text : result.texts) read += text.second.size();
  EXPECT_LE(read, zip.size() * kMaxExpansion);
  EXPECT_EQ(result.found.front(), "m0@example.com");
}

// An ordinary log compresses far beyond the factor: a small file may expand to the floor of the
// budget, and a member larger than a reader holds at once streams through in pieces, cut only
// between words. Whatever holds it, every address comes out and the members after it are read.
TEST_F(Documents, ARepetitiveLogIsReadWholeWhateverHoldsIt) {
  const std::string line = "2026-12-17 23:11:08 INFO worker-3 request served in 12 ms\n";
  std::string log;
  Lines addresses;
  for (int part = 0; part < 4; ++part) {
    addresses.push_back("admin" + std::to_string(part) + "@example.com");
    log += "notify " + addresses.back() + "\n";
    while (log.size() < size_t(part + 1) * (size_t(7) << 20) / 2) log += line;
  }
  const std::string gz = MakeArchive(Container::Gzip, {{"", log}});
  ASSERT_LT(gz.size() * kMaxExpansion, log.size());
  EXPECT_EQ(Read("app.log.gz", gz).found, addresses);
  Lines withLater = addresses;
  withLater.push_back("later@example.com");
  for (Container container : {Container::TarGz, Container::Zip}) {
    SCOPED_TRACE(static_cast<int>(container));
    const std::string archive =
        MakeArchive(container, {{"app.log", log}, {"later.txt", "later@example.com"}});
    const auto result = Read("logs", archive);
    EXPECT_EQ(result.found, withLater);
    for (const auto& [source, text] : result.texts) EXPECT_LE(text.size(), size_t(16) << 20);
  }
}

TEST_F(Documents, MemberAboveTheSizeLimitIsSkipped) {
  const std::string zip =
      MakeArchive(Container::Zip, {{"big.txt", "big@example.com" + std::string(5000, ' ')},
                                   {"small.txt", "small@example.com"}});
  DocumentOptions limited;
  limited.sizeLimitBytes = 4096;
  EXPECT_EQ(Read("z.zip", zip, limited).found, (Lines{"small@example.com"}));
  limited.sizeLimitBytes = 5015;  // exactly the big member's size: read
  EXPECT_EQ(Read("z.zip", zip, limited).found, (Lines{"big@example.com", "small@example.com"}));
}

TEST_F(Documents, SelfContainingArchiveEndsThroughTheBudgets) {
  // The same zip at every level, as an archive that holds itself unpacks: each level gives its
  // note once more, and the depth limit ends it.
  std::string zip = MakeArchive(Container::ZipStored, {{"note.txt", "self@example.com"}});
  for (int i = 0; i < 40; ++i) {
    zip = MakeArchive(Container::ZipStored, {{"note.txt", "self@example.com"}, {"self.zip", zip}});
  }
  const auto result = Read("self.zip", zip);
  EXPECT_EQ(result.found, (Lines{"self@example.com"}));
  EXPECT_EQ(result.texts.size(), size_t(kMaxNestingDepth));
}

// Nesting inside one file, where no archive level counts it: the parsers' own limits and ours
// end it, never the stack.
TEST_F(Documents, DeepStructuresInsideOneFileGiveWhatCanBeRead) {
  std::string multipart = "From: outer@example.com\nMIME-Version: 1.0\n";
  for (int i = 0; i < 3000; ++i) {
    multipart += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" +
                 std::to_string(i) + "\n";
  }
  multipart += "Content-Type: text/plain\n\ninnermost@example.com\n";
  EXPECT_EQ(Read("deep.eml", multipart).found.front(), "outer@example.com");

  std::string forwarded;
  for (int i = 0; i < 3000; ++i) {
    forwarded += "From: f" + std::to_string(i) + "@example.com\nContent-Type: message/rfc822\n\n";
  }
  const auto messages = Read("fwd.eml", forwarded + "From: last@example.com\n\nbody\n");
  EXPECT_EQ(messages.found.front(), "f0@example.com");
  EXPECT_LE(messages.found.size(), size_t(kMaxNestingDepth) + 1);

  std::string html = "<p>top@example.com</p>";
  for (int i = 0; i < 100000; ++i) html += "<div><b>";
  const auto page = Read("deep.html", html + "bottom@example.com");
  ASSERT_FALSE(page.found.empty());
  EXPECT_EQ(page.found.front(), "top@example.com");
}

TEST_F(Documents, StopAndClosingActBetweenParts) {
  std::vector<testing::Member> members;
  for (int i = 0; i < 5; ++i) {
    members.push_back({std::to_string(i) + ".txt", "p" + std::to_string(i) + "@example.com"});
  }
  const std::string zip = MakeArchive(Container::Zip, members);
  for (std::atomic<bool>* flag :
       {&stopFlag, &closingFlag, static_cast<std::atomic<bool>*>(nullptr)}) {
    std::atomic<bool> own{false};
    std::atomic<bool>& stop = flag ? *flag : own;
    struct StopAfterFirst : DocumentTexts {
      std::atomic<bool>& stop;
      int texts = 0;
      explicit StopAfterFirst(std::atomic<bool>& s) : stop(s) {}
      bool Text(std::string_view, std::string_view) override {
        ++texts;
        stop = true;
        return true;
      }
    } out(stop);
    DocumentOptions options;
    options.stop = Context(&own).stop;
    ReadDocument("z.zip", zip, options, out);
    EXPECT_EQ(out.texts, 1);
    stop = false;
  }
  // A sink that asks to end (its extraction was stopped) ends the read too.
  struct EndAtOnce : DocumentTexts {
    int texts = 0;
    bool Text(std::string_view, std::string_view) override {
      ++texts;
      return false;
    }
  } end;
  ReadDocument("z.zip", zip, {}, end);
  EXPECT_EQ(end.texts, 1);
}

TEST_F(Documents, PumpsUiEventsBetweenParts) {
  int pumps = 0;
  InstallPump([&] { ++pumps; });
  std::vector<testing::Member> members;
  for (int i = 0; i < 20; ++i) members.push_back({std::to_string(i), "x"});
  Read("z.zip", MakeArchive(Container::Zip, members));
  EXPECT_GE(pumps, 20);
}

}  // namespace
}  // namespace tessarine
