// The exclusion filter: each entry is tried as a whole-address wildcard mask and as a
// case-sensitive regular expression; the list is sorted with letter case ignored, keeps the
// first of entries equal but for case, and is replaced whole while readers keep a snapshot.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Exclude.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::EngineTest;
using testing::Lines;
using testing::TempDir;

// One row per test: the fixture installs the entries as the whole list, then asks about a single
// address. An address counts as excluded as soon as one entry matches it in either way, so a row
// with several entries shows whether a later one still gets its turn.
struct ExcludeCase {
  const char* name;
  Lines entries;
  std::string address;
  bool excluded;
};

class IsExcludedWithFilterOn : public EngineTest,
                               public ::testing::WithParamInterface<ExcludeCase> {};

TEST_P(IsExcludedWithFilterOn, Answers) {
  UseExcludeEntries(GetParam().entries);
  EXPECT_EQ(exclude.IsExcluded(GetParam().address), GetParam().excluded);
}

// Followed by "@example.com", this run of letters makes "(a+)+$" try a huge number of ways to
// split it, since "$" cannot hold before the "@". It must stay above the table, whose rows copy it
// while they are initialised in order of definition.
const std::string kLongLocal(5000, 'a');

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const ExcludeCase kExcludeCases[] = {
    {"PlainWordSameCase", {"spam"}, "joe@spam.com", true},
    {"PlainWordOtherCase", {"spam"}, "joe@SPAM.com", false},
    {"StarWordStarAnyCase", {"*spam*"}, "joe@SPAM.com", true},
    {"StarWordStarMissing", {"*spam*"}, "joe@ham.com", false},
    {"DomainMaskAnyCase", {"*@example.com"}, "Joe@Example.COM", true},
    {"DomainMaskOtherDomain", {"*@example.com"}, "joe@example.org", false},
    {"WholeAddressMaskAnyCase", {"joe@x.org"}, "JOE@X.ORG", true},
    {"QuestionInMask", {"joe@x?org"}, "joe@x.org", true},
    {"BlankEntries", {"", " ", "\t"}, "a@b.com", false},
    {"CaretNeverMatchesAsRegex", {"^"}, "a@b.com", false},
    {"AnchoredRegex", {"^joe@"}, "joe@x.org", true},
    {"AnchoredRegexElsewhere", {"^joe@"}, "xjoe@x.org", false},
    {"RegexClassAnywhere", {"[0-9]"}, "joe9@x.org", true},
    // Not a valid mask: the mask test is skipped and the regular expression still decides.
    {"InvalidMaskValidRegex", {"[a-]"}, "ann@x.org", true},
    {"InvalidMaskValidRegexNoHit", {"[a-]"}, "bob@x.org", false},
    {"InvalidMaskInvalidRegex", {"[abc"}, "abc@x.org", false},
    {"InvalidMaskDoesNotHideLaterEntries", {"[abc", "bob*"}, "bob@x.org", true},
    {"TooManyStarsValidRegex", {Repeat("a*", 31)}, "ann@x.org", true},
    // Bounded regular-expression work: a limit reached is no match, and later entries run.
    {"CatastrophicRegex", {"(a+)+$"}, kLongLocal + "@example.com", false},
    {"CatastrophicRegexThenMask", {"(a+)+$", "*@EXAMPLE.com"}, kLongLocal + "@example.com", true},
};

// The name field becomes part of the test name, so it may hold only letters and digits and must be
// unique within its table.
INSTANTIATE_TEST_SUITE_P(Cases, IsExcludedWithFilterOn, ::testing::ValuesIn(kExcludeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "*" alone would match every address, so only the switch can make these answers come out as not
// excluded. Both the direct question and a full extraction have to respect it.
TEST_F(EngineTest, FilterOffExcludesNothing) {
  exclude.Replace(ExcludeSnapshot::Build({"*", "spam", "[abc"}));
  exclude.SetEnabled(false);
  EXPECT_FALSE(exclude.IsExcluded("spam@spam.com"));
  EXPECT_EQ(Extract("spam@spam.com"), Lines{"spam@spam.com"});
}

TEST_F(EngineTest, FilterOnWithEmptyListExcludesNothing) {
  UseExcludeEntries({});
  EXPECT_FALSE(exclude.IsExcluded("spam@spam.com"));
}

TEST(ExcludeSnapshot, SortsIgnoringCaseAndKeepsFirstOfEqualEntries) {
  EXPECT_EQ(ExcludeSnapshot::Build({"zeta", "Alpha", "beta"})->entries(),
            (Lines{"Alpha", "beta", "zeta"}));
  // Input order decides which spelling survives: "Spam" comes before "SPAM" and "spam", and "eggs"
  // before "Eggs".
  EXPECT_EQ(ExcludeSnapshot::Build({"Spam", "eggs", "SPAM", "spam", "Eggs"})->entries(),
            (Lines{"eggs", "Spam"}));
  // Build does not trim, so a trailing blank makes a different entry.
  EXPECT_EQ(ExcludeSnapshot::Build({"spam", "spam "})->entries(), (Lines{"spam", "spam "}));
}

TEST_F(EngineTest, SnapshotOutlivesReplacement) {
  UseExcludeEntries({"*@old.com"});
  // Taken before Replace, so it must go on answering from the old list while new questions to the
  // filter use the new one.
  const auto held = exclude.Current();
  exclude.Replace(ExcludeSnapshot::Build({"*@new.com"}));
  EXPECT_EQ(held->entries(), Lines{"*@old.com"});
  EXPECT_TRUE(held->Matches("a@old.com"));
  EXPECT_EQ(exclude.Current()->entries(), Lines{"*@new.com"});
  EXPECT_FALSE(exclude.IsExcluded("a@old.com"));
  EXPECT_TRUE(exclude.IsExcluded("a@new.com"));
}

struct JoinCase {
  const char* name;
  Lines entries;
  std::string text;
};

class JoinExclude : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinExclude, TrimsWholeText) {
  EXPECT_EQ(JoinExcludeEntries(GetParam().entries), GetParam().text);
}

// Entries are joined with CR LF and only the ends of the result are trimmed. {"", "a", "b"} gives
// "\r\na\r\nb" and loses its leading break, while an empty entry between two others survives as a
// blank line.
const JoinCase kJoinCases[] = {
    {"Nothing", {}, ""},
    {"One", {"a"}, "a"},
    {"EmptyFirstEntryDropped", {"", "a", "b"}, "a\r\nb"},
    {"BlanksOnlyAtTheEnds", {" a ", " b "}, "a \r\n b"},
    {"InnerEmptyEntryKept", {"a", "", "b"}, "a\r\n\r\nb"},
    {"AllBlank", {"  ", ""}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, JoinExclude, ::testing::ValuesIn(kJoinCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoxCase {
  const char* name;
  std::string boxText;
  Lines entries;
};

class ExcludeFromBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ExcludeFromBox, BuildsList) {
  EXPECT_EQ(ExcludeListFromBoxText(GetParam().boxText)->entries(), GetParam().entries);
}

// Trimming comes before splitting and sorting: the first text shrinks to "a\r\n\r\nb", splits into
// "a", "" and "b", and the empty entry sorts to the front. Blank text gives no entries at all, not
// one empty entry.
const BoxCase kBoxCases[] = {
    {"WholeTextTrimmedBlankLineBetweenIsOneEmptyEntry", "\r\n a\r\n\r\nb \r\n", {"", "a", "b"}},
    {"AnyLineEnd", "x\ry\nz", {"x", "y", "z"}},
    {"BlankText", "  \r\n\t", {}},
    {"FirstOfCaseDuplicatesWins", "Spam\r\nspam\r\nSPAM", {"Spam"}},
    {"InnerBlanksStay", "b\r\n a \r\nc", {" a ", "b", "c"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExcludeFromBox, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoadCase {
  const char* name;
  std::optional<std::string> fileBytes;  // nothing: no file at all
  std::string text;                      // the normalised box text
  Lines entries;                         // the current list afterwards
};

class LoadExcludeList : public EngineTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadExcludeList, NormalisesAndMakesCurrent) {
  TempDir dir;
  // A list is already in place, so a missing or unreadable file must be seen to replace it with an
  // empty one, not leave it standing.
  UseExcludeEntries({"previous"});
  const std::string path =
      GetParam().fileBytes ? dir.Write("Exclude.db", *GetParam().fileBytes) : dir / "Exclude.db";
  // This call also installs the list that the next line examines, so it has to come first.
  EXPECT_EQ(LoadExcludeListFromFile(path, exclude), GetParam().text);
  EXPECT_EQ(exclude.Current()->entries(), GetParam().entries);
}

// In the blank file the lines "  ", "" and "\t" sort to "", "\t", "  "; the joined text trims to
// nothing, yet the list keeps all three. With other entries present, empty lines sort first and
// vanish with the trimming. The last row joins two literals because "\xBF" directly followed by
// "a" would be read as one longer hex escape; the byte FF never occurs in valid UTF-8.
const LoadCase kLoadCases[] = {
    {"MissingFile", std::nullopt, "", {}},
    {"EmptyFile", "", "", {}},
    {"BlankFileKeepsItsEntries", "  \r\n\r\n\t", "", {"", "\t", "  "}},
    {"OrderDuplicatesAndBlankEnds",
     "\r\nzeta\r\nAlpha\r\nZETA\r\n\r\nbeta\r\n",
     "Alpha\r\nbeta\r\nzeta",
     {"Alpha", "beta", "zeta"}},
    {"BlanksInsideStay", " a\nb \nc", "a\r\nb \r\nc", {"a", "b ", "c"}},
    {"LeadingBlanksOfFirstEntryGo", "   *@spam.com\r\n", "*@spam.com", {"*@spam.com"}},
    {"Utf16File", testing::Utf16LeFile(u"b\r\na"), "a\r\nb", {"a", "b"}},
    {"Utf8SignatureInvalidIsEmpty", "\xEF\xBB\xBF"s + "a\xFF", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadExcludeList, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An ordinary blocking open of a FIFO for reading waits for a writer, and none is started here, so
// a loader that waited would hang this test.
TEST_F(EngineTest, LoadExcludeListFromFifoGivesEmptyList) {
  TempDir dir;
  UseExcludeEntries({"previous"});
  EXPECT_EQ(LoadExcludeListFromFile(dir.MakeFifo("Exclude.db"), exclude), "");
  EXPECT_TRUE(exclude.Current()->entries().empty());
}

}  // namespace
}  // namespace tessarine
