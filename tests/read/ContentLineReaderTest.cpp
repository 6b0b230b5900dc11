// vCard and iCalendar: folded lines joined and quoted-printable values decoded before the
// extraction, so that an address folded in two is found whole and no fragment of it is found.
#include <gtest/gtest.h>

#include <string>

#include "tests/read/OutlookFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::Lines;
using testing::ReadTest;
using testing::WriteSeed;

// Runs small vCard and iCalendar documents, held as byte strings, through Read and compares the
// addresses found with the expected list, order included, so a stray fragment fails a case as
// surely as a missing address. Each table row is also passed to WriteSeed under its label before
// it is read. Two further tests look at the decoded text itself: its charset conversion and how
// one file is split into texts.
struct ContentLineCase {
  const char* label;
  std::string name;
  std::string bytes;
  Lines found;
};

class ContentLineReader : public ReadTest, public ::testing::WithParamInterface<ContentLineCase> {};

TEST_P(ContentLineReader, FindsWholeAddressesOnly) {
  const ContentLineCase& c = GetParam();
  WriteSeed("vcard", c.label, c.bytes);
  EXPECT_EQ(Read(c.name, c.bytes).found, c.found);
}

// Puts a zero byte after each input byte, which is right for ASCII alone: "E" becomes 45 00. A
// non-ASCII byte would come out as some other character.
std::string Utf16Le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

const ContentLineCase kCases[] = {
    {"FoldedWithCrLfAndSpace",
     "contacts.vcf",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Johnny Five\r\nEMAIL;TYPE=work:johnn\r\n y5@aol.com\r\n"
     "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:jane.\r\n\tdoe@ibm.com\r\nEND:VCARD\r\n",
     {"johnny5@aol.com", "jane.doe@ibm.com"}},
    {"FoldedWithLfOnly",
     "card.txt",
     "BEGIN:VCARD\nEMAIL:first.la\n st@example.org\nEND:VCARD\n",
     {"first.last@example.org"}},
    {"QuotedPrintableWithSoftBreaks",
     "outlook.vcf",
     "BEGIN:VCARD\r\nVERSION:2.1\r\n"
     "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Write to qp=2Euser=40exa=\r\n"
     "mple.com soon=0D=0Aor=20ask\r\n"
     "EMAIL;PREF;INTERNET;QUOTED-PRINTABLE:bare=40example.net\r\nEND:VCARD\r\n",
     {"qp.user@example.com", "bare@example.net"}},
    {"EscapedLineBreakIsNoLetter",
     "x.vcf",
     "BEGIN:VCARD\nNOTE:call\\nx.user@example.com\\, or y.user@example.com\\;\nEND:VCARD\n",
     {"x.user@example.com", "y.user@example.com"}},
    {"CalendarOrganiserAndAttendees",
     "invite.ics",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nORGANIZER;CN=\"Doe: Jane\":mailto:jane.d\r\n"
     " oe@example.com\r\nATTENDEE;CN=Bob;EMAIL=bob.param@example.org:mailto:b\r\n"
     " ob@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
     {"jane.doe@example.com", "bob.param@example.org", "bob@example.org"}},
    {"Utf16WithByteOrderMark",
     "phone.vcf",
     Utf16Le("BEGIN:VCARD\r\nEMAIL:wide.us\r\n er@example.com\r\nEND:VCARD\r\n"),
     {"wide.user@example.com"}},
    {"BinaryValueLeftOut",
     "photo.vcf",
     "BEGIN:VCARD\nPHOTO;ENCODING=b;TYPE=JPEG:QUJDREVGR0hJSktMTU5PUFFS@example.com\n"
     "EMAIL:kept@example.com\nEND:VCARD\n",
     {"kept@example.com"}},
    {"TruncatedInsideAnEscape",
     "cut.vcf",
     "BEGIN:VCARD\nEMAIL;QUOTED-PRINTABLE:cut=40example.com=4",
     {"cut@example.com"}},
};

// The label becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ContentLineReader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

class ContentLineText : public ReadTest {};

TEST_F(ContentLineText, ValuesInTheirCharset) {
  const auto result = Read("latin.vcf",
                           "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                           "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=F6rg;M=FCller\r\n"
                           "FN;CHARSET=windows-1252:Ren\xE9\r\nEND:VCARD\r\n");
  // F6 and FC are single bytes in ISO-8859-1; in the UTF-8 text they become C3 B6 and C3 BC.
  EXPECT_NE(result.AllText().find("J\xC3\xB6rg;M\xC3\xBCller"), std::string::npos);
  EXPECT_NE(result.AllText().find("Ren\xC3\xA9"), std::string::npos);
}

TEST_F(ContentLineText, OneTextPerCard) {
  std::string cards;
  for (int i = 0; i < 3; ++i) {
    cards += "BEGIN:VCARD\nEMAIL:c" + std::to_string(i) + "@example.com\nEND:VCARD\n";
  }
  const auto result = Read("three.vcf", cards);
  // The list of addresses would be the same if all cards were read as one text; the count tells
  // the two apart.
  EXPECT_EQ(result.texts.size(), 3u);
  EXPECT_EQ(result.found, (Lines{"c0@example.com", "c1@example.com", "c2@example.com"}));
}

}  // namespace
}  // namespace tessarine
