// Reading text files: the signature decides the decoding, UTF-8 after its signature is strict,
// UTF-8 without one replaces each ill-formed sequence, the text ends at its first NUL, and
// lines end at CR LF, CR or LF. Every case goes through a real file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/TextFile.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::TempDir;
using testing::Utf16BeFile;
using testing::Utf16Bytes;
using testing::Utf16LeFile;
using Lines = std::vector<std::string>;

// U+FFFD as its three UTF-8 bytes. It has to stay above kDecodeCases, which joins it into expected
// lines: objects of one file are initialized in the order of their definitions.
const std::string kReplacement = "\xEF\xBF\xBD";

struct DecodeCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  // A std::string so that it can carry NUL bytes, but only a literal with the s suffix keeps them:
  // a plain literal is cut at its first NUL when converted.
  std::string bytes;
  Lines lines;
};

class ReadTextFileLinesDecodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ReadTextFileLinesDecodes, FileBytesGiveLines) {
  TempDir dir;
  const std::string path = dir.Write("f.txt", GetParam().bytes);
  const TextFileLines file = ReadTextFileLines(path);
  // Ill-formed text after a signature is no read error: those cases must also come back ok, with
  // zero lines.
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.value(), GetParam().lines);
}

// Replacements are counted by ill-formed sequence, not by character meant. E2 82 before a space is
// the start of a valid sequence and gives one U+FFFD; in C0 AF neither byte can start a character,
// which gives two; in ED A0 80 the A0 may not follow ED, so each of the three bytes is replaced. A
// line end closes a line and does not open one: "a\r\n" is one line, "a\n\r" is "a" and an empty
// line. Literals such as "a\xFF"s + "b" are split because a hex escape would take the "b" as
// another digit.
const DecodeCase kDecodeCases[] = {
    // Signatures.
    {"Utf8Signature", "\xEF\xBB\xBF"s + "a\xC3\xA9\r\nb", {"a\xC3\xA9", "b"}},
    {"Utf16LeSignature", Utf16LeFile(u"ab\r\nc\u00e9"), {"ab", "c\xC3\xA9"}},
    {"Utf16BeSignature", Utf16BeFile(u"ab\r\nc\u00e9"), {"ab", "c\xC3\xA9"}},
    {"Utf16SurrogatePair", Utf16LeFile(u"x\U0001F600y"), {"x\xF0\x9F\x98\x80y"}},
    {"SignatureOnlyUtf8", "\xEF\xBB\xBF", {}},
    {"SignatureOnlyUtf16Le", "\xFF\xFE", {}},
    {"SignatureOnlyUtf16Be", "\xFE\xFF", {}},
    {"EmptyFile", "", {}},
    {"SignatureNotAtStartIsText", "a\xEF\xBB\xBF", {"a\xEF\xBB\xBF"}},
    {"NoSignatureUtf8", "x\xC3\xA9\xE2\x82\xAC", {"x\xC3\xA9\xE2\x82\xAC"}},
    // Strict UTF-8 after the signature: one bad sequence anywhere empties the whole text.
    {"Utf8SignatureInvalidByte", "\xEF\xBB\xBF"s + "a@b.com\r\nc\xFF", {}},
    {"Utf8SignatureInvalidAfterNul", "\xEF\xBB\xBF"s + "a\0\xFF"s, {}},
    {"Utf8SignatureEncodedSurrogate", "\xEF\xBB\xBF"s + "a\xED\xA0\x80", {}},
    {"Utf8SignatureOverlong", "\xEF\xBB\xBF"s + "\xC0\xAF", {}},
    {"Utf8SignatureTruncated", "\xEF\xBB\xBF"s + "ab\xE2\x82", {}},
    {"Utf8SignatureAboveUnicode", "\xEF\xBB\xBF"s + "\xF4\x90\x80\x80", {}},
    // Without a signature each ill-formed sequence becomes one U+FFFD and nothing else is lost.
    {"LoneInvalidByte", "a\xFF"s + "b", {"a" + kReplacement + "b"}},
    {"TruncatedSequenceBeforeAscii", "a\xE2\x82 b", {"a" + kReplacement + " b"}},
    {"TruncatedAtEnd", "ab\xF0\x9F\x98", {"ab" + kReplacement}},
    {"Overlong", "\xC0\xAF", {kReplacement + kReplacement}},
    {"EncodedSurrogate", "\xED\xA0\x80", {kReplacement + kReplacement + kReplacement}},
    {"StrayContinuation", "\x80"s + "a", {kReplacement + "a"}},
    // The text ends at its first NUL.
    {"NulCutsAnsi", "a\r\nb\0c\r\nd"s, {"a", "b"}},
    {"NulFirst", "\0abc"s, {}},
    {"NulCutsUtf8WithSignature", "\xEF\xBB\xBF"s + "a\r\nb\0c"s, {"a", "b"}},
    {"NulCutsUtf16", Utf16LeFile(u"a\nb\0c"s), {"a", "b"}},
    {"Utf16LeWithoutSignatureEndsAfterFirstChar", Utf16Bytes(u"abc", false), {"a"}},
    // UTF-16 details.
    {"Utf16LeOddLastByteIgnored", Utf16LeFile(u"ab") + "c", {"ab"}},
    {"Utf16BeOddLastByteIgnored", Utf16BeFile(u"ab") + "\x00"s, {"ab"}},
    {"UnpairedHighBeforeLetter", Utf16LeFile(u"\xD800"s + u"A"), {kReplacement + "A"}},
    {"UnpairedLow", Utf16BeFile(u"a\xDC00"s + u"b"), {"a" + kReplacement + "b"}},
    {"UnpairedHighAtEnd", Utf16LeFile(u"a\xD800"), {"a" + kReplacement}},
    {"HighHighLow", Utf16LeFile(u"\xD800\xD800\xDC00"), {kReplacement + "\xF0\x90\x80\x80"}},
    // Line ends.
    {"CrLf", "a\r\nb", {"a", "b"}},
    {"LoneCr", "a\rb", {"a", "b"}},
    {"LoneLf", "a\nb", {"a", "b"}},
    {"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
    {"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
    {"FinalCrLfAddsNoLine", "a\r\n", {"a"}},
    {"FinalLoneCrAddsNoLine", "a\r", {"a"}},
    {"FinalLfCrIsTwoLineEnds", "a\n\r", {"a", ""}},
    {"TwoFinalLineEnds", "a\r\n\r\n", {"a", ""}},
    {"OnlyLineEnd", "\r\n", {""}},
    {"LeadingEmptyLines", "\n\na", {"", "", "a"}},
    {"Utf16LineEnds", Utf16BeFile(u"a\rb\n\rc\r\n"), {"a", "b", "", "c"}},
    {"BlanksKept", " a \t\r\n\r\n b", {" a \t", "", " b"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadTextFileLinesDecodes, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTextFileLines, MissingFileNamesItsFullPathAndReason) {
  TempDir dir;
  const TextFileLines file = ReadTextFileLines(dir / "missing.txt");
  EXPECT_FALSE(file.ok());
  // The reason is built with strerror rather than spelled out, so the test holds whatever wording
  // the C library uses.
  EXPECT_EQ(file.error(),
            "Cannot open file \"" + (dir / "missing.txt") + "\". " + std::strerror(ENOENT));
}

TEST(ReadTextFileLines, RelativePathIsReportedInFull) {
  TempDir dir;
  // The folder has to exist for "sub/.." to resolve on disk; the open then fails only because the
  // file is missing.
  dir.MakeFolder("sub");
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const TextFileLines file = ReadTextFileLines("./sub/../missing.txt");
  // The working folder belongs to the whole process, so it is put back right after the call,
  // before the temporary folder can go and before another test runs. The expected path has "." and
  // "sub/.." folded away.
  std::filesystem::current_path(previous);
  EXPECT_FALSE(file.ok());
  EXPECT_EQ(file.error(),
            "Cannot open file \"" + (dir / "missing.txt") + "\". " + std::strerror(ENOENT));
}

struct NotAFileCase {
  const char* name;
  // Creates the object in the test's own folder and returns the path to read. As a plain function
  // pointer it takes only lambdas without captures.
  std::string (*make)(const TempDir&);
};

class ReadTextFileLinesRefuses : public ::testing::TestWithParam<NotAFileCase> {};

// A FIFO without a writer would block a plain open or read forever: this returns at once.
TEST_P(ReadTextFileLinesRefuses, WithOpenError) {
  TempDir dir;
  const std::string path = GetParam().make(dir);
  const TextFileLines file = ReadTextFileLines(path);
  EXPECT_FALSE(file.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // reason after the prefix is left open because it differs between the cases.
  EXPECT_EQ(file.error().rfind("Cannot open file \"" + path + "\". ", 0), 0u) << file.error();
}

// For both links the error must name the path that make returned, not what the link points to.
// "nothing" is never created, which leaves its link dangling.
const NotAFileCase kNotAFileCases[] = {
    {"Folder", [](const TempDir& d) { return d.MakeFolder("folder"); }},
    {"Fifo", [](const TempDir& d) { return d.MakeFifo("fifo"); }},
    {"DanglingSymlink", [](const TempDir& d) { return d.MakeSymlink("link", d / "nothing"); }},
    {"SymlinkToFifo", [](const TempDir& d) { return d.MakeSymlink("link", d.MakeFifo("fifo")); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadTextFileLinesRefuses, ::testing::ValuesIn(kNotAFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTextFileLines, SymlinkReadsItsTarget) {
  TempDir dir;
  const std::string link = dir.MakeSymlink("link", dir.Write("target.txt", "x\ny\n"));
  const TextFileLines file = ReadTextFileLines(link);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.value(), (Lines{"x", "y"}));
}

TEST(ReadTextFileLines, FileWithoutReadPermissionFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  const std::string path = dir.Write("locked.txt", "a\n");
  // Mode 0 takes read permission from the owner too. The file can still be deleted, since that
  // depends on the permissions of its folder.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const TextFileLines file = ReadTextFileLines(path);
  EXPECT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Cannot open file \"" + path + "\". " + std::strerror(EACCES));
}

}  // namespace
}  // namespace tessarine
