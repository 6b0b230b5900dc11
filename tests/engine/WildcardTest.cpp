// Wildcard masks of the exclusion filter: "*", "?" (ignored right after "*"), sets with "!" and
// ranges, A-Z compared without case, and the ways a mask can be invalid.
#include <gtest/gtest.h>

#include <string>

#include "engine/Wildcard.h"

namespace tessarine {
namespace {

// Joins the given number of copies; zero or fewer give an empty string.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct MaskCase {
  const char* name;
  std::string text;
  std::string mask;
  bool matches;
};

class WildcardMatch : public ::testing::TestWithParam<MaskCase> {};

TEST_P(WildcardMatch, Answers) {
  const auto& c = GetParam();
  // The one-call form and the parsed mask must give the same answer. The text and mask are printed
  // because the case name alone does not show them.
  EXPECT_EQ(WildcardMatches(c.text, c.mask), c.matches)
      << '"' << c.text << "\" ~ \"" << c.mask << '"';
  const auto parsed = ParsedMask::Parse(c.mask);
  // Stops the case here, since using an empty optional in the next line would be undefined.
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Matches(c.text), c.matches);
}

// Letters in sets compare as capitals, which decides the odd ranges. "[A-z]" becomes A to Z and
// leaves out "[", "_" and "`", although they lie between "Z" and "a" in ASCII. "[a-]]" runs from A
// (41 hex) to "]" (5D), so it holds the backslash (5C) but not "^" (5E). A reversed range such as
// "[z-a]" keeps just its first character. In the limit of 30 a run of stars counts once, and so
// does a star that ends the mask: 29 times "*a" and a final "*" make 30.
const MaskCase kMaskCases[] = {
    {"Literal", "abc", "abc", true},
    {"LiteralOtherCaseInText", "ABC", "abc", true},
    {"LiteralOtherCaseInMask", "abc", "AbC", true},
    {"LiteralMustCoverWholeText", "abcd", "abc", false},
    {"CaretIsPlainCharacter", "^", "^", true},
    {"CaretMatchesOnlyItself", "a", "^", false},
    {"NonAsciiNotFolded", "\xC3\xA9", "\xC3\x89", false},
    {"NonAsciiItself", "x\xC3\xA9", "X\xC3\xA9", true},
    {"QuestionIsOneCharacter", "abc", "a?c", true},
    {"QuestionNeedsACharacter", "ac", "a?c", false},
    {"QuestionTakesWholeNonAsciiCharacter", "\xC3\xA9", "?", true},
    {"EmptyMaskEmptyText", "", "", true},
    {"EmptyMaskOnlyEmptyText", "a", "", false},
    {"StarEmptyText", "", "*", true},
    {"StarAnything", "a@b.com", "*", true},
    {"StarsInARowActAsOne", "abc", "a***c", true},
    {"StarPrefix", "abc", "a*", true},
    {"StarSuffix", "abc", "*c", true},
    {"StarBothSides", "abc", "*b*", true},
    {"StarBothSidesMissing", "abc", "*d*", false},
    {"StarBacktracks", "abcbcd", "*bcd", true},
    {"StarBetweenRepeats", "aXbXbY", "a*b*Y", true},
    {"DomainMaskAnyCase", "Joe@EXAMPLE.com", "*@example.COM", true},
    {"DomainMaskOtherDomain", "joe@example.org", "*@example.com", false},
    // "?" right after "*" (with only "*" and "?" between) is ignored.
    {"StarQuestionOnEmpty", "", "*?", true},
    {"StarTwoQuestionsOnOne", "a", "*??", true},
    {"StarQuestionInMiddle", "ab", "a*?b", true},
    {"StarTwoQuestionsInMiddle", "ab", "a*??b", true},
    {"StarQuestionStarQuestion", "", "*?*?", true},
    {"QuestionBeforeStarCounts", "", "?*", false},
    {"QuestionBeforeStarOne", "a", "?*", true},
    {"QuestionAfterSetAfterStarCounts", "a", "*[a]?", false},
    {"QuestionAfterSetAfterStar", "ab", "*[a]?", true},
    // Sets.
    {"SetMember", "b", "[abc]", true},
    {"SetMemberOtherCase", "B", "[abc]", true},
    {"SetCapitalMember", "b", "[ABC]", true},
    {"SetNotMember", "d", "[abc]", false},
    {"NegatedSet", "d", "[!abc]", true},
    {"NegatedSetMember", "a", "[!abc]", false},
    {"NegatedSetMemberOtherCase", "A", "[!abc]", false},
    {"NegatedSetTakesOneCharacter", "", "[!a]", false},
    {"BangLaterIsMember", "!", "[a!]", true},
    {"OpeningBracketIsMember", "[", "[[]", true},
    {"SetInMask", "a1z", "a[0-9]Z", true},
    // Ranges.
    {"Range", "m", "[a-z]", true},
    {"RangeOtherCase", "M", "[a-z]", true},
    {"DigitRange", "5", "[0-9]", true},
    {"NegatedRange", "5", "[!a-z]", true},
    {"NegatedRangeMember", "x", "[!a-z]", false},
    {"CapitalToSmallEndsAtCapital", "q", "[A-z]", true},
    {"CapitalToSmallCapitalText", "Q", "[A-z]", true},
    {"CapitalToSmallSkipsUnderscore", "_", "[A-z]", false},
    {"CapitalToSmallSkipsBracket", "[", "[A-z]", false},
    {"CapitalToSmallSkipsBacktick", "`", "[A-z]", false},
    {"SmallToCapital", "K", "[a-Z]", true},
    {"ReversedRangeAddsNothing", "m", "[z-a]", false},
    {"ReversedRangeKeepsItsStart", "z", "[z-a]", true},
    {"RangeUpToBracket", "\\", "[a-]]", true},
    {"RangeUpToBracketIncludesBracket", "]", "[a-]]", true},
    {"RangeUpToBracketStops", "^", "[a-]]", false},
    {"RangeAfterRangeStartsFromLastSingle", "d", "[a-c-e]", true},
    {"RangeAfterRangeEnds", "f", "[a-c-e]", false},
    {"TwoRanges", "y", "[a-cx-z]", true},
    {"TwoRangesGap", "m", "[a-cx-z]", false},
    // Elements after stars: 30 are allowed.
    {"ThirtyAfterStars", std::string(29, 'a') + "b", Repeat("*a", 29) + "*b", true},
    {"ThirtyAfterStarsWithEndStar", std::string(29, 'a'), Repeat("*a", 29) + "*", true},
    {"LongLiteralRunAfterOneStar", std::string(40, 'x'), "*" + std::string(40, 'x'), true},
    {"MergedStarsCountOnce", "", Repeat("**", 30), true},
};

INSTANTIATE_TEST_SUITE_P(Cases, WildcardMatch, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  std::string mask;
};

class InvalidMask : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidMask, ThrowsAndDoesNotParse) {
  EXPECT_THROW(WildcardMatches("anything", GetParam().mask), InvalidMaskError);
  // The empty text shows that a mask is judged as a whole: it must throw even where matching could
  // stop before it reaches the faulty part.
  EXPECT_THROW(WildcardMatches("", GetParam().mask), InvalidMaskError);
  // Parse reports the same masks through an empty optional instead of an exception.
  EXPECT_FALSE(ParsedMask::Parse(GetParam().mask).has_value());
}

// In "[a-]" the bracket is taken as the end of the range, so nothing closes the set; "[a-]]" has
// one more and is valid. Thirty times "*a" is allowed, but one more star at the end makes 31.
// Ignored question marks do not break up the count: "*?a" weighs the same as "*a".
const InvalidCase kInvalidCases[] = {
    {"UnclosedSet", "[abc"},
    {"UnclosedSetAfterText", "*@spam[x"},
    {"OpeningBracketAlone", "["},
    {"EmptySet", "a[]b"},
    {"EmptyNegatedSet", "[!]"},
    {"NegationAlone", "[!"},
    {"HyphenFirst", "[-a]"},
    {"HyphenAfterNegation", "[!-a]"},
    {"RangeEndsInClosingBracket", "[a-]"},
    {"RangeWithoutEnd", "[a-"},
    {"ThirtyOneAfterStars", Repeat("*a", 31)},
    {"ThirtyAfterStarsAndEndStar", Repeat("*a", 30) + "*"},
    {"ThirtyOneSetsAfterStars", Repeat("*[ab]", 31)},
    {"IgnoredQuestionsDoNotHide", Repeat("*?a", 31)},
};

INSTANTIATE_TEST_SUITE_P(Cases, InvalidMask, ::testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WildcardMatches, ThirtyElementsAfterStarsAreValid) {
  // Only the absence of an exception matters here; the answer is dropped. This is the valid side
  // of the limit whose other side, 31, is in kInvalidCases.
  EXPECT_NO_THROW(WildcardMatches("", Repeat("*a", 30)));
  EXPECT_NO_THROW(WildcardMatches("", Repeat("*[!a]", 30)));
}

// A matcher that tries every way of sharing the text among the stars would not finish this.
TEST(WildcardMatches, ManyStarsOverLongTextFinish) {
  // Thirty elements after stars, the most that is allowed, so this is the hardest mask of its
  // kind.
  const std::string mask = Repeat("*a", 29) + "*b";
  const std::string text(200'000, 'a');
  // The text has no "b", so the mask fails only at its last element, after the 29 before it have
  // each found an "a" in countless possible places. Appending one "b" makes the same mask match.
  EXPECT_FALSE(WildcardMatches(text, mask));
  EXPECT_TRUE(WildcardMatches(text + "b", mask));
  // 15 + 14 + 1 elements, again 30, now with ignored question marks and sets. The last set needs a
  // character other than "a", and there is none.
  EXPECT_FALSE(WildcardMatches(text, Repeat("*?a", 15) + Repeat("*[a-b]", 14) + "*[!a]"));
}

}  // namespace
}  // namespace tessarine
