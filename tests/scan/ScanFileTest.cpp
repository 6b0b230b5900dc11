// ScanFileForEmails on real files: every decoding the reader knows, files that hold nothing,
// bytes that are not text, things that are not files, and one very long line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "engine/TextFile.h"
#include "scan/ScanFile.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::EngineTest;
using testing::Lines;
using testing::TempDir;

class ScanFile : public EngineTest {
 protected:
  Lines Scan(const std::string& path, const std::atomic<bool>* stopRequest = nullptr) {
    AddressList sink;
    ScanFileForEmails(path, sink, Context(stopRequest));
    return sink.lines();
  }
  TempDir dir;
};

struct ContentCase {
  const char* name;
  std::string bytes;
  Lines found;
};

class ScanFileContent : public ScanFile, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ScanFileContent, FindsAddresses) {
  EXPECT_EQ(Scan(dir.Write("scan.txt", GetParam().bytes)), GetParam().found);
}

const Lines kBoth = {"a@b.com", "c@d.org"};

const ContentCase kContentCases[] = {
    {"Utf8WithoutSignature", "x\xC3\xA9 a@b.com\r\nc@d.org", kBoth},
    {"Utf8Signature", "\xEF\xBB\xBF"s + "a@b.com\r\n\xC3\xA9 c@d.org", kBoth},
    {"Utf16LeSignature", testing::Utf16LeFile(u"a@b.com\r\n\u00e9c@d.org"), kBoth},
    {"Utf16BeSignature", testing::Utf16BeFile(u"a@b.com\r\n\u00e9c@d.org"), kBoth},
    {"Utf16LeWithoutSignature", testing::Utf16Bytes(u"a@b.com c@d.org", false), {}},
    {"ZeroLength", "", {}},
    {"Utf8SignatureOnly", "\xEF\xBB\xBF", {}},
    {"Utf16LeSignatureOnly", "\xFF\xFE", {}},
    {"Utf16BeSignatureOnly", "\xFE\xFF", {}},
    {"NulInMiddle", "a@b.com x\0 c@d.org"s, {"a@b.com"}},
    {"NulInUtf16", testing::Utf16LeFile(u"a@b.com \0c@d.org"s), {"a@b.com"}},
    {"EveryLineEnd",
     "a@b.com\rc@d.org\ne@f.net\r\ng@h.de\n\r",
     {"a@b.com", "c@d.org", "e@f.net", "g@h.de"}},
    {"InvalidUtf8WithoutSignature", "\xFF"s + "a@b.com\xFE x\xC3 c@d.org\xE2\x82", kBoth},
    {"InvalidUtf8WithSignature", "\xEF\xBB\xBF"s + "a@b.com c@d.org \xFF", {}},
    {"InvalidUtf8AfterNulWithSignature", "\xEF\xBB\xBF"s + "a@b.com\0\xFF"s, {}},
    // Without a signature each bad sequence is one replacement character, which no candidate
    // holds, while the Kelvin sign and the long s are candidate characters.
    {"LoneLongSLead", "\xC5"s + "a@b.com", {"a@b.com"}},
    {"StrayLongSTail", "\xBF"s + "a@b.com", {"a@b.com"}},
    {"StrayKelvinTail", "\x84\xAA"s + "a@b.com", {"a@b.com"}},
    {"TruncatedKelvin", "\xE2\x84"s + "a@b.com", {"a@b.com"}},
    {"KelvinAfterBadLead", "\xE2\xE2\x84\xAA"s + "a@b.com c@d.org", {"c@d.org"}},
    {"LongSAfterBadLead", "\xF0\xC5\xBF"s + "a@b.com c@d.org", {"c@d.org"}},
    {"OverlongLetterIsNoLetter", "\xC1\xA1"s + "b@c.com", {"b@c.com"}},
    {"BadByteBeforeAt", "a\xFF@b.com", {}},
    {"BadByteInDomain", "a@b.c\xFFom", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanFileContent, ::testing::ValuesIn(kContentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanFile, NothingForWhatIsNotAFile) {
  EXPECT_EQ(Scan(dir / "missing.txt"), Lines{});
  EXPECT_EQ(Scan(dir.MakeFolder("folder")), Lines{});
  EXPECT_EQ(Scan(dir.MakeFifo("fifo")), Lines{});
  EXPECT_EQ(Scan(dir.MakeSymlink("dangling", dir / "nothing")), Lines{});
  EXPECT_EQ(Scan(dir.MakeSymlink("to-folder", dir / "folder")), Lines{});
}

// Named in an open folder, as the folder walk reaches files below the longest path: the same
// answers as by path, a FIFO included, which is never waited on.
TEST_F(ScanFile, FileInAnOpenFolderScansAsByPath) {
  const std::string folder = dir.MakeFolder("folder");
  dir.Write("folder/signed.txt", testing::Utf16LeFile(u"a@b.com c@d.org"));
  dir.Write("folder/plain.txt", "a@b.com");
  dir.MakeFolder("folder/sub");
  dir.MakeFifo("folder/fifo");
  dir.MakeSymlink("folder/link", dir / "folder/plain.txt");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const char* name : {"signed.txt", "plain.txt", "sub", "fifo", "link", "missing"}) {
    AddressList at;
    ScanFileForEmailsAt(fd, name, at, Context());
    EXPECT_EQ(at.lines(), Scan(dir / ("folder/" + std::string(name)))) << name;
  }
  ::close(fd);
}

// A read that fails is told to the caller, for every decoding; what came before it counts.
TEST_F(ScanFile, OpenFileTellsAFailedRead) {
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  AddressList sink;
  EXPECT_EQ(ScanOpenFileForEmails(folder, sink, Context()), EISDIR);
  ::close(folder);
  for (const std::string& bytes : {"a@b.com"s, testing::Utf16BeFile(u"a@b.com")}) {
    const int fd = ::open(dir.Write("f.txt", bytes).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    AddressList found;
    EXPECT_EQ(ScanOpenFileForEmails(fd, found, Context()), 0);
    EXPECT_EQ(found.lines(), Lines{"a@b.com"});
    ::close(fd);
  }
}

TEST_F(ScanFile, SymlinkToFileCountsAsTheFile) {
  const std::string target = dir.Write("target.txt", "a@b.com");
  EXPECT_EQ(Scan(dir.MakeSymlink("link", target)), Lines{"a@b.com"});
  EXPECT_EQ(Scan(dir.MakeSymlink("link-to-link", dir / "link")), Lines{"a@b.com"});
}

TEST_F(ScanFile, AddsOnlyWhatTheSinkLacks) {
  AddressList sink;
  sink.Append("A@B.COM");
  ScanFileForEmails(dir.Write("f.txt", "a@b.com c@d.org"), sink, Context());
  EXPECT_EQ(sink.lines(), (Lines{"A@B.COM", "c@d.org"}));
}

TEST_F(ScanFile, PassesTheCallersStopRequestOn) {
  std::atomic<bool> stop{true};
  EXPECT_EQ(Scan(dir.Write("f.txt", "a@b.com"), &stop), Lines{});
}

TEST_F(ScanFile, TwentyMegabytesWithoutLineBreak) {
  const std::string filler = "lorem ipsum dolor sit amet, consectetur adipiscing elit ";
  std::string text = "first@start.com ";
  while (text.size() < 10'000'000) text += filler;
  text += "middle@mid.org ";
  while (text.size() < 20'000'000) text += filler;
  text += "last@end.net";
  EXPECT_EQ(Scan(dir.Write("huge.txt", text)),
            (Lines{"first@start.com", "middle@mid.org", "last@end.net"}));
}

// Bytes 1 to 255 in no order, but never "@", so that the planted address is the only one.
std::string BinaryBytes(size_t size, uint32_t seed) {
  std::string bytes = "x";
  while (bytes.size() < size) {
    seed = seed * 1664525u + 1013904223u;
    const char b = static_cast<char>(seed >> 24);
    if (b != '\0' && b != '@') bytes += b;
  }
  return bytes;
}

TEST_F(ScanFile, BinaryData) {
  const std::string head = BinaryBytes(64 * 1024, 1), tail = BinaryBytes(64 * 1024, 2);
  EXPECT_EQ(Scan(dir.Write("no-nul.bin", head + " a@b.com " + tail)), Lines{"a@b.com"});
  EXPECT_EQ(Scan(dir.Write("nul.bin", head + "\0"s + " a@b.com " + tail)), Lines{});
}

// A large file is read in pieces of a few MiB; what is found must not depend on where a piece
// ends. Addresses are planted at every offset around the first boundaries, a run of candidate
// material longer than a piece crosses them, and ill-formed bytes and the two characters that
// fold to ASCII letters sit right next to them. The whole text, scanned in one call, decides.
TEST_F(ScanFile, PiecesOfALargeFileFindWhatTheWholeTextFinds) {
  constexpr size_t kMiB = size_t(1) << 20;
  std::string text;
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const char* fragments[] = {"a",
                             "Z",
                             "9",
                             "_",
                             "-",
                             ".",
                             "@",
                             " ",
                             "\n",
                             "\xC5\xBF",
                             "\xE2\x84\xAA",
                             "\xE2\x84",
                             "\xFF",
                             "x@y.com",
                             "mail.me@host.org"};
  auto noise = [&](size_t until) {
    while (text.size() < until) text += fragments[next() % (sizeof fragments / sizeof *fragments)];
  };
  for (size_t boundary : {4 * kMiB, 8 * kMiB, 12 * kMiB}) {
    noise(boundary - 4096);
    while (text.size() < boundary + 4096) {
      text += "user" + std::to_string(text.size()) + "@example.com";
      text += (next() % 3 == 0) ? "." : " ";
    }
  }
  text += " " + std::string(5 * kMiB, 'q') + "@long.example.com";  // longer than one piece
  noise(text.size() + 64 * 1024);
  text += " tail@example.de";

  AddressList whole;
  ExtractEmails(DecodeTextBytes(text), whole, Context());
  ASSERT_GT(whole.lines().size(), 1000u);
  EXPECT_EQ(Scan(dir.Write("pieces.txt", text)), whole.lines());
}

}  // namespace
}  // namespace tessarine
