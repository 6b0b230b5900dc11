// HTML read as HTML: character references decoded, mailto: targets percent-decoded, inline
// elements joined and blocks kept apart, and nothing fetched or loaded from outside.
#include <gtest/gtest.h>

#include <string>

#include "engine/Text.h"
#include "read/HtmlReader.h"
#include "tests/read/ReadTest.h"

namespace tessarine {
namespace {

using testing::Lines;
using testing::ReadTest;

struct HtmlCase {
  const char* label;
  std::string html;
  Lines found;
};

class HtmlReader : public ReadTest, public ::testing::WithParamInterface<HtmlCase> {};

TEST_P(HtmlReader, Finds) {
  EXPECT_EQ(Read("page.html", GetParam().html).found, GetParam().found);
}

// The page in UTF-16 with its byte-order mark, as some editors save it.
std::string Utf16WithMark(std::string_view ascii, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

const HtmlCase kCases[] = {
    {"CharacterReferences",
     "<html><body><p>html&#46;ent&#x40;example.com</p></body></html>",
     {"html.ent@example.com"}},
    {"NamedReferences",
     "<p>&lt;named.ref@example.org&gt;&nbsp;&amp;&quot;q@example.com&quot;</p>",
     {"named.ref@example.org", "q@example.com"}},
    // References that libxml2's HTML 4 table lacks, as pages use them to hide addresses; a
    // reference written out with "&amp;", a wrong case or a missing semicolon stays text.
    {"AsciiReferencesOfLaterHtml",
     "<p>hid.den&commat;example&period;com, low&lowbar;bar&#64;example.org</p>"
     "<a href=\"mailto:linked&commat;example.net\">x</a><p>under&UnderBar;x&commat;example.com "
     "&Tab;tab&commat;example.org&NewLine;</p>",
     {"hid.den@example.com", "low_bar@example.org", "linked@example.net", "under_x@example.com",
      "tab@example.org"}},
    {"AsciiReferencesWrittenOutStayText",
     "<p>a&amp;commat;example.com b&COMMAT;example.com c&commat example.com d&commatx;e.com "
     "e&commat;&period;</p><p>f&commat;example.org</p>",
     {"f@example.org"}},
    {"MailtoPercentEscapes",
     "<p><a href=\"mailto:%68tml.pct@example.org\">write</a></p>",
     {"html.pct@example.org"}},
    {"MailtoWithReferences",
     "<a href=\"MAILTO:ref&#64;example.com?subject=hi\">x</a>",
     {"ref@example.com"}},
    {"SplitAcrossInlineElements",
     "<p>split.<b>across</b><span>@exam</span>ple.com</p>",
     {"split.across@example.com"}},
    {"BlocksStayApart",
     "<div>first@example.com</div><div>example.org</div>",
     {"first@example.com"}},
    {"BreakSeparates",
     "<p>left@example.com<br>right@example.net</p>",
     {"left@example.com", "right@example.net"}},
    {"OrderOfTheDocument",
     "<p>one@example.com</p><p><a href=\"mailto:two@example.com\">x</a></p><p>three@example.com"
     "</p>",
     {"one@example.com", "two@example.com", "three@example.com"}},
    {"CommentsScriptsAndAttributes",
     "<p title=\"t@example.com\">x</p><!-- c@example.com --><script>var m='s@example.com'"
     "</script>",
     {"t@example.com", "c@example.com", "s@example.com"}},
    {"BrokenMarkup",
     "<p>unclosed <b>bold@example.com <i><table><tr><td>cell@example.org",
     {"bold@example.com", "cell@example.org"}},
    {"Latin1DeclaredCharset",
     "<html><head><meta charset=\"iso-8859-1\"></head><body>Gr\xFC\xDF"
     "e latin@example.de"
     "</body></html>",
     {"latin@example.de"}},
    {"Utf16LittleEndianWithMark",
     Utf16WithMark("<html><head><meta charset=\"utf-16\"></head><body><p>one@example.com</p>"
                   "<a href=\"mailto:two&commat;example.org\">x</a></body></html>",
                   false),
     {"one@example.com", "two@example.org"}},
    {"Utf16BigEndianWithMark", Utf16WithMark("<p>big@example.com</p>", true), {"big@example.com"}},
    // An external entity or DTD is never loaded: the document gives what it holds itself.
    {"NoExternalEntities",
     "<!DOCTYPE html SYSTEM \"file:///etc/passwd\"><html><body>&xxe; ok@example.com</body>"
     "</html>",
     {"ok@example.com"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HtmlReader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

class HtmlPage : public ReadTest {};

// A page of one huge paragraph is one node: parsed in one piece, it would hold the window for
// as long as the parse takes. Parsed in pieces, the window's events run between them.
TEST_F(HtmlPage, ALargePageLetsEventsRunWhileItIsParsed) {
  int pumps = 0;
  InstallPump([&] { ++pumps; });
  std::string page = "<html><body><p>";
  while (page.size() < (size_t(4) << 20)) page += "plain words of a long paragraph ";
  page += "last@example.com</p></body></html>";
  EXPECT_EQ(Read("page.html", page).found, Lines{"last@example.com"});
  EXPECT_GE(pumps, 16);
}

TEST(PercentDecode, OnlyWholeEscapes) {
  EXPECT_EQ(PercentDecode("mailto:%68i%40x%2"), "mailto:hi@x%2");
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace tessarine
