// One large file split across threads (ScanOpenFileForEmailsSplit) against the same file read
// whole by one thread: the same addresses, first spellings and order, whatever the piece size,
// wherever a piece's nominal end falls (before, on and after a line end, inside a candidate, a
// line longer than the long-line cut, a zero byte that ends the text).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include "scan/ScanFile.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::EngineTest;
using testing::Lines;
using testing::TempDir;

class SplitFile : public EngineTest {
 protected:
  Lines Whole(const std::string& path) {
    AddressList sink;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(ScanOpenFileForEmails(fd, sink, Context()), 0);
    ::close(fd);
    return sink.lines();
  }
  Lines Split(const std::string& path, size_t pieceBytes, unsigned threads = 3) {
    AddressList sink;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(ScanOpenFileForEmailsSplit(fd, sink, Context(), threads, pieceBytes), 0);
    ::close(fd);
    return sink.lines();
  }
  TempDir dir;
};

struct SplitCase {
  const char* name;
  std::string text;
  Lines found;  // what the whole file gives, as a check on the case itself
};

// Short texts, so that every piece size from 1 byte to a third of the text is tried: each
// boundary falls at every offset of every candidate, line end and blank.
const SplitCase kSplitCases[] = {
    {"lines",
     "one a@b.com\ntwo c@d.org\nthree A@B.COM e@f.net\n",
     {"a@b.com", "c@d.org", "e@f.net"}},
    {"first spelling in a later piece",
     "x Mail@Host.com\n\n\nmail@host.com MAIL@HOST.COM y@z.de",
     {"Mail@Host.com", "y@z.de"}},
    {"no line end",
     "aa@bb.com cc@dd.org ee@ff.net gg@hh.uk ii@jj.com",
     {"aa@bb.com", "cc@dd.org", "ee@ff.net", "gg@hh.uk", "ii@jj.com"}},
    {"CR line ends and dots",
     "a.b@c.d.com.\rx@y.com..\r\n-q_@r-s.org-\r",
     {"a.b@c.d.com", "x@y.com"}},
    {"zero byte ends the text",
     "one a@b.com\ntwo c@d.org\0three e@f.net\nfour g@h.com\n"s,
     {"a@b.com", "c@d.org"}},
    {"UTF-8 around the candidates",
     "\xC3\xA9t\xC3\xA9 a@b.com\n\xE2\x84\xAA@x.com \xFF z@w.org\n",
     {"a@b.com", "z@w.org"}},
};

class SplitFileCases : public SplitFile, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitFileCases, EveryPieceSizeFindsWhatTheWholeFileFinds) {
  const SplitCase& c = GetParam();
  const std::string path = dir.Write("split.txt", c.text);
  const Lines whole = Whole(path);
  ASSERT_EQ(whole, c.found);
  for (size_t pieceBytes = 1; 2 * pieceBytes < c.text.size(); ++pieceBytes) {
    for (unsigned threads : {2u, 5u}) {
      EXPECT_EQ(Split(path, pieceBytes, threads), whole)
          << "pieces of " << pieceBytes << " bytes on " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFileCases, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace_if(
                               name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); },
                               '_');
                           return name;
                         });

// A line longer than the long-line cut (a megabyte) is cut before a byte that no address holds:
// the planted addresses sit at every offset around each nominal end.
TEST_F(SplitFile, LongLinesAreCutBetweenCandidates) {
  constexpr size_t kPiece = size_t(1) << 20;
  std::string text;
  for (size_t boundary = kPiece; boundary <= 4 * kPiece; boundary += kPiece) {
    while (text.size() < boundary - 2048) text += "filler words without any address ";
    while (text.size() < boundary + 2048) text += "u" + std::to_string(text.size()) + "@ex.com ";
  }
  text += std::string(3 * kPiece, 'q') + "@long.example.com tail@end.org";
  const std::string path = dir.Write("long.txt", text);
  const Lines whole = Whole(path);
  ASSERT_GT(whole.size(), 1000u);
  for (size_t pieceBytes : {kPiece - 7, kPiece, kPiece + 13}) {
    EXPECT_EQ(Split(path, pieceBytes), whole) << "pieces of " << pieceBytes << " bytes";
  }
}

// What is not split gives the whole file's reading: a signed file, one thread, a small file.
TEST_F(SplitFile, OtherFilesAreReadWhole) {
  const std::string signedFile = dir.Write("bom.txt", "\xEF\xBB\xBFone a@b.com\ntwo c@d.org\n");
  EXPECT_EQ(Split(signedFile, 2), (Lines{"a@b.com", "c@d.org"}));
  const std::string utf16 = dir.Write("utf16.txt", testing::Utf16LeFile(u"x a@b.com y c@d.org"));
  EXPECT_EQ(Split(utf16, 2), (Lines{"a@b.com", "c@d.org"}));
  const std::string plain = dir.Write("plain.txt", "one a@b.com\ntwo c@d.org\n");
  EXPECT_EQ(Split(plain, 4, 1), (Lines{"a@b.com", "c@d.org"}));
  EXPECT_EQ(Split(plain, 1 << 20), (Lines{"a@b.com", "c@d.org"}));
}

TEST_F(SplitFile, StopEndsItBeforeAnything) {
  std::atomic<bool> stop{true};
  AddressList sink;
  const std::string path = dir.Write("stop.txt", "one a@b.com\ntwo c@d.org\nthree e@f.net\n");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ScanOpenFileForEmailsSplit(fd, sink, Context(&stop), 2, 4);
  ::close(fd);
  EXPECT_EQ(sink.lines(), Lines{});
}

}  // namespace
}  // namespace tessarine
