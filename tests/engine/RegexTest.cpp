// The one way text is tested against a regular expression: UTF-8, any Unicode line break as
// newline, case-sensitive, unanchored, a zero-length match never counts, and every error (bad
// pattern, a work limit reached) is simply "no match".
#include <gtest/gtest.h>

#include <string>

#include "engine/Regex.h"

namespace tessarine {
namespace {

struct RegexCase {
  const char* name;
  std::string input;
  std::string pattern;
  bool matches;
};

class RegexMatchesCase : public ::testing::TestWithParam<RegexCase> {};

TEST_P(RegexMatchesCase, Answers) {
  EXPECT_EQ(RegexMatches(GetParam().input, GetParam().pattern), GetParam().matches);
}

const std::string kLongA(5000, 'a');

std::string Labels(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "b.";
  return out + "com";
}
const std::string kDeepLabels = Labels(20'000);

const RegexCase kRegexCases[] = {
    {"Unanchored", "xx@abc.com", "abc", true},
    {"CaseSensitive", "ABC", "abc", false},
    {"InlineCaseless", "ABC", "(?i)abc", true},
    {"EmptyPattern", "abc", "", false},
    {"InvalidPattern", "a(b", "(", false},
    {"LeadingQuantifierDoesNotCompile", "*spam*", "*spam*", false},
    {"CaretAloneIsZeroLength", "abc", "^", false},
    {"DollarAloneIsZeroLength", "abc", "$", false},
    {"LookaheadIsZeroLength", "abc", "(?=a)", false},
    {"EmptyAlternativeDoesNotCount", "b", "a|", false},
    {"StarFindsLaterNonEmptyMatch", "bxb", "x*", true},
    {"StarOnlyEmpty", "bbb", "x*", false},
    {"CaretIsStartOfWholeInput", "x\nab", "^ab", false},
    {"DollarBeforeFinalLineBreak", "ab\n", "ab$", true},
    {"DollarBeforeFinalCrLf", "ab\r\n", "ab$", true},
    {"DollarBeforeFinalLineSeparator", "ab\xE2\x80\xA8", "ab$", true},
    {"DollarNotBeforeInnerLineBreak", "ab\ncd", "ab$", false},
    {"DotSkipsLf", "\n", ".", false},
    {"DotSkipsCr", "\r", ".", false},
    {"DotSkipsNextLine", "\xC2\x85", ".", false},
    {"DotTakesWholeCharacter", "\xC3\xA9", "^.$", true},
    {"DigitIsAsciiOnly", "\xD9\xA3", "\\d", false},
    {"WordIsAsciiOnly", "\xC3\xA9", "\\w", false},
    {"CatastrophicEntryGivesUp", kLongA + "@example.com", "(a+)+$", false},
    {"CatastrophicAlternation", kLongA + "!", "^(a|aa)+$", false},
    // Millions of steps, within the library's default match limit.
    {"ManyStepsBelowTheDefaultMatchLimit", std::string(40, 'a') + "@b.com", "(.*a){20}", true},
    {"NestedThousandsDeep", kDeepLabels, "^(b\\.)+com$", true},
    // Deeper than the memory that one search may take.
    {"NestedBeyondTheMemoryBound", std::string(1'000'000, 'a'), "^(a)+$", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegexMatchesCase, ::testing::ValuesIn(kRegexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompiledRegex, SearchReportsMatchFromStartOffset) {
  const CompiledRegex regex = CompiledRegex::Compile("b+");
  ASSERT_TRUE(regex.valid());
  size_t start = 0, end = 0;
  ASSERT_TRUE(regex.Search("abba bbb", 3, &start, &end));
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(end, 8u);
  EXPECT_FALSE(CompiledRegex::Compile("(").valid());
  EXPECT_FALSE(CompiledRegex::Compile("").valid());
}

}  // namespace
}  // namespace tessarine
