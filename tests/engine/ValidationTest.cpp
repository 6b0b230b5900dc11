// Address validation: the strict syntax, the suffix test against the two top-level-domain
// lists (entries are regular-expression text, trimmed when tested, case-sensitive) and the
// loading of GTLD.db and CTLD.db from a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/Validation.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::EngineTest;
using testing::Lines;
using testing::TempDir;

// True for texts of the shape the candidate scan finds, for which the fast check must agree.
bool CandidateShaped(std::string_view s) {
  const size_t at = s.find('@');
  // Exactly one "@", and not in first place. The test for npos must come before the second search,
  // because npos + 1 wraps to 0 and would search from the start again.
  if (at == 0 || at == std::string_view::npos || s.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || c == '@';
    if (!ok) return false;
  }
  const std::string_view domain = s.substr(at + 1);
  return !domain.empty() && domain.front() != '.' && domain.back() != '.' &&
         domain.find('.') != std::string_view::npos && domain.find("..") == std::string_view::npos;
}

// Puts one expected answer to both checks, the full one and, where the address has the right
// shape, the fast one. A case added to either table below therefore also guards against the two
// drifting apart.
void ExpectValidity(const tessarine::TldLists& lists, std::string_view address, bool expected) {
  EXPECT_EQ(IsValidEmail(address, lists), expected) << address;
  if (CandidateShaped(address)) {
    EXPECT_EQ(lists.IsValidCandidate(address), expected) << "fast check of " << address;
  }
}

struct SyntaxCase {
  const char* name;
  std::string address;
  bool valid;
};

// WithParamInterface adds the parameter to a class that already is a fixture; TestWithParam would
// bring in a second testing::Test base beside the one of EngineTest.
class StrictSyntax : public EngineTest, public ::testing::WithParamInterface<SyntaxCase> {};

// With an entry that accepts every ending, only the syntax decides.
TEST_P(StrictSyntax, DecidesAlone) {
  UseTldLists({".+"}, {});
  ExpectValidity(*tlds, GetParam().address, GetParam().valid);
}

const SyntaxCase kSyntaxCases[] = {
    {"Plain", "a@b.com", true},
    {"DotInLocal", "a.b@c.com", true},
    {"LocalStartsWithDot", ".a@b.com", false},
    {"LocalEndsWithDot", "a.@b.com", false},
    {"TwoDotsInLocal", "a..b@c.com", false},
    {"UnderscoreAndHyphenInLocal", "_a-b_@c.com", true},
    {"HyphenOnlyLocal", "-@c.com", true},
    {"LabelStartsWithHyphen", "a@-b.com", false},
    {"LabelEndsWithHyphen", "a@b-.com", false},
    {"HyphenInsideLabel", "a@b-c.com", true},
    {"DigitLabels", "a@123.456.com", true},
    {"DigitLastLabel", "a@b.123", false},
    {"SingleLetterLastLabel", "a@b.c", false},
    {"DigitInLastLabel", "a@b.c1", false},
    {"UnderscoreInLastLabel", "a@b.co_", false},
    {"HyphenInLastLabel", "a@b.c-m", false},
    {"UnderscoreInDomain", "a@b_c.com", false},
    {"EmptyLabel", "a@b..com", false},
    {"NoDotInDomain", "a@com", false},
    {"QuotedLocal", "\"a b\"@c.com", true},
    {"QuotedLocalWithEscape", "\"a\\\"b\"@c.com", true},
    {"DisplayName", "John Doe <a@b.com>", true},
    {"AngleWithoutDisplay", "<a@b.com>", true},
    {"ClosingAngleAlone", "a@b.com>", false},
    {"OpeningAngleAlone", "<a@b.com", false},
    {"Ipv4Literal", "a@[1.2.3.4]", true},
    {"Ipv4LiteralOutOfRange", "a@[256.1.2.3]", false},
    {"Ipv4LiteralThreeParts", "a@[1.2.3]", false},
    {"FinalLineBreak", "a@b.com\n", true},
    {"TwoFinalLineBreaks", "a@b.com\n\n", false},
    {"LeadingSpace", " a@b.com", false},
    {"TrailingSpace", "a@b.com ", false},
    {"SpaceInLocal", "a b@c.com", false},
    {"NonAsciiLocal", "\xC3\xA9@b.com", false},
    {"Empty", "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StrictSyntax, ::testing::ValuesIn(kSyntaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ListCase {
  const char* name;
  Lines generic;
  Lines country;
  std::string address;
  bool valid;
};

// Inside this unnamed namespace the fixture hides the engine's class of the same name, which is
// why ExpectValidity spells that one with its namespace.
class TldLists : public EngineTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(TldLists, DecideTheEnding) {
  UseTldLists(GetParam().generic, GetParam().country);
  ExpectValidity(*tlds, GetParam().address, GetParam().valid);
}

const ListCase kListCases[] = {
    {"Listed", {"com"}, {}, "a@b.com", true},
    {"CapitalEndingNotListed", {"com"}, {}, "a@b.COM", false},
    {"CapitalEntry", {"COM"}, {}, "a@b.COM", true},
    {"CapitalEntrySmallEnding", {"COM"}, {}, "a@b.com", false},
    {"CaselessEntry", {"(?i)com"}, {}, "a@b.CoM", true},
    {"BlanksAroundEntry", {" \tcom \r"}, {}, "a@b.com", true},
    {"BlanksAroundCaselessEntry", {"  (?i)com "}, {}, "a@b.COM", true},
    {"BlankEntriesNeverMatch", {"", "   ", "\t"}, {"\x01"}, "a@b.com", false},
    {"DotInEntryIsAnyCharacter", {"co.uk"}, {}, "a@b.coXuk", true},
    {"DotInEntryMatchesDot", {"co.uk"}, {}, "a@b.co.uk", true},
    {"EscapedDot", {"co\\.uk"}, {}, "a@b.coxuk", false},
    {"EntryIsWholeLastLabel", {"om"}, {}, "a@b.com", false},
    {"EntryShorterThanLabel", {"co"}, {}, "a@b.com", false},
    {"InvalidEntrySkipped", {"(", "com)", "com"}, {}, "a@b.com", true},
    {"InvalidEntryInGenericThenCountry", {"("}, {"de"}, "a@b.de", true},
    {"Alternation", {"(com|org)"}, {}, "a@b.org", true},
    {"TwoAnyCharacters", {".."}, {}, "a@b.de", true},
    {"TwoAnyCharactersLongEnding", {".."}, {}, "a@b.com", false},
    {"ClassEntry", {"[a-z]+"}, {}, "a@b.museum", true},
    {"CountryListAlone", {}, {"de"}, "a@b.de", true},
    {"OnlyLastLabel", {}, {"de"}, "a@de.com", false},
    {"DuplicatesChangeNothing", {"com", "com"}, {"com"}, "a@b.com", true},
    {"DuplicatesAcceptNothingElse", {"com", "com"}, {"com"}, "a@b.org", false},
    {"BothListsEmpty", {}, {}, "a@b.com", false},
    {"FinalLineBreakPlainEntry", {"com"}, {}, "a@b.com\r\n", true},
    {"FinalLineBreakCaselessEntry", {"(?i)com"}, {}, "a@b.COM\n", true},
    {"FinalLineBreakPatternEntry", {"c.m"}, {}, "a@b.com\n", true},
    {"CaselessMarkAlone", {"(?i)"}, {}, "a@b.com", false},
    // The suffix test runs on the whole address, so a display form ends in ">".
    {"DisplayFormEndingNotListed", {"com"}, {}, "John <a@b.com>", false},
    {"DisplayFormEndingListed", {"com>"}, {}, "John <a@b.com>", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TldLists, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lists as long as the real ones: each plain entry is found in its own letter case only, each
// caseless one in any case, and a longer or shorter ending is no entry.
TEST_F(EngineTest, EveryEntryOfLongListsIsFound) {
  // Distinct endings of letters a to p; "q" never occurs in one.
  const auto name = [](size_t i) {
    std::string letters;
    // Writes i in base 16 with the lowest digit first: 0 gives "a", 17 gives "bb" and 1499 gives
    // "lnf" (11, 13, 5). Testing at the end of the loop gives 0 its one letter; without that the
    // first entry would be the bare prefix.
    do {
      letters += static_cast<char>('a' + i % 16);
      i /= 16;
    } while (i > 0);
    return letters;
  };
  Lines generic, country;
  // The prefixes keep the lists apart: no "pp" ending can be accepted through a caseless "cc"
  // entry, so the refusal of the capital "PP" forms below really tests the plain entries.
  for (size_t i = 0; i < 1500; ++i) {
    generic.push_back("(?i)cc" + name(i));
    country.push_back("pp" + name(i));
  }
  const auto upper = [](std::string text) {
    // Correct for a to z only, which is all that the prefixes and name() produce.
    for (char& c : text) c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  UseTldLists(generic, country);
  for (size_t i = 0; i < 1500; ++i) {
    SCOPED_TRACE(name(i));
    ExpectValidity(*tlds, "a@b.cc" + name(i), true);
    ExpectValidity(*tlds, "a@b." + upper("cc" + name(i)), true);
    ExpectValidity(*tlds, "a@b.pp" + name(i), true);
    ExpectValidity(*tlds, "a@b." + upper("pp" + name(i)), false);
    // A "q" behind or in front makes an ending that is in neither list, though an entry is still
    // contained in it. A lookup that accepted a mere beginning or tail of the label would fail
    // here.
    ExpectValidity(*tlds, "a@b.pp" + name(i) + "q", false);
    ExpectValidity(*tlds, "a@b.qcc" + name(i), false);
  }
}

// LoadTldLists reads whatever signature a file has and keeps its lines as they are.
struct EncodingCase {
  const char* name;
  // Turns the same text into the bytes of a file, signature included where the encoding has one. A
  // plain function pointer, so only lambdas without captures fit.
  std::string (*encode)(std::u16string_view);
};

class LoadTldListsEncoding : public EngineTest,
                             public ::testing::WithParamInterface<EncodingCase> {};

std::string AsUtf8(std::u16string_view units) {
  std::string out;
  // Keeps the low byte of each unit, which equals the UTF-8 form only below 0x80. An entry with
  // other letters would need a real conversion here.
  for (char16_t u : units) out += static_cast<char>(u);  // the tests' entries are ASCII
  return out;
}

TEST_P(LoadTldListsEncoding, KeepsEntriesInFileOrder) {
  TempDir dir;
  // Four entries: the empty line between the two line breaks counts, and the final CR LF adds
  // none. The second file uses a lone LF and has no final line break, so both styles go through
  // each encoding.
  dir.Write("GTLD.db", GetParam().encode(u"com\r\n net \r\n\r\n(?i)org\r\n"));
  dir.Write("CTLD.db", GetParam().encode(u"de\nuk"));
  ASSERT_TRUE(LoadTldLists(dir.path() + "/", tlds).ok());
  EXPECT_EQ(tlds->generic(), (Lines{"com", " net ", "", "(?i)org"}));
  EXPECT_EQ(tlds->country(), (Lines{"de", "uk"}));
  EXPECT_TRUE(IsValidEmail("a@b.net", *tlds));
  EXPECT_TRUE(IsValidEmail("a@b.ORG", *tlds));
  EXPECT_TRUE(IsValidEmail("a@b.uk", *tlds));
  EXPECT_FALSE(IsValidEmail("a@b.fr", *tlds));
}

const EncodingCase kEncodingCases[] = {
    {"Ansi", [](std::u16string_view s) { return AsUtf8(s); }},
    {"Utf8Signature", [](std::u16string_view s) { return "\xEF\xBB\xBF" + AsUtf8(s); }},
    {"Utf16Le", [](std::u16string_view s) { return testing::Utf16LeFile(s); }},
    {"Utf16Be", [](std::u16string_view s) { return testing::Utf16BeFile(s); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadTldListsEncoding, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, LoadTldListsWithoutFilesLeavesNothingValid) {
  TempDir dir;
  // Missing files are no error, they just leave their lists empty. Callers that need endings have
  // to look at the lists, not only at the status.
  ASSERT_TRUE(LoadTldLists(dir.path() + "/", tlds).ok());
  EXPECT_TRUE(tlds->generic().empty());
  EXPECT_TRUE(tlds->country().empty());
  EXPECT_FALSE(IsValidEmail("a@b.com", *tlds));
  // Extraction depends on the same lists: without endings it finds nothing, rather than letting
  // every well-formed address through.
  EXPECT_EQ(Extract("a@b.com c@d.de"), Lines{});
}

TEST_F(EngineTest, LoadTldListsTakesAFolderForAMissingFile) {
  TempDir dir;
  // ReadTextFileLines reports an error for a folder, so the loader must tell this case apart
  // beforehand and still go on to the country file.
  dir.MakeFolder("GTLD.db");
  dir.Write("CTLD.db", "de\n");
  ASSERT_TRUE(LoadTldLists(dir.path() + "/", tlds).ok());
  EXPECT_TRUE(tlds->generic().empty());
  EXPECT_EQ(tlds->country(), Lines{"de"});
}

TEST_F(EngineTest, LoadTldListsFollowsSymlinks) {
  TempDir dir;
  // Whatever decides that a file exists has to look through the link at its target; judging the
  // link itself could take the list for missing. CTLD.db is left out, which is allowed.
  dir.MakeSymlink("GTLD.db", dir.Write("generic.txt", "com\n"));
  ASSERT_TRUE(LoadTldLists(dir.path() + "/", tlds).ok());
  EXPECT_EQ(tlds->generic(), Lines{"com"});
}

struct UnreadableCase {
  const char* name;
  // Name of the list file that is replaced by a FIFO, an object that exists but that the reader
  // refuses.
  const char* unreadable;
  Lines expectedGeneric;  // what was read before the error
};

class LoadTldListsUnreadable : public EngineTest,
                               public ::testing::WithParamInterface<UnreadableCase> {};

// An existing file that cannot be read fails with the reader's description, and the second file
// is not read after a failure of the first.
TEST_P(LoadTldListsUnreadable, FailsWithTheReadersDescription) {
  TempDir dir;
  dir.Write("GTLD.db", "com\n");
  dir.Write("CTLD.db", "de\n");
  const std::string bad = dir / GetParam().unreadable;
  // The ordinary file has to go first, because a FIFO cannot be made under a name that is in use.
  std::filesystem::remove(bad);
  dir.MakeFifo(GetParam().unreadable);
  const Status loaded = LoadTldLists(dir.path() + "/", tlds);
  ASSERT_FALSE(loaded.ok()) << "no error for " << bad;
  EXPECT_EQ(loaded.error().rfind("Cannot open file \"" + bad + "\". ", 0), 0u) << loaded.error();
  // A failure can leave the lists half filled: with a bad CTLD.db the generic entries are already
  // in place, with a bad GTLD.db nothing is. The country list is empty in both cases, once because
  // its file was not reached and once because reading it failed.
  EXPECT_EQ(tlds->generic(), GetParam().expectedGeneric);
  EXPECT_TRUE(tlds->country().empty());
}

const UnreadableCase kUnreadableCases[] = {
    {"Generic", "GTLD.db", {}},
    {"Country", "CTLD.db", {"com"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadTldListsUnreadable, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, LoadTldListsFailsForFileWithoutReadPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  const std::string path = dir.Write("GTLD.db", "com\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // The absent CTLD.db is no error in itself, so the failure can come only from the locked file:
  // existing but unreadable is not treated like missing.
  EXPECT_FALSE(LoadTldLists(dir.path() + "/", tlds).ok());
}

}  // namespace
}  // namespace tessarine
